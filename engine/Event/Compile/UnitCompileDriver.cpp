// The unit's compile driver: the records prepared from the linked commands
// before a unit compiles, and the frame the compiled unit becomes.

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/PrecompilationContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "sdk/System/HashMap.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		template <class Predicate>
		void driverRemoveConsumedKeys(sys::Vector<ConsumedSlotKey, std::uint8_t>& keys, Predicate remove)
		{
			sys::Vector<ConsumedSlotKey, std::uint8_t> kept;
			for (const ConsumedSlotKey& consumed : keys)
				if (!remove(consumed))
					kept.PushBack(consumed);
			keys = std::move(kept);
		}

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

		constexpr std::uint8_t DRIVER_LOOP_SCOPE = 2;

		// The outputs of a scoped command whose code runs more than once per
		// run of the command: a loop's body, a multiplexed command's parallel
		// branches (a parallel loop starts its body once per index).
		bool driverRepeatsOutput(const RuntimeCommand& command, std::uint8_t slot)
		{
			if (!command.IsScopedOutputSlot(slot))
				return false;
			if (static_cast<std::uint8_t>(command.GetScopedType()) == DRIVER_LOOP_SCOPE)
				return true;
			return command.IsMultiplex() && command.IsParallelOutputSlot(slot);
		}

		// The commands compiled inside the repeated outputs of `command`:
		// everything their execution links reach before coming back to it.
		std::vector<const RuntimeCommand*> driverRepeatedRegion(const RuntimeCommand& command)
		{
			std::vector<const RuntimeCommand*> region;
			std::unordered_map<const RuntimeCommand*, bool> seen;
			std::vector<const RuntimeCommand*> pending;
			const auto outputs = command.GetOutputTargets();
			for (std::uint8_t slot = 0; slot < outputs.Size(); ++slot)
				if (outputs[slot].command && driverRepeatsOutput(command, slot))
					pending.push_back(outputs[slot].command);
			while (!pending.empty())
			{
				const RuntimeCommand* next = pending.back();
				pending.pop_back();
				if (next == &command || seen[next])
					continue;
				seen[next] = true;
				region.push_back(next);
				for (const RuntimeInputTarget& target : next->GetOutputTargets())
					if (target.command)
						pending.push_back(target.command);
			}
			return region;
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
			// A scoped command makes its returns in its own scope (a loop's
			// index), which releases them when it closes: a reader on one of
			// its paths releasing it too would free the index mid-loop.
			if (readers[use.key] == 1 && !use.key.command->IsScoped())
				record.vValueKeys.PushBack(ConsumedSlotKey{use.key, 0});
		}
		// Scope data of a command, made on first need.
		const auto scopeDataOf = [&](const RuntimeCommand& command) -> CommandScopeData&
		{
			CommandCompilationRecord& record = mCommandRecords.at(&command);
			if (!record.pScopeData)
				record.pScopeData = &m_vScopeData.emplace_back();
			// The driver owns every scope data it hands out.
			return const_cast<CommandScopeData&>(*record.pScopeData);
		};
		// An end command is compiled once, where its scope closes: the links
		// from the scope's paths into it count as one entry.
		std::vector<const RuntimeCommand*> region;
		for (const RuntimeCommand* command : commands)
		{
			if (command->IsConst() || !command->IsScoped())
				continue;
			const RuntimeCommand* end = driverScopeEndCommand(*command, region);
			const bool multiplex = command->IsMultiplex();
			if (!end && !multiplex)
				continue;
			CommandScopeData& scope = scopeDataOf(*command);
			// Multiplexed branches each run in a frame of their own. The code
			// after the scope runs once, when every branch has ended, so what
			// the scope releases there is destroyed.
			scope.multiplex = multiplex ? 1 : 0;
			const std::uint8_t outputs = command->GetNumOutputTargets();
			for (std::uint8_t slot = 0; slot < outputs; ++slot)
			{
				ScopeOutputRecord& output = scope.vOutputs.EmplaceBack();
				output.multiplex = scope.multiplex;
				output.parallel = command->IsParallelOutputSlot(slot) ? 1 : 0;
			}
			if (!end)
				continue;
			scope.pEndCommand = end;
			// An output leading to the end command stands for the path that
			// took it: that path goes on, and can yield when a command on it can.
			for (std::uint8_t slot = 0; slot < outputs; ++slot)
			{
				bool canYield = false;
				std::unordered_map<const RuntimeCommand*, bool> passed;
				std::vector<const RuntimeCommand*> path{command->GetOutputTargets()[slot].command};
				while (!path.empty() && !canYield)
				{
					const RuntimeCommand* next = path.back();
					path.pop_back();
					if (!next || next == end || passed[next])
						continue;
					passed[next] = true;
					canYield = next->CanYield();
					for (const RuntimeInputTarget& target : next->GetOutputTargets())
						path.push_back(target.command);
				}
				scope.vOutputs[slot].endState = PathState(PathState::GOES_ON, canYield ? 1 : 0).GetValue();
			}
			// A return made on one path and read at or after the end command
			// outlives that path: its slot local is made when the scope opens,
			// initialised, so a path that did not run the producer reads the default.
			std::unordered_map<const RuntimeCommand*, bool> inside;
			for (const RuntimeCommand* member : region)
				inside[member] = true;
			for (const RuntimeCommand* reader : commands)
			{
				if (inside[reader] || reader == command)
					continue;
				for (const RuntimeReturnTarget& producer : reader->GetReturnTargets())
					if (producer.command && producer.slot != 0xFF && inside[producer.command] && !producer.command->IsConst())
					{
						const CommandSlotKey key{producer.command, producer.slot};
						if (!scope.vValueKeys.Contains(key))
							scope.vValueKeys.PushBack(key);
					}
				for (const RuntimeDelegateOutTarget& producer : reader->GetDelegateTargets())
					if (producer.command && inside[producer.command] && !producer.command->IsConst())
					{
						const CommandSlotKey key{producer.command, producer.slot};
						if (!scope.vQwordKeys.Contains(key))
							scope.vQwordKeys.PushBack(key);
					}
			}
			std::uint32_t links = 0;
			region.push_back(command);
			for (const RuntimeCommand* inside : region)
				for (const RuntimeInputTarget& next : inside->GetOutputTargets())
					if (next.command == end && next.slot == 0)
						++links;
			entries[end] -= links - 1;
		}
		// A scoped command entered through a secondary input (a loop's
		// Break) gets the flag its code tests: the entering path raises it
		// and goes on, the command leaves where it looks at the flag. Without
		// one the entering path jumps straight out of the scope, which a
		// multiplexed branch cannot do without ending.
		for (const RuntimeCommand* command : commands)
			for (const RuntimeInputTarget& next : command->GetOutputTargets())
				if (next.command && next.slot != 0 && next.command->IsScoped() && !next.command->IsConst() && mCommandRecords.contains(next.command))
				{
					CommandScopeData& scope = scopeDataOf(*next.command);
					if (!scope.vInputSignalCommands.Contains(next.command))
						scope.vInputSignalCommands.PushBack(next.command);
				}

		// A value made outside a repeated output (a loop's body, a parallel
		// loop's branches) and read inside it is read on every round: its
		// reader must not release it, the outermost such scope does when it
		// closes. Constant commands count as placed where they are read.
		std::unordered_map<const RuntimeCommand*, std::vector<const RuntimeCommand*>> repeatedIn;
		for (const RuntimeCommand* command : commands)
			if (!command->IsConst() && command->IsScoped())
				for (const RuntimeCommand* member : driverRepeatedRegion(*command))
					repeatedIn[member].push_back(command);
		for (bool changed = true; changed;)
		{
			changed = false;
			for (const DriverConsumption& use : consumed)
				if (use.key.command->IsConst())
				{
					const std::vector<const RuntimeCommand*> around = repeatedIn[use.consumer];
					std::vector<const RuntimeCommand*>& placed = repeatedIn[use.key.command];
					for (const RuntimeCommand* scope : around)
						if (std::find(placed.begin(), placed.end(), scope) == placed.end())
						{
							placed.push_back(scope);
							changed = true;
						}
				}
		}
		const auto repeatedInside = [&](const RuntimeCommand* command, const RuntimeCommand* scope)
		{
			const auto found = repeatedIn.find(command);
			return found != repeatedIn.end() && std::find(found->second.begin(), found->second.end(), scope) != found->second.end();
		};
		for (auto& [reader, record] : mCommandRecords)
		{
			const auto around = repeatedIn.find(reader);
			if (around == repeatedIn.end())
				continue;
			sys::Vector<ConsumedSlotKey, std::uint8_t> kept;
			for (const ConsumedSlotKey& consumed : record.vValueKeys)
			{
				const RuntimeCommand* outermost = nullptr;
				if (!consumed.key.command->IsConst())
					for (const RuntimeCommand* scope : around->second)
						if (!repeatedInside(consumed.key.command, scope) && (!outermost || repeatedInside(outermost, scope)))
							outermost = scope;
				if (!outermost)
				{
					kept.PushBack(consumed);
					continue;
				}
				// Kept to the scope's last compile when it is compiled more than once.
				CommandScopeData& scope = scopeDataOf(*outermost);
				scope.releaseKeys.vValueKeys.PushBack(ConsumedSlotKey{consumed.key, 1});
			}
			record.vValueKeys = std::move(kept);
		}

		for (const auto& [command, count] : entries)
			mCommandRecords.at(command).expectedVisits = static_cast<std::uint8_t>(std::min<std::uint32_t>(count, std::numeric_limits<std::uint8_t>::max()));

		// A constant command compiled in place works in its consumer's call,
		// so the call also holds the states of the constant commands feeding
		// it, however deep (a consumer's own state of a command comes first).
		for (auto& [command, record] : mCommandRecords)
		{
			std::vector<const RuntimeCommand*> pending;
			for (const auto& [consumed, state] : record.mCommandStates)
				pending.push_back(consumed);
			while (!pending.empty())
			{
				const RuntimeCommand* consumed = pending.back();
				pending.pop_back();
				const auto inner = mCommandRecords.find(consumed);
				if (inner == mCommandRecords.end() || &inner->second == &record)
					continue;
				for (const auto& [feeding, state] : inner->second.mCommandStates)
					if (record.mCommandStates.emplace(feeding, state).second)
						pending.push_back(feeding);
			}
		}
	}

	namespace
	{
		// The constant of a broken struct attribute whose member pins are all constant.
		std::optional<core::Variable> driverBrokenConstant(const UnitConstantData& constants, const RuntimeCommand& command, std::uint8_t slot)
		{
			const core::TypeId type = command.GetDeclaration(true).GetAttribute(slot).type;
			core::Variable value(type);
			std::uint8_t pin = command.GetTargetAttributeSlot(slot);
			for (const core::StructEntry& member : core::StructRegistry::GetStructDeclaration(type.GetId()).GetEntries())
			{
				const std::optional<ConstantAttributeState> constant = queryAttributeValue(constants, command, pin++, false);
				if (!constant)
					return std::nullopt;
				core::VariableView(static_cast<unsigned char*>(value.GetDataPointer()) + member.GetOffset(), member.GetTypeId())
					.SetValue(constant->GetValue());
			}
			return value;
		}
	}

	void UnitCompileDriverRecord::FoldConstants(UnitRecord& unit)
	{
		std::unordered_map<const RuntimeCommand*, bool> visited;
		std::vector<const RuntimeCommand*> folded;
		// A return read by reference is written through (a local variable
		// an assignment adds into): its command keeps its code even when its
		// inputs are constant.
		std::unordered_map<const RuntimeCommand*, bool> writtenThrough;
		for (const auto& [reader, record] : mCommandRecords)
		{
			const auto producers = reader->GetReturnTargets();
			const RuntimeDeclaration& declaration = reader->GetDeclaration(true);
			for (std::uint8_t slot = 0; slot < producers.Size() && slot < declaration.GetNumAttributes(); ++slot)
				if (producers[slot].command && declaration.GetAttribute(slot).isReference)
					writtenThrough[producers[slot].command] = true;
		}
		// Producers first: a command sees the folded values of the commands feeding it.
		const std::function<void(const RuntimeCommand&)> fold = [&](const RuntimeCommand& command)
		{
			if (visited[&command])
				return;
			visited[&command] = true;
			for (const RuntimeReturnTarget& producer : command.GetReturnTargets())
				if (producer.command && mCommandRecords.contains(producer.command))
					fold(*producer.command);
			const RuntimeDeclaration& declaration = command.GetDeclaration(true);
			for (std::uint8_t slot = 0; slot < declaration.GetNumAttributes() && slot < 32; ++slot)
				if (command.IsAttributeBroken(slot))
					if (std::optional<core::Variable> value = driverBrokenConstant(unit.constants, command, slot))
					{
						std::vector<UnitConstantData::BrokenAttribute>& listed = unit.constants.mBrokenAttributes[command.GetID()];
						std::erase_if(listed, [&](const UnitConstantData::BrokenAttribute& entry) { return entry.slot == slot; });
						listed.push_back({slot, std::move(*value)});
					}
			if (!writtenThrough[&command] && impl::evaluateConstexprCommand(unit, command))
				folded.push_back(&command);
		};
		std::vector<const RuntimeCommand*> commands;
		for (const auto& [command, record] : mCommandRecords)
			commands.push_back(command);
		std::sort(commands.begin(), commands.end(), [](const RuntimeCommand* a, const RuntimeCommand* b) { return a->GetID() < b->GetID(); });
		for (const RuntimeCommand* command : commands)
			fold(*command);

		// A folded command writes no code: its readers take its values as
		// constants, so nothing evaluates it, stores its returns or releases them.
		for (const RuntimeCommand* command : folded)
		{
			mCommandRecords.at(command).returnUsage = SlotStateList();
			for (auto& [reader, record] : mCommandRecords)
			{
				record.mCommandStates.erase(command);
				const auto fromFolded = [&](const ConsumedSlotKey& consumed) { return consumed.key.command == command; };
				driverRemoveConsumedKeys(record.vValueKeys, fromFolded);
				driverRemoveConsumedKeys(record.vQwordKeys, fromFolded);
			}
			for (CommandScopeData& scope : m_vScopeData)
			{
				const auto fromFolded = [&](const ConsumedSlotKey& consumed) { return consumed.key.command == command; };
				driverRemoveConsumedKeys(scope.releaseKeys.vValueKeys, fromFolded);
				driverRemoveConsumedKeys(scope.releaseKeys.vQwordKeys, fromFolded);
			}
		}
	}

	bool UnitCompileDriverRecord::CheckUnit(UnitRecord& unit) const
	{
		std::vector<const RuntimeCommand*> commands;
		commands.reserve(mCommandRecords.size());
		for (const auto& [command, record] : mCommandRecords)
			commands.push_back(command);
		std::sort(commands.begin(), commands.end(), [](const RuntimeCommand* a, const RuntimeCommand* b) { return a->GetID() < b->GetID(); });
		const bool isStatic = unit.pUnit && unit.pUnit->IsStatic();
		const bool isConst = unit.pMethod && unit.pMethod->IsConst();
		const sys::ArrayView<const RuntimeCommand, std::uint32_t> graph =
			!vUnitCommands.IsEmpty() || !unit.pUnit ? vUnitCommands : unit.pUnit->GetCommands();
		bool valid = true;
		for (const RuntimeCommand* command : commands)
		{
			ValidityContext context(unit.messages, *unit.pInstance, unit.pMethod, nullptr, *command, isStatic, isConst, graph);
			command->CheckIsValid(context);
			valid = valid && !context.HasFailed();
		}
		return valid;
	}

	void UnitCompileDriverRecord::PrecompileUnit(UnitRecord& unit)
	{
		std::vector<const RuntimeCommand*> commands;
		commands.reserve(mCommandRecords.size());
		for (const auto& [command, record] : mCommandRecords)
			commands.push_back(command);
		std::sort(commands.begin(), commands.end(), [](const RuntimeCommand* a, const RuntimeCommand* b) { return a->GetID() < b->GetID(); });
		for (const RuntimeCommand* command : commands)
			if (command->GetEntry())
			{
				PrecompilationContext context(*command, *unit.pUnit, *unit.pInstance, unit.pMethod, unit.pMethodData, finalizerReadMask, unit.messages,
					m_finalizer);
				context.SetSpecialisations(&specialisations);
				command->GetEntry()->Precompile(context);
			}
	}

	IntermediateEntryFrame UnitCompileDriverRecord::CompileUnit(const RuntimeCommand& entry, UnitRecord& unit, BytecodeGenerator& generator,
		std::u16string name, std::uint8_t callType)
	{
		if (!CheckUnit(unit))
			return IntermediateEntryFrame(std::move(name));
		FoldConstants(unit);
		// A precompile problem is the node's message; the unit still compiles.
		PrecompileUnit(unit);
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
		// The entry's prologue (a method's In node gives the method's locals their slots).
		if (const RegistryEntry* type = entry.GetEntry())
			type->OnCompileEntry(root);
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
		// The cleanup records are keyed by instructions: one the optimizer
		// replaces hands its record to the replacement when that can still
		// fail; one it removes (or replaces by one that cannot fail) needs none.
		const auto keepRecords = [&](const BaseInstruction& changed, BaseInstruction* replacement)
		{
			const auto record = mCleanupRecords.find(&changed);
			if (record == mCleanupRecords.end())
				return;
			sys::Pointer<ExceptionHandlingEntry> entry = std::move(record->second);
			mCleanupRecords.erase(record);
			// A removal names the instruction after it, which is still in the list; a replacement is not yet.
			const InstructionList& list = generator.GetInstructions();
			const bool replaced = replacement && std::none_of(list.begin(), list.end(),
				[&](const sys::Pointer<BaseInstruction>& instruction) { return instruction.Get() == replacement; });
			if (replaced && replacement->GetNotifyFlag())
				mCleanupRecords[replacement] = std::move(entry);
		};
		generator.Optimize(sys::WStringView(name.data(), name.size()), state.GetRecord().lifetimes, nullptr, keepRecords);
		IntermediateBytecode code = std::move(generator).Generate();
		const bool canYield = state.m_canYield != 0;
		// A method's body is a script function its callers call; other units are entered from native code.
		const EntryFrameType type = unit.pMethod && !m_finalizer ? static_cast<EntryFrameType>(1) : EntryFrameType::Custom;
		return IntermediateEntryFrame(std::move(name), std::move(code.GetInstructions()), frameSize, type, unit.pUnit && unit.pUnit->IsStatic(),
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

	std::vector<UnitCompileDriverRecord::CompiledSpecialisation> UnitCompileDriverRecord::CompileSpecialisations()
	{
		std::vector<CompiledSpecialisation> compiled;
		// The set grows while variants compile: each variant's own calls ask too.
		while (m_compiledSpecialisations < specialisations.GetRequests().size())
		{
			// Copied: a request made meanwhile may move the set's entries (the data stays where it is).
			const MethodSpecialisationSet::Specialisation& asked = specialisations.GetRequests()[m_compiledSpecialisations++];
			const struct
			{
				const RuntimeInstance* instance;
				const RuntimeMethod* method;
				std::uint64_t hash;
				const BaseCommandData* data;
			} request{asked.instance, asked.method, asked.hash, asked.data.Get()};
			const RuntimeExecutionUnit* body = request.method->GetBody();
			const RuntimeCommand* entry = request.method->GetEntryNode();
			if (!body || !entry)
				continue;
			UnitCompileRecord record;
			CompilationUnitState state(record, false);
			UnitCompileDriverRecord driver(state, false);
			UnitRecord unit(*request.instance, *body, request.method, request.data,
				CompilerMessageContext::ForMethod(*request.instance, *request.method));
			CompiledSpecialisation& variant = compiled.emplace_back();
			unit.messages.SetCallback(&variant.messages, [](void* user, const CompilerMessage& message)
				{ static_cast<std::vector<CompilerMessage>*>(user)->push_back(message); });
			variant.instance = request.instance;
			variant.method = request.method;
			variant.hash = request.hash;
			BytecodeGenerator generator;
			driver.Prepare(*entry);
			const sys::WStringView name = request.method->GetObjectName();
			variant.frame = driver.CompileUnit(*entry, unit, generator, std::u16string(name.Data(), name.Size()), 0);
			for (const MethodSpecialisationSet::Specialisation& asked : driver.specialisations.GetRequests())
				if (asked.data)
					specialisations.Request(*asked.instance, *asked.method, *asked.data);
		}
		return compiled;
	}
}
