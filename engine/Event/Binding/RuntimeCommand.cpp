#include "engine/Event/Binding/RuntimeCommand.h"

#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/Errors.h"

namespace vl::event
{
	bool RuntimeCommand::IsAttributeBroken(std::uint8_t slot) const
	{
		// The mask has one bit per declared attribute.
		if (slot >= 32)
			sys::throwOutOfRange(slot, 32);
		return (m_links.brokenAttributes >> slot) & 1u;
	}

	bool RuntimeCommand::IsReturnBroken(std::uint8_t slot) const
	{
		if (slot >= 32)
			sys::throwOutOfRange(slot, 32);
		return (m_links.brokenReturns >> slot) & 1u;
	}

	std::uint8_t RuntimeCommand::GetScopedType() const
	{
		return m_links.entry ? static_cast<std::uint8_t>(m_links.entry->CheckScopedCommand(*this)) : 0;
	}

	bool RuntimeCommand::IsConditionalAttributeSlot(std::uint8_t slot) const
	{
		return m_links.entry && m_links.entry->CheckIsConditionalAttributeSlot(ConditionalSlotContext{this, slot});
	}

	std::uint8_t RuntimeCommand::GetSourceAttributeSlot(std::uint8_t slot) const
	{
		return GetDeclaration(false).GetAttribute(slot).GetSourceSlot(slot);
	}

	std::uint8_t RuntimeCommand::GetTargetAttributeSlot(std::uint8_t slot) const
	{
		unsigned target = slot;
		const RuntimeDeclaration& full = GetDeclaration(true);
		for (std::uint8_t below = 0; below < slot && below < full.GetNumAttributes(); ++below)
			if (const std::uint8_t pins = full.GetAttribute(below).brokenPinCount; pins > 0 && IsAttributeBroken(below))
				target += pins - 1u;
		return static_cast<std::uint8_t>(target);
	}
}
