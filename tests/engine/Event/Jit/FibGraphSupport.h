#pragma once
// Fib(n) = n < 2 ? n : Fib(n - 1) + Fib(n - 2) as a script method whose body
// is a node graph (In, LessInt, Condition, SubInt, two self calls, AddInt,
// two Out nodes), and a caller graph (the argument read from the object's
// word 0, the call, the result stored in the object's word 1), both prepared
// and compiled by the unit compile driver. Free of the test framework, so
// that the speed benchmark runs the graphs the tests run.

#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/Format.h"
#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Model/ClassTestAsset.h"
#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"
#include "tests/engine/Event/Nodes/PrimitiveNodeTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	inline constexpr core::TypeId FIB_GRAPH_INT{core::VariableType::Int};

	// The model method's signature: public, Int argument, Int result.
	inline void declareFibSignature(Method& method)
	{
		method.SetVisibility(Visibility::Public);
		method.AddDefaultIO();
		AttributeContainer::Attributes declared;
		declared.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(u"N", core::Variable(FIB_GRAPH_INT), false, false));
		method.SetAttributes(std::move(declared));
		method.AddReturnValue(u"Result", FIB_GRAPH_INT);
	}

	// The linked record of a method Fib(Int) -> Int whose body is linked under `callable`.
	inline vl::test::LinkedMethodSpec fibMethodRecord(std::uint32_t nameStart, std::string callable)
	{
		return {.nameLength = 3, .nameStart = nameStart, .argumentCount = 1, .hasBody = true, .addresses = {{0, {std::move(callable), false}}},
			.entryNode = 0, .argumentSize = 4, .returnSize = 4};
	}

	// One graph of a unit: its commands, their declarations and constants.
	struct FibGraphUnit
	{
		ContextUnit unit;
		std::deque<RuntimeDeclaration> declarations;
		std::deque<core::Variable> values;
		std::deque<CallbackEntry> callbacks;
		MethodCallData callData{};

		const RuntimeDeclaration& Declare(std::vector<RuntimeAttributeDeclaration> attributes, std::vector<RuntimeReturnDeclaration> returns,
			std::uint8_t inputs, std::uint8_t outputs)
		{
			return declarations.emplace_back(std::move(attributes), std::move(returns), inputs, outputs);
		}
		core::ConstVariableView Int(std::int32_t value) { return values.emplace_back(core::Variable::FromValue(value)).ToView(); }
	};

	inline const RegistryEntry& fibGraphEntry(const FullScope& scope, const std::u16string& name)
	{
		const RegistryEntry* entry = Registry::GetEntry(scope, name);
		if (!entry)
			throw std::runtime_error("no node type " + sys::toUtf8(name));
		return *entry;
	}

	// The body of `fib` (a method of `owner`'s model class), compiled by the driver.
	inline IntermediateEntryFrame compileFibBody(FibGraphUnit& graph, const Method& fib, const RuntimeInstance& owner)
	{
		const RuntimeMethod& runtime = *fib.TryGetRuntime();
		const FullScopeResult fibScope = fib.GetFullScope();
		const FullScope& scope = fibScope.GetValue();
		const FullScope ownerScope = fib.GetInstance().GetFullScope();
		graph.unit.unitRecord.pInstance = &owner;
		graph.unit.unitRecord.pMethod = &runtime;
		const RegistryEntry& call = fibGraphEntry(ownerScope, u"Fib");
		const RegistryEntry& outEntry = fibGraphEntry(scope, u"Out");
		const RegistryEntry& inEntry = fibGraphEntry(scope, u"In");
		const core::TypeId boolType(core::VariableType::Bool);
		const RuntimeDeclaration& inDeclaration = graph.Declare({}, {queryReturn(FIB_GRAPH_INT)}, 0, 1);
		const RuntimeDeclaration& arithmetic =
			graph.Declare({queryAttribute(FIB_GRAPH_INT), queryAttribute(FIB_GRAPH_INT)}, {queryReturn(FIB_GRAPH_INT)}, 0, 0);
		const RuntimeDeclaration& comparing = graph.Declare({queryAttribute(FIB_GRAPH_INT), queryAttribute(FIB_GRAPH_INT)}, {queryReturn(boolType)}, 0, 0);
		const RuntimeDeclaration& branching = graph.Declare({queryAttribute(boolType)}, {}, 1, 2);
		const RuntimeDeclaration& calling = graph.Declare({queryAttribute(FIB_GRAPH_INT)}, {queryReturn(FIB_GRAPH_INT)}, 1, 1);
		const RuntimeDeclaration& leaving = graph.Declare({queryAttribute(FIB_GRAPH_INT)}, {}, 1, 0);
		const core::ConstVariableView one = graph.Int(1), two = graph.Int(2);
		const std::vector<core::ConstVariableView> noValue(1), noValues(2);

		RuntimeCommand& in = graph.unit.Add({.isIntrinsic = true}, {.entry = &inEntry, .declaration = &inDeclaration});
		const auto withConstant = [&](const char16_t* name, const RuntimeDeclaration& declaration, core::ConstVariableView constant) -> RuntimeCommand&
		{
			return graph.unit.Add({}, {.entry = &primitiveEntry(name), .declaration = &declaration, .vAttributeValues = {{}, constant},
				.vFullAttributeValues = {{}, constant}, .vReturnTargets = {{&in, 0}, {}}}, true);
		};
		RuntimeCommand& small = withConstant(u"LessInt", comparing, two);
		RuntimeCommand& minusOne = withConstant(u"SubInt", arithmetic, one);
		RuntimeCommand& minusTwo = withConstant(u"SubInt", arithmetic, two);
		RuntimeCommand& leaveSmall = graph.unit.Add({.isIntrinsic = true}, {.entry = &outEntry, .declaration = &leaving, .vAttributeValues = noValue,
			.vFullAttributeValues = noValue, .vReturnTargets = {{&in, 0}}});
		RuntimeCommand::Links secondLinks{.entry = &call, .data = &graph.callData, .declaration = &calling, .fullDeclaration = &calling,
			.vAttributeValues = noValue, .vFullAttributeValues = noValue, .vReturnTargets = {{&minusTwo, 0}}};
		RuntimeCommand& second = graph.unit.Add({}, secondLinks);
		RuntimeCommand::Links firstLinks = secondLinks;
		firstLinks.vReturnTargets = {{&minusOne, 0}};
		firstLinks.vOutputTargets = {{&second, 0}};
		RuntimeCommand& first = graph.unit.Add({}, firstLinks);
		RuntimeCommand& sum = graph.unit.Add({}, {.entry = &primitiveEntry(u"AddInt"), .declaration = &arithmetic, .vAttributeValues = noValues,
			.vFullAttributeValues = noValues, .vReturnTargets = {{&first, 0}, {&second, 0}}}, true);
		RuntimeCommand& leaveSum = graph.unit.Add({.isIntrinsic = true}, {.entry = &outEntry, .declaration = &leaving, .vAttributeValues = noValue,
			.vFullAttributeValues = noValue, .vReturnTargets = {{&sum, 0}}});
		secondLinks.id = second.GetID();
		secondLinks.vOutputTargets = {{&leaveSum, 0}};
		second.SetLinks(secondLinks);
		RuntimeCommand& choice = graph.unit.Add({}, {.entry = &flowEntry(u"Condition"), .declaration = &branching, .vAttributeValues = noValue,
			.vFullAttributeValues = noValue, .vReturnTargets = {{&small, 0}}, .vOutputTargets = {{&leaveSmall, 0}, {&first, 0}}});
		in.SetLinks({.id = in.GetID(), .entry = &inEntry, .declaration = &inDeclaration, .fullDeclaration = &inDeclaration,
			.vOutputTargets = {{&choice, 0}}});

		graph.unit.driver.Prepare(in);
		return graph.unit.driver.CompileUnit(in, graph.unit.unitRecord, graph.unit.generator, u"Fib", 0);
	}

	// A unit of `owner` that calls its Fib with the object's word 0 and stores the result in word 1.
	inline IntermediateEntryFrame compileFibCaller(FibGraphUnit& graph, const Method& fib, const RuntimeInstance& owner)
	{
		graph.unit.unitRecord.pInstance = &owner;
		const RegistryEntry& call = fibGraphEntry(fib.GetInstance().GetFullScope(), u"Fib");
		CallbackEntry& start = graph.callbacks.emplace_back([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry& argument = graph.callbacks.emplace_back([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.MakeReturnTarget(0, false);
			call.Generator().WriteLoadWord(TargetLocation(ThisLocation{0}));
			call.StoreReturn();
			call.CallOutputSlot(0);
		});
		CallbackEntry& keep = graph.callbacks.emplace_back([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.AccessAttribute(0);
			call.Generator().WriteStoreWord(TargetLocation(ThisLocation{4}));
			call.ReleaseLocals();
		});
		const RuntimeDeclaration& producing = graph.Declare({}, {queryReturn(FIB_GRAPH_INT)}, 1, 1);
		const RuntimeDeclaration& calling = graph.Declare({queryAttribute(FIB_GRAPH_INT)}, {queryReturn(FIB_GRAPH_INT)}, 1, 1);
		const RuntimeDeclaration& storing = graph.Declare({queryAttribute(FIB_GRAPH_INT)}, {}, 1, 0);
		const std::vector<core::ConstVariableView> noValue(1);
		RuntimeCommand& read = graph.unit.Add({}, {.entry = &argument, .declaration = &producing});
		RuntimeCommand& node = graph.unit.Add({}, {.entry = &call, .data = &graph.callData, .declaration = &calling, .vAttributeValues = noValue,
			.vFullAttributeValues = noValue, .vReturnTargets = {{&read, 0}}});
		RuntimeCommand& keeper = graph.unit.Add({}, {.entry = &keep, .declaration = &storing, .vFullAttributeValues = noValue,
			.vReturnTargets = {{&node, 0}}});
		node.SetLinks({.id = node.GetID(), .entry = &call, .data = &graph.callData, .declaration = &calling, .fullDeclaration = &calling,
			.vAttributeValues = noValue, .vFullAttributeValues = noValue, .vReturnTargets = {{&read, 0}}, .vOutputTargets = {{&keeper, 0}}});
		read.SetLinks({.id = read.GetID(), .entry = &argument, .declaration = &producing, .fullDeclaration = &producing,
			.vOutputTargets = {{&node, 0}}});
		RuntimeCommand& entry = graph.unit.Add({}, {.entry = &start, .vOutputTargets = {{&read, 0}}});
		graph.unit.driver.Prepare(entry);
		return graph.unit.driver.CompileUnit(entry, graph.unit.unitRecord, graph.unit.generator, u"FibCaller", 0);
	}

	// A script class "FibGraph" with the method Fib, its model and its linked
	// form, registered for as long as the world lives; its body and caller
	// graphs compiled into one program.
	class FibGraphWorld
	{
	public:
		FibGraphWorld()
		{
			Registry::RegisterScope(GLOBAL_SCOPE);
			Registry::RegisterBlock(u"", u"");
			Registry::RegisterBlock(u"Game", u"");
			registerScriptClassEnums();
			BytecodeTypeGenerator::Init();
			MethodCallData::Register();
			// The class keeps its asset, as the class tests' world does.
			auto* asset = new ClassTestAsset(u"FibGraph", u"Game\\Scripts\\FibGraph.vasset2", 0xF1B);
			m_pClass = Instance::Create(*asset, core::SpecificType(core::NO_SPECIFIC_TYPE));
			Method& fib = m_pClass->AddMethod(u"Fib", false, MethodType::Default);
			declareFibSignature(fib);
			const vl::test::LinkedClassSpec spec{.characters = u"FibGraphFib", .nameLength = 8, .typeName = u"FibGraph", .assetUID = 0xF1B,
				.methods = {fibMethodRecord(8, "FibGraph.Fib")}, .objectSize = 16};
			m_bytes = vl::test::writtenLinkedRecord(false, [&](file::OutFileStream& out) {
				vl::test::writeLinkedClass(out, spec, [](file::OutFileStream& body, std::uint32_t commands) {
					vl::test::LinkedUnitSpec unit;
					unit.declarations = {{}};
					for (std::uint32_t i = 0; i < commands; ++i)
						unit.commands.push_back({.id = i});
					vl::test::writeLinkedUnit(body, unit);
				});
			});
			file::InFileStream stream(m_bytes, false);
			m_pRuntime = std::make_unique<RuntimeInstance>(*m_pClass, nullptr, m_section, stream);
			m_pClass->SetRuntime(*m_pRuntime);
			Registry::OnRuntimeDataCreated();

			const Method& method = m_pClass->GetMethod(u"Fib");
			m_pProgram = std::make_unique<JitProgram>();
			m_pProgram->Link(m_pProgram->Adopt(compileFibBody(m_body, method, *m_pRuntime)),
				const_cast<RuntimeMethod&>(*method.TryGetRuntime()).GetCallAddress(std::uint64_t{0}).GetAddress());
			m_pCaller = &m_pProgram->Adopt(compileFibCaller(m_caller, method, *m_pRuntime));
			m_pProgram->Compile();
		}
		FibGraphWorld(const FibGraphWorld&) = delete;
		FibGraphWorld& operator=(const FibGraphWorld&) = delete;
		~FibGraphWorld()
		{
			m_pProgram.reset();
			m_pClass->ClearRuntime();
			m_pRuntime.reset();
		}

		// The caller's entry: run it on an object whose word 0 holds n; word 1 receives Fib(n).
		CodeEntry Entry() const { return m_pProgram->Entry(*m_pCaller); }

	private:
		sys::Pointer<Instance> m_pClass;
		std::unique_ptr<RuntimeInstance> m_pRuntime;
		const StaticSectionID m_section{3, u"Game"};
		std::string m_bytes;
		FibGraphUnit m_body;
		FibGraphUnit m_caller;
		std::unique_ptr<JitProgram> m_pProgram;
		const IntermediateEntryFrame* m_pCaller = nullptr;
	};
}
