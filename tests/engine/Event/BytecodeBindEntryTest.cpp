// Bound native functions compiled into script calls and run as generated
// code: the call variants each binding registers, the code a call compiles
// to, and what the wrappers hand the functions and give back.

#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Binding/DelegateEntries.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Game/GameContext.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::vector<std::string> s_bindCalls;

		void bindRecordPair(std::int32_t first, float second) { s_bindCalls.push_back(sys::format("{} {}", first, second)); }
		std::int32_t bindSum(std::int32_t a, std::int32_t b) noexcept { return a + b; }
		float bindScale(float value, std::int32_t factor) { return value * float(factor); }
		bool bindNot(bool value) { return !value; }
		std::uint8_t bindNextByte(std::uint8_t value) { return static_cast<std::uint8_t>(value + 1); }
		std::u16string bindGreet(sys::WStringView name) { return u"Hello " + name.ToString(); }
		sys::WStringView bindFirstWord(const core::String& text)
		{
			const sys::WStringView view = text.ToView();
			const std::size_t space = view.Find(u' ');
			return sys::WStringView(view.Data(), space == std::u16string::npos ? view.Size() : space);
		}
		sys::Generator<sys::WStringView> bindWords(std::int32_t count)
		{
			static const char16_t* const words[] = {u"one", u"two", u"three"};
			for (std::int32_t n = 0; n < count; ++n)
				co_yield sys::WStringView(words[n]);
		}
		float bindLeftTime(DeltaTimeStep dt, float offset) noexcept { return dt + offset; }

		// Stands in for a game system: found through the game context.
		struct BindCounterSystem
		{
			static BindCounterSystem* s_pInstance;
			static BindCounterSystem* GetSafe(const game::GameContext& context) { return context ? s_pInstance : nullptr; }

			void Add(std::int32_t amount) { total += amount; }
			std::int32_t Get() const noexcept { return total; }
			std::int32_t total = 0;
		};
		BindCounterSystem* BindCounterSystem::s_pInstance = nullptr;

		// An engine object whose members are class calls.
		struct BindTarget
		{
			std::int32_t Scaled(std::int32_t factor) const
			{
				++calls;
				return value * factor;
			}
			std::int32_t value = 0;
			mutable std::int32_t calls = 0;
		};

		core::Variable bindInt(std::int32_t value) { return core::Variable::FromValue(value); }
		core::Variable bindFloat(float value) { return core::Variable::FromValue(value); }
		core::Variable bindText(const char16_t* text) { return core::Variable::FromValue(core::String(text)); }
	}

	TEST(BytecodeBindEntryTest, FreeFunctionWithoutReturnsIsOnePlainFunctorCall)
	{
		const sys::SharedPtr<RegistryEntry> entry = makeBindEntry<false>(&bindRecordPair, u"BindRecordPair(first, second)");
		EXPECT_EQ(entry->GetTargetType(), TargetType::Default);
		EXPECT_EQ(entry->GetIntrinsicType(), IntrinsicType::Bind);
		// Only the plain variant exists for a function without returns.
		EXPECT_TRUE(SymbolRegistry::IsFunctorRegistered("BindRecordPair_wrapper"));
		EXPECT_FALSE(SymbolRegistry::IsFunctorRegistered("BindRecordPair_wrapper_promoted"));
		EXPECT_EQ(SymbolRegistry::GetFunctor("BindRecordPair_wrapper").entry->GetStackEffect(), (FunctorStackEffect{8, 0}));

		bind_test::BoundRun run(*entry, {bindInt(7), bindFloat(1.5f)});
		const std::vector<std::string> code = run.Compile();
		std::vector<std::string> body(code.begin() + 1, code.begin() + 4);
		EXPECT_EQ(body, (std::vector<std::string>{"PushIntConst 7", "PushFloatConst 1.5", "CallFunctor BindRecordPair_wrapper[Inline]"}));
		s_bindCalls.clear();
		run.Start();
		EXPECT_EQ(s_bindCalls, (std::vector<std::string>{"7 1.5"}));
	}

	TEST(BytecodeBindEntryTest, BindingsRunFromGeneratedCodeAsDirectCalls)
	{
		BindCounterSystem counter{5};
		BindCounterSystem::s_pInstance = &counter;
		// Any non-null pair makes a running game for the stand-in.
		const game::SceneContext running(reinterpret_cast<const core::BaseContext*>(&counter), reinterpret_cast<const game::GameRuntime*>(&counter),
			nullptr);
		const core::Variable none;
		std::vector<core::String> twoWords{core::String(u"one"), core::String(u"two")};
		const struct
		{
			const char* name;
			sys::SharedPtr<RegistryEntry> entry;
			std::vector<core::Variable> inputs;
			core::Variable expected;
		} cases[] = {
			{"int, const", makeBindEntry<true>(&bindSum, u"sum BindSum(a, b)"), {bindInt(3), bindInt(4)}, bindInt(bindSum(3, 4))},
			{"float, with pins", makeBindEntry<false>(&bindScale, u"scaled BindScale(value, factor)"), {bindFloat(2.5f), bindInt(4)},
				bindFloat(bindScale(2.5f, 4))},
			{"bool", makeBindEntry<true>(&bindNot, u"inverted BindNot(value)"), {core::Variable::FromValue(true)},
				core::Variable::FromValue(bindNot(true))},
			{"byte", makeBindEntry<true>(&bindNextByte, u"next BindNextByte(value)"), {core::Variable::FromValue(std::uint8_t(41))},
				core::Variable::FromValue(bindNextByte(41))},
			{"string view in, string out, const", makeBindEntry<true>(&bindGreet, u"greeting BindGreet(name)"), {bindText(u"World")},
				core::Variable::FromValue(core::String(bindGreet(u"World")))},
			{"string in, view out, with pins", makeBindEntry<false>(&bindFirstWord, u"word BindFirstWord(text)"), {bindText(u"alpha beta")},
				core::Variable::FromValue(core::String(u"alpha"))},
			{"generator of strings", makeBindEntry<true>(&bindWords, u"words BindWords(count)"), {bindInt(2)},
				core::Variable::FromValue(sys::Vector<core::String, std::uint32_t>{core::String(u"one"), core::String(u"two")})},
			{"supplied delta time", makeBindEntry<true>(&bindLeftTime, u"left BindLeftTime(offset)"), {bindFloat(0.25f)},
				bindFloat(bindLeftTime(DeltaTimeStep{0.5f}, 0.25f))},
			{"game system member, with pins", makeBindEntry<false>(&BindCounterSystem::Add, u"BindCounterAdd(amount)"), {bindInt(2)}, none},
			{"game system member, const", makeBindEntry<true>(&BindCounterSystem::Get, u"total BindCounterGet"), {}, bindInt(7)},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			try
			{
				EXPECT_EQ(bind_test::runBound(*c.entry, c.inputs, &running, 0.5f), c.expected);
			}
			catch (const std::exception& error)
			{
				ADD_FAILURE() << error.what();
			}
		}
		EXPECT_EQ(counter.total, 7);

		// Without a running game the member has nothing to work on: a script error, not a crash.
		const game::SceneContext stopped;
		bind_test::BoundRun withoutGame(*cases[8].entry, {bindInt(1)}, &stopped);
		EXPECT_THROW(withoutGame.Start(), RuntimeException);
		BindCounterSystem::s_pInstance = nullptr;
	}

	TEST(BytecodeBindEntryTest, ConstCallInAPromotedContextWritesThroughItsReturnLocal)
	{
		const sys::SharedPtr<RegistryEntry> entry = makeBindEntry<true>(&bindSum, u"sum BindPromotedSum(a, b)");
		EXPECT_EQ(SymbolRegistry::GetFunctor("BindPromotedSum_wrapper_promoted").entry->GetStackEffect(), (FunctorStackEffect{16, 0}));
		EXPECT_EQ(SymbolRegistry::GetFunctor("BindPromotedSum_wrapper").entry->GetStackEffect(), (FunctorStackEffect{8, 4}));

		// The node is compiled where its returns live in promoted locals (the call table is kept).
		for (const bool used : {true, false})
		{
			SCOPED_TRACE(used ? "used" : "not used");
			bind_test::BoundRun run(*entry, {bindInt(20), bindInt(22)});
			run.Evaluation().returnsInTargets = 1;
			if (!used)
				run.Evaluation().vReturnSlots.Clear();
			const RuntimeCommand& node = run.Node();
			test::ContextUnit& unit = run.Unit();
			run.Keeper().compile = [&](CompilationContext& context)
			{
				CallRecord call = context.BeginCall();
				CompilationContext body(context, call);
				const core::TypeId intType(core::VariableType::Int);
				LocalLocation reserved;
				if (used)
				{
					reserved = body.AllocateLocal(intType, CompilationContext::LIFETIME_CALL, false);
					call.mCommandStates[&node].vReturnLocals.PushBack({0, reserved});
				}
				const std::uint32_t mark = unit.Mark();
				CompilationContext nodeContext(body, node, true);
				node.GetEntry()->Compile(nodeContext);
				const std::vector<std::string> lines = unit.Code(mark);
				ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
				EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
					(std::vector<std::string>{"PushIntConst 20", "PushIntConst 22", "CallFunctor BindPromotedSum_wrapper_promoted[Inline]"}));
				// The target is the reader's local, or else a fresh one; either is initialised by the call.
				const auto& locals = unit.state.GetRootFrame().GetLocals();
				ASSERT_EQ(locals.size(), 1u);
				const LocalLocation target = locals.begin()->first;
				if (used)
				{
					EXPECT_EQ(target, reserved);
				}
				EXPECT_EQ(lines[0], "LoadAsRef " + target.Format());
				EXPECT_TRUE(unit.state.GetRootFrame().IsInitialized(target));
				body.Generator().WriteLoadWord(TargetLocation(target));
				body.Generator().WriteStoreWord(TargetLocation(ThisLocation{bind_test::BindRunResult}));
				body.ReleaseLocalList(call.vReleaseList, true);
				body.ExitFrame();
			};
			run.Start();
			EXPECT_EQ(run.TakeResult(), bindInt(42));
		}
	}

	TEST(BytecodeBindEntryTest, NullCheckedClassCallSkipsANullObjectAndLeavesTheDefaults)
	{
		const sys::SharedPtr<RegistryEntry> entry = makeBindEntry<false>(&BindTarget::Scaled, u"scaled BindTargetScaled(factor)");
		EXPECT_TRUE(entry->IsClassCall());
		ASSERT_EQ(entry->GetDeclaration().GetAttributes().Size(), 2u);
		EXPECT_EQ(entry->GetDeclaration().GetAttributes()[0].GetTypeId(), core::typeIdOf<BindTarget*>());
		EXPECT_TRUE(SymbolRegistry::IsFunctorRegistered("BindTargetScaled_wrapper_promoted_nullchecked"));
		EXPECT_TRUE(SymbolRegistry::IsNativeCallRegistered("BindTargetScaled_return_defaults"));

		RuntimeCommand::Flags checked;
		checked.checkNullCall = true;
		BindTarget target;
		target.value = 6;
		const struct
		{
			BindTarget* object;
			std::int32_t expected;
			std::int32_t calls;
		} cases[] = {{&target, 18, 1}, {nullptr, 0, 0}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.object ? "object" : "null");
			target.calls = 0;
			bind_test::BoundRun run(*entry, {core::Variable::FromValue(c.object), bindInt(3)}, nullptr, checked);
			const std::vector<std::string> code = run.Compile();
			const auto has = [&](const std::string& line) { return std::find(code.begin(), code.end(), line) != code.end(); };
			EXPECT_TRUE(has("CallFunctor BindTargetScaled_wrapper_promoted_nullchecked[Inline2]")) << ::testing::PrintToString(code);
			EXPECT_TRUE(has("CallNative BindTargetScaled_return_defaults"));
			run.Start();
			EXPECT_EQ(run.TakeResult(), bindInt(c.expected));
			EXPECT_EQ(target.calls, c.calls);
		}

		// Without the null check a null object is refused as a script error.
		bind_test::BoundRun plain(*entry, {core::Variable::FromValue(static_cast<BindTarget*>(nullptr)), bindInt(3)});
		EXPECT_THROW(plain.Start(), RuntimeException);
	}
}

