// The unit's compile driver: the records prepared from the linked commands
// before a unit compiles, and the frame the compiled unit becomes.

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "sdk/System/HashMap.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		struct DriverConsumption
		{
			const RuntimeCommand* consumer;
			CommandSlotKey key;
		};

		// Every command the unit can reach from its entry, in first-reached order.
		std::vector<const RuntimeCommand*> driverReachableCommands(const RuntimeCommand& entry)
		{
			std::vector<const RuntimeCommand*> order;
			std::unordered_map<const RuntimeCommand*, bool> seen;
			std::vector<const RuntimeCommand*> pending{&entry};
			seen[&entry] = true;
			while (!pending.empty())
			{
				const RuntimeCommand* command = pending.back();
				pending.pop_back();
				order.push_back(command);
				const auto visit = [&](const RuntimeCommand* next)
				{
					if (next && !seen[next])
					{
						seen[next] = true;
						pending.push_back(next);
					}
				};
				// Outputs in reverse so that output 0's branch is taken first.
				const auto outputs = command->GetOutputTargets();
				for (std::uint8_t slot = outputs.Size(); slot-- > 0;)
					visit(outputs[slot].command);
				for (const RuntimeReturnTarget& producer : command->GetReturnTargets())
					visit(producer.command);
				for (const RuntimeDelegateOutTarget& producer : command->GetDelegateTargets())
					visit(producer.command);
			}
			return order;
		}

		constexpr std::uint8_t DRIVER_PLAIN_SCOPE = 1;

		// Whether every path from the scope's outputs reaches `end` and, before
		// it, passes only unscoped commands that go on through input 0 (a
		// nested scope or a path that ends elsewhere would compile `end` on a
		// path of its own). The commands before `end` are collected in `region`.
		bool driverAllPathsMeetAt(const RuntimeCommand& scope, const RuntimeCommand& end, std::vector<const RuntimeCommand*>& region)
		{
			region.clear();
			std::unordered_map<const RuntimeCommand*, bool> seen;
			std::vector<const RuntimeCommand*> pending;
			for (const RuntimeInputTarget& output : scope.GetOutputTargets())
				pending.push_back(output.command);
			while (!pending.empty())
			{
				const RuntimeCommand* command = pending.back();
				pending.pop_back();
				if (command == &end)
					continue;
				if (!command || command == &scope || command->IsScoped() || command->GetNumOutputTargets() == 0)
					return false;
				if (seen[command])
					continue;
				seen[command] = true;
				region.push_back(command);
				for (const RuntimeInputTarget& next : command->GetOutputTargets())
				{
					if (next.command && next.slot != 0)
						return false;
					pending.push_back(next.command);
				}
			}
			return true;
		}

		// The nearest command after output 0 where every output of a plain
		// scope with excluding outputs meets; null when there is none.
		const RuntimeCommand* driverScopeEndCommand(const RuntimeCommand& scope, std::vector<const RuntimeCommand*>& region)
		{
			const auto outputs = scope.GetOutputTargets();
			if (static_cast<std::uint8_t>(scope.GetScopedType()) != DRIVER_PLAIN_SCOPE || outputs.Size() < 2)
				return nullptr;
			for (std::uint8_t slot = 0; slot < outputs.Size(); ++slot)
				if (!outputs[slot].command || outputs[slot].slot != 0 || !scope.IsConditionalOutputSlot(slot))
					return nullptr;
			// Candidates in order of distance from output 0: the first meeting point is the nearest.
			std::unordered_map<const RuntimeCommand*, bool> seen;
			std::deque<const RuntimeCommand*> pending{outputs[0].command};
			seen[outputs[0].command] = true;
			while (!pending.empty())
			{
				const RuntimeCommand* candidate = pending.front();
				pending.pop_front();
				if (candidate != &scope && driverAllPathsMeetAt(scope, *candidate, region))
					return candidate;
				for (const RuntimeInputTarget& next : candidate->GetOutputTargets())
					if (next.command && next.slot == 0 && !seen[next.command])
					{
						seen[next.command] = true;
						pending.push_back(next.command);
					}
			}
			region.clear();
			return nullptr;
		}
	}

	void UnitCompileDriverRecord::Prepare(const RuntimeCommand& entry)
	{
		mCommandRecords.clear();
		m_vEvaluationRecords.clear();
		m_vScopeData.clear();
		const std::vector<const RuntimeCommand*> commands = driverReachableCommands(entry);
		for (const RuntimeCommand* command : commands)
			mCommandRecords[command];

		std::vector<DriverConsumption> consumed;
		std::unordered_map<const RuntimeCommand*, std::uint32_t> entries;
		for (const RuntimeCommand* command : commands)
		{
			const auto producers = command->GetReturnTargets();
			for (std::uint8_t slot = 0; slot < producers.Size(); ++slot)
				if (producers[slot].command && producers[slot].slot != 0xFF)
					consumed.push_back({command, CommandSlotKey{producers[slot].command, producers[slot].slot}});
			for (const RuntimeDelegateOutTarget& producer : command->GetDelegateTargets())
				if (producer.command)
				{
					CommandCompilationRecord& record = mCommandRecords.at(producer.command);
					if (!record.vUsedDelegates.Contains(producer.slot))
						record.vUsedDelegates.PushBack(producer.slot);
				}
			for (const RuntimeInputTarget& next : command->GetOutputTargets())
				if (next.command && next.slot == 0)
					++entries[next.command];
		}

		sys::HashMap<CommandSlotKey, std::uint32_t> readers;
		for (const DriverConsumption& use : consumed)
		{
			// An executed command stores a read return into a slot local; a
			// constant one hands it over on the stack where it is read.
			if (!use.key.command->IsConst())
				mCommandRecords.at(use.key.command).returnUsage.SetState(use.key.slot, SlotStateList::USED);
			++readers[use.key];
		}
		// A constant command hands its returns over on the stack when its
		// consumer reads them in place: by consecutive attributes, returns 0
		// to k-1 in order. Read otherwise by any consumer (reordered,
		// repeated, or between other attributes), it stores its read returns
		// into slot locals its consumers release.
		std::unordered_map<const RuntimeCommand*, bool> readInSlotLocals;
		for (const RuntimeCommand* command : commands)
		{
			std::unordered_map<const RuntimeCommand*, std::vector<std::pair<std::uint8_t, std::uint8_t>>> reads;
			const auto producers = command->GetReturnTargets();
			for (std::uint8_t slot = 0; slot < producers.Size(); ++slot)
				if (producers[slot].command && producers[slot].slot != 0xFF && producers[slot].command->IsConst())
					reads[producers[slot].command].emplace_back(slot, producers[slot].slot);
			for (const auto& [producer, slots] : reads)
				for (std::size_t n = 0; n < slots.size(); ++n)
					if (slots[n].first != slots[0].first + n || slots[n].second != n)
						readInSlotLocals[producer] = true;
		}
		for (const DriverConsumption& use : consumed)
		{
			CommandCompilationRecord& record = mCommandRecords.at(use.consumer);
			if (use.key.command->IsConst())
			{
				// A constant command is compiled where its consumer reads it.
				const bool inSlotLocals = readInSlotLocals.contains(use.key.command);
				CommandEvaluationState& state = record.mCommandStates[use.key.command];
				if (!state.pRecord)
					state.pRecord = &m_vEvaluationRecords.emplace_back();
				auto& evaluation = const_cast<CommandEvaluationRecord&>(*state.pRecord);
				if (inSlotLocals)
				{
					evaluation.targetsFromSlotLocals = 1;
					mCommandRecords.at(use.key.command).returnUsage.SetState(use.key.slot, SlotStateList::USED);
					if (std::any_of(evaluation.vReturnSlots.begin(), evaluation.vReturnSlots.end(),
							[&](const SlotStateList::Entry& entry) { return entry.first == use.key.slot; }))
						continue;
					record.vValueKeys.PushBack(ConsumedSlotKey{use.key, 0});
				}
				evaluation.vReturnSlots.PushBack({use.key.slot, SlotStateList::USED});
				continue;
			}
			// A return of an executed command waits in a slot local; its only
			// reader releases it, one of several leaves it to the frame's end.
			if (readers[use.key] == 1)
				record.vValueKeys.PushBack(ConsumedSlotKey{use.key, 0});
		}
		// An end command is compiled once, where its scope closes: the links
		// from the scope's paths into it count as one entry.
		std::vector<const RuntimeCommand*> region;
		for (const RuntimeCommand* command : commands)
		{
			if (command->IsConst() || !command->IsScoped())
				continue;
			const RuntimeCommand* end = driverScopeEndCommand(*command, region);
			if (!end)
				continue;
			CommandScopeData& scope = m_vScopeData.emplace_back();
			scope.pEndCommand = end;
			mCommandRecords.at(command).pScopeData = &scope;
			std::uint32_t links = 0;
			region.push_back(command);
			for (const RuntimeCommand* inside : region)
				for (const RuntimeInputTarget& next : inside->GetOutputTargets())
					if (next.command == end && next.slot == 0)
						++links;
			entries[end] -= links - 1;
		}
		for (const auto& [command, count] : entries)
			mCommandRecords.at(command).expectedVisits = static_cast<std::uint8_t>(std::min<std::uint32_t>(count, std::numeric_limits<std::uint8_t>::max()));
	}

	IntermediateEntryFrame UnitCompileDriverRecord::CompileUnit(const RuntimeCommand& entry, UnitRecord& unit, BytecodeGenerator& generator,
		std::u16string name, std::uint8_t callType)
	{
		CompilationUnitState& state = GetState();
		CompilationContext root(entry, unit, *this, generator, nullptr, nullptr);
		const auto notify = [&](BaseInstruction& instruction) { impl::makeInstructionCleanupRecord(root, instruction); };
		const BytecodeGenerator::AppendNotification previous = generator.m_onAppend;
		generator.m_onAppend = notify;
		struct RestoreNotification
		{
			BytecodeGenerator& generator;
			BytecodeGenerator::AppendNotification previous;
			~RestoreNotification() { generator.m_onAppend = previous; }
		} restore{generator, previous};

		// Every compiled command gets its analysis: outputs go on unless a scope records how their paths ended.
		for (const auto& [command, record] : mCommandRecords)
			unit.mAnalysis[command].vOutputStates.assign(command->GetNumOutputTargets(), PathState::GOES_ON);

		std::uint32_t& space = generator.WriteAddSpacePlaceholder();
		root.CompileCommand(entry);
		generator.PlaceLabelIf(std::move(state.GetExitLabel()));
		const std::uint32_t frameSize = state.AlignFrameSize(0);
		space = frameSize;
		generator.WritePopPlaceholder() = frameSize;
		generator.WriteReturn();
		// Locals of nested frames (multiplexed branches) lie below the frames they opened in.
		BytecodeFixupStream bases;
		state.SetFrameBases(bases);
		generator.Fixup(bases);
		IntermediateBytecode code = std::move(generator).Generate();
		const bool canYield = state.m_canYield != 0;
		return IntermediateEntryFrame(std::move(name), std::move(code.GetInstructions()), frameSize, EntryFrameType::Custom, unit.pUnit && unit.pUnit->IsStatic(),
			static_cast<EntryFrameCallType>(callType), canYield);
	}

	IntermediateEntryFrame UnitCompileDriverRecord::MakeCleanupFrame(const BaseInstruction& instruction, bool isStatic)
	{
		ExceptionHandlingEntry& record = *mCleanupRecords.at(&instruction);
		BytecodeGenerator handler;
		for (const SlotLocal& local : record.vLocals)
			local.type.WriteDestroyIfNeeded(handler, local.location);
		handler.AppendInstructions(std::move(record.vInstructions));
		handler.WriteStackUnwind(nullptr, false, false);
		handler.Fixup(BytecodeFixupStream());
		IntermediateBytecode code = std::move(handler).Generate();
		return IntermediateEntryFrame(std::u16string(record.entryName.Data(), record.entryName.Size()), std::move(code.GetInstructions()), 0,
			EntryFrameType::Custom, isStatic, static_cast<EntryFrameCallType>(2), false);
	}
}
