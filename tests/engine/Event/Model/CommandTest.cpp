#include "EventModelTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Core/VariableView.h"
#include "engine/Event/Model/Command.h"

#include <gtest/gtest.h>

namespace vl::event::test
{
	namespace
	{
		int s_dirtyCalls = 0;
		void countDirty()
		{
			++s_dirtyCalls;
		}

		Declaration repeatingCall()
		{
			Declaration::Outputs outputs;
			outputs.EmplaceBack(u"", false);
			outputs.EmplaceBack(u"Case {}", true);
			return Declaration(u"Repeat", createDefaultInput(false), std::move(outputs),
				attributes(attribute(u"A", INT), attribute(u"B", core::Variable::FromValue(std::int32_t(9)), true)), {});
		}
	}

	TEST(CommandTest, NewNodeIsDirtyUntilOneUpdate)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Call", attributes(attribute(u"x", INT)), {}));
		Command command(*entry, nullptr);
		s_dirtyCalls = 0;
		command.onDirty = &countDirty;
		EXPECT_TRUE(command.IsDirty());
		EXPECT_TRUE(command.TryUpdate(EvaluationContext(engineContext(), &command)));
		EXPECT_FALSE(command.IsDirty());
		EXPECT_FALSE(command.TryUpdate(EvaluationContext(engineContext(), &command)));

