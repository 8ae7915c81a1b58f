#pragma once
// The script entry of an object type whose values hold a count in the
// object (sys::RefCounter over T): every slot that holds a value owns one
// count. Arrays of the type copy their element counts and release them when
// they go; elements compare by address unless the caller sets a comparison.

#include "engine/Core/Object.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Event/Bytecode/BaseArrayEntries.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>

namespace vl::event
{
	namespace impl
	{
		template <class T>
		struct CountedObjectRoutines
		{
			static T* Cast(void* object) noexcept { return static_cast<T*>(object); }
			static void Retain(void* object) noexcept { sys::RefCounter<T>::AddRefRequired(*Cast(object)); }
			static void Release(void* object) noexcept { sys::RefCounter<T>::Release(Cast(object)); }
			static void ReleaseVariable(void* variable) noexcept { Release(*static_cast<void**>(variable)); }
			// The new count is taken before the old one goes: both may be the same object.
			static void Assign(void** destination, void* object) noexcept
			{
				sys::RefCounter<T>::AddRef(Cast(object));
				void* old = *destination;
				*destination = object;
				Release(old);
			}
			static void InitCopy(void** destination, void* object) noexcept
			{
				sys::RefCounter<T>::AddRef(Cast(object));
				*destination = object;
			}
			static void CopyVariable(void** destination, void* const* source) noexcept
			{
				if (destination != source)
					Assign(destination, *source);
			}
		};

		// The array routines go through the core's value operations, which count the elements.
		template <class T>
		struct CountedArrayRoutines
		{
			static core::TypeId ArrayType() noexcept { return core::TypeId(core::VariableType::Object, core::ObjectHelper<T>::GetStaticType(), true); }
			static void Destroy(void* array) noexcept { core::impl::destroyValue(ArrayType(), array); }
			static void Assign(void* target, const void* source) { core::impl::copyValue(ArrayType(), target, source); }
		};
	}

	// The entry of the counted object type T, named; the name must outlive
	// the registry. The caller adds validity and comparisons and registers it.
	template <class T>
	ObjectBytecodeRegistry::Entry makeCountedObjectEntry(sys::WStringView name)
	{
		using Routines = impl::CountedObjectRoutines<T>;
		using Arrays = impl::CountedArrayRoutines<T>;
		ObjectBytecodeRegistry::Entry entry;
		entry.m_name = name;
		entry.m_refCountable = 1;
		entry.m_retain = &Routines::Retain;
		entry.m_release = &Routines::Release;
		entry.m_releaseVariable = &Routines::ReleaseVariable;
		entry.m_releaseChecked = &Routines::Release;
		entry.m_assign = &Routines::Assign;
		entry.m_initCopy = &Routines::InitCopy;
		entry.m_copyVariable = &Routines::CopyVariable;
		entry.m_arrayOperations = registerObjectArrayOperations(core::ObjectHelper<T>::GetStaticType(), sys::narrowString(name));
		entry.m_arrayOperations.destroyArray = &Arrays::Destroy;
		entry.m_arrayOperations.setArray = &Arrays::Assign;
		return entry;
	}
}
