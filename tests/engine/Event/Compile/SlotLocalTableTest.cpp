// Slot local tables handing entries to their parent and to the resolver
// hook, the summary of a scope's paths, and per-call slot states.

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Compile/SlotLocalTable.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		struct SlotHookCall
		{
			// The entry's location identity, whether it was a pending init.
			std::uint16_t identity;
			bool pending;
			bool final;
			std::uint8_t argument;
			friend bool operator==(const SlotHookCall&, const SlotHookCall&) = default;
		};

		LocalLocation slotLocal(std::uint16_t identity) { return LocalLocation(8 * (identity + 1), identity, 0); }

		TEST(SlotLocalTable, MergeKeepsTheParentsEntryAndEmptiesTheChild)
		{
			const RuntimeCommand command(RuntimeCommand::Flags{});
			const CommandSlotKey shared{&command, 0};
			const CommandSlotKey childOnly{&command, 1};
			const LocalVariableType number{TypeId(VariableType::Int)};
			SlotLocalTable parent;
			SlotLocalTable child;
			parent.AddValueSlotLocal(shared, {number, slotLocal(0)}, 0);
			child.AddValueSlotLocal(shared, {number, slotLocal(1)}, 0);
			child.AddValueSlotLocal(childOnly, {number, slotLocal(2)}, 0);
			child.AddQwordSlotLocal(shared, {LocalVariableType::MakeQword(), slotLocal(3)}, 1);
			child.AddPendingInit(shared, {}, number, slotLocal(4));
			parent.AddPendingInit(childOnly, {}, number, slotLocal(5));
			child.AddPendingInit(childOnly, {}, number, slotLocal(6));

			child.MergeInto(parent);
			EXPECT_EQ(parent.FindValueSlotLocal(shared), slotLocal(0));
			EXPECT_EQ(parent.GetOwnValueLocals().at(shared).location, slotLocal(0));
			EXPECT_EQ(parent.FindValueSlotLocal(childOnly), slotLocal(2));
			EXPECT_EQ(parent.FindQwordSlotLocal(shared), slotLocal(3));
			EXPECT_EQ(parent.GetPendingInits().at(shared).size(), 1u);
			// An existing list of the parent is not changed.
			ASSERT_EQ(parent.GetPendingInits().at(childOnly).size(), 1u);
			EXPECT_EQ(parent.GetPendingInits().at(childOnly)[0].location, slotLocal(5));

			EXPECT_FALSE(child.FindValueSlotLocal(shared).IsValid());
			EXPECT_FALSE(child.FindValueSlotLocal(childOnly).IsValid());
			EXPECT_FALSE(child.FindQwordSlotLocal(shared).IsValid());
			EXPECT_TRUE(child.GetOwnValueLocals().empty());
			EXPECT_TRUE(child.GetOwnQwordLocals().empty());
			EXPECT_TRUE(child.GetPendingInits().empty());
		}

		TEST(SlotLocalTable, ResolutionHandsEntryThenPendingInits)
		{
			const RuntimeCommand command(RuntimeCommand::Flags{});
			const CommandSlotKey key{&command, 2};
			const LocalVariableType number{TypeId(VariableType::Int)};
			std::vector<SlotHookCall> calls;
			const auto hook = [&](const SlotLocalTable::HookEntry& entry, bool final, std::uint8_t argument)
			{
				if (const auto* local = std::get_if<SlotLocal>(&entry))
					calls.push_back({local->location.GetIdentity(), false, final, argument});
				else
					calls.push_back({std::get<PendingInit>(entry).location.GetIdentity(), true, final, argument});
			};
			SlotLocalTable table;
			table.SetHook(hook);
			table.AddValueSlotLocal(key, {number, slotLocal(0)}, 0);
			table.AddPendingInit(key, {&command, 0, 0xFF}, number, slotLocal(1));
			table.AddPendingInit(key, {}, number, slotLocal(2));

			EXPECT_TRUE(table.PeekValue(key));
			EXPECT_EQ(calls, (std::vector<SlotHookCall>{{0, false, false, 1}, {1, true, false, 1}, {2, true, false, 1}}));
			calls.clear();
			EXPECT_TRUE(table.ResolveValue(key, 7));
			EXPECT_EQ(calls, (std::vector<SlotHookCall>{{0, false, true, 7}, {1, true, true, 7}, {2, true, true, 7}}));
			EXPECT_FALSE(table.FindValueSlotLocal(key).IsValid());
			EXPECT_TRUE(table.GetOwnValueLocals().empty());
			EXPECT_TRUE(table.GetPendingInits().empty());
			EXPECT_FALSE(table.ResolveValue(key, 7));

			calls.clear();
			table.AddQwordSlotLocal(key, {LocalVariableType::MakeQword(), slotLocal(3)}, 0);
			EXPECT_TRUE(table.ResolveQword(key, 4));
			EXPECT_EQ(calls, (std::vector<SlotHookCall>{{3, false, true, 4}}));
			EXPECT_FALSE(table.FindQwordSlotLocal(key).IsValid());
			EXPECT_FALSE(table.PeekQword(key));
		}

		TEST(PathSummary, MergesOfPaths)
		{
			const PathState left(PathState::LEFT_FRAME, 0);
			const PathState goesOn(PathState::GOES_ON, 0);
			const PathState leftYielding(PathState::LEFT_FRAME, 1);

			PathSummary one;
			EXPECT_TRUE(one.Merge(left, true, false));
			EXPECT_FALSE(one.HasExited());

			PathSummary two;
			EXPECT_TRUE(two.Merge(left, true, false));
			EXPECT_TRUE(two.Merge(left, true, false));
			EXPECT_TRUE(two.HasExited());
			EXPECT_TRUE(two.AllBranchesExited());
			// The end path after every branch left adds nothing.
			EXPECT_FALSE(two.Merge(goesOn, false, false));

			PathSummary mixed;
			mixed.Merge(left, true, false);
			mixed.Merge(goesOn, true, false);
			EXPECT_FALSE(mixed.HasExited());
			EXPECT_TRUE(mixed.Merge(left, false, false));
			EXPECT_TRUE(mixed.HasExited());
			// Once exited nothing changes.
			EXPECT_FALSE(mixed.Merge(leftYielding, true, false));
			EXPECT_FALSE(mixed.CanYield());
			EXPECT_EQ(mixed.GetBranchCount(), 2);

			PathSummary parallel;
			EXPECT_TRUE(parallel.Merge(leftYielding, false, true));
			EXPECT_TRUE(parallel.HasExited());
			EXPECT_TRUE(parallel.CanYield());
			// Not a parallel path: the parallel exit ends the merging.
			EXPECT_FALSE(parallel.Merge(goesOn, false, false));
		}

		TEST(SlotStateList, StatesNeverDecrease)
		{
			const std::uint8_t slots[] = {0, 1, 2};
			const SlotStateList::Entry byReference[] = {{1, 0}, {2, 1}};
			SlotStateList list(sys::ArrayView<const std::uint8_t, std::uint8_t>(slots, 3),
							   sys::ArrayView<const SlotStateList::Entry, std::uint8_t>(byReference, 2));
			EXPECT_EQ(list.GetState(0), SlotStateList::UNUSED);
			EXPECT_EQ(list.GetState(1), SlotStateList::USED);
			EXPECT_EQ(list.GetState(2), SlotStateList::USED_BY_REF);
			EXPECT_TRUE(list.AnyUsedByRef());

			list.SetState(2, 1);
			EXPECT_EQ(list.GetState(2), SlotStateList::USED_BY_REF);
			list.SetState(1, 0);
			EXPECT_EQ(list.GetState(1), SlotStateList::USED);
			list.SetState(0, 2);
			EXPECT_EQ(list.GetState(0), SlotStateList::USED_BY_REF);

			list.SetRefState(5, 1);
			ASSERT_TRUE(list.Contains(5));
			EXPECT_EQ(list.GetState(5), 0);
			list.SetRefState(6, 0);
			EXPECT_FALSE(list.Contains(6));
			list.SetRefState(7, 2);
			EXPECT_EQ(list.GetState(7), 1);

			SlotStateList empty;
			EXPECT_FALSE(empty.AnyUsed());
			empty.SetState(3, 0);
			EXPECT_TRUE(empty.Contains(3));
			EXPECT_FALSE(empty.AnyUsed());
		}
	}
}
