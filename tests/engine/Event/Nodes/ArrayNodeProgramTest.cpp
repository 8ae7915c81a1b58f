// Array nodes compiled by their registry entries through the compilation
// context, then run as generated code on a script object that holds the
// arrays: their code shapes, the element types' routines they call, and what
// the run does to the arrays.

#include "engine/Core/ArrayView.h"
#include "engine/Core/String.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ArrayNodeEntries.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		const TypeId arrayNodeIntType(VariableType::Int);
		const TypeId arrayNodeStringType(VariableType::String);

		// The script object the programs run on.
		struct ArrayNodeObject
		{
			ScriptArray<std::int32_t> ints;		// 0
			ScriptArray<core::String> texts;	// 16
			ScriptArray<std::int32_t> built;	// 32
			std::int32_t words[8] = {};			// 48
			core::String text;					// 80
			ScriptArray<sys::SharedPtr<EventAsset>> assets;	// 112
			ScriptArray<sys::SharedPtr<EventAsset>> builtAssets;	// 128
		};
		constexpr std::uint32_t ARRAY_NODE_ASSETS = 112;
		constexpr std::uint32_t ARRAY_NODE_BUILT_ASSETS = 128;
		constexpr std::uint32_t ARRAY_NODE_INTS = 0;
		constexpr std::uint32_t ARRAY_NODE_TEXTS = 16;
		constexpr std::uint32_t ARRAY_NODE_BUILT = 32;
		constexpr std::uint32_t ARRAY_NODE_WORDS = 48;
		constexpr std::uint32_t ARRAY_NODE_TEXT = 80;
		static_assert(offsetof(ArrayNodeObject, words) == ARRAY_NODE_WORDS && offsetof(ArrayNodeObject, text) == ARRAY_NODE_TEXT);
		static_assert(offsetof(ArrayNodeObject, assets) == ARRAY_NODE_ASSETS && offsetof(ArrayNodeObject, builtAssets) == ARRAY_NODE_BUILT_ASSETS);

		const RegistryEntry& arrayProgramNode(const char16_t* name)
		{
			const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			if (!entry)
				throw std::runtime_error("no node " + sys::narrowString(name));
			return *entry;
		}

		// A unit of nodes: the entry leads through a chain of command nodes;
		// inputs are constants or values read from the object.
		class ArrayNodeProgram
		{
		public:
			ArrayNodeProgram()
			{
				m_pEntry = &Add({.entry = &m_start}, false);
				m_pLast = m_pEntry;
			}

			// An array of the object as a producer's return: a slot local that
			// the entry fills with the array's address before the chain runs.
			RuntimeCommand& ObjectArray(std::uint32_t offset, TypeId element)
			{
				const LocalVariableType type(element.AsArray(), LocalVariableKind::Reference);
				const RuntimeDeclaration& declaration = m_declarations.emplace_back(
					std::vector<RuntimeAttributeDeclaration>{}, std::vector<RuntimeReturnDeclaration>{queryReturn(element.AsArray(), core::NO_SUB_TYPE, true)},
					1, 1);
				RuntimeCommand& producer = Add({.entry = &m_start, .declaration = &declaration}, false);
				const LocalLocation local = unit.state.AllocateLocal(type, true);
				unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{type, local}, 0);
				m_vArrayLocals.push_back({offset, local});
				return producer;
			}

			struct Input
			{
				RuntimeCommand* source = nullptr;
				std::uint8_t slot = 0;
				core::ConstVariableView constant{};
				RuntimeAttributeDeclaration declared{};
			};

			// A node of the registry over the element type.
			RuntimeCommand& Node(const char16_t* name, TypeId element, std::vector<Input> inputs, std::vector<RuntimeReturnDeclaration> returns,
				bool command)
			{
				std::vector<RuntimeAttributeDeclaration> attributes;
				std::vector<core::ConstVariableView> values;
				std::vector<RuntimeReturnTarget> sources;
				for (const Input& input : inputs)
				{
					attributes.push_back(input.declared);
					values.push_back(input.constant);
					sources.push_back(input.source ? RuntimeReturnTarget{input.source, input.slot} : RuntimeReturnTarget{});
				}
				const RuntimeDeclaration& declaration = m_declarations.emplace_back(std::move(attributes), std::move(returns), command ? 1 : 0, command ? 1 : 0);
				RuntimeCommand& node = Add({.entry = &arrayProgramNode(name), .declaration = &declaration, .wildcardType = element,
					.vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources}, !command);
				for (const Input& input : inputs)
					if (input.source)
						m_consumed.push_back({&node, input.source, input.slot});
				if (command)
					Then(node);
				return node;
			}

			// Stores values' returns into the object, the first input first (a
			// word, a Bool's byte, a String or an array by copy).
			struct Stored
			{
				RuntimeCommand* source;
				std::uint8_t slot;
				TypeId type;
				std::uint32_t offset;
			};
			RuntimeCommand& Store(std::vector<Stored> values)
			{
				CallbackEntry& entry = m_producers.emplace_back([values](CompilationContext& context) {
					CallRecord call = context.BeginCall();
					CompilationContext body(context, call);
					body.AccessAttributes();
					for (std::size_t index = values.size(); index-- > 0;)
						BytecodeTypeGenerator(body.Generator(), values[index].type).WriteStoreValue(TargetLocation(ThisLocation{values[index].offset}), false);
					body.ReleaseLocalList(call.vReleaseList, true);
					body.CallOutputSlot(0);
				});
				std::vector<RuntimeAttributeDeclaration> attributes;
				std::vector<core::ConstVariableView> none;
				std::vector<RuntimeReturnTarget> sources;
				for (const Stored& value : values)
				{
					attributes.push_back(queryAttribute(value.type));
					none.emplace_back();
					sources.push_back({value.source, value.slot});
				}
				const RuntimeDeclaration& declaration = m_declarations.emplace_back(std::move(attributes), std::vector<RuntimeReturnDeclaration>{}, 1, 1);
				RuntimeCommand& store = Add({.entry = &entry, .declaration = &declaration, .vFullAttributeValues = none, .vReturnTargets = sources}, false);
				for (const Stored& value : values)
					m_consumed.push_back({&store, value.source, value.slot});
				Then(store);
				return store;
			}
			RuntimeCommand& Store(RuntimeCommand& source, std::uint8_t slot, TypeId type, std::uint32_t offset) { return Store({{&source, slot, type, offset}}); }

			// Compiles the unit into one frame and runs it on the object; the error's text, empty when none came.
			std::string Run(ArrayNodeObject& object)
			{
				Link();
				unit.CompileFrame(*m_pEntry);
				code = unit.Code();
				JitProgram program;
				const IntermediateEntryFrame& frame = program.Add(u"ArrayNodes", unit.generator);
				program.Compile();
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				std::string error;
				try
				{
					g_interpreter.Start(program.Entry(frame), 0.5f, &object);
				}
				catch (const RuntimeException& raised)
				{
					error = raised.what();
				}
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before) << "the script stack is balanced";
				return error;
			}

			ContextUnit unit;
			std::vector<std::string> code;

		private:
			struct Consumed
			{
				RuntimeCommand* consumer;
				RuntimeCommand* source;
				std::uint8_t slot;
			};

			// The unit's command, its links kept for the outputs linked at the end.
			RuntimeCommand& Add(RuntimeCommand::Links links, bool constant, RuntimeCommand::Flags flags = {})
			{
				RuntimeCommand& command = unit.Add(flags, links, constant);
				if (links.declaration == nullptr)
					links.declaration = constant ? &unit.empty : &unit.executed;
				if (links.fullDeclaration == nullptr)
					links.fullDeclaration = links.declaration;
				links.id = static_cast<std::uint32_t>(unit.commands.size());
				m_links.emplace(&command, std::move(links));
				return command;
			}

			void Then(RuntimeCommand& node)
			{
				m_chain.push_back(&node);
				m_pLast = &node;
			}

			// Links the chain's outputs and the consumers' evaluation records.
			void Link()
			{
				Then(Add({.entry = &m_end}, false));
				RuntimeCommand* previous = m_pEntry;
				for (RuntimeCommand* node : m_chain)
				{
					RuntimeCommand::Links& links = m_links.at(previous);
					links.vOutputTargets = {{node, 0}};
					previous->SetLinks(links);
					previous = node;
				}
				RuntimeCommand::Links& last = m_links.at(previous);
				last.vOutputTargets = {{nullptr, 0}};
				previous->SetLinks(last);
				// One record per producer, its slots in the order they are consumed.
				std::unordered_map<RuntimeCommand*, CommandEvaluationRecord*> records;
				for (const Consumed& consumed : m_consumed)
				{
					CommandEvaluationRecord*& record = records[consumed.source];
					if (!record)
						record = &m_records.emplace_back();
					bool listed = false;
					for (const SlotStateList::Entry& entry : record->vReturnSlots)
						listed = listed || entry.first == consumed.slot;
					if (!listed)
						record->vReturnSlots.PushBack({consumed.slot, SlotStateList::USED});
				}
				for (const Consumed& consumed : m_consumed)
				{
					// A command on the path stores the returns read later.
					if (!consumed.source->IsConst() && unit.driver.mCommandRecords.contains(consumed.source))
						unit.Record(*consumed.source).returnUsage.SetState(consumed.slot, SlotStateList::USED);
					for (RuntimeCommand* call : m_chain)
						unit.Record(*call).mCommandStates[consumed.source].pRecord = records.at(consumed.source);
					unit.Record(*consumed.consumer).mCommandStates[consumed.source].pRecord = records.at(consumed.source);
				}
			}

			CallbackEntry m_start{[this](CompilationContext& context) {
				for (const auto& [offset, local] : m_vArrayLocals)
				{
					context.Generator().WriteLoadAsRef(TargetLocation(ThisLocation{offset}));
					context.Generator().WriteStoreDword(TargetLocation(local));
				}
				context.CallEntryOutput();
			}};
			std::vector<std::pair<std::uint32_t, LocalLocation>> m_vArrayLocals;
			CallbackEntry m_end{[](CompilationContext& context) { context.ExitFrame(); }};
			std::deque<CallbackEntry> m_producers;
			std::deque<RuntimeDeclaration> m_declarations;
			std::deque<CommandEvaluationRecord> m_records;
			std::vector<Consumed> m_consumed;
			std::unordered_map<RuntimeCommand*, RuntimeCommand::Links> m_links;
			std::vector<RuntimeCommand*> m_chain;
			RuntimeCommand* m_pEntry = nullptr;
			RuntimeCommand* m_pLast = nullptr;
		};

		class ArrayNodeProgramTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				registerArrayBaseTypes();
				BytecodeTypeGenerator::Init();
			}
		};
	}

	namespace
	{
		using ArrayNodeInput = ArrayNodeProgram::Input;

		ArrayNodeInput arrayNodeArrayIn(RuntimeCommand& source, TypeId element) { return {&source, 0, {}, queryAttribute(element.AsArray(), true)}; }
		ArrayNodeInput arrayNodeConstantIn(const std::int32_t& value) { return {nullptr, 0, core::ConstVariableView(&value, arrayNodeIntType), queryAttribute(arrayNodeIntType)}; }
		ArrayNodeInput arrayNodeTextIn(const core::String& value) { return {nullptr, 0, core::ConstVariableView(&value, arrayNodeStringType), queryAttribute(arrayNodeStringType)}; }

		bool arrayProgramHas(const std::vector<std::string>& code, const std::string& line)
		{
			return std::find(code.begin(), code.end(), line) != code.end();
		}
	}

	TEST_F(ArrayNodeProgramTest, CommandsChangeTheirArraysWithOutputsUnused)
	{
		ArrayNodeProgram program;
		RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
		RuntimeCommand& texts = program.ObjectArray(ARRAY_NODE_TEXTS, arrayNodeStringType);
		const std::int32_t five = 5, seven = 7, one = 1, four = 4, zero = 0;
		const core::String gamma(u"gamma, a text too long for the inline buffer"), alpha(u"alpha");
		program.Node(u"AppendArrayElement", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(five)}, {}, true);
		program.Node(u"AppendArrayElementUnique", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(five)}, {queryReturn(TypeId(VariableType::Bool))}, true);
		program.Node(u"AppendArrayElementUnique", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(seven)}, {queryReturn(TypeId(VariableType::Bool))}, true);
		program.Node(u"RemoveArrayIndex", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(zero)}, {queryReturn(arrayNodeIntType)}, true);
		program.Node(u"ReserveArray", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(four)}, {}, true);
		program.Node(u"SetArrayElement", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(one), arrayNodeConstantIn(four)}, {}, true);
		program.Node(u"AppendArrayElement", arrayNodeStringType, {arrayNodeArrayIn(texts, arrayNodeStringType), arrayNodeTextIn(gamma)}, {}, true);
		program.Node(u"AppendArrayElementUnique", arrayNodeStringType, {arrayNodeArrayIn(texts, arrayNodeStringType), arrayNodeTextIn(alpha)}, {queryReturn(TypeId(VariableType::Bool))}, true);
		program.Node(u"PopArrayElement", arrayNodeStringType, {arrayNodeArrayIn(texts, arrayNodeStringType)}, {queryReturn(arrayNodeStringType)}, true);
		program.Node(u"RemoveFirstArrayElement", arrayNodeStringType, {arrayNodeArrayIn(texts, arrayNodeStringType), arrayNodeTextIn(alpha)}, {}, true);
		ArrayNodeObject object;
		object.ints.PushBack(3);
		object.texts.PushBack(u"alpha");
		object.texts.PushBack(u"beta");
		EXPECT_EQ(program.Run(object), "");
		// 3 +5, 5 again refused, +7, index 0 removed, [1] = 4.
		ASSERT_EQ(object.ints.Size(), 2u);
		EXPECT_EQ(object.ints[0], 5);
		EXPECT_EQ(object.ints[1], 4);
		EXPECT_GE(object.ints.Capacity(), 4u);
		// alpha beta +gamma, alpha refused, gamma popped, alpha removed.
		ASSERT_EQ(object.texts.Size(), 1u);
		EXPECT_EQ(object.texts[0], core::String(u"beta"));
		EXPECT_TRUE(arrayProgramHas(program.code, "CallFunctor PopArrayElement<String>[Inline]"));
		EXPECT_TRUE(arrayProgramHas(program.code, "CallFunctor RemoveArrayIndex<Int>[Inline]"));
		EXPECT_TRUE(arrayProgramHas(program.code, "CallNative AppendArrayElement<String>"));
		EXPECT_TRUE(arrayProgramHas(program.code, "StoreArrayWord"));
	}

	TEST_F(ArrayNodeProgramTest, ResultsReachTheirReaders)
	{
		ArrayNodeProgram program;
		RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
		RuntimeCommand& texts = program.ObjectArray(ARRAY_NODE_TEXTS, arrayNodeStringType);
		const std::int32_t nine = 9, two = 2, minusOne = -1, hundred = 100;
		RuntimeCommand& popped = program.Node(u"PopArrayElement", arrayNodeStringType, {arrayNodeArrayIn(texts, arrayNodeStringType)}, {queryReturn(arrayNodeStringType)}, true);
		program.Store(popped, 0, arrayNodeStringType, ARRAY_NODE_TEXT);
		RuntimeCommand& inserted = program.Node(u"AppendArrayElementUnique", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(nine)},
			{queryReturn(TypeId(VariableType::Bool))}, true);
		program.Store(inserted, 0, TypeId(VariableType::Bool), ARRAY_NODE_WORDS);
		RuntimeCommand& size = program.Node(u"ArraySize", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false);
		RuntimeCommand& maxIndex = program.Node(u"ArrayMaxIndex", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false);
		RuntimeCommand& empty = program.Node(u"IsArrayEmpty", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(TypeId(VariableType::Bool))}, false);
		RuntimeCommand& element = program.Node(u"GetArrayElement", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(two)}, {queryReturn(arrayNodeIntType)}, false);
		RuntimeCommand& back = program.Node(u"GetArrayBack", arrayNodeStringType, {arrayNodeArrayIn(texts, arrayNodeStringType)}, {queryReturn(arrayNodeStringType)}, false);
		RuntimeCommand& wrapped = program.Node(u"WrapToArrayBounds", arrayNodeIntType, {arrayNodeConstantIn(minusOne), arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false);
		RuntimeCommand& clamped = program.Node(u"ClampToArrayBounds", arrayNodeIntType, {arrayNodeConstantIn(hundred), arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false);
		program.Store({{&size, 0, arrayNodeIntType, ARRAY_NODE_WORDS + 4}, {&maxIndex, 0, arrayNodeIntType, ARRAY_NODE_WORDS + 8},
			{&empty, 0, TypeId(VariableType::Bool), ARRAY_NODE_WORDS + 12}, {&element, 0, arrayNodeIntType, ARRAY_NODE_WORDS + 16},
			{&wrapped, 0, arrayNodeIntType, ARRAY_NODE_WORDS + 20}, {&clamped, 0, arrayNodeIntType, ARRAY_NODE_WORDS + 24}});
		program.Store(back, 0, arrayNodeStringType, ARRAY_NODE_TEXT);
		ArrayNodeObject object;
		for (const std::int32_t value : {3, 6, 8})
			object.ints.PushBack(value);
		object.texts.PushBack(u"first");
		object.texts.PushBack(u"the last text, long enough for the heap");
		object.texts.PushBack(u"popped");
		object.words[0] = 0x01010100;
		object.words[3] = 0x01010101;
		EXPECT_EQ(program.Run(object), "");
		EXPECT_EQ(object.words[0] & 0xFF, 1) << "9 was inserted";
		EXPECT_EQ(object.words[1], 4);
		EXPECT_EQ(object.words[2], 3);
		EXPECT_EQ(object.words[3] & 0xFF, 0);
		EXPECT_EQ(object.words[4], 8);
		EXPECT_EQ(object.words[5], 3);
		EXPECT_EQ(object.words[6], 3);
		EXPECT_EQ(object.text, core::String(u"the last text, long enough for the heap"));
	}

	TEST_F(ArrayNodeProgramTest, ElementReadersAndWritersFailOutsideTheArray)
	{
		ScriptArray<std::int32_t> constantArray;
		for (const std::int32_t value : {10, 20, 30})
			constantArray.PushBack(value);
		const core::ConstVariableView constantView(&constantArray, arrayNodeIntType.AsArray());
		struct Case
		{
			const char* what;
			std::vector<std::int32_t> ints;
			std::int32_t index;
			const char* error;
		};
		const Case cases[] = {
			{"constant array, index 3", {}, 3, "Index 3 is out of bounds for GetArrayElement on array of size 3."},
			{"constant array, index 1", {}, 1, ""},
			{"constant array, index -1", {}, -1, "Index -1 is out of bounds for GetArrayElement on array of size 3."},
			{"constant array, index 2", {}, 2, ""},
			{"back of an empty array", {}, 0, "Element at index 4294967295 was out of range (0)."},
			{"max index of an empty array", {}, 0, "MaxIndex called on an empty array."},
			{"set past the end", {1, 2}, 2, "Element at index 2 was out of range (2)."},
		};
		for (std::size_t row = 0; row < std::size(cases); ++row)
		{
			const Case& test = cases[row];
			SCOPED_TRACE(test.what);
			ArrayNodeProgram program;
			RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
			const std::int32_t seven = 7;
			if (row < 4)
			{
				// The index is read from the object, so only the array is constant.
				RuntimeCommand& index = program.ObjectArray(ARRAY_NODE_WORDS + 4, arrayNodeIntType);
				(void)index;
				RuntimeCommand& element = program.Node(u"GetArrayElement", arrayNodeIntType,
					{{nullptr, 0, constantView, queryAttribute(arrayNodeIntType.AsArray())}, arrayNodeConstantIn(test.index)}, {queryReturn(arrayNodeIntType)}, false);
				program.Store(element, 0, arrayNodeIntType, ARRAY_NODE_WORDS);
			}
			else if (row == 4)
				program.Store(program.Node(u"GetArrayBack", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false), 0, arrayNodeIntType,
					ARRAY_NODE_WORDS);
			else if (row == 5)
				program.Store(program.Node(u"ArrayMaxIndex", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false), 0, arrayNodeIntType,
					ARRAY_NODE_WORDS);
			else
				program.Node(u"SetArrayElement", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(test.index), arrayNodeConstantIn(seven)}, {}, true);
			ArrayNodeObject object;
			for (const std::int32_t value : test.ints)
				object.ints.PushBack(value);
			const std::string error = program.Run(object);
			EXPECT_EQ(error.substr(0, std::strlen(test.error)), test.error);
			if (!*test.error)
			{
				EXPECT_EQ(object.words[0], 10 * (test.index + 1));
			}
		}
	}

	TEST_F(ArrayNodeProgramTest, DefaultIsTakenOutsideTheArray)
	{
		struct Case
		{
			std::int32_t index;
			std::int32_t value;
		};
		// A negative index takes the default too, as constant evaluation does.
		const Case cases[] = {{0, 10}, {2, 30}, {3, -5}, {-1, -5}, {-2147483647 - 1, -5}};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.index);
			ArrayNodeProgram program;
			RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
			const std::int32_t fallback = -5;
			RuntimeCommand& element = program.Node(u"GetArrayElementOrDefault", arrayNodeIntType,
				{arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(test.index), arrayNodeConstantIn(fallback)}, {queryReturn(arrayNodeIntType)}, false);
			program.Store(element, 0, arrayNodeIntType, ARRAY_NODE_WORDS);
			ArrayNodeObject object;
			for (const std::int32_t value : {10, 20, 30})
				object.ints.PushBack(value);
			EXPECT_EQ(program.Run(object), "");
			EXPECT_EQ(object.words[0], test.value);
			// The default's code lies on the jumped-to path only: after the element read's jump past it.
			const auto read = std::find(program.code.begin(), program.code.end(), "LoadArrayWord");
			const auto pushed = std::find(program.code.begin(), program.code.end(), "PushIntConst -5");
			ASSERT_NE(read, program.code.end());
			ASSERT_NE(pushed, program.code.end());
			EXPECT_LT(read, pushed);
			EXPECT_EQ(std::next(read)->substr(0, 4), "Jump");
		}
	}

	TEST_F(ArrayNodeProgramTest, ArrayContainsGivesBothResults)
	{
		ArrayNodeProgram program;
		RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
		const std::int32_t eight = 8, four = 4;
		RuntimeCommand& found = program.Node(u"ArrayContains", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(eight)},
			{queryReturn(TypeId(VariableType::Bool)), queryReturn(arrayNodeIntType)}, false);
		RuntimeCommand& missing = program.Node(u"ArrayContains", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(four)},
			{queryReturn(TypeId(VariableType::Bool)), queryReturn(arrayNodeIntType)}, false);
		program.Store({{&found, 0, TypeId(VariableType::Bool), ARRAY_NODE_WORDS}, {&found, 1, arrayNodeIntType, ARRAY_NODE_WORDS + 4}});
		program.Store({{&missing, 0, TypeId(VariableType::Bool), ARRAY_NODE_WORDS + 8}, {&missing, 1, arrayNodeIntType, ARRAY_NODE_WORDS + 12}});
		ArrayNodeObject object;
		for (const std::int32_t value : {3, 6, 8, 8})
			object.ints.PushBack(value);
		object.words[0] = object.words[2] = 0x7700;
		EXPECT_EQ(program.Run(object), "");
		EXPECT_TRUE(arrayProgramHas(program.code, "CallNative ArrayContainsFull<Int>"));
		EXPECT_EQ(object.words[0] & 0xFF, 1);
		EXPECT_EQ(object.words[1], 2);
		EXPECT_EQ(object.words[2] & 0xFF, 0);
		EXPECT_EQ(object.words[3], -1);
	}

	// Script assets are counted: every copy an array keeps holds a reference,
	// every element it drops releases one.
	TEST_F(ArrayNodeProgramTest, ScriptAssetElementsHoldTheirReferences)
	{
		registerEventAssetScriptType();
		const TypeId assetType(VariableType::Object, EventAsset::GetStaticType());
		const sys::SharedPtr<EventAsset> first(new EventAsset()), second(new EventAsset());
		const auto assetIn = [&](const sys::SharedPtr<EventAsset>& asset) {
			return ArrayNodeInput{nullptr, 0, core::ConstVariableView(&asset, assetType), queryAttribute(assetType)};
		};
		const TypeId boolType(VariableType::Bool);
		{
			ArrayNodeObject object;
			{
				ArrayNodeProgram program;
				RuntimeCommand& assets = program.ObjectArray(ARRAY_NODE_ASSETS, assetType);
				program.Node(u"AppendArrayElement", assetType, {arrayNodeArrayIn(assets, assetType), assetIn(first)}, {}, true);
				program.Node(u"AppendArrayElementUnique", assetType, {arrayNodeArrayIn(assets, assetType), assetIn(first)}, {queryReturn(boolType)}, true);
				program.Node(u"AppendArrayElement", assetType, {arrayNodeArrayIn(assets, assetType), assetIn(second)}, {}, true);
				program.Node(u"AppendArrayElement", assetType, {arrayNodeArrayIn(assets, assetType), assetIn(second)}, {}, true);
				program.Node(u"PopArrayElement", assetType, {arrayNodeArrayIn(assets, assetType)}, {queryReturn(assetType)}, true);
				program.Node(u"RemoveFirstArrayElement", assetType, {arrayNodeArrayIn(assets, assetType), assetIn(first)}, {}, true);
				RuntimeCommand& made = program.Node(u"MakeArray", assetType, {assetIn(first), assetIn(second), assetIn(first)}, {queryReturn(assetType.AsArray())}, true);
				program.Store(made, 0, assetType.AsArray(), ARRAY_NODE_BUILT_ASSETS);
				EXPECT_EQ(program.Run(object), "");
				EXPECT_TRUE(arrayProgramHas(program.code, "CallNative AppendArrayElement<Event>")) << ::testing::PrintToString(program.code);
				EXPECT_TRUE(arrayProgramHas(program.code, "CallFunctor PopArrayElement<Event>[Inline]")) << ::testing::PrintToString(program.code);
			}
			// [first, second, second]: the popped second and the removed first are released.
			ASSERT_EQ(object.assets.Size(), 1u);
			EXPECT_EQ(object.assets[0], second);
			ASSERT_EQ(object.builtAssets.Size(), 3u);
			EXPECT_EQ(object.builtAssets[0], first);
			EXPECT_EQ(object.builtAssets[1], second);
			EXPECT_EQ(object.builtAssets[2], first);
			EXPECT_EQ(first->NumRefs(), 3) << "this test's and two in the built array";
			EXPECT_EQ(second->NumRefs(), 3) << "this test's, the array's and the built array's";
		}
		EXPECT_EQ(first->NumRefs(), 1);
		EXPECT_EQ(second->NumRefs(), 1);

		const BaseArrayInstrinsicLibrary::Functions* functions = BaseArrayInstrinsicLibrary::GetFunctions(assetType);
		ASSERT_NE(functions, nullptr);
		EXPECT_EQ(functions->makeArray, sys::StringView("MakeArray<Event>"));
		EXPECT_EQ(functions->shuffleArrayInplace, sys::StringView("ShuffleArrayInplace<Event>"));
	}

	TEST_F(ArrayNodeProgramTest, NewArraysAreBuiltInTheirSlots)
	{
		const std::int32_t one = 1, three = 3, four = 4, nine = 9;
		for (const char16_t* name : {u"GetSubArray", u"ShuffleArray"})
		{
			SCOPED_TRACE(sys::narrowString(name));
			const bool sub = name[0] == u'G';
			ArrayNodeProgram program;
			RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
			std::vector<ArrayNodeInput> inputs = {arrayNodeArrayIn(ints, arrayNodeIntType)};
			if (sub)
			{
				inputs.push_back(arrayNodeConstantIn(one));
				inputs.push_back(arrayNodeConstantIn(three));
			}
			RuntimeCommand& built = program.Node(name, arrayNodeIntType, inputs, {queryReturn(arrayNodeIntType.AsArray())}, false);
			program.Store(built, 0, arrayNodeIntType.AsArray(), ARRAY_NODE_BUILT);
			ArrayNodeObject object;
			for (const std::int32_t value : {5, 6, 7, 8})
				object.ints.PushBack(value);
			EXPECT_EQ(program.Run(object), "");
			std::vector<std::int32_t> elements(object.built.Data(), object.built.Data() + object.built.Size());
			if (!sub)
				std::sort(elements.begin(), elements.end());
			EXPECT_EQ(elements, (sub ? std::vector<std::int32_t>{6, 7} : std::vector<std::int32_t>{5, 6, 7, 8})) << ::testing::PrintToString(program.code);
		}

		// MakeArray from run-time inputs into its slot, read by ArraySize; RandomArrayIndex of one element.
		ArrayNodeProgram program;
		RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
		RuntimeCommand& made = program.Node(u"MakeArray", arrayNodeIntType, {arrayNodeConstantIn(nine), arrayNodeConstantIn(four), arrayNodeConstantIn(one)},
			{queryReturn(arrayNodeIntType.AsArray())}, true);
		RuntimeCommand& size = program.Node(u"ArraySize", arrayNodeIntType, {arrayNodeArrayIn(made, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false);
		RuntimeCommand& random = program.Node(u"RandomArrayIndex", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, false);
		program.Store({{&size, 0, arrayNodeIntType, ARRAY_NODE_WORDS}, {&random, 0, arrayNodeIntType, ARRAY_NODE_WORDS + 4}});
		ArrayNodeObject object;
		object.ints.PushBack(5);
		object.words[1] = 77;
		EXPECT_EQ(program.Run(object), "");
		EXPECT_EQ(object.words[0], 3);
		EXPECT_EQ(object.words[1], 0);
		EXPECT_TRUE(std::any_of(program.code.begin(), program.code.end(), [](const std::string& line) {
			return line.starts_with("CallFunctor MakeArray<Int>, %rbp-") && line.ends_with("[INIT], 3[Inline]");
		})) << ::testing::PrintToString(program.code);
	}

	TEST_F(ArrayNodeProgramTest, ElementTypeWithoutRoutinesIsACompileError)
	{
		std::vector<std::string> texts;
		ArrayNodeProgram program;
		program.unit.unitRecord.messages.SetCallback(&texts, [](void* user, const CompilerMessage& message) {
			static_cast<std::vector<std::string>*>(user)->push_back(sys::narrowString(message.GetText()));
		});
		const TypeId unknown(VariableType::Struct, 207);
		StructBytecodeRegistry::Entry held;
		held.m_name = u"ArrayProgramHeld";
		held.m_size = 24;
		StructBytecodeRegistry::Register(207, held);
		RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
		RuntimeCommand& structs = program.ObjectArray(ARRAY_NODE_TEXTS, unknown);
		program.Node(u"ClearArray", unknown, {arrayNodeArrayIn(structs, unknown)}, {}, true);
		const std::int32_t five = 5;
		program.Node(u"AppendArrayElement", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType), arrayNodeConstantIn(five)}, {}, true);
		ArrayNodeObject object;
		EXPECT_EQ(program.Run(object), "");
		ASSERT_EQ(texts.size(), 1u);
		EXPECT_NE(texts[0].find("No array operations are registered for element type '"), std::string::npos) << texts[0];
		EXPECT_EQ(object.ints.Size(), 1u) << "the other node compiled";
	}
}

