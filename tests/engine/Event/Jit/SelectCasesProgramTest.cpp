// Select and Switch cases compiled and run as generated code: the two range
// tests, a Select with a default (jump table) and without (InspectInRange and
// a value table), a Switch whose unconnected cases continue at its end, and
// constant indexes folded to one case or reported.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Nodes/SelectCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using SelectLines = std::vector<std::string>;

		const core::TypeId selectInt(core::VariableType::Int);
		constexpr std::uint32_t SELECT_UNTOUCHED = 0x7F7F7F7F;

		void registerSelectCaseSupport()
		{
			static const bool registered = []
			{
				initSelectIntrinsics();
				return true;
			}();
			(void)registered;
		}

		// Runs the written program on an object whose words are the given
		// values followed by untouched words; the words after the run.
		std::vector<std::uint32_t> runSelectProgram(BytecodeGenerator& writer, std::vector<std::int32_t> words, std::string* error = nullptr)
		{
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"SelectProgram", writer);
			program.Compile();
			JitTestObject object;
			object.fill(0x7F);
			std::memcpy(object.data(), words.data(), words.size() * 4);
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			const std::string failure = object.Start(program.Entry(frame));
			if (error)
				*error = failure;
			else
				EXPECT_EQ(failure, "");
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			std::vector<std::uint32_t> result;
			for (std::uint32_t index = 0; index < 4; ++index)
				result.push_back(object.Word(index));
			return result;
		}

		// The command compiled in place inside a frame of its locals, as a unit's entry would be.
		void compileSelectFrame(ContextUnit& unit, const RuntimeCommand& entry)
		{
			std::uint32_t& space = unit.generator.WriteAddSpacePlaceholder();
			unit.Context(entry).CompileCommand(entry);
			unit.generator.PlaceLabelIf(std::move(unit.state.GetExitLabel()));
			space = unit.state.AlignFrameSize(0);
			unit.generator.WritePop(static_cast<std::uint8_t>(space));
			unit.generator.WriteReturn();
		}

		void writeRangeFunctor(BytecodeGenerator& writer, const char* name, std::uint8_t count)
		{
			const FunctorCDataIdentity<unsigned char> functor{sys::StringView(name)};
			writer.WriteCallFunctor(functor.Create(count), functor.GetName());
		}

		// A Select node with three Int values (and a default) as constants:
		// its compile loads the index from word 1 of the object, writes the
		// cases and moves its result into word 0.
		struct SelectNodeUnit
		{
			SelectNodeUnit(bool hasDefault, bool valueTable) : hasDefault(hasDefault), valueTable(valueTable)
			{
				std::vector<RuntimeAttributeDeclaration> pins(hasDefault ? 5 : 4, queryAttribute(selectInt));
				declaration = RuntimeDeclaration(std::move(pins), {queryReturn(selectInt)}, 1, 1);
				std::vector<core::ConstVariableView> values;
				for (const std::int32_t& value : constants)
					values.emplace_back(&value, selectInt);
				if (!hasDefault)
					values.pop_back();
				values.emplace_back();
				command = &unit.Add({.isIntrinsic = true},
					{.entry = &node, .declaration = &declaration, .wildcardType = selectInt, .vAttributeValues = values, .vFullAttributeValues = values});
				unit.Record(*command).returnUsage.SetState(0, SlotStateList::USED);
			}

			void Compile(CompilationContext& context)
			{
				CompilationCallContext call(context, context.BeginCall());
				IntrinsicConstContext intrinsic(call);
				BytecodeGenerator& generator = call.Generator();
				// The node's result is held in one local whichever case computes it.
				const LocalLocation held = unit.state.AllocateLocal(selectInt, true);
				call.GetCallRecord().mCommandStates[command].vReturnLocals.PushBack({0, held});
				generator.WriteLoadWord(JitTestObject::Self(4));
				sys::Pointer<Label> end;
				if (!valueTable && !hasDefault)
					end = generator.AddFutureLabel(false);
				impl::writeSelectCases(generator, hasDefault, end.Get(), 3,
					[&](const Label* caseEnd) { impl::writeSelectCaseTable(intrinsic, caseEnd, 3); }, intrinsic);
				generator.PlaceLabelIf(std::move(end));
				generator.WriteLoadWord(TargetLocation(held));
				generator.WriteStoreWord(JitTestObject::Self(0));
			}

			SelectLines Code()
			{
				compileSelectFrame(unit, *command);
				return unit.Code();
			}

			std::vector<std::uint32_t> Run(std::int32_t index, std::string* error = nullptr)
			{
				compileSelectFrame(unit, *command);
				return runSelectProgram(unit.generator, {-1, index}, error);
			}

			bool hasDefault;
			bool valueTable;
			const std::int32_t constants[4] = {10, 11, 12, 99};
			ContextUnit unit;
			CallbackEntry node{[this](CompilationContext& context) { Compile(context); }};
			RuntimeDeclaration declaration;
			RuntimeCommand* command = nullptr;
		};

		CallbackEntry selectStores(std::int32_t value, std::uint32_t word)
		{
			return CallbackEntry(
				[value, word](CompilationContext& context)
				{
					context.Generator().WritePushIntConst(value);
					context.Generator().WriteStoreWord(JitTestObject::Self(word * 4));
				});
		}

		// A SwitchInt with four cases of which 0 and 2 are connected and a
		// default output; each stores its number into word 0, the end command 7 into word 2.
		struct SwitchNodeUnit
		{
			SwitchNodeUnit()
			{
				RuntimeCommand& end = unit.Add({}, {.entry = &endStores});
				data.pEndCommand = &end;
				command = &unit.Add({}, {.entry = &node, .declaration = &declaration,
					.vOutputTargets = {{&unit.Add({}, {.entry = &case0}), 0}, {}, {&unit.Add({}, {.entry = &case2}), 0}, {},
						{&unit.Add({}, {.entry = &fallback}), 0}}});
				unit.Record(*command).pScopeData = &data;
			}

			void Compile(CompilationContext& context)
			{
				CompilationCallContext call(context, context.BeginCall());
				CompilationScopeContext scope(call);
				BytecodeGenerator& generator = call.Generator();
				generator.WriteLoadWord(JitTestObject::Self(4));
				sys::Vector<std::uint8_t, std::uint8_t> connected;
				for (std::uint8_t slot = 0; slot < 4; ++slot)
					if (call.IsOutputConnected(slot))
						connected.PushBack(slot);
				impl::writeSwitchCases(generator, true, *scope.GetEndLabel(), 4,
					[&](const Label& end) { impl::fillSwitchJumpTable(end, generator, 4, connected, scope); }, scope);
			}

			ContextUnit unit;
			CommandScopeData data;
			CallbackEntry node{[this](CompilationContext& context) { Compile(context); }};
			CallbackEntry case0 = selectStores(0, 0), case2 = selectStores(2, 0), fallback = selectStores(9, 0), endStores = selectStores(7, 2);
			const RuntimeDeclaration declaration{{}, {}, 1, 5};
			RuntimeCommand* command = nullptr;
		};
	}

	TEST(SelectCasesProgramTest, RangeTestsAsGeneratedCode)
	{
		registerSelectCaseSupport();
		const struct
		{
			std::int32_t index;
			bool inRange;
		} cases[] = {{2, true}, {0, true}, {3, false}, {-1, false}, {-5, false}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.index);
			// RangeCheck: the Bool replaces the index.
			BytecodeGenerator check;
			check.WriteLoadWord(JitTestObject::Self(0));
			writeRangeFunctor(check, impl::RANGE_CHECK_FUNCTOR, 3);
			check.WriteStoreWord(JitTestObject::Self(4));
			check.WriteReturn();
			EXPECT_EQ(runSelectProgram(check, {c.index})[1], c.inRange ? 1u : 0u);

			// RangeCheckDuplicate: in range the index stays below the Bool 1; outside only a 0 is left.
			BytecodeGenerator duplicate;
			duplicate.WriteLoadWord(JitTestObject::Self(0));
			writeRangeFunctor(duplicate, impl::RANGE_CHECK_DUPLICATE_FUNCTOR, 3);
			sys::Pointer<Label> outside = duplicate.BeginWriteJumpIfNot();
			duplicate.WriteStoreWord(JitTestObject::Self(8));
			duplicate.WritePushIntConst(1);
			duplicate.WriteStoreWord(JitTestObject::Self(4));
			duplicate.PlaceLabel(std::move(outside));
			duplicate.WriteReturn();
			const std::vector<std::uint32_t> words = runSelectProgram(duplicate, {c.index});
			EXPECT_EQ(words[1], c.inRange ? 1u : SELECT_UNTOUCHED);
			EXPECT_EQ(words[2], c.inRange ? std::uint32_t(c.index) : SELECT_UNTOUCHED);
		}
	}

	TEST(SelectCasesProgramTest, SelectWithADefaultTakesItOutsideTheCases)
	{
		registerSelectCaseSupport();
		const SelectLines code = SelectNodeUnit(true, false).Code();
		EXPECT_EQ(std::vector<std::string>(code.begin() + 2, code.begin() + 5),
			(SelectLines{"CallFunctor RangeCheckDuplicate, 3[Inline]", "JumpIfNot .L0", "JumpTable .JTABLE0"}));
		const struct
		{
			std::int32_t index;
			std::uint32_t value;
		} cases[] = {{0, 10}, {1, 11}, {2, 12}, {3, 99}, {-2, 99}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.index);
			SelectNodeUnit select(true, false);
			EXPECT_EQ(select.Run(c.index)[0], c.value);
		}
	}

	TEST(SelectCasesProgramTest, SelectWithoutDefaultReadsATableOrJumpsAndThrowsOutside)
	{
		registerSelectCaseSupport();
		for (const bool valueTable : {true, false})
		{
			SCOPED_TRACE(valueTable ? "value table" : "jump table");
			const SelectLines code = SelectNodeUnit(false, valueTable).Code();
			ASSERT_GE(code.size(), 4u);
			EXPECT_EQ(code[2], "InspectInRange 3");
			EXPECT_EQ(code[3].rfind(valueTable ? "LoadTableInt" : "JumpTable", 0), 0u) << code[3];
			for (const std::int32_t index : {0, 2})
				EXPECT_EQ(SelectNodeUnit(false, valueTable).Run(index)[0], std::uint32_t(10 + index));
			std::string error;
			const std::vector<std::uint32_t> words = SelectNodeUnit(false, valueTable).Run(3, &error);
			EXPECT_NE(error.find("Index 3 was out of range for table of size 3"), std::string::npos) << error;
			EXPECT_EQ(words[0], 0xFFFFFFFFu) << "no value was stored";
		}
	}

	TEST(SelectCasesProgramTest, SwitchCasesWithoutOutputContinueAtTheEnd)
	{
		registerSelectCaseSupport();
		const struct
		{
			std::int32_t index;
			std::uint32_t ran;
		} cases[] = {{0, 0}, {1, SELECT_UNTOUCHED}, {2, 2}, {3, SELECT_UNTOUCHED}, {9, 9}, {-1, 9}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.index);
			SwitchNodeUnit node;
			node.unit.state.CountVisit(*node.command);
			compileSelectFrame(node.unit, *node.command);
			const std::vector<std::uint32_t> words = runSelectProgram(node.unit.generator, {std::int32_t(SELECT_UNTOUCHED), c.index});
			EXPECT_EQ(words[0], c.ran);
			EXPECT_EQ(words[2], 7u) << "the end command runs after every case";
		}
	}

	TEST(SelectCasesProgramTest, ConstantIndexesSelectOneCaseOrNone)
	{
		const struct
		{
			std::int32_t index;
			bool hasDefault;
			std::optional<std::uint8_t> selected;
		} cases[] = {{1, true, 1}, {3, true, 3}, {4, true, 3}, {-1, true, 3}, {2, false, 2}, {3, false, std::nullopt}, {5, false, std::nullopt},
			{-1, false, std::nullopt}};
		for (const auto& c : cases)
			EXPECT_EQ(impl::selectConstantCase(c.index, 3, c.hasDefault), c.selected) << c.index << " " << c.hasDefault;

		const CommandDataDeclaration& data = SelectData::GetStaticDeclaration();
		EXPECT_EQ(data.GetName(), sys::WStringView(u"Select"));
		EXPECT_TRUE(data.RefreshDeclaration());
		EXPECT_TRUE(data.IsPrivate());

		std::int32_t five = 5;
		EXPECT_EQ(impl::readSelectIndex(core::ConstVariableView(&five, selectInt)), 5);
		EXPECT_FALSE(impl::isEnumView(core::ConstVariableView(&five, selectInt)));

		// Reported as constant evaluation reports it, on the index attribute.
		SelectNodeUnit select(false, true);
		std::vector<CompilerMessage> received;
		select.unit.unitRecord.messages.SetCallback(&received,
			[](void* user, const CompilerMessage& message) { static_cast<std::vector<CompilerMessage>*>(user)->push_back(message); });
		CompilationContext context = select.unit.Context(*select.command);
		impl::reportInvalidSelectIndex(context, 3, -1);
		ASSERT_EQ(received.size(), 1u);
		EXPECT_EQ(formatMessageNumber(received[0]), u"E0017");
		const std::u16string text(received[0].GetText().Data(), received[0].GetText().Size());
		EXPECT_NE(text.find(u"Trying to access invalid slot via index -1"), std::u16string::npos);
		EXPECT_EQ(received[0].GetPin().index, 3);
	}
}
