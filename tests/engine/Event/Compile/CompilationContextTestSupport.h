#pragma once
// A small unit driver for compiling test commands through the compilation
// context: node types whose compile runs a test callback, commands with
// stable addresses and a compile record each, the unit's state and records,
// and the written code as compact listing lines ("StoreByte %rbp-1").

#include "CompileContextTestSupport.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "tests/engine/Event/Bytecode/GeneratorTestSupport.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/RegistryEntry.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vl::event::test
{
	// A node type whose compile runs the test's callback.
	class CallbackEntry final : public RegistryEntry
	{
	public:
		using Callback = std::function<void(CompilationContext&)>;

		explicit CallbackEntry(Callback callback = {})
			: RegistryEntry(TargetType::Default, Declaration::CreateConst(u"Callback", {}, {}), NO_WATCHED_SLOT, false), compile(std::move(callback))
		{
		}

		Callback compile;
		std::uint8_t scopedType = 0;
		std::set<std::uint8_t> conditionalSlots;
		std::set<std::uint8_t> conditionalOutputs;
		bool explicitPromotion = false;
		int compiles = 0;

		bool CanAdd(const UnitContext&) const override { return true; }
		void CheckIsValidAt(ValidityContext&) const override {}

	private:
		Declaration GenerateDeclaration() const override { return GetDeclaration(); }
		void OnCompile(CompilationContext& context) const override
		{
			++const_cast<CallbackEntry*>(this)->compiles;
			if (compile)
				compile(context);
		}
		ScopedCommandType QueryScopedCommand(const RuntimeCommand&) const override { return static_cast<ScopedCommandType>(scopedType); }
		bool QueryConditionalAttributeSlot(ConditionalSlotContext context) const override { return conditionalSlots.contains(context.slot); }
		bool QueryConditionalOutputSlot(ConditionalSlotContext context) const override { return conditionalOutputs.contains(context.slot); }
	};

	using vl::test::compactCode;

	struct ContextUnit
	{
		explicit ContextUnit(bool finalizer = false, bool recordVariables = true)
			: state(compileRecord, recordVariables), driver(state, finalizer)
		{
		}

		// A command with a compile record of its own (visited once). Without
		// a declaration of its own it gets an execution input unless constant.
		RuntimeCommand& Add(RuntimeCommand::Flags flags, RuntimeCommand::Links links, bool constant = false)
		{
			RuntimeCommand& command = commands.emplace_back(flags, u"Node", static_cast<std::uint32_t>(commands.size() + 1));
			if (links.declaration == nullptr)
				links.declaration = constant ? &empty : &executed;
			if (links.fullDeclaration == nullptr)
				links.fullDeclaration = links.declaration;
			links.id = static_cast<std::uint32_t>(commands.size());
			command.SetLinks(std::move(links));
			driver.mCommandRecords[&command];
			return command;
		}

		CommandCompilationRecord& Record(const RuntimeCommand& command) { return driver.mCommandRecords.at(&command); }

		CompilationContext Context(const RuntimeCommand& command, CallRecord* call = nullptr, CompilationPathRecord* path = nullptr)
		{
			return CompilationContext(command, unitRecord, driver, generator, call, path);
		}

		// The code written since the mark.
		// The test driver's frame: its space, the entry compiled in place, the
		// shared exit; returns the frame's size.
		std::uint32_t CompileFrame(const RuntimeCommand& entry)
		{
			std::uint32_t& space = generator.WriteAddSpacePlaceholder();
			Context(entry).CompileCommand(entry);
			generator.PlaceLabel(std::move(state.GetExitLabel()));
			space = state.AlignFrameSize(0);
			generator.WritePop(static_cast<std::uint8_t>(space));
			generator.WriteReturn();
			return space;
		}

		std::vector<std::string> Code(std::uint32_t mark = 0) const { return compactCode(generator.GetInstructions(), mark); }
		std::uint32_t Mark() const noexcept { return generator.GetInstructions().Size(); }

		QueryClass world;
		RuntimeDeclaration empty;
		RuntimeDeclaration executed{{}, {}, 1, 1};
		UnitCompileRecord compileRecord;
		CompilationUnitState state;
		UnitCompileDriverRecord driver;
		UnitRecord unitRecord{world.instance, world.mainUnit, nullptr, nullptr, CompilerMessageContext::ForUnit(world.instance, false)};
		BytecodeGenerator generator;
		std::deque<RuntimeCommand> commands;
	};
}
