#pragma once
// One registered node of the primitive library placed in a small unit: its
// inputs are constants where the test gives a value and, where it gives an
// empty variable, returns of a running producer held in locals. The node can
// be folded through the evaluation context (with its compiler messages kept),
// compiled in place, or compiled behind an entry whose next node stores the
// node's value into the object's first word, and run as generated code.

#include "tests/engine/Event/Nodes/NodeUnitSupport.h"

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/PrimitiveIntrinsics.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	// The registry may have been cleared by another test; a name filed before keeps its first entry.
	inline const RegistryEntry& primitiveEntry(const char16_t* name)
	{
		if (!Registry::GetEntry(GLOBAL_SCOPE, u"AddInt"))
			registerPrimitiveIntrinsics();
		const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no node " + sys::narrowString(name));
		return *entry;
	}

	struct PrimitiveNodeUnit
	{
		PrimitiveNodeUnit(const char16_t* name, std::vector<core::Variable> inputs, bool pinned = false) : vInputs(std::move(inputs))
		{
			const RegistryEntry& entry = primitiveEntry(name);
			const Declaration& declared = entry.GetDeclaration();
			std::vector<RuntimeAttributeDeclaration> attributes;
			std::vector<RuntimeReturnDeclaration> producedReturns;
			for (const AttributeDeclaration& attribute : declared.GetAttributes())
				attributes.push_back(queryAttribute(attribute.GetTypeId(), attribute.IsReference()));
			for (const AttributeDeclaration& attribute : declared.GetAttributes())
				producedReturns.push_back(queryReturn(attribute.GetTypeId()));
			std::vector<RuntimeReturnDeclaration> returns;
			for (const ReturnDeclaration& returned : declared.GetReturn())
				returns.push_back(queryReturn(returned.GetTypeId()));
			resultType = returns.empty() ? core::TypeId() : returns[0].type;
			declaration = RuntimeDeclaration(attributes, returns, declared.GetInput().Size(), declared.GetOutput().Size());
			producerDeclaration = RuntimeDeclaration({}, producedReturns, 1);
			keeperDeclaration = RuntimeDeclaration({queryAttribute(resultType)}, {}, 1);

			// Inputs without a value are returns of the producer, held in locals as a running producer leaves them.
			const RuntimeCommand& producer = unit.Add({}, {.entry = &silent, .declaration = &producerDeclaration});
			std::vector<core::ConstVariableView> values;
			std::vector<RuntimeReturnTarget> sources;
			for (std::uint8_t slot = 0; slot < attributes.size(); ++slot)
			{
				const bool constant = slot < vInputs.size() && vInputs[slot].IsValid();
				values.push_back(constant ? vInputs[slot].ToView() : core::ConstVariableView());
				sources.push_back(constant ? RuntimeReturnTarget{} : RuntimeReturnTarget{&producer, slot});
				if (!constant)
				{
					const LocalVariableType type(attributes[slot].type);
					const LocalLocation local = unit.state.AllocateLocal(type, true);
					unit.state.GetSlotLocals().AddValueSlotLocal({&producer, slot}, SlotLocal{type, local}, 0);
				}
			}
			std::vector<RuntimeInputTarget> outputs;
			if (declared.GetOutput().Size() > 0)
				outputs.push_back({&unit.Add({}, {.entry = &pushes100}), 0});
			node = &unit.Add({.pinnedCall = pinned}, {.entry = &entry, .declaration = &declaration, .vAttributeValues = values,
				.vFullAttributeValues = values, .vReturnTargets = sources, .vOutputTargets = outputs});
			unit.unitRecord.messages.SetCallback(this, [](void* user, const CompilerMessage& message)
				{ static_cast<PrimitiveNodeUnit*>(user)->vMessages.push_back(message); });
		}
		PrimitiveNodeUnit(const PrimitiveNodeUnit&) = delete;
		PrimitiveNodeUnit& operator=(const PrimitiveNodeUnit&) = delete;

		// The folded value; none when the node was not folded.
		std::optional<core::Variable> Fold() { return foldNodeValue(unit, *node); }
		// The compiler messages so far, one line each: the error's kind number (16: constant evaluation) and the text.
		std::vector<std::string> Messages() const { return compilerMessageLines(vMessages); }

		// The node's own code, compiled in place.
		std::vector<std::string> Compile() { return compileNodeInPlace(unit, *node); }

		// Compiled behind an entry, its value stored into the object's first
		// word, run as generated code: the word and the script error's text.
		std::pair<std::uint32_t, std::string> Run()
		{
			RuntimeCommand& keeper = unit.Add({}, {.entry = &keeps, .declaration = &keeperDeclaration, .vFullAttributeValues = {{}},
				.vReturnTargets = {{node, 0}}});
			RuntimeCommand& start = unit.Add({}, {.entry = &starts, .vOutputTargets = {{&keeper, 0}}});
			evaluation.vReturnSlots.PushBack({0, SlotStateList::USED});
			unit.Record(keeper).mCommandStates[node].pRecord = &evaluation;
			JitTestObject object{};
			const std::string error = runUnitFrom(unit, start, u"OnPrimitive", object);
			return {object.Word(0), error};
		}

		std::vector<core::Variable> vInputs;
		core::TypeId resultType;
		RuntimeDeclaration declaration;
		RuntimeDeclaration producerDeclaration;
		RuntimeDeclaration keeperDeclaration;
		ContextUnit unit;
		CallbackEntry silent;
		CallbackEntry pushes100{[](CompilationContext& context) { context.Generator().WritePushIntConst(100); }};
		CallbackEntry starts{[](CompilationContext& context) { context.CallEntryOutput(); }};
		CallbackEntry keeps{&keepFirstWord};
		CommandEvaluationRecord evaluation;
		RuntimeCommand* node = nullptr;
		std::vector<CompilerMessage> vMessages;
	};

	inline core::Variable byteValue(std::uint8_t value) { return core::Variable::FromValue(value); }
	inline core::Variable intValue(std::int32_t value) { return core::Variable::FromValue(value); }
	inline core::Variable floatValue(float value) { return core::Variable::FromValue(value); }
	inline core::Variable boolValue(bool value) { return core::Variable::FromValue(value); }
}
