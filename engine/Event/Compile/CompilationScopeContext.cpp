#include "engine/Event/Compile/CompilationScopeContext.h"

#include "engine/Core/TypeId.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/UnitRecord.h"

#include <exception>

namespace vl::event
{
	namespace
	{
		const CommandScopeData s_emptyScopeData{};
		const ScopeOutputRecord s_defaultScopeOutput{};

		// WritePop takes 8 bits; a larger frame is popped by a placeholder set to its size.
		void writeScopeFramePop(BytecodeGenerator& generator, std::uint32_t size)
		{
			if (size == 0)
				return;
			if (size <= 0xFF)
				generator.WritePop(static_cast<std::uint8_t>(size));
			else
				generator.WritePopPlaceholder() = size;
		}
	}

	CompilationScopeContext::CompilationScopeContext(CompilationCallContext& call) : m_pCall(&call)
	{
		CompilationContext& context = Context();
		const RuntimeCommand& command = call.GetCommand();
		const CommandCompilationRecord& record = context.GetDriver().GetCommandRecord(command);
		m_pScopeData = record.pScopeData ? record.pScopeData : &s_emptyScopeData;

		m_path.pCommand = &command;
		m_path.pEndCommand = m_pScopeData->pEndCommand;
		m_path.pParent = context.GetPathRecord();
		m_path.pCommandRecord = &record;
		m_path.table.SetHook(SlotLocalTable::Hook::Bind<&CompilationContext::ResolveSlotLocalEntry>(&context));
		context.SetPathRecord(&m_path);

		CompilationUnitState& state = context.GetUnitState();
		if (!command.IsConst() && state.GetVisitCount(command) == 1)
		{
			for (const CommandSlotKey& key : m_pScopeData->vValueKeys)
				if (const std::optional<SlotLocal> local = context.MakeValueSlotLocal(key, false, true))
					m_path.table.AddValueSlotLocal(key, *local, 0);
			// The slot locals leave through their slot-local entries, not with the scope.
			m_path.table.GetReleaseList().Clear();
			for (const CommandSlotKey& key : m_pScopeData->vQwordKeys)
				if (const std::optional<SlotLocal> local = context.MakeQwordSlotLocal(key, false, true))
					m_path.table.AddQwordSlotLocal(key, *local, 0);
			m_path.table.GetReleaseList().Clear();
			for (const RuntimeCommand* signalled : m_pScopeData->vInputSignalCommands)
				state.GetConditionFlags()[signalled] =
					context.AllocateLocal(LocalVariableType(core::TypeId(core::VariableType::Bool)), CompilationContext::LIFETIME_NONE, true);
		}
		if (m_pScopeData->pEndCommand)
			m_pEndLabel = context.Generator().AddFutureLabel(false);
	}

	CompilationScopeContext::~CompilationScopeContext()
	{
		CompilationContext& context = Context();
		CompilationUnitState& state = context.GetUnitState();
		// While an error unwinds the compile no more code is written; the path record is still put back.
		if (std::uncaught_exceptions() == 0)
		{
			BytecodeGenerator& generator = context.Generator();
			const std::uint8_t expectedVisits = m_path.pCommandRecord->expectedVisits;
			context.ReleaseSlotLocalKeys(m_pScopeData->releaseKeys, expectedVisits, m_pScopeData->noDestroy != 0);
			m_path.table.MergeInto(m_path.pParent ? m_path.pParent->table : state.GetSlotLocals());
			context.ReleaseLocalList(m_path.table.GetReleaseList(), m_pScopeData->noDestroy == 0);

			for (const RuntimeCommand* signalled : m_pScopeData->vInputSignalCommands)
				if (const auto found = state.GetConditionFlags().find(signalled); found != state.GetConditionFlags().end())
				{
					const LocalLocation local = found->second;
					state.GetConditionFlags().erase(found);
					state.ReleaseLocal(local, LocalVariableType(core::TypeId(core::VariableType::Bool)), nullptr);
				}

			if (m_path.pPendingBreak)
				generator.PlaceLabel(std::move(m_path.pPendingBreak));
			if (m_pEndLabel)
				generator.PlaceLabel(std::move(m_pEndLabel));
			if (const RuntimeCommand* end = m_pScopeData->pEndCommand)
			{
				SlotLocalTable endTable;
				m_path.pSharedTable = &endTable;
				m_path.pathState = 0;
				m_path.canYield = 0;
				m_path.multiplex = m_pScopeData->multiplex;
				// The end command is this scope's continuation, not one of its branches.
				m_path.pEndCommand = nullptr;
				context.CompileCommand(*end);
				const PathState endState(m_path.pathState, m_path.canYield);
				context.ReleaseLocalList(endTable.GetReleaseList(), !endState.HasLeftFrame());
				m_summary.Merge(endState, false, m_pScopeData->multiplex != 0);
				m_path.pSharedTable = nullptr;
			}
		}
		context.SetPathRecord(m_path.pParent);

		std::uint8_t& pathState = m_path.pParent ? m_path.pParent->pathState : state.m_pathState;
		std::uint8_t& canYield = m_path.pParent ? m_path.pParent->canYield : state.m_canYield;
		if (m_summary.HasExited())
			pathState = PathState::LEFT_FRAME;
		if (canYield == 0 && (m_path.pCommand->CanYield() || m_summary.CanYield()))
			canYield = 1;
	}

