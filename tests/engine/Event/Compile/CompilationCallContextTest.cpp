// The call contexts of compile callbacks: attribute code shared behind
// labels, the shapes of null-checked and return-checked calls, return
// targets and their stores, custom exception handlers and instance cleanup
// code.

#include "CompilationContextTestSupport.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Compile/CompilationCallContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using CallLines = std::vector<std::string>;

		const core::TypeId callInt(core::VariableType::Int);
		const core::TypeId callFloat(core::VariableType::Float);
		const core::TypeId callString(core::VariableType::String);

		// Runs the body with a call context opened on the command, as a compile callback would.
		void inCallTestContext(ContextUnit& unit, const RuntimeCommand& command, const std::function<void(CompilationCallContext&)>& body)
		{
			CompilationContext owner = unit.Context(command);
			CompilationCallContext call(owner, owner.BeginCall());
			body(call);
		}

		CallbackEntry callPushesInt(std::int32_t value)
		{
			return CallbackEntry([value](CompilationContext& context) { context.Generator().WritePushIntConst(value); });
		}
	}

	TEST(CompilationCallContextTest, AttributeCodeIsSharedPerSourceAndConstant)
	{
		ContextUnit unit;
		CallbackEntry entry;
		const RuntimeDeclaration produced({}, {queryReturn(callInt)}, 1);
		RuntimeCommand& producer = unit.Add({}, {.entry = &entry, .declaration = &produced});
		const LocalLocation value = unit.state.AllocateLocal(callInt, true);
		unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{callInt, value}, 0);
		std::int32_t five = 5, otherFive = 5;
		float fiveFloat = 5.0f;
		const core::ConstVariableView fiveView(&five, callInt), otherFiveView(&otherFive, callInt), floatView(&fiveFloat, callFloat);
		const RuntimeDeclaration declaration(
			{queryAttribute(callInt), queryAttribute(callInt), queryAttribute(callInt), queryAttribute(callInt), queryAttribute(callFloat)}, {}, 1);
		const std::vector<core::ConstVariableView> values{{}, {}, fiveView, otherFiveView, floatView};
		RuntimeCommand& command = unit.Add({}, {.entry = &entry, .declaration = &declaration, .vAttributeValues = values,
			.vFullAttributeValues = values, .vReturnTargets = {{&producer, 0}, {&producer, 0, 3}}});

		inCallTestContext(unit, command,
			[&](CompilationCallContext& call)
			{
				const LabelResult first = call.AccessAttributeAsLabel(0);
				const LabelResult second = call.AccessAttributeAsLabel(1);
				EXPECT_TRUE(first.isNew);
				EXPECT_FALSE(second.isNew) << "the second slot byte is not compared";
				EXPECT_EQ(second.label, first.label);
				const LabelResult constant = call.AccessAttributeAsLabel(2);
				const LabelResult equal = call.AccessAttributeAsLabel(3);
				const LabelResult otherType = call.AccessAttributeAsLabel(4);
				EXPECT_TRUE(constant.isNew);
				EXPECT_FALSE(equal.isNew);
				EXPECT_EQ(equal.label, constant.label);
				EXPECT_TRUE(otherType.isNew);
				EXPECT_NE(otherType.label, constant.label);
			});
		EXPECT_EQ(unit.Code(), (CallLines{".L0:", "LoadWord " + value.Format(), ".L1:", "PushIntConst 5", ".L2:", "PushFloatConst 5.0"}));
	}

	namespace
	{
		// A command whose attribute 0 (the instance object) and attribute 1
		// come from a running producer's locals, with three Int returns and
		// output 0 leading to a node that pushes 100.
		struct CallShapeUnit
		{
			explicit CallShapeUnit(bool nullCheck, bool checkReturn = false)
			{
				const RuntimeCommand& producer = unit.Add({}, {.entry = &none, .declaration = &produced});
				object = unit.state.AllocateLocal(callInt, true);
				argument = unit.state.AllocateLocal(callInt, true);
				unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{callInt, object}, 0);
				unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 1}, SlotLocal{callInt, argument}, 0);
				RuntimeCommand& next = unit.Add({}, {.entry = &pushes100});
				command = &unit.Add({.checkReturn = checkReturn, .checkNullCall = nullCheck}, {.entry = &none, .declaration = &declaration,
					.vAttributeValues = {{}, {}}, .vFullAttributeValues = {{}, {}},
					.vReturnTargets = {{&producer, 0}, {&producer, 1}}, .vOutputTargets = {{&next, 0}}});
			}

			ContextUnit unit;
			CallbackEntry none;
			CallbackEntry pushes100 = callPushesInt(100);
			const RuntimeDeclaration produced{{}, {queryReturn(callInt), queryReturn(callInt)}, 1};
			const RuntimeDeclaration declaration{{queryAttribute(callInt), queryAttribute(callInt)},
				{queryReturn(callInt), queryReturn(callInt), queryReturn(callInt)}, 1, 1};
			LocalLocation object;
			LocalLocation argument;
			const RuntimeCommand* command = nullptr;
		};
	}

	TEST(CompilationCallContextTest, CallShapes)
	{
		const auto push = [](CompilationCallContext& call, std::int32_t value) { call.Generator().WritePushIntConst(value); };
		struct Case
		{
			const char* name;
			bool nullCheck;
			std::function<void(CompilationCallContext&)> body;
			CallLines code;
			bool handled;
		};
		const Case cases[] = {
			{"null-checked call without a null branch", true,
				[&](CompilationCallContext& call) { call.GenerateNullCheckedCall([&] { push(call, 1); }, nullptr); },
				{"CheckNullRefGuarded .L0", "PushIntConst 1", ".L0:"}, true},
			{"null-checked call with a null branch", true,
				[&](CompilationCallContext& call) { call.GenerateNullCheckedCall([&] { push(call, 1); }, [&] { push(call, 2); }); },
				{"CheckNullRefGuarded .L0", "PushIntConst 1", "Jump .L1", ".L0:", "PushIntConst 2", ".L1:"}, true},
			{"try without the null-check flag: only the call", false,
				[&](CompilationCallContext& call) { call.TryGenerateNullCheckedCall([&] { push(call, 1); }, [&] { push(call, 2); }); },
				{"PushIntConst 1"}, false},
			{"try on self: the call unchecked", true,
				[&](CompilationCallContext& call) { call.TryGenerateNullCheckedCallIfNotSelf(true, [&] { push(call, 1); }, nullptr); },
				{"PushIntConst 1"}, true},
			{"auto without extra bytes: no copy, no pop", true,
				[&](CompilationCallContext& call) { call.GenerateNullCheckedCallAuto([&](bool, bool checked) { push(call, checked ? 1 : 0); }, 0); },
				{"LoadWord %rbp-4", "CheckNullRefGuarded .L0", "LoadWord %rbp-8", "PushIntConst 1", ".L0:", "PushIntConst 100"}, true},
			{"auto with 8 extra bytes", true,
				[&](CompilationCallContext& call) { call.GenerateNullCheckedCallAuto([&](bool, bool checked) { push(call, checked ? 1 : 0); }, 8); },
				{"LoadWord %rbp-4", "CheckNullRefGuarded .L0", "LoadWord %rbp-8", "CopyDwordToTop 8", "PushIntConst 1", "Pop 16", ".L0:",
					"PushIntConst 100"},
				true},
			{"auto without the flag: the body continues itself", false,
				[&](CompilationCallContext& call) { call.GenerateNullCheckedCallAuto([&](bool self, bool checked) { push(call, self + 2 * checked); }, 8); },
				{"LoadWord %rbp-8", "LoadWord %rbp-4", "PushIntConst 0"}, false},
			{"an output after a path that left the frame", false,
				[&](CompilationCallContext& call)
				{
					call.CallOutputSlot(PathState(PathState::LEFT_FRAME, 0), 0);
					push(call, 1);
					call.CallOutputSlot(PathState(PathState::GOES_ON, 1), 0);
				},
				{"PushIntConst 1", "PushIntConst 100"}, false},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			CallShapeUnit shape(c.nullCheck);
			bool handled = false;
			inCallTestContext(shape.unit, *shape.command,
				[&](CompilationCallContext& call)
				{
					c.body(call);
					handled = call.IsNullCheckedCallHandled();
				});
			EXPECT_EQ(shape.unit.Code(), c.code);
			EXPECT_EQ(handled, c.handled);
		}
	}

	TEST(CompilationCallContextTest, ReturnTargetsAndStores)
	{
		CallShapeUnit shape(false);
		ContextUnit& unit = shape.unit;
		unit.Record(*shape.command).returnUsage.SetState(0, SlotStateList::USED);
		unit.Record(*shape.command).returnUsage.SetState(2, SlotStateList::USED);
		inCallTestContext(unit, *shape.command,
			[&](CompilationCallContext& call)
			{
				// An unused return has no target unless forced; forced, a fresh local that the store constructs.
				EXPECT_FALSE(call.MakeReturnTarget(1, false));
				EXPECT_EQ(unit.Mark(), 0u);
				const std::optional<ReturnTarget> forced = call.MakeReturnTarget(1, true);
				ASSERT_TRUE(forced);
				EXPECT_EQ(forced->first, 0) << "not existing";
				EXPECT_EQ(forced->init, 1);
				EXPECT_EQ(forced->third, 0);
				EXPECT_EQ(unit.Mark(), 0u) << "made without initialisation code";

				const std::optional<ReturnTarget> first = call.MakeReturnTarget(0, false);
				const std::optional<ReturnTarget> third = call.MakeReturnTarget(2, false);
				ASSERT_TRUE(first && third);
				EXPECT_EQ(first->first, 1) << "a used return's local exists for its readers";
				for (std::int32_t value : {10, 11, 12})
					call.Generator().WritePushIntConst(value);
				call.StoreReturn();
				EXPECT_TRUE(unit.state.GetRootFrame().IsInitialized(third->location.GetLocal()));
				EXPECT_EQ(unit.Code(), (CallLines{"PushIntConst 10", "PushIntConst 11", "PushIntConst 12",
					"StoreWord " + third->location.GetLocal().Format(), "Pop 4", "StoreWord " + first->location.GetLocal().Format()}));
			});
	}

	TEST(CompilationCallContextTest, CustomExceptionHandlersNestAndInstanceCleanupCodeGoesToTheInstance)
	{
		CallShapeUnit shape(false);
		ContextUnit& unit = shape.unit;
		const LocalLocation text = unit.state.AllocateLocal(callString, true);
		CompilationContext owner = unit.Context(*shape.command);
		const auto notify = [&](BaseInstruction& instruction) { impl::makeInstructionCleanupRecord(owner, instruction); };
		unit.generator.m_onAppend = notify;
		CompilationCallContext call(owner, owner.BeginCall());
		const auto recordOf = [&](std::uint32_t index) -> const ExceptionHandlingEntry&
		{
			return *unit.driver.mCleanupRecords.at(unit.generator.GetInstructions()[index].Get());
		};
		const auto pushing = [&](std::int32_t value)
		{
			return BaseCompilationCallContext::ExceptionHandler([&unit, value](ExceptionHandlingEntry&) { unit.generator.WritePushIntConst(value); });
		};

		{
			const auto outer = call.PushCustomExceptionHandler(pushing(1), true);
			unit.generator.WriteInspectInRange(3);
			{
				// A node compiled inside the outer call, with a call context of its own.
				CompilationContext innerOwner = unit.Context(unit.Add({}, {.entry = &shape.none}));
				CompilationCallContext innerCall(innerOwner, innerOwner.BeginCall());
				const auto inner = innerCall.PushCustomExceptionHandler(pushing(2), false);
				unit.generator.WriteInspectInRange(4);
			}
			unit.generator.WriteInspectInRange(5);
		}
		unit.generator.WriteInspectInRange(6);
		EXPECT_TRUE(unit.driver.vCleanupRecordMakers.IsEmpty());
		const std::vector<CallLines> handlerCode{{"PushIntConst 1"}, {"PushIntConst 2"}, {"PushIntConst 1"}, {}};
		for (std::uint32_t index = 0; index < 4; ++index)
			EXPECT_EQ(compactCode(recordOf(index).vInstructions), handlerCode[index]) << index;
		// A plain record lists no locals; a filled one the live String.
		EXPECT_TRUE(recordOf(0).vLocals.IsEmpty());
		ASSERT_EQ(recordOf(1).vLocals.Size(), 1u);
		EXPECT_EQ(recordOf(1).vLocals[0].location, text);

		// Instance cleanup code: beside the unit's code, mapped to no node, its frame covering its locals.
		const std::uint32_t mark = unit.Mark();
		const BytecodeGenerator::SourceScope source = unit.generator.PushSourceNode(*shape.command, false);
		call.AddInstanceCleanupHandler(
			[&](CompilationCallContext& cleanup)
			{
				cleanup.MakeLocalVariable(callString, false, true);
				cleanup.Generator().WriteInspectInRange(7);
			});
		EXPECT_EQ(unit.Mark(), mark);
		const InstructionList& cleanupCode = unit.driver.instanceCleanup.vInstructions;
		EXPECT_EQ(compactCode(cleanupCode), (CallLines{"InitString %rbp-72", "InspectInRange 7", "DestroyString %rbp-72"}));
		for (const sys::Pointer<BaseInstruction>& instruction : cleanupCode)
			EXPECT_EQ(instruction->GetSource().Size(), 0u);
		EXPECT_TRUE(unit.driver.mCleanupRecords.contains(cleanupCode[1].Get()));
		EXPECT_EQ(unit.driver.instanceCleanup.frameSize, 72u);
		EXPECT_TRUE(unit.driver.staticInstanceCleanup.vInstructions.IsEmpty());
	}

	TEST(CompilationCallContextTest, ReturnCheckedCallsBranchOnWhetherTheFirstReturnIsSet)
	{
		for (const bool checked : {true, false})
		{
			CallShapeUnit shape(false, checked);
			// Compiled in place, as the branch's scope expects of its command.
			shape.unit.state.CountVisit(*shape.command);
			bool handled = false;
			inCallTestContext(shape.unit, *shape.command,
				[&](CompilationCallContext& call)
				{
					const std::optional<ReturnTarget> target = call.MakeReturnTarget(0, true);
					call.HandleReturnCheckedCall(
						[&]
						{
							call.Generator().WritePushIntConst(7);
							call.ReturnToTarget(0, *target, false);
						},
						{});
					handled = call.IsReturnCheckedCallHandled();
				});
			EXPECT_EQ(handled, checked);
			// Checked: output 0 runs only when the stored Int is not its default.
			const CallLines code = checked ? CallLines{"PushIntConst 7", "StoreWord %rbp-12", "LoadWord %rbp-12", "PushIntConst 0", "NotEqualsWord",
												 "JumpIfNot .L0", "PushIntConst 100", ".L0:"}
										   : CallLines{"PushIntConst 7", "StoreWord %rbp-12", "PushIntConst 100"};
			EXPECT_EQ(shape.unit.Code(), code) << checked;
		}
	}

	TEST(CompilationCallContextTest, ConstantCallsReturnIntoTheirSlotLocalsOrOntoTheStack)
	{
		ContextUnit unit;
		CallbackEntry entry;
		const RuntimeDeclaration returns({}, {queryReturn(callInt), queryReturn(callString)});
		RuntimeCommand& constant = unit.Add({}, {.entry = &entry, .declaration = &returns}, true);
		RuntimeCommand& consumer = unit.Add({}, {.entry = &entry});
		CommandEvaluationRecord evaluation;
		evaluation.vReturnSlots.PushBack({1, SlotStateList::USED});
		evaluation.returnsInTargets = 1;
		unit.Record(consumer).mCommandStates[&constant].pRecord = &evaluation;
		CompilationContext owner = unit.Context(consumer);
		CallRecord call = owner.BeginCall();
		const LocalLocation text = unit.state.AllocateLocal(callString, false);
		call.mCommandStates.at(&constant).vReturnLocals.PushBack({1, text});
		CompilationContext evaluated(CompilationContext(owner, call), constant, true);

		CompilationConstCallContext context(evaluated);
		EXPECT_TRUE(context.IsPromoted());
		std::vector<std::uint8_t> slots;
		for (std::uint8_t slot : context.EnumUsedReturnSlots())
			slots.push_back(slot);
		EXPECT_EQ(slots, std::vector<std::uint8_t>{1});
		// An Int goes to the stack; a String that the call table pairs with a local is constructed in it.
		EXPECT_FALSE(context.QueryReturnTarget(0, callInt).first);
		const std::optional<ReturnTarget> target = context.QueryReturnTarget(1, callString).first;
		ASSERT_TRUE(target);
		EXPECT_EQ(target->location, TargetLocation(text));
		context.ReturnDefaultAttributeValue(0);
		context.ReturnDefaultAttributeValue(1);
		EXPECT_EQ(unit.Code(), (CallLines{"PushIntConst 0", "InitString " + text.Format()}));
	}
}
