#pragma once
// The compile-time record of one scoped command (a branch, a loop, a
// sequence, a call with a finalizer): while it is open, the locals, slot
// locals, exits and breaks made for its outputs belong to its path record;
// each output compiles on a path of its own (in a local frame of its own for
// multiplexed outputs, with a finalizer that also runs when the path leaves
// early), and the paths' outcomes add up to whether the command as a whole
// leaves the frame or can yield. Closing it (its destruction) places the end
// label, compiles the end command once, releases the scope's locals and
// reports to the enclosing path.

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/SlotLocalTable.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>

namespace vl::event
{
	class Label;

	class CompilationScopeContext
	{
	public:
		explicit CompilationScopeContext(CompilationCallContext& call);
		CompilationScopeContext(const CompilationScopeContext&) = delete;
		CompilationScopeContext& operator=(const CompilationScopeContext&) = delete;
		~CompilationScopeContext();

		CompilationCallContext& GetCallContext() const noexcept { return *m_pCall; }
		const Label* GetEndLabel() const noexcept { return m_pEndLabel.Get(); }
		void SetBreakLabel(const Label* label) noexcept { m_path.pBreakLabel = label; }
		// Called when an output path with a frame of its own starts.
		void SetPathStartHook(sys::FunctionRef<void()> hook) noexcept { m_pathStartHook = hook; }

		// Compiles the output on a path of its own; the finalizer (may be
		// empty) runs where the path ends and where it leaves early.
		PathState CompileOutputSlot(std::uint8_t slot, sys::FunctionRef<void()> finalizer = {}, bool uncounted = false);
		// Outputs that lead to the same command share one compiled path behind a label.
		LabelResult CompileOutputSlotAsLabel(std::uint8_t slot);
		// The output leads to a command other than the scope's end command.
		bool IsOutputConnected(std::uint8_t slot) const;

		// The current command's input-signal flag (reset here when it is a promoted variable).
		std::optional<TargetLocation> InitConditionFlag();
		// Jumps when the signal was raised; no code and an empty label without a flag.
		sys::Pointer<Label> ConditionalJump(const std::optional<TargetLocation>& flag);

		// The scope's own locals, with destroy code unless the path has left the frame.
		void ReleaseLocals(PathState state);

		std::optional<ReturnTarget> MakeReturnTarget(std::uint8_t n, bool force) { return m_pCall->MakeReturnTarget(n, force); }
		std::optional<ReturnTarget> MakeDelegateReturnTarget(std::uint8_t n, bool force) { return m_pCall->MakeDelegateReturnTarget(n, force); }
		void InitReturnTarget(std::uint8_t n, const ReturnTarget& target, bool force) { m_pCall->InitReturnTarget(n, target, force); }
		void ReturnToTarget(std::uint8_t n, const ReturnTarget& target, bool read) { m_pCall->ReturnToTarget(n, target, read); }

		// Output 0 between an opening and a closing call on the same object,
		// both null-checked; `access` puts the object and the arguments on
		// the stack, `end` (may be empty) writes the closing call.
		static void TryGenerateNullCheckedCall(CompilationCallContext& context, sys::FunctionRef<void()> access, sys::FunctionRef<void()> call,
			sys::FunctionRef<void()> end);
		static void TryGenerateNullCheckedCallIfNotSelf(CompilationCallContext& context, bool isSelf, sys::FunctionRef<void()> access,
			sys::FunctionRef<void()> call, sys::FunctionRef<void()> end);

	private:
		struct OutputLabel
		{
			const RuntimeCommand* command = nullptr;
			const Label* label = nullptr;
			PathState state{};
		};

		const ScopeOutputRecord& OutputRecord(std::uint8_t slot) const noexcept;
		// Keeps how output `slot`'s path ended in the unit record's analysis.
		void RecordOutputState(std::uint8_t slot, PathState state);
		CompilationContext& Context() const noexcept { return m_pCall->m_context; }
		static void GenerateNullCheckedCall(CompilationCallContext& context, bool isSelf, sys::FunctionRef<void()> access,
			sys::FunctionRef<void()> call, sys::FunctionRef<void()> end);

		sys::FunctionRef<void()> m_pathStartHook;
		CompilationCallContext* m_pCall;
		const CommandScopeData* m_pScopeData;
		CompilationPathRecord m_path;
		PathSummary m_summary;
		sys::Vector<OutputLabel, std::uint8_t> m_vOutputLabels;
		sys::Pointer<Label> m_pEndLabel;
	};

	namespace impl
	{
		// A native call whose finalizer runs where its output 0 ends (and
		// where an error or an early exit leaves it); then output 1.
		void compileFinalizerCall(CompilationCallContext& context, sys::FunctionRef<void()> compileCall, sys::FunctionRef<void()> compileFinalizer);
	}
}
