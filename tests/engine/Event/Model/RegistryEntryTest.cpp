#include "EventModelTestSupport.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Model/RegistryEntry.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event::test
{
	namespace
	{
		int s_refreshes = 0;
		void countRefresh()
		{
			++s_refreshes;
		}

		std::int32_t twice(std::int32_t value) { return value * 2; }
	}

	TEST(RegistryEntryTest, GeneratedDeclarationIsMadeOnceUntilMarkedDirty)
	{
		int version = 0;
		const auto entry = TestEntry::Make([&version] { return Declaration::CreateConst(version ? u"Renamed" : u"Original", {}, {}); });
		EXPECT_EQ(entry->GetName(), sys::WStringView(u"Original"));
		entry->GetDeclaration();
		EXPECT_EQ(entry->generated, 1);

		// More nodes than a one-byte count could track: each is refreshed once.
		std::vector<sys::Pointer<Command>> commands;
		for (int i = 0; i < 300; ++i)
		{
			commands.push_back(makeCommand(*entry));
			commands.back()->onDirty = &countRefresh;
		}
		EXPECT_EQ(entry->GetNumCommands(), 300u);
		commands.erase(commands.begin() + 10);
		EXPECT_EQ(entry->GetNumCommands(), 299u);

		core::Signal<> changed;
		entry->BindDirty(changed);
		entry->BindDirty(changed);
		EXPECT_EQ(changed.Size(), 1u);
		version = 1;
		s_refreshes = 0;
		changed.Emit();
		changed.Emit();
		EXPECT_EQ(s_refreshes, 299);
		EXPECT_EQ(entry->generated, 1);
		EXPECT_EQ(entry->GetName(), sys::WStringView(u"Renamed"));
		EXPECT_EQ(entry->generated, 2);
		for (const auto& command : commands)
			EXPECT_TRUE(command->TryUpdate(EvaluationContext(engineContext(), command.Get())));
		EXPECT_EQ(entry->generated, 2);
		entry->UnbindDirty(changed);
		EXPECT_TRUE(changed.IsEmpty());
	}

	TEST(RegistryEntryTest, FixedDeclarationNeverRegenerates)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateConst(u"Fixed", {}, {}));
		const auto command = makeCommand(*entry);
		EXPECT_EQ(entry->GetNumCommands(), 0u);
		core::Signal<> changed;
		entry->BindDirty(changed);
		changed.Emit();
		EXPECT_FALSE(command->IsDirty());
		EXPECT_EQ(entry->generated, 0);
		EXPECT_TRUE(entry->HasFixedDeclaration());
		entry->UnbindDirty(changed);

		// The landed bind entries are fixed entries of their own kind.
		const auto bind = makeBindEntry<true>(&twice, u"doubled Twice(value)");
		EXPECT_TRUE(bind->HasFixedDeclaration());
		EXPECT_EQ(bind->GetIntrinsicType(), IntrinsicType::Bind);
		EXPECT_EQ(bind->GetTargetType(), TargetType::Const);
		EXPECT_FALSE(bind->CanYield());
		EXPECT_EQ(makeCommand(*bind)->GetCachedDeclaration().GetNumAttributes(), 1u);
	}

	TEST(RegistryEntryTest, YieldModes)
	{
		const YieldStateContext empty{};
		const int data = 0;
		const YieldStateContext asked{&data, 1};
		struct Case
		{
			int mode;
			bool dynamic;
			bool empty;
			bool asked;
		};
		for (const Case& c : {Case{0, true, false, false}, Case{1, false, true, true}, Case{2, false, true, false}, Case{2, true, true, true}})
		{
			const auto entry = TestEntry::MakeFixed(Declaration::CreateConst(u"Y", {}, {}));
			if (c.mode)
				entry->MarkCanYield(c.mode == 1);
			entry->yieldsDynamic = c.dynamic;
			EXPECT_EQ(entry->GetYieldMode(), c.mode);
			EXPECT_EQ(entry->CanYield(empty), c.empty) << c.mode;
			EXPECT_EQ(entry->CanYield(asked), c.asked) << c.mode;
		}
	}

	TEST(RegistryEntryTest, WildcardTypeAndConnectionChecks)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateConst(u"Select",
			attributes(attribute(u"index", INT), attribute(u"values", WILDCARD.AsArray()), attribute(u"fallback", WILDCARD)),
			returns(ReturnDeclaration(u"value", WILDCARD, false))));
		EXPECT_TRUE(entry->HasWildcardType());
		EXPECT_EQ(entry->GetFirstWildcardSlot(), 1u);
		EXPECT_EQ(TestEntry::MakeFixed(Declaration::CreateConst(u"N", attributes(attribute(u"i", INT)), {}))->GetFirstWildcardSlot(), 255u);

		const auto command = makeCommand(*entry);
		s_refreshes = 0;
		command->onDirty = &countRefresh;
		EXPECT_TRUE(entry->SetWildcardType(*command, FLOAT, false));
		EXPECT_EQ(command->GetWildcardType(), FLOAT);
		EXPECT_EQ(command->GetAttributeValues()[1].GetTypeId(), FLOAT.AsArray());
		EXPECT_EQ(command->GetAttributeValues()[2].GetTypeId(), FLOAT);
		EXPECT_EQ(command->GetAttributeValues()[0].GetTypeId(), INT);
		EXPECT_EQ(s_refreshes, 1);
		EXPECT_FALSE(command->IsDirty());
		EXPECT_FALSE(entry->SetWildcardType(*command, FLOAT, false));
		EXPECT_EQ(s_refreshes, 1);
		EXPECT_TRUE(entry->SetWildcardType(*command, INT, true));
		EXPECT_TRUE(command->IsDirty());

		EXPECT_EQ(entry->CheckValidAttributeConnection(nullptr, 0, INT, FLOAT), std::optional<std::u16string>(u"Types are not compatible."));
		EXPECT_EQ(entry->CheckValidAttributeConnection(nullptr, 0, WILDCARD, FLOAT), std::nullopt);
		EXPECT_EQ(entry->CheckValidAttributeConnection(nullptr, 0, INT, WILDCARD), std::nullopt);
		EXPECT_EQ(entry->CheckValidAttributeConnection(nullptr, 0, INT, INT), std::nullopt);
	}

	TEST(RegistryEntryTest, WildcardChoicesShapeTheNodesPins)
	{
		const auto entry = TestEntry::MakeFixed(
			Declaration::CreateConst(u"Identity", attributes(attribute(u"in", WILDCARD)), returns(ReturnDeclaration(u"out", WILDCARD, false))));
		entry->SetPolymorphicWildcardType(PolymorphicWildcardType::Both);
		const auto command = makeCommand(*entry);
		const auto wildcardReturns = entry->GetDeclaration().GetReturn();
		EXPECT_TRUE(entry->CanPerformReturnDeduction(0, INT.AsArray(), false, wildcardReturns));
		EXPECT_TRUE(entry->CanPerformReturnDeduction(0, INT, true, wildcardReturns));
		EXPECT_FALSE(entry->CanPerformReturnDeduction(0, INT, false, wildcardReturns));

		entry->PerformReturnTypeDeduction(engineContext(), *command, 0, INT.AsArray(), true);
		EXPECT_TRUE(command->IsWildcardArray());
		EXPECT_TRUE(command->IsWildcardReference());
		update(*command);
		const CachedDeclaration& pins = command->GetCachedDeclaration();
		EXPECT_EQ(pins.GetAttribute(0).GetTypeId(), WILDCARD.AsArray());
		EXPECT_TRUE(pins.GetAttribute(0).IsReference());
		EXPECT_EQ(pins.GetReturn(0).GetTypeId(), WILDCARD.AsArray());
		EXPECT_TRUE(pins.GetReturn(0).IsReference());
	}

	TEST(RegistryEntryTest, SlotQueriesOfReturnCheckedCommands)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Get", {}, {}));
		const RuntimeCommand checked({.checkReturn = true});
		const RuntimeCommand plain({});
		// No execution pins and no outputs: a constant node.
		const RuntimeDeclaration noPins;
		RuntimeCommand constant({});
		constant.SetLinks({.declaration = &noPins, .fullDeclaration = &noPins});
		EXPECT_TRUE(entry->CheckIsConditionalOutputSlot({&checked, 1}));
		EXPECT_FALSE(entry->CheckIsConditionalOutputSlot({&checked, 2}));
		EXPECT_FALSE(entry->CheckIsConditionalOutputSlot({&plain, 0}));
		EXPECT_TRUE(entry->CheckIsScopedOutputSlot({&checked, 0}));
		EXPECT_EQ(entry->CheckScopedCommand(checked), ScopedCommandType::Scoped);
		EXPECT_EQ(entry->CheckScopedCommand(constant), ScopedCommandType::None);
		EXPECT_FALSE(entry->CheckIsTrivialCommand(RuntimeCommand({.pinnedCall = true})));
		EXPECT_FALSE(entry->IsClassCall());
		EXPECT_FALSE(entry->IsInstanceAttributeSlot(0));
		EXPECT_TRUE(entry->ImplicitPromotion());
		entry->MarkAsExplicitPromotion();
		EXPECT_FALSE(entry->ImplicitPromotion());
		EXPECT_FALSE(entry->HasWatchedAttributeSlot());
		EXPECT_FALSE(entry->IsRemoved());
		entry->Removed();
		EXPECT_TRUE(entry->IsRemoved());
	}
}
