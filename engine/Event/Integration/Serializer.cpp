#include "engine/Event/Integration/Serializer.h"

#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"

namespace vl::event
{
	namespace
	{
		const RuntimeSerializableData<RuntimeInstanceVariable>& serializableVariablesOf(const RuntimeInstanceObject& object) noexcept
		{
			return object.GetDefinition().GetSerializableVariables();
		}

		const RuntimeSerializableData<RuntimeStaticVariable>& serializableVariablesOf(const StaticSectionObject& section) noexcept
		{
			return section.GetDefinition().GetSerializableVariables();
		}
	}

	template <class Object>
	sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(const SerializerEntry<Object>& entry,
		bool skipVolatile)
	{
		const Object* object = entry.GetObject();
		if (!object)
			co_return;
		for (const auto& [name, variable] : serializableVariablesOf(*object))
		{
			if (skipVolatile && variable->IsVolatile())
				continue;
			const core::ConstVariableView live = object->GetVariable(*variable);
			if (live.AreValuesEqual(variable->GetVariable()))
				continue;
			co_yield std::pair<sys::WStringView, core::ConstVariableView>(name, live);
		}
	}

	template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<RuntimeInstanceObject>&, bool);
	template sys::Generator<std::pair<sys::WStringView, core::ConstVariableView>> Serializer::EnumChangedValues(
		const SerializerEntry<StaticSectionObject>&, bool);
}
