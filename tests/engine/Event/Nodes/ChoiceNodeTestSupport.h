#pragma once
// One choosing value node (Conditional, SelectInt, SelectString, the
// per-enum Select) placed in a small unit. Each input is a constant or a
// value known only at run time: a producer on the execution path writes it
// into the local the node reads. The node can be folded through the
// evaluation context, or compiled behind an entry whose next node stores the
// node's 4-byte result into the object's first word and run as generated code.

#include "tests/engine/Event/Nodes/NodeUnitSupport.h"

#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vl::event::test
{
	// The registry may have been cleared by another test.
	inline const RegistryEntry& choiceEntry(const char16_t* name)
	{
		if (!Registry::GetEntry(GLOBAL_SCOPE, u"SelectInt"))
			registerBaseIntrinsics();
		const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no node " + sys::narrowString(name));
		return *entry;
	}

	struct ChoiceInput
	{
		core::Variable value;
		bool runTime = false;
		// An Int computed by a pure node of its own when the choosing node
		// reads it: the node appends its digit to the object's second word.
		std::int32_t computedDigit = 0;
	};
	inline ChoiceInput fixedInput(core::Variable value) { return {std::move(value), false}; }
	inline ChoiceInput runTimeInput(core::Variable value) { return {std::move(value), true}; }
	inline ChoiceInput computedInput(std::int32_t value, std::int32_t digit) { return {core::Variable::FromValue(value), false, digit}; }

	struct ChoiceNodeUnit
	{
		// The wildcard pins take the type of their input; the return is `resultType`.
		ChoiceNodeUnit(const RegistryEntry& entry, std::vector<ChoiceInput> inputs, const BaseCommandData* data = nullptr,
			core::TypeId resultType = core::TypeId(core::VariableType::Int))
			: vInputs(std::move(inputs))
		{
			std::vector<RuntimeAttributeDeclaration> attributes;
			for (const ChoiceInput& input : vInputs)
				attributes.push_back(queryAttribute(input.value.GetTypeId()));
			declaration = RuntimeDeclaration(attributes, {queryReturn(resultType)});
			// One producer return per run-time input.
			std::vector<RuntimeReturnDeclaration> produced;
			for (const ChoiceInput& input : vInputs)
				if (input.runTime)
					produced.push_back(queryReturn(input.value.GetTypeId()));
			producerDeclaration = RuntimeDeclaration({}, produced, 1, 1);
			keeperDeclaration = RuntimeDeclaration({queryAttribute(resultType)}, {}, 1);

			RuntimeCommand& producer = unit.Add({}, {.entry = &writesInputs, .declaration = &producerDeclaration});
			std::vector<core::ConstVariableView> values;
			std::vector<RuntimeReturnTarget> sources;
			for (std::uint8_t slot = 0; slot < vInputs.size(); ++slot)
			{
				const ChoiceInput& input = vInputs[slot];
				if (input.computedDigit != 0)
				{
					values.emplace_back();
					sources.push_back({&Computed(input), 0});
					continue;
				}
				const std::uint8_t produces = static_cast<std::uint8_t>(runTimeLocals.size());
				values.push_back(input.runTime ? core::ConstVariableView() : input.value.ToView());
				sources.push_back(input.runTime ? RuntimeReturnTarget{&producer, produces} : RuntimeReturnTarget{});
				if (!input.runTime)
					continue;
				const LocalVariableType type(input.value.GetTypeId());
				const LocalLocation local = unit.state.AllocateLocal(type, true);
				unit.state.GetSlotLocals().AddValueSlotLocal({&producer, produces}, SlotLocal{type, local}, 0);
				runTimeLocals.push_back({slot, local});
			}
			node = &unit.Add({}, {.entry = &entry, .data = data, .declaration = &declaration, .wildcardType = resultType,
				.vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources});
			// The unit's analysis records that the keeper reads the node's value
			// and that the node's own call evaluates the computed inputs.
			unit.Record(*node).returnUsage.SetState(0, SlotStateList::USED);
			for (RuntimeCommand* computed : computedCommands)
				unit.Record(*node).mCommandStates[computed].pRecord = &computedRecords.emplace_back(usedReturnRecord());
			keeper = &unit.Add({}, {.entry = &keeps, .declaration = &keeperDeclaration, .vFullAttributeValues = {{}}, .vReturnTargets = {{node, 0}}});
			producer.SetLinks({.id = producer.GetID(), .entry = &writesInputs, .declaration = &producerDeclaration,
				.fullDeclaration = &producerDeclaration, .vOutputTargets = {{keeper, 0}}});
			first = &producer;
			unit.unitRecord.messages.SetCallback(this, [](void* user, const CompilerMessage& message)
				{ static_cast<ChoiceNodeUnit*>(user)->vMessages.push_back(message); });
		}
		ChoiceNodeUnit(const ChoiceNodeUnit&) = delete;
		ChoiceNodeUnit& operator=(const ChoiceNodeUnit&) = delete;

		static CommandEvaluationRecord usedReturnRecord()
		{
			CommandEvaluationRecord record;
			record.vReturnSlots.PushBack({0, SlotStateList::USED});
			return record;
		}

		// A pure node without pins: marks its digit, then pushes its value.
		RuntimeCommand& Computed(const ChoiceInput& input)
		{
			const std::int32_t digit = input.computedDigit;
			const std::int32_t value = *static_cast<const std::int32_t*>(input.value.GetDataPointer());
			CallbackEntry& entry = computedEntries.emplace_back([digit, value](CompilationContext& context)
				{
					BytecodeGenerator& generator = context.Generator();
					generator.WriteLoadWord(JitTestObject::Self(4));
					generator.WritePushIntConst(10);
					generator.WriteMulInt();
					generator.WritePushIntConst(digit);
					generator.WriteAddInt();
					generator.WriteStoreWord(JitTestObject::Self(4));
					generator.WritePushIntConst(value);
				});
			const RuntimeDeclaration& returns = computedDeclarations.emplace_back(std::vector<RuntimeAttributeDeclaration>{},
				std::vector<RuntimeReturnDeclaration>{queryReturn(core::TypeId(core::VariableType::Int))});
			RuntimeCommand& command = unit.Add({}, {.entry = &entry, .declaration = &returns}, true);
			computedCommands.push_back(&command);
			return command;
		}

		// The folded value; none when the node was not folded.
		std::optional<core::Variable> Fold() { return foldNodeValue(unit, *node); }

		// "kind text" per compiler message (16: constant evaluation).
		std::vector<std::string> Messages() const { return compilerMessageLines(vMessages); }

		// Compiles the unit behind an entry and runs it: the first word and the script error's text.
		std::pair<std::uint32_t, std::string> Run()
		{
			RuntimeCommand& start = unit.Add({}, {.entry = &starts, .vOutputTargets = {{first, 0}}});
			evaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
			unit.Record(*keeper).mCommandStates[node].pRecord = &evaluation;
			JitTestObject object{};
			const std::string error = runUnitFrom(unit, start, u"OnChoice", object, &code);
			computedTrace = object.Word(1);
			return {object.Word(0), error};
		}

		bool HasLine(const std::string& prefix) const
		{
			for (const std::string& line : code)
				if (line.rfind(prefix, 0) == 0)
					return true;
			return false;
		}

		std::vector<ChoiceInput> vInputs;
		RuntimeDeclaration declaration;
		RuntimeDeclaration producerDeclaration;
		RuntimeDeclaration keeperDeclaration;
		ContextUnit unit;
		std::vector<std::pair<std::uint8_t, LocalLocation>> runTimeLocals;
		// Writes the run-time inputs into their locals, then continues.
		CallbackEntry writesInputs{[this](CompilationContext& context)
			{
				for (const auto& [slot, local] : runTimeLocals)
					context.TypeGenerator(vInputs[slot].value.GetTypeId())
						.WriteInitDataValue(TargetVariableLocation(local), vInputs[slot].value.ToView());
				context.CallOutputSlot(0);
			}};
		CallbackEntry starts{[](CompilationContext& context) { context.CallEntryOutput(); }};
		CallbackEntry keeps{&keepFirstWord};
		CommandEvaluationRecord evaluation;
		std::deque<CallbackEntry> computedEntries;
		std::deque<RuntimeDeclaration> computedDeclarations;
		std::deque<CommandEvaluationRecord> computedRecords;
		std::vector<RuntimeCommand*> computedCommands;
		// The digits of the computed inputs the last run evaluated, in order.
		std::uint32_t computedTrace = 0;
		RuntimeCommand* first = nullptr;
		RuntimeCommand* node = nullptr;
		RuntimeCommand* keeper = nullptr;
		std::vector<CompilerMessage> vMessages;
		std::vector<std::string> code;
	};
}