namespace vl::event::test
{
	namespace
	{
		// An input of a folding case: the case's array, or an Int constant.
		struct ArrayFoldInput
		{
			bool isArray = false;
			std::int32_t value = 0;
		};
		const ArrayFoldInput arrayFoldArray{true, 0};
		ArrayFoldInput arrayFoldInt(std::int32_t value) { return {false, value}; }

		struct ArrayFoldCase
		{
			const char16_t* node;
			std::vector<std::int32_t> array;
			std::vector<ArrayFoldInput> inputs;
			// Int, Bool or Int array per result.
			std::vector<TypeId> results;
			// The folded results as text ("20", "true", "[7, 8]"), or the error's text.
			std::string expected;
			// The error's kind; 0: no error.
			int errorKind = 0;
			// The run time raises the same text for the same inputs.
			bool sameRunTimeError = false;
		};

		std::string arrayFoldText(core::ConstVariableView value)
		{
			if (value.GetTypeId().IsArray())
			{
				const core::ConstArrayView array(value);
				std::string text = "[";
				for (std::uint32_t index = 0; index < array.Size(); ++index)
					text += (index ? ", " : "") + std::to_string(*array.GetElement(index).TryGetValue<std::int32_t>());
				return text + "]";
			}
			if (value.GetType() == VariableType::Bool)
				return *static_cast<const std::uint8_t*>(value.GetDataPointer()) ? "true" : "false";
			return std::to_string(*value.TryGetValue<std::int32_t>());
		}