namespace vl::event
{
	TEST(BytecodeBindEntryTest, ConstexprBindingsFoldOnlyWithEveryAttributeConstant)
	{
		const struct
		{
			const char* name;
			sys::SharedPtr<RegistryEntry> entry;
			std::vector<core::Variable> inputs;
			core::Variable folded;
		} cases[] = {
			{"ints", makeBindEntry<true, true>(&bindSum, u"sum FoldSum(a, b)"), {bindInt(2), bindInt(40)}, bindInt(42)},
			{"float and int", makeBindEntry<true, true>(&bindScale, u"scaled FoldScale(value, factor)"), {bindFloat(1.5f), bindInt(4)}, bindFloat(6.0f)},
			{"bool", makeBindEntry<true, true>(&bindNot, u"inverse FoldNot(value)"), {core::Variable::FromValue(true)}, core::Variable::FromValue(false)},
			{"byte", makeBindEntry<true, true>(&bindNextByte, u"next FoldNextByte(value)"), {core::Variable::FromValue(std::uint8_t(254))},
				core::Variable::FromValue(std::uint8_t(255))},
			{"string view", makeBindEntry<true, true>(&bindGreet, u"greeting FoldGreet(name)"), {bindText(u"Ann")}, bindText(u"Hello Ann")},
			{"string", makeBindEntry<true, true>(&bindFirstWord, u"word FoldFirstWord(text)"), {bindText(u"two words")}, bindText(u"two")},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			EXPECT_TRUE(c.entry->CanBeConstexpr());
			bind_test::BoundRun run(*c.entry, c.inputs);
			ConstexprEvaluationContext context(run.Unit().unitRecord, run.Node());
			c.entry->EvaluateConstexpr(context);
			ASSERT_EQ(context.GetResults().Size(), 1u);
			EXPECT_EQ(context.GetResults()[0], c.folded);
			EXPECT_FALSE(context.HasError());
			// Folded or called, the same result.
			EXPECT_EQ(bind_test::runBound(*c.entry, c.inputs), c.folded);
		}

		// A binding not marked constexpr folds nothing, even with constants.
		const sys::SharedPtr<RegistryEntry> plain = makeBindEntry<true>(&bindSum, u"sum PlainSum(a, b)");
		bind_test::BoundRun constants(*plain, {bindInt(1), bindInt(2)});
		ConstexprEvaluationContext notMarked(constants.Unit().unitRecord, constants.Node());
		plain->EvaluateConstexpr(notMarked);
		EXPECT_FALSE(notMarked.HasResults());
	}

