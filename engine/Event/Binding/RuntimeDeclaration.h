#pragma once
// The pins of a linked node as the compilers read them: per return its type,
// the sub-index it hands to connected attributes, whether it is stored by
// reference and where it comes from when broken out of a struct return; per
// attribute its type, reference and null flags, where it comes from, and how
// many pins it was broken into.
//
// The linking code fills these from the block data; until that reader exists
// they are built directly.

#include "engine/Core/TypeId.h"
#include "engine/Event/Compile/BrokenDeclarationBase.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vl::event
{
	struct RuntimeReturnDeclaration : impl::BrokenDeclarationBase
	{
		core::TypeId type;
		std::uint16_t subIndex = core::NO_SUB_TYPE;
		std::uint8_t isReference = 0;
	};

	struct RuntimeAttributeDeclaration : impl::BrokenDeclarationBase
	{
		core::TypeId type;
		std::uint8_t isReference = 0;
		std::uint8_t canBeNull = 0;
		// The pins this attribute was broken into (its struct's members); 0 when intact.
		std::uint8_t brokenPinCount = 0;
	};

	class RuntimeDeclaration
	{
	public:
		RuntimeDeclaration() = default;
		RuntimeDeclaration(std::vector<RuntimeAttributeDeclaration> attributes, std::vector<RuntimeReturnDeclaration> returns)
			: m_vAttributes(std::move(attributes)), m_vReturns(std::move(returns))
		{
		}

		std::uint8_t GetNumAttributes() const noexcept { return static_cast<std::uint8_t>(m_vAttributes.size()); }
		std::uint8_t GetNumReturns() const noexcept { return static_cast<std::uint8_t>(m_vReturns.size()); }
		// An index past the pins throws std::out_of_range.
		const RuntimeAttributeDeclaration& GetAttribute(std::uint8_t slot) const { return m_vAttributes.at(slot); }
		const RuntimeReturnDeclaration& GetReturn(std::uint8_t slot) const { return m_vReturns.at(slot); }

	private:
		std::vector<RuntimeAttributeDeclaration> m_vAttributes;
		std::vector<RuntimeReturnDeclaration> m_vReturns;
	};

	class RuntimeExecutionUnit
	{
	public:
		explicit RuntimeExecutionUnit(bool isStatic) noexcept : m_isStatic(isStatic) {}

		// True for the unit whose code runs on the class's static section.
		bool IsStatic() const noexcept { return m_isStatic != 0; }

	private:
		std::uint8_t m_isStatic;
	};
}
