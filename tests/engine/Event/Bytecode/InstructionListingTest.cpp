// Listing lines of instructions and the line-to-node map the listing keeps.

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/CDataEntries.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/SourceLineMapping.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::string listInstruction(const BaseInstruction& instruction)
		{
			BytecodeFormatStream listing;
			instruction.Format(listing);
			return listing.Format();
		}

		InstructionSourceList listingSources(std::uint32_t uid)
		{
			InstructionSourceList sources;
			sources.PushBack(InstructionCommandSourceMapping{u"Node", uid, 0});
			return sources;
		}
	}

	TEST(InstructionListing, LinesOfInstructions)
	{
		vl::test::registerInstructionTestTypes();
		struct Case
		{
			const char* what;
			std::function<sys::Pointer<BaseInstruction>()> make;
			std::string text;
		};
		const std::vector<Case> cases = {
			{"name alone", [] { return sys::Pointer<BaseInstruction>(new InvokeDelegateInstruction()); }, "\t\tInvokeDelegate\n"},
			{"frame slot", [] { return sys::Pointer<BaseInstruction>(new StoreByteInstruction(TargetLocation(LocalLocation(16, LocalLocation::NO_IDENTITY, LocalLocation::FIXED)))); },
			 "\t\tStoreByte           %rbp-16\n"},
			{"initialising copy", [] { return sys::Pointer<BaseInstruction>(new CopyObjectInstruction(vl::test::thingType(), true)); },
			 "\t\tCopyObject          [INIT](InstrThing)\n"},
			{"plain copy", [] { return sys::Pointer<BaseInstruction>(new CopyObjectInstruction(vl::test::thingType(), false)); },
			 "\t\tCopyObject          (InstrThing)\n"},
			{"raw null object", [] { return sys::Pointer<BaseInstruction>(new PushObjectValueInstruction(nullptr, core::NO_SPECIFIC_TYPE)); },
			 "\t\tPushObjectConst     0x0000000000000000(RAW)\n"},
			{"float 3", [] { return sys::Pointer<BaseInstruction>(new PushFloatConstInstruction(3.0f)); }, "\t\tPushFloatConst      3.0\n"},
			{"float 0.1", [] { return sys::Pointer<BaseInstruction>(new PushFloatConstInstruction(0.1f)); }, "\t\tPushFloatConst      0.1\n"},
			{"negative float", [] { return sys::Pointer<BaseInstruction>(new PushFloatConstInstruction(-2.25f)); }, "\t\tPushFloatConst      -2.25\n"},
			{"byte", [] { return sys::Pointer<BaseInstruction>(new PushByteConstInstruction(200)); }, "\t\tPushByteConst       200\n"},
			{"negative int", [] { return sys::Pointer<BaseInstruction>(new PushIntConstInstruction(-7)); }, "\t\tPushIntConst        -7\n"},
			{"size", [] { return sys::Pointer<BaseInstruction>(new PopInstruction(8)); }, "\t\tPop                 8\n"},
			{"interleaved unwind", [] { return sys::Pointer<BaseInstruction>(new StackUnwindInstruction(nullptr, true, false)); },
			 "\t\tStackUnwind         [Interleaved], 0\n"},
			{"plain unwind", [] { return sys::Pointer<BaseInstruction>(new StackUnwindInstruction(nullptr, false, true)); },
			 "\t\tStackUnwind         1\n"},
			{"entry slot of this", [] { return sys::Pointer<BaseInstruction>(new IsEntryActiveInstruction(3, true)); },
			 "\t\tIsEntryActive       [This], 3\n"},
			{"16-byte value prints nothing", [] { return sys::Pointer<BaseInstruction>(new PushQwordConstInstruction(uint128_t{1, 2})); }, "\t\tPushQwordConst\n"},
		};
		for (const Case& c : cases)
			EXPECT_EQ(listInstruction(*c.make()), c.text) << c.what;
		EXPECT_EQ(impl::formatFloatText(0.125), "0.125");
		EXPECT_EQ(impl::formatFloatText(2.5), "2.5");
	}

	TEST(InstructionListing, TypedOperandsCastsAndCallForms)
	{
		vl::test::registerInstructionTestTypes();
		const vl::test::TestSymbols symbols;
		const TargetVariableLocation slot(LocalLocation(8, LocalLocation::NO_IDENTITY, LocalLocation::FIXED));
		const auto pairs = [] { return core::Variable::FromValue(sys::Vector<vl::test::Pair8, std::uint32_t>{vl::test::Pair8{1, 2}}); };
		struct Case
		{
			const char* what;
			std::function<sys::Pointer<BaseInstruction>()> make;
			std::string text;
		};
		const std::vector<Case> cases = {
			{"throwing cast", [&] { return sys::Pointer<BaseInstruction>(new TypeCastInstruction(symbols.enemy, true)); },
			 "\t\tTypeCast            [Throw][TypeInfo_InstrEnemy]\n"},
			{"plain owner cast", [&] { return sys::Pointer<BaseInstruction>(new TypeCastOwnerInstruction(symbols.enemy, false)); },
			 "\t\tTypeCastOwner       [TypeInfo_InstrEnemy]\n"},
			{"entry on an object", [&] { return sys::Pointer<BaseInstruction>(new CallInstruction(symbols.target, 0)); },
			 "\t\tCall                [Entry], InstrTarget\n"},
			{"entry on this", [&] { return sys::Pointer<BaseInstruction>(new CallInstruction(symbols.target, 1)); },
			 "\t\tCall                [Entry[This]], InstrTarget\n"},
			{"static entry", [&] { return sys::Pointer<BaseInstruction>(new CallInstruction(symbols.target, 2)); },
			 "\t\tCall                [Entry[Static]], InstrTarget\n"},
			{"script call", [&] { return sys::Pointer<BaseInstruction>(new CallInstruction(symbols.target, 3)); },
			 "\t\tCall                InstrTarget\n"},
			{"finalizer", [&] { return sys::Pointer<BaseInstruction>(new CallInstruction(symbols.target, 4)); },
			 "\t\tCall                [Finalizer], InstrTarget\n"},
			{"struct init", [&] { return sys::Pointer<BaseInstruction>(new InitStructInstruction(slot, vl::test::pairType())); },
			 "\t\tInitStruct          (InstrPair8), %rbp-8\n"},
			{"struct destroy", [&] { return sys::Pointer<BaseInstruction>(new DestroyStructInstruction(slot, vl::test::pairType())); },
			 "\t\tDestroyStruct       (InstrPair8), %rbp-8\n"},
			{"object release", [&] { return sys::Pointer<BaseInstruction>(new DestroyObjectInstruction(slot, vl::test::thingType())); },
			 "\t\tDestroyObject       (InstrThing), %rbp-8\n"},
			{"raw pointer release", [&] { return sys::Pointer<BaseInstruction>(new DestroyObjectInstruction(slot, core::NO_SPECIFIC_TYPE)); },
			 "\t\tDestroyObject       (RAW), %rbp-8\n"},
			{"struct by value", [] { return sys::Pointer<BaseInstruction>(new PushStructValueInstruction(core::Variable::FromValue(vl::test::Pair8{3, -4}))); },
			 "\t\tPushStructConst     {X=3,Y=-4}InstrPair8\n"},
			{"struct table", [&] { return sys::Pointer<BaseInstruction>(new LoadTableStructInstruction(sys::makePointer<ValuesCDataEntry>(pairs(), true))); },
			 "\t\tLoadTableStruct     (InstrPair8), .CTABLE0\nCData:\n\t.CTABLE0:\n\t\t.InstrPair8 {X=1,Y=2}\n"},
		};
		for (const Case& c : cases)
			EXPECT_EQ(listInstruction(*c.make()), c.text) << c.what;
	}

	TEST(InstructionListing, ConstantSectionListsEveryElement)
	{
		vl::test::registerInstructionTestTypes();
		// Member lines name their types as the engine registers them.
		if (core::BaseTypeRegistry::TypeIdFromString(u"Int") == core::TypeId::Empty())
			core::BaseTypeRegistry::RegisterType(u"Int", core::TypeId(core::VariableType::Int));
		sys::Pointer<Label> target(new Label());
		const Label& targetRef = *target;
		InstructionList code;
		code.PushBack(sys::Pointer<BaseInstruction>(new PlaceLabelInstruction(std::move(target))));
		code.PushBack(sys::Pointer<BaseInstruction>(new PushIntArrayValueInstruction(ArrayCDataEntry<std::int32_t>({1, -2}))));
		code.PushBack(sys::Pointer<BaseInstruction>(new LoadTableFloatInstruction(TableCDataEntry<float>({0.5f}))));
		code.PushBack(sys::Pointer<BaseInstruction>(new PushByteArrayValueInstruction(ArrayCDataEntry<std::uint8_t>({255}))));
		code.PushBack(sys::Pointer<BaseInstruction>(new LoadTableStringInstruction(TableCDataEntry<std::u16string>({u"a b", u""}))));
		code.PushBack(sys::Pointer<BaseInstruction>(new PushStructArrayValueInstruction(
			sys::makePointer<ValuesCDataEntry>(core::Variable::FromValue(sys::Vector<vl::test::Pair8, std::uint32_t>{vl::test::Pair8{1, 2}}), false))));
		code.PushBack(sys::Pointer<BaseInstruction>(new PushStructValueInstruction(core::Variable::FromValue(vl::test::Wide24{1, 2, 3, 4, 5, -6}))));
		code.PushBack(sys::Pointer<BaseInstruction>(new JumpTableInstruction(JumpTableCDataEntry({&targetRef, &targetRef}))));
		BytecodeFormatStream listing;
		for (const auto& instruction : code)
			instruction->Format(listing);
		EXPECT_EQ(listing.Format(), ".L0:\n"
									"\t\tPushArrayConst      .CARRAY0\n"
									"\t\tLoadTableFloat      .CTABLE0\n"
									"\t\tPushArrayConst      .CARRAY1\n"
									"\t\tLoadTableString     .CTABLE1\n"
									"\t\tPushArrayConst      .CARRAY2\n"
									"\t\tPushStructConst     .CSTRUCT0\n"
									"\t\tJumpTable           .JTABLE0\n"
									"CData:\n"
									"\t.CARRAY0:\n\t\t.Int 1\n\t\t.Int -2\n"
									"\t.CTABLE0:\n\t\t.Float 0.5\n"
									"\t.CARRAY1:\n\t\t.Byte 255\n"
									"\t.CTABLE1:\n\t\t.String \"a b\"\n\t\t.String \"\"\n"
									"\t.CARRAY2:\n\t\t.InstrPair8 {X=1,Y=2}\n"
									"\t.CSTRUCT0:\n\t\t.Int 1\n\t\t.Int 2\n\t\t.Int 3\n\t\t.Int 4\n\t\t.Int 5\n\t\t.Int -6\n"
									"\t.JTABLE0:\n\t\t.address .L0\n\t\t.address .L0\n");
	}

	TEST(InstructionListing, FrameOfLabelsAndConstantsKeepsTheLineMapInStep)
	{
		sys::Pointer<Label> target(new Label());
		const Label& targetRef = *target;
		InstructionList code;
		code.PushBack(sys::Pointer<BaseInstruction>(new JumpInstruction(targetRef)));
		code.PushBack(sys::Pointer<BaseInstruction>(new PushStringValueInstruction(StringCDataEntry(u"hi"))));
		code.PushBack(sys::Pointer<BaseInstruction>(new PushStringValueInstruction(StringCDataEntry(u"hi"))));
		code.PushBack(sys::Pointer<BaseInstruction>(new PushStringValueInstruction(StringCDataEntry(u"other"))));
		code.PushBack(sys::Pointer<BaseInstruction>(new PlaceLabelInstruction(std::move(target))));
		code.PushBack(sys::Pointer<BaseInstruction>(new InvokeDelegateInstruction()));
		code[1]->SetSource(listingSources(11));
		code[2]->SetSource(listingSources(12));
		code[5]->SetSource(listingSources(11));

		SourceLineMapping mapping;
		mapping.NextLine(); // cleared by the listing
		BytecodeFormatStream listing(mapping);
		listing.SetSourceScope(SourceScope{u"Game.Player::Update", 1, 0, 0});
		listing.WriteHeader("Game.Player::Update:\n\tLocalVariableSize: 0\n\tBytecode:\n");
		for (const auto& instruction : code)
			instruction->Format(listing);
		const std::string text = listing.Format();
		EXPECT_EQ(text, "Game.Player::Update:\n\tLocalVariableSize: 0\n\tBytecode:\n"
						"\t\tJump                .L0\n"
						"\t\tPushString          .CSTRING0\n"
						"\t\tPushString          .CSTRING0\n"
						"\t\tPushString          .CSTRING1\n"
						".L0:\n"
						"\t\tInvokeDelegate\n"
						"CData:\n"
						"\t.CSTRING0:\n"
						"\t\t.String \"hi\"\n"
						"\t.CSTRING1:\n"
						"\t\t.String \"other\"\n");

		// One map line per text line, plus the open one at the end.
		ASSERT_EQ(mapping.GetLineCount(), 15u);
		EXPECT_EQ(mapping.GetCommandForLine(15), nullptr);
		const auto uidOf = [&](std::uint32_t line) {
			const SourceLineMappingEntry* entry = mapping.GetCommandForLine(line);
			return entry->sources.Size() == 0 ? 0u : entry->sources[0].sourceUID;
		};
		EXPECT_EQ(uidOf(3), 0u);
		EXPECT_EQ(uidOf(4), 11u);
		EXPECT_EQ(uidOf(5), 12u);
		EXPECT_EQ(uidOf(7), 0u);
		EXPECT_EQ(uidOf(8), 11u);
		EXPECT_EQ(mapping.GetCommandForLine(8)->scope.frameType, 1u);
		// The shared constant gathered both nodes once each; its line carries them.
		EXPECT_EQ(uidOf(10), 11u);
		EXPECT_EQ(mapping.GetCommandForLine(10)->sources.Size(), 2u);
		EXPECT_EQ(mapping.GetCommandForLine(11)->sources.Size(), 2u); // its element line too
		EXPECT_EQ(uidOf(12), 0u); // "other" came from an instruction without sources
		EXPECT_EQ(uidOf(13), 0u);
	}

	TEST(SourceLineMapping, ClearedMapAndConstantSources)
	{
		SourceLineMapping mapping;
		ASSERT_NE(mapping.GetCommandForLine(0), nullptr);
		EXPECT_EQ(mapping.GetCommandForLine(0)->scope.frameType, 3u);
		EXPECT_EQ(mapping.GetCommandForLine(1), nullptr);

		const StringCDataEntry constant(u"x");
		const InstructionSourceList sources = listingSources(5);
		mapping.AddCDataMapping(constant, {sources.Data(), sources.Size()});
		mapping.AddCDataMapping(constant, {sources.Data(), sources.Size()});
		EXPECT_EQ(mapping.GetSourcesForCData(constant).Size(), 1u);
		const StringCDataEntry unknown(u"y");
		EXPECT_THROW(mapping.GetSourcesForCData(unknown), std::out_of_range);
	}

	TEST(SourceScope, NamesSplitByCallType)
	{
		struct Case
		{
			const char16_t* name;
			std::uint8_t callType;
			const char16_t* block;
			const char16_t* instance;
			const char16_t* method;
		};
		const Case cases[] = {
			{u"Game.Player::Update", 0, u"Game", u"Player", u"Update"},
			{u"Game", 0, u"Game", u"", u""},
			{u"Game.Player::Get<Int>", 0, u"Game", u"Player", u"Get"},
			{u"G.P::ABCDEFGHIJ", 1, u"G", u"P", u""},
			{u"G.P::ABCDEFGHI", 1, u"G", u"P", u"ABCDEFGHI"},
			{u"G.P::RunABCDEFGHIJKLMNOPQR_12", 2, u"G", u"P", u"Run"},
		};
		for (const Case& c : cases)
		{
			const SourceScope::Data data = SourceScope{c.name, 1, 0, c.callType}.GetData();
			EXPECT_EQ(std::u16string(data.blockName.Data(), data.blockName.Size()), c.block);
			EXPECT_EQ(std::u16string(data.instanceName.Data(), data.instanceName.Size()), c.instance);
			EXPECT_EQ(std::u16string(data.methodName.Data(), data.methodName.Size()), c.method);
		}
	}
}
