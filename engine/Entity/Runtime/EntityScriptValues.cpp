#include "engine/Entity/Runtime/EntityScriptValues.h"

#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Event/Bytecode/CountedObjectEntry.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibraryImpl.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	template class ArrayIntrinsicLibrary<sys::SharedPtr<ecs::EntityReference>>;
}

namespace vl::ecs
{
	namespace
	{
		const EntityReference* asReference(const void* object) noexcept { return static_cast<const EntityReference*>(object); }

		bool isValidReference(const void* object) { return asReference(object)->IsValid(); }
		bool isValidPointer(const void* object) { return object && isValidReference(object); }

		// The same reference, or two that name one entity of one scene.
		bool equals(const void* a, const void* b)
		{
			if (a == b)
				return true;
			return a && b && *asReference(a) == *asReference(b);
		}

		bool arrayEquals(event::ObjectBytecodeRegistry::ArrayView a, event::ObjectBytecodeRegistry::ArrayView b)
		{
			for (std::uint32_t i = 0; i < a.Size(); ++i)
				if (!equals(a[i], b[i]))
					return false;
			return true;
		}
	}

	void registerEntityScriptValues()
	{
		static const bool registered = []
		{
			const std::uint8_t type = core::ObjectHelper<EntityReference>::GetStaticType();
			event::ObjectBytecodeRegistry::Entry entry = event::makeCountedObjectEntry<EntityReference>(ENTITY_SCRIPT_NAME);
			// A value may name an entity that has gone.
			entry.m_indirectType = 1;
			entry.m_isValidReference = &isValidReference;
			entry.m_isValidPointer = &isValidPointer;
			entry.m_equals = &equals;
			entry.m_arrayEquals = &arrayEquals;
			event::ObjectBytecodeRegistry::Register(type, entry);
			const core::TypeId key = core::TypeId(core::VariableType::Object, type).AsPlainType();
			event::ArrayIntrinsicLibrary<sys::SharedPtr<EntityReference>>::Register(key, sys::narrowString(entry.m_name));
			return true;
		}();
		(void)registered;
	}
}