	TEST(BytecodeBindEntryTest, ConstexprBindingWithOneRunTimeAttributeFoldsNothing)
	{
		const sys::SharedPtr<RegistryEntry> entry = makeBindEntry<true, true>(&bindSum, u"sum FoldSumLate(a, b)");
		test::ContextUnit unit;
		const core::TypeId intType(core::VariableType::Int);
		RuntimeDeclaration producerDeclaration({}, {test::queryReturn(intType)}, 1, 1);
		RuntimeDeclaration nodeDeclaration({test::queryAttribute(intType), test::queryAttribute(intType)}, {test::queryReturn(intType)});
		test::CallbackEntry producerEntry;
		RuntimeCommand& producer = unit.Add({}, {.entry = &producerEntry, .declaration = &producerDeclaration});
		const core::Variable first = bindInt(3);
		RuntimeCommand& node = unit.Add({}, {.entry = entry.Get(), .declaration = &nodeDeclaration, .vAttributeValues = {first.ToView(), {}},
			.vFullAttributeValues = {first.ToView(), {}}, .vReturnTargets = {{}, {&producer, 0}}}, true);
		ConstexprEvaluationContext context(unit.unitRecord, node);
		entry->EvaluateConstexpr(context);
		EXPECT_FALSE(context.HasResults());
		EXPECT_FALSE(context.HasError());
	}
}

