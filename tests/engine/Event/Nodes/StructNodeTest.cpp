// The break and create nodes of a struct type: their names and pins, the
// reference switch of the break node, and folding of constant inputs.

#include "tests/engine/Event/Model/EventModelTestSupport.h"
#include "tests/engine/Event/Nodes/ValueNodeTestSupport.h"

#include "engine/Core/StructRegistry.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Nodes/StructIntrinsics.h"
#include "engine/Event/Runtime/Interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::StructDeclaration& structNodePoint()
		{
			registerTestStructs();
			static const core::StructDeclaration s_declaration = Point2::GenerateStructDeclaration();
			static const bool s_registered = (impl::registerStructCommands(s_declaration, core::typeIdOf<Point2>(), u"Test\\Structs"), true);
			(void)s_registered;
			return s_declaration;
		}

		const RegistryEntry& structNodeEntry(const char16_t* name)
		{
			structNodePoint();
			const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			if (!entry)
			{
				// Another test cleared the registry: file the nodes again.
				impl::registerStructCommands(structNodePoint(), core::typeIdOf<Point2>(), u"Test\\Structs");
				entry = Registry::GetEntry(GLOBAL_SCOPE, name);
			}
			return *entry;
		}

		std::vector<std::string> structPins(const Declaration& declaration, bool returns)
		{
			std::vector<std::string> pins;
			if (returns)
				for (const ReturnDeclaration& pin : declaration.GetReturn())
					pins.push_back(sys::toUtf8(pin.GetName()) + (pin.GetTypeId() == core::TypeId(core::VariableType::Float) ? ":Float" : ":Point"));
			else
				for (const AttributeDeclaration& pin : declaration.GetAttributes())
					pins.push_back(sys::toUtf8(pin.GetName()) + (pin.GetTypeId() == core::TypeId(core::VariableType::Float) ? ":Float" : ":Point"));
			return pins;
		}
	}

	TEST(StructNodeTest, EachStructGetsABreakAndACreateNodeWithOnePinPerMember)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		const RegistryEntry& creates = structNodeEntry(u"CreateEventTestPoint2");
		EXPECT_EQ(structPins(breaks.GetDeclaration(), false), (std::vector<std::string>{"EventTestPoint2:Point"}));
		EXPECT_EQ(structPins(breaks.GetDeclaration(), true), (std::vector<std::string>{"X:Float", "Y:Float"}));
		EXPECT_EQ(structPins(creates.GetDeclaration(), false), (std::vector<std::string>{"X:Float", "Y:Float"}));
		EXPECT_EQ(structPins(creates.GetDeclaration(), true), (std::vector<std::string>{"EventTestPoint2:Point"}));
		EXPECT_TRUE(breaks.CanBeConstexpr());
		EXPECT_TRUE(creates.CanBeConstexpr());
		EXPECT_FALSE(creates.ImplicitPromotion());
	}

	TEST(StructNodeTest, IsReferenceTurnsOnThroughAReferenceConnectionOnly)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		// The script package registers the data at start-up.
		BreakStructData::Register();
		const auto returns = breaks.GetDeclaration().GetReturn();
		EXPECT_FALSE(breaks.CanPerformReturnDeduction(0, core::TypeId(core::VariableType::Float), false, returns));
		EXPECT_TRUE(breaks.CanPerformReturnDeduction(0, core::TypeId(core::VariableType::Float), true, returns));
		const sys::Pointer<BaseCommandData> data = breaks.CreateData();
		ASSERT_NE(data.Get(), nullptr);
		EXPECT_FALSE(BreakStructData::IsReference(data.Get()));
		static_cast<BreakStructData&>(*data).m_isReference = true;
		EXPECT_TRUE(BreakStructData::IsReference(data.Get()));
	}

	// Create folds to one struct constant; Break of a constant struct to its members in order.
	TEST(StructNodeTest, ConstantInputsFold)
	{
		structNodeEntry(u"CreateEventTestPoint2");
		const core::TypeId point = core::typeIdOf<Point2>();
		ValueNodeUnit create(u"CreateEventTestPoint2", {core::Variable::FromValue(1.5f), core::Variable::FromValue(-2.0f)}, point);
		const std::optional<core::Variable> built = create.Fold();
		ASSERT_TRUE(built.has_value());
		ASSERT_EQ(built->GetTypeId(), point);
		Point2 value;
		std::memcpy(&value, built->GetDataPointer(), sizeof(value));
		EXPECT_EQ(value, (Point2{1.5f, -2.0f}));
		ValueNodeUnit partly(u"CreateEventTestPoint2", {core::Variable::FromValue(1.5f), {}}, point);
		EXPECT_FALSE(partly.Fold().has_value());

		ValueNodeUnit split(u"BreakEventTestPoint2", {core::Variable::FromValue(Point2{3.0f, 4.0f})}, point);
		ConstexprEvaluationContext context(split.unit.unitRecord, *split.node);
		split.node->GetEntry()->EvaluateConstexpr(context);
		ASSERT_EQ(context.GetResults().Size(), 2u);
		EXPECT_EQ(context.GetResults()[0], core::Variable::FromValue(3.0f));
		EXPECT_EQ(context.GetResults()[1], core::Variable::FromValue(4.0f));
	}

	// Compiled without folding: a constant struct's member, each alone, reads
	// the right member and leaves the script stack as it was.
	TEST(StructNodeTest, ABreakOfAConstantStructRunsUnfolded)
	{
		structNodeEntry(u"BreakEventTestPoint2");
		const core::TypeId point = core::typeIdOf<Point2>();
		for (const std::uint8_t slot : {std::uint8_t(0), std::uint8_t(1)})
		{
			ValueNodeUnit split(u"BreakEventTestPoint2", {core::Variable::FromValue(Point2{3.0f, 4.0f})}, point);
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			const auto [word, error] = split.Run(slot);
			EXPECT_EQ(error, "");
			float value;
			std::memcpy(&value, &word, sizeof(value));
			EXPECT_EQ(value, slot == 0 ? 3.0f : 4.0f) << "member " << int(slot);
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}
	}

	namespace
	{
		float structNodeWord(const JitTestObject& object, std::uint8_t index)
		{
			const std::uint32_t word = object.Word(index);
			float value;
			std::memcpy(&value, &word, sizeof(value));
			return value;
		}
	}

	// A unit prepared and compiled by the unit compile driver and run as
	// generated code: an executed node hands a struct (or a member) over, the
	// break node splits it, and the last node stores the members it reads into
	// the object's words in order.
	TEST(StructNodeTest, BreakAndCreateRunAsGeneratedCode)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		const RegistryEntry& creates = structNodeEntry(u"CreateEventTestPoint2");
		const core::TypeId point = core::typeIdOf<Point2>();
		const core::TypeId real(core::VariableType::Float);
		enum class Source
		{
			Executed,
			CreatedFromARunTimeMember,
			CreatedFromConstants,
		};
		const struct
		{
			Source source;
			std::vector<std::uint8_t> read;
			std::vector<float> stored;
		} cases[] = {
			{Source::Executed, {0}, {3.0f}},
			{Source::Executed, {1}, {4.0f}},
			{Source::Executed, {0, 1}, {3.0f, 4.0f}},
			{Source::CreatedFromARunTimeMember, {0, 1}, {1.5f, -2.0f}},
			{Source::CreatedFromARunTimeMember, {1}, {-2.0f}},
			{Source::CreatedFromConstants, {0, 1}, {1.5f, -2.0f}},
		};
		const core::Variable executedPoint = core::Variable::FromValue(Point2{3.0f, 4.0f});
		const core::Variable x = core::Variable::FromValue(1.5f), y = core::Variable::FromValue(-2.0f);
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry stores([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			const std::uint8_t count = call.GetNumAttributes();
			for (std::uint8_t slot = 0; slot < count; ++slot)
				call.AccessAttribute(slot);
			for (std::uint8_t slot = count; slot-- > 0;)
				call.Generator().WriteStoreWord(TargetLocation(ThisLocation{4u * slot}));
			call.ReleaseLocals();
		});
		const RuntimeDeclaration breaking({queryAttribute(point)}, {queryReturn(real), queryReturn(real)});
		const RuntimeDeclaration creating({queryAttribute(real), queryAttribute(real)}, {queryReturn(point)});
		for (const auto& row : cases)
		{
			SCOPED_TRACE(::testing::PrintToString(static_cast<int>(row.source)) + " reads " + ::testing::PrintToString(row.read));
			const core::Variable& produced = row.source == Source::Executed ? executedPoint : x;
			CallbackEntry produces([&produced](CompilationContext& context) {
				CompilationCallContext call(context, context.BeginCall());
				call.MakeReturnTarget(0, false);
				call.TypeGenerator(produced.GetTypeId()).WritePushValueConstant(produced.ToView());
				call.StoreReturn();
				call.CallOutputSlot(0);
			});
			const RuntimeDeclaration producing({}, {queryReturn(produced.GetTypeId())}, 1, 1);
			std::vector<RuntimeAttributeDeclaration> readAttributes(row.read.size(), queryAttribute(real));
			const RuntimeDeclaration storing(readAttributes, {}, 1, 0);

			ContextUnit unit;
			RuntimeCommand& producer = unit.Add({}, {.entry = &produces, .declaration = &producing});
			RuntimeCommand* whole = &producer;
			RuntimeCommand* create = nullptr;
			if (row.source != Source::Executed)
			{
				const bool constant = row.source == Source::CreatedFromConstants;
				const std::vector<core::ConstVariableView> values = {constant ? x.ToView() : core::ConstVariableView(), y.ToView()};
				create = &unit.Add({.isIntrinsic = true}, {.entry = &creates, .declaration = &creating, .vAttributeValues = values, .vFullAttributeValues = values,
					.vReturnTargets = {constant ? RuntimeReturnTarget{} : RuntimeReturnTarget{&producer, 0}, {}}}, true);
				whole = create;
			}
			RuntimeCommand& split = unit.Add({.isIntrinsic = true}, {.entry = &breaks, .declaration = &breaking, .vFullAttributeValues = {{}},
				.vReturnTargets = {{whole, 0}}}, true);
			std::vector<RuntimeReturnTarget> reads;
			for (const std::uint8_t slot : row.read)
				reads.push_back({&split, slot});
			RuntimeCommand& reader = unit.Add({}, {.entry = &stores, .declaration = &storing,
				.vFullAttributeValues = std::vector<core::ConstVariableView>(row.read.size()), .vReturnTargets = reads});
			producer.SetLinks({.id = producer.GetID(), .entry = &produces, .declaration = &producing, .fullDeclaration = &producing,
				.vOutputTargets = {{&reader, 0}}});
			RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&producer, 0}}});

			unit.driver.Prepare(entry);
			IntermediateEntryFrame frame = unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnPoint", 0);
			if (create)
			{
				const auto folded = unit.unitRecord.constants.mEvaluatedReturns.find(create->GetID());
				EXPECT_EQ(folded != unit.unitRecord.constants.mEvaluatedReturns.end() && folded->second.evaluated,
					row.source == Source::CreatedFromConstants);
			}

			JitProgram program;
			const IntermediateEntryFrame& added = program.Adopt(std::move(frame));
			program.Compile();
			JitTestObject object{};
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_EQ(object.Start(program.Entry(added)), "");
			for (std::uint8_t index = 0; index < row.stored.size(); ++index)
				EXPECT_EQ(structNodeWord(object, index), row.stored[index]) << "word " << int(index);
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}
	}
}
