#pragma once
// A linked node as the compilers see it: a compact read-only record of its
// node type (registry entry), its two declarations, its constant attribute
// values, its command data, where its pins connect and the flags the compiler
// set for it. A node read from a block points into the storage of its unit
// (RuntimeCommandStorage), which outlives it.
//
// Tools and tests may build a node directly (the flag and link setters); it
// then keeps its links itself and holds no reference on its entry.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableStack.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::file
{
	class InFileStream;
}

namespace vl::event
{
	class BaseCommandData;
	class RegistryEntry;
	class RuntimeCommand;
	class RuntimeDeclaration;
	class ValidityContext;
	enum class ScopedCommandType : std::uint8_t;

	// Where a pin connects: the connected command (null for none), its slot,
	// and a second slot that names the editor's pin of an owning container
	// (0xFF when it names none). An unconnected target is {null, 255, 255}.
	struct RuntimeTarget
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t slot = 0xFF;
		std::uint8_t secondSlot = 0xFF;

		// The connected command's id.
		std::uint32_t GetID() const noexcept;
		// The same command at its source return slot; the second slot is 255.
		RuntimeTarget ToSourceTarget() const;
	};
	// An execution output's next command and input slot.
	using RuntimeInputTarget = RuntimeTarget;
	// Where an attribute reads its value from.
	using RuntimeReturnTarget = RuntimeTarget;
	// A delegate output's connected command.
	using RuntimeDelegateOutTarget = RuntimeTarget;

	struct OwningContainer
	{
		std::int32_t id = -1;
		std::uint8_t kind = 0;
	};

	// The shared storage of one unit's commands.
	class RuntimeCommandStorage
	{
	public:
		struct ValueEntry
		{
			core::TypeId type;
			core::StackVariableData data;
		};

		RuntimeCommandStorage() noexcept;
		// Reads values, value views, the target count and the command data;
		// the declarations and targets are filled by the unit. Every offset
		// and position read is checked; one outside its table is refused with
		// a FileException.
		explicit RuntimeCommandStorage(file::InFileStream& stream);
		RuntimeCommandStorage(const RuntimeCommandStorage&) = delete;
		RuntimeCommandStorage& operator=(const RuntimeCommandStorage&) = delete;
		~RuntimeCommandStorage();

		sys::Vector<RuntimeDeclaration, std::uint32_t> vDeclarations;
		sys::Vector<core::ConstVariableView, std::uint32_t> vValueViews;
		sys::Vector<RuntimeTarget, std::uint32_t> vTargets;
		std::unique_ptr<std::max_align_t[]> pDataBuffer;
		std::uint32_t dataBufferSize = 0;
		sys::Vector<BaseCommandData*, std::uint32_t> vCommandData;
		core::VariableStack values;
		sys::Vector<ValueEntry, std::uint32_t> vValueTable;

		// The command data built at the offset, or null.
		const BaseCommandData* FindCommandData(std::uint32_t offset) const noexcept;
		// Fills the target table: per target a command index (-1: none) and
		// two slot bytes; `commandAt` turns an index into the unit's command,
		// or null for an index outside the unit (refused).
		template <class CommandAt>
		void ReadTargets(file::InFileStream& stream, CommandAt&& commandAt);

	private:
		std::vector<std::uint32_t> m_vDataOffsets;
		void ReadTarget(file::InFileStream& stream, RuntimeTarget& target, const RuntimeCommand* command);
		std::uint32_t ReadTargetIndex(file::InFileStream& stream);
		void CheckTargetTable(file::InFileStream& stream) const;
	};

	class RuntimeCommand;

	// The stream and the storage a command reads through.
	struct RuntimeCommandDeserializationContext
	{
		file::InFileStream& stream;
		RuntimeCommandStorage& storage;

		// A command's run of one of the unit's shared tables (its targets, its
		// value views): a count byte, then, when the count is not 0, the
		// index of the run's first record. Count 0 is the empty run (null); a
		// run that leaves the table is refused with a FileException naming it.
		template <class T>
		const T* ReadTargets(const sys::Vector<T, std::uint32_t>& table, std::uint8_t& count, const char* field);
	};

	namespace impl
	{
		// The values a unit record keeps on its value stack of `reserve`
		// bytes: a count, then per value a typed value and its place. A count
		// larger than the data, or a place that leaves the stack, overlaps
		// another value or misaligns the value, is refused before anything
		// is placed for it.
		void readStackVariables(file::InFileStream& stream, sys::Vector<RuntimeCommandStorage::ValueEntry, std::uint32_t>& list,
			RuntimeCommandStorage& unit, std::uint32_t reserve);
		// The attribute-value views into that stack: a count, then per view a
		// present flag and, when set, the value's offset and type. A view must
		// name a value of its kind and type index at that offset; an absent
		// view is empty.
		void readAttributeValueViews(file::InFileStream& stream, sys::Vector<core::ConstVariableView, std::uint32_t>& list,
			const RuntimeCommandStorage& unit);
	}

	class RuntimeCommand
	{
	public:
		// The call options of a directly built node.
		struct Flags
		{
			bool checkReturn = false;
			bool pinnedCall = false;
			bool checkNullCall = false;
			bool isIntrinsic = false;
			bool isWildcardReference = false;
			bool canYield = false;
			bool isTrivial = false;
			// Attribute 0 is the object the node operates on.
			bool instanceAttribute = false;
		};

		// The links of a directly built node, kept by the node.
		struct Links
		{
			std::uint32_t id = 0;
			const RegistryEntry* entry = nullptr;
			const BaseCommandData* data = nullptr;
			// The node's declaration and the target declaration (its broken
			// attributes carry their pin counts).
			const RuntimeDeclaration* declaration = nullptr;
			const RuntimeDeclaration* fullDeclaration = nullptr;
			core::TypeId wildcardType{};
			std::uint8_t targetType = 0;
			// Bit n: attribute n was broken into the pins of its struct's members.
			std::uint32_t brokenAttributes = 0;
			// Bit n: return n was broken out of a struct return.
			std::uint32_t brokenReturns = 0;
			std::vector<core::ConstVariableView> vAttributeValues{};
			std::vector<core::ConstVariableView> vFullAttributeValues{};
			std::vector<RuntimeReturnTarget> vReturnTargets{};
			std::vector<RuntimeInputTarget> vOutputTargets{};
			std::vector<RuntimeDelegateOutTarget> vDelegateTargets{};
		};

		// The id of no owning container.
		static constexpr std::int32_t NO_CONTAINER = -1;

		// Reads one command; its indices must lie inside the storage's tables
		// (else FileException). A found registry entry gains a reference.
		explicit RuntimeCommand(RuntimeCommandDeserializationContext& context);
		explicit RuntimeCommand(Flags flags) noexcept;
		RuntimeCommand(Flags flags, std::u16string name, std::uint32_t sourceUID, std::int32_t owningContainer = NO_CONTAINER);
		// Takes the entry reference over; the source keeps none.
		RuntimeCommand(RuntimeCommand&& other) noexcept;
		RuntimeCommand& operator=(RuntimeCommand&&) = delete;
		RuntimeCommand(const RuntimeCommand&) = delete;
		RuntimeCommand& operator=(const RuntimeCommand&) = delete;
		// Drops the entry reference, destroying the entry at 0.
		~RuntimeCommand();

		void SetLinks(Links links);

		// GetDeclaration(true) is the target declaration, false the node's.
		const RuntimeDeclaration& GetDeclaration(bool target) const noexcept { return target ? *m_pTargetDeclaration : *m_pDeclaration; }
		const RegistryEntry* GetEntry() const noexcept { return m_pEntry; }
		const BaseCommandData* GetData() const noexcept { return m_pData; }
		const BaseCommandData* TryGetData() const noexcept { return m_pData; }
		std::uint32_t GetID() const noexcept { return m_id; }
		std::uint32_t GetSourceUID() const noexcept { return m_sourceUID; }
		OwningContainer GetOwningContainer() const noexcept { return {m_owningContainerId, m_owningContainerKind}; }
		// The id of the container node that owns this node, NO_CONTAINER for none.
		std::int32_t GetOwningContainerId() const noexcept { return m_owningContainerId; }
		std::uint8_t GetRepeatCount() const noexcept { return m_repeatCount; }
		std::uint8_t GetTargetType() const noexcept { return m_targetType; }
		std::uint8_t GetIntrinsicType() const noexcept { return m_intrinsicType; }
		core::TypeId GetWildcardType() const noexcept { return m_wildcardType; }
		bool IsTrivial() const noexcept { return m_trivial != 0; }
		std::uint8_t GetFurtherByte() const noexcept { return m_furtherByte; }
		bool IsWildcardReference() const noexcept { return m_wildcardReference != 0; }
		bool IsPinnedCall() const noexcept { return m_pinnedCall != 0; }
		bool AlwaysPromote() const noexcept { return m_alwaysPromote != 0; }
		bool CanYield() const noexcept { return m_canYield != 0; }
		bool CheckNullCall() const noexcept { return m_checkNullCall != 0; }
		bool CheckReturn() const noexcept { return m_checkReturn != 0; }
		bool CheckReturnSequence() const noexcept { return m_checkReturnSequence != 0; }

		std::uint8_t GetNumOutputTargets() const noexcept { return m_numOutputTargets; }
		std::uint8_t GetNumReturnTargets() const noexcept { return m_numReturnTargets; }
		std::uint8_t GetNumDelegateTargets() const noexcept { return m_numDelegateTargets; }
		std::uint8_t GetNumAttributeValues() const noexcept { return m_numFirstValues; }
		sys::ArrayView<const RuntimeInputTarget, std::uint8_t> GetOutputTargets() const noexcept { return {m_pOutputTargets, m_numOutputTargets}; }
		sys::ArrayView<const RuntimeReturnTarget, std::uint8_t> GetReturnTargets() const noexcept { return {m_pReturnTargets, m_numReturnTargets}; }
		sys::ArrayView<const RuntimeDelegateOutTarget, std::uint8_t> GetDelegateTargets() const noexcept
		{
			return {m_pDelegateTargets, m_numDelegateTargets};
		}
		// Slots past the targets throw std::out_of_range.
		RuntimeInputTarget GetOutputTarget(std::uint8_t slot) const;
		RuntimeDelegateOutTarget GetDelegateTarget(std::uint8_t slot) const;
		// A slot without a recorded connection reads from nothing.
		RuntimeReturnTarget GetReturnTarget(std::uint8_t slot) const noexcept
		{
			return slot < m_numReturnTargets ? m_pReturnTargets[slot] : RuntimeReturnTarget{};
		}
		// The first list's value, or the second's; a slot past the list throws std::out_of_range.
		core::ConstVariableView GetAttributeValue(std::uint8_t slot, bool first) const;

		// The registry entry's name, "<EXCLUDED>" for a node without entry.
		sys::WStringView GetName() const noexcept;
		bool IsIntrinsic() const noexcept { return m_intrinsicType == 0; }
		// No execution output and no execution input on the target declaration.
		bool IsConst() const noexcept;
		bool IsOutputConnected(std::uint8_t slot) const noexcept { return m_pOutputTargets[slot].command != nullptr; }
		bool IsAttributeConnected(std::uint8_t slot) const noexcept { return m_pReturnTargets[slot].command != nullptr; }
		// A node with the return check has its two check outputs first.
		bool IsReturnCheckUsed() const noexcept;
		bool IsInstanceAttributeSlot(std::uint8_t slot) const noexcept { return slot == 0 && m_instanceAttribute != 0; }

		// Only the first 32 slots can be broken: any slot above answers false.
		bool IsAttributeBroken(std::uint8_t slot) const;
		bool IsReturnBroken(std::uint8_t slot) const;
		bool IsAnyAttributeBroken() const noexcept { return m_brokenAttributes != 0; }
		std::uint8_t GetNumBrokenAttributes() const noexcept;
		// The node declaration's source slot of the attribute (return).
		std::uint8_t GetSourceAttributeSlot(std::uint8_t slot) const;
		std::uint8_t GetSourceReturnSlot(std::uint8_t slot) const;
		// The slot among the expanded pins: each broken attribute below adds its pins less one.
		std::uint8_t GetTargetAttributeSlot(std::uint8_t slot) const;

		// The entry's queries for this node; they need an entry.
		ScopedCommandType GetScopedType() const;
		bool IsScoped() const;
		bool IsMultiplex() const;
		bool IsConditionalAttributeSlot(std::uint8_t slot) const;
		bool IsConditionalOutputSlot(std::uint8_t slot) const;
		bool IsParallelOutputSlot(std::uint8_t slot) const;
		bool IsScopedOutputSlot(std::uint8_t slot) const;
		// Asks the entry whether the node may stand where the context says;
		// a node without entry is not checked.
		void CheckIsValid(ValidityContext& context) const;

	private:
		const RuntimeDeclaration* m_pTargetDeclaration = nullptr;
		const RuntimeDeclaration* m_pDeclaration = nullptr;
		const RegistryEntry* m_pEntry = nullptr;
		const RuntimeInputTarget* m_pOutputTargets = nullptr;
		const RuntimeReturnTarget* m_pReturnTargets = nullptr;
		const RuntimeDelegateOutTarget* m_pDelegateTargets = nullptr;
		const core::ConstVariableView* m_pFirstValues = nullptr;
		const core::ConstVariableView* m_pSecondValues = nullptr;
		const BaseCommandData* m_pData = nullptr;
		std::uint8_t m_numOutputTargets = 0;
		std::uint8_t m_numReturnTargets = 0;
		std::uint8_t m_numDelegateTargets = 0;
		std::uint8_t m_numFirstValues = 0;
		std::uint8_t m_numSecondValues = 0;
		std::uint8_t m_repeatCount = 0;
		std::uint8_t m_targetType = 0;
		std::uint8_t m_intrinsicType = 1;
		std::uint8_t m_trivial = 0;
		std::uint8_t m_furtherByte = 0;
		std::uint8_t m_wildcardReference = 0;
		std::uint8_t m_instanceAttribute = 0;
		std::uint8_t m_checkNullCall = 0;
		std::uint8_t m_checkReturn = 0;
		std::uint8_t m_checkReturnSequence = 0;
		std::uint8_t m_pinnedCall = 0;
		std::uint8_t m_alwaysPromote = 0;
		std::uint8_t m_canYield = 0;
		std::uint8_t m_owningContainerKind = 0;
		// Set when the node holds a reference on its entry (read nodes only).
		bool m_ownsEntryReference = false;
		std::uint32_t m_id = 0;
		std::uint32_t m_sourceUID = 0;
		std::int32_t m_owningContainerId = NO_CONTAINER;
		std::uint32_t m_brokenAttributes = 0;
		std::uint32_t m_brokenReturns = 0;
		core::TypeId m_wildcardType{};
		// Directly built nodes only.
		struct DirectLinks;
		std::unique_ptr<DirectLinks> m_pDirect;
	};

	// The hash of a {command, slot} key of the compiler's target maps.
	std::uint64_t hashCommandSlot(const RuntimeCommand* command, std::uint8_t slot) noexcept;

	template <class CommandAt>
	void RuntimeCommandStorage::ReadTargets(file::InFileStream& stream, CommandAt&& commandAt)
	{
		CheckTargetTable(stream);
		for (RuntimeTarget& target : vTargets)
		{
			const std::uint32_t index = ReadTargetIndex(stream);
			if (index == 0xFFFFFFFFu)
			{
				target = RuntimeTarget{};
				continue;
			}
			ReadTarget(stream, target, commandAt(index));
		}
	}
}
