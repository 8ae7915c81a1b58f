// Programs of the value, arithmetic, comparison, conversion and jump
// instructions, compiled into machine code and started through the
// interpreter. Each program leaves its results in the current object and
// the stack balanced.

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;

		// The current object of every program: 64 bytes that start as 0xAB.
		using ValueObject = std::array<std::uint8_t, 64>;

		struct ValueCase
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> write;
			// The object's first 4-byte words after the run.
			std::vector<std::uint32_t> words;
		};

		std::uint32_t bitsOf(float value)
		{
			std::uint32_t bits;
			std::memcpy(&bits, &value, 4);
			return bits;
		}

		std::uint32_t word(const ValueObject& object, std::uint32_t index)
		{
			std::uint32_t value;
			std::memcpy(&value, object.data() + index * 4, 4);
			return value;
		}

		TargetLocation self(std::uint32_t offset)
		{
			return TargetLocation(ThisLocation{offset});
		}

		TargetLocation local(std::int32_t offset)
		{
			return TargetLocation(LocalLocation(offset, 0, LocalLocation::FIXED));
		}

		// Runs the program on `object` through Start; checks that it finished
		// and left the primary stack where it was.
		void runValueProgram(const std::function<void(BytecodeGenerator&)>& write, void* object, float dt = 0.25f)
		{
			BytecodeGenerator writer;
			write(writer);
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"ValueProgram", writer);
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), dt, object));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}

		void storeWords(BytecodeGenerator& writer, std::uint32_t count)
		{
			for (std::uint32_t index = 0; index < count; ++index)
				writer.WriteStoreWord(self(index * 4));
		}

		void binary(BytecodeGenerator& writer, std::int32_t a, std::int32_t b, void (BytecodeGenerator::*operation)())
		{
			writer.WritePushIntConst(a);
			writer.WritePushIntConst(b);
			(writer.*operation)();
			writer.WriteStoreWord(self(0));
		}

		void binaryFloat(BytecodeGenerator& writer, float a, float b, void (BytecodeGenerator::*operation)())
		{
			writer.WritePushFloatConst(a);
			writer.WritePushFloatConst(b);
			(writer.*operation)();
			writer.WriteStoreWord(self(0));
		}

		void unaryFloat(BytecodeGenerator& writer, float a, void (BytecodeGenerator::*operation)())
		{
			writer.WritePushFloatConst(a);
			(writer.*operation)();
			writer.WriteStoreWord(self(0));
		}

		constexpr std::uint32_t Filler = 0xABABABAB;
		constexpr auto IntMin = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());

		const std::vector<ValueCase>& stackCases()
		{
			static const std::vector<ValueCase> cases = {
				{"PushByteConst widens", [](BytecodeGenerator& w) { w.WritePushByteConst(0xFF); w.WriteStoreWord(self(0)); }, {255}},
				{"LoadByte zero-extends", [](BytecodeGenerator& w) { w.WriteLoadByte(self(8)); w.WriteStoreWord(self(0)); }, {0xAB, Filler, Filler}},
				{"Pop 4 and 8", [](BytecodeGenerator& w) {
					 w.WritePushIntConst(1); w.WritePushIntConst(2); w.WritePop(4);
					 w.WritePushDwordConst(5); w.WritePop(8); w.WriteStoreWord(self(0)); }, {1}},
				{"Pop of other sizes", [](BytecodeGenerator& w) {
					 w.WritePushIntConst(9); w.WritePushIntConst(1); w.WritePushIntConst(2); w.WritePushIntConst(3);
					 w.WritePop(12); w.WriteStoreWord(self(0)); }, {9}},
				{"Dup 4", [](BytecodeGenerator& w) { w.WritePushIntConst(7); w.WriteDup(4); storeWords(w, 2); }, {7, 7}},
				{"Dup 8", [](BytecodeGenerator& w) { w.WritePushDwordConst(0x0000000200000001); w.WriteDup(8); storeWords(w, 4); }, {1, 2, 1, 2}},
				{"Dup 16", [](BytecodeGenerator& w) { w.WritePushQwordConst({0x0000000200000001, 0x0000000400000003}); w.WriteDup(16); storeWords(w, 8); },
				 {1, 2, 3, 4, 1, 2, 3, 4}},
				{"Dup 12", [](BytecodeGenerator& w) {
					 w.WritePushIntConst(1); w.WritePushIntConst(2); w.WritePushIntConst(3); w.WriteDup(12); storeWords(w, 6); },
				 {3, 2, 1, 3, 2, 1}},
				{"AddSpace then Pop", [](BytecodeGenerator& w) { w.WritePushIntConst(5); w.WriteAddSpace(8); w.WritePop(8); w.WriteStoreWord(self(0)); }, {5}},
				{"CopyDwordToTop", [](BytecodeGenerator& w) {
					 w.WritePushDwordConst(0x0000000B0000000A); w.WritePushIntConst(3); w.WriteCopyDwordToTop(4);
					 w.WriteStoreDword(self(0)); w.WriteStoreWord(self(8)); w.WriteStoreDword(self(12)); }, {10, 11, 3, 10, 11}},
				{"MoveDwordToTop", [](BytecodeGenerator& w) {
					 w.WritePushDwordConst(0x0000000B0000000A); w.WritePushIntConst(3); w.WriteMoveDwordToTop(4);
					 w.WriteStoreDword(self(0)); w.WriteStoreWord(self(8)); }, {10, 11, 3}},
				{"SwapWord", [](BytecodeGenerator& w) { w.WritePushIntConst(2); w.WritePushIntConst(1); w.WriteSwapWord(); storeWords(w, 2); }, {2, 1}},
				{"SwapDword", [](BytecodeGenerator& w) {
					 w.WritePushDwordConst(2); w.WritePushDwordConst(1); w.WriteSwapDword(); w.WriteStoreDword(self(0)); w.WriteStoreDword(self(8)); },
				 {2, 0, 1, 0}},
				{"SetFrame, a local of the new frame, RestoreFrame", [](BytecodeGenerator& w) {
					 w.WritePushIntConst(3); w.WriteSetFrame(); w.WriteLoadWord(local(-8)); w.WriteStoreWord(self(0));
					 w.WriteRestoreFrame(); w.WritePop(4); }, {3}},
				{"local store and load", [](BytecodeGenerator& w) {
					 w.WriteAddSpace(8); w.WritePushIntConst(42); w.WriteStoreWord(local(8)); w.WriteLoadWord(local(8));
					 w.WriteStoreWord(self(0)); w.WritePop(8); }, {42}},
				{"indirect store and load", [](BytecodeGenerator& w) {
					 w.WriteLoadAsRef(self(8)); w.WritePushIntConst(77); w.WriteStoreWord(TargetLocation(IndirectLocation{4}));
					 w.WriteLoadAsRef(self(8)); w.WriteLoadWord(TargetLocation(IndirectLocation{4})); w.WriteStoreWord(self(0)); },
				 {77, Filler, Filler, 77}},
				{"Qword store and load", [](BytecodeGenerator& w) {
					 w.WritePushQwordConst({0x0000000200000001, 0x0000000400000003}); w.WriteStoreQword(self(16));
					 w.WriteLoadQword(self(16)); w.WriteStoreQword(self(0)); }, {1, 2, 3, 4, 1, 2, 3, 4}},
				{"InitQword and InitByte", [](BytecodeGenerator& w) {
					 w.WriteInitQword(TargetVariableLocation(ThisLocation{0})); w.WriteInitByte(TargetVariableLocation(ThisLocation{17})); },
				 {0, 0, 0, 0, 0xABAB00AB, Filler}},
				{"StoreByte writes one byte", [](BytecodeGenerator& w) { w.WritePushIntConst(0x1234); w.WriteStoreByte(self(1)); }, {0xABAB34AB}},
				{"CopyByte and CopyWord", [](BytecodeGenerator& w) {
					 w.WriteLoadAsRef(self(2)); w.WritePushIntConst(0x1234); w.WriteCopyByte();
					 w.WriteLoadAsRef(self(4)); w.WritePushIntConst(99); w.WriteCopyWord(); }, {0xAB34ABAB, 99}},
				{"CopyQword", [](BytecodeGenerator& w) {
					 w.WriteLoadAsRef(self(0)); w.WritePushQwordConst({0x0000000200000001, 0x0000000400000003}); w.WriteCopyQword(); },
				 {1, 2, 3, 4, Filler}},
				{"ReadByte, ReadWord, ReadDword, ReadQword", [](BytecodeGenerator& w) {
					 w.WritePushQwordConst({0x0000000200000081, 0x0000000400000003}); w.WriteStoreQword(self(16));
					 w.WriteLoadAsRef(self(16)); w.WriteReadByte(); w.WriteStoreWord(self(0));
					 w.WriteLoadAsRef(self(20)); w.WriteReadWord(); w.WriteStoreWord(self(4));
					 w.WriteLoadAsRef(self(24)); w.WriteReadDword(); w.WriteStoreDword(self(8));
					 w.WriteLoadAsRef(self(16)); w.WriteReadQword(); w.WriteStoreQword(self(32)); },
				 {0x81, 2, 3, 4, 0x81, 2, 3, 4, 0x81, 2, 3, 4}},
				{"reads through an address held or already on the stack", [](BytecodeGenerator& w) {
					 w.WritePushQwordConst({0x0000000200000081, 0x0000000400000003}); w.WriteStoreQword(self(16));
					 w.WriteLoadAsRef(self(16)); w.WriteLoadAsRef(self(20)); w.WriteReadWord(); w.WriteStoreWord(self(4));
					 w.WriteReadByte(); w.WriteStoreWord(self(0));
					 w.WriteLoadAsRef(self(16)); w.WriteLoadAsRef(self(24)); w.WriteStoreDword(self(40)); w.WriteReadQword(); w.WriteStoreQword(self(24));
					 w.WriteLoadDword(self(40)); w.WriteReadWord(); w.WriteStoreWord(self(8)); },
				 {0x81, 2, 0x81, Filler, 0x81, 2, 0x81, 2, 3, 4}},
				{"read, change and copy back through one address", [](BytecodeGenerator& w) {
					 w.WritePushIntConst(40); w.WriteStoreWord(self(0));
					 w.WriteLoadAsRef(self(0)); w.WriteDup(8); w.WriteReadWord(); w.WritePushIntConst(2); w.WriteAddInt(); w.WriteCopyWord();
					 w.WriteLoadAsRef(self(0)); w.WriteDup(8); w.WriteReadWord(); w.WriteLoadWord(self(0)); w.WriteAddInt(); w.WriteCopyWord(); },
				 {84}},
				{"Dup of a comparison, a byte result and a word pushed right before", [](BytecodeGenerator& w) {
					 w.WritePushIntConst(-1); w.WritePushIntConst(1); w.WriteLessWord(); w.WriteDup(4); storeWords(w, 2);
					 w.WritePushQwordConst({0xFFFFFFFFFFFFFFFF, 6}); w.WritePushQwordConst({0xFFFFFFFFFFFFFFFF, 6}); w.WriteEqualsQword(); w.WriteDup(4);
					 w.WriteStoreWord(self(8)); w.WriteStoreWord(self(12));
					 w.WritePushIntConst(-7); w.WriteDup(4); w.WriteAddInt(); w.WriteStoreWord(self(16)); },
				 {1, 1, 1, 1, static_cast<std::uint32_t>(-14)}},
				{"LoadDt", [](BytecodeGenerator& w) { w.WriteLoadDt(); w.WriteStoreWord(self(0)); }, {bitsOf(0.25f)}},
			};
			return cases;
		}

		const std::vector<ValueCase>& computingCases()
		{
			using G = BytecodeGenerator;
			static const std::vector<ValueCase> cases = {
				{"SubInt 3, 5", [](G& w) { binary(w, 3, 5, &G::WriteSubInt); }, {static_cast<std::uint32_t>(-2)}},
				{"AddInt wraps", [](G& w) { binary(w, 2147483647, 1, &G::WriteAddInt); }, {IntMin}},
				{"MulInt", [](G& w) { binary(w, -6, 7, &G::WriteMulInt); }, {static_cast<std::uint32_t>(-42)}},
				{"XorInt", [](G& w) { binary(w, 0x0F0F, 0x00FF, &G::WriteXorInt); }, {0x0FF0}},
				{"DivInt 7 / -2", [](G& w) { binary(w, 7, -2, &G::WriteDivInt); }, {static_cast<std::uint32_t>(-3)}},
				{"DivInt -2147483648 / 2", [](G& w) { binary(w, std::numeric_limits<std::int32_t>::min(), 2, &G::WriteDivInt); },
				 {static_cast<std::uint32_t>(-1073741824)}},
				{"ModInt 7 mod -2", [](G& w) { binary(w, 7, -2, &G::WriteModInt); }, {1}},
				{"ModInt -7 mod 2", [](G& w) { binary(w, -7, 2, &G::WriteModInt); }, {static_cast<std::uint32_t>(-1)}},
				{"AddFloat", [](G& w) { binaryFloat(w, 1.5f, 2.25f, &G::WriteAddFloat); }, {bitsOf(3.75f)}},
				{"SubFloat", [](G& w) { binaryFloat(w, 1.5f, 2.25f, &G::WriteSubFloat); }, {bitsOf(-0.75f)}},
				{"MulFloat", [](G& w) { binaryFloat(w, 1.5f, -2.0f, &G::WriteMulFloat); }, {bitsOf(-3.0f)}},
				{"DivFloat by zero", [](G& w) { binaryFloat(w, 1.0f, 0.0f, &G::WriteDivFloat); }, {bitsOf(std::numeric_limits<float>::infinity())}},
				{"ModFloat 5.5 mod 2", [](G& w) { binaryFloat(w, 5.5f, 2.0f, &G::WriteModFloat); }, {bitsOf(1.5f)}},
				{"ModFloat keeps the left sign", [](G& w) { binaryFloat(w, -5.5f, 2.0f, &G::WriteModFloat); }, {bitsOf(-1.5f)}},
				{"FloatToInt 2.9", [](G& w) { unaryFloat(w, 2.9f, &G::WriteFloatToInt); }, {2}},
				{"FloatToInt -2.9", [](G& w) { unaryFloat(w, -2.9f, &G::WriteFloatToInt); }, {static_cast<std::uint32_t>(-2)}},
				{"FloatToInt 3.0e9", [](G& w) { unaryFloat(w, 3.0e9f, &G::WriteFloatToInt); }, {IntMin}},
				{"FloatToInt NaN", [](G& w) { unaryFloat(w, std::numeric_limits<float>::quiet_NaN(), &G::WriteFloatToInt); }, {IntMin}},
				{"IntToFloat", [](G& w) { w.WritePushIntConst(-3); w.WriteIntToFloat(); w.WriteStoreWord(self(0)); }, {bitsOf(-3.0f)}},
				{"LessWord -1 < 1", [](G& w) { binary(w, -1, 1, &G::WriteLessWord); }, {1}},
				{"LessEqualsWord", [](G& w) { binary(w, 2, 1, &G::WriteLessEqualsWord); }, {0}},
				{"GreaterWord", [](G& w) { binary(w, 2, -1, &G::WriteGreaterWord); }, {1}},
				{"GreaterEqualsWord", [](G& w) { binary(w, 1, 1, &G::WriteGreaterEqualsWord); }, {1}},
				{"EqualsWord", [](G& w) { binary(w, 4, 4, &G::WriteEqualsWord); }, {1}},
				{"NotEqualsWord", [](G& w) { binary(w, 4, 4, &G::WriteNotEqualsWord); }, {0}},
				{"EqualsDword on the high half", [](G& w) {
					 w.WritePushDwordConst(0x100000001); w.WritePushDwordConst(0x200000001); w.WriteEqualsDword(); w.WriteStoreWord(self(0)); }, {0}},
				{"EqualsQword of equal values", [](G& w) {
					 w.WritePushQwordConst({5, 6}); w.WritePushQwordConst({5, 6}); w.WriteEqualsQword(); w.WriteStoreWord(self(0)); }, {1}},
				{"EqualsQword differing in the last byte", [](G& w) {
					 w.WritePushQwordConst({5, 6}); w.WritePushQwordConst({5, 0x0100000000000006}); w.WriteEqualsQword(); w.WriteStoreWord(self(0)); },
				 {0}},
				{"NotEqualsQword", [](G& w) {
					 w.WritePushQwordConst({5, 6}); w.WritePushQwordConst({7, 6}); w.WriteNotEqualsQword(); w.WriteStoreWord(self(0)); }, {1}},
				{"a comparison read back through its low byte", [](G& w) { binary(w, -1, 1, &G::WriteLessWord); w.WriteLoadByte(self(0)); w.WriteStoreWord(self(4)); },
				 {1, 1}},
				{"InvertBool", [](G& w) {
					 w.WritePushByteConst(1); w.WriteInvertBool(); w.WriteStoreWord(self(0));
					 w.WritePushByteConst(0); w.WriteInvertBool(); w.WriteStoreWord(self(4)); }, {0, 1}},
				{"IncrementInt and DecrementInt through an address", [](G& w) {
					 w.WritePushIntConst(10); w.WriteStoreWord(self(0)); w.WriteLoadAsRef(self(0)); w.WriteIncrementInt();
					 w.WritePushIntConst(10); w.WriteStoreWord(self(4)); w.WriteLoadAsRef(self(4)); w.WriteDecrementInt(); }, {11, 9}},
				{"IncrementLocalInt", [](G& w) {
					 w.WriteAddSpace(4); w.WritePushIntConst(41); w.WriteStoreWord(local(4));
					 w.WriteIncrementLocalInt(LocalLocation(4, 0, LocalLocation::FIXED)); w.WriteLoadWord(local(4)); w.WriteStoreWord(self(0));
					 w.WriteDecrementLocalInt(LocalLocation(4, 0, LocalLocation::FIXED)); w.WriteLoadWord(local(4)); w.WriteStoreWord(self(4));
					 w.WritePop(4); }, {42, 41}},
			};
			return cases;
		}

		void runCases(const std::vector<ValueCase>& cases)
		{
			for (const ValueCase& valueCase : cases)
			{
				SCOPED_TRACE(valueCase.name);
				ValueObject object;
				object.fill(0xAB);
				runValueProgram(valueCase.write, object.data());
				for (std::uint32_t index = 0; index < valueCase.words.size(); ++index)
					EXPECT_EQ(word(object, index), valueCase.words[index]) << "word " << index;
			}
		}
	}

	TEST(JitValueProgram, ConstantStackAndLocationInstructions) { runCases(stackCases()); }

	TEST(JitValueProgram, ArithmeticComparisonAndConversionInstructions) { runCases(computingCases()); }

	TEST(JitValueProgram, StringEqualityComparesCodeUnits)
	{
		const core::String upper(u"Abc"), lower(u"abc"), same(u"abc"), empty, otherEmpty;
		const auto compare = [](const core::String& left, const core::String& right, bool equals)
		{
			ValueObject object;
			object.fill(0xAB);
			runValueProgram(
				[&](BytecodeGenerator& w)
				{
					w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(&left));
					w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(&right));
					if (equals)
						w.WriteEqualsString();
					else
						w.WriteNotEqualsString();
					w.WriteStoreWord(self(0));
				},
				object.data());
			return word(object, 0);
		};
		EXPECT_EQ(compare(upper, lower, true), 0u);
		EXPECT_EQ(compare(same, lower, true), 1u);
		EXPECT_EQ(compare(empty, otherEmpty, true), 1u);
		EXPECT_EQ(compare(upper, lower, false), 1u);
	}

	TEST(JitValueProgram, CurrentObjectIsLoadedStoredAndSwapped)
	{
		std::array<void*, 4> first{};
		std::array<void*, 4> second{};
		runValueProgram(
			[&](BytecodeGenerator& w)
			{
				w.WriteLoadThis();
				w.WriteStoreDword(self(0));
				// Current object becomes `second`; the old one is left on the stack.
				w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(second.data()));
				w.WriteSwapThis();
				w.WriteStoreDword(self(8));
				w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(first.data()));
				w.WriteStoreThis();
				w.WriteLoadThis();
				w.WriteStoreDword(self(16));
			},
			first.data());
		EXPECT_EQ(first[0], first.data());
		EXPECT_EQ(second[1], first.data());
		EXPECT_EQ(first[2], first.data());
	}

	TEST(JitValueProgram, StaticLocationsAddressTheirSection)
	{
		// Section 1 of the state's table; its variable at offset 8.
		const StaticSectionID section(1, u"Section");
		const StaticVariableOffset variable(section, 8, u"Value");
		std::array<std::uint32_t, 8> sectionData{};
		StaticSectionObject* sections[2] = {nullptr, reinterpret_cast<StaticSectionObject*>(sectionData.data())};

		BytecodeGenerator writer;
		writer.WritePushIntConst(31);
		writer.WriteStoreWord(TargetLocation(StaticLocation{&variable, 4}));
		writer.WriteLoadWord(TargetLocation(StaticLocation{&variable, 4}));
		writer.WritePushIntConst(1);
		writer.WriteAddInt();
		writer.WriteStoreWord(TargetLocation(StaticLocation{&variable, 0}));
		writer.WriteReturn();
		JitProgram program;
		const IntermediateEntryFrame& frame = program.Add(u"Statics", writer);
		program.Compile();

		test::ScriptStack script;
		script.Push<std::uint64_t>(0);
		script.state.pFrame = script.state.pEntryFrame = script.stack.GetPosition();
		script.state.ppStaticSections = sections;
		EXPECT_FALSE(program.Entry(frame)(&script.state));
		EXPECT_EQ(sectionData[3], 31u);
		EXPECT_EQ(sectionData[2], 32u);
		EXPECT_EQ(script.Depth(), 0u);
	}

	TEST(JitValueProgram, JumpsBranchAndInspect)
	{
		ValueObject object;
		object.fill(0xAB);
		runValueProgram(
			[](BytecodeGenerator& w)
			{
				// JumpIf on 0 falls through, on 5 jumps; the condition is gone either way.
				w.WritePushIntConst(0);
				sys::Pointer<Label> notTaken = w.BeginWriteJumpIf();
				w.WritePushIntConst(1);
				w.WriteStoreWord(self(0));
				w.PlaceLabel(std::move(notTaken));
				w.WritePushIntConst(5);
				sys::Pointer<Label> taken = w.BeginWriteJumpIf();
				w.WritePushIntConst(2);
				w.WriteStoreWord(self(0));
				w.PlaceLabel(std::move(taken));
				// JumpIfInspectNull on 0 jumps with the 0 still there; on 7 it falls through with the 7 popped.
				sys::Pointer<Label> inspectTarget = w.AddFutureLabel(false);
				w.WritePushIntConst(7);
				w.WritePushIntConst(0);
				w.WriteJumpIfInspectNull(*inspectTarget);
				w.WritePushIntConst(3);
				w.WriteStoreWord(self(4));
				w.PlaceLabel(std::move(inspectTarget));
				w.WriteStoreWord(self(8));
				w.WritePushIntConst(7);
				sys::Pointer<Label> fallThrough = w.AddFutureLabel(false);
				w.WriteJumpIfInspectNull(*fallThrough);
				w.PlaceLabel(std::move(fallThrough));
				w.WriteStoreWord(self(12));
				// JumpIfInspectNotNull on 6 jumps with the 6 kept.
				w.WritePushIntConst(6);
				sys::Pointer<Label> notNull = w.AddFutureLabel(false);
				w.WriteJumpIfInspectNotNull(*notNull);
				w.WritePushIntConst(4);
				w.PlaceLabel(std::move(notNull));
				w.WriteStoreWord(self(16));
			},
			object.data());
		EXPECT_EQ(word(object, 0), 1u);
		EXPECT_EQ(word(object, 1), Filler);
		EXPECT_EQ(word(object, 2), 0u);
		EXPECT_EQ(word(object, 3), 7u);
		EXPECT_EQ(word(object, 4), 6u);
	}

	TEST(JitValueProgram, ComparisonsJumpOnTheirResult)
	{
		// Each comparison on -1 < 1, 1 = 1 and 2 > -1, followed by JumpIf and by
		// JumpIfNot: the word of a case is 1 where the jump was taken.
		using Compare = void (BytecodeGenerator::*)();
		struct JumpCase
		{
			const char* name;
			Compare compare;
			bool results[3];
		};
		const JumpCase cases[] = {
			{"Less", &BytecodeGenerator::WriteLessWord, {true, false, false}},
			{"LessEquals", &BytecodeGenerator::WriteLessEqualsWord, {true, true, false}},
			{"Greater", &BytecodeGenerator::WriteGreaterWord, {false, false, true}},
			{"GreaterEquals", &BytecodeGenerator::WriteGreaterEqualsWord, {false, true, true}},
			{"Equals", &BytecodeGenerator::WriteEqualsWord, {false, true, false}},
			{"NotEquals", &BytecodeGenerator::WriteNotEqualsWord, {true, false, true}},
		};
		const std::int32_t operands[3][2] = {{-1, 1}, {1, 1}, {2, -1}};
		for (const JumpCase& jumpCase : cases)
		{
			SCOPED_TRACE(jumpCase.name);
			ValueObject object;
			object.fill(0xAB);
			runValueProgram(
				[&](BytecodeGenerator& w)
				{
					std::uint32_t index = 0;
					for (const auto& pair : operands)
						for (const bool whenTrue : {true, false})
						{
							w.WritePushIntConst(pair[0]);
							w.WritePushIntConst(pair[1]);
							(w.*jumpCase.compare)();
							sys::Pointer<Label> taken = whenTrue ? w.BeginWriteJumpIf() : w.BeginWriteJumpIfNot();
							sys::Pointer<Label> done = w.AddFutureLabel(false);
							w.WritePushIntConst(0);
							w.WriteStoreWord(self(index * 4));
							w.WriteJump(*done);
							w.PlaceLabel(std::move(taken));
							w.WritePushIntConst(1);
							w.WriteStoreWord(self(index * 4));
							w.PlaceLabel(std::move(done));
							++index;
						}
				},
				object.data());
			for (std::uint32_t pair = 0; pair < 3; ++pair)
			{
				EXPECT_EQ(word(object, pair * 2), jumpCase.results[pair] ? 1u : 0u) << "JumpIf, operands " << pair;
				EXPECT_EQ(word(object, pair * 2 + 1), jumpCase.results[pair] ? 0u : 1u) << "JumpIfNot, operands " << pair;
			}
		}
	}

	TEST(JitValueProgram, ComparisonResultMeetsAJoinedLabel)
	{
		// The comparison's result is on the stack where the label joins a path
		// that pushed its own condition: both reach the jump behind the label.
		ValueObject object;
		object.fill(0xAB);
		runValueProgram(
			[](BytecodeGenerator& w)
			{
				for (const std::int32_t first : {0, 1})
				{
					const std::uint32_t index = static_cast<std::uint32_t>(first);
					sys::Pointer<Label> join = w.AddFutureLabel(false);
					sys::Pointer<Label> compare = w.AddFutureLabel(false);
					sys::Pointer<Label> taken = w.AddFutureLabel(false);
					sys::Pointer<Label> done = w.AddFutureLabel(false);
					w.WritePushIntConst(first);
					w.WriteJumpIfNot(*compare);
					// A pushed condition of 1 jumps to the join.
					w.WritePushIntConst(1);
					w.WriteJump(*join);
					w.PlaceLabel(std::move(compare));
					w.WritePushIntConst(3);
					w.WritePushIntConst(4);
					w.WriteGreaterWord();
					w.PlaceLabel(std::move(join));
					w.WriteJumpIf(*taken);
					w.WritePushIntConst(20);
					w.WriteStoreWord(self(index * 4));
					w.WriteJump(*done);
					w.PlaceLabel(std::move(taken));
					w.WritePushIntConst(10);
					w.WriteStoreWord(self(index * 4));
					w.PlaceLabel(std::move(done));
				}
			},
			object.data());
		// 3 > 4 is false; the pushed 1 is true.
		EXPECT_EQ(word(object, 0), 20u);
		EXPECT_EQ(word(object, 1), 10u);
	}

	TEST(JitValueProgram, CountedLoopJumpsBackAndForward)
	{
		ValueObject object;
		object.fill(0);
		runValueProgram(
			[](BytecodeGenerator& w)
			{
				const LocalLocation counter(8, 0, LocalLocation::FIXED);
				w.WriteAddSpace(8);
				w.WriteInitWord(TargetVariableLocation(counter));
				const Label& loop = w.AddLabel(false);
				w.WriteLoadWord(TargetLocation(counter));
				w.WritePushIntConst(10);
				w.WriteLessWord();
				sys::Pointer<Label> end = w.BeginWriteJumpIfNot();
				w.WriteIncrementLocalInt(counter);
				w.WriteLoadWord(self(0));
				w.WritePushIntConst(3);
				w.WriteAddInt();
				w.WriteStoreWord(self(0));
				w.WriteJump(loop);
				w.PlaceLabel(std::move(end));
				w.WriteLoadWord(TargetLocation(counter));
				w.WriteStoreWord(self(4));
				w.WritePop(8);
			},
			object.data());
		EXPECT_EQ(word(object, 0), 30u);
		EXPECT_EQ(word(object, 1), 10u);
	}

	TEST(JitValueProgram, JumpTableContinuesAtTheIndexedLabel)
	{
		for (std::int32_t index : {0, 2, 3})
		{
			SCOPED_TRACE(index);
			ValueObject object;
			object.fill(0);
			runValueProgram(
				[&](BytecodeGenerator& w)
				{
					w.WritePushIntConst(index);
					auto& targets = w.BeginWriteJumpTable();
					sys::Pointer<Label> end = w.AddFutureLabel(false);
					for (std::int32_t target = 0; target < 4; ++target)
					{
						targets.PushBack(&w.AddLabel(false));
						w.WritePushIntConst(100 + target);
						w.WriteStoreWord(self(0));
						w.WriteJump(*end);
					}
					w.PlaceLabel(std::move(end));
				},
				object.data());
			EXPECT_EQ(word(object, 0), static_cast<std::uint32_t>(100 + index));
		}
	}
}