		command.MarkDirty();
		command.MarkDirty();
		EXPECT_EQ(s_dirtyCalls, 1);
		command.NotifyDirty();
		command.NotifyDirty();
		EXPECT_EQ(s_dirtyCalls, 3);
	}

	TEST(CommandTest, CopyIsDirtyExactlyWhenAPinIsBroken)
	{
		registerTestStructs();
		const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Set", attributes(attribute(u"p", core::typeIdOf<Point2>())), {}));
		const auto command = makeCommand(*entry);
		command->SetPosition({3, 4});
		const Command clean(*command);
		EXPECT_FALSE(clean.IsDirty());
		EXPECT_EQ(clean.GetPosition().x, 3);

		command->SetAttributeBroken(0, true);
		command->MarkDirty();
		update(*command);
		ASSERT_NE(command->TryGetBrokenDeclaration(), nullptr);
		const Command copy(*command);
		EXPECT_TRUE(copy.IsDirty());
		EXPECT_EQ(copy.TryGetBrokenDeclaration(), nullptr);
		EXPECT_TRUE(copy.IsAttributeBroken(0));
	}

	TEST(CommandTest, ConnectionsPerPinType)
	{
		DelegateDeclaration callback(u"Done", {});
		Declaration::Delegates inDelegates;
		inDelegates.EmplaceBack(callback);
		Declaration::Delegates outDelegates;
		outDelegates.EmplaceBack(callback);
		outDelegates.EmplaceBack(callback);
		const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Node", attributes(attribute(u"a", INT), attribute(u"b", INT)),
			returns(ReturnDeclaration(u"r", INT, false)), std::move(inDelegates), std::move(outDelegates)));
		const auto command = makeCommand(*entry);

		struct Case
		{
			PinType type;
			std::uint8_t views;
			std::uint8_t count;
		};
		const Case cases[] = {
			{PinType::Output, 1, 1},
			{PinType::Input, 0, 1},
			{PinType::Attribute, 2, 2},
			{PinType::Return, 0, 1},
			{PinType::OutDelegate, 0, 2},
			{PinType::InDelegate, 1, 1},
		};
		for (const Case& c : cases)
		{
			EXPECT_EQ(command->GetConnections(c.type).Size(), c.views) << int(c.type);
			EXPECT_EQ(command->GetNumConnections(c.type), c.count) << int(c.type);
		}

		command->SetConnection({1, PinType::Attribute}, core::InputTarget(7, 0));
		command->SetConnection({0, PinType::Return}, core::InputTarget(8, 0));
		EXPECT_EQ(command->GetConnection({1, PinType::Attribute}), core::InputTarget(7, 0));
		EXPECT_TRUE(command->IsAttributeConnected(1));
		EXPECT_FALSE(command->IsAttributeConnected(0));
		EXPECT_EQ(command->GetConnection({0, PinType::Return}), core::BaseNode::INVALID_TARGET);
		EXPECT_EQ(Command::PinOutputs(PinType::InDelegate), PinType::OutDelegate);
		EXPECT_EQ(Command::PinOutputs(PinType::Return), PinType::None);
		EXPECT_TRUE(Command::PinTypeSide(PinType::Input));
		EXPECT_FALSE(Command::PinTypeSide(PinType::OutDelegate));
	}

	TEST(CommandTest, SetOutputToAMissingSlotWarnsAndKeepsTheNode)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Call", {}, {}));
		const auto command = makeCommand(*entry);
		vl::test::LogCapture log;
		command->SetOutput(1, core::InputTarget(12, 3));
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Warning: Failed to set output slot 1 to target with id 12 and slot 3. Input slot is invalid for given event."}));
		EXPECT_EQ(command->GetOutputTarget(0), core::BaseNode::INVALID_TARGET);
		command->SetOutput(0, core::InputTarget(12, 3));
		EXPECT_EQ(command->GetOutputTarget(0), core::InputTarget(12, 3));
	}

	TEST(CommandTest, LeadingObjectAttributeFollowsTheInstanceOperation)
	{
		bool withObject = false;
		const auto entry = TestEntry::Make(
			[&withObject]
			{
				Declaration::Attributes list;
				if (withObject)
					list.EmplaceBack(attribute(u"Target", OBJECT));
				list.EmplaceBack(attribute(u"Amount", INT));
				list.EmplaceBack(attribute(u"Name", STRING));
				return Declaration::CreateNonConst(u"Heal", std::move(list), {});
			});
		core::Signal<> changed;
		entry->BindDirty(changed);
		const auto command = makeCommand(*entry);
		command->SetReturnTarget(0, core::InputTarget(5, 0));
		command->SetReturnTarget(1, core::InputTarget(6, 1));

		withObject = true;
		entry->operation = InstanceOperationType::LeadingObject;
		changed.Emit();
		update(*command);
		ASSERT_EQ(command->GetAttributes().Size(), 3u);
		EXPECT_EQ(command->GetReturnTarget(0), core::BaseNode::INVALID_TARGET);
		EXPECT_EQ(command->GetReturnTarget(1), core::InputTarget(5, 0));
		EXPECT_EQ(command->GetReturnTarget(2), core::InputTarget(6, 1));
		EXPECT_EQ(command->GetAttributeValues()[0].GetTypeId(), OBJECT);

		withObject = false;
		entry->operation = InstanceOperationType::None;
		changed.Emit();
		command->TryUpdate(EvaluationContext(engineContext(), command.Get()));
		EXPECT_TRUE(command->RefreshAttributes() == false);
		ASSERT_EQ(command->GetAttributes().Size(), 2u);
		EXPECT_EQ(command->GetReturnTarget(0), core::InputTarget(5, 0));
		EXPECT_EQ(command->GetAttributeValues()[0].GetTypeId(), INT);
	}

	TEST(CommandTest, RemovingTheLeadingObjectReportsACut)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateNonConst(u"Heal", attributes(attribute(u"Amount", INT)), {}));
		Command command(*entry, nullptr);
		Command::Values values;
		values.EmplaceBack(core::Variable(OBJECT));
		values.EmplaceBack(core::Variable(INT));
		command.SetupAttributes(std::move(values));
		Command::Targets targets;
		targets.EmplaceBack(core::InputTarget(1, 0));
		targets.EmplaceBack(core::InputTarget(2, 0));
		command.SetupConnections(PinType::Attribute, std::move(targets));
		EXPECT_TRUE(command.RefreshAttributes());
		ASSERT_EQ(command.GetAttributeValues().Size(), 1u);
		EXPECT_EQ(command.GetAttributeValues()[0].GetTypeId(), INT);
	}

	TEST(CommandTest, AddRepeatCountAddsUnconnectedPinsWithDefaults)
	{
		const auto entry = TestEntry::MakeFixed(repeatingCall());
		const auto command = makeCommand(*entry);
		command->SetReturnTarget(0, core::InputTarget(1, 0));
		command->SetReturnTarget(1, core::InputTarget(2, 0));
		command->AddRepeatCount();
		command->AddRepeatCount();
		EXPECT_EQ(command->GetRepeatCount(), 2u);
		EXPECT_TRUE(command->IsDirty());
		ASSERT_EQ(command->GetAttributes().Size(), 4u);
		EXPECT_EQ(command->GetReturnTarget(1), core::InputTarget(2, 0));
		EXPECT_EQ(command->GetReturnTarget(2), core::BaseNode::INVALID_TARGET);
		EXPECT_EQ(command->GetReturnTarget(3), core::BaseNode::INVALID_TARGET);
		ASSERT_EQ(command->GetAttributeValues().Size(), 4u);
		EXPECT_EQ(*static_cast<const std::int32_t*>(command->GetAttributeValues()[3].ToView().GetData()), 9);
		EXPECT_EQ(command->GetNumOutputs(), 4u);

		update(*command);
		EXPECT_EQ(names(command->GetCachedDeclaration().GetAttributes()), (std::vector<std::u16string>{u"A", u"B", u"B", u"B"}));
		EXPECT_EQ(names(command->GetCachedDeclaration().GetOutputs()), (std::vector<std::u16string>{u"", u"Case 0", u"Case 1", u"Case 2"}));
		EXPECT_EQ(command->GetAttributes()[1], core::InputTarget(2, 0));
	}

	TEST(CommandTest, RepeatCountsPastTheLimitAreRefused)
	{
		const auto entry = TestEntry::MakeFixed(repeatingCall());
		const auto command = makeCommand(*entry);
		EXPECT_THROW(command->SetRepeatCount(254), VLRuntimeError);
		EXPECT_EQ(command->GetRepeatCount(), 0u);
		command->SetRepeatCount(253);
		command->MarkDirty();
		update(*command);
		EXPECT_EQ(command->GetCachedDeclaration().GetNumAttributes(), 255u);
		EXPECT_THROW(command->AddRepeatCount(), VLRuntimeError);
		EXPECT_EQ(command->GetRepeatCount(), 253u);
		EXPECT_EQ(command->GetCachedDeclaration().GetNumAttributes(), 255u);
	}

	TEST(CommandTest, TargetSlotsBehindABrokenStruct)
	{
		registerTestStructs();
		const auto entry = TestEntry::MakeFixed(
			Declaration::CreateNonConst(u"Node", attributes(attribute(u"t", core::typeIdOf<Triple>()), attribute(u"after", INT)), {}));
		const auto command = makeCommand(*entry);
		command->SetAttributeBroken(0, true);
		EXPECT_EQ(command->GetTargetAttributeSlot(0), 0u);
		EXPECT_EQ(command->GetTargetAttributeSlot(1), 3u);
		EXPECT_EQ(command->GetTargetReturnSlot(0), 0u);
		std::vector<std::uint8_t> brokenSlots;
		for (const BrokenSlot slot : command->QueryBrokenAttributes())
			brokenSlots.push_back(slot.slot);
		EXPECT_EQ(brokenSlots, std::vector<std::uint8_t>{0});
	}

	TEST(CommandTest, CallOptionsAndWildcards)
	{
		const auto pure = TestEntry::MakeFixed(Declaration::CreateConst(u"Pure", {}, returns(ReturnDeclaration(u"r", INT, false))));
		const auto command = makeCommand(*pure);
		EXPECT_TRUE(command->IsConst());
		EXPECT_FALSE(command->CanBeReturnChecked());
		EXPECT_TRUE(command->CouldBeReturnChecked());
		command->SetPinCall(true);
		EXPECT_FALSE(command->IsConst());
		EXPECT_TRUE(command->CanBePinnedCall());
		EXPECT_TRUE(command->CanBeReturnChecked());
		command->MarkDirty();
		update(*command);
		EXPECT_EQ(command->GetCachedDeclaration().GetNumInputs(), 1u);
		EXPECT_EQ(command->GetNumOutputs(), 1u);

		command->SetWildcardType(FLOAT);
		EXPECT_EQ(command->ResolveWildcardType(WILDCARD.AsArray()), FLOAT.AsArray());
		EXPECT_EQ(command->ResolveWildcardType(INT), INT);

		const auto two = TestEntry::MakeFixed(
			Declaration::CreateNonConst(u"Two", {}, returns(ReturnDeclaration(u"a", INT, false), ReturnDeclaration(u"b", INT, false))));
		EXPECT_FALSE(makeCommand(*two)->CanBeReturnChecked());
	}
}
