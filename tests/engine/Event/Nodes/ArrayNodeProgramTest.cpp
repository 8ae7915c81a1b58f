// Array nodes compiled by their registry entries through the compilation
// context, then run as generated code on a script object that holds the
// arrays: their code shapes, the element types' routines they call, and what
// the run does to the arrays.

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ArrayNodeEntries.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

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

		const TypeId nodeIntType(VariableType::Int);
		const TypeId nodeStringType(VariableType::String);

		// The script object the programs run on.
		struct ArrayNodeObject
		{
			ScriptArray<std::int32_t> ints;		// 0
			ScriptArray<core::String> texts;	// 16
			ScriptArray<std::int32_t> built;	// 32
			std::int32_t words[8] = {};			// 48
			core::String text;					// 80
		};
		constexpr std::uint32_t INTS_OFFSET = 0;
		constexpr std::uint32_t TEXTS_OFFSET = 16;
		constexpr std::uint32_t BUILT_OFFSET = 32;
		constexpr std::uint32_t WORDS_OFFSET = 48;
		constexpr std::uint32_t TEXT_OFFSET = 80;
		static_assert(offsetof(ArrayNodeObject, words) == WORDS_OFFSET && offsetof(ArrayNodeObject, text) == TEXT_OFFSET);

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

			// Stores a value's return into the object (a word, or a String by copy).
			RuntimeCommand& Store(RuntimeCommand& source, std::uint8_t slot, TypeId type, std::uint32_t offset)
			{
				CallbackEntry& entry = m_producers.emplace_back([type, offset](CompilationContext& context) {
					CallRecord call = context.BeginCall();
					CompilationContext body(context, call);
					body.AccessAttribute(0);
					BytecodeTypeGenerator(body.Generator(), type).WriteStoreValue(TargetLocation(ThisLocation{offset}), false);
					body.ReleaseLocalList(call.vReleaseList, true);
					body.CallOutputSlot(0);
				});
				const RuntimeDeclaration& declaration = m_declarations.emplace_back(std::vector<RuntimeAttributeDeclaration>{queryAttribute(type)},
					std::vector<RuntimeReturnDeclaration>{}, 1, 1);
				RuntimeCommand& store = Add({.entry = &entry, .declaration = &declaration, .vFullAttributeValues = {{}}, .vReturnTargets = {{&source, slot}}}, false);
				m_consumed.push_back({&store, &source, slot});
				Then(store);
				return store;
			}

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
				for (const Consumed& consumed : m_consumed)
				{
					CommandEvaluationRecord& record = m_records.emplace_back();
					record.vReturnSlots.PushBack({consumed.slot, SlotStateList::USED});
					for (RuntimeCommand* call : m_chain)
						unit.Record(*call).mCommandStates[consumed.source].pRecord = &record;
					unit.Record(*consumed.consumer).mCommandStates[consumed.source].pRecord = &record;
				}
			}

			// The entry keeps the arrays' addresses in their locals.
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
			void SetUp() override { registerArrayBaseTypes(); }
		};
	}

	TEST_F(ArrayNodeProgramTest, AppendAndSize)
	{
		ArrayNodeProgram program;
		const std::int32_t five = 5;
		RuntimeCommand& ints = program.ObjectArray(INTS_OFFSET, nodeIntType);
		program.Node(u"AppendArrayElement", nodeIntType,
			{{&ints, 0, {}, queryAttribute(nodeIntType.AsArray(), true)}, {nullptr, 0, core::ConstVariableView(&five, nodeIntType), queryAttribute(nodeIntType)}},
			{}, true);
		RuntimeCommand& size = program.Node(u"ArraySize", nodeIntType, {{&ints, 0, {}, queryAttribute(nodeIntType.AsArray(), true)}}, {queryReturn(nodeIntType)}, false);
		program.Store(size, 0, nodeIntType, WORDS_OFFSET);
		ArrayNodeObject object;
		object.ints.PushBack(1);
		EXPECT_EQ(program.Run(object), "");
		for (const std::string& line : program.code)
			std::printf("%s\n", line.c_str());
		EXPECT_EQ(object.ints.Size(), 2u);
		EXPECT_EQ(object.words[0], 2);
	}
}
