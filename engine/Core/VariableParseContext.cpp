#include "engine/Core/VariableParseContext.h"

#include "engine/Core/Log.h"
#include "engine/Core/ObjectRegistry.h"

namespace vl::core
{
	bool OwnerContext::CanBeSelf(SpecificType type) const
	{
		switch (m_state)
		{
		case AllowedSelfState::Owner:
			return IsOfType(type);
		case AllowedSelfState::All:
			return true;
		default:
			return false;
		}
	}

	bool OwnerContext::IsOfType(SpecificType type) const
	{
		if (!m_owner.IsValidType())
			return false;
		const SpecificType owner = m_owner.GetSpecificType();
		if (owner.GetId() != type.GetId() && !ObjectRegistry::IsOwnerOf(owner.GetId(), type.GetId()))
			return false;
		return isCompatibleDueToSubtype(type.GetId(), type.GetSubType(), owner.GetSubType());
	}

	bool OwnerContext::CanHavePredefinedObject(const Object& object, std::uint16_t subIndex) const
	{
		switch (m_state)
		{
		case AllowedSelfState::Global:
			return ObjectRegistry::IsGlobalAccessibleObject(object);
		case AllowedSelfState::Owner:
			return ObjectRegistry::CanHaveAccessibleObject(m_owner, object, subIndex);
		case AllowedSelfState::All:
			return true;
		default:
			return false;
		}
	}

	void VariableParseContext::LogError(sys::StringView message) const
	{
		if (m_onError)
			m_onError(message);
		else
			DefaultLogError(message);
	}

	void VariableParseContext::DefaultLogError(sys::StringView message) { Log::Error(nullptr, "{}", message); }
}
