// Locals of the compilation context: the list each lifetime lands on,
// releases with and without destroy code, slot locals made only when used,
// lookups through the chain of slot tables, pending initialisations and the
// release of a command's consumed slot locals.

#include "CompilationContextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId localsInt(core::VariableType::Int);
		const core::TypeId localsString(core::VariableType::String);
	}

	TEST(CompilationContextLocalsTest, EachLifetimeLandsOnItsList)
	{
		struct Case
		{
			const char* what;
			std::uint8_t lifetime;
			bool call, conditional, path, shared;
			const char* list;
		};
		const Case cases[] = {
			{"call lifetime in a conditional call", 0, true, true, true, false, "conditional"},
			{"call lifetime in a call", 0, true, false, true, false, "call"},
			{"call lifetime without tables, in a path", 0, false, false, true, false, "path"},
			{"call lifetime without anything", 0, false, false, false, false, "unit"},
			{"path lifetime in a call", 1, true, true, true, false, "path"},
			{"path lifetime with a shared table", 1, true, false, true, true, "shared"},
			{"path lifetime at the top", 1, true, false, false, false, "unit"},
			{"no lifetime", 2, true, true, true, false, "none"},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			ContextUnit unit;
			CallbackEntry entry;
			RuntimeCommand& command = unit.Add({}, {.entry = &entry});
			CallRecord call;
			SlotLocalTable shared;
			CompilationPathRecord path;
			path.pSharedTable = c.shared ? &shared : nullptr;
			CompilationContext context = unit.Context(command, c.call ? &call : nullptr, c.path ? &path : nullptr);
			std::optional<CompilationContext::ConditionalCall> conditional;
			if (c.conditional)
				conditional.emplace(context.BeginConditionalCall());

			const LocalLocation local = context.AllocateLocal(localsInt, c.lifetime, false);
			const std::vector<std::pair<std::string, const SlotLocalTable::ReleaseList*>> lists = {
				{"conditional", conditional ? &conditional->GetTable().table.GetReleaseList() : nullptr},
				{"call", &call.vReleaseList},
				{"path", &path.table.GetReleaseList()},
				{"shared", &shared.GetReleaseList()},
				{"unit", &unit.state.GetSlotLocals().GetReleaseList()},
			};
			for (const auto& [name, list] : lists)
			{
				const bool expected = name == c.list;
				ASSERT_EQ(list && list->Size() == 1, expected) << name;
				if (expected)
				{
					EXPECT_EQ((*list)[0].location, local);
				}
			}
			EXPECT_TRUE(unit.generator.IsEmpty()) << "nothing initialised";
		}
	}

	TEST(CompilationContextLocalsTest, ReleasingAListWithAndWithoutDestroyCode)
	{
		ContextUnit unit;
		CallbackEntry entry;
		RuntimeCommand& command = unit.Add({}, {.entry = &entry});
		CompilationContext context = unit.Context(command);
		SlotLocalTable::ReleaseList& list = unit.state.GetSlotLocals().GetReleaseList();
		for (const bool emit : {false, true})
		{
			SCOPED_TRACE(emit);
			const LocalLocation first = context.AllocateLocal(localsString, CompilationContext::LIFETIME_PATH, true);
			const LocalLocation second = context.AllocateLocal(localsString, CompilationContext::LIFETIME_PATH, true);
			EXPECT_EQ(unit.Code(unit.Mark() - 2), (std::vector<std::string>{"InitString " + first.Format(), "InitString " + second.Format()}));
			const std::uint32_t mark = unit.Mark();
			context.ReleaseLocalList(list, emit);
			EXPECT_TRUE(list.IsEmpty());
			EXPECT_TRUE(unit.state.GetRootFrame().GetLocals().empty());
			if (emit)
				EXPECT_EQ(unit.Code(mark), (std::vector<std::string>{"DestroyString " + second.Format(), "DestroyString " + first.Format()}));
			else
				EXPECT_EQ(unit.Mark(), mark);
		}
	}

	TEST(CompilationContextLocalsTest, SlotLocalsAreMadeWhenUsedAndFoundInTheInnermostTable)
	{
		ContextUnit unit;
		CallbackEntry entry;
		const RuntimeDeclaration returns({}, {queryReturn(localsInt), queryReturn(localsString)}, 1);
		RuntimeCommand& producer = unit.Add({}, {.entry = &entry, .declaration = &returns});
		unit.Record(producer).returnUsage.SetState(1, SlotStateList::USED);
		unit.Record(producer).vUsedDelegates.PushBack(2);
		CompilationContext context = unit.Context(producer);

		EXPECT_FALSE(context.MakeValueSlotLocal(0, false, false)) << "return 0 is not used";
		EXPECT_TRUE(context.MakeValueSlotLocal(0, true, false)) << "forced";
		const std::optional<SlotLocal> used = context.MakeValueSlotLocal(CommandSlotKey{&producer, 1}, false, true);
		ASSERT_TRUE(used);
		EXPECT_EQ(used->type, LocalVariableType(localsString));
		EXPECT_TRUE(unit.state.GetRootFrame().IsInitialized(used->location));
		EXPECT_FALSE(context.MakeQwordSlotLocal(1, false, false));
		const std::optional<SlotLocal> delegate = context.MakeQwordSlotLocal(CommandSlotKey{&producer, 2}, false, false);
		ASSERT_TRUE(delegate);
		EXPECT_EQ(delegate->type, LocalVariableType::MakeQword());
		EXPECT_EQ(unit.state.GetSlotLocals().GetReleaseList().Size(), 3u) << "a running producer's slot locals live with the path";

		// A path's shared table hides the unit's entry for the same key.
		const CommandSlotKey key{&producer, 1};
		unit.state.GetSlotLocals().AddValueSlotLocal(key, *used, 0);
		EXPECT_EQ(context.LookupValueSlotLocal(key), used->location);
		SlotLocalTable shared;
		CompilationPathRecord path;
		path.pSharedTable = &shared;
		const LocalLocation inPath(40, 7, 0);
		shared.AddValueSlotLocal(key, SlotLocal{localsString, inPath}, 0);
		EXPECT_EQ(unit.Context(producer, nullptr, &path).LookupValueSlotLocal(key), inPath);
		EXPECT_FALSE(context.LookupQwordSlotLocal(key));
	}

	TEST(CompilationContextLocalsTest, ForwardedSlotOfAConstantWaitsForItsValue)
	{
		ContextUnit unit;
		CallbackEntry entry;
		const RuntimeDeclaration constantReturns({}, {queryReturn(localsInt)});
		RuntimeCommand& constant = unit.Add({}, {.entry = &entry, .declaration = &constantReturns}, true);
		RuntimeCommand& command = unit.Add({}, {.entry = &entry});
		unit.Record(command).vForwardedReturns.PushBack(ForwardedSlot{CommandSlotKey{&constant, 0}, 3});
		CompilationContext owner = unit.Context(command);
		CallRecord call = owner.BeginCall();
		CompilationContext context(owner, call);

		const LocalLocation forwarded = context.MakeSlotLocal(CommandSlotKey{&constant, 0}, SlotSide::Return, localsInt, false);
		EXPECT_TRUE(call.vReleaseList.IsEmpty()) << "released by its maker";
		const auto& pending = unit.state.GetSlotLocals().GetPendingInits().at(CommandSlotKey{&command, 3});
		ASSERT_EQ(pending.size(), 1u);
		EXPECT_EQ(pending[0].location, forwarded);
		EXPECT_EQ(pending[0].source.command, &constant);
		EXPECT_EQ(pending[0].source.returnSlot, 0);

		// Not forwarded as an attribute: an ordinary local of the call.
		context.MakeSlotLocal(CommandSlotKey{&constant, 0}, SlotSide::Attribute, localsInt, false);
		EXPECT_EQ(call.vReleaseList.Size(), 1u);
	}

	TEST(CompilationContextLocalsTest, KeptSlotLocalsWaitForTheLastVisit)
	{
		ContextUnit unit;
		CallbackEntry entry;
		RuntimeCommand& next = unit.Add({}, {.entry = &entry});
		RuntimeCommand& command = unit.Add({}, {.entry = &entry, .vOutputTargets = {{&next, 0}}});
		RuntimeCommand& root = unit.Add({}, {.entry = &entry});
		CommandCompilationRecord& record = unit.Record(command);
		record.expectedVisits = 2;
		const CommandSlotKey kept{&root, 0}, dropped{&root, 1};
		record.vValueKeys.PushBack(ConsumedSlotKey{kept, 1});
		record.vValueKeys.PushBack(ConsumedSlotKey{dropped, 0});

		CompilationContext context = unit.Context(root);
		const LocalLocation keptLocal = context.AllocateLocal(localsString, CompilationContext::LIFETIME_NONE, true);
		const LocalLocation droppedLocal = context.AllocateLocal(localsString, CompilationContext::LIFETIME_NONE, true);
		SlotLocalTable& table = unit.state.GetSlotLocals();
		table.AddValueSlotLocal(kept, SlotLocal{localsString, keptLocal}, 0);
		table.AddValueSlotLocal(dropped, SlotLocal{localsString, droppedLocal}, 0);
		const auto resolve = [&](const SlotLocalTable::HookEntry& resolved, bool final, std::uint8_t argument) {
			context.ResolveSlotLocalEntry(resolved, final, argument != 0);
		};
		table.SetHook(resolve);

		const std::uint32_t mark = unit.Mark();
		context.CompileCommand(command);
		EXPECT_EQ(unit.Code(mark), std::vector<std::string>{"DestroyString " + droppedLocal.Format()});
		EXPECT_TRUE(unit.state.GetRootFrame().GetLocals().contains(keptLocal));
		EXPECT_FALSE(unit.state.GetRootFrame().GetLocals().contains(droppedLocal));

		const std::uint32_t second = unit.Mark();
		context.CompileCommand(command);
		EXPECT_EQ(unit.Code(second), std::vector<std::string>{"DestroyString " + keptLocal.Format()});
		EXPECT_TRUE(unit.state.GetRootFrame().GetLocals().empty());
	}
}
