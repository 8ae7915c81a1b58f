#include "../Model/EventModelTestSupport.h"
#include "CompileContextTestSupport.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/Object.h"
#include "engine/Core/VariableText.h"
#include "engine/Event/Compile/CommandStatusData.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Command.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		void collectCheckMessage(void* user, const CompilerMessage& message) { static_cast<std::vector<CompilerMessage>*>(user)->push_back(message); }

		struct CheckedUnit
		{
			CheckedUnit()
			{
				command.SetLinks({.id = 6, .entry = &entry, .declaration = &declaration, .fullDeclaration = &declaration, .vAttributeValues = {{&seven, INT}}});
				record.messages.SetCallback(&received, &collectCheckMessage);
			}

			QueryClass world;
			StorageQueryEntry entry;
			const std::int32_t seven = 7;
			const RuntimeDeclaration declaration{{queryAttribute(INT)}, {queryReturn(INT), queryReturn(INT), queryReturn(INT)}};
			RuntimeCommand command{{}, u"Check", 40};
			UnitRecord record{world.instance, world.mainUnit, nullptr, nullptr, CompilerMessageContext::ForUnit(world.instance, false)};
			std::vector<CompilerMessage> received;
		};
	}

	TEST(CompilationErrorContextTest, UsedReturnsOutputsAndConstants)
	{
		CheckedUnit unit;
		const impl::BaseCommandState unread;
		const CompilationErrorContext idle(unit.command, unit.record, unread);
		EXPECT_FALSE(idle.IsAnyReturnUsed());
		EXPECT_FALSE(idle.IsAnyReturnUsedAsRef());
		for (unsigned slot = 0; slot < 256; ++slot)
		{
			EXPECT_FALSE(idle.IsReturnUsed(static_cast<std::uint8_t>(slot)));
			EXPECT_FALSE(idle.IsReturnUsedAsRef(static_cast<std::uint8_t>(slot)));
		}

		impl::BaseCommandState read;
		read.vUsedReturns.PushBack({1, 0});
		read.vUsedReturns.PushBack({2, 1});
		const CompilationErrorContext busy(unit.command, unit.record, read);
		EXPECT_TRUE(busy.IsAnyReturnUsed());
		EXPECT_TRUE(busy.IsAnyReturnUsedAsRef());
		EXPECT_FALSE(busy.IsReturnUsed(0));
		EXPECT_TRUE(busy.IsReturnUsed(1));
		EXPECT_FALSE(busy.IsReturnUsedAsRef(1));
		EXPECT_TRUE(busy.IsReturnUsedAsRef(2));
		EXPECT_EQ(busy.GetCommandName(), sys::WStringView(u"Check"));

		// A command the analysis does not know is a fault of the compiler.
		try
		{
			(void)busy.IsOutputExited(0);
			FAIL() << "an unknown command was answered";
		}
		catch (const std::out_of_range& error)
		{
			EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
		}
		unit.record.mAnalysis[&unit.command].vOutputStates = {0x0002, 0x0100, 0x0102};
		EXPECT_TRUE(busy.IsOutputExited(0));
		EXPECT_FALSE(busy.IsOutputExited(1));
		EXPECT_TRUE(busy.IsOutputExited(2));

		// Only promoted slots have an index.
		unit.record.mPromotedVariables.emplace(CommandSlotKey{&unit.command, 1}, 3);
		unit.record.mPromotedDelegates.emplace(CommandSlotKey{&unit.command, 0}, 0);
		EXPECT_EQ(unit.record.FindPromotedVariableIndex({&unit.command, 1}), 3u);
		EXPECT_EQ(unit.record.FindPromotedVariableIndex({&unit.command, 0}), 255u);
		EXPECT_EQ(unit.record.FindPromotedDelegateIndex({&unit.command, 0}), 0u);
		EXPECT_EQ(unit.record.FindPromotedDelegateIndex({&unit.command, 1}), 255u);

		const std::optional<core::ConstVariableView> constant = busy.QueryAttributeValue(0);
		ASSERT_TRUE(constant.has_value());
		EXPECT_EQ(constant->GetDataPointer(), &unit.seven);
	}

	TEST(CompilationErrorContextTest, ReportsLandAtTheCommandOrItsPin)
	{
		CheckedUnit unit;
		const impl::BaseCommandState state;
		const CompilationErrorContext context(unit.command, unit.record, state);
		context.ReportCompileError(CompileError::InvalidDataValue, u"no pin");
		context.ReportCompileError(CompileError::InvalidDataValue, CompilerMessage::Pin{3, 2}, u"a return");
		context.ReportCompileWarning(CompileWarning::WrongConfiguration, u"careful");
		ASSERT_EQ(unit.received.size(), 3u);
		EXPECT_EQ(unit.received[0].GetPin(), (CompilerMessage::Pin{6, 255}));
		EXPECT_EQ(unit.received[0].GetText(), sys::WStringView(u"Invalid data value: no pin (at 'Check' (40))"));
		EXPECT_EQ(unit.received[1].GetPin(), (CompilerMessage::Pin{3, 2}));
		EXPECT_EQ(unit.received[1].GetCommandId(), 40u);
		EXPECT_FALSE(unit.received[2].IsError());
		EXPECT_TRUE(unit.record.messages.HasErrors());
	}

	TEST(CompilationErrorContextTest, ANodeTypesOwnCheckReportsThroughTheUnit)
	{
		CheckedUnit unit;
		const std::int32_t negative = -3;
		unit.command.SetLinks({.id = 6, .entry = &unit.entry, .declaration = &unit.declaration, .fullDeclaration = &unit.declaration, .vAttributeValues = {{&negative, INT}}});
		const impl::BaseCommandState state;
		CompilationErrorContext context(unit.command, unit.record, state);
		unit.entry.CheckCustomCompileErrors(context);
		ASSERT_EQ(unit.received.size(), 1u);
		EXPECT_EQ(unit.received[0].GetText(), sys::WStringView(u"Invalid attribute value: must not be negative (at 0-slot 'attribute' for command 'Check' (40))"));
		EXPECT_EQ(formatMessageNumber(unit.received[0]), u"E0002");
	}

	TEST(CompilationErrorContextTest, TextsOfObjectsAndTypes)
	{
		CheckedUnit unit;
		const impl::BaseCommandState state;
		const CompilationErrorContext context(unit.command, unit.record, state);
		EXPECT_TRUE(CompilationErrorContext::ObjectTypeToString(254).IsEmpty());
		EXPECT_EQ(CompilationErrorContext::TypeIdToString(INT), core::BaseTypeRegistry::TypeIdToString(INT));

		// Each text stays readable while the unit is compiled, also after later ones.
		const sys::WStringView first = context.ObjectToString(core::Object());
		const std::u16string expected(first);
		for (int i = 0; i < 64; ++i)
			(void)context.ObjectToString(core::Object());
		EXPECT_EQ(first, sys::WStringView(expected));
		EXPECT_EQ(expected, core::objectToString(core::Object()));
	}

	TEST(CommandStatusDataTest, NodeAndPinMessages)
	{
		CommandStatusData::PinMessageLists pins;
		pins[static_cast<std::size_t>(PinType::Return)].PushBack({1, {0x11, u"first"}});
		pins[static_cast<std::size_t>(PinType::Return)].PushBack({3, {0x33, u"third"}});
		CommandStatusData withPins(std::nullopt, std::move(pins), 4, 5);
		EXPECT_FALSE(withPins.HasMessage());
		EXPECT_TRUE(withPins.HasPinMessage());
		EXPECT_EQ(withPins.TryGetPinMessage(PinType::Return, 2), nullptr);
		EXPECT_EQ(withPins.TryGetPinMessage(PinType::Attribute, 3), nullptr);
		ASSERT_NE(withPins.TryGetPinMessage(PinType::Return, 3), nullptr);
		EXPECT_EQ(withPins.TryGetPinMessage(PinType::Return, 3)->text, u"third");

		const CommandStatusData moved(std::move(withPins));
		EXPECT_EQ(moved.TryGetPinMessage(PinType::Return, 1)->header, 0x11u);
		EXPECT_EQ(moved.GetFirstByte(), 4u);
		EXPECT_EQ(moved.GetSecondByte(), 5u);

		const CommandStatusData nodeOnly(CommandStatusMessage{0, u"node"}, {}, 0, 0);
		EXPECT_TRUE(nodeOnly.HasMessage());
		EXPECT_FALSE(nodeOnly.HasPinMessage());
	}

	TEST(CommandStatusDataTest, ANodeKeepsItsLastStatus)
	{
		const auto entry = TestEntry::MakeFixed(Declaration::CreateConst(u"Status", {}, {}));
		const sys::Pointer<Command> command = makeCommand(*entry);
		std::vector<const CommandStatusData*> seen;
		command->onStatusChanged = [&seen](const CommandStatusData* status) { seen.push_back(status); };
		EXPECT_EQ(command->GetStatus(), nullptr);

		command->NotifyStatusChanged(CommandStatusData(CommandStatusMessage{1, u"broken"}, {}, 0, 0));
		ASSERT_NE(command->GetStatus(), nullptr);
		EXPECT_EQ(command->GetStatus()->GetMessage()->text, u"broken");
		command->NotifyStatusChanged(std::nullopt);
		EXPECT_EQ(command->GetStatus(), nullptr);
		ASSERT_EQ(seen.size(), 2u);
		EXPECT_NE(seen[0], nullptr);
		EXPECT_EQ(seen[1], nullptr);
	}
}