namespace vl::event
{
	namespace
	{
		std::tuple<std::int32_t, std::int32_t> bindDivMod(std::int32_t a, std::int32_t b) { return {a / b, a % b}; }
		std::tuple<std::u16string, std::int32_t, bool> bindMeasure(const core::String& text)
		{
			return {u"<" + text.ToView().ToString() + u">", static_cast<std::int32_t>(text.ToView().Size()), text.ToView().IsEmpty()};
		}
		std::tuple<float, std::uint8_t> bindHalfAndByte(float value) noexcept { return {value / 2.0f, std::uint8_t(value)}; }

		// A class call with a group of results.
		struct BindPair
		{
			std::tuple<std::int32_t, bool> Both(std::int32_t add) const { return {value + add, value > 0}; }
			std::int32_t value = 0;
		};

		std::vector<core::Variable> bindValues(std::initializer_list<core::Variable> values) { return values; }
	}

	TEST(BytecodeBindEntryTest, GroupsOfResultsRunAsOneReturnPinEach)
	{
		const struct
		{
			const char* name;
			sys::SharedPtr<RegistryEntry> entry;
			std::vector<core::Variable> inputs;
			std::vector<core::Variable> expected;
		} cases[] = {
			{"ints, const", makeBindEntry<true>(&bindDivMod, u"quotient,remainder GroupDivMod(a, b)"), {bindInt(17), bindInt(5)},
				bindValues({bindInt(3), bindInt(2)})},
			{"ints, with pins", makeBindEntry<false>(&bindDivMod, u"quotient,remainder GroupDivModPinned(a, b)"), {bindInt(-9), bindInt(4)},
				bindValues({bindInt(-2), bindInt(-1)})},
			// A string among the results: a const call writes them all through targets.
			{"string, int and bool, const", makeBindEntry<true>(&bindMeasure, u"wrapped,length,empty GroupMeasure(text)"), {bindText(u"abc")},
				bindValues({bindText(u"<abc>"), bindInt(3), core::Variable::FromValue(false)})},
			{"string, int and bool, with pins", makeBindEntry<false>(&bindMeasure, u"wrapped,length,empty GroupMeasurePinned(text)"), {bindText(u"")},
				bindValues({bindText(u"<>"), bindInt(0), core::Variable::FromValue(true)})},
			{"float and byte, const", makeBindEntry<true>(&bindHalfAndByte, u"half,whole GroupHalf(value)"), {bindFloat(7.0f)},
				bindValues({bindFloat(3.5f), core::Variable::FromValue(std::uint8_t(7))})},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			const auto& returns = c.entry->GetDeclaration().GetReturn();
			ASSERT_EQ(returns.Size(), c.expected.size());
			for (std::size_t n = 0; n < returns.Size(); ++n)
				EXPECT_EQ(returns[static_cast<std::uint8_t>(n)].GetTypeId(), c.expected[n].GetTypeId());
			try
			{
				bind_test::BoundRun run(*c.entry, c.inputs);
				run.Start();
				EXPECT_EQ(run.TakeResults(), c.expected);
			}
			catch (const std::exception& error)
			{
				ADD_FAILURE() << error.what();
			}
		}
		// The names of the pins come from the text, in order.
		EXPECT_EQ(cases[2].entry->GetDeclaration().GetReturn()[2].GetName(), u"empty");
		// The stack variant pushes both ints; the promoted one takes two target addresses.
		EXPECT_EQ(SymbolRegistry::GetFunctor("GroupDivMod_wrapper").entry->GetStackEffect(), (FunctorStackEffect{8, 8}));
		EXPECT_EQ(SymbolRegistry::GetFunctor("GroupDivMod_wrapper_promoted").entry->GetStackEffect(), (FunctorStackEffect{24, 0}));
	}

