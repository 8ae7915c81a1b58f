#pragma once
// The script serializer's entries and its changed-value enumeration: the
// parts that the entries of script objects rely on. Reading and writing
// entries in save states, binding and merging come with the script
// serializer itself.

#include "engine/Core/VariableView.h"
#include "engine/Event/Runtime/SerializerEntry.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"

#include <utility>

namespace vl::event
{
	class Serializer
	{
	public:
		// The entry of one script object and whether the object is temporary ("IsTemporary").
		struct InstanceEntry : SerializerEntry<RuntimeInstanceObject>
		{
			InstanceEntry(RuntimeInstanceObject& object, SerializerVariableMap&& variables, bool temporary)
				: SerializerEntry(object, std::move(variables)), isTemporary(temporary)
			{
			}
			InstanceEntry(const InstanceEntry& other) : SerializerEntry(other), isTemporary(other.isTemporary) {}

			bool isTemporary = false;
		};

		// The bound object's serialisable variables, in list order, whose live
		// value differs from the variable's default; volatile ones are left
		// out when asked. Nothing for an unbound entry.
		template <class Object>
		static sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> EnumChangedValues(const SerializerEntry<Object>& entry,
			bool skipVolatile);
	};

	extern template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<RuntimeInstanceObject>&, bool);
	extern template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<StaticSectionObject>&, bool);
}
