// What the operation model says of instructions: stack bytes taken and
// left, constants and their defaults, jump targets and resolved branches.

#include "InstructionTestSupport.h"

#include "engine/Event/Bytecode/InstructionOperation.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event
{
	namespace
	{
		sys::Pointer<InstructionOperationDescription> describeOperation(const sys::Pointer<BaseInstruction>& instruction)
		{
			return makeOperationDescription(*instruction);
		}

		std::int64_t inputBytes(const InstructionOperationDescription& description)
		{
			const auto* input = dynamic_cast<const IConsumeStackSpaceInputOperation*>(description.input.Get());
			return input ? std::int64_t(input->GetSize()) : -1;
		}

		std::int64_t outputBytes(const InstructionOperationDescription& description)
		{
			const auto* output = dynamic_cast<const IProduceStackSpaceOutputOperation*>(description.output.Get());
			return output ? std::int64_t(output->GetSize()) : -1;
		}

		std::vector<const Label*> targetsOf(const InstructionOperationDescription& description)
		{
			std::vector<const Label*> targets;
			for (const Label* label : dynamic_cast<const IJumpActionOperation&>(*description.action).EnumTargets())
				targets.push_back(label);
			return targets;
		}

		bool isDefaultConstant(const sys::Pointer<BaseInstruction>& push)
		{
			return dynamic_cast<const ILoadConstantValueOutputOperation&>(*describeOperation(push)->output).IsDefaultValue();
		}
	}

	TEST(InstructionOperation, StackBytesTakenAndLeft)
	{
		vl::test::registerInstructionTestTypes();
		const Label label;
		struct Case
		{
			const char* what;
			sys::Pointer<BaseInstruction> instruction;
			std::int64_t input;
			std::int64_t output;
		};
		std::vector<Case> cases;
		for (std::uint32_t size : {0u, 1u, 2u, 3u})
			cases.push_back({"small pop", impl::makeInstruction<PopInstruction>(size), 4, -1});
		cases.push_back({"pop 9", impl::makeInstruction<PopInstruction>(9u), 9, -1});
		cases.push_back({"byte constant", impl::makeInstruction<PushByteConstInstruction>(std::uint8_t{1}), -1, 4});
		cases.push_back({"int constant", impl::makeInstruction<PushIntConstInstruction>(1), -1, 4});
		cases.push_back({"dword constant", impl::makeInstruction<PushDwordConstInstruction>(std::uint64_t{1}), -1, 8});
		cases.push_back({"string constant", impl::makeInstruction<PushStringValueInstruction>(StringCDataEntry(u"a")), -1, 8});
		cases.push_back({"qword constant", impl::makeInstruction<PushQwordConstInstruction>(uint128_t{}), -1, 16});
		cases.push_back({"array constant", impl::makeInstruction<PushIntArrayValueInstruction>(ArrayCDataEntry<std::int32_t>({1, 2})), -1, 8});
		cases.push_back({"odd struct held by value",
						 impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(vl::test::Tiny3{1, 2, 3})), -1, 16});
		cases.push_back({"wide struct by address", impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(vl::test::Wide24{})), -1, 8});
		cases.push_back({"load through a pointer", impl::makeInstruction<LoadWordInstruction>(TargetLocation(IndirectLocation{4})), 8, 4});
		cases.push_back({"load of a local", impl::makeInstruction<LoadQwordInstruction>(TargetLocation(LocalLocation(16, 0, 0xFF))), -1, 16});
		cases.push_back({"store through a pointer", impl::makeInstruction<StoreDwordInstruction>(TargetLocation(IndirectLocation{0})), 16, -1});
		cases.push_back({"store of a byte", impl::makeInstruction<StoreByteInstruction>(TargetLocation(ThisLocation{0})), 4, -1});
		cases.push_back({"read of a byte", impl::makeInstruction<ReadByteInstruction>(), 8, 1});
		cases.push_back({"int arithmetic", impl::makeInstruction<SubIntInstruction>(), 8, 4});
		cases.push_back({"condition slot", impl::makeInstruction<JumpIfInstruction>(label), 4, -1});
		cases.push_back({"inspecting jump leaves its value", impl::makeInstruction<JumpIfInspectNullInstruction>(label), -1, -1});
		cases.push_back({"reservation", impl::makeInstruction<AddSpaceInstruction>(12u), -1, 12});
		cases.push_back({"jump table index", impl::makeInstruction<JumpTableInstruction>(), 4, -1});
		for (const Case& c : cases)
		{
			const auto description = describeOperation(c.instruction);
			EXPECT_EQ(inputBytes(*description), c.input) << c.what;
			EXPECT_EQ(outputBytes(*description), c.output) << c.what;
		}
		EXPECT_EQ(describeOperation(impl::makeInstruction<AddSpaceInstruction>(12u))->GetReservedSpace(), 12);
		EXPECT_EQ(describeOperation(impl::makeInstruction<PushIntConstInstruction>(3))->GetReservedSpace(), -1);
	}

	TEST(InstructionOperation, DefaultConstants)
	{
		vl::test::registerInstructionTestTypes();
		EXPECT_TRUE(isDefaultConstant(impl::makeInstruction<PushStringValueInstruction>(StringCDataEntry(u""))));
		EXPECT_FALSE(isDefaultConstant(impl::makeInstruction<PushStringValueInstruction>(StringCDataEntry(u" "))));
		EXPECT_TRUE(isDefaultConstant(impl::makeInstruction<PushFloatConstInstruction>(0.0f)));
		EXPECT_TRUE(isDefaultConstant(impl::makeInstruction<PushFloatConstInstruction>(-0.0f)));
		EXPECT_FALSE(isDefaultConstant(impl::makeInstruction<PushFloatConstInstruction>(0.5f)));
		EXPECT_TRUE(isDefaultConstant(impl::makeInstruction<PushObjectValueInstruction>(nullptr, vl::test::thingType())));
		int object = 0;
		EXPECT_FALSE(isDefaultConstant(impl::makeInstruction<PushObjectValueInstruction>(&object, core::NO_SPECIFIC_TYPE)));
		EXPECT_TRUE(isDefaultConstant(impl::makeInstruction<PushQwordConstInstruction>(uint128_t{0, 0})));
		EXPECT_FALSE(isDefaultConstant(impl::makeInstruction<PushQwordConstInstruction>(uint128_t{0, 1})));
		EXPECT_FALSE(isDefaultConstant(impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(vl::test::Wide24{}))));
		// Bytes past a 3-byte struct read as zero.
		const auto tiny = describeOperation(impl::makeInstruction<PushStructValueInstruction>(core::Variable::FromValue(vl::test::Tiny3{1, 2, 3})));
		EXPECT_EQ(std::get<uint128_t>(dynamic_cast<const LoadConstantKnownValueOutputOperation&>(*tiny->output).value), (uint128_t{0x030201, 0}));
	}

	TEST(InstructionOperation, JumpTargets)
	{
		const Label exit, first, second;
		// Descriptions point into their instruction's label table: the instruction outlives them.
		const auto multiplexInstruction =
			impl::makeInstruction<BeginMultiplexInstruction>(LocalLocation(32, 0, 0xFF), exit, JumpTableCDataEntry({&first, &second}));
		const auto multiplex = describeOperation(multiplexInstruction);
		EXPECT_EQ(targetsOf(*multiplex), (std::vector<const Label*>{&exit, &first, &second}));
		// Each enumeration starts over.
		EXPECT_EQ(targetsOf(*multiplex).size(), 3u);
		const auto table = impl::makeInstruction<JumpTableInstruction>();
		EXPECT_TRUE(targetsOf(*describeOperation(table)).empty());
		const auto jump = describeOperation(impl::makeInstruction<JumpInstruction>(exit));
		EXPECT_FALSE(dynamic_cast<const IJumpActionOperation&>(*jump->action).CanFallThrough());
		EXPECT_EQ(targetsOf(*jump), (std::vector<const Label*>{&exit}));

		sys::Pointer<Label> placed(new Label());
		const Label* placedLabel = placed.Get();
		EXPECT_EQ(describeOperation(impl::makeInstruction<PlaceLabelInstruction>(std::move(placed)))->GetLabel(), placedLabel);
	}

	TEST(InstructionOperation, ResolvedBranches)
	{
		const Label label;
		struct Case
		{
			const char* what;
			sys::Pointer<BaseInstruction> jump;
			bool value;
			bool removeJump;
			bool dropValue;
		};
		std::vector<Case> cases;
		cases.push_back({"JumpIf on true is taken", impl::makeInstruction<JumpIfInstruction>(label), true, false, true});
		cases.push_back({"JumpIf on false is never taken", impl::makeInstruction<JumpIfInstruction>(label), false, true, true});
		cases.push_back({"JumpIfNot on true is never taken", impl::makeInstruction<JumpIfNotInstruction>(label), true, true, true});
		cases.push_back({"JumpIfInspectNull on null keeps the value", impl::makeInstruction<JumpIfInspectNullInstruction>(label), false, false, false});
		cases.push_back({"JumpIfInspectNull on an object drops it", impl::makeInstruction<JumpIfInspectNullInstruction>(label), true, true, true});
		for (const Case& c : cases)
		{
			const auto description = describeOperation(c.jump);
			const auto resolution = dynamic_cast<const ResolvableJumpActionOperation&>(*description->action).Resolve(c.value);
			EXPECT_EQ(resolution.removeJump, c.removeJump) << c.what;
			EXPECT_EQ(resolution.dropValue, c.dropValue) << c.what;
		}
		const auto yield = describeOperation(impl::makeInstruction<YieldIfNotInstruction>(label));
		const auto& yieldJump = dynamic_cast<const ResolvableJumpActionOperation&>(*yield->action);
		EXPECT_TRUE(yieldJump.IsYield());
		EXPECT_TRUE(yieldJump.IsNegated());
		EXPECT_FALSE(yield->HasInput());
	}

	TEST(InstructionOperation, EffectsAndReversals)
	{
		const vl::test::TestSymbols symbols;
		const auto call = describeOperation(impl::makeInstruction<CallInstruction>(symbols.target, std::uint8_t{2}));
		EXPECT_FALSE(call->HasInput());
		EXPECT_FALSE(call->HasOutput());
		EXPECT_FALSE(call->HasEffect());
		EXPECT_FALSE(call->ConsumesOrHasEffect());
		// An instruction built outside the factories has no kind and so no description.
		EXPECT_FALSE(makeOperationDescription(PopInstruction(8))->HasInput());

		EXPECT_FALSE(describeOperation(impl::makeInstruction<AddFloatInstruction>())->HasEffect());
		EXPECT_TRUE(describeOperation(impl::makeInstruction<StoreWordInstruction>(TargetLocation(LocalLocation(8, 0, 0xFF))))->HasEffect());
		EXPECT_TRUE(describeOperation(impl::makeInstruction<InitWordInstruction>(TargetVariableLocation(ThisLocation{0})))->HasEffect());
		EXPECT_FALSE(describeOperation(impl::makeInstruction<DestroyStringInstruction>(TargetVariableLocation(ThisLocation{0})))->HasEffect());

		const auto reverseKind = [](const sys::Pointer<BaseInstruction>& instruction)
		{
			const auto description = makeOperationDescription(*instruction);
			return dynamic_cast<const IReversableInstructionActionOperationComposite&>(*description->action).GetReverseKind();
		};
		EXPECT_EQ(reverseKind(impl::makeInstruction<SwapWordInstruction>()), 132);
		EXPECT_EQ(reverseKind(impl::makeInstruction<SwapDwordInstruction>()), 133);
		EXPECT_EQ(reverseKind(impl::makeInstruction<SwapThisInstruction>()), 131);
		EXPECT_EQ(reverseKind(impl::makeInstruction<SetFrameInstruction>()), 157);
	}

	TEST(InstructionOperation, CursorWalksBothLists)
	{
		InstructionList instructions;
		instructions.PushBack(impl::makeInstruction<PushIntConstInstruction>(1));
		instructions.PushBack(impl::makeInstruction<PopInstruction>(4u));
		OperationDescriptionList descriptions;
		for (const auto& instruction : instructions)
			descriptions.PushBack(makeOperationDescription(*instruction));
		OperationCursor cursor(instructions, descriptions);
		EXPECT_TRUE(cursor.IsKind(2));
		EXPECT_TRUE(cursor.Next()->HasOutput());
		EXPECT_EQ(cursor.Peek(), descriptions[1].Get());
		EXPECT_TRUE(cursor.Next()->HasInput());
		EXPECT_EQ(cursor.Next(), nullptr);
		EXPECT_EQ(cursor.Peek(), nullptr);
		EXPECT_FALSE(cursor.HasMore());
		cursor.Back();
		EXPECT_EQ(cursor.GetPreviousPosition(), 0u);
		EXPECT_EQ(&cursor.Current(), descriptions[1].Get());
		EXPECT_EQ(cursor.At(0).Peek(), descriptions[0].Get());
	}
}