	TEST(BytecodeBindEntryTest, AGroupOfResultsKeepsItsDefaultsForANullObjectAndFoldsAsOneList)
	{
		const sys::SharedPtr<RegistryEntry> entry = makeBindEntry<true>(&BindPair::Both, u"sum,positive GroupPairBoth(add)");
		EXPECT_TRUE(SymbolRegistry::IsNativeCallRegistered("GroupPairBoth_return_defaults"));
		EXPECT_TRUE(SymbolRegistry::IsNativeCallRegistered("GroupPairBoth_return_defaults_stack"));
		RuntimeCommand::Flags checked;
		checked.checkNullCall = true;
		BindPair pair;
		pair.value = 4;
		const struct
		{
			BindPair* object;
			std::vector<core::Variable> expected;
		} cases[] = {{&pair, bindValues({bindInt(9), core::Variable::FromValue(true)})},
			{nullptr, bindValues({bindInt(0), core::Variable::FromValue(false)})}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.object ? "object" : "null");
			bind_test::BoundRun run(*entry, {core::Variable::FromValue(c.object), bindInt(5)}, nullptr, checked);
			run.Start();
			EXPECT_EQ(run.TakeResults(), c.expected);
		}

		const sys::SharedPtr<RegistryEntry> folding = makeBindEntry<true, true>(&bindDivMod, u"quotient,remainder FoldDivMod(a, b)");
		const std::vector<core::Variable> inputs{bindInt(23), bindInt(7)};
		bind_test::BoundRun run(*folding, inputs);
		ConstexprEvaluationContext context(run.Unit().unitRecord, run.Node());
		folding->EvaluateConstexpr(context);
		ASSERT_EQ(context.GetResults().Size(), 2u);
		EXPECT_EQ(context.GetResults()[0], bindInt(3));
		EXPECT_EQ(context.GetResults()[1], bindInt(2));
		run.Start();
		EXPECT_EQ(run.TakeResults(), bindValues({bindInt(3), bindInt(2)}));
	}
}