		std::string joinArrayFoldTexts(const std::vector<std::string>& texts)
		{
			std::string joined;
			for (const std::string& text : texts)
				joined += (joined.empty() ? "" : " / ") + text;
			return joined;
		}

		void collectArrayFoldMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(message.GetNumber() - 1) + " " + sys::narrowString(message.GetText()));
		}
	}

	// Every folded value is the value the node computes at run time from the
	// same inputs (there with the array read from the script object).
	TEST_F(ArrayNodeProgramTest, FoldedResultsEqualTheRunTimeResults)
	{
		const TypeId intType = arrayNodeIntType, boolType(VariableType::Bool), intArray = arrayNodeIntType.AsArray();
		const std::vector<std::int32_t> tens{10, 20, 30}, three{7, 8, 9};
		const ArrayFoldCase cases[] = {
			{u"GetArrayElement", tens, {arrayFoldArray, arrayFoldInt(1)}, {intType}, "20"},
			{u"GetArrayElement", tens, {arrayFoldArray, arrayFoldInt(3)}, {intType}, "Out-of-bounds access of constexpr-element 3 in array with size 3", 12},
			{u"GetArrayElement", tens, {arrayFoldArray, arrayFoldInt(-1)}, {intType}, "Out-of-bounds access of constexpr-element -1 in array with size 3", 12},
			{u"GetArrayElementOrDefault", tens, {arrayFoldArray, arrayFoldInt(0), arrayFoldInt(7)}, {intType}, "10"},
			{u"GetArrayElementOrDefault", tens, {arrayFoldArray, arrayFoldInt(5), arrayFoldInt(7)}, {intType}, "7"},
			{u"GetArrayElementOrDefault", tens, {arrayFoldArray, arrayFoldInt(-1), arrayFoldInt(7)}, {intType}, "7"},
			{u"GetArrayBack", tens, {arrayFoldArray}, {intType}, "30"},
			{u"GetArrayBack", {}, {arrayFoldArray}, {intType}, "Out-of-bounds access of back-element of constexpr array (which is empty).", 12},
			{u"ClampToArrayBounds", three, {arrayFoldInt(-4), arrayFoldArray}, {intType}, "0"},
			{u"ClampToArrayBounds", three, {arrayFoldInt(9), arrayFoldArray}, {intType}, "2"},
			{u"ClampToArrayBounds", three, {arrayFoldInt(1), arrayFoldArray}, {intType}, "1"},
			{u"WrapToArrayBounds", three, {arrayFoldInt(-1), arrayFoldArray}, {intType}, "2"},
			{u"WrapToArrayBounds", three, {arrayFoldInt(7), arrayFoldArray}, {intType}, "1"},
			{u"WrapToArrayBounds", three, {arrayFoldInt(-3), arrayFoldArray}, {intType}, "0"},
			{u"ClampToArrayBounds", {}, {arrayFoldInt(1), arrayFoldArray}, {intType}, "ClampToArrayBounds called on empty constant array.", 1},
			{u"WrapToArrayBounds", {}, {arrayFoldInt(1), arrayFoldArray}, {intType}, "WrapToArrayBounds called on empty constant array.", 1},
			{u"ArrayMaxIndex", {}, {arrayFoldArray}, {intType}, "MaxIndex called on an empty array.", 1},
			{u"ArrayMaxIndex", {5}, {arrayFoldArray}, {intType}, "0"},
			{u"ArraySize", tens, {arrayFoldArray}, {intType}, "3"},
			{u"ArraySize", {}, {arrayFoldArray}, {intType}, "0"},
			{u"IsArrayEmpty", {}, {arrayFoldArray}, {boolType}, "true"},
			{u"IsArrayEmpty", {5}, {arrayFoldArray}, {boolType}, "false"},
			{u"ArrayContains", {4, 5, 4}, {arrayFoldArray, arrayFoldInt(4)}, {boolType, intType}, "true / 0"},
			{u"ArrayContains", {4, 5}, {arrayFoldArray, arrayFoldInt(6)}, {boolType, intType}, "false / -1"},
			{u"GetSubArray", three, {arrayFoldArray, arrayFoldInt(0), arrayFoldInt(3)}, {intArray}, "[7, 8, 9]"},
			{u"GetSubArray", three, {arrayFoldArray, arrayFoldInt(1), arrayFoldInt(2)}, {intArray}, "[8]"},
			{u"GetSubArray", three, {arrayFoldArray, arrayFoldInt(2), arrayFoldInt(1)}, {intArray}, "[]"},
			{u"GetSubArray", three, {arrayFoldArray, arrayFoldInt(0), arrayFoldInt(4)}, {intArray}, "LastIndex 4 is not in range (3)", 1, true},
			{u"GetSubArray", three, {arrayFoldArray, arrayFoldInt(3), arrayFoldInt(3)}, {intArray}, "FirstIndex 3 is not in range (3)", 1, true},
			{u"GetSubArray", three, {arrayFoldArray, arrayFoldInt(-1), arrayFoldInt(2)}, {intArray}, "FirstIndex 4294967295 is not in range (3)", 1, true},
			{u"MakeArray", {}, {arrayFoldInt(9), arrayFoldInt(4), arrayFoldInt(1)}, {intArray}, "[9, 4, 1]"},
			{u"MakeArray", {}, {}, {intArray}, "[]"},
		};
		for (const ArrayFoldCase& row : cases)
		{
			const bool command = row.node == std::u16string_view(u"MakeArray");
			std::vector<std::int32_t> constants;
			constants.reserve(row.inputs.size());
			for (const ArrayFoldInput& input : row.inputs)
				constants.push_back(input.value);
			std::string trace = sys::narrowString(row.node);
			for (const std::int32_t value : constants)
				trace += " " + std::to_string(value);
			SCOPED_TRACE(trace);
			std::vector<RuntimeReturnDeclaration> returns;
			for (const TypeId type : row.results)
				returns.push_back(queryReturn(type));

			// Folded: every input a constant.
			ScriptArray<std::int32_t> constantArray = makeScriptArray(row.array, 4);
			const core::ConstVariableView arrayView(&constantArray, intArray);
			ArrayNodeProgram folding;
			std::vector<std::string> messages;
			folding.unit.unitRecord.messages.SetCallback(&messages, &collectArrayFoldMessage);
			std::vector<ArrayNodeInput> foldedInputs;
			for (std::size_t slot = 0; slot < row.inputs.size(); ++slot)
				foldedInputs.push_back(row.inputs[slot].isArray ? ArrayNodeInput{nullptr, 0, arrayView, queryAttribute(intArray)} : arrayNodeConstantIn(constants[slot]));
			RuntimeCommand& folded = folding.Node(row.node, intType, foldedInputs, returns, command);
			ConstexprEvaluationContext context(folding.unit.unitRecord, folded);
			folded.GetEntry()->EvaluateConstexpr(context);
			std::vector<std::string> texts;
			for (const core::Variable& value : context.GetResults())
				texts.push_back(arrayFoldText(value.ToView()));
			const bool isError = row.errorKind != 0;
			if (isError)
			{
				EXPECT_TRUE(context.HasError());
				EXPECT_TRUE(texts.empty());
				ASSERT_EQ(messages.size(), 1u);
				EXPECT_EQ(messages[0].substr(0, messages[0].find(' ')), std::to_string(row.errorKind));
				EXPECT_NE(messages[0].find(row.expected), std::string::npos) << messages[0];
			}
			else
			{
				EXPECT_FALSE(context.HasError());
				EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
				EXPECT_EQ(joinArrayFoldTexts(texts), row.expected);
			}
			if (isError && !row.sameRunTimeError)
				continue;

			// At run time: the array comes from the object.
			ArrayNodeProgram running;
			std::vector<ArrayNodeInput> runInputs;
			for (std::size_t slot = 0; slot < row.inputs.size(); ++slot)
				runInputs.push_back(row.inputs[slot].isArray ? arrayNodeArrayIn(running.ObjectArray(ARRAY_NODE_INTS, intType), intType) : arrayNodeConstantIn(constants[slot]));
			RuntimeCommand& node = running.Node(row.node, intType, runInputs, returns, command);
			std::vector<ArrayNodeProgram::Stored> stored;
			for (std::uint8_t slot = 0; slot < row.results.size(); ++slot)
				stored.push_back({&node, slot, row.results[slot], row.results[slot].IsArray() ? ARRAY_NODE_BUILT : ARRAY_NODE_WORDS + 4u * slot});
			running.Store(stored);
			ArrayNodeObject object;
			object.ints = makeScriptArray(row.array, 4);
			const std::string error = running.Run(object);
			if (isError)
			{
				EXPECT_NE(error.find(row.expected), std::string::npos) << error;
				continue;
			}
			ASSERT_EQ(error, "");
			std::vector<std::string> runTexts;
			for (std::uint8_t slot = 0; slot < row.results.size(); ++slot)
			{
				if (row.results[slot].IsArray())
					runTexts.push_back(arrayFoldText(core::ConstVariableView(&object.built, intArray)));
				else
					runTexts.push_back(arrayFoldText(core::ConstVariableView(&object.words[slot], row.results[slot])));
			}
			EXPECT_EQ(joinArrayFoldTexts(runTexts), row.expected) << ::testing::PrintToString(running.code);
		}
	}
}

