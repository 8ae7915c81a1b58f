#pragma once
// Units of flow nodes run as generated code. Marker nodes append their digit
// to the object's first word (word = word * 10 + digit), so a run's trace
// reads as the digits in the order the markers ran; a marker may leave the
// frame after marking. A run-time condition is the object's byte 4, read by
// a node on the execution path into the value's slot local.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Jit/JitYieldSupport.h"

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Compile/SequenceCommandData.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	// The registry may have been cleared by another test.
	inline const RegistryEntry& flowEntry(const char16_t* name)
	{
		if (!Registry::GetEntry(GLOBAL_SCOPE, u"Condition"))
			registerBaseIntrinsics();
		const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no node " + sys::narrowString(name));
		return *entry;
	}

	struct FlowNodeUnit
	{
		// A marker node; `exits` leaves the frame after marking.
		RuntimeCommand& Marker(std::int32_t digit, bool exits = false)
		{
			CallbackEntry& entry = markers.emplace_back([digit, exits](CompilationContext& context)
				{
					BytecodeGenerator& generator = context.Generator();
					generator.WriteLoadWord(JitTestObject::Self(0));
					generator.WritePushIntConst(10);
					generator.WriteMulInt();
					generator.WritePushIntConst(digit);
					generator.WriteAddInt();
					generator.WriteStoreWord(JitTestObject::Self(0));
					if (exits)
						context.ExitFrame();
					else
						context.CallOutputSlot(0);
				});
			return unit.Add({}, {.entry = &entry, .vOutputTargets = {{}}});
		}

		// A flow node of the library with its outputs (null: not connected) and a scope record per output.
		RuntimeCommand& Node(const char16_t* name, const std::vector<RuntimeCommand*>& outputs, std::vector<RuntimeAttributeDeclaration> attributes = {},
			std::vector<core::ConstVariableView> values = {}, std::vector<RuntimeReturnTarget> sources = {}, bool sequence = false)
		{
			data.m_isSequence = sequence;
			std::vector<RuntimeInputTarget> targets;
			for (RuntimeCommand* output : outputs)
				targets.push_back(output ? RuntimeInputTarget{output, 0} : RuntimeInputTarget{});
			declarations.emplace_back(std::move(attributes), std::vector<RuntimeReturnDeclaration>{}, 1, static_cast<std::uint8_t>(outputs.size()));
			RuntimeCommand& node = unit.Add({}, {.entry = &flowEntry(name), .data = &data, .declaration = &declarations.back(),
				.vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources, .vOutputTargets = targets});
			scope.vOutputs.Resize(static_cast<std::uint8_t>(outputs.size()));
			unit.Record(node).pScopeData = &scope;
			return node;
		}

		// A Condition (or another node with a Bool attribute 0) reading the object's byte 4 at run time, or a constant.
		RuntimeCommand& Condition(const std::vector<RuntimeCommand*>& outputs, const core::Variable& constant = {}, bool sequence = false,
			const char16_t* name = u"Condition")
		{
			const core::TypeId boolType(core::VariableType::Bool);
			if (constant.IsValid())
				return *(first = &Node(name, outputs, {queryAttribute(boolType)}, {constants.emplace_back(constant).ToView()}, {{}}, sequence));
			producerDeclaration = RuntimeDeclaration({}, {queryReturn(boolType)}, 1, 1);
			RuntimeCommand& producer = unit.Add({}, {.entry = &readsCondition, .declaration = &producerDeclaration});
			const LocalVariableType type(boolType);
			conditionLocal = unit.state.AllocateLocal(type, true);
			unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{type, conditionLocal}, 0);
			RuntimeCommand& node = Node(name, outputs, {queryAttribute(boolType)}, {{}}, {{&producer, 0}}, sequence);
			producer.SetLinks({.id = producer.GetID(), .entry = &readsCondition, .declaration = &producerDeclaration,
				.fullDeclaration = &producerDeclaration, .vOutputTargets = {{&node, 0}}});
			first = &producer;
			return node;
		}

		// Compiles the unit behind an entry (once); a waiting entry keeps its frame in the object's slot 0 while it waits.
		void Build(bool waiting)
		{
			if (program)
				return;
			RuntimeCommand& start = unit.Add({}, {.entry = &starts, .vOutputTargets = {{first, 0}}});
			// The frame of ContextUnit::CompileFrame; paths that end without leaving fall through to its exit.
			BytecodeGenerator& generator = unit.generator;
			if (waiting)
				generator.WriteBeginYieldFrame(0, 8);
			std::uint32_t& space = generator.WriteAddSpacePlaceholder();
			unit.Context(start).CompileCommand(start);
			generator.PlaceLabelIf(std::move(unit.state.GetExitLabel()));
			space = unit.state.AlignFrameSize(0);
			generator.WritePop(static_cast<std::uint8_t>(space));
			generator.WriteReturn();
			// Nested frames (multiplexed branches) get their bases before the program fixes the rest.
			BytecodeFixupStream bases;
			unit.state.SetFrameBases(bases);
			generator.Fixup(bases);
			code = unit.Code();
			program.emplace();
			IntermediateEntryFrame& added = program->Add(u"OnFlow", unit.generator);
			if (waiting)
				added.MarkUsedInYieldingContext();
			frame = &added;
			program->Compile();
		}

		// Starts the unit as a waiting entry on `object` with the tick's delta
		// time, then resumes it once per tick while it waits, at most `ticks`
		// times; `beforeTick` (may be empty) changes the object before resume n
		// (1-based). The traces after the start and after each resume.
		std::vector<std::uint32_t> RunTicks(WaitingObject& object, float dt, int ticks, const std::function<void(WaitingObject&, int)>& beforeTick = {})
		{
			Build(true);
			std::vector<std::uint32_t> traces;
			const auto trace = [&object]
			{
				std::uint32_t word;
				std::memcpy(&word, object.header, 4);
				return word;
			};
			g_interpreter.Start(program->Entry(*frame), dt, &object);
			traces.push_back(trace());
			for (int tick = 1; tick <= ticks && object.frames.IsActive(0); ++tick)
			{
				if (beforeTick)
					beforeTick(object, tick);
				object.frames.Run(dt);
				traces.push_back(trace());
			}
			return traces;
		}

		// Compiles the unit behind an entry (once) and runs it once per condition byte: the traces.
		std::vector<std::uint32_t> Run(const std::vector<std::uint8_t>& conditions)
		{
			Build(false);
			std::vector<std::uint32_t> traces;
			for (const std::uint8_t condition : conditions)
			{
				JitTestObject object{};
				object[4] = condition;
				const std::string error = object.Start(program->Entry(*frame));
				if (!error.empty())
					throw std::runtime_error(error);
				traces.push_back(object.Word(0));
			}
			return traces;
		}

		// Whether the compiled code contains the line (call after Run).
		bool HasLine(const std::string& line) const { return std::find(code.begin(), code.end(), line) != code.end(); }
		bool HasMarker(std::int32_t digit) const { return HasLine("PushIntConst " + std::to_string(digit)); }

		ContextUnit unit;
		SequenceCommandData data{};
		CommandScopeData scope;
		std::deque<RuntimeDeclaration> declarations;
		// The constants the commands' attribute views point at.
		std::deque<core::Variable> constants;
		RuntimeDeclaration producerDeclaration;
		LocalLocation conditionLocal{};
		std::deque<CallbackEntry> markers;
		CallbackEntry starts{[](CompilationContext& context) { context.CallEntryOutput(); }};
		CallbackEntry readsCondition{[this](CompilationContext& context)
			{
				context.Generator().WriteLoadByte(JitTestObject::Self(4));
				context.Generator().WriteStoreByte(TargetLocation(conditionLocal));
				context.CallOutputSlot(0);
			}};
		RuntimeCommand* first = nullptr;
		// The unit's code as compiled by Run (the program takes the instructions over).
		std::vector<std::string> code;
		std::optional<JitProgram> program;
		const IntermediateEntryFrame* frame = nullptr;
	};
}
