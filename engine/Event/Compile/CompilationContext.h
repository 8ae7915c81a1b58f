#pragma once
// The context a node's compile callback receives. It ties the command being
// compiled to the unit-wide compile state: commands connected to its
// outputs compile in place through it, locals are allocated onto the list
// that releases them at the right moment, the values one command produces
// for another are found or made, attributes are pushed, addressed or copied
// (a constant producer is compiled lazily where its value is first needed),
// returns reach their targets, and every instruction that can raise a
// script error gets the record of what must be cleaned up when one passes it.
//
// Contexts are short-lived values on the stack of one compile callback; the
// call and scope contexts built on top forward their work to the operations here.

#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/BaseCompilationContext.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Compile/SlotLocalTable.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace vl::core
{
	class Object;
}

namespace vl::event
{
	class CompilationUnitState;
	class RuntimeInstance;
	class UnitRecord;
	struct RuntimeTarget;

	// Which per-command list a slot key is looked up in.
	enum class SlotSide : std::uint8_t
	{
		Attribute = 2,
		Return = 3,
		Delegate = 4,
	};

	// Where an attribute's value is, as far as the compiler knows it.
	struct AttributeState
	{
		bool storedAsRef = false;
		bool hasLocation = false;
		TargetLocation location{LocalLocation()};
		// The producing command and return slot; memberOffset -1 for none.
		const RuntimeCommand* sourceCommand = nullptr;
		std::uint8_t sourceSlot = 0xFF;
		std::int16_t memberOffset = -1;
		bool sourceValid = false;
	};

	struct AttributeAsLocalState
	{
		LocalLocation location;
		bool isReference = false;
	};

	class CompilationContext : public BaseOutputCompilationContext, public BaseGeneratorCompilationContext
	{
	public:
		// Lifetimes of a local: released with the call, with the path, or by its maker.
		static constexpr std::uint8_t LIFETIME_CALL = 0;
		static constexpr std::uint8_t LIFETIME_PATH = 1;
		static constexpr std::uint8_t LIFETIME_NONE = 2;

		// A conditional part of a call: the commands evaluated in it are
		// evaluated anew after it, and its call-lifetime locals die with it.
		class ConditionalCall
		{
		public:
			struct Table
			{
				SlotLocalTable table;
				sys::Vector<const RuntimeCommand*, std::uint8_t> vCommands;
			};

			explicit ConditionalCall(CompilationContext& owner);
			ConditionalCall(ConditionalCall&& other) noexcept
				: m_pOwner(std::exchange(other.m_pOwner, nullptr)), m_pTable(std::move(other.m_pTable)), m_pPrevious(other.m_pPrevious)
			{
			}
			ConditionalCall(const ConditionalCall&) = delete;
			ConditionalCall& operator=(const ConditionalCall&) = delete;
			ConditionalCall& operator=(ConditionalCall&&) = delete;
			~ConditionalCall();

			Table& GetTable() const noexcept { return *m_pTable; }

		private:
			CompilationContext* m_pOwner;
			sys::Pointer<Table> m_pTable;
			Table* m_pPrevious;
		};

		CompilationContext(const RuntimeCommand& command, UnitRecord& unitRecord, UnitCompileDriverRecord& driver, BytecodeGenerator& generator,
			CallRecord* callTable = nullptr, CompilationPathRecord* pathRecord = nullptr, ConditionalCall::Table* conditionalTable = nullptr);
		// The same unit, path and conditional table for another command; the call table only when kept.
		CompilationContext(const CompilationContext& parent, const RuntimeCommand& command, bool keepCallTable);
		// The parent's command with the call's record as call table.
		CompilationContext(const CompilationContext& parent, CallRecord& call);
		CompilationContext(const CompilationContext&) = delete;
		CompilationContext& operator=(const CompilationContext&) = delete;
		~CompilationContext();

		UnitRecord& GetUnitRecord() const noexcept { return *m_pUnitRecord; }
		UnitCompileDriverRecord& GetDriver() const noexcept { return *m_pDriver; }
		CompilationUnitState& GetUnitState() const noexcept;
		CallRecord* GetCallTable() const noexcept { return m_pCallTable; }
		CompilationPathRecord* GetPathRecord() const noexcept { return m_pPathRecord; }
		// A scope makes its path record current while it is open.
		void SetPathRecord(CompilationPathRecord* record) noexcept { m_pPathRecord = record; }
		ConditionalCall::Table* GetConditionalTable() const noexcept { return m_pConditionalTable; }
		bool IsPinnedCall() const noexcept;
		bool IsFinalizer() const noexcept;

