// Code of the type helpers compiled into machine code and run through the
// interpreter: texts of every kind (equal to the core's folded texts where
// those are the same conversion), array stores, copies and comparisons, and
// values moved through locals and compared.

#include "tests/engine/Event/Bytecode/TypeHelperTestTypes.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include "engine/Core/Object.h"
#include "engine/Core/String.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableText.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Model/EventAsset.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;
		using test::JitProgram;
		using HelperInts = sys::Vector<std::int32_t, std::uint32_t>;
		using HelperFloats = sys::Vector<float, std::uint32_t>;
		using HelperTexts = sys::Vector<core::String, std::uint32_t>;
		using HelperObjects = sys::Vector<void*, std::uint32_t>;

		TargetLocation helperSelf(std::uint32_t offset) { return TargetLocation(ThisLocation{offset}); }
		LocalLocation helperLocal(std::int32_t offset) { return LocalLocation(offset, 0, LocalLocation::FIXED); }
		std::uint64_t helperAddress(const void* pointer) { return reinterpret_cast<std::uint64_t>(pointer); }

		// Starts the compiled entry on `object`; it must finish and leave the stack where it was.
		void startHelperEntry(JitProgram& program, const IntermediateEntryFrame& frame, void* object)
		{
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, object));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}

		// Runs the program on `object`; it must finish and leave the stack where it was.
		void runHelperProgram(void* object, const std::function<void(BytecodeGenerator&)>& write)
		{
			vl::test::helperTypes();
			BytecodeGenerator writer;
			write(writer);
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"TypeHelperProgram", writer);
			program.Compile();
			startHelperEntry(program, frame, object);
		}

		// The text a program makes in a local of 32 bytes, moved byte-wise
		// into the current object (a string may move so) and taken from there.
		std::u16string runTextProgram(TypeId type, const std::function<void(BytecodeGenerator&)>& push, bool display)
		{
			alignas(16) unsigned char text[32] = {};
			runHelperProgram(text,
							 [&](BytecodeGenerator& w)
							 {
								 w.WriteAddSpace(32);
								 push(w);
								 const BytecodeTypeGenerator typed(w, type);
								 display ? typed.WriteToDisplayString(helperLocal(32)) : typed.WriteToString(helperLocal(32));
								 w.WriteLoadQword(TargetLocation(helperLocal(32)));
								 w.WriteStoreQword(helperSelf(0));
								 w.WriteLoadQword(TargetLocation(helperLocal(16)));
								 w.WriteStoreQword(helperSelf(16));
								 w.WritePop(32);
							 });
			auto* made = reinterpret_cast<core::String*>(text);
			std::u16string result = made->ToString();
			std::destroy_at(made);
			return result;
		}

		std::function<void(BytecodeGenerator&)> helperPushWord(std::uint32_t word)
		{
			return [word](BytecodeGenerator& w) { w.WritePushIntConst(static_cast<std::int32_t>(word)); };
		}
		std::function<void(BytecodeGenerator&)> helperPushAddress(const void* pointer)
		{
			return [pointer](BytecodeGenerator& w) { w.WritePushDwordConst(helperAddress(pointer)); };
		}
		std::function<void(BytecodeGenerator&)> helperPushConstant(const core::Variable& value)
		{
			return [&value](BytecodeGenerator& w) { BytecodeTypeGenerator(w, value.GetTypeId()).WritePushValueConstant(value.ToView()); };
		}

		std::u16string helperFoldedText(const core::Variable& value, bool display)
		{
			std::u16string text;
			if (display)
				core::impl::appendDisplayText(text, value.ToView());
			else
				core::impl::appendStorageText(text, value.ToView(), false);
			return text;
		}

		template <class T>
		core::Variable helperValue(T value)
		{
			return core::Variable::FromValue(value);
		}

		// The variable takes its own reference where the type counts them.
		core::Variable helperObjectValue(std::uint8_t type, void* object)
		{
			core::Variable value{TypeId(VariableType::Object, type)};
			core::impl::copyValue(value.GetTypeId(), value.GetDataPointer(), &object);
			return value;
		}

		std::u16string helperStructText(std::uint8_t type, void* value) { return core::structToString(core::Struct(value, type), false); }
	}

	TEST(JitTypeHelperProgram, TextsOfEveryKind)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		vl::test::HelperFloatKeyed two{2.0f}, twoAndAHalf{2.5f};
		vl::test::HelperIntKeyed minusThree{-3};
		vl::test::HelperUnkeyed unkeyed;
		const core::String quoted(u"say \"hi\""), empty;
		vl::test::HelperFlag1 flag{5};
		vl::test::HelperTriple12 triple{1, -2, 3};
		vl::test::Wide24 wide{1, 2, 3, 4, 5, 6};

		const core::Variable byte255 = helperValue<std::uint8_t>(255), lowest = helperValue<std::int32_t>(INT_MIN), zero = helperValue<std::int32_t>(0);
		const core::Variable float2 = helperValue(2.0f), half = helperValue(0.5f), tiny = helperValue(1e-7f), minusTiny = helperValue(-1e-7f);
		core::Variable bool2 = helperValue(false);
		*static_cast<std::uint8_t*>(bool2.GetDataPointer()) = 2;
		const core::Variable floatKey = helperObjectValue(types.floatKeyed, &two), halfKey = helperObjectValue(types.floatKeyed, &twoAndAHalf);
		const core::Variable intKey = helperObjectValue(types.intKeyed, &minusThree), null = helperObjectValue(types.floatKeyed, nullptr);

		struct TextCase
		{
			const char* name;
			TypeId type;
			std::function<void(BytecodeGenerator&)> push;
			bool display;
			std::u16string expected;
			// The core's text of the same value, where it is the same conversion.
			const core::Variable* folded = nullptr;
		};
		const TypeId byteType(VariableType::Byte), boolType(VariableType::Bool), floatType(VariableType::Float), stringType(VariableType::String);
		const TypeId floatKeyed(VariableType::Object, types.floatKeyed), unkeyedType(VariableType::Object, types.unkeyed);
		const TypeId direction(VariableType::Enum, types.direction), level4(VariableType::Enum, types.level4);
		const TypeId flagType(VariableType::Struct, types.flag1), tripleType(VariableType::Struct, types.triple12);
		const TypeId wideType(VariableType::Struct, types.wide24);
		const std::vector<TextCase> cases = {
			{"Byte 255", byteType, helperPushConstant(byte255), false, u"255", &byte255},
			{"Byte 255 displayed", byteType, helperPushConstant(byte255), true, u"255", &byte255},
			{"Byte slot with upper bits set", byteType, helperPushWord(0xFFFFFFFF), false, u"255", &byte255},
			{"lowest Int", TypeId(VariableType::Int), helperPushConstant(lowest), false, u"-2147483648", &lowest},
			{"Int 0 displayed", TypeId(VariableType::Int), helperPushConstant(zero), true, u"0", &zero},
			{"Float 2", floatType, helperPushConstant(float2), false, u"2.0", &float2},
			{"Float 2 displayed", floatType, helperPushConstant(float2), true, u"2.0", &float2},
			{"Float 0.5", floatType, helperPushConstant(half), false, u"0.5", &half},
			{"Float 1e-7", floatType, helperPushConstant(tiny), false, u"0.0", &tiny},
			{"Float -1e-7", floatType, helperPushConstant(minusTiny), false, u"-0.0", &minusTiny},
			{"Bool slot 2", boolType, helperPushWord(2), false, u"1", &bool2},
			{"Bool slot 2 displayed", boolType, helperPushWord(2), true, u"True", &bool2},
			{"Bool 0 displayed", boolType, helperPushWord(0), true, u"False"},
			{"String displayed, an inner quote unchanged", stringType, helperPushAddress(&quoted), true, u"\"say \"hi\"\""},
			{"empty String displayed", stringType, helperPushAddress(&empty), true, u"\"\""},
			{"null object", floatKeyed, helperPushAddress(nullptr), false, u"NULL", &null},
			{"null object displayed", floatKeyed, helperPushAddress(nullptr), true, u"NULL", &null},
			{"null object without accessor, displayed", unkeyedType, helperPushAddress(nullptr), true, u"NULL"},
			{"object without accessor", unkeyedType, helperPushAddress(&unkeyed), false, u"NULL"},
			{"object without accessor, displayed", unkeyedType, helperPushAddress(&unkeyed), true, u"<UNKNOWN>"},
			{"float key 2", floatKeyed, helperPushAddress(&two), false, u"2.0", &floatKey},
			{"float key 2.5", floatKeyed, helperPushAddress(&twoAndAHalf), false, u"2.5", &halfKey},
			{"int key -3", TypeId(VariableType::Object, types.intKeyed), helperPushAddress(&minusThree), false, u"-3", &intKey},
			{"keyed object displayed", floatKeyed, helperPushAddress(&two), true, u"Keyed object", &floatKey},
			{"1-byte enum Right displayed", direction, helperPushWord(2), true, u"Right"},
			{"1-byte enum Right", direction, helperPushWord(2), false, u"2"},
			{"4-byte enum displayed", level4, helperPushWord(7), true, u"Seven"},
			{"enum value without a name, displayed", direction, helperPushWord(9), true, u""},
			{"1-byte struct: its low byte only", flagType, helperPushWord(0xABCD0005), false, helperStructText(types.flag1, &flag)},
			{"12-byte struct on the stack, displayed", tripleType,
			 [](BytecodeGenerator& w) { w.WritePushQwordConst({0xFFFFFFFE00000001ull, 3}); }, true, helperStructText(types.triple12, &triple)},
			{"struct held by reference", wideType, helperPushAddress(&wide), false, helperStructText(types.wide24, &wide)},
		};
		for (const TextCase& c : cases)
		{
			SCOPED_TRACE(c.name);
			EXPECT_EQ(runTextProgram(c.type, c.push, c.display), c.expected);
			if (c.folded)
			{
				EXPECT_EQ(helperFoldedText(*c.folded, c.display), c.expected);
			}
		}
		// The struct formatter saw the values, not zeros.
		EXPECT_NE(helperStructText(types.triple12, &triple), helperStructText(types.triple12, std::make_unique<vl::test::HelperTriple12>().get()));
	}

	TEST(JitTypeHelperProgram, ArraySemantics)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		const TypeId ints = TypeId(VariableType::Int).AsArray();
		const TypeId floats = TypeId(VariableType::Float).AsArray();
		const TypeId texts = TypeId(VariableType::String).AsArray();
		const TypeId customObjects = TypeId(VariableType::Object, types.counted).AsArray();
		const TypeId plainObjects = TypeId(VariableType::Object, types.unkeyed).AsArray();
		const auto withCapacity = [](std::initializer_list<std::int32_t> values, std::size_t capacity)
		{
			HelperInts array;
			array.Reserve(capacity);
			for (std::int32_t value : values)
				array.EmplaceBack(value);
			return array;
		};

		// Stores and copies into the current object's array.
		struct StoreCase
		{
			const char* name;
			std::optional<HelperInts> target;
			HelperInts source;
			std::function<void(BytecodeGenerator&, const void* source, std::uint32_t target)> write;
			std::uint32_t capacity;
			bool keepsBuffer;
		};
		const auto store = [ints](bool init)
		{
			return [ints, init](BytecodeGenerator& w, const void* source, std::uint32_t target)
			{
				w.WritePushDwordConst(helperAddress(source));
				BytecodeTypeGenerator(w, ints).WriteStoreValue(helperSelf(target), init);
			};
		};
		const auto copy = [ints](bool init)
		{
			return [ints, init](BytecodeGenerator& w, const void* source, std::uint32_t target)
			{
				w.WriteLoadAsRef(helperSelf(target));
				w.WritePushDwordConst(helperAddress(source));
				BytecodeTypeGenerator(w, ints).WriteCopyValue(init);
			};
		};
		std::vector<StoreCase> storeCases;
		storeCases.push_back({"store initialising: the source's capacity", std::nullopt, withCapacity({1, 2}, 8), store(true), 8, false});
		storeCases.push_back({"copy initialising: the source's capacity", std::nullopt, withCapacity({1, 2}, 8), copy(true), 8, false});
		storeCases.push_back({"store into a larger buffer keeps it", withCapacity({9}, 16), withCapacity({1, 2}, 8), store(false), 16, true});
		storeCases.push_back({"store into a smaller buffer takes the copy's", withCapacity({9, 9}, 2), withCapacity({1, 2, 3}, 8), store(false), 8, false});
		storeCases.push_back({"store into an equal buffer takes the copy's", withCapacity({9}, 8), withCapacity({1, 2}, 8), store(false), 8, false});
		storeCases.push_back({"copy into an equal buffer keeps it", withCapacity({9}, 8), withCapacity({1, 2}, 8), copy(false), 8, true});
		storeCases.push_back({"copy into a smaller buffer gets a new one", withCapacity({9}, 4), withCapacity({1, 2}, 8), copy(false), 8, false});
		for (StoreCase& c : storeCases)
		{
			SCOPED_TRACE(c.name);
			alignas(16) unsigned char object[16] = {};
			const std::int32_t* before = nullptr;
			if (c.target)
				before = std::construct_at(reinterpret_cast<HelperInts*>(object), std::move(*c.target))->Data();
			const HelperInts original = c.source;
			const std::uint32_t sourceCapacity = c.source.Capacity();
			runHelperProgram(object, [&](BytecodeGenerator& w) { c.write(w, &c.source, 0); });
			EXPECT_EQ(c.source, original);
			EXPECT_EQ(c.source.Capacity(), sourceCapacity);
			auto* target = reinterpret_cast<HelperInts*>(object);
			EXPECT_EQ(*target, c.source);
			EXPECT_EQ(target->Capacity(), c.capacity);
			if (before)
			{
				EXPECT_EQ(target->Data() == before, c.keepsBuffer);
			}
			std::destroy_at(target);
		}

		// A string array stored into itself keeps its elements.
		{
			HelperTexts self{core::String(u"first"), core::String(u"second")};
			runHelperProgram(&self,
							 [&](BytecodeGenerator& w)
							 {
								 w.WritePushDwordConst(helperAddress(&self));
								 BytecodeTypeGenerator(w, texts).WriteStoreValue(helperSelf(0), false);
							 });
			EXPECT_EQ(self, (HelperTexts{core::String(u"first"), core::String(u"second")}));
		}

		// Comparisons: the first array, then the second, then the result into the object.
		const float nan = std::numeric_limits<float>::quiet_NaN();
		const HelperInts intsA = withCapacity({1, 2}, 2), intsB = withCapacity({1, 2}, 8), intsC = withCapacity({1, 3}, 2), noInts;
		const HelperFloats nanA{nan, 1.0f}, nanB{nan, 1.0f}, positiveZero{0.0f}, negativeZero{-0.0f}, noFloats;
		int a = 0, b = 0;
		const HelperObjects single{&a}, pair{&a, &b}, samePair{&a, &b}, otherPair{&b, &a}, noObjects, alsoNoObjects;
		struct CompareCase
		{
			const char* name;
			TypeId type;
			const void* first;
			const void* second;
			std::uint32_t equals;
			// Calls of the object type's own comparison, for both tests.
			int compareCalls = 0;
		};
		const std::vector<CompareCase> compareCases = {
			{"equal elements, other capacities", ints, &intsA, &intsB, 1},
			{"one element differs", ints, &intsA, &intsC, 0},
			{"two empty arrays", ints, &noInts, &noInts, 1},
			{"other counts", ints, &intsA, &noInts, 0},
			{"a NaN element", floats, &nanA, &nanB, 0},
			{"0.0 and -0.0", floats, &positiveZero, &negativeZero, 1},
			{"two empty float arrays", floats, &noFloats, &noFloats, 1},
			{"objects by address: the same objects", plainObjects, &pair, &samePair, 1},
			{"objects by address: another order", plainObjects, &pair, &otherPair, 0},
			{"own comparison: two empty arrays", customObjects, &noObjects, &alsoNoObjects, 1, 0},
			{"own comparison: other lengths", customObjects, &single, &pair, 0, 0},
			{"own comparison: the same objects", customObjects, &pair, &samePair, 1, 2},
			{"own comparison: another order", customObjects, &pair, &otherPair, 0, 2},
		};
		for (const CompareCase& c : compareCases)
		{
			SCOPED_TRACE(c.name);
			vl::test::s_helperArrayCompareCalls = 0;
			std::uint32_t results[2] = {0xABABABAB, 0xABABABAB};
			runHelperProgram(results,
							 [&](BytecodeGenerator& w)
							 {
								 for (std::uint32_t i = 0; i < 2; ++i)
								 {
									 w.WritePushDwordConst(helperAddress(c.second));
									 w.WritePushDwordConst(helperAddress(c.first));
									 i == 0 ? BytecodeTypeGenerator(w, c.type).WriteEqualsValue() : BytecodeTypeGenerator(w, c.type).WriteNotEqualsValue();
									 w.WriteStoreWord(helperSelf(i * 4));
								 }
							 });
			EXPECT_EQ(results[0], c.equals);
			EXPECT_EQ(results[1], 1 - c.equals);
			EXPECT_EQ(vl::test::s_helperArrayCompareCalls, c.compareCalls);
		}
	}

	TEST(JitTypeHelperProgram, ValuesMoveThroughLocalsAndCompare)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		registerEventAssetScriptType();
		sys::SharedPtr<EventAsset> asset(new EventAsset());
		core::Variable direction{TypeId(VariableType::Enum, types.direction)}, level{TypeId(VariableType::Enum, types.level4)};
		*static_cast<std::uint8_t*>(direction.GetDataPointer()) = 3;
		const std::int32_t seven = 7;
		std::memcpy(level.GetDataPointer(), &seven, 4);
		core::Variable flag{TypeId(VariableType::Struct, types.flag1)}, triple{TypeId(VariableType::Struct, types.triple12)};
		core::Variable wide{TypeId(VariableType::Struct, types.wide24)};
		static_cast<vl::test::HelperFlag1*>(flag.GetDataPointer())->value = 200;
		*static_cast<vl::test::HelperTriple12*>(triple.GetDataPointer()) = vl::test::HelperTriple12{4, 5, 6};
		*static_cast<vl::test::Wide24*>(wide.GetDataPointer()) = vl::test::Wide24{1, 2, 3, 4, 5, 6};
		const core::Variable counted = helperObjectValue(EventAsset::GetStaticType(), asset.Get());
		const core::Variable values[] = {helperValue<std::int32_t>(-12), helperValue(1.5f), helperValue<std::uint8_t>(250), helperValue(true),
										 direction, level, flag, triple, wide, helperValue(core::String(u"moved text")), counted};
		const std::uint32_t held = asset->NumRefs();
		for (const core::Variable& value : values)
		{
			SCOPED_TRACE(sys::toUtf8(value.GetTypeId().ToString()));
			const TypeId type = value.GetTypeId();
			// A 32-byte local: initialised, assigned the value, loaded twice and
			// compared; compared with the default; stored into the current
			// object (initialising) and destroyed.
			alignas(16) unsigned char object[64] = {};
			runHelperProgram(object,
							 [&](BytecodeGenerator& w)
							 {
								 const BytecodeTypeGenerator typed(w, type);
								 const TargetLocation local(helperLocal(32));
								 w.WriteAddSpace(32);
								 typed.WriteInitData(TargetVariableLocation(helperLocal(32)));
								 typed.WritePushValueConstant(value.ToView());
								 typed.WriteStoreValue(local, false);
								 typed.WriteLoadValue(local);
								 typed.WriteLoadValue(local);
								 typed.WriteEqualsValue();
								 w.WriteStoreWord(helperSelf(0));
								 typed.WriteLoadValue(local);
								 typed.WriteIsNotDefault();
								 w.WriteStoreWord(helperSelf(4));
								 typed.WriteLoadValue(local);
								 typed.WriteStoreValue(helperSelf(16), true);
								 typed.WriteDestroyData(TargetVariableLocation(helperLocal(32)));
								 w.WritePop(32);
							 });
			std::uint32_t equal, notDefault;
			std::memcpy(&equal, object, 4);
			std::memcpy(&notDefault, object + 4, 4);
			EXPECT_EQ(equal, 1u);
			EXPECT_EQ(notDefault, 1u);
			if (type.GetType() == VariableType::String)
			{
				auto* text = reinterpret_cast<core::String*>(object + 16);
				EXPECT_EQ(text->ToString(), u"moved text");
				std::destroy_at(text);
			}
			else
				EXPECT_EQ(std::memcmp(object + 16, value.GetDataPointer(), type.SizeOf()), 0);
			if (type.GetType() == VariableType::Object)
			{
				// The local's reference is gone again; the object's copy holds one.
				EXPECT_EQ(asset->NumRefs(), held + 1);
				runHelperProgram(object, [&](BytecodeGenerator& w) { BytecodeTypeGenerator(w, type).WriteDestroyData(TargetVariableLocation(ThisLocation{16})); });
				EXPECT_EQ(asset->NumRefs(), held);
			}
		}

		// Arrays through a local: stored by copy, loaded by reference,
		// compared with their source and destroyed (nothing leaks).
		const HelperInts numbers{4, 5, 6};
		const HelperTexts texts{core::String(u"a"), core::String(u"b")};
		const std::pair<TypeId, const void*> arrays[] = {{TypeId(VariableType::Int).AsArray(), &numbers}, {TypeId(VariableType::String).AsArray(), &texts}};
		for (const auto& [type, source] : arrays)
		{
			std::uint32_t result = 0;
			runHelperProgram(&result,
							 [&](BytecodeGenerator& w)
							 {
								 const BytecodeTypeGenerator typed(w, type);
								 w.WriteAddSpace(16);
								 w.WritePushDwordConst(helperAddress(source));
								 typed.WriteStoreValue(TargetLocation(helperLocal(16)), true);
								 w.WritePushDwordConst(helperAddress(source));
								 typed.WriteLoadValue(TargetLocation(helperLocal(16)));
								 typed.WriteEqualsValue();
								 w.WriteStoreWord(helperSelf(0));
								 typed.WriteDestroyData(TargetVariableLocation(helperLocal(16)));
								 w.WritePop(16);
							 });
			EXPECT_EQ(result, 1u);
		}
	}

	TEST(JitTypeHelperProgram, ValuesPassThroughACallAndBack)
	{
		const vl::test::HelperTypes& types = vl::test::helperTypes();
		core::Variable flag{TypeId(VariableType::Struct, types.flag1)}, triple{TypeId(VariableType::Struct, types.triple12)};
		static_cast<vl::test::HelperFlag1*>(flag.GetDataPointer())->value = 9;
		*static_cast<vl::test::HelperTriple12*>(triple.GetDataPointer()) = vl::test::HelperTriple12{7, 8, 9};
		core::Variable direction{TypeId(VariableType::Enum, types.direction)};
		*static_cast<std::uint8_t*>(direction.GetDataPointer()) = 2;
		const core::Variable values[] = {helperValue<std::int32_t>(-5), helperValue(0.25f), helperValue<std::uint8_t>(7), direction, flag, triple};
		for (const core::Variable& value : values)
		{
			SCOPED_TRACE(sys::toUtf8(value.GetTypeId().ToString()));
			const TypeId type = value.GetTypeId();
			const auto slot = static_cast<std::int32_t>(impl::getSizeOnStack(type));
			// The callee returns its argument (frame base + 16) as its result (above the argument).
			JitProgram program;
			CallableAddress identity("HelperIdentity");
			BytecodeGenerator callee, entry;
			BytecodeTypeGenerator(callee, type).WriteLoadValue(TargetLocation(helperLocal(-16)));
			BytecodeTypeGenerator(callee, type).WriteStoreValue(TargetLocation(helperLocal(-16 - slot)), true);
			callee.WriteReturn();
			program.AddFunction(u"HelperIdentity", callee, identity);
			const BytecodeTypeGenerator typed(entry, type);
			// A 1-byte result fills one byte of its 4-byte slot and the
			// comparison reads the whole slot: the slot starts as zero.
			if (slot == 4)
				entry.WritePushIntConst(0);
			else
				entry.WriteAddSpace(static_cast<std::uint32_t>(slot));
			typed.WritePushValueConstant(value.ToView());
			entry.WriteCall(identity, CallType::Script);
			entry.WritePop(static_cast<std::uint32_t>(slot));
			entry.WriteDup(static_cast<std::uint8_t>(slot));
			typed.WriteStoreValue(helperSelf(16), true);
			typed.WritePushValueConstant(value.ToView());
			typed.WriteEqualsValue();
			entry.WriteStoreWord(helperSelf(0));
			entry.WriteReturn();
			const IntermediateEntryFrame& start = program.Add(u"HelperCaller", entry);
			program.Compile();
			alignas(16) unsigned char object[48] = {};
			startHelperEntry(program, start, object);
			std::uint32_t equal;
			std::memcpy(&equal, object, 4);
			EXPECT_EQ(equal, 1u);
			EXPECT_EQ(std::memcmp(object + 16, value.GetDataPointer(), type.SizeOf()), 0);
		}
	}

	TEST(JitTypeHelperProgram, StringsAndCountedObjectsPassThroughACallAndBack)
	{
		registerEventAssetScriptType();
		sys::SharedPtr<EventAsset> asset(new EventAsset());
		const core::Variable values[] = {helperValue(core::String(u"a text long enough to live outside the string")),
										 helperObjectValue(EventAsset::GetStaticType(), asset.Get())};
		const std::uint32_t held = asset->NumRefs();
		for (const core::Variable& value : values)
		{
			SCOPED_TRACE(sys::toUtf8(value.GetTypeId().ToString()));
			const TypeId type = value.GetTypeId();
			// Neither kind fits a stack slot: the argument (frame base + 16) is
			// the value's 8-byte form (a string's address, the object pointer),
			// and the result slot above it holds the address of the caller's
			// storage, which the callee initialises. The callee goes through a
			// local copy of its own, destroyed before it returns.
			JitProgram program;
			CallableAddress passOn("HelperPassOn");
			BytecodeGenerator callee, entry;
			{
				const BytecodeTypeGenerator typed(callee, type);
				const TargetLocation copy(helperLocal(32));
				callee.WriteAddSpace(32);
				typed.WriteInitData(TargetVariableLocation(helperLocal(32)));
				callee.WriteLoadDword(helperLocal(-16));
				typed.WriteStoreValue(copy, false);
				callee.WriteLoadDword(helperLocal(-24));
				typed.WriteLoadValue(copy);
				typed.WriteStoreValue(TargetLocation(IndirectLocation{0}), true);
				typed.WriteDestroyData(TargetVariableLocation(helperLocal(32)));
				callee.WritePop(32);
				callee.WriteReturn();
			}
			program.AddFunction(u"HelperPassOn", callee, passOn);
			const BytecodeTypeGenerator typed(entry, type);
			const TargetLocation result(helperLocal(32));
			entry.WriteAddSpace(32);
			entry.WriteLoadAsRef(result);
			typed.WritePushValueConstant(value.ToView());
			entry.WriteCall(passOn, CallType::Script);
			entry.WritePop(16);
			typed.WriteLoadValue(result);
			typed.WriteStoreValue(helperSelf(16), true);
			typed.WriteLoadValue(result);
			typed.WritePushValueConstant(value.ToView());
			typed.WriteEqualsValue();
			entry.WriteStoreWord(helperSelf(0));
			typed.WriteDestroyData(TargetVariableLocation(helperLocal(32)));
			entry.WritePop(32);
			entry.WriteReturn();
			const IntermediateEntryFrame& start = program.Add(u"HelperPassOnCaller", entry);
			program.Compile();
			alignas(16) unsigned char object[48] = {};
			startHelperEntry(program, start, object);
			std::uint32_t equal;
			std::memcpy(&equal, object, 4);
			EXPECT_EQ(equal, 1u);
			if (type.GetType() == VariableType::String)
			{
				auto* text = reinterpret_cast<core::String*>(object + 16);
				EXPECT_EQ(*text, *static_cast<const core::String*>(value.GetDataPointer()));
				std::destroy_at(text);
				continue;
			}
			// Of every copy made on the way only the current object's is left.
			void* stored;
			std::memcpy(&stored, object + 16, 8);
			EXPECT_EQ(stored, asset.Get());
			EXPECT_EQ(asset->NumRefs(), held + 1);
			runHelperProgram(object, [&](BytecodeGenerator& w) { BytecodeTypeGenerator(w, type).WriteDestroyData(TargetVariableLocation(ThisLocation{16})); });
			EXPECT_EQ(asset->NumRefs(), held);
		}
	}
}
