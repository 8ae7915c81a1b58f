#pragma once
// The steps every single-node test unit shares: folding the node through the
// evaluation context, its compiler messages as lines, compiling it in place,
// the keeper that stores a 4-byte result into the object's first word, and
// running the unit compiled from its start as generated code.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::event::test
{
	// The folded value; none when the node was not folded.
	inline std::optional<core::Variable> foldNodeValue(ContextUnit& unit, RuntimeCommand& node)
	{
		ConstexprEvaluationContext context(unit.unitRecord, node);
		node.GetEntry()->EvaluateConstexpr(context);
		if (!context.HasResults())
			return std::nullopt;
		return context.GetResults()[0];
	}

	// "kind text" per compiler message (16: constant evaluation).
	inline std::vector<std::string> compilerMessageLines(const std::vector<CompilerMessage>& messages)
	{
		std::vector<std::string> texts;
		for (const CompilerMessage& message : messages)
			texts.push_back(std::to_string(message.GetNumber() - (message.IsError() ? 1 : 0)) + " " + sys::toUtf8(message.GetText()));
		return texts;
	}

	// The node's own code, compiled in place.
	inline std::vector<std::string> compileNodeInPlace(ContextUnit& unit, RuntimeCommand& node)
	{
		const std::uint32_t mark = unit.Mark();
		unit.Context(node).CompileCommand(node);
		return unit.Code(mark);
	}

	// The keeper's compile: stores its attribute's 4-byte slot into the object's first word and leaves.
	inline void keepFirstWord(CompilationContext& context)
	{
		CallRecord call = context.BeginCall();
		CompilationContext body(context, call);
		body.AccessAttribute(0);
		body.Generator().WriteStoreWord(TargetLocation(ThisLocation{0}));
		body.ReleaseLocalList(call.vReleaseList, true);
		body.ExitFrame();
	}

	// Compiles the unit from `start` into one frame (its listing into
	// `listing` when given) and runs it on `object` as generated code: the
	// script error's text, empty when none came.
	inline std::string runUnitFrom(ContextUnit& unit, RuntimeCommand& start, const char16_t* name, JitTestObject& object,
		std::vector<std::string>* listing = nullptr)
	{
		unit.CompileFrame(start);
		if (listing)
			*listing = unit.Code();
		JitProgram program;
		const IntermediateEntryFrame& frame = program.Add(name, unit.generator);
		program.Compile();
		return object.Start(program.Entry(frame));
	}
}