namespace vl::event::test
{
	TEST_F(ArrayNodeProgramTest, MakeArrayAndGetArrayElementChecks)
	{
		const TypeId intArray = arrayNodeIntType.AsArray();
		ScriptArray<std::int32_t> none, one = makeScriptArray<std::int32_t>({5}, 1);
		const std::int32_t nine = 9, zero = 0;
		struct CheckCase
		{
			const char* name;
			bool makeArray;
			// GetArrayElement: the constant array (null: read from the object).
			ScriptArray<std::int32_t>* array;
			bool resultUsed;
			std::string message;
		};
		const CheckCase cases[] = {
			{"MakeArray, result used", true, nullptr, true, ""},
			{"MakeArray, result unused", true, nullptr, false, "4 Array is unused."},
			{"GetArrayElement, constant empty array", false, &none, true, "12 Accessing element from empty array will always fail."},
			{"GetArrayElement, constant array of one", false, &one, true, ""},
			{"GetArrayElement, array of the object", false, nullptr, true, ""},
		};
		for (const CheckCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			ArrayNodeProgram program;
			std::vector<std::string> messages;
			program.unit.unitRecord.messages.SetCallback(&messages, &collectArrayFoldMessage);
			RuntimeCommand* node = nullptr;
			if (row.makeArray)
				node = &program.Node(u"MakeArray", arrayNodeIntType, {arrayNodeConstantIn(nine)}, {queryReturn(intArray)}, true);
			else
			{
				const ArrayNodeInput array = row.array
					? ArrayNodeInput{nullptr, 0, core::ConstVariableView(row.array, intArray), queryAttribute(intArray)}
					: arrayNodeArrayIn(program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType), arrayNodeIntType);
				node = &program.Node(u"GetArrayElement", arrayNodeIntType, {array, arrayNodeConstantIn(zero)}, {queryReturn(arrayNodeIntType)}, false);
			}
			impl::BaseCommandState state;
			if (row.resultUsed)
				state.vUsedReturns.PushBack({0, 0});
			CompilationErrorContext context(*node, program.unit.unitRecord, state);
			node->GetEntry()->CheckCustomCompileErrors(context);
			if (row.message.empty())
			{
				EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
				continue;
			}
			ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
			EXPECT_EQ(messages[0].substr(0, messages[0].find(' ')), row.message.substr(0, row.message.find(' ')));
			EXPECT_NE(messages[0].find(row.message.substr(row.message.find(' ') + 1)), std::string::npos) << messages[0];
		}

