#pragma once
// What the compile of one execution unit keeps beyond any single node: the
// local frames with their slot allocator, the declaration of every local,
// the slot locals handed between commands, how often each command has been
// compiled, the finalizers active while an output path is compiled, and the
// unit's compile record (lifetime record, argument and variable lists,
// compiler messages) that stays with the unit for the optimizer.

#include "engine/Event/Compile/LocalVariableLifetimeRecord.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Compile/SlotLocalTable.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vl::event
{
	class BytecodeFixupStream;
	class BytecodeGenerator;
	class CompilationScopeContext;
	class RuntimeCommand;

	// A hole below the top of a frame: the depths from start to start + size.
	struct FreeRange
	{
		std::int32_t start = 0;
		std::int32_t size = 0;

		friend constexpr bool operator==(const FreeRange&, const FreeRange&) noexcept = default;
	};

	struct LocalEntry
	{
		LocalVariableType type;
		std::uint8_t initialised = 0;
	};

	struct FrameInfo
	{
		// The largest `used` the frame reached; aligned up to 4 once it closes.
		std::uint32_t size = 0;
		// The frame that was innermost when it opened; NO_FRAME for the root.
		std::uint8_t parent = 0;
	};

	// One local area. A local of depth d covers the bytes from d - size up
	// to d below the frame base.
	class LocalFrame
	{
	public:
		// Ordered by offset, then identity, then segment.
		using LocalMap = std::map<LocalLocation, LocalEntry>;
		using FreeRangeList = sys::Vector<FreeRange, std::uint32_t>;

		LocalFrame(std::uint8_t index, sys::Vector<LocalDeclaration, std::uint32_t>* declarations) noexcept
			: m_index(index), m_pDeclarations(declarations)
		{
		}

		// First fit among the holes (the padding to min(size, 8) included),
		// else on top; returns the local's depth. A size of 0 has no alignment
		// and is refused (std::invalid_argument).
		std::uint32_t Allocate(std::uint32_t size);
		// Frees the bytes of the local at that depth, merging holes and
		// lowering the top over holes that end at it.
		void Release(std::uint32_t size, std::uint32_t depth);
		// Grows a hole that starts at the depth, else inserts {depth - size,
		// size} in order; returns the hole's index.
		std::uint32_t InsertFreeRange(std::uint32_t depth, std::uint32_t size);

		std::uint32_t GetUsed() const noexcept { return m_used; }
		std::uint8_t GetIndex() const noexcept { return m_index; }
		const FreeRangeList& GetFreeRanges() const noexcept { return m_vFreeRanges; }
		LocalMap& GetLocals() noexcept { return m_mLocals; }
		const LocalMap& GetLocals() const noexcept { return m_mLocals; }

		// Checked lookups (std::out_of_range for a local the frame does not hold).
		bool IsInitialized(const LocalLocation& location) const { return m_mLocals.at(location).initialised != 0; }
		void SetInitialized(const LocalLocation& location) { m_mLocals.at(location).initialised = 1; }
		LocalVariableType GetLocalType(const LocalLocation& location) const { return m_mLocals.at(location).type; }

	private:
		std::uint32_t m_used = 0;
		std::uint8_t m_index;
		FreeRangeList m_vFreeRanges;
		LocalMap m_mLocals;
		sys::Vector<LocalDeclaration, std::uint32_t>* m_pDeclarations;
	};

	// The compiler messages of a unit.
	struct MessageList
	{
		sys::Vector<CompilerMessage, std::uint32_t> vMessages;
		std::uint8_t hasErrors = 0;
	};

	// What stays with a unit after its compile: the lifetime record for the
	// optimizer, the locals of incoming arguments and method variables, the
	// recording masks (bit n for argument or variable n) and the messages.
	class UnitCompileRecord
	{
	public:
		using ArgumentList = sys::Vector<std::pair<CommandSlotKey, LocalLocation>, std::uint8_t>;
		using VariableList = sys::Vector<SlotLocal, std::uint8_t>;

		LocalVariableLifetimeRecord lifetimes;
		ArgumentList vArguments;
		VariableList vMethodVariables;
		std::uint32_t recordedArguments = 0;
		std::uint32_t recordedVariables = 0;
		std::uint32_t argumentLocals = 0;

		// Returns the message's index; an error sets the list's error byte,
		// and with `markRecord` the record's own as well.
		std::uint32_t AddMessage(CompilerMessage&& message, bool markRecord = false);
		// Also files the index under the message's command (none for a message about no node).
		std::uint32_t AddCommandMessage(CompilerMessage&& message);

		const MessageList& GetMessages() const noexcept { return m_messages; }
		bool HasErrors() const noexcept { return m_hasErrors != 0; }
		// Empty for a command without messages.
		const std::vector<std::uint32_t>* FindCommandMessages(std::uint32_t commandId) const;

	private:
		MessageList m_messages;
		std::uint8_t m_hasErrors = 0;
		sys::HashMap<std::uint32_t, std::vector<std::uint32_t>> m_mCommandMessages;
	};

	// An output being compiled with a finalizer.
	struct FinalizerFrame
	{
		CompilationScopeContext* scope = nullptr;
		const sys::FunctionRef<void()>* finalizer = nullptr;
		// The frame that was innermost when the output started.
		std::uint8_t frameIndex = 0;
	};

	class CompilationUnitState
	{
	public:
		static constexpr std::uint8_t NO_FRAME = 255;
		// A frame size no local type has: FindDeclaration then compares offsets only.
		static constexpr std::uint8_t ANY_SIZE = 255;
		using LocalList = sys::Vector<SlotLocal, std::uint64_t>;

		// Method variables are recorded only when `recordVariables` is set.
		CompilationUnitState(UnitCompileRecord& record, bool recordVariables);
		CompilationUnitState(const CompilationUnitState&) = delete;
		CompilationUnitState& operator=(const CompilationUnitState&) = delete;

		// Frames and locals

		// In the innermost open frame. A type of frame size 0 is refused
		// (std::invalid_argument) before anything changes.
		LocalLocation AllocateLocal(const LocalVariableType& type, bool initialised);
		// Emits the local's destroy code when a generator is given and the type needs it.
		void ReleaseLocal(const LocalLocation& location, const LocalVariableType& type, BytecodeGenerator* generator);
		// From the last pair to the first; the caller empties the list.
		void ReleaseLocals(const LocalList& locals, BytecodeGenerator* generator);
		void PushFrame();
		// Closes the innermost nested frame (no code); its size aligned to 4.
		std::uint32_t PopFrame();
		std::uint32_t AlignFrameSize(std::uint8_t frameIndex);
		// The base of every nested frame's locals for the fixup of the unit's
		// code: below the whole area of the frame it opened in, where the
		// stack stands when that frame's code starts.
		void SetFrameBases(BytecodeFixupStream& fixups) const;
		// The innermost frame holding the local, nested frames first; a local
		// no frame holds throws std::out_of_range.
		void MarkInitialized(const LocalLocation& location);

		LocalFrame& GetRootFrame() noexcept { return m_rootFrame; }
		LocalFrame& GetInnermostFrame() noexcept { return m_vNestedFrames.IsEmpty() ? m_rootFrame : m_vNestedFrames.Back(); }
		const sys::Vector<LocalFrame, std::uint8_t>& GetNestedFrames() const noexcept { return m_vNestedFrames; }
		const sys::Vector<FrameInfo, std::uint8_t>& GetFrameInfos() const noexcept { return m_vFrameInfos; }
		// The open nested frames from the innermost outwards, then the root frame.
		sys::Generator<LocalFrame&> EnumerateFrames();

		// Declarations and recording

		// The declaration by the location's identity, and whether its offset
		// (and, unless ANY_SIZE, its frame size) match; none past the list.
		std::optional<std::pair<const LocalDeclaration*, bool>> FindDeclaration(const LocalLocation& location, std::uint8_t expectedSize) const;
		void RecordArgumentLocal(const CommandSlotKey& key, const LocalLocation& location);
		void RecordVariableLocal(const LocalVariableType& type, const LocalLocation& location);
		// std::out_of_range for an identity past the declarations.
		void MarkRecorded(const LocalLocation& location);

		// Cleanup

		// The initialised locals of the frame that need destruction, in ascending order.
		static void CollectCleanupLocals(const LocalFrame& frame, LocalList& list);
		// Every live local's destroy code, deepest first.
		static void WriteDestroyFrameLocals(const LocalFrame& frame, BytecodeGenerator& generator);
		// A local of the root frame (checked lookup).
		void WriteDestroyLocal(const LocalLocation& location, BytecodeGenerator& generator) const;

		// Visits

		void CountVisit(const RuntimeCommand& command);
		// std::out_of_range for a command never counted.
		std::uint8_t GetVisitCount(const RuntimeCommand& command) const { return m_mVisitCounts.at(&command); }

		// Finalizers

		void PushFinalizer(const FinalizerFrame& frame) { m_vFinalizers.PushBack(frame); }
		void PopFinalizer() noexcept { m_vFinalizers.PopBack(); }
		const sys::Vector<FinalizerFrame, std::uint8_t>& GetFinalizers() const noexcept { return m_vFinalizers; }

		// The slots a method's prologue gave its local variables, by the locals' index.
		void SetMethodLocalLocation(std::uint8_t index, const LocalLocation& location);
		// std::out_of_range for a local the prologue has not placed.
		const LocalLocation& GetMethodLocalLocation(std::uint8_t index) const;

		UnitCompileRecord& GetRecord() noexcept { return *m_pRecord; }
		bool IsRecordingVariables() const noexcept { return m_recordVariables; }
		SlotLocalTable& GetSlotLocals() noexcept { return m_slotLocals; }
		sys::HashMap<const RuntimeCommand*, LocalLocation>& GetConditionFlags() noexcept { return m_mConditionFlags; }
		sys::Pointer<Label>& GetExitLabel() noexcept { return m_pExitLabel; }

		std::uint8_t m_pathState = 0;
		std::uint8_t m_canYield = 0;

	private:
		LocalFrame& FrameOfSegment(std::uint8_t segment);

		UnitCompileRecord* m_pRecord;
		LocalFrame m_rootFrame;
		sys::Vector<LocalFrame, std::uint8_t> m_vNestedFrames;
		sys::Vector<FrameInfo, std::uint8_t> m_vFrameInfos;
		std::uint8_t m_frameCounter = 0;
		SlotLocalTable m_slotLocals;
		sys::HashMap<const RuntimeCommand*, LocalLocation> m_mConditionFlags;
		sys::Pointer<Label> m_pExitLabel;
		sys::Vector<FinalizerFrame, std::uint8_t> m_vFinalizers;
		sys::HashMap<const RuntimeCommand*, std::uint8_t> m_mVisitCounts;
		sys::Vector<std::optional<LocalLocation>, std::uint8_t> m_vMethodLocals;
		bool m_recordVariables;
	};
}
