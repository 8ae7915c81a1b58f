#include "engine/Event/Compile/StaticTriggerCompilation.h"

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/LinkedGraph.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <optional>
#include <string>
#include <utility>

namespace vl::event
{
	namespace
	{
		// The static trigger entry of the command, or null.
		const BaseTriggerEntry* staticTriggerEntryOf(const RuntimeCommand& command) noexcept
		{
			const auto* trigger = dynamic_cast<const BaseTriggerEntry*>(command.GetEntry());
			return trigger && trigger->IsTriggerStatic() ? trigger : nullptr;
		}

		void keepStaticTriggerCompilerMessage(void* user, const CompilerMessage& message)
		{
			std::string& text = *static_cast<std::string*>(user);
			text += sys::format("\n  E{}: {}", static_cast<unsigned>(message.GetNumber()), sys::toUtf8(message.GetText()));
		}
	}

	CompiledStaticTriggers compileStaticTriggers(const Instance& instance, const RuntimeInstance& runtime)
	{
		const std::string className = sys::toUtf8(instance.GetName());
		std::optional<LinkedGraph> graph;
		try
		{
			graph.emplace(instance.GetStaticExecutionUnit());
		}
		catch (const VLRuntimeError& error)
		{
			throw VLRuntimeError(sys::format("The static unit of the script class '{}' cannot be compiled. {}", className, error.what()));
		}
		const RuntimeExecutionUnit linkedUnit(true);
		CompiledStaticTriggers compiled;
		for (const RuntimeCommand& command : graph->GetCommands())
		{
			const BaseTriggerEntry* trigger = staticTriggerEntryOf(command);
			if (!trigger)
				continue;
			const std::u16string name = sys::format(u"{}::{}", instance.GetName(), trigger->GetName());
			UnitCompileRecord compileRecord;
			CompilationUnitState state(compileRecord, true);
			UnitCompileDriverRecord driver(state, false);
			driver.vUnitCommands = graph->GetCommands();
			UnitRecord unit(runtime, linkedUnit, nullptr, nullptr, CompilerMessageContext::ForUnit(runtime, true));
			std::string messages;
			unit.messages.SetCallback(&messages, &keepStaticTriggerCompilerMessage);
			BytecodeGenerator generator;
			driver.Prepare(command);
			IntermediateEntryFrame frame = driver.CompileUnit(command, unit, generator, name, 0);
			if (unit.messages.HasErrors() || !frame.IsValid())
				throw VLRuntimeError(sys::format("The handler '{}' of the script class '{}' does not compile.{}", sys::toUtf8(trigger->GetName()),
					className, messages));
			for (const sys::Pointer<BaseInstruction>& instruction : frame.GetInstructions())
				if (instruction->GetNotifyFlag())
					compiled.cleanups.push_back(driver.MakeCleanupFrame(*instruction, true));
			compiled.triggers.push_back({trigger->GetTriggerType(), std::move(frame)});
		}
		return compiled;
	}
}