namespace vl::event
{
	namespace
	{
		std::int32_t bindPolicyTwice(std::int32_t value) { return 2 * value; }

		// A package's policy for one binding: it watches attribute 1, gives the
		// node command data, keeps the node's code in place and answers the
		// return storage by the node's wildcard.
		struct BindPolicyCallbacks
		{
			static constexpr std::uint8_t WatchedAttributeSlot = 1;
			static sys::Pointer<BaseCommandData> OnCreateData() { return sys::makePointer<DelegateCleanupCommandData>(); }
			static bool QueryTrivialCommand(const RuntimeCommand&) { return true; }
			static AttributeStorageType QueryReturnStorageType(AttributeStorageContext context)
			{
				return impl::WildcardReturnStorageComposite::QueryDynamicReturnStorageType(context);
			}
		};
	}

	TEST(BytecodeBindEntryTest, ACallbacksTypeAnswersTheNodeQueriesOfItsBinding)
	{
		const sys::SharedPtr<RegistryEntry> plain = makeBindEntry<true>(&bindPolicyTwice, u"twice PolicyPlainTwice(value)");
		const sys::SharedPtr<RegistryEntry> shaped = makeBindEntry<true, false, BindPolicyCallbacks>(&bindPolicyTwice, u"twice PolicyTwice(value)");
		const RuntimeCommand command({}, u"Node", 1);
		// Without callbacks: the registry entry's defaults.
		EXPECT_FALSE(plain->HasWatchedAttributeSlot());
		EXPECT_EQ(plain->CreateData(), nullptr);
		EXPECT_FALSE(plain->CheckIsTrivialCommand(command));
		// With them: the policy's answers.
		EXPECT_EQ(shaped->GetWatchedAttributeSlot(), 1u);
		const sys::Pointer<BaseCommandData> data = shaped->CreateData();
		ASSERT_NE(data, nullptr);
		EXPECT_NE(dynamic_cast<const DelegateCleanupCommandData*>(data.Get()), nullptr);
		EXPECT_TRUE(shaped->CheckIsTrivialCommand(command));
		// The bound call itself compiles and runs as without them.
		EXPECT_EQ(bind_test::runBound(*shaped, {bindInt(21)}), bindInt(42));
	}

	TEST(BytecodeBindEntryTest, AWildcardReturnIsStoredByTheNodesResolvedType)
	{
		const struct
		{
			const char* name;
			core::TypeId type;
			bool reference;
			AttributeStorageType expected;
		} cases[] = {
			{"int", core::TypeId(core::VariableType::Int), false, AttributeStorageType::Value},
			{"bool", core::TypeId(core::VariableType::Bool), false, AttributeStorageType::Value},
			{"float", core::TypeId(core::VariableType::Float), false, AttributeStorageType::Value},
			{"byte", core::TypeId(core::VariableType::Byte), false, AttributeStorageType::Value},
			{"object", core::typeIdOf<BindTarget*>(), false, AttributeStorageType::Value},
			{"string", core::TypeId(core::VariableType::String), false, AttributeStorageType::Reference},
			{"int array", core::TypeId(core::VariableType::Int).AsArray(), false, AttributeStorageType::Reference},
			{"int by reference", core::TypeId(core::VariableType::Int), true, AttributeStorageType::Reference},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			RuntimeCommand command(RuntimeCommand::Flags{.isWildcardReference = c.reference}, u"Node", 1);
			command.SetLinks({.id = 1, .wildcardType = c.type});
			EXPECT_EQ(impl::WildcardReturnStorageComposite::QueryDynamicReturnStorageType(AttributeStorageContext{&command, 0, nullptr}), c.expected);
		}
	}
}
