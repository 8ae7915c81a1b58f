// The break and create nodes of a struct type: their names and pins, the
// reference switch of the break node, and folding of constant inputs.

#include "tests/engine/Event/Model/EventModelTestSupport.h"
#include "tests/engine/Event/Nodes/ValueNodeTestSupport.h"

#include "engine/Core/StructRegistry.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/Command.h"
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

	// Only a reference connection turns references on; the data then makes
	// the struct input and every return a reference pin.
	TEST(StructNodeTest, IsReferenceTurnsOnThroughAReferenceConnectionOnly)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		// The script package registers the data at start-up.
		BreakStructData::Register();
		const core::TypeId real(core::VariableType::Float);
		const auto returns = breaks.GetDeclaration().GetReturn();
		EXPECT_FALSE(breaks.CanPerformReturnDeduction(0, real, false, returns));
		EXPECT_TRUE(breaks.CanPerformReturnDeduction(0, real, true, returns));

		const sys::Pointer<Command> node = makeCommand(breaks);
		ASSERT_EQ(node->GetData().GetDynamicType(), BreakStructData::GetStaticType());
		const auto referencePins = [&]
		{
			const CachedDeclaration& pins = node->GetCachedDeclaration();
			std::vector<bool> references;
			for (const AttributeDeclaration& pin : pins.GetAttributes())
				references.push_back(pin.IsReference());
			for (const ReturnDeclaration& pin : pins.GetReturns())
				references.push_back(pin.IsReference());
			return references;
		};
		EXPECT_EQ(referencePins(), (std::vector<bool>{false, false, false}));
		breaks.PerformReturnTypeDeduction(engineContext(), *node, 1, real, false);
		EXPECT_FALSE(BreakStructData::IsReference(&node->GetData()));
		breaks.PerformReturnTypeDeduction(engineContext(), *node, 1, real, true);
		EXPECT_TRUE(BreakStructData::IsReference(&node->GetData()));
		// The node was marked for a refresh: its pins are generated again on the next update.
		EXPECT_TRUE(node->IsDirty());
		update(*node);
		EXPECT_EQ(referencePins(), (std::vector<bool>{true, true, true}));
	}

	// The warning comes only when references are on and no return is read by reference.
	TEST(StructNodeTest, ReferencesReadOnlyByValueAreWarnedAbout)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		const core::TypeId point = core::typeIdOf<Point2>();
		const core::TypeId real(core::VariableType::Float);
		const struct
		{
			bool isReference;
			std::vector<impl::UsedReturn> used;
			bool warned;
		} cases[] = {
			{true, {{0, 0}}, true},
			{true, {{0, 0}, {1, 0}}, true},
			{true, {{0, 0}, {1, 1}}, false},
			{false, {{0, 0}}, false},
		};
		for (const auto& row : cases)
		{
			BreakStructData data;
			data.m_isReference = row.isReference;
			ContextUnit unit;
			std::vector<CompilerMessage> messages;
			unit.unitRecord.messages.SetCallback(&messages, [](void* user, const CompilerMessage& message)
				{ static_cast<std::vector<CompilerMessage>*>(user)->push_back(message); });
			const RuntimeDeclaration breaking({queryAttribute(point, row.isReference)},
				{queryReturn(real, core::NO_SUB_TYPE, row.isReference), queryReturn(real, core::NO_SUB_TYPE, row.isReference)});
			RuntimeCommand& split = unit.Add({.isIntrinsic = true}, {.entry = &breaks, .data = &data, .declaration = &breaking,
				.vFullAttributeValues = {{}}});
			impl::BaseCommandState state;
			for (const impl::UsedReturn& used : row.used)
				state.vUsedReturns.PushBack(used);
			CompilationErrorContext context(split, unit.unitRecord, state);
			breaks.CheckCustomCompileErrors(context);
			const std::vector<std::string> lines = compilerMessageLines(messages);
			if (!row.warned)
			{
				EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
				continue;
			}
			ASSERT_EQ(lines.size(), 1u);
			ASSERT_FALSE(messages[0].IsError());
			EXPECT_NE(lines[0].find("Use of reference is unnecessary"), std::string::npos) << lines[0];
			EXPECT_NE(lines[0].find("Node is set to return references, but return is used only used by-value. Consider turning off references for this node."),
				std::string::npos) << lines[0];
		}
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

	// Compiled without folding: a constant struct's member, each alone, reads
	// the right member and leaves the script stack as it was; so do both.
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

		// Both members: one local holds the struct for both reads; the reader keeps them in the object's first words.
		const core::TypeId real(core::VariableType::Float);
		ValueNodeUnit split(u"BreakEventTestPoint2", {core::Variable::FromValue(Point2{3.0f, 4.0f})}, point);
		CallbackEntry stores([](CompilationContext& context) {
			CallRecord call = context.BeginCall();
			CompilationContext body(context, call);
			body.AccessAttribute(0);
			body.AccessAttribute(1);
			body.Generator().WriteStoreWord(JitTestObject::Self(4));
			body.Generator().WriteStoreWord(JitTestObject::Self(0));
			body.ReleaseLocalList(call.vReleaseList, true);
			body.ExitFrame();
		});
		const RuntimeDeclaration storing({queryAttribute(real), queryAttribute(real)}, {}, 1, 0);
		RuntimeCommand& reader = split.unit.Add({}, {.entry = &stores, .declaration = &storing, .vFullAttributeValues = {{}, {}},
			.vReturnTargets = {{split.node, 0}, {split.node, 1}}});
		CallbackEntry start([](CompilationContext& context) { context.CallEntryOutput(); });
		RuntimeCommand& entry = split.unit.Add({}, {.entry = &start, .vOutputTargets = {{&reader, 0}}});
		CommandEvaluationRecord both;
		both.vReturnSlots.PushBack({0, SlotStateList::USED});
		both.vReturnSlots.PushBack({1, SlotStateList::USED});
		split.unit.Record(reader).mCommandStates[split.node].pRecord = &both;
		JitTestObject object{};
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_EQ(runUnitFrom(split.unit, entry, u"OnBothMembers", object), "");
		EXPECT_EQ(structNodeWord(object, 0), 3.0f);
		EXPECT_EQ(structNodeWord(object, 1), 4.0f);
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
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

