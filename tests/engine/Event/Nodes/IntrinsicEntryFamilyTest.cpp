// The intrinsic entry family: policy answers and their defaults, the
// error-check handler, the two compile paths of a pure intrinsic and the
// static decisions of a yielding one.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"

#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		struct FamilyTestPolicy
		{
			static constexpr std::uint8_t WatchedAttributeSlot = 1;
			static constexpr bool WatchingData = true;
			static constexpr PolymorphicWildcardType PolymorphicWildcard = PolymorphicWildcardType::Array;
			static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return static_cast<ScopedCommandType>(2); }
			static bool QueryConditionalOutputSlot(ConditionalSlotContext context) { return context.slot == 1; }
			static bool QueryValidWildcardType(core::TypeId type) { return type == core::TypeId(core::VariableType::Int); }
		};

		template <class Policy>
		class FamilyTestCommand final : public IntrinsicCommand<FamilyTestCommand<Policy>, Policy>
		{
		public:
			FamilyTestCommand() : IntrinsicCommand<FamilyTestCommand<Policy>, Policy>(this->CreateCommandDeclaration(u"Family", {}, {})) {}

			mutable int intrinsicChecks = 0;

		protected:
			void OnCompileIntrinsic(CompilationCallContext& context) const override { context.Generator().WritePushIntConst(7); }
			void OnCheckCustomCompileErrorsIntrinsic(CompilationErrorContext&) const override { ++intrinsicChecks; }
		};

		// A pure intrinsic that notes through which context it was compiled.
		class FamilyTestFunction final : public IntrinsicFunction<FamilyTestFunction>
		{
		public:
			FamilyTestFunction()
				: IntrinsicFunction<FamilyTestFunction>(TargetType::Const,
					  Declaration::CreateConst(u"Seven", {}, {ReturnDeclaration(u"", core::TypeId(core::VariableType::Int), false)}))
			{
			}

			mutable std::vector<std::string> compiles;

		protected:
			void OnCompileIntrinsic(IntrinsicConstContext& context) const override
			{
				compiles.push_back(context.constCall ? "constant call" : "call");
				context.callBase.Generator().WritePushIntConst(7);
			}
		};

		int g_familyFirstHandlerRuns = 0;
		int g_familySecondHandlerRuns = 0;
		void familyFirstHandler(CompilationErrorContext&) { ++g_familyFirstHandlerRuns; }
		void familySecondHandler(CompilationErrorContext&) { ++g_familySecondHandlerRuns; }

		template <StaticYieldResult Result>
		struct FamilyStaticCheck
		{
			StaticYieldResult operator()(const CompilationCallContext&) const { return Result; }
		};
		struct FamilyWaitCondition
		{
			bool operator()(CompilationCallContext& context, YieldCompileState&) const
			{
				context.Generator().WritePushIntConst(2);
				return true;
			}
		};
		template <StaticYieldResult Result>
		using FamilyYieldEntry = YieldIntrinsicRegistryEntry<NoYieldFunctorT, FamilyWaitCondition, NoYieldFunctorT, FamilyStaticCheck<Result>, void, 0, void()>;

		// The entry's command in a unit, its output leading to a node that pushes 100; the code it compiles to.
		std::vector<std::string> compileFamilyNode(const RegistryEntry& entry, bool pinned = false)
		{
			ContextUnit unit;
			CallbackEntry pushes100{[](CompilationContext& context) { context.Generator().WritePushIntConst(100); }};
			const RuntimeDeclaration declaration({}, {queryReturn(core::TypeId(core::VariableType::Int))}, 1, 1);
			RuntimeCommand& next = unit.Add({}, {.entry = &pushes100});
			RuntimeCommand& command = unit.Add({.pinnedCall = pinned}, {.entry = &entry, .declaration = &declaration, .vOutputTargets = {{&next, 0}}});
			unit.Context(command).CompileCommand(command);
			return unit.Code();
		}
	}

	TEST(IntrinsicEntryFamilyTest, APolicyAnswersItsQueriesAndNoPolicyGivesTheDefaults)
	{
		ContextUnit unit;
		const RuntimeCommand& command = unit.Add({}, {});
		const FamilyTestCommand<void> plain;
		const FamilyTestCommand<FamilyTestPolicy> policy;

		EXPECT_EQ(plain.GetIntrinsicType(), IntrinsicType::Intrinsic);
		EXPECT_EQ(plain.GetWatchedAttributeSlot(), RegistryEntry::NO_WATCHED_SLOT);
		EXPECT_FALSE(plain.IsWatchingData());
		EXPECT_EQ(plain.GetPolymorphicWildcardType(), PolymorphicWildcardType::None);
		EXPECT_EQ(plain.CreateData(), nullptr);
		EXPECT_EQ(plain.CheckScopedCommand(command), ScopedCommandType::None);
		EXPECT_FALSE(plain.CheckIsConditionalOutputSlot({&command, 1}));
		EXPECT_FALSE(plain.CheckIsScopedOutputSlot({&command, 0}));
		EXPECT_TRUE(plain.CheckValidWildcardType(core::TypeId(core::VariableType::Float)));

		EXPECT_EQ(policy.GetWatchedAttributeSlot(), 1);
		EXPECT_TRUE(policy.ChangesOnAttributeSlot(1));
		EXPECT_TRUE(policy.IsWatchingData());
		EXPECT_EQ(policy.GetPolymorphicWildcardType(), PolymorphicWildcardType::Array);
		EXPECT_EQ(policy.CheckScopedCommand(command), static_cast<ScopedCommandType>(2));
		EXPECT_TRUE(policy.CheckIsConditionalOutputSlot({&command, 1}));
		EXPECT_FALSE(policy.CheckIsConditionalOutputSlot({&command, 0}));
		EXPECT_FALSE(policy.CheckValidWildcardType(core::TypeId(core::VariableType::Float)));
		EXPECT_TRUE(policy.CheckValidWildcardType(core::TypeId(core::VariableType::Int)));

		EXPECT_EQ(compileFamilyNode(plain), (std::vector<std::string>{"PushIntConst 7"})) << "the routine writes the whole call";
	}

	TEST(IntrinsicEntryFamilyTest, ASecondErrorCheckHandlerReplacesTheFirst)
	{
		ContextUnit unit;
		const RuntimeCommand& command = unit.Add({}, {});
		const impl::BaseCommandState state;
		CompilationErrorContext context(command, unit.unitRecord, state);
		FamilyTestCommand<void> entry;
		g_familyFirstHandlerRuns = g_familySecondHandlerRuns = 0;

		entry.CheckCustomCompileErrors(context);
		EXPECT_EQ(entry.intrinsicChecks, 1) << "without a handler the intrinsic's own check still runs";
		entry.RegisterErrorCheckHandler(&familyFirstHandler);
		entry.RegisterErrorCheckHandler(&familySecondHandler);
		entry.CheckCustomCompileErrors(context);
		EXPECT_EQ(g_familyFirstHandlerRuns, 0);
		EXPECT_EQ(g_familySecondHandlerRuns, 1);
		EXPECT_EQ(entry.intrinsicChecks, 2);
	}

	TEST(IntrinsicEntryFamilyTest, APureIntrinsicCompilesThroughTheConstantContextUnlessPinned)
	{
		const FamilyTestFunction entry;
		EXPECT_EQ(compileFamilyNode(entry, false), (std::vector<std::string>{"PushIntConst 7"}));
		EXPECT_EQ(compileFamilyNode(entry, true), (std::vector<std::string>{"PushIntConst 7", "PushIntConst 100"})) << "a pinned call goes on at its output";
		EXPECT_EQ(entry.compiles, (std::vector<std::string>{"constant call", "call"}));
	}

	TEST(IntrinsicEntryFamilyTest, AYieldEntryWaitsAsItsStaticCheckDecides)
	{
		const FamilyYieldEntry<StaticYieldResult::Always> always(u"Stay");
		const FamilyYieldEntry<StaticYieldResult::Never> never(u"Pass");
		const FamilyYieldEntry<StaticYieldResult::Dynamic> dynamic(u"Poll");
		EXPECT_TRUE(always.CanYield());
		EXPECT_EQ(always.GetDeclaration().GetOutput().Size(), 1u);

		EXPECT_EQ(compileFamilyNode(always), (std::vector<std::string>{".L0:", "Yield .L0"})) << "an endless wait, no output";
		EXPECT_EQ(compileFamilyNode(never), (std::vector<std::string>{"PushIntConst 100"})) << "no wait, straight on";
		EXPECT_EQ(compileFamilyNode(dynamic), (std::vector<std::string>{".L0:", "PushIntConst 2", "YieldIf .L0", "PushIntConst 100"}));

		ContextUnit unit;
		const RuntimeCommand& command = unit.Add({}, {});
		EXPECT_EQ(always.GetReturnStorageType(command, 0), AttributeStorageType::Default) << "a slot the node does not have";
	}
}
