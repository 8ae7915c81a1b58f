#pragma once
// One registered value node of the base library placed in a small unit, with
// its wildcard type and as many inputs as the test gives (a repeated group
// grows to fit): constants where the test gives a value, otherwise the
// return of a library node that the test feeds in, evaluated where the node
// reads it. The node is folded through the evaluation context, or compiled
// behind an entry whose next node keeps the node's value (a 4-byte slot in
// the object's first word) and run as generated code. `keepTextNative` keeps
// the string whose address it pops in `keptText`.

#include "tests/engine/Event/Nodes/NodeUnitSupport.h"

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/PrimitiveIntrinsics.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	// The base and primitive sets; the registry may have been cleared by another test.
	inline const RegistryEntry& valueNodeEntry(const char16_t* name)
	{
		if (!Registry::GetEntry(GLOBAL_SCOPE, u"IsEqualToAny"))
			registerBaseIntrinsics();
		if (!Registry::GetEntry(GLOBAL_SCOPE, u"AddInt"))
			registerPrimitiveIntrinsics();
		const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no node " + sys::narrowString(name));
		return *entry;
	}

	// The text the keeping node read last.
	inline std::u16string& keptText()
	{
		static std::u16string s_text;
		return s_text;
	}

	inline void keepTextNative(const ExecutionState& state)
	{
		keptText() = state.pStack->Pop<const core::String*>()->ToString();
	}

	struct ValueNodeUnit
	{
		// One command of the unit with its own declaration.
		struct Placed
		{
			RuntimeDeclaration declaration;
			std::vector<core::Variable> inputs;
			RuntimeCommand* command = nullptr;
		};

		ValueNodeUnit(const char16_t* name, std::vector<core::Variable> inputs, core::TypeId wildcard = core::TypeId())
		{
			node = &Place(name, std::move(inputs), wildcard, true);
			unit.unitRecord.messages.SetCallback(this, [](void* user, const CompilerMessage& message)
				{ static_cast<ValueNodeUnit*>(user)->vMessages.push_back(message); });
		}
		ValueNodeUnit(const ValueNodeUnit&) = delete;
		ValueNodeUnit& operator=(const ValueNodeUnit&) = delete;

		// The node `name` of the library with constant inputs (an empty
		// variable: a return of the producer, held in a local), its wildcard
		// pins of the wildcard type.
		RuntimeCommand& Place(const char16_t* name, std::vector<core::Variable> inputs, core::TypeId wildcard, bool main = false)
		{
			const RegistryEntry& entry = valueNodeEntry(name);
			const Declaration& declared = entry.GetDeclaration();
			Placed& placed = vPlaced.emplace_back();
			placed.inputs = std::move(inputs);
			const auto typeOf = [&](core::TypeId type) { return type.GetType() == core::VariableType::Empty ? (type.IsArray() ? wildcard.AsArray() : wildcard) : type; };
			std::vector<RuntimeAttributeDeclaration> attributes;
			const auto& declaredAttributes = declared.GetAttributes();
			const std::size_t count = std::max<std::size_t>(declaredAttributes.Size(), placed.inputs.size());
			for (std::size_t slot = 0; slot < count; ++slot)
			{
				const AttributeDeclaration& attribute = declaredAttributes[static_cast<std::uint8_t>(std::min<std::size_t>(slot, declaredAttributes.Size() - 1))];
				attributes.push_back(queryAttribute(typeOf(attribute.GetTypeId()), attribute.IsReference()));
			}
			std::vector<RuntimeReturnDeclaration> returns;
			for (const ReturnDeclaration& returned : declared.GetReturn())
				returns.push_back(queryReturn(typeOf(returned.GetTypeId())));
			placed.declaration = RuntimeDeclaration(attributes, returns, declared.GetInput().Size(), declared.GetOutput().Size());
			if (main)
			{
				resultType = returns.empty() ? core::TypeId() : returns[0].type;
				for (const RuntimeReturnDeclaration& returned : returns)
					vReturnTypes.push_back(returned.type);
				std::vector<RuntimeReturnDeclaration> produced;
				for (const RuntimeAttributeDeclaration& attribute : attributes)
					produced.push_back(queryReturn(attribute.type));
				producerDeclaration = RuntimeDeclaration({}, produced, 1);
				producer = &unit.Add({}, {.entry = &silent, .declaration = &producerDeclaration});
				keeperDeclaration = RuntimeDeclaration({queryAttribute(resultType)}, {}, 1);
			}
			std::vector<core::ConstVariableView> values;
			std::vector<RuntimeReturnTarget> sources;
			for (std::uint8_t slot = 0; slot < attributes.size(); ++slot)
			{
				const bool constant = slot < placed.inputs.size() && placed.inputs[slot].IsValid();
				values.push_back(constant ? placed.inputs[slot].ToView() : core::ConstVariableView());
				sources.push_back(constant || !main ? RuntimeReturnTarget{} : RuntimeReturnTarget{producer, slot});
				if (!constant && main)
				{
					// A reference input refers to this local.
					const LocalVariableType type(attributes[slot].type);
					const LocalLocation local = unit.state.AllocateLocal(type, true);
					unit.state.GetSlotLocals().AddValueSlotLocal({producer, slot}, SlotLocal{type, local}, 0);
					vInputLocals.push_back(local);
				}
			}
			std::vector<RuntimeInputTarget> outputs;
			if (declared.GetOutput().Size() > 0)
				outputs.push_back({&unit.Add({}, {.entry = &leaves}), 0});
			// A linked command carries its entry's intrinsic mark: a reader then takes only the used returns from the stack.
			const RuntimeCommand::Flags flags{.isIntrinsic = entry.GetIntrinsicType() == IntrinsicType::Intrinsic};
			placed.command = &unit.Add(flags, {.entry = &entry, .declaration = &placed.declaration, .wildcardType = wildcard, .vAttributeValues = values,
											   .vFullAttributeValues = values, .vReturnTargets = sources, .vOutputTargets = outputs});
			return *placed.command;
		}

		// The node's input `slot` becomes the result of the library node
		// `name` (with constant inputs), evaluated where the node reads it.
		RuntimeCommand& Feed(std::uint8_t slot, const char16_t* name, std::vector<core::Variable> inputs, core::TypeId wildcard = core::TypeId())
		{
			RuntimeCommand& fed = Place(name, std::move(inputs), wildcard);
			Placed& owner = *std::find_if(vPlaced.begin(), vPlaced.end(), [&](const Placed& placed) { return placed.command == node; });
			std::vector<core::ConstVariableView> values;
			std::vector<RuntimeReturnTarget> sources;
			for (std::uint8_t index = 0; index < owner.declaration.GetNumAttributes(); ++index)
			{
				const bool constant = index != slot && index < owner.inputs.size() && owner.inputs[index].IsValid();
				values.push_back(constant ? owner.inputs[index].ToView() : core::ConstVariableView());
				sources.push_back(index == slot ? RuntimeReturnTarget{&fed, 0} : node->GetReturnTargets()[index]);
			}
			node->SetLinks({.id = node->GetID(), .entry = node->GetEntry(), .declaration = &owner.declaration, .fullDeclaration = &owner.declaration,
				.wildcardType = node->GetWildcardType(), .vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources});
			CommandEvaluationRecord& record = vFedRecords.emplace_back();
			record.vReturnSlots.PushBack({0, SlotStateList::USED});
			unit.Record(*node).mCommandStates[&fed].pRecord = &record;
			return fed;
		}

		std::optional<core::Variable> Fold() { return foldNodeValue(unit, *node); }

		// Error kind number and text of each compiler message so far.
		std::vector<std::string> Messages() const { return compilerMessageLines(vMessages); }

		std::vector<std::string> Compile() { return compileNodeInPlace(unit, *node); }

		// Compiled behind an entry and run as generated code: the object's first
		// word (the node's 4-byte result of return `slot`) and the script error's text.
		std::pair<std::uint32_t, std::string> Run(std::uint8_t slot = 0)
		{
			if (slot != 0)
				keeperDeclaration = RuntimeDeclaration({queryAttribute(vReturnTypes.at(slot))}, {}, 1);
			keeps.compile = &keepFirstWord;
			RuntimeCommand& keeper = unit.Add({}, {.entry = &keeps, .declaration = &keeperDeclaration, .vFullAttributeValues = {{}},
				.vReturnTargets = {{node, slot}}});
			RuntimeCommand& start = unit.Add({}, {.entry = &starts, .vOutputTargets = {{&keeper, 0}}});
			evaluation.vReturnSlots.PushBack({slot, SlotStateList::USED});
			unit.Record(keeper).mCommandStates[node].pRecord = &evaluation;
			JitTestObject object{};
			const std::string error = runUnitFrom(unit, start, u"OnValueNode", object);
			return {object.Word(0), error};
		}

		core::TypeId resultType;
		std::vector<core::TypeId> vReturnTypes;
		RuntimeDeclaration producerDeclaration;
		RuntimeDeclaration keeperDeclaration;
		ContextUnit unit;
		std::deque<Placed> vPlaced;
		std::deque<CommandEvaluationRecord> vFedRecords;
		CallbackEntry silent;
		// The command node's output: runs `afterOutput`, then leaves the frame.
		std::function<void(CompilationContext&)> afterOutput;
		CallbackEntry leaves{[this](CompilationContext& context)
			{
				if (afterOutput)
					afterOutput(context);
				context.ExitFrame();
			}};
		CallbackEntry starts{[](CompilationContext& context) { context.CallEntryOutput(); }};
		CallbackEntry keeps;
		CommandEvaluationRecord evaluation;
		RuntimeCommand* producer = nullptr;
		RuntimeCommand* node = nullptr;
		// The locals of the main node's run-time inputs, in slot order.
		std::vector<LocalLocation> vInputLocals;
		std::vector<CompilerMessage> vMessages;
	};
}