	const ScopeOutputRecord& CompilationScopeContext::OutputRecord(std::uint8_t slot) const noexcept
	{
		return slot < m_pScopeData->vOutputs.Size() ? m_pScopeData->vOutputs[slot] : s_defaultScopeOutput;
	}

	bool CompilationScopeContext::IsOutputConnected(std::uint8_t slot) const
	{
		const RuntimeInputTarget target = m_pCall->GetOutputTarget(slot);
		return target.command && target.command != m_pScopeData->pEndCommand;
	}

	PathState CompilationScopeContext::CompileOutputSlot(std::uint8_t slot, sys::FunctionRef<void()> finalizer, bool uncounted)
	{
		const ScopeOutputRecord& record = OutputRecord(slot);
		const RuntimeInputTarget target = m_pCall->GetOutputTarget(slot);
		PathState result;
		PathState reached;
		if (target.command && target.command == m_pScopeData->pEndCommand)
			result = reached = PathState(record.endState);
		else if (target.command)
		{
			CompilationContext& context = Context();
			CompilationUnitState& state = context.GetUnitState();
			BytecodeGenerator& generator = context.Generator();
			const bool multiplex = m_pScopeData->multiplex != 0;

			SlotLocalTable pathTable;
			m_path.pSharedTable = &pathTable;
			m_path.pathState = 0;
			m_path.canYield = 0;
			m_path.multiplex = record.multiplex;

			// Every pop of the output's frame, at its end and at its early exits, gets the frame's size.
			sys::Vector<std::uint32_t*, std::uint8_t> placeholders;
			const auto onExit = [&]
			{
				if (multiplex)
					placeholders.PushBack(&generator.WritePopPlaceholder());
				if (finalizer)
					finalizer();
			};
			m_path.exitHandler = onExit;
			if (multiplex)
			{
				state.PushFrame();
				placeholders.PushBack(&generator.WriteAddSpacePlaceholder());
				if (m_pathStartHook)
					m_pathStartHook();
			}

			// Cleanup code made for errors inside the output runs the finalizer inside a conditional call.
			const auto runFinalizer = [&]
			{
				const CompilationContext::ConditionalCall conditional = context.BeginConditionalCall();
				finalizer();
			};
			const sys::FunctionRef<void()> finalizerEntry = runFinalizer;
			if (finalizer)
				state.PushFinalizer(FinalizerFrame{this, &finalizerEntry, state.GetInnermostFrame().GetIndex()});
			struct FinalizerPop
			{
				CompilationUnitState* pState;
				~FinalizerPop()
				{
					if (pState)
						pState->PopFinalizer();
				}
			} const pop{finalizer ? &state : nullptr};
			struct PathReset
			{
				CompilationPathRecord* pPath;
				~PathReset()
				{
					pPath->exitHandler.Clear();
					pPath->pSharedTable = nullptr;
				}
			} const reset{&m_path};

			context.CallOutputSlot(slot);

			result = reached = PathState(m_path.pathState, m_path.canYield);
			if (m_pScopeData->pEndCommand)
				result = PathState(record.endState);
			m_path.exitHandler.Clear();
			m_path.pSharedTable = nullptr;
			const bool left = result.HasLeftFrame();
			if (!left && finalizer)
				finalizer();
			context.ReleaseSlotLocalKeys(record.releaseKeys, m_path.pCommandRecord->expectedVisits, left);
			context.ReleaseLocalList(pathTable.GetReleaseList(), !left);
			if (multiplex)
			{
				const std::uint32_t size = state.PopFrame();
				for (std::uint32_t* placeholder : placeholders)
					*placeholder = size;
				writeScopeFramePop(generator, size);
			}
		}
		m_summary.Merge(result, record.counted != 0 && !uncounted, record.parallel != 0);
		RecordOutputState(slot, reached);
		return result;
	}

