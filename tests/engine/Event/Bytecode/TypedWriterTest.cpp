// Typed writes: the template generator for Byte, Int, Float and Bool, and the
// type generator's dispatch by kind, layout queries, initial values and the
// handlers of native calls.

#include "GeneratorTestSupport.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"
#include "engine/Event/Runtime/Stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;
		using TypedKinds = std::vector<std::uint8_t>;

		const LocalLocation typedLocal(8, 0, LocalLocation::FIXED);

		TypedKinds typedKindsOf(const std::function<void(BytecodeGenerator&)>& write)
		{
			BytecodeGenerator generator;
			write(generator);
			TypedKinds kinds;
			for (const sys::Pointer<BaseInstruction>& instruction : generator.GetInstructions())
				kinds.push_back(instruction->GetSerialKind());
			return kinds;
		}

		TEST(TemplateBytecodeGenerator, OperationsByValueType)
		{
			using Byte = TemplateBytecodeGenerator<std::uint8_t>;
			using Int = TemplateBytecodeGenerator<int>;
			using Float = TemplateBytecodeGenerator<float>;
			using Bool = TemplateBytecodeGenerator<bool>;
			const TargetLocation local(typedLocal);
			const StaticLocation global{nullptr, 0};
			struct Case
			{
				const char* name;
				std::function<void(BytecodeGenerator&)> write;
				TypedKinds kinds;
			};
			const Case cases[] = {
				// Byte computes with the Int forms and compares as words.
				{"Byte add", [](auto& g) { Byte(g).WriteAdd(); }, {81}},
				{"Int sub", [](auto& g) { Int(g).WriteSub(); }, {83}},
				{"Float mul", [](auto& g) { Float(g).WriteMul(); }, {86}},
				{"Byte div", [](auto& g) { Byte(g).WriteDiv(); }, {87}},
				{"Float mod", [](auto& g) { Float(g).WriteMod(); }, {90}},
				{"Byte xor", [](auto& g) { Byte(g).WriteXor(); }, {91}},
				{"Byte equals", [](auto& g) { Byte(g).WriteEquals(); }, {97}},
				{"Float equals", [](auto& g) { Float(g).WriteEquals(); }, {97}},
				{"Int not equals", [](auto& g) { Int(g).WriteNotEquals(); }, {98}},
				{"Float less", [](auto& g) { Float(g).WriteLess(); }, {99}},
				{"Byte greater equals", [](auto& g) { Byte(g).WriteGreaterEquals(); }, {102}},
				{"Byte copy", [](auto& g) { Byte(g).WriteCopy(); }, {68}},
				{"Float copy", [](auto& g) { Float(g).WriteCopy(); }, {69}},
				{"Bool copy", [](auto& g) { Bool(g).WriteCopy(); }, {68}},
				{"Byte load", [&](auto& g) { Byte(g).WriteLoad(local); }, {41}},
				{"Float store", [&](auto& g) { Float(g).WriteStore(local); }, {27}},
				{"Byte store", [&](auto& g) { Byte(g).WriteStore(local); }, {26}},
				{"Bool read keeping the address", [](auto& g) { Bool(g).WriteRead(true); }, {10, 64}},
				{"Int read", [](auto& g) { Int(g).WriteRead(false); }, {65}},
				{"Byte constant", [](auto& g) { Byte(g).WritePushConst(200); }, {1}},
				{"Float constant", [](auto& g) { Float(g).WritePushConst(2.5f); }, {3}},
				{"Bool constant", [](auto& g) { Bool(g).WritePushConst(true); }, {1}},
				{"Float to int", [](auto& g) { Float(g).WriteToInt(); }, {116}},
				{"Int to int", [](auto& g) { Int(g).WriteToInt(); }, {}},
				{"Byte to int", [](auto& g) { Byte(g).WriteToInt(); }, {}},
				{"Int to float", [](auto& g) { Int(g).WriteToFloat(); }, {115}},
				{"Float to float", [](auto& g) { Float(g).WriteToFloat(); }, {}},
				{"Bool invert", [](auto& g) { Bool(g).WriteInvert(); }, {92}},
				{"Int increment", [](auto& g) { Int(g).WriteIncrement(); }, {93}},
				{"Int decrement local", [](auto& g) { Int(g).WriteDecrementLocal(typedLocal); }, {96}},
				{"Int increment local target", [&](auto& g) { Int(g).WriteIncrementTarget(local); }, {94}},
				{"Int increment static target", [&](auto& g) { Int(g).WriteIncrementTarget(TargetLocation(global)); }, {45, 93}},
				{"Int decrement this target", [](auto& g) { Int(g).WriteDecrementTarget(TargetLocation(ThisLocation{4})); }, {45, 95}},
				{"Int init", [](auto& g) { Int(g).WriteInit(TargetVariableLocation(typedLocal)); }, {19}},
				{"Int init value 0", [](auto& g) { Int(g).WriteInitValue(TargetVariableLocation(typedLocal), 0); }, {19}},
				{"Int init value 5", [](auto& g) { Int(g).WriteInitValue(TargetVariableLocation(typedLocal), 5); }, {2, 27}},
			};
			for (const Case& c : cases)
			{
				SCOPED_TRACE(c.name);
				EXPECT_EQ(typedKindsOf(c.write), c.kinds);
			}
		}

		TEST(TemplateBytecodeGenerator, SizesValuesAndPlaces)
		{
			BytecodeGenerator generator;
			TemplateBytecodeGenerator<std::uint8_t>(generator).WriteDup();
			TemplateBytecodeGenerator<float>(generator).WritePop();
			TemplateBytecodeGenerator<bool>(generator).WritePushConst(true);
			TemplateBytecodeGenerator<int>(generator).WriteInitValue(TargetVariableLocation(ThisLocation{12}), 5);
			const InstructionList& list = generator.GetInstructions();
			ASSERT_EQ(list.Size(), 5u);
			EXPECT_EQ(static_cast<const DupInstruction&>(*list[0]).GetSize(), 1);
			EXPECT_EQ(static_cast<const PopInstruction&>(*list[1]).GetSize(), 4u);
			EXPECT_EQ(static_cast<const PushByteConstInstruction&>(*list[2]).GetValue(), 1);
			EXPECT_EQ(static_cast<const PushIntConstInstruction&>(*list[3]).GetValue(), 5);
			// A member is stored in the this form.
			EXPECT_EQ(static_cast<const StoreWordInstruction&>(*list[4]).GetLocation(), TargetLocation(ThisLocation{12}));
		}

		struct CountedThing
		{
		};

		// Types the dispatch tests use: a runtime enum of 4 bytes and an object
		// kind whose references are counted while the fixture lives.
		struct TypedWriterTypes
		{
			TypedWriterTypes()
			{
				test::registerInstructionTestTypes();
				BytecodeTypeGenerator::Init();
				static const std::uint8_t level = core::EnumRegistry::RegisterRuntimeEnum(u"GeneratorTestLevel", 4);
				static const std::uint8_t countedIndex = []
				{
					core::ObjectRegistry::RegisterType<CountedThing>(u"GeneratorCounted");
					return core::ObjectHelper<CountedThing>::GetStaticType();
				}();
				enumType = TypeId(VariableType::Enum, level);
				counted = TypeId(VariableType::Object, countedIndex);
				previous = ObjectBytecodeRegistry::GetEntry(countedIndex);
				ObjectBytecodeRegistry::Entry entry = previous;
				entry.m_refCountable = 1;
				ObjectBytecodeRegistry::Register(countedIndex, entry);
			}
			~TypedWriterTypes() { ObjectBytecodeRegistry::Register(counted.GetId(), previous); }

			ObjectBytecodeRegistry::Entry previous;
			TypeId enumType;
			TypeId counted;
			const TypeId thing = TypeId(VariableType::Object, test::thingType());
			const TypeId pair = TypeId(VariableType::Struct, test::pairType());
			const TypeId wide = TypeId(VariableType::Struct, test::wideType());
			const TypeId tiny = TypeId(VariableType::Struct, test::tinyType());
		};

		TEST(BytecodeTypeGenerator, DispatchByKind)
		{
			const TypedWriterTypes types;
			const TargetVariableLocation variable(typedLocal);
			const TargetLocation place(typedLocal);
			struct Operation
			{
				const char* name;
				std::function<void(const BytecodeTypeGenerator&)> write;
			};
			const Operation operations[] = {
				{"copy", [](const auto& t) { t.WriteCopyValue(false); }},
				{"equals", [](const auto& t) { t.WriteEqualsValue(); }},
				{"not equals", [](const auto& t) { t.WriteNotEqualsValue(); }},
				{"init", [&](const auto& t) { t.WriteInitData(variable); }},
				{"destroy", [&](const auto& t) { t.WriteDestroyData(variable); }},
				{"load", [&](const auto& t) { t.WriteLoadValue(place); }},
				{"store", [&](const auto& t) { t.WriteStoreValue(place, false); }},
				{"read", [](const auto& t) { t.WriteReadValue(); }},
				{"default", [](const auto& t) { t.WritePushDefaultValueConstant(); }},
			};
			struct TypeCase
			{
				const char* name;
				TypeId type;
				// One list of kinds per operation above.
				std::vector<TypedKinds> kinds;
			};
			const TypeId intArray = TypeId(VariableType::Int, core::NO_SPECIFIC_TYPE, true);
			const TypeId stringArray = TypeId(VariableType::String, core::NO_SPECIFIC_TYPE, true);
			const TypeCase typeCases[] = {
				{"Bool", TypeId(VariableType::Bool), {{68}, {97}, {98}, {18}, {}, {41}, {26}, {64}, {1}}},
				{"Float", TypeId(VariableType::Float), {{69}, {97}, {98}, {19}, {}, {42}, {27}, {65}, {3}}},
				{"Int", TypeId(VariableType::Int), {{69}, {97}, {98}, {19}, {}, {42}, {27}, {65}, {2}}},
				{"Byte", TypeId(VariableType::Byte), {{68}, {97}, {98}, {18}, {}, {41}, {26}, {64}, {1}}},
				{"String", TypeId(VariableType::String), {{72}, {103}, {104}, {22}, {75}, {45}, {30}, {}, {6}}},
				// Without an equality function of their own, objects compare as addresses.
				{"plain object", types.thing, {{70}, {105}, {106}, {20}, {}, {43}, {28}, {66}, {8}}},
				{"counted object", types.counted, {{74}, {105}, {106}, {20}, {77}, {43}, {31}, {66}, {8}}},
				{"4-byte enum", types.enumType, {{69}, {97}, {98}, {19}, {}, {42}, {27}, {65}, {2}}},
				{"struct by value", types.pair, {{70}, {105}, {106}, {20}, {}, {43}, {28}, {66}, {7}}},
				{"struct by address", types.wide, {{73}, {109}, {110}, {23}, {}, {45}, {32}, {}, {7}}},
				{"Int array", intArray, {{135}, {134}, {134}, {21}, {135}, {45}, {135}, {}, {12}}},
				{"String array", stringArray, {{135}, {134}, {134}, {21}, {135}, {45}, {135}, {}, {15}}},
				{"enum array", types.enumType.AsArray(), {{135}, {134}, {134}, {21}, {135}, {45}, {135}, {}, {12}}},
			};
			for (const TypeCase& typeCase : typeCases)
				for (std::size_t i = 0; i < std::size(operations); ++i)
				{
					SCOPED_TRACE(std::string(typeCase.name) + " " + operations[i].name);
					EXPECT_EQ(typedKindsOf([&](BytecodeGenerator& g) { operations[i].write(BytecodeTypeGenerator(g, typeCase.type)); }), typeCase.kinds[i]);
				}
		}

		TEST(BytecodeTypeGenerator, ArraysOfBaseTypesCallTheirNamedEntries)
		{
			const TypedWriterTypes types;
			BytecodeGenerator generator;
			const BytecodeTypeGenerator ints(generator, TypeId(VariableType::Int, core::NO_SPECIFIC_TYPE, true));
			ints.WriteCopyValue(true);
			ints.WriteStoreValue(TargetLocation(ThisLocation{8}), true);
			ints.WriteDestroyData(TargetVariableLocation(typedLocal));
			ints.WriteNotEqualsValue();
			BytecodeTypeGenerator(generator, TypeId(VariableType::Bool)).WriteToDisplayString(typedLocal);
			const InstructionList& list = generator.GetInstructions();
			ASSERT_EQ(list.Size(), 5u);
			EXPECT_EQ(static_cast<const CallFunctorInstruction&>(*list[0]).GetName(), "CopyArray<Int>");
			EXPECT_EQ(static_cast<const CallFunctorInstruction&>(*list[1]).GetName(), "StoreArray<Int>");
			EXPECT_EQ(static_cast<const CallFunctorInstruction&>(*list[2]).GetName(), "~Array<Int>");
			EXPECT_EQ(static_cast<const CallNativeInstruction&>(*list[3]).GetName(), "NotEqualsArray<Int>");
			EXPECT_EQ(static_cast<const CallFunctorInstruction&>(*list[4]).GetName(), "BoolToDisplayString");
			// Copies and stores keep their parameters in constant data; the
			// destruction's variable travels in two inline words, the local in one.
			EXPECT_EQ(test::describeInstruction(*list[0]).opcode, 188);
			EXPECT_EQ(test::describeInstruction(*list[1]).opcode, 188);
			EXPECT_EQ(test::describeInstruction(*list[2]).opcode, 187);
			EXPECT_EQ(test::describeInstruction(*list[4]).opcode, 186);

			// Every registered struct has its array operations, named after it.
			BytecodeTypeGenerator(generator, types.pair.AsArray()).WriteCopyValue(false);
			ASSERT_EQ(list.Size(), 6u);
			EXPECT_EQ(static_cast<const CallFunctorInstruction&>(*list[5]).GetName(), "CopyArray<InstrPair8>");
		}

		TEST(BytecodeTypeGenerator, LayoutQueries)
		{
			const TypedWriterTypes types;
			struct Case
			{
				const char* name;
				TypeId type;
				std::uint32_t sizeOnStack;
				bool canStoreOnStack;
				bool requiresDestruction;
				bool useAsRef;
			};
			const Case cases[] = {
				{"Bool", TypeId(VariableType::Bool), 4, true, false, false},
				{"Byte", TypeId(VariableType::Byte), 4, true, false, false},
				{"Int", TypeId(VariableType::Int), 4, true, false, false},
				{"Float", TypeId(VariableType::Float), 4, true, false, false},
				{"enum", types.enumType, 4, true, false, false},
				{"String", TypeId(VariableType::String), 8, false, true, true},
				{"plain object", types.thing, 8, true, false, false},
				{"counted object", types.counted, 8, false, true, false},
				// Sizes other than 1, 4 and 8 travel in the 16-byte class.
				{"3-byte struct", types.tiny, 16, true, false, false},
				{"8-byte struct", types.pair, 8, true, false, false},
				{"24-byte struct", types.wide, 8, false, false, true},
				{"array", TypeId(VariableType::Byte, core::NO_SPECIFIC_TYPE, true), 8, false, true, true},
			};
			BytecodeGenerator generator;
			for (const Case& c : cases)
			{
				SCOPED_TRACE(c.name);
				const BytecodeTypeGenerator typed(generator, c.type);
				EXPECT_EQ(typed.SizeOnStack(), c.sizeOnStack);
				EXPECT_EQ(typed.CheckCanStoreOnStack(), c.canStoreOnStack);
				EXPECT_EQ(typed.CheckRequiresDestruction(), c.requiresDestruction);
				EXPECT_EQ(typed.CheckUseAttributeAsRef(), c.useAsRef);
				EXPECT_EQ(typed.QueryAttributeStorageForConstant(), c.useAsRef ? AttributeStorageType::Reference : AttributeStorageType::Value);
			}
			// A counted reference held as a reference travels on the stack.
			EXPECT_TRUE(BytecodeTypeGenerator(generator, types.counted).CheckCanStoreOnStack(true));
			EXPECT_EQ(impl::getReturnStorageType(types.counted), AttributeStorageType::Reference);
			EXPECT_EQ(impl::getReturnStorageType(types.thing), AttributeStorageType::Value);
		}

		TEST(BytecodeTypeGenerator, InitialValuesDefaultOrPushedAndStored)
		{
			const TypedWriterTypes types;
			const TargetVariableLocation variable(typedLocal);
			auto initKinds = [&](const core::Variable& value)
			{
				return typedKindsOf([&](BytecodeGenerator& g) { BytecodeTypeGenerator(g, value.GetTypeId()).WriteInitDataValue(variable, value.ToView()); });
			};
			EXPECT_EQ(initKinds(core::Variable::FromValue(0)), TypedKinds{19});
			EXPECT_EQ(initKinds(core::Variable::FromValue(5)), (TypedKinds{2, 27}));
			EXPECT_EQ(initKinds(core::Variable::FromValue(false)), TypedKinds{18});
			EXPECT_EQ(initKinds(core::Variable::FromValue(-0.0f)), TypedKinds{19});
			EXPECT_EQ(initKinds(core::Variable::FromValue(std::numeric_limits<float>::quiet_NaN())), (TypedKinds{3, 27}));
			EXPECT_EQ(initKinds(core::Variable::FromValue(core::String())), TypedKinds{22});
			EXPECT_EQ(initKinds(core::Variable::FromValue(core::String(u"text"))), (TypedKinds{6, 30}));
			EXPECT_EQ(initKinds(core::Variable::FromValue(sys::Vector<std::int32_t, std::uint32_t>())), TypedKinds{21});
			EXPECT_EQ(initKinds(core::Variable::FromValue(sys::Vector<std::int32_t, std::uint32_t>{1, 2})), (TypedKinds{12, 135}));
			EXPECT_EQ(initKinds(core::Variable::FromValue(test::Pair8{})), TypedKinds{20});
			EXPECT_EQ(initKinds(core::Variable::FromValue(test::Pair8{1, 2})), (TypedKinds{7, 28}));

			// The stored value moves in: the string's store takes its other form, the array store its move flag.
			BytecodeGenerator generator;
			const core::Variable text = core::Variable::FromValue(core::String(u"text"));
			BytecodeTypeGenerator(generator, text.GetTypeId()).WriteInitDataValue(TargetVariableLocation(ThisLocation{4}), text.ToView());
			EXPECT_EQ(test::describeInstruction(*generator.GetInstructions()[1]).opcode, 60);
		}

		TEST(BytecodeTypeGenerator, ReturnTargetsAndForwardedAttributes)
		{
			const TypedWriterTypes types;
			BytecodeGenerator generator;
			const BytecodeTypeGenerator wide(generator, types.wide);
			const BytecodeTypeGenerator ints(generator, TypeId(VariableType::Int));
			const ReturnTarget local{TargetLocation(typedLocal), 0, 1, 0};
			const ReturnTarget member{TargetLocation(ThisLocation{8}), 0, 1, 0};
			EXPECT_THROW(wide.WriteStoreReturnTarget(member, true, {}), std::bad_variant_access);
			EXPECT_TRUE(generator.IsEmpty());
			wide.WriteStoreReturnTarget(local, true, {});
			wide.WriteStoreReturnTarget(member, false, {});
			wide.WriteStoreReturnTarget(member, false, sys::BoolSmallOpt(false));
			ints.WriteStoreReturnTarget(member, false, {});
			wide.WriteLoadForwardAttributeValue(typedLocal);
			ints.WriteLoadForwardAttributeValue(typedLocal);
			const InstructionList& list = generator.GetInstructions();
			ASSERT_EQ(list.Size(), 6u);
			EXPECT_EQ(list[0]->GetSerialKind(), 28);
			// Without a move flag the target's own init flag is taken.
			EXPECT_TRUE(static_cast<const StoreStructInstruction&>(*list[1]).IsInit());
			EXPECT_FALSE(static_cast<const StoreStructInstruction&>(*list[2]).IsInit());
			EXPECT_EQ(list[3]->GetSerialKind(), 27);
			EXPECT_EQ(list[4]->GetSerialKind(), 43);
			EXPECT_EQ(list[5]->GetSerialKind(), 42);
		}

		sys::Generator<core::ConstVariableView> yieldInts(const std::vector<core::Variable>& values, bool failAfterTwo, bool& released)
		{
			struct ReleaseFlag
			{
				bool& flag;
				~ReleaseFlag() { flag = true; }
			} guard{released};
			std::size_t count = 0;
			for (const core::Variable& value : values)
			{
				if (failAfterTwo && count == 2)
					throw std::runtime_error("value source failed");
				co_yield value.ToView();
				++count;
			}
		}

		TEST(BytecodeTypeGenerator, ValueTablesReleaseTheirSource)
		{
			const std::vector<core::Variable> values = {core::Variable::FromValue(4), core::Variable::FromValue(5), core::Variable::FromValue(6)};
			BytecodeGenerator generator;
			const BytecodeTypeGenerator ints(generator, TypeId(VariableType::Int));
			bool released = false;
			ints.WriteLoadValueTable(yieldInts(values, false, released));
			EXPECT_TRUE(released);
			ASSERT_EQ(generator.GetInstructions().Size(), 1u);
			const auto& table = static_cast<const LoadTableIntInstruction&>(*generator.GetInstructions()[0]);
			EXPECT_EQ(table.GetEntry().GetElements(), (sys::Vector<std::int32_t, std::uint8_t>{4, 5, 6}));

			released = false;
			EXPECT_THROW(ints.WriteLoadValueTable(yieldInts(values, true, released)), std::runtime_error);
			EXPECT_TRUE(released);
			EXPECT_EQ(generator.GetInstructions().Size(), 1u);
		}

		TEST(BytecodeTypeGenerator, ArgumentHandlersDestructorsAndSetters)
		{
			const TypedWriterTypes types;
			Stack stack(64);
			const bool yes = true;
			const std::uint8_t byte = 200;
			const test::Pair8 pair{3, 4};
			const std::uint64_t arrayAddress = 0x1122334455667788;
			BytecodeTypeGenerator::MakeGenericArgumentHandler(TypeId(VariableType::Bool))(&yes, stack);
			BytecodeTypeGenerator::MakeGenericArgumentHandler(TypeId(VariableType::Byte))(&byte, stack);
			BytecodeTypeGenerator::MakeGenericArgumentHandler(types.pair)(&pair, stack);
			BytecodeTypeGenerator::MakeGenericArgumentHandler(TypeId(VariableType::Int).AsArray())(&arrayAddress, stack);
			EXPECT_EQ(stack.Pop<std::uint64_t>(), arrayAddress);
			EXPECT_EQ(stack.Pop<test::Pair8>(), pair);
			EXPECT_EQ(stack.Pop<std::uint32_t>(), 200u);
			EXPECT_EQ(stack.Pop<std::uint32_t>(), 1u);
			EXPECT_TRUE(stack.IsEmpty());
			Stack tiny(4);
			EXPECT_THROW(BytecodeTypeGenerator::MakeGenericArgumentHandler(types.pair)(&pair, tiny), StackOverflowException);

			EXPECT_EQ(BytecodeTypeGenerator::MakeGenericReturnDestructor(TypeId(VariableType::Int)), nullptr);
			EXPECT_EQ(BytecodeTypeGenerator::MakeGenericReturnDestructor(types.enumType), nullptr);
			EXPECT_EQ(BytecodeTypeGenerator::MakeGenericReturnDestructor(types.thing), nullptr);
			EXPECT_EQ(BytecodeTypeGenerator::MakeGenericReturnDestructor(types.pair), nullptr);
			// Returned values that own memory are released (the sanitizer build sees a leak otherwise).
			alignas(core::String) unsigned char text[sizeof(core::String)];
			std::construct_at(reinterpret_cast<core::String*>(text), u"a returned text long enough for the heap");
			BytecodeTypeGenerator::MakeGenericReturnDestructor(TypeId(VariableType::String))(text);
			using Ints = sys::Vector<std::int32_t, std::uint32_t>;
			alignas(Ints) unsigned char array[sizeof(Ints)];
			std::construct_at(reinterpret_cast<Ints*>(array), Ints{1, 2, 3});
			BytecodeTypeGenerator::MakeGenericReturnDestructor(TypeId(VariableType::Int).AsArray())(array);

			Ints target{9};
			const Ints source{1, 2};
			BytecodeTypeGenerator::MakeSetVariableFunction(TypeId(VariableType::Int).AsArray())(&target, &source);
			EXPECT_EQ(target, source);
			test::Pair8 copied;
			BytecodeTypeGenerator::MakeSetVariableFunction(types.pair)(&copied, &pair);
			EXPECT_EQ(copied, pair);
		}
	}
}
