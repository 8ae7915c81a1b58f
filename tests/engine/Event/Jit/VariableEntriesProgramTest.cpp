// The getter and setter nodes of a script variable compiled through their
// entries and run as generated code: the variable is word 4 of the object
// the program runs on. Setters in each unapply mode: what the nodes on
// output 0 see, what "done" sees, and what the variable holds at the end.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Model/VariableEntries.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "engine/Event/Runtime/RuntimeVariable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId variableProgramInt(core::VariableType::Int);
		constexpr std::uint32_t VARIABLE_PROGRAM_OFFSET = 16;

		// Word 0: the variable as the nodes on output 0 see it; word 5: as "done" sees it.
		CallbackEntry variableProgramCopy(std::uint32_t word)
		{
			return CallbackEntry([word](CompilationContext& context)
			{
				context.Generator().WriteLoadWord(JitTestObject::Self(VARIABLE_PROGRAM_OFFSET));
				context.Generator().WriteStoreWord(JitTestObject::Self(word * 4));
			});
		}

		// Word 0 or 5: the other object's variable, reached through the context pointer.
		CallbackEntry variableProgramCopyOther(std::uint32_t word)
		{
			return CallbackEntry([word](CompilationContext& context)
			{
				context.WriteLoadContext();
				context.Generator().WriteLoadWord(TargetLocation(IndirectLocation{VARIABLE_PROGRAM_OFFSET}));
				context.Generator().WriteStoreWord(JitTestObject::Self(word * 4));
			});
		}

		struct VariableProgramRun
		{
			std::uint32_t inScope = 0;
			std::uint32_t done = 0;
			std::uint32_t variable = 0;
		};

		class VariableEntriesProgramTest : public ClassWorld
		{
		protected:
			void SetUp() override
			{
				Instance& hero = MakeClass(u"Hero");
				sys::Pointer<Variable> health(new Variable(u"Health", variableProgramInt, Visibility::Public, hero));
				m_pHealth = &hero.AddVariable(std::move(health));
				m_pHealth->SetRuntime(&m_record);
				m_pScope = &hero;
			}

			const RegistryEntry& Entry(sys::WStringView name) const { return *Registry::GetEntry(m_pScope->GetFullScope(), name); }

			// The command compiled in a frame of its locals and run on an object whose variable holds 41.
			VariableProgramRun Run(ContextUnit& unit, const RuntimeCommand& command)
			{
				std::uint32_t& space = unit.generator.WriteAddSpacePlaceholder();
				unit.Context(command).CompileCommand(command);
				unit.generator.PlaceLabelIf(std::move(unit.state.GetExitLabel()));
				space = unit.state.AlignFrameSize(0);
				unit.generator.WritePop(static_cast<std::uint8_t>(space));
				unit.generator.WriteReturn();
				JitProgram program;
				const IntermediateEntryFrame& frame = program.Add(u"VariableProgram", unit.generator);
				program.Compile();
				JitTestObject object;
				object.fill(0);
				m_other.fill(0);
				const std::int32_t initial = 41, otherInitial = 52;
				std::memcpy(object.data() + VARIABLE_PROGRAM_OFFSET, &initial, 4);
				std::memcpy(m_other.data() + VARIABLE_PROGRAM_OFFSET, &otherInitial, 4);
				// The object's context pointer addresses the other object.
				std::uint8_t* const other = m_other.data();
				std::memcpy(object.data() + 8, &other, 8);
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				EXPECT_EQ(object.Start(program.Entry(frame)), "");
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				return {object.Word(0), object.Word(5), object.Word(VARIABLE_PROGRAM_OFFSET / 4)};
			}

			JitTestObject m_other;
			RuntimeInstanceVariable m_record{core::Variable::FromValue(std::int32_t(0)), VARIABLE_PROGRAM_OFFSET};
			Variable* m_pHealth = nullptr;
			Instance* m_pScope = nullptr;
		};
	}

	TEST_F(VariableEntriesProgramTest, TheGetterPushesTheMemberOfTheCurrentObject)
	{
		ContextUnit unit;
		const RuntimeDeclaration declaration({}, {queryReturn(variableProgramInt)}, 0, 0);
		CallbackEntry reader([](CompilationContext& context) { context.Generator().WriteStoreWord(JitTestObject::Self(0)); });
		RuntimeCommand& getter = unit.Add({}, {.entry = &Entry(u"GetHealth"), .declaration = &declaration}, true);
		RuntimeCommand& entry = unit.Add({}, {.entry = &reader});
		reader.compile = [&](CompilationContext& context)
		{
			context.CompileCommand(getter);
			context.Generator().WriteStoreWord(JitTestObject::Self(0));
		};
		EXPECT_EQ(Run(unit, entry).inScope, 41u);
	}

	TEST_F(VariableEntriesProgramTest, SettersStoreAndUndoWhereTheScopeOfOutputZeroEnds)
	{
		const struct
		{
			const char* name;
			VariableUnapplyMode mode;
			bool bodyConnected;
			std::uint32_t inScope;
			std::uint32_t done;
			std::uint32_t variable;
		} cases[] = {
			{"plain", VariableUnapplyMode::None, true, 77, 0, 77},
			{"restore", VariableUnapplyMode::Restore, true, 77, 41, 41},
			{"set", VariableUnapplyMode::Set, true, 77, 99, 99},
			// Nothing to run in the scope: no store at all, straight on to "done".
			{"restore without a body", VariableUnapplyMode::Restore, false, 0, 41, 41},
			{"set without a body", VariableUnapplyMode::Set, false, 0, 41, 41},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			VariableSetterData data;
			data.m_unapplyMode = c.mode;
			const bool scoped = c.mode != VariableUnapplyMode::None;
			const std::int32_t value = 77, unapply = 99;
			std::vector<core::ConstVariableView> values{{&value, variableProgramInt}};
			if (c.mode == VariableUnapplyMode::Set)
				values.emplace_back(&unapply, variableProgramInt);
			const RuntimeDeclaration declaration(std::vector<RuntimeAttributeDeclaration>(values.size(), queryAttribute(variableProgramInt)), {}, 1,
				scoped ? 2 : 1);
			CallbackEntry body = variableProgramCopy(0);
			CallbackEntry done = variableProgramCopy(5);
			std::vector<RuntimeInputTarget> outputs(scoped ? 2 : 1);
			if (c.bodyConnected)
				outputs[0] = {&unit.Add({}, {.entry = &body}), 0};
			if (scoped)
				outputs[1] = {&unit.Add({}, {.entry = &done}), 0};
			RuntimeCommand& setter = unit.Add({.isIntrinsic = true},
				{.entry = &Entry(u"SetHealth"), .data = &data, .declaration = &declaration, .vAttributeValues = values,
					.vFullAttributeValues = values, .vOutputTargets = outputs});
			CommandScopeData scope;
			if (scoped)
				unit.Record(setter).pScopeData = &scope;
			const VariableProgramRun run = Run(unit, setter);
			EXPECT_EQ(run.inScope, c.inScope);
			EXPECT_EQ(run.done, c.done);
			EXPECT_EQ(run.variable, c.variable);
		}
	}

	TEST_F(VariableEntriesProgramTest, ClassSettersWriteAnotherObjectBehindItsNullCheck)
	{
		const struct
		{
			const char* name;
			VariableUnapplyMode mode;
			bool null;
			std::uint32_t inScope;
			std::uint32_t done;
			std::uint32_t other;
		} cases[] = {
			{"plain", VariableUnapplyMode::None, false, 77, 0, 77},
			{"restore", VariableUnapplyMode::Restore, false, 77, 52, 52},
			{"set", VariableUnapplyMode::Set, false, 77, 99, 99},
			// A null object: nothing is stored or put back, the nodes still run.
			{"plain on null", VariableUnapplyMode::None, true, 52, 0, 52},
			{"restore on null", VariableUnapplyMode::Restore, true, 52, 52, 52},
		};
		const core::TypeId objectType(core::VariableType::Object, 7, false, 3);
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			VariableSetterData data;
			data.m_unapplyMode = c.mode;
			const bool scoped = c.mode != VariableUnapplyMode::None;
			const std::int32_t value = 77, unapply = 99;
			std::vector<core::ConstVariableView> values{{}, {&value, variableProgramInt}};
			if (c.mode == VariableUnapplyMode::Set)
				values.emplace_back(&unapply, variableProgramInt);
			std::vector<RuntimeAttributeDeclaration> pins(values.size(), queryAttribute(variableProgramInt));
			pins[0] = queryAttribute(objectType);
			const RuntimeDeclaration declaration(std::move(pins), {}, 1, scoped ? 2 : 1);
			// The target object comes from another node, whose result the frame keeps in a local.
			CallbackEntry producerEntry;
			const RuntimeDeclaration produced({}, {queryReturn(objectType)}, 1);
			RuntimeCommand& producer = unit.Add({}, {.entry = &producerEntry, .declaration = &produced});
			const LocalLocation object = unit.state.AllocateLocal(objectType, true);
			unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{objectType, object}, 0);

			CallbackEntry body = variableProgramCopyOther(0);
			CallbackEntry done = variableProgramCopyOther(5);
			std::vector<RuntimeInputTarget> outputs(scoped ? 2 : 1);
			outputs[0] = {&unit.Add({}, {.entry = &body}), 0};
			if (scoped)
				outputs[1] = {&unit.Add({}, {.entry = &done}), 0};
			std::vector<RuntimeReturnTarget> sources(values.size());
			sources[0] = {&producer, 0};
			RuntimeCommand& setter = unit.Add({.checkNullCall = true, .isIntrinsic = true},
				{.entry = &Entry(u"Hero::SetHealth"), .data = &data, .declaration = &declaration, .vAttributeValues = values,
					.vFullAttributeValues = values, .vReturnTargets = sources, .vOutputTargets = outputs});
			CommandScopeData scope;
			if (scoped)
				unit.Record(setter).pScopeData = &scope;
			CallbackEntry start([&](CompilationContext& context)
			{
				if (c.null)
					context.Generator().WritePushNullObject();
				else
					context.WriteLoadContext();
				context.Generator().WriteStoreDword(TargetLocation(object));
				context.CompileCommand(setter);
			});
			const VariableProgramRun run = Run(unit, unit.Add({}, {.entry = &start}));
			EXPECT_EQ(run.inScope, c.inScope);
			EXPECT_EQ(run.done, c.done);
			EXPECT_EQ(m_other.Word(VARIABLE_PROGRAM_OFFSET / 4), c.other);
			EXPECT_EQ(run.variable, 41u) << "the calling object's own variable is left alone";
		}
	}
}
