#pragma once
// A switch node of the library (SwitchInt or a per-enum switch) in a unit of
// flow markers (FlowNodeTestSupport.h). Its index is a constant, or at run
// time the object's byte 4 minus one, written into the index local by a
// producer on the execution path (so byte 0 gives -1).

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"

#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::event::test
{
	struct SwitchRig
	{
		SwitchRig()
		{
			flow.unit.unitRecord.messages.SetCallback(this, [](void* user, const CompilerMessage& message)
				{ static_cast<SwitchRig*>(user)->messages.push_back(std::to_string(message.GetNumber() - 1) + " " + sys::toUtf8(message.GetText())); });
		}
		SwitchRig(const SwitchRig&) = delete;
		SwitchRig& operator=(const SwitchRig&) = delete;

		RuntimeCommand& Switch(const char16_t* name, const std::vector<RuntimeCommand*>& outputs, core::TypeId indexType,
			const std::optional<core::Variable>& constant)
		{
			if (constant)
			{
				constantIndex = *constant;
				return *(flow.first = &flow.Node(name, outputs, {queryAttribute(indexType)}, {constantIndex.ToView()}, {{}}));
			}
			type = indexType;
			indexDeclaration = RuntimeDeclaration({}, {queryReturn(indexType)}, 1, 1);
			RuntimeCommand& producer = flow.unit.Add({}, {.entry = &readsIndex, .declaration = &indexDeclaration});
			const LocalVariableType localType(indexType);
			indexLocal = flow.unit.state.AllocateLocal(localType, true);
			flow.unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{localType, indexLocal}, 0);
			RuntimeCommand& node = flow.Node(name, outputs, {queryAttribute(indexType)}, {{}}, {{&producer, 0}});
			producer.SetLinks({.id = producer.GetID(), .entry = &readsIndex, .declaration = &indexDeclaration, .fullDeclaration = &indexDeclaration,
				.vOutputTargets = {{&node, 0}}});
			flow.first = &producer;
			return node;
		}

		// The trace of each run, one per index (the index must lie in -1 .. 254).
		std::vector<std::uint32_t> Run(const std::vector<std::int32_t>& indices)
		{
			std::vector<std::uint8_t> bytes;
			for (const std::int32_t index : indices)
				bytes.push_back(static_cast<std::uint8_t>(index + 1));
			return flow.Run(bytes);
		}

		// A line of the compiled code starts with the text (a marker's push must match whole).
		bool HasLine(const std::string& text) const
		{
			if (text.rfind("PushIntConst", 0) == 0)
				return flow.HasLine(text);
			for (const std::string& line : flow.code)
				if (line.rfind(text, 0) == 0)
					return true;
			return false;
		}

		const std::vector<std::string>& Messages() const { return messages; }

		FlowNodeUnit flow;
		core::TypeId type;
		core::Variable constantIndex;
		RuntimeDeclaration indexDeclaration;
		LocalLocation indexLocal{};
		CallbackEntry readsIndex{[this](CompilationContext& context)
			{
				BytecodeGenerator& generator = context.Generator();
				generator.WriteLoadByte(JitTestObject::Self(4));
				generator.WritePushIntConst(1);
				generator.WriteSubInt();
				context.TypeGenerator(type).WriteStoreValue(TargetLocation(indexLocal), true);
				context.CallOutputSlot(0);
			}};
		std::vector<std::string> messages;
	};
}
