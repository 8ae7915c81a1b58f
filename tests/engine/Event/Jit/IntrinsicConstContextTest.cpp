// The intrinsic compile context over a call context (code) and over a
// constant-call context (constant evaluation).

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using IntrinsicLines = std::vector<std::string>;

		const core::TypeId intrinsicInt(core::VariableType::Int);

		// An intrinsic node with three Int returns, of which 0 and 2 are read;
		// output 0 leads to a node that pushes 100.
		struct IntrinsicNodeUnit
		{
			explicit IntrinsicNodeUnit(bool pinned)
			{
				RuntimeCommand& next = unit.Add({}, {.entry = &pushes100});
				command = &unit.Add({.pinnedCall = pinned}, {.entry = &node, .declaration = &declaration, .vOutputTargets = {{&next, 0}}});
				unit.Record(*command).returnUsage.SetState(0, SlotStateList::USED);
				unit.Record(*command).returnUsage.SetState(2, SlotStateList::USED);
			}

			// Runs the body over a call context opened on the node, as its compile callback would.
			void InCall(const std::function<void(CompilationCallContext&, IntrinsicConstContext&)>& body)
			{
				CompilationContext owner = unit.Context(*command);
				CompilationCallContext call(owner, owner.BeginCall());
				IntrinsicConstContext intrinsic(call);
				body(call, intrinsic);
			}

			ContextUnit unit;
			CallbackEntry node;
			CallbackEntry pushes100{[](CompilationContext& context) { context.Generator().WritePushIntConst(100); }};
			const RuntimeDeclaration declaration{{}, {queryReturn(intrinsicInt), queryReturn(intrinsicInt), queryReturn(intrinsicInt)}, 1, 1};
			RuntimeCommand* command = nullptr;
		};

		std::string intrinsicStore(const CompilationCallContext& call, const RuntimeCommand& command, std::uint8_t slot)
		{
			return "StoreWord " + call._GetContext().LookupValueSlotLocal({&command, slot}).Format();
		}
	}

	TEST(IntrinsicConstContextTest, CodeCompilationStoresPromotedReturnsLastFirst)
	{
		for (const bool pinned : {false, true})
		{
			SCOPED_TRACE(pinned ? "pinned call" : "plain call");
			IntrinsicNodeUnit node(pinned);
			node.InCall(
				[&](CompilationCallContext& call, IntrinsicConstContext& intrinsic)
				{
					EXPECT_TRUE(intrinsic.IsPromoted());
					EXPECT_EQ(intrinsic.IsPinnedCall(), pinned);
					sys::SizedGenerator<std::uint8_t, std::uint8_t> used = intrinsic.EnumUsedReturnSlots();
					EXPECT_EQ(used.Size(), 2);
					std::vector<std::uint8_t> slots;
					for (const std::uint8_t slot : used)
						slots.push_back(slot);
					EXPECT_EQ(slots, (std::vector<std::uint8_t>{0, 2}));

					intrinsic.Execute(
						[&]
						{
							call.Generator().WritePushIntConst(10);
							call.Generator().WritePushIntConst(12);
						});
					IntrinsicLines expected{"PushIntConst 10", "PushIntConst 12"};
					if (pinned)
					{
						expected.push_back(intrinsicStore(call, *node.command, 2));
						expected.push_back(intrinsicStore(call, *node.command, 0));
					}
					expected.push_back("PushIntConst 100");
					EXPECT_EQ(node.unit.Code(), expected);
				});
		}
	}

	TEST(IntrinsicConstContextTest, SlotResultsGoToTheHeldLocalANewTargetOrAreDropped)
	{
		struct Row
		{
			const char* what;
			std::uint8_t slot;
			bool conditional;
			// The store's target: the held local, the slot's new return target, or none (the value is dropped).
			enum class Into : std::uint8_t
			{
				Held,
				NewTarget,
				Dropped,
			} into;
		};
		const Row rows[] = {
			{"explicit, held local", 1, false, Row::Into::Held},
			{"explicit, read return", 2, false, Row::Into::NewTarget},
			{"explicit, unread return", 1, false, Row::Into::Dropped},
			{"conditional, held local", 1, true, Row::Into::Held},
			{"conditional, read return", 2, true, Row::Into::NewTarget},
			{"conditional, unread return", 1, true, Row::Into::Dropped},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.what);
			IntrinsicNodeUnit node(false);
			node.InCall(
				[&](CompilationCallContext& call, IntrinsicConstContext& intrinsic)
				{
					LocalLocation held;
					if (row.into == Row::Into::Held)
					{
						held = node.unit.state.AllocateLocal(intrinsicInt, true);
						call.GetCallRecord().mCommandStates[node.command].vReturnLocals.PushBack({row.slot, held});
						EXPECT_EQ(intrinsic.QueryReturnLocalLocation(row.slot), held);
					}
					const std::uint32_t mark = node.unit.Mark();
					call.Generator().WritePushIntConst(7);
					if (row.conditional)
						intrinsic.StoreConditionalSlotResult(row.slot);
					else
						intrinsic.ReturnExplicitPromotedSlot(row.slot);
					const IntrinsicLines code = node.unit.Code(mark);
					ASSERT_EQ(code.size(), 2u);
					EXPECT_EQ(code[0], "PushIntConst 7");
					switch (row.into)
					{
					case Row::Into::Held:
						EXPECT_EQ(code[1], "StoreWord " + held.Format());
						break;
					case Row::Into::NewTarget:
						EXPECT_EQ(code[1], intrinsicStore(call, *node.command, row.slot));
						break;
					case Row::Into::Dropped:
						EXPECT_EQ(code[1], "Pop 4");
						break;
					}
				});
		}
	}

	TEST(IntrinsicConstContextTest, ConstantEvaluationForwardsAndCodeCompilationRefusesConstantOnlyCalls)
	{
		IntrinsicNodeUnit node(false);
		{
			CompilationContext owner = node.unit.Context(*node.command);
			CompilationConstCallContext constant(owner);
			IntrinsicConstContext intrinsic(constant);
			// No evaluation record delivers the returns: not promoted, and no local.
			EXPECT_FALSE(intrinsic.IsPromoted());
			const LocalLocation none = intrinsic.QueryReturnLocalLocation(0);
			EXPECT_FALSE(none.IsValid());
			EXPECT_EQ(none.GetOffset(), LocalLocation::NO_OFFSET);
			int runs = 0;
			intrinsic.Execute([&] { ++runs; });
			EXPECT_EQ(runs, 1);
			EXPECT_TRUE(node.unit.Code().empty());
		}
		node.InCall([](CompilationCallContext&, IntrinsicConstContext& intrinsic)
			{ EXPECT_THROW(intrinsic.ReturnDefaultAttributeValue(0), std::logic_error); });
	}
}