namespace vl::event::test
{
	// With references on, a return read by reference is the address of the
	// member inside the input struct itself, not of a copy: here a struct in
	// the object at byte 8, handed over by reference, whose Y the reader
	// takes by reference and keeps in the object's first 8 bytes.
	TEST(StructNodeTest, ReferenceReturnsAddressTheInputsOwnMembers)
	{
		const RegistryEntry& breaks = structNodeEntry(u"BreakEventTestPoint2");
		BreakStructData::Register();
		const core::TypeId point = core::typeIdOf<Point2>();
		const core::TypeId real(core::VariableType::Float);
		BreakStructData data;
		data.m_isReference = true;
		CallbackEntry start([](CompilationContext& context) { context.CallOutputSlot(0); });
		CallbackEntry produces([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.MakeReturnTarget(0, false);
			call.Generator().WriteLoadAsRef(JitTestObject::Self(8));
			call.StoreReturn();
			call.CallOutputSlot(0);
		});
		CallbackEntry keeps([](CompilationContext& context) {
			CompilationCallContext call(context, context.BeginCall());
			call.AccessAttribute(0);
			call.Generator().WriteStoreDword(JitTestObject::Self(0));
			call.ReleaseLocals();
		});
		const RuntimeDeclaration producing({}, {queryReturn(point, core::NO_SUB_TYPE, true)}, 1, 1);
		const RuntimeDeclaration breaking({queryAttribute(point, true)},
			{queryReturn(real, core::NO_SUB_TYPE, true), queryReturn(real, core::NO_SUB_TYPE, true)});
		const RuntimeDeclaration keeping({queryAttribute(real, true)}, {}, 1, 0);

		ContextUnit unit;
		RuntimeCommand& producer = unit.Add({}, {.entry = &produces, .declaration = &producing});
		RuntimeCommand& split = unit.Add({.isIntrinsic = true}, {.entry = &breaks, .data = &data, .declaration = &breaking,
			.vFullAttributeValues = {{}}, .vReturnTargets = {{&producer, 0}}}, true);
		RuntimeCommand& reader = unit.Add({}, {.entry = &keeps, .declaration = &keeping, .vFullAttributeValues = {{}},
			.vReturnTargets = {{&split, 1}}});
		producer.SetLinks({.id = producer.GetID(), .entry = &produces, .declaration = &producing, .fullDeclaration = &producing,
			.vOutputTargets = {{&reader, 0}}});
		RuntimeCommand& entry = unit.Add({}, {.entry = &start, .vOutputTargets = {{&producer, 0}}});
		unit.driver.Prepare(entry);
		// The driver records every read as by value; the reader's pin reads by reference.
		auto& evaluation = const_cast<CommandEvaluationRecord&>(*unit.Record(reader).mCommandStates.at(&split).pRecord);
		for (SlotStateList::Entry& used : evaluation.vReturnSlots)
			used.second = SlotStateList::USED_BY_REF;
		JitProgram program;
		const IntermediateEntryFrame& added = program.Adopt(unit.driver.CompileUnit(entry, unit.unitRecord, unit.generator, u"OnPointRef", 0));
		program.Compile();

		JitTestObject object{};
		const Point2 inside{3.0f, 4.0f};
		std::memcpy(object.data() + 8, &inside, sizeof(inside));
		EXPECT_EQ(object.Start(program.Entry(added)), "");
		const std::uint8_t* kept = nullptr;
		std::memcpy(&kept, object.data(), sizeof(kept));
		EXPECT_EQ(kept, object.data() + 12);
	}
}