	void CompilationScopeContext::RecordOutputState(std::uint8_t slot, PathState state)
	{
		std::vector<std::uint16_t>& states = Context().GetUnitRecord().mAnalysis[&m_pCall->GetCommand()].vOutputStates;
		if (states.size() <= slot)
			states.resize(slot + 1u, 0);
		states[slot] = state.GetValue();
	}

	LabelResult CompilationScopeContext::CompileOutputSlotAsLabel(std::uint8_t slot)
	{
		const RuntimeInputTarget target = m_pCall->GetOutputTarget(slot);
		for (const OutputLabel& entry : m_vOutputLabels)
			if (entry.command == target.command)
			{
				RecordOutputState(slot, entry.state);
				return LabelResult{entry.label, false, entry.state};
			}
		if (!IsOutputConnected(slot))
			return LabelResult{m_pEndLabel.Get(), false, {}};
		BytecodeGenerator& generator = Context().Generator();
		const Label& label = generator.AddLabel(false);
		const PathState state = CompileOutputSlot(slot);
		m_vOutputLabels.PushBack(OutputLabel{target.command, &label, state});
		generator.WriteJump(*m_pEndLabel);
		return LabelResult{&label, true, state};
	}

	std::optional<TargetLocation> CompilationScopeContext::InitConditionFlag()
	{
		CompilationContext& context = Context();
		const RuntimeCommand* command = &m_pCall->GetCommand();
		const UnitRecord& unit = context.GetUnitRecord();
		if (const auto promoted = unit.mPromotedInputSignals.find(command); promoted != unit.mPromotedInputSignals.end())
		{
			const TargetLocation flag = context.GetPromotedVariableLocation(promoted->second);
			context.Generator().WritePushByteConst(0);
			context.Generator().WriteStoreByte(flag);
			return flag;
		}
		auto& flags = context.GetUnitState().GetConditionFlags();
		if (const auto found = flags.find(command); found != flags.end())
			return TargetLocation(found->second);
		return std::nullopt;
	}

	sys::Pointer<Label> CompilationScopeContext::ConditionalJump(const std::optional<TargetLocation>& flag)
	{
		if (!flag)
			return {};
		BytecodeGenerator& generator = Context().Generator();
		generator.WriteLoadByte(*flag);
		return generator.BeginWriteJumpIf();
	}

	void CompilationScopeContext::ReleaseLocals(PathState state) { Context().ReleaseLocalList(m_path.table.GetReleaseList(), !state.HasLeftFrame()); }

	void CompilationScopeContext::GenerateNullCheckedCall(CompilationCallContext& context, bool isSelf, sys::FunctionRef<void()> access,
		sys::FunctionRef<void()> call, sys::FunctionRef<void()> end)
	{
		const auto guarded = [&](sys::FunctionRef<void()> write) { context.TryGenerateNullCheckedCallIfNotSelf(isSelf, write, nullptr); };
		if (!context.IsOutputConnected(0))
			context.MarkNullCheckedCallHandled();
		else
		{
			if (end)
			{
				const CompilationContext::ConditionalCall conditional = context.BeginConditionalCall();
				access();
			}
			else
				access();
			PathState state;
			{
				CompilationScopeContext scope(context);
				guarded(call);
				const auto finalizer = [&]
				{
					access();
					guarded(end);
				};
				state = scope.CompileOutputSlot(0, end ? sys::FunctionRef<void()>(finalizer) : sys::FunctionRef<void()>());
			}
			if (state.HasLeftFrame())
				return;
		}
		context.ReleaseLocals();
		context.CallOutputSlot(1);
	}

	void CompilationScopeContext::TryGenerateNullCheckedCall(CompilationCallContext& context, sys::FunctionRef<void()> access,
		sys::FunctionRef<void()> call, sys::FunctionRef<void()> end)
	{
		GenerateNullCheckedCall(context, false, access, call, end);
	}

	void CompilationScopeContext::TryGenerateNullCheckedCallIfNotSelf(CompilationCallContext& context, bool isSelf, sys::FunctionRef<void()> access,
		sys::FunctionRef<void()> call, sys::FunctionRef<void()> end)
	{
		GenerateNullCheckedCall(context, isSelf, access, call, end);
	}

	void impl::compileFinalizerCall(CompilationCallContext& context, sys::FunctionRef<void()> compileCall, sys::FunctionRef<void()> compileFinalizer)
	{
		PathState state;
		if (context.IsOutputConnected(0))
		{
			CompilationScopeContext scope(context);
			compileCall();
			state = scope.CompileOutputSlot(0, compileFinalizer);
			scope.ReleaseLocals(state);
		}
		context.ReleaseLocals();
		context.CallOutputSlot(state, 1);
	}
}