		// Calls

		// The record of a call of the current command, starting from the command's initial evaluation states.
		CallRecord BeginCall() const;

		// Commands and outputs

		void CompileCommand(const RuntimeCommand& command);
		ConditionalCall BeginConditionalCall() { return ConditionalCall(*this); }
		// Ends an owned conditional call first; opens one only for a conditional attribute slot.
		ConditionalCall* BeginConditionalSlot(std::uint8_t slot);
		void FreeConditionalSlot() { m_pOwnedConditional.Clear(); }
		void ExitFrame();
		void BreakCurrentFrame();
		void CallOutputSlot(std::uint8_t slot);
		void CallEntryOutput() { CallOutputSlot(IsFinalizer() ? 1 : 0); }
		void DeclareEntryArguments(std::uint32_t argumentSize, std::uint32_t headerSize, bool store);
		void WriteLoadContext();
		void WriteAccessObject(std::uint8_t objectType, bool canBeNull, bool throwIfNull);

		// Locals and slot locals

		LocalLocation AllocateLocal(const LocalVariableType& type, std::uint8_t lifetime, bool initialise);
		void ReleaseLocalList(SlotLocalTable::ReleaseList& list, bool emit);
		void MarkInitialized(const LocalLocation& location);
		LocalLocation GetSharedLocalLocation(const LocalLocation& location) const;
		LocalLocation MakeSlotLocal(const CommandSlotKey& key, SlotSide side, const LocalVariableType& type, bool initialise);
		std::optional<SlotLocal> MakeValueSlotLocal(const CommandSlotKey& key, bool force, bool initialise);
		std::optional<SlotLocal> MakeQwordSlotLocal(const CommandSlotKey& key, bool force, bool initialise);
		LocalLocation MakeValueSlotLocal(std::uint8_t slot, bool force, bool initialise);
		LocalLocation MakeQwordSlotLocal(std::uint8_t slot, bool force, bool initialise);
		LocalLocation LookupValueSlotLocal(const CommandSlotKey& key) const noexcept;
		LocalLocation LookupQwordSlotLocal(const CommandSlotKey& key) const noexcept;
		SlotLocal MakeAttributeLocal(const CommandSlotKey& key, bool asValue, bool initialise);
		SlotLocal MakeAttributeLocal(std::uint8_t slot, bool asValue, bool initialise);
		// Enters the local as the key's slot local of the innermost slot table; an existing entry stays.
		void EnterValueSlotLocal(const CommandSlotKey& key, const SlotLocal& local);
		void EnterQwordSlotLocal(const CommandSlotKey& key, const SlotLocal& local);
		LocalLocation QueryReturnLocalLocation(std::uint8_t slot) const;
		void ReleaseCommandSlotLocals(const CommandCompilationRecord& record, bool noDestroy);
		// The same for keys listed elsewhere (a scope's); `expectedVisits` decides whether kept keys go too.
		void ReleaseSlotLocalKeys(const ScopeReleaseKeys& keys, std::uint8_t expectedVisits, bool noDestroy);
		// The hook of a path record's slot table.
		void ResolveSlotLocalEntry(const SlotLocalTable::HookEntry& entry, bool final, bool argument);
		void RecordMethodVariable(std::uint32_t variable, const SlotLocal& local);

		bool IsReturnUsed(std::uint8_t slot) const;
		bool IsReturnUsedAsRef(std::uint8_t slot) const;
		bool IsAnyReturnUsed() const;
		bool IsReturnSlotUsed(const CommandSlotKey& key) const;
		bool IsDelegateSlotUsed(const CommandSlotKey& key) const;

		// Attributes and return targets

