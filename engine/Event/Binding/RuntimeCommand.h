#pragma once
// A linked node as the compilers see it: the call options that the node type's
// slot and scope queries read; the name, source UID and owning container that
// compiled instructions and compiler messages record; and its links: index in
// the unit, node type, command data, its two declarations (the runtime one of
// the expanded pins and the full one), the constants of its attribute pins,
// and where its attributes read from and its outputs lead.
//
// The linking code fills the links from the block data; until that reader
// exists they are set directly (`SetLinks`).

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	class BaseCommandData;
	class RegistryEntry;
	class RuntimeCommand;
	class RuntimeDeclaration;

	// Where an execution output leads: the next command (null for none) and its input slot.
	struct RuntimeInputTarget
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t slot = 0xFF;
	};

	// Where an attribute reads from: the producing command (null for none),
	// its return slot, and the slot of the connection as the owning container
	// sees it (0xFF when it names no slot).
	struct RuntimeReturnTarget
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t slot = 0xFF;
		std::uint8_t secondSlot = 0xFF;
	};

	class RuntimeCommand
	{
	public:
		struct Flags
		{
			bool checkReturn = false;
			bool isConst = false;
			bool pinnedCall = false;
			bool checkNullCall = false;
			bool isIntrinsic = false;
			bool isScoped = false;
			bool isWildcardReference = false;
			bool canYield = false;
			bool isTrivial = false;
			// Attribute 0 is the object the node operates on.
			bool instanceAttribute = false;
		};

		struct Links
		{
			std::uint32_t id = 0;
			const RegistryEntry* entry = nullptr;
			const BaseCommandData* data = nullptr;
			const RuntimeDeclaration* declaration = nullptr;
			const RuntimeDeclaration* fullDeclaration = nullptr;
			core::TypeId wildcardType{};
			std::uint8_t targetType = 0;
			// 0 intrinsic, 1 none, 2 bound native; an intrinsic flag makes it 0.
			std::uint8_t intrinsicType = 1;
			// Bit n: attribute n was broken into the pins of its struct's members.
			std::uint32_t brokenAttributes = 0;
			// Bit n: return n was broken out of a struct return.
			std::uint32_t brokenReturns = 0;
			// The constants of the expanded pins and of the declared ones.
			std::vector<core::ConstVariableView> vAttributeValues{};
			std::vector<core::ConstVariableView> vFullAttributeValues{};
			std::vector<RuntimeReturnTarget> vReturnTargets{};
			std::vector<RuntimeInputTarget> vOutputTargets{};
			// Per delegate output: the command and delegate slot it comes from.
			std::vector<RuntimeReturnTarget> vDelegateTargets{};
		};

		// The id of no owning container.
		static constexpr std::int32_t NO_CONTAINER = -1;

		explicit RuntimeCommand(Flags flags) noexcept : m_flags(flags) {}
		RuntimeCommand(Flags flags, std::u16string name, std::uint32_t sourceUID, std::int32_t owningContainer = NO_CONTAINER)
			: m_flags(flags), m_name(std::move(name)), m_sourceUID(sourceUID), m_owningContainer(owningContainer)
		{
		}

		void SetLinks(Links links) { m_links = std::move(links); }

		bool CheckReturn() const noexcept { return m_flags.checkReturn; }
		bool IsConst() const noexcept { return m_flags.isConst; }
		bool IsPinnedCall() const noexcept { return m_flags.pinnedCall; }
		bool CheckNullCall() const noexcept { return m_flags.checkNullCall; }
		bool IsIntrinsic() const noexcept { return m_flags.isIntrinsic; }
		bool IsScoped() const noexcept { return m_flags.isScoped; }
		bool IsWildcardReference() const noexcept { return m_flags.isWildcardReference; }
		bool CanYield() const noexcept { return m_flags.canYield; }
		bool IsTrivial() const noexcept { return m_flags.isTrivial; }
		bool IsInstanceAttributeSlot(std::uint8_t slot) const noexcept { return slot == 0 && m_flags.instanceAttribute; }
		std::uint8_t GetIntrinsicType() const noexcept { return m_flags.isIntrinsic ? 0 : m_links.intrinsicType; }

		const std::u16string& GetName() const noexcept { return m_name; }
		std::uint32_t GetSourceUID() const noexcept { return m_sourceUID; }
		// The id of the container node that owns this node, NO_CONTAINER for none.
		std::int32_t GetOwningContainerId() const noexcept { return m_owningContainer; }

		std::uint32_t GetID() const noexcept { return m_links.id; }
		const RegistryEntry* GetEntry() const noexcept { return m_links.entry; }
		const BaseCommandData* GetData() const noexcept { return m_links.data; }
		// The full declaration (as declared) or the runtime one (pins expanded).
		const RuntimeDeclaration& GetDeclaration(bool full) const noexcept { return full ? *m_links.fullDeclaration : *m_links.declaration; }
		core::TypeId GetWildcardType() const noexcept { return m_links.wildcardType; }
		std::uint8_t GetTargetType() const noexcept { return m_links.targetType; }

		std::uint8_t GetNumAttributeValues() const noexcept { return static_cast<std::uint8_t>(m_links.vAttributeValues.size()); }
		std::uint8_t GetNumOutputTargets() const noexcept { return static_cast<std::uint8_t>(m_links.vOutputTargets.size()); }
		// Slots past the lists throw std::out_of_range.
		const RuntimeInputTarget& GetOutputTarget(std::uint8_t slot) const { return m_links.vOutputTargets.at(slot); }
		// A slot without a recorded connection reads from nothing.
		RuntimeReturnTarget GetReturnTarget(std::uint8_t slot) const noexcept
		{
			return slot < m_links.vReturnTargets.size() ? m_links.vReturnTargets[slot] : RuntimeReturnTarget{};
		}
		RuntimeReturnTarget GetDelegateTarget(std::uint8_t slot) const noexcept
		{
			return slot < m_links.vDelegateTargets.size() ? m_links.vDelegateTargets[slot] : RuntimeReturnTarget{};
		}
		core::ConstVariableView GetAttributeValue(std::uint8_t slot, bool full) const
		{
			return (full ? m_links.vFullAttributeValues : m_links.vAttributeValues).at(slot);
		}

		// Slot 32 or above throws std::out_of_range.
		bool IsAttributeBroken(std::uint8_t slot) const;
		bool IsReturnBroken(std::uint8_t slot) const;
		// The entry's scope kind for this node (0 none, 1 scoped, 2 loop, 3 multiplex); 0 without an entry.
		std::uint8_t GetScopedType() const;
		// The entry's answer for the slot; false without an entry.
		bool IsConditionalAttributeSlot(std::uint8_t slot) const;
		// The runtime declaration's source slot of the attribute.
		std::uint8_t GetSourceAttributeSlot(std::uint8_t slot) const;
		// The slot among the expanded pins: each broken attribute below adds its pins less one.
		std::uint8_t GetTargetAttributeSlot(std::uint8_t slot) const;

	private:
		Flags m_flags;
		std::u16string m_name;
		std::uint32_t m_sourceUID = 0;
		std::int32_t m_owningContainer = NO_CONTAINER;
		Links m_links;
	};
}
