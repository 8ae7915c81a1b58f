// Every write operation of the generator: the instruction kind, opcode and
// notify flag it makes (and the resume mark of those that mark themselves).

#include "GeneratorTestSupport.h"

#include "engine/Event/Binding/FunctorArguments.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using vl::test::WrittenInstruction;

		using Writer = std::function<void(BytecodeGenerator&, const Label&)>;

		struct WriteCase
		{
			std::string name;
			Writer write;
			WrittenInstruction expected;
		};

		// The symbols, types and places every case may use.
		struct WriteFixture
		{
			WriteFixture() { vl::test::registerInstructionTestTypes(); }

			const vl::test::TestSymbols symbols;
			const TargetLocation forms[4] = {TargetLocation(LocalLocation(8, 0, LocalLocation::FIXED)), TargetLocation(IndirectLocation{4}),
											 TargetLocation(ThisLocation{12}), TargetLocation(StaticLocation{&symbols.globals, 0})};
			const TargetLocationNoLocal noLocalForms[3] = {TargetLocationNoLocal(IndirectLocation{4}), TargetLocationNoLocal(ThisLocation{12}),
														   TargetLocationNoLocal(StaticLocation{&symbols.globals, 0})};
			const TargetVariableLocation local = TargetVariableLocation(LocalLocation(8, 0, LocalLocation::FIXED));
			const TargetVariableLocation member = TargetVariableLocation(ThisLocation{12});
			const LocalLocation slot = LocalLocation(16, 1, LocalLocation::FIXED);
			const StaticLocation global = StaticLocation{&symbols.globals, 0};
		};

		WrittenInstruction writtenRow(std::uint8_t kind, std::uint8_t opcode, bool notify = false, std::uint8_t mark = 0)
		{
			return WrittenInstruction{kind, opcode, notify, mark};
		}

		sys::Pointer<char[]> copyStructBytes(const void* value, std::size_t size)
		{
			sys::Pointer<char[]> bytes(new char[size]);
			std::memcpy(bytes.Get(), value, size);
			return bytes;
		}

		std::vector<WriteCase> makeWriteCases(const WriteFixture& f)
		{
			const std::uint8_t pair = vl::test::pairType();
			const std::uint8_t wide = vl::test::wideType();
			const std::uint8_t thing = vl::test::thingType();
			std::vector<WriteCase> cases = {
				{"PushIntConst", [](auto& g, auto&) { g.WritePushIntConst(-3); }, writtenRow(2, 0)},
				{"PushFloatConst", [](auto& g, auto&) { g.WritePushFloatConst(1.5f); }, writtenRow(3, 0)},
				{"PushByteConst", [](auto& g, auto&) { g.WritePushByteConst(7); }, writtenRow(1, 1)},
				{"PushDwordConst", [](auto& g, auto&) { g.WritePushDwordConst(9); }, writtenRow(4, 2)},
				{"PushQwordConst", [](auto& g, auto&) { g.WritePushQwordConst(uint128_t{1, 2}); }, writtenRow(5, 3)},
				{"PushStringConst", [](auto& g, auto&) { g.WritePushStringConst(u"text"); }, writtenRow(6, 2)},
				{"PushStructConst by value", [pair](auto& g, auto&) { const vl::test::Pair8 v{1, 2}; g.WritePushStructConst(copyStructBytes(&v, 8), pair); }, writtenRow(7, 2)},
				{"PushStructConst by address", [wide](auto& g, auto&) { const vl::test::Wide24 v{}; g.WritePushStructConst(copyStructBytes(&v, 24), wide); }, writtenRow(7, 2)},
				{"PushObjectConst", [](auto& g, auto&) { g.WritePushNullObject(); }, writtenRow(8, 2)},
				{"PushAddress", [&f](auto& g, auto&) { g.WritePushAddress(f.symbols.target); }, writtenRow(9, 2)},
				{"PushIntArrayConst", [](auto& g, auto&) { g.WritePushIntArrayConst({1, 2}); }, writtenRow(12, 2)},
				{"PushFloatArrayConst", [](auto& g, auto&) { g.WritePushFloatArrayConst({1.5f}); }, writtenRow(13, 2)},
				{"PushByteArrayConst", [](auto& g, auto&) { g.WritePushByteArrayConst({1}); }, writtenRow(14, 2)},
				{"PushStringArrayConst", [](auto& g, auto&) { g.WritePushStringArrayConst({u"a", u"b"}); }, writtenRow(15, 2)},
				{"PushStructArrayConst", [pair](auto& g, auto&) { const vl::test::Pair8 v[2] = {{1, 2}, {3, 4}}; g.WritePushStructArrayConst(v, 2, pair); }, writtenRow(16, 2)},
				{"PushObjectArrayConst", [thing](auto& g, auto&) { g.WritePushObjectArrayConst({}, thing); }, writtenRow(17, 2)},

				{"Dup 3", [](auto& g, auto&) { g.WriteDup(3); }, writtenRow(10, 103)},
				{"Dup 8", [](auto& g, auto&) { g.WriteDup8(); }, writtenRow(10, 104)},
				{"Dup 16", [](auto& g, auto&) { g.WriteDup16(); }, writtenRow(10, 105)},
				{"Dup 24", [](auto& g, auto&) { g.WriteDup(24); }, writtenRow(10, 106)},
				{"Pop 4", [](auto& g, auto&) { g.WritePop(4); }, writtenRow(11, 4)},
				{"Pop 8", [](auto& g, auto&) { g.WritePop8(); }, writtenRow(11, 5)},
				{"Pop 16", [](auto& g, auto&) { g.WritePop16(); }, writtenRow(11, 6)},
				{"Pop 12", [](auto& g, auto&) { g.WritePop(12); }, writtenRow(11, 7)},
				{"PopPlaceholder unset", [](auto& g, auto&) { (void)g.WritePopPlaceholder(); }, writtenRow(11, 7)},
				{"PopPlaceholder 0", [](auto& g, auto&) { g.WritePopPlaceholder() = 0; }, writtenRow(11, 4)},
				{"PopPlaceholder 16", [](auto& g, auto&) { g.WritePopPlaceholder() = 16; }, writtenRow(11, 6)},
				{"PopPlaceholder 256", [](auto& g, auto&) { g.WritePopPlaceholder() = 256; }, writtenRow(11, 7)},
				{"AddSpace", [](auto& g, auto&) { g.WriteAddSpace(8); }, writtenRow(127, 171)},
				{"AddSpacePlaceholder", [](auto& g, auto&) { g.WriteAddSpacePlaceholder() = 8; }, writtenRow(127, 171)},
				{"CopyDwordToTop", [](auto& g, auto&) { g.WriteCopyDwordToTop(1); }, writtenRow(128, 172)},
				{"MoveDwordToTop", [](auto& g, auto&) { g.WriteMoveDwordToTop(1); }, writtenRow(129, 173)},
				{"SwapThis", [](auto& g, auto&) { g.WriteSwapThis(); }, writtenRow(131, 174)},
				{"SwapWord", [](auto& g, auto&) { g.WriteSwapWord(); }, writtenRow(132, 175)},
				{"SwapDword", [](auto& g, auto&) { g.WriteSwapDword(); }, writtenRow(133, 176)},
				{"NoOp", [](auto& g, auto&) { g.WriteNoOp(); }, writtenRow(130, 207)},
				{"SetFrame", [](auto& g, auto&) { g.WriteSetFrame(); }, writtenRow(156, 226)},
				{"RestoreFrame", [](auto& g, auto&) { g.WriteRestoreFrame(); }, writtenRow(157, 227)},

				{"LoadThis", [](auto& g, auto&) { g.WriteLoadThis(); }, writtenRow(46, 88)},
				{"StoreThis", [](auto& g, auto&) { g.WriteStoreThis(); }, writtenRow(40, 57)},
				{"LoadDt", [](auto& g, auto&) { g.WriteLoadDt(); }, writtenRow(47, 89)},
				{"ReadWord", [](auto& g, auto&) { g.WriteReadWord(); }, writtenRow(65, 107)},
				{"ReadByte", [](auto& g, auto&) { g.WriteReadByte(); }, writtenRow(64, 108)},
				{"ReadDword", [](auto& g, auto&) { g.WriteReadDword(); }, writtenRow(66, 109)},
				{"ReadQword", [](auto& g, auto&) { g.WriteReadQword(); }, writtenRow(67, 110)},
				{"CopyWord", [](auto& g, auto&) { g.WriteCopyWord(); }, writtenRow(69, 111)},
				{"CopyByte", [](auto& g, auto&) { g.WriteCopyByte(); }, writtenRow(68, 112)},
				{"CopyDword", [](auto& g, auto&) { g.WriteCopyDword(); }, writtenRow(70, 116)},
				{"CopyQword", [](auto& g, auto&) { g.WriteCopyQword(); }, writtenRow(71, 117)},
				{"CopyString", [](auto& g, auto&) { g.WriteCopyString(false); }, writtenRow(72, 113)},
				{"CopyString init", [](auto& g, auto&) { g.WriteCopyString(true); }, writtenRow(72, 118)},
				{"CopyStruct", [pair](auto& g, auto&) { g.WriteCopyStruct(pair, true); }, writtenRow(73, 114)},
				{"CopyObject", [thing](auto& g, auto&) { g.WriteCopyObject(thing, false); }, writtenRow(74, 115)},

				{"InitWord local", [&f](auto& g, auto&) { g.WriteInitWord(f.local); }, writtenRow(19, 8)},
				{"InitWord this", [&f](auto& g, auto&) { g.WriteInitWord(f.member); }, writtenRow(19, 14)},
				{"InitByte", [&f](auto& g, auto&) { g.WriteInitByte(f.member); }, writtenRow(18, 15)},
				{"InitString local", [&f](auto& g, auto&) { g.WriteInitString(f.local); }, writtenRow(22, 10)},
				{"InitString this", [&f](auto& g, auto&) { g.WriteInitString(f.member); }, writtenRow(22, 16)},
				{"InitStruct", [&f, pair](auto& g, auto&) { g.WriteInitStruct(f.local, pair); }, writtenRow(23, 11)},
				{"InitDword", [&f](auto& g, auto&) { g.WriteInitDword(f.member); }, writtenRow(20, 18)},
				{"InitQword", [&f](auto& g, auto&) { g.WriteInitQword(f.local); }, writtenRow(21, 13)},
				{"DestroyString", [&f](auto& g, auto&) { g.WriteDestroyString(f.member); }, writtenRow(75, 122)},
				{"DestroyStruct", [&f, pair](auto& g, auto&) { g.WriteDestroyStruct(f.local, pair); }, writtenRow(76, 120)},
				{"DestroyObject", [&f, thing](auto& g, auto&) { g.WriteDestroyObject(f.member, thing); }, writtenRow(77, 124)},
				{"InitDelegate", [](auto& g, auto&) { g.WriteInitDelegate(ThisLocation{16}); }, writtenRow(24, 20)},
				{"DestroyDelegate", [](auto& g, auto&) { g.WriteDestroyDelegate(ThisLocation{16}); }, writtenRow(78, 125)},
				{"InitMultiplex", [&f](auto& g, auto&) { g.WriteInitMultiplex(f.slot); }, writtenRow(25, 21)},
				{"DestroyMultiplex", [&f](auto& g, auto&) { g.WriteDestroyMultiplex(f.slot); }, writtenRow(79, 126)},
				{"DestroyYieldOperation", [&f](auto& g, auto&) { g.WriteDestroyYieldOperation(f.slot); }, writtenRow(80, 127)},

				{"LoadArraySize", [](auto& g, auto&) { g.WriteLoadArraySize(); }, writtenRow(48, 90)},
				{"LoadArrayMaxIndex", [](auto& g, auto&) { g.WriteLoadArrayMaxIndex(); }, writtenRow(49, 91)},
				{"LoadArrayWord", [](auto& g, auto&) { g.WriteLoadArrayWord(); }, writtenRow(51, 92, true)},
				{"LoadArrayByte", [](auto& g, auto&) { g.WriteLoadArrayByte(); }, writtenRow(50, 93, true)},
				{"LoadArrayDword", [](auto& g, auto&) { g.WriteLoadArrayDword(); }, writtenRow(52, 94, true)},
				{"LoadArrayQword", [](auto& g, auto&) { g.WriteLoadArrayQword(); }, writtenRow(53, 95, true)},
				{"LoadArrayAsRef", [](auto& g, auto&) { g.WriteLoadArrayAsRef(24); }, writtenRow(54, 96, true)},
				{"StoreArrayWord", [](auto& g, auto&) { g.WriteStoreArrayWord(); }, writtenRow(34, 36, true)},
				{"StoreArrayByte", [](auto& g, auto&) { g.WriteStoreArrayByte(); }, writtenRow(33, 37, true)},
				{"StoreArrayString", [](auto& g, auto&) { g.WriteStoreArrayString(); }, writtenRow(37, 38, true)},
				{"StoreArrayStruct", [pair](auto& g, auto&) { g.WriteStoreArrayStruct(pair); }, writtenRow(38, 39, true)},
				{"StoreArrayObject", [thing](auto& g, auto&) { g.WriteStoreArrayObject(thing); }, writtenRow(39, 40, true)},
				{"StoreArrayDword", [](auto& g, auto&) { g.WriteStoreArrayDword(); }, writtenRow(35, 41, true)},
				{"StoreArrayQword", [](auto& g, auto&) { g.WriteStoreArrayQword(); }, writtenRow(36, 42, true)},

				{"LoadTableInt", [](auto& g, auto&) { g.WriteLoadTableInt({1, 2}); }, writtenRow(56, 97)},
				{"LoadTableFloat", [](auto& g, auto&) { g.WriteLoadTableFloat({1.5f}); }, writtenRow(57, 97)},
				{"LoadTableByte", [](auto& g, auto&) { g.WriteLoadTableByte({1}); }, writtenRow(55, 98)},
				{"LoadTableString", [](auto& g, auto&) { g.WriteLoadTableString({u"a"}); }, writtenRow(58, 99)},
				{"LoadTableObject", [thing](auto& g, auto&) { g.WriteLoadTableObject({}, thing); }, writtenRow(60, 100)},
				{"LoadTableStruct by value", [pair](auto& g, auto&) { const vl::test::Pair8 v[1] = {{1, 2}}; g.WriteLoadTableStruct(v, 1, pair); }, writtenRow(59, 100)},
				{"LoadTableStruct by address", [wide](auto& g, auto&) { const vl::test::Wide24 v[1] = {}; g.WriteLoadTableStruct(v, 1, wide); }, writtenRow(59, 102)},
				{"SearchTableString", [](auto& g, auto&) { g.WriteSearchTableString({u"a", u"b"}); }, writtenRow(61, 184)},
				{"InvokeDelegate", [](auto& g, auto&) { g.WriteInvokeDelegate(); }, writtenRow(163, 198)},

				{"IncrementLocalInt", [&f](auto& g, auto&) { g.WriteIncrementLocalInt(f.slot); }, writtenRow(94, 141)},
				{"DecrementLocalInt", [&f](auto& g, auto&) { g.WriteDecrementLocalInt(f.slot); }, writtenRow(96, 143)},
				{"EqualsStruct", [pair](auto& g, auto&) { g.WriteEqualsStruct(pair); }, writtenRow(109, 152)},
				{"NotEqualsStruct", [pair](auto& g, auto&) { g.WriteNotEqualsStruct(pair); }, writtenRow(110, 153)},
				{"EqualsObject", [thing](auto& g, auto&) { g.WriteEqualsObject(thing); }, writtenRow(111, 158)},
				{"NotEqualsObject", [thing](auto& g, auto&) { g.WriteNotEqualsObject(thing); }, writtenRow(112, 159)},
				{"IsObjectValid", [](auto& g, auto&) { g.WriteIsObjectValid(core::NO_SPECIFIC_TYPE); }, writtenRow(113, 160)},
				{"IsObjectInvalid", [](auto& g, auto&) { g.WriteIsObjectInvalid(core::NO_SPECIFIC_TYPE); }, writtenRow(114, 161)},

				{"Jump", [](auto& g, auto& l) { g.WriteJump(l); }, writtenRow(117, 177)},
				{"JumpIfNot", [](auto& g, auto& l) { g.WriteJumpIfNot(l); }, writtenRow(118, 178)},
				{"JumpIf", [](auto& g, auto& l) { g.WriteJumpIf(l); }, writtenRow(119, 179)},
				{"JumpIfInspectNull", [](auto& g, auto& l) { g.WriteJumpIfInspectNull(l); }, writtenRow(120, 180)},
				{"JumpIfInspectNotNull", [](auto& g, auto& l) { g.WriteJumpIfInspectNotNull(l); }, writtenRow(121, 181)},
				{"JumpTable", [](auto& g, auto& l) { g.BeginWriteJumpTable().PushBack(&l); }, writtenRow(122, 182)},
				{"InspectInRange", [](auto& g, auto&) { g.WriteInspectInRange(3); }, writtenRow(123, 183, true)},
				{"CheckNullRef", [](auto& g, auto&) { g.WriteCheckNullRef(0); }, writtenRow(158, 199, true)},
				{"StackUnwind", [](auto& g, auto&) { g.WriteStackUnwind(nullptr, false, false); }, writtenRow(154, 222)},
				{"StackUnwind guarded", [](auto& g, auto& l) { g.WriteStackUnwind(&l, false, true); }, writtenRow(154, 223)},
				{"StackUnwind interleaved", [](auto& g, auto& l) { g.WriteStackUnwind(&l, true, false); }, writtenRow(154, 224)},
				{"StackUnwindInterrupt", [](auto& g, auto&) { g.WriteStackUnwindInterrupt(true); }, writtenRow(155, 225)},
				{"TypeCheck", [&f](auto& g, auto&) { g.WriteTypeCheck(f.symbols.enemy); }, writtenRow(124, 166)},
				{"TypeCast", [&f](auto& g, auto&) { g.WriteTypeCast(f.symbols.enemy, false); }, writtenRow(125, 167)},
				{"TypeCast throwing", [&f](auto& g, auto&) { g.WriteTypeCast(f.symbols.enemy, true); }, writtenRow(125, 168, true)},
				{"TypeCastOwner", [&f](auto& g, auto&) { g.WriteTypeCastOwner(f.symbols.enemy, false); }, writtenRow(126, 169)},
				{"TypeCastOwner throwing", [&f](auto& g, auto&) { g.WriteTypeCastOwner(f.symbols.enemy, true); }, writtenRow(126, 170, true)},

				{"CallNative", [](auto& g, auto&) { g.WriteCallNative("InstrNative"); }, writtenRow(134, 185, true)},
				{"CallFunctor inline", [](auto& g, auto&) { g.WriteCallFunctor(sys::makePointer<vl::test::TestFunctor>(1, 5), "InstrFunctor"); }, writtenRow(135, 186, true)},
				{"CallFunctor constant data", [](auto& g, auto&) { g.WriteCallFunctor(sys::makePointer<vl::test::TestFunctor>(0, 5), "InstrFunctor"); }, writtenRow(135, 188)},
				{"CallFunctor two words", [](auto& g, auto&) { g.WriteCallFunctor(sys::makePointer<vl::test::TestFunctor>(2, 5), "InstrFunctor"); }, writtenRow(135, 187, true)},
				{"Call on object", [&f](auto& g, auto&) { g.WriteCall(f.symbols.target, CallType::Object); }, writtenRow(136, 189)},
				{"Call on this", [&f](auto& g, auto&) { g.WriteCall(f.symbols.target, CallType::This); }, writtenRow(136, 190)},
				{"Call static", [&f](auto& g, auto&) { g.WriteCall(f.symbols.target, CallType::Static); }, writtenRow(136, 191)},
				{"Call script", [&f](auto& g, auto&) { g.WriteCall(f.symbols.target, CallType::Script); }, writtenRow(136, 192, true)},
				{"Call finalizer", [&f](auto& g, auto&) { g.WriteCall(f.symbols.target, CallType::Finalizer); }, writtenRow(136, 192)},
				{"CallVirtual", [](auto& g, auto&) { g.WriteCallVirtual(2, false); }, writtenRow(137, 193, true)},
				{"CallVirtual yielding", [](auto& g, auto&) { g.WriteCallVirtual(2, true); }, writtenRow(137, 193, true, 2)},
				{"IsEntryActive", [](auto& g, auto&) { g.WriteIsEntryActive(1, false); }, writtenRow(138, 201)},
				{"IsEntryActive this", [](auto& g, auto&) { g.WriteIsEntryActive(1, true); }, writtenRow(138, 202)},
				{"IsEntryActiveStatic", [&f](auto& g, auto&) { g.WriteIsEntryActiveStatic(f.global); }, writtenRow(139, 203)},
				{"InterruptEntry", [](auto& g, auto&) { g.WriteInterruptEntry(1, false); }, writtenRow(140, 204)},
				{"InterruptEntry this", [](auto& g, auto&) { g.WriteInterruptEntry(1, true); }, writtenRow(140, 205)},
				{"InterruptEntryStatic", [&f](auto& g, auto&) { g.WriteInterruptEntryStatic(f.global); }, writtenRow(141, 206)},
				{"Return", [](auto& g, auto&) { g.WriteReturn(); }, writtenRow(142, 208)},

				{"BeginYieldFrame", [](auto& g, auto&) { g.WriteBeginYieldFrame(1, 32); }, writtenRow(143, 209)},
				{"BeginYieldFrameStatic", [&f](auto& g, auto&) { g.WriteBeginYieldFrameStatic(f.global, 32); }, writtenRow(144, 210)},
				{"Yield", [](auto& g, auto& l) { g.WriteYield(l); }, writtenRow(145, 211)},
				{"YieldIf", [](auto& g, auto& l) { g.WriteYieldIf(l); }, writtenRow(146, 212)},
				{"YieldIfNot", [](auto& g, auto& l) { g.WriteYieldIfNot(l); }, writtenRow(147, 213)},
				{"YieldOperation", [&f](auto& g, auto&) { g.WriteYieldOperation(f.slot, false); }, writtenRow(149, 214, false, 1)},
				{"YieldOperation notify", [&f](auto& g, auto&) { g.WriteYieldOperation(f.slot, true); }, writtenRow(149, 214, true, 1)},
				{"RunTimer", [&f](auto& g, auto&) { g.WriteRunTimer(f.slot); }, writtenRow(148, 215)},
				{"BeginMultiplex", [&f](auto& g, auto& l) { g.WriteBeginMultiplex(f.slot, l).PushBack(&l); }, writtenRow(150, 216)},
				{"BeginMultiplexDynamic", [&f](auto& g, auto& l) { g.WriteBeginMultiplexDynamic(f.slot, l); }, writtenRow(151, 217)},
				{"ExitMultiplex", [](auto& g, auto&) { g.WriteExitMultiplex(); }, writtenRow(153, 220, false, 1)},
				{"EndMultiplex", [](auto& g, auto&) { g.WriteEndMultiplex(); }, writtenRow(152, 221)},
			};

			// Operations without arguments, in table order: kind, opcode.
			using Plain = void (BytecodeGenerator::*)();
			const std::tuple<const char*, Plain, std::uint8_t, std::uint8_t> plain[] = {
				{"AddInt", &BytecodeGenerator::WriteAddInt, 81, 128}, {"AddFloat", &BytecodeGenerator::WriteAddFloat, 82, 129},
				{"SubInt", &BytecodeGenerator::WriteSubInt, 83, 130}, {"SubFloat", &BytecodeGenerator::WriteSubFloat, 84, 131},
				{"MulInt", &BytecodeGenerator::WriteMulInt, 85, 132}, {"MulFloat", &BytecodeGenerator::WriteMulFloat, 86, 133},
				{"DivInt", &BytecodeGenerator::WriteDivInt, 87, 134}, {"DivFloat", &BytecodeGenerator::WriteDivFloat, 88, 135},
				{"ModInt", &BytecodeGenerator::WriteModInt, 89, 136}, {"ModFloat", &BytecodeGenerator::WriteModFloat, 90, 137},
				{"XorInt", &BytecodeGenerator::WriteXorInt, 91, 138}, {"InvertBool", &BytecodeGenerator::WriteInvertBool, 92, 139},
				{"IncrementInt", &BytecodeGenerator::WriteIncrementInt, 93, 140}, {"DecrementInt", &BytecodeGenerator::WriteDecrementInt, 95, 142},
				{"IntToFloat", &BytecodeGenerator::WriteIntToFloat, 115, 164}, {"FloatToInt", &BytecodeGenerator::WriteFloatToInt, 116, 165},
				{"EqualsWord", &BytecodeGenerator::WriteEqualsWord, 97, 144}, {"NotEqualsWord", &BytecodeGenerator::WriteNotEqualsWord, 98, 145},
				{"LessWord", &BytecodeGenerator::WriteLessWord, 99, 146}, {"LessEqualsWord", &BytecodeGenerator::WriteLessEqualsWord, 100, 147},
				{"GreaterWord", &BytecodeGenerator::WriteGreaterWord, 101, 148},
				{"GreaterEqualsWord", &BytecodeGenerator::WriteGreaterEqualsWord, 102, 149},
				{"EqualsString", &BytecodeGenerator::WriteEqualsString, 103, 150},
				{"NotEqualsString", &BytecodeGenerator::WriteNotEqualsString, 104, 151},
				{"EqualsDword", &BytecodeGenerator::WriteEqualsDword, 105, 154}, {"NotEqualsDword", &BytecodeGenerator::WriteNotEqualsDword, 106, 155},
				{"EqualsQword", &BytecodeGenerator::WriteEqualsQword, 107, 156}, {"NotEqualsQword", &BytecodeGenerator::WriteNotEqualsQword, 108, 157},
			};
			for (const auto& [name, write, kind, opcode] : plain)
				cases.push_back({name, [write](auto& g, auto&) { (g.*write)(); }, writtenRow(kind, opcode)});

			// Location families: one opcode per form (local, indirect, this, static).
			using ByLocation = void (BytecodeGenerator::*)(const TargetLocation&);
			const std::tuple<const char*, ByLocation, std::uint8_t, std::array<std::uint8_t, 4>> located[] = {
				{"LoadWord", &BytecodeGenerator::WriteLoadWord, 42, {62, 67, 74, 81}},
				{"LoadByte", &BytecodeGenerator::WriteLoadByte, 41, {63, 68, 75, 82}},
				{"LoadDword", &BytecodeGenerator::WriteLoadDword, 43, {64, 69, 76, 83}},
				{"LoadAsRef", &BytecodeGenerator::WriteLoadAsRef, 45, {65, 70, 77, 84}},
				{"LoadQword", &BytecodeGenerator::WriteLoadQword, 44, {66, 71, 78, 85}},
				{"StoreWord", &BytecodeGenerator::WriteStoreWord, 27, {22, 43, 50, 29}},
				{"StoreByte", &BytecodeGenerator::WriteStoreByte, 26, {23, 44, 51, 30}},
				{"StoreDword", &BytecodeGenerator::WriteStoreDword, 28, {27, 48, 55, 34}},
				{"StoreQword", &BytecodeGenerator::WriteStoreQword, 29, {28, 49, 56, 35}},
			};
			for (const auto& [name, write, kind, opcodes] : located)
				for (int form = 0; form < 4; ++form)
					cases.push_back({std::string(name) + " form " + std::to_string(form), [write, &f, form](auto& g, auto&) { (g.*write)(f.forms[form]); },
									 writtenRow(kind, opcodes[form])});
			const std::array<std::uint8_t, 4> storeString = {24, 45, 52, 31}, storeStringInit = {58, 59, 60, 61};
			const std::array<std::uint8_t, 4> storeStruct = {25, 46, 53, 32}, storeObject = {26, 47, 54, 33};
			for (int form = 0; form < 4; ++form)
			{
				const std::string suffix = " form " + std::to_string(form);
				cases.push_back({"StoreString" + suffix, [&f, form](auto& g, auto&) { g.WriteStoreString(f.forms[form], false); }, writtenRow(30, storeString[form])});
				cases.push_back({"StoreString init" + suffix, [&f, form](auto& g, auto&) { g.WriteStoreString(f.forms[form], true); },
								 writtenRow(30, storeStringInit[form])});
				cases.push_back({"StoreStruct" + suffix, [&f, form, pair](auto& g, auto&) { g.WriteStoreStruct(f.forms[form], pair, false); },
								 writtenRow(32, storeStruct[form])});
				cases.push_back({"StoreObject" + suffix, [&f, form, thing](auto& g, auto&) { g.WriteStoreObject(f.forms[form], thing, true); },
								 writtenRow(31, storeObject[form])});
			}
			using ByNoLocal = void (BytecodeGenerator::*)(const TargetLocationNoLocal&);
			const std::tuple<const char*, ByNoLocal, std::uint8_t, std::array<std::uint8_t, 3>> delegates[] = {
				{"LoadDelegateSize", &BytecodeGenerator::WriteLoadDelegateSize, 62, {72, 79, 86}},
				{"LoadDelegateValue", &BytecodeGenerator::WriteLoadDelegateValue, 63, {73, 80, 87}},
				{"CallDelegate", &BytecodeGenerator::WriteCallDelegate, 162, {195, 196, 197}},
				{"AddDelegate", &BytecodeGenerator::WriteAddDelegate, 160, {228, 229, 230}},
				{"RemoveDelegate", &BytecodeGenerator::WriteRemoveDelegate, 161, {231, 232, 233}},
			};
			for (const auto& [name, write, kind, opcodes] : delegates)
				for (int form = 0; form < 3; ++form)
					cases.push_back({std::string(name) + " form " + std::to_string(form + 1),
									 [write, &f, form](auto& g, auto&) { (g.*write)(f.noLocalForms[form]); }, writtenRow(kind, opcodes[form])});
			return cases;
		}

		TEST(BytecodeGeneratorWrites, EveryOperationMakesItsInstruction)
		{
			const WriteFixture fixture;
			for (const WriteCase& writeCase : makeWriteCases(fixture))
			{
				SCOPED_TRACE(writeCase.name);
				BytecodeGenerator generator;
				const Label& label = generator.AddLabel(false);
				writeCase.write(generator, label);
				ASSERT_EQ(generator.GetInstructions().Size(), 2u);
				EXPECT_EQ(vl::test::describeInstruction(*generator.GetInstructions()[1]), writeCase.expected);
			}
		}

		TEST(BytecodeGeneratorWrites, UnknownNamesWriteNothing)
		{
			const vl::test::TestSymbols symbols;
			BytecodeGenerator generator;
			generator.WriteNoOp();
			EXPECT_THROW(generator.WriteCallNative("GeneratorNoSuchNative"), std::out_of_range);
			EXPECT_THROW(generator.WriteCallRegisteredFunctor("GeneratorNoSuchFunctor", FunctorInitParam{0}), std::out_of_range);
			// The test functor makes no entries from a compile-time parameter.
			EXPECT_THROW(generator.WriteCallRegisteredFunctor("InstrFunctor", FunctorInitParam{0}), VLRuntimeError);
			const StaticSectionID unnamed{9, u"GeneratorNoContext"};
			EXPECT_THROW(writeLoadSectionContext(generator, unnamed), std::out_of_range);
			EXPECT_EQ(generator.GetInstructions().Size(), 1u);
		}

		TEST(BytecodeGeneratorWrites, FreeWritersLoadOneDword)
		{
			const vl::test::TestSymbols symbols;
			const StaticVariableOffset context{symbols.section, 40, u"<CONTEXT>"};
			SymbolRegistry::RegisterStaticVariable(context);
			BytecodeGenerator generator;
			writeLoadThisContext(generator);
			writeLoadContext(generator, nullptr);
			writeLoadThisOwner(generator);
			writeLoadIndirectOwner(generator);
			writeLoadPointer(generator, TargetLocation(LocalLocation(24, 0, LocalLocation::FIXED)));
			writeLoadContext(generator, &symbols.section);
			SymbolRegistry::UnregisterStaticVariable(context);

			const InstructionList& list = generator.GetInstructions();
			ASSERT_EQ(list.Size(), 6u);
			auto location = [&](std::uint32_t index) { return static_cast<const LoadDwordInstruction&>(*list[index]).GetLocation(); };
			for (std::uint32_t i = 0; i < list.Size(); ++i)
				EXPECT_EQ(list[i]->GetSerialKind(), 43);
			EXPECT_EQ(location(0), TargetLocation(ThisLocation{8}));
			EXPECT_EQ(location(1), location(0));
			EXPECT_EQ(location(2), TargetLocation(ThisLocation{40}));
			EXPECT_EQ(location(3), TargetLocation(IndirectLocation{40}));
			EXPECT_EQ(location(4), TargetLocation(LocalLocation(24, 0, LocalLocation::FIXED)));
			EXPECT_EQ(location(5), TargetLocation(StaticLocation{&context, 0}));
		}
	}
}