		std::optional<ConstantAttributeState> QueryAttributeState(std::uint8_t slot, bool followBroken) const;
		AttributeState GetAttributeState(std::uint8_t slot);
		void LoadAttributeState(std::uint8_t slot, const AttributeState& state, bool fullDeclaration);
		void AccessAttribute(std::uint8_t slot);
		void AccessAttributes();
		void AccessAttributesRange(std::uint8_t first, std::uint8_t end);
		void AccessAttributesFrom(std::uint8_t first) { AccessAttributesRange(first, GetNumAttributes()); }
		bool AccessInstanceObjectAttribute(std::uint8_t slot);
		bool AccessAttributesForCall(bool flag, std::uint8_t size);
		void PreparePtrCallAttributes(std::uint8_t size);
		AttributeAsLocalState AccessAttributeAsLocal(std::uint8_t slot, bool copy);
		void AccessDelegate(std::uint8_t slot);
		std::optional<TargetLocation> EvaluateConnectedCommand(const CommandSlotKey& key, SlotSide side);
		std::optional<TargetLocation> QueryReturnTarget(const CommandSlotKey& key, bool allowRecorded) const;
		std::optional<TargetLocation> QueryPromotedDelegateTarget(const CommandSlotKey& key) const;
		bool IsReturnStoredAsRef(const CommandSlotKey& key) const;
		bool IsReturnStoredAsRef(std::uint8_t slot) const { return IsReturnStoredAsRef(CommandSlotKey{&GetCommand(), slot}); }
		bool IsAttributeSelf(std::uint8_t slot) const;
		bool IsAttributeValueSteady(std::uint8_t slot) const;
		const RuntimeInstance* GetAttributeObjectInstance(std::uint8_t slot) const;

		// Cleanup records

		ExceptionHandlingEntry& MakeCleanupRecord(const BaseInstruction& instruction);
		ExceptionHandlingEntry& MakeFilledCleanupRecord(const BaseInstruction& instruction, std::uint8_t skip);
		ExceptionHandlingEntry& MakeNestedCleanupRecord(const BaseInstruction& instruction, CleanupRecordMap& map);
		void FillCleanupRecord(std::uint8_t skip, ExceptionHandlingEntry& record, bool nested);
		void GenerateIntoCleanupRecord(ExceptionHandlingEntry& record, std::uint8_t skip, sys::FunctionRef<void()> finalizer);

	private:
		struct ScopeReleaseKeysView
		{
			const sys::Vector<ConsumedSlotKey, std::uint8_t>& values;
			const sys::Vector<ConsumedSlotKey, std::uint8_t>& qwords;
		};
		void ReleaseSlotLocalKeys(const ScopeReleaseKeysView& keys, std::uint8_t expectedVisits, bool noDestroy);

		ExceptionHandlingEntry& InitCleanupRecord(ExceptionHandlingEntry& record) const;
		const CommandCompilationRecord& GetCommandRecord(const RuntimeCommand& command) const;
		// The call record's state of a consumed command (std::out_of_range without one).
		CommandEvaluationState& GetEvaluationState(const RuntimeCommand& command) const;
		// The slot-usage lists of a command: its compile record for a call command, else its evaluation record.
		const CommandEvaluationRecord* FindEvaluationRecord(const RuntimeCommand& command) const;
		// The use of a return slot (1 used, 2 by reference); none when the command's lists do not hold it.
		std::optional<std::uint8_t> GetReturnUsage(const CommandSlotKey& key) const;
		SlotLocalTable& InnermostTable() const noexcept;
		SlotLocalTable& PathOrUnitTable() const noexcept;
		void WalkOutTo(const CompilationPathRecord& target);
		void JumpToBreakTarget(CompilationPathRecord& target);
		void PushConstantState(const ConstantAttributeState& constant, std::uint8_t slot, bool canBeNull);
		void AccessPredefinedObject(const core::Object& object, std::uint8_t slot, bool throwIfNull);
		std::optional<TargetLocation> ProducerTarget(std::uint8_t slot, const RuntimeTarget& producer);
		AttributeState GetBrokenAttributeState(std::uint8_t slot);
		// The state of an expanded pin, its broken bit not consulted.
		AttributeState GetPinState(std::uint8_t slot);
		bool FinalizerStoredAsRef(const CommandSlotKey& key) const;

		UnitRecord* m_pUnitRecord;
		UnitCompileDriverRecord* m_pDriver;
		CallRecord* m_pCallTable;
		CompilationPathRecord* m_pPathRecord;
		ConditionalCall::Table* m_pConditionalTable;
		sys::Pointer<ConditionalCall> m_pOwnedConditional;
	};
}
