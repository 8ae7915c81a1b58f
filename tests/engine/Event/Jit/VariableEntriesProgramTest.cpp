// The getter and setter code of script variables run as generated code: a
// member of the current object, and the same member through an object on
// the stack behind its null check, where a null object yields the default
// (getter) or skips the store (setter).

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Model/VariableEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId variableCodeInt(core::VariableType::Int);
		// The variable is word 4 of a test object; the object's context
		// pointer (at 8) addresses the other object, which the pushed cases reach.
		constexpr std::uint32_t VARIABLE_CODE_OFFSET = 16;

		enum class VariableCodeObject
		{
			Own,
			Pushed,
			Null,
		};

		TargetLocation variableCodeLocation(VariableCodeObject object)
		{
			if (object == VariableCodeObject::Own)
				return ThisLocation{VARIABLE_CODE_OFFSET};
			return IndirectLocation{VARIABLE_CODE_OFFSET};
		}

		void pushVariableCodeObject(CompilationCallContext& call, VariableCodeObject object)
		{
			if (object == VariableCodeObject::Pushed)
				call.WriteLoadContext();
			else if (object == VariableCodeObject::Null)
				call.Generator().WritePushNullObject();
		}

		struct VariableCodeRun
		{
			std::uint32_t result = 0;
			std::uint32_t own = 0;
			std::uint32_t other = 0;
		};

		// One command compiled in a frame of its locals and run on an object
		// whose variable holds 41 and whose context is an object whose
		// variable holds 52; word 0 of the first object and both variables after the run.
		VariableCodeRun runVariableCode(ContextUnit& unit, const RuntimeCommand& command)
		{
			std::uint32_t& space = unit.generator.WriteAddSpacePlaceholder();
			unit.Context(command).CompileCommand(command);
			unit.generator.PlaceLabelIf(std::move(unit.state.GetExitLabel()));
			space = unit.state.AlignFrameSize(0);
			unit.generator.WritePop(static_cast<std::uint8_t>(space));
			unit.generator.WriteReturn();

			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"VariableCode", unit.generator);
			program.Compile();
			JitTestObject object, other;
			object.fill(0xFF);
			other.fill(0xFF);
			const std::int32_t ownValue = 41, otherValue = 52;
			std::memcpy(object.data() + VARIABLE_CODE_OFFSET, &ownValue, 4);
			std::memcpy(other.data() + VARIABLE_CODE_OFFSET, &otherValue, 4);
			std::uint8_t* const context = other.data();
			std::memcpy(object.data() + 8, &context, 8);
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_EQ(object.Start(program.Entry(frame)), "");
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			return {object.Word(0), object.Word(VARIABLE_CODE_OFFSET / 4), other.Word(VARIABLE_CODE_OFFSET / 4)};
		}
	}

	TEST(VariableEntriesProgramTest, GetterLoadsTheMemberOrTheDefaultForANullObject)
	{
		const struct
		{
			VariableCodeObject object;
			std::uint32_t result;
		} cases[] = {{VariableCodeObject::Own, 41}, {VariableCodeObject::Pushed, 52}, {VariableCodeObject::Null, 0}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(static_cast<int>(c.object));
			ContextUnit unit;
			const RuntimeDeclaration declaration({}, {queryReturn(variableCodeInt)}, 0, 0);
			CallbackEntry getter{[&](CompilationContext& context)
				{
					CompilationCallContext call(context, context.BeginCall());
					pushVariableCodeObject(call, c.object);
					const std::optional<ReturnTarget> target = call.MakeReturnTarget(0, false);
					ASSERT_TRUE(target);
					impl::writeVariableGetter(call, variableCodeInt, variableCodeLocation(c.object), target);
					// The reader of the return: word 0.
					call.Generator().WriteLoadWord(target->location);
					call.Generator().WriteStoreWord(JitTestObject::Self(0));
				}};
			RuntimeCommand& command = unit.Add({}, {.entry = &getter, .declaration = &declaration});
			unit.Record(command).returnUsage.SetState(0, SlotStateList::USED);
			const VariableCodeRun run = runVariableCode(unit, command);
			EXPECT_EQ(run.result, c.result);
			EXPECT_EQ(run.own, 41u);
			EXPECT_EQ(run.other, 52u);
		}
	}

	TEST(VariableEntriesProgramTest, SetterStoresIntoTheMemberAndANullObjectSkipsTheStore)
	{
		const struct
		{
			VariableCodeObject object;
			std::uint32_t own;
			std::uint32_t other;
		} cases[] = {{VariableCodeObject::Own, 77, 52}, {VariableCodeObject::Pushed, 41, 77}, {VariableCodeObject::Null, 41, 52}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(static_cast<int>(c.object));
			ContextUnit unit;
			const RuntimeDeclaration declaration({}, {}, 1, 1);
			CallbackEntry setter{[&](CompilationContext& context)
				{
					CompilationCallContext call(context, context.BeginCall());
					pushVariableCodeObject(call, c.object);
					impl::writeVariableSetter(call, variableCodeInt, variableCodeLocation(c.object), [&] { call.Generator().WritePushIntConst(77); });
				}};
			// The execution output continues on every path: it writes 5 into word 0.
			CallbackEntry after{[](CompilationContext& context)
				{
					context.Generator().WritePushIntConst(5);
					context.Generator().WriteStoreWord(JitTestObject::Self(0));
				}};
			RuntimeCommand& command =
				unit.Add({}, {.entry = &setter, .declaration = &declaration, .vOutputTargets = {{&unit.Add({}, {.entry = &after}), 0}}});
			const VariableCodeRun run = runVariableCode(unit, command);
			EXPECT_EQ(run.own, c.own);
			EXPECT_EQ(run.other, c.other);
			EXPECT_EQ(run.result, 5u);
		}
	}
}
