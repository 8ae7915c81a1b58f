#pragma once
// The records a unit's compile driver prepares before the commands of a
// unit are compiled, and the records the compilation context keeps while it
// compiles them: per command what its compile consumes and how often it
// runs, per consumed constant command how its returns reach the consumer,
// the per-call copy of those evaluation states, the code paths opened by
// scoped commands, and the cleanup record of every instruction that can
// raise a script error.

#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Compile/MethodSpecialisations.h"
#include "engine/Event/Compile/SlotLocalTable.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	class BaseCompilationCallContext;
	class BytecodeGenerator;
	class CompilationUnitState;
	class RuntimeInstance;
	class RuntimeMethod;
	class UnitRecord;
	class RuntimeCommand;
	class UnitCompileRecord;

	// How a consumed constant command hands its returns to the commands that read them.
	struct CommandEvaluationRecord
	{
		// The consumed return slots with their use (1 used, 2 used by reference).
		sys::Vector<SlotStateList::Entry, std::uint8_t> vReturnSlots;
		sys::Vector<std::uint8_t, std::uint8_t> vDelegateSlots;
		// The command stores its returns into slot locals made before its code.
		std::uint8_t returnsInTargets = 0;
		// The command's returns are found in slot locals it made itself.
		std::uint8_t targetsFromSlotLocals = 0;
		// How often the last consumed return is duplicated on the stack for later consumers.
		std::uint8_t duplicateCount = 0;
		std::uint8_t duplicateAsDword = 0;
		// Bit n: return n is never stored as a reference.
		std::uint32_t keptByValue = 0;
	};

	using SlotLocationList = sys::Vector<std::pair<std::uint8_t, LocalLocation>, std::uint8_t>;

	// One consumed command's state within one call.
	struct CommandEvaluationState
	{
		const CommandEvaluationRecord* pRecord = nullptr;
		bool needsEvaluation = true;
		SlotLocationList vReturnLocals{};
		SlotLocationList vDelegateLocals{};
	};

	using CommandStateTable = sys::HashMap<const RuntimeCommand*, CommandEvaluationState>;

	// A slot local a command consumes; with keep set it stays until the command's last visit.
	struct ConsumedSlotKey
	{
		CommandSlotKey key;
		std::uint8_t keep = 0;
	};

	// A slot of a constant command whose local receives its value from a slot of the consuming command.
	struct ForwardedSlot
	{
		CommandSlotKey key;
		std::uint8_t targetSlot = 0;
	};

	// Slot locals a scope resolves when one of its paths, or the scope itself, ends.
	struct ScopeReleaseKeys
	{
		sys::Vector<ConsumedSlotKey, std::uint8_t> vValueKeys;
		sys::Vector<ConsumedSlotKey, std::uint8_t> vQwordKeys;
	};

	// How one execution output of a scoped command is compiled.
	struct ScopeOutputRecord
	{
		// The state the output stands for when it leads to the scope's end command.
		std::uint16_t endState = 0;
		std::uint8_t multiplex = 0;
		// The output counts as a branch of the scope (all counted branches leaving leave the scope).
		std::uint8_t counted = 1;
		std::uint8_t parallel = 0;
		ScopeReleaseKeys releaseKeys;
	};

	// What the unit's compile driver precomputes for a scoped command.
	struct CommandScopeData
	{
		// Slot locals made in advance when the command is first compiled.
		sys::Vector<CommandSlotKey, std::uint8_t> vValueKeys;
		sys::Vector<CommandSlotKey, std::uint8_t> vQwordKeys;
		// Commands entered through a secondary input inside the scope: each gets a flag local.
		sys::Vector<const RuntimeCommand*, std::uint8_t> vInputSignalCommands;
		ScopeReleaseKeys releaseKeys;
		// One per execution output; an output without one uses the default record.
		sys::Vector<ScopeOutputRecord, std::uint8_t> vOutputs;
		// Where all outputs meet; compiled once when the scope closes.
		const RuntimeCommand* pEndCommand = nullptr;
		std::uint8_t noDestroy = 0;
		// The outputs are multiplexed branches, each in a local frame of its own.
		std::uint8_t multiplex = 0;
	};

	// The per-command record the unit's compile driver prepares.
	struct CommandCompilationRecord
	{
		SlotStateList returnUsage;
		sys::Vector<std::uint8_t, std::uint8_t> vUsedDelegates;
		// The initial evaluation state of each consumed constant command; every call starts from a copy.
		CommandStateTable mCommandStates;
		sys::Vector<ConsumedSlotKey, std::uint8_t> vValueKeys;
		sys::Vector<ConsumedSlotKey, std::uint8_t> vQwordKeys;
		const CommandScopeData* pScopeData = nullptr;
		sys::Vector<ForwardedSlot, std::uint8_t> vForwardedReturns;
		sys::Vector<ForwardedSlot, std::uint8_t> vForwardedAttributes;
		std::uint8_t expectedVisits = 1;
		std::uint32_t keptByValue = 0;
	};

	// The state of one call being compiled; its locals of call lifetime are released when the call ends.
	struct CallRecord
	{
		SlotLocalTable::ReleaseList vReleaseList;
		const CommandCompilationRecord* pRecord = nullptr;
		CommandStateTable mCommandStates;
	};

	// A code path opened by a scoped command; records link to the enclosing one.
	struct CompilationPathRecord
	{
		const RuntimeCommand* pCommand = nullptr;
		// The command compiled once when the scope closes; outputs leading to it emit nothing.
		const RuntimeCommand* pEndCommand = nullptr;
		CompilationPathRecord* pParent = nullptr;
		SlotLocalTable table{};
		// A table the path shares with its sibling paths; its locals go there instead.
		SlotLocalTable* pSharedTable = nullptr;
		// The record of the path's command, whose consumed slot locals a break hands on.
		const CommandCompilationRecord* pCommandRecord = nullptr;
		std::uint8_t pathState = 0;
		std::uint8_t canYield = 0;
		std::uint8_t multiplex = 0;
		sys::FunctionRef<void()> exitHandler{};
		const Label* pBreakLabel = nullptr;
		sys::Pointer<Label> pPendingBreak{};

		SlotLocalTable& CurrentTable() noexcept { return pSharedTable ? *pSharedTable : table; }
	};

	// The instructions and locals an error passing one instruction must clean up.
	struct ExceptionHandlingEntry
	{
		using LocalList = sys::Vector<SlotLocal, std::uint64_t>;

		sys::WStringView entryName;
		std::uint8_t callTypeAbove1 = 0;
		std::uint8_t isStatic = 0;
		// The finalizer code, in generation order.
		InstructionList vInstructions;
		LocalList vLocals;
		// The compile record that receives method variables; null when the unit does not record them.
		const UnitCompileRecord* pVariableRecording = nullptr;
		std::uint8_t finalizer = 0;
		// Filled by the stages that build exception entry frames.
		std::uint64_t reserved[3] = {};
	};

	using CleanupRecordMap = sys::HashMap<const BaseInstruction*, sys::Pointer<ExceptionHandlingEntry>>;

	// What the unit's compile driver keeps for the context: the unit state,
	// whether the unit is a finalizer, the per-command records, the unit's
	// entry description and the cleanup records made while it compiles.
	class UnitCompileDriverRecord
	{
	public:
		// A local in finalizer code standing for a local of the entry's frame.
		struct SharedLocal
		{
			LocalLocation location;
			LocalLocation shared;
		};

		UnitCompileDriverRecord(CompilationUnitState& state, bool finalizer) noexcept : m_pState(&state), m_finalizer(finalizer) {}
		UnitCompileDriverRecord(const UnitCompileDriverRecord&) = delete;
		UnitCompileDriverRecord& operator=(const UnitCompileDriverRecord&) = delete;

		CompilationUnitState& GetState() const noexcept { return *m_pState; }

		// Prepares the per-command records of every command reached from the
		// entry (through its outputs and the producers of their attributes):
		// which returns and delegates others read, how each consumed constant
		// command hands its returns over, the slot locals each command
		// consumes, how often each command is entered, and for a scope whose
		// outputs exclude each other the end command where they all meet.
		// Records made before are replaced.
		void Prepare(const RuntimeCommand& entry);
		// Compiles the prepared unit into the generator as one frame (its
		// locals' space, the entry in place, the shared exit) and returns the
		// fixed-up frame. Every instruction that can raise a script error gets
		// its cleanup record in `mCleanupRecords` while the unit compiles.
		// A unit whose placement checks refuse a command (`CheckUnit`) is not
		// compiled: its frame has the name and no code (not valid). Before the
		// code, every command's precompile step runs (calls ask for their
		// method variants in `specialisations`) and the entry's prologue is
		// written (a method's In node gives the method's locals their slots).
		// A method's body becomes a script function frame, any other unit an
		// entry frame.
		IntermediateEntryFrame CompileUnit(const RuntimeCommand& entry, UnitRecord& unit, BytecodeGenerator& generator, std::u16string name,
			std::uint8_t callType);
		// The placement check of every prepared command, in unit order: each
		// refusal reaches the unit's message sink. False when one was refused.
		bool CheckUnit(UnitRecord& unit) const;

		// One compiled variant of a method with used data.
		struct CompiledSpecialisation
		{
			const RuntimeInstance* instance = nullptr;
			const RuntimeMethod* method = nullptr;
			// The used data's hash: the key of the method's call address for the variant.
			std::uint64_t hash = 0;
			IntermediateEntryFrame frame;
			// The variant's compiler messages; a refused variant has an invalid frame.
			std::vector<CompilerMessage> messages;
		};
		// Compiles every variant the compiled units asked for (`specialisations`)
		// and not compiled by an earlier call: the method's linked body, from
		// its entry node, with the variant's data as the method data. Variants
		// that those bodies ask for join the set and are compiled as well. A
		// method without a linked body gives no variant.
		std::vector<CompiledSpecialisation> CompileSpecialisations();
		// The cleanup frame of an instruction's record: its live locals
		// destroyed, the finalizer code, then the unwind. The record's code is
		// moved into the frame.
		IntermediateEntryFrame MakeCleanupFrame(const BaseInstruction& instruction, bool isStatic);
		bool IsFinalizer() const noexcept { return m_finalizer; }
		// std::out_of_range for a command without a record.
		const CommandCompilationRecord& GetCommandRecord(const RuntimeCommand& command) const { return mCommandRecords.at(&command); }

		sys::HashMap<const RuntimeCommand*, CommandCompilationRecord> mCommandRecords;
		// The commands of the unit's graph as the placement checks see them;
		// empty: those of the unit record's execution unit.
		sys::ArrayView<const RuntimeCommand, std::uint32_t> vUnitCommands;
		sys::WStringView entryName;
		std::uint8_t entryCallType = 0;
		sys::Vector<SharedLocal, std::uint32_t> vSharedLocals;
		CleanupRecordMap mCleanupRecords;
		// The method variants the unit's calls need (filled by the precompile
		// step of `CompileUnit`), and the mask of method locals a finalizer
		// reads (filled while a finalizer unit is precompiled).
		MethodSpecialisationSet specialisations;
		std::uint32_t finalizerReadMask = 0;

		// A call context whose custom exception handler fills the records of
		// the instructions written while it is the innermost one.
		struct CleanupRecordMaker
		{
			BaseCompilationCallContext* pContext = nullptr;
			bool plain = false;
		};
		sys::Vector<CleanupRecordMaker, std::uint32_t> vCleanupRecordMakers;

		// Code the instance runs when it is cleaned up, compiled by nodes
		// beside the unit's own code; the frame size covers its locals.
		struct InstanceCleanupCode
		{
			InstructionList vInstructions;
			std::uint32_t frameSize = 0;
		};
		InstanceCleanupCode instanceCleanup;
		InstanceCleanupCode staticInstanceCleanup;

	private:
		// Before the unit compiles: the constants of broken attributes whose
		// member pins are constant, and the returns of the commands that fold
		// at compile time (their readers then take them as constants).
		void FoldConstants(UnitRecord& unit);
		// Every prepared command's precompile step, in unit order: its
		// messages reach the unit's sink, calls ask for their method variants.
		void PrecompileUnit(UnitRecord& unit);

		CompilationUnitState* m_pState;
		bool m_finalizer;
		// The hand-over records of consumed constant commands; never moved.
		std::deque<CommandEvaluationRecord> m_vEvaluationRecords;
		// The scope data of scoped commands; never moved.
		std::deque<CommandScopeData> m_vScopeData;
		// How many of `specialisations`' requests have been compiled.
		std::size_t m_compiledSpecialisations = 0;
	};
}
