// The Return node: its placement check against the method it stands in, and
// its code compiled into a method body called as generated code, which
// delivers the node's inputs (or every default) into the caller's result area.

#include "tests/engine/Event/Nodes/FlowNodeTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Compile/PrecompilationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Nodes/ReturnIntrinsic.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "sdk/File/FileStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId RETURN_INT(core::VariableType::Int);
		const core::TypeId RETURN_FLOAT(core::VariableType::Float);

		// "Jump" returning an Int and a Float (8 bytes of arguments).
		struct ReturningMethod
		{
			ReturningMethod()
			{
				bytes = vl::test::writtenLinkedRecord(false, [](file::OutFileStream& out)
					{ vl::test::writeLinkedMethod(out, {.nameLength = 4, .returnCount = 2, .returnStart = 0}, [](file::OutFileStream&) {}); });
				file::InFileStream stream(bytes, false);
				InstanceDeserializationContext reader(stream, names.pool);
				method.emplace(reader);
			}

			vl::test::LinkedRecordPool names{u"Jump"};
			std::string bytes;
			std::optional<RuntimeMethod> method;
		};

		// A Return node with these input types and data.
		RuntimeCommand& addReturnNode(ContextUnit& unit, RuntimeDeclaration& declaration, const std::vector<core::TypeId>& inputs,
			const ReturnIntrinsic::Data& data, const std::vector<core::ConstVariableView>& values = {})
		{
			std::vector<RuntimeAttributeDeclaration> attributes;
			for (const core::TypeId type : inputs)
				attributes.push_back(queryAttribute(type));
			declaration = RuntimeDeclaration(attributes, {}, 1, 0);
			std::vector<core::ConstVariableView> views = values;
			views.resize(inputs.size());
			return unit.Add({}, {.entry = &flowEntry(u"Return"), .data = &data, .declaration = &declaration, .vAttributeValues = views,
				.vFullAttributeValues = views, .vReturnTargets = std::vector<RuntimeReturnTarget>(inputs.size())});
		}
	}

	TEST(ReturnNodeTest, PlacementIsCheckedAgainstTheMethodsReturns)
	{
		struct PlacementCase
		{
			const char* name;
			std::vector<core::TypeId> inputs;
			bool defaults;
			bool inMethod;
			std::vector<std::string> reports;
		};
		const std::string prefix = "Command is not valid in this unit: ";
		const PlacementCase cases[] = {
			{"inputs as the returns", {RETURN_INT, RETURN_FLOAT}, false, true, {}},
			{"one input too many: one report, no slot compared", {RETURN_FLOAT, RETURN_INT, RETURN_INT}, false, true,
				{prefix + "Return has invalid number of arguments (3) for method 'Jump' (requires 2)."}},
			{"no inputs", {}, false, true, {prefix + "Return has invalid number of arguments (0) for method 'Jump' (requires 2)."}},
			{"two incompatible slots: one report each", {RETURN_FLOAT, RETURN_INT}, false, true,
				{prefix + "Return has argument at slot 0 whos type is incompatible with method (is 'Float', expected 'Int').",
					prefix + "Return has argument at slot 1 whos type is incompatible with method (is 'Int', expected 'Float')."}},
			{"ReturnDefaults: whatever the inputs", {RETURN_FLOAT}, true, true, {}},
			{"outside a method", {RETURN_FLOAT}, false, false, {}},
		};
		ReturningMethod jump;
		// The reports name the types.
		for (const auto& [name, type] : {std::pair{u"Int", RETURN_INT}, std::pair{u"Float", RETURN_FLOAT}})
			if (type.ToString() != name)
				core::BaseTypeRegistry::RegisterType(name, type);
		for (const PlacementCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			ContextUnit unit;
			RuntimeDeclaration declaration;
			ReturnIntrinsic::Data data;
			data.m_returnDefaults = row.defaults;
			RuntimeCommand& node = addReturnNode(unit, declaration, row.inputs, data);
			CompilerMessageSink messages(CompilerMessageContext::ForMethod(unit.world.instance, *jump.method));
			std::vector<std::string> reports;
			messages.SetCallback(&reports, [](void* user, const CompilerMessage& message)
				{
					EXPECT_EQ(message.GetNumber(), static_cast<std::uint8_t>(CompileError::InvalidPlacement) + 1);
					static_cast<std::vector<std::string>*>(user)->push_back(sys::toUtf8(message.GetText()));
				});
			ValidityContext context(messages, unit.world.instance, row.inMethod ? &*jump.method : nullptr, nullptr, node, false, false);
			node.GetEntry()->CheckIsValidAt(context);
			ASSERT_EQ(reports.size(), row.reports.size()) << ::testing::PrintToString(reports);
			for (std::size_t index = 0; index < reports.size(); ++index)
				EXPECT_NE(reports[index].find(row.reports[index]), std::string::npos) << reports[index];
			EXPECT_EQ(context.HasFailed(), !row.reports.empty());
		}
	}

	TEST(ReturnNodeTest, AFinalizerRefusesAReturnWithInputsWhilePrepared)
	{
		struct FinalizerCase
		{
			const char* name;
			bool finalizer;
			std::vector<core::TypeId> inputs;
			bool refused;
		};
		const FinalizerCase cases[] = {
			{"inputs in a finalizer", true, {RETURN_INT, RETURN_FLOAT}, true},
			{"no inputs in a finalizer", true, {}, false},
			{"inputs in the method's body", false, {RETURN_INT, RETURN_FLOAT}, false},
		};
		ReturningMethod jump;
		for (const FinalizerCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			ContextUnit unit;
			RuntimeDeclaration declaration;
			ReturnIntrinsic::Data data;
			RuntimeCommand& node = addReturnNode(unit, declaration, row.inputs, data);
			CompilerMessageSink messages(CompilerMessageContext::ForMethod(unit.world.instance, *jump.method));
			std::vector<std::pair<std::uint8_t, std::string>> reports;
			messages.SetCallback(&reports, [](void* user, const CompilerMessage& message)
				{
					static_cast<std::vector<std::pair<std::uint8_t, std::string>>*>(user)->emplace_back(message.GetNumber(),
						sys::toUtf8(message.GetText()));
				});
			std::uint32_t readMask = 0;
			PrecompilationContext context(node, unit.world.mainUnit, unit.world.instance, &*jump.method, nullptr, readMask, messages, row.finalizer);
			node.GetEntry()->Precompile(context);
			ASSERT_EQ(reports.size(), row.refused ? 1u : 0u);
			if (row.refused)
			{
				EXPECT_EQ(reports[0].first, static_cast<std::uint8_t>(CompileError::InvalidPlacement) + 1);
				EXPECT_NE(reports[0].second.find("Return-node cannot have argument when used in finalizer. Set 'return defaults'."), std::string::npos)
					<< reports[0].second;
			}
		}
	}

	TEST(ReturnNodeTest, DeliversItsInputsOrTheDefaultsIntoTheCallersResultArea)
	{
		struct DeliveryCase
		{
			const char* name;
			bool defaults;
			bool finalizer;
			// The caller's result area starts as 77 (the Int) and 88.5 (the Float).
			std::int32_t intResult;
			float floatResult;
		};
		const DeliveryCase cases[] = {
			{"inputs", false, false, 5, 2.5f},
			{"ReturnDefaults", true, false, 0, 0.0f},
			{"inside a finalizer: only the frame is left", false, true, 77, 88.5f},
		};
		ReturningMethod jump;
		const core::Variable five = core::Variable::FromValue(std::int32_t{5}), half = core::Variable::FromValue(2.5f);
		for (const DeliveryCase& row : cases)
		{
			SCOPED_TRACE(row.name);
			ContextUnit unit(row.finalizer);
			RuntimeDeclaration declaration;
			ReturnIntrinsic::Data data;
			data.m_returnDefaults = row.defaults;
			RuntimeCommand& node = addReturnNode(unit, declaration, {RETURN_INT, RETURN_FLOAT}, data, {five.ToView(), half.ToView()});
			// A finalizer starts at the entry's second output.
			CallbackEntry starts([](CompilationContext& context) { context.CallEntryOutput(); });
			const RuntimeDeclaration startDeclaration({}, {}, 1, 2);
			RuntimeCommand& start = unit.Add({}, {.entry = &starts, .declaration = &startDeclaration, .vOutputTargets = {{&node, 0}, {&node, 0}}});

			// The method's body, with the method known to its unit.
			UnitRecord record{unit.world.instance, unit.world.mainUnit, &*jump.method, nullptr, CompilerMessageContext::ForMethod(unit.world.instance, *jump.method)};
			BytecodeGenerator& body = unit.generator;
			std::uint32_t& space = body.WriteAddSpacePlaceholder();
			CompilationContext(start, record, unit.driver, body, nullptr, nullptr).CompileCommand(start);
			body.PlaceLabelIf(std::move(unit.state.GetExitLabel()));
			space = unit.state.AlignFrameSize(0);
			body.WritePop(static_cast<std::uint8_t>(space));
			body.WriteReturn();
			const std::vector<std::string> code = unit.Code();

			JitProgram program;
			CallableAddress callable("ReturnNodeJump");
			program.AddFunction(u"Jump", body, callable);
			BytecodeGenerator caller;
			caller.WritePushIntConst(77);
			caller.WritePushFloatConst(88.5f);
			caller.WritePushDwordConst(0);
			caller.WriteCall(callable, CallType::Script);
			caller.WritePop(8);
			caller.WriteStoreWord(JitTestObject::Self(4));
			caller.WriteStoreWord(JitTestObject::Self(0));
			caller.WriteReturn();
			const IntermediateEntryFrame& entry = program.Add(u"Caller", caller);
			program.Compile();
			JitTestObject object{};
			EXPECT_EQ(object.Start(program.Entry(entry)), "");
			float floatResult;
			std::memcpy(&floatResult, object.data() + 4, 4);
			EXPECT_EQ(static_cast<std::int32_t>(object.Word(0)), row.intResult) << ::testing::PrintToString(code);
			EXPECT_EQ(floatResult, row.floatResult);
		}
	}

	namespace
	{
		class ReturnDeclarationWorld : public ClassWorld
		{
		};

		// The node's inputs as "name:type" after its dynamic declaration.
		std::vector<std::string> returnInputs(const Command& node, const EvaluationContext& context)
		{
			const DynamicDeclarationResult result = node.GetEntry().GenerateDynamicDeclaration(context, false);
			const auto attributes = (result.overrides & DynamicDeclarationResult::ATTRIBUTES)
				? sys::ArrayView<const AttributeDeclaration, std::uint8_t>(result.attributes)
				: node.GetEntry().GetDeclaration().GetAttributes();
			std::vector<std::string> inputs;
			for (const AttributeDeclaration& attribute : attributes)
				inputs.push_back(sys::toUtf8(attribute.GetName()) + ":" + std::to_string(static_cast<int>(attribute.GetType())));
			return inputs;
		}
	}

	TEST_F(ReturnDeclarationWorld, InputsFollowTheMethodsReturnsUnlessDefaultsAreReturned)
	{
		flowEntry(u"Return");
		Instance& owner = MakeClass(u"ReturnOwner");
		Method& measure = owner.AddMethod(u"Measure", false, MethodType::Default);
		measure.AddReturnValue(u"count", RETURN_INT, false);
		measure.AddReturnValue(u"ratio", RETURN_FLOAT, false);
		Command& node = Registry::CreateDefaultCommand(GLOBAL_SCOPE, u"Return", measure.GetExecutionUnit(), {0, 0});
		const core::BaseContext context{};
		const std::string intName = std::to_string(static_cast<int>(core::VariableType::Int));
		const std::string floatName = std::to_string(static_cast<int>(core::VariableType::Float));

		EXPECT_EQ(returnInputs(node, EvaluationContext(node, UnitContext(measure), context)), (std::vector<std::string>{"count:" + intName, "ratio:" + floatName}));
		// Outside a method nothing is added.
		EXPECT_TRUE(returnInputs(node, EvaluationContext(context, &node)).empty());
		ReturnIntrinsic::Data::Get(node).m_returnDefaults = true;
		EXPECT_TRUE(returnInputs(node, EvaluationContext(node, UnitContext(measure), context)).empty());
		EXPECT_TRUE(ReturnIntrinsic::Data::GetStaticDeclaration().RefreshDeclaration());
	}
}