		// An unused MakeArray writes nothing.
		ArrayNodeProgram program;
		program.Node(u"MakeArray", arrayNodeIntType, {arrayNodeConstantIn(nine)}, {queryReturn(intArray)}, true);
		ArrayNodeObject object;
		EXPECT_EQ(program.Run(object), "");
		EXPECT_FALSE(std::any_of(program.code.begin(), program.code.end(), [](const std::string& line) { return line.find("MakeArray") != std::string::npos; }))
			<< ::testing::PrintToString(program.code);
	}

	TEST_F(ArrayNodeProgramTest, FoldedNodesWriteNoCall)
	{
		const TypeId intArray = arrayNodeIntType.AsArray();
		// MakeArray of constants, folded: the constant array is pushed and stored, the node's routine is not called.
		ArrayNodeProgram program;
		const std::int32_t nine = 9, four = 4, one = 1;
		RuntimeCommand& made = program.Node(u"MakeArray", arrayNodeIntType, {arrayNodeConstantIn(nine), arrayNodeConstantIn(four), arrayNodeConstantIn(one)},
			{queryReturn(intArray)}, true);
		program.Store(made, 0, intArray, ARRAY_NODE_BUILT);
		ASSERT_TRUE(impl::evaluateConstexprCommand(program.unit.unitRecord, made));
		ArrayNodeObject object;
		EXPECT_EQ(program.Run(object), "");
		EXPECT_EQ(elementsOf(object.built), (std::vector<std::int32_t>{9, 4, 1}));
		EXPECT_FALSE(std::any_of(program.code.begin(), program.code.end(), [](const std::string& line) { return line.find("MakeArray") != std::string::npos; }))
			<< ::testing::PrintToString(program.code);
		EXPECT_TRUE(std::any_of(program.code.begin(), program.code.end(), [](const std::string& line) { return line.starts_with("PushArrayConst"); }))
			<< ::testing::PrintToString(program.code);

		// Inputs that fold to a misuse give the error and no folded result for the compiler to go on with.
		ArrayNodeProgram misuse;
		ScriptArray<std::int32_t> tens = makeScriptArray<std::int32_t>({10, 20, 30}, 3);
		const std::int32_t three = 3;
		RuntimeCommand& element = misuse.Node(u"GetArrayElement", arrayNodeIntType,
			{{nullptr, 0, core::ConstVariableView(&tens, intArray), queryAttribute(intArray)}, arrayNodeConstantIn(three)}, {queryReturn(arrayNodeIntType)}, false);
		EXPECT_FALSE(impl::evaluateConstexprCommand(misuse.unit.unitRecord, element));
		EXPECT_FALSE(misuse.unit.unitRecord.constants.mEvaluatedReturns.contains(element.GetID()));
		EXPECT_TRUE(misuse.unit.unitRecord.messages.HasErrors());
	}
}

namespace vl::event::test
{
	// A run-time index into a constant array: the range check keeps the index
	// for the table load behind it, and stops an index outside the table.
	TEST_F(ArrayNodeProgramTest, RunTimeIndexIntoAConstantArrayIsRangeChecked)
	{
		ScriptArray<std::int32_t> tens = makeScriptArray<std::int32_t>({10, 20, 30}, 3);
		const TypeId intArray = arrayNodeIntType.AsArray();
		struct RangeCase
		{
			// The index is popped from the object's array.
			std::int32_t index;
			std::int32_t element;
			const char* error;
		};
		const RangeCase cases[] = {{0, 10, ""}, {2, 30, ""}, {3, 0, "Index 3 is out of bounds for GetArrayElement on array of size 3."},
			{-1, 0, "Index -1 is out of bounds for GetArrayElement on array of size 3."}};
		for (const RangeCase& row : cases)
		{
			SCOPED_TRACE(row.index);
			ArrayNodeProgram program;
			RuntimeCommand& ints = program.ObjectArray(ARRAY_NODE_INTS, arrayNodeIntType);
			RuntimeCommand& popped = program.Node(u"PopArrayElement", arrayNodeIntType, {arrayNodeArrayIn(ints, arrayNodeIntType)}, {queryReturn(arrayNodeIntType)}, true);
			RuntimeCommand& element = program.Node(u"GetArrayElement", arrayNodeIntType,
				{{nullptr, 0, core::ConstVariableView(&tens, intArray), queryAttribute(intArray)}, {&popped, 0, {}, queryAttribute(arrayNodeIntType)}},
				{queryReturn(arrayNodeIntType)}, false);
			program.Store(element, 0, arrayNodeIntType, ARRAY_NODE_WORDS);
			ArrayNodeObject object;
			object.ints.PushBack(row.index);
			const std::string error = program.Run(object);
			EXPECT_EQ(error.substr(0, std::strlen(row.error)), row.error);
			EXPECT_EQ(error.empty(), !*row.error);
			const auto check = std::find(program.code.begin(), program.code.end(), "CallFunctor CheckArrayRange, 3[Inline]");
			ASSERT_NE(check, program.code.end()) << ::testing::PrintToString(program.code);
			EXPECT_EQ(*std::next(check), "LoadTableInt .CTABLE0");
			if (!*row.error)
			{
				EXPECT_EQ(object.words[0], row.element);
			}
		}
	}
}
