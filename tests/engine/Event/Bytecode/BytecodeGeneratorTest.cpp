// The generator's emission steps: list growth, resume marks, interception,
// notifications, source records, placeholders and fix-up.

#include "GeneratorTestSupport.h"

#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace vl::event
{
	namespace
	{
		using vl::test::describeInstruction;
		using vl::test::describeList;
		using vl::test::WrittenInstruction;

		TEST(BytecodeGeneratorEmission, ListGrowsToPowersOfTwo)
		{
			BytecodeGenerator unsized;
			std::vector<std::uint32_t> capacities;
			for (int i = 0; i < 5; ++i)
			{
				unsized.WriteNoOp();
				capacities.push_back(unsized.GetInstructions().Capacity());
			}
			// Reallocated at the 1st, 2nd, 3rd and 5th instruction.
			EXPECT_EQ(capacities, (std::vector<std::uint32_t>{1, 2, 4, 4, 8}));
			EXPECT_EQ(unsized.GetInstructions().Size(), 5u);

			BytecodeGenerator reserved(3);
			EXPECT_EQ(reserved.GetInstructions().Capacity(), 3u);
			capacities.clear();
			for (int i = 0; i < 5; ++i)
			{
				reserved.WriteNoOp();
				capacities.push_back(reserved.GetInstructions().Capacity());
			}
			EXPECT_EQ(capacities, (std::vector<std::uint32_t>{3, 3, 3, 4, 8}));
		}

		TEST(BytecodeGeneratorEmission, PendingResumeMarkLandsOnceOnTheNextInstruction)
		{
			BytecodeGenerator generator;
			std::vector<std::pair<const BaseInstruction*, bool>> marked;
			auto onMark = [&](BaseInstruction& instruction, bool atStart) { marked.emplace_back(&instruction, atStart); };
			generator.m_onYieldMark = onMark;

			generator.PlaceLabelIf(nullptr);
			EXPECT_TRUE(generator.IsEmpty());
			generator.AddLabel(true);
			generator.AddLabel(true);
			generator.PlaceLabelIf(nullptr);
			generator.WriteNoOp();
			generator.WriteAddInt();

			const auto written = describeList(generator.GetInstructions());
			ASSERT_EQ(written.size(), 4u);
			EXPECT_EQ(written[0].yieldMark, 0);
			EXPECT_EQ(written[1].yieldMark, 0);
			EXPECT_EQ(written[2], (WrittenInstruction{130, 207, false, 1}));
			EXPECT_EQ(written[3].yieldMark, 0);
			ASSERT_EQ(marked.size(), 1u);
			EXPECT_EQ(marked[0].first, generator.GetInstructions()[2].Get());
			EXPECT_TRUE(marked[0].second);
		}

		TEST(BytecodeGeneratorEmission, WritesThatMarkThemselves)
		{
			vl::test::registerInstructionTestTypes();
			const vl::test::TestSymbols symbols;
			CallableAddress yielding("GeneratorYieldingTarget");
			yielding.SetCanYield(true);
			BytecodeGenerator generator;
			int notified = 0;
			auto onMark = [&](BaseInstruction&, bool) { ++notified; };
			generator.m_onYieldMark = onMark;

			generator.WriteCall(yielding, CallType::This);
			generator.WriteCall(symbols.target, CallType::This);
			generator.WriteCallVirtual(3, true);
			generator.WriteCallVirtual(3, false);
			generator.WriteYieldOperation(LocalLocation(16, 0, LocalLocation::FIXED), false);
			generator.WriteExitMultiplex();

			std::vector<std::uint8_t> marks;
			for (const WrittenInstruction& written : describeList(generator.GetInstructions()))
				marks.push_back(written.yieldMark);
			EXPECT_EQ(marks, (std::vector<std::uint8_t>{2, 0, 2, 0, 1, 1}));
			EXPECT_EQ(notified, 4);
		}

		TEST(BytecodeGeneratorEmission, AppendNotificationOnlyForFlaggedKinds)
		{
			BytecodeGenerator generator;
			std::vector<std::uint8_t> notifiedKinds;
			auto onAppend = [&](BaseInstruction& instruction) { notifiedKinds.push_back(instruction.GetSerialKind()); };
			generator.m_onAppend = onAppend;

			generator.WriteStoreArrayWord();
			generator.WriteAddInt();
			generator.WriteCallVirtual(0, false);
			generator.WriteJump(generator.AddLabel(false));
			generator.WriteInspectInRange(4);

			EXPECT_EQ(notifiedKinds, (std::vector<std::uint8_t>{34, 137, 123}));
			EXPECT_EQ(generator.GetInstructions().Size(), 6u);
		}

		TEST(BytecodeGeneratorEmission, InterceptorsTakeInstructionsAndRestoreInOrder)
		{
			BytecodeGenerator generator;
			int appended = 0;
			auto onAppend = [&](BaseInstruction&) { ++appended; };
			generator.m_onAppend = onAppend;

			InstructionList outerList;
			InstructionList innerList;
			auto outer = [&](sys::Pointer<BaseInstruction>&& instruction) { outerList.EmplaceBack(std::move(instruction)); };
			auto inner = [&](sys::Pointer<BaseInstruction>&& instruction) { innerList.EmplaceBack(std::move(instruction)); };
			// Leaves the instruction in the pointer: it is deleted.
			auto ignoring = [](sys::Pointer<BaseInstruction>&&) {};
			{
				const auto outerBlock = generator.InterceptInstructions(outer);
				generator.AddLabel(true);
				generator.WriteStoreArrayWord();
				{
					const auto innerBlock = generator.InterceptInstructions(inner);
					generator.WriteStoreArrayByte();
					{
						const auto dropBlock = generator.InterceptInstructions(ignoring);
						generator.WriteStoreArrayString();
						// Nothing is left to hand back from a dropped instruction.
						EXPECT_THROW(generator.WritePopPlaceholder(), VLRuntimeError);
						EXPECT_THROW(generator.BeginWriteJumpTable(), VLRuntimeError);
						EXPECT_THROW(generator.AddLabel(false), VLRuntimeError);
					}
					generator.WriteAddInt();
				}
				generator.WriteSubInt();
				EXPECT_TRUE(generator.IsEmpty());
			}
			generator.WriteStoreArrayDword();

			EXPECT_EQ(appended, 1);
			ASSERT_EQ(generator.GetInstructions().Size(), 1u);
			EXPECT_EQ(generator.GetInstructions()[0]->GetSerialKind(), 35);
			// The intercepted instructions got the pending mark before they left.
			ASSERT_EQ(outerList.Size(), 3u);
			EXPECT_EQ(describeInstruction(*outerList[1]), (WrittenInstruction{34, 36, true, 1}));
			EXPECT_EQ(outerList[2]->GetSerialKind(), 83);
			ASSERT_EQ(innerList.Size(), 2u);
			EXPECT_EQ(innerList[0]->GetSerialKind(), 33);
			EXPECT_EQ(innerList[1]->GetSerialKind(), 81);
		}

		TEST(BytecodeGeneratorSources, NestedAndPlainRecords)
		{
			BytecodeGenerator generator;
			const RuntimeCommand branch = vl::test::makeSourceCommand(u"Branch", 7);
			const RuntimeCommand inner = vl::test::makeSourceCommand(u"Add", 9, 3);
			const RuntimeCommand other = vl::test::makeSourceCommand(u"Other", 11);

			generator.WriteNoOp();
			{
				// Nested on an empty stack starts a record of its own.
				auto scope = generator.PushSourceNode(branch, true);
				EXPECT_FALSE(scope.IsNested());
				generator.WriteNoOp();
				{
					auto nested = generator.PushSourceNode(inner, true);
					EXPECT_TRUE(nested.IsNested());
					generator.WriteNoOp();
					{
						auto plain = generator.PushSourceNode(other, false);
						generator.WriteNoOp();
					}
					generator.WriteNoOp();
				}
				generator.WriteNoOp();
			}
			generator.WriteNoOp();

			auto sourceOf = [&](std::uint32_t index)
			{
				std::vector<InstructionCommandSourceMapping> mappings;
				for (const InstructionCommandSourceMapping& mapping : generator.GetInstructions()[index]->GetSource())
					mappings.push_back(mapping);
				return mappings;
			};
			const InstructionCommandSourceMapping branchMapping{u"Branch", 7, 0};
			const InstructionCommandSourceMapping innerMapping{u"Add", 9, 1};
			const InstructionCommandSourceMapping otherMapping{u"Other", 11, 0};
			using Mappings = std::vector<InstructionCommandSourceMapping>;
			EXPECT_EQ(sourceOf(0), Mappings{});
			EXPECT_EQ(sourceOf(1), Mappings{branchMapping});
			EXPECT_EQ(sourceOf(2), (Mappings{branchMapping, innerMapping}));
			EXPECT_EQ(sourceOf(3), Mappings{otherMapping});
			EXPECT_EQ(sourceOf(4), (Mappings{branchMapping, innerMapping}));
			EXPECT_EQ(sourceOf(5), Mappings{branchMapping});
			EXPECT_EQ(sourceOf(6), Mappings{});
		}

		TEST(BytecodeGeneratorSources, TheTwoHundredFiftySixthEntryIsRefused)
		{
			BytecodeGenerator generator;
			const RuntimeCommand command = vl::test::makeSourceCommand(u"Node", 1);
			{
				std::vector<BytecodeGenerator::SourceScope> scopes;
				scopes.reserve(256);
				scopes.push_back(generator.PushSourceNode(command, false));
				for (int i = 1; i < 255; ++i)
					scopes.push_back(generator.PushSourceNode(command, true));
				EXPECT_THROW(scopes.push_back(generator.PushSourceNode(command, true)), VLRuntimeError);
				generator.WriteNoOp();
				EXPECT_EQ(generator.GetInstructions()[0]->GetSource().Size(), 255u);
			}
			{
				std::vector<BytecodeGenerator::SourceScope> scopes;
				scopes.reserve(256);
				for (int i = 0; i < 255; ++i)
					scopes.push_back(generator.PushSourceNode(command, false));
				EXPECT_THROW(scopes.push_back(generator.PushSourceNode(command, false)), VLRuntimeError);
				generator.WriteNoOp();
				EXPECT_EQ(generator.GetInstructions()[1]->GetSource().Size(), 1u);
			}
			// Every scope popped what it pushed.
			generator.WriteNoOp();
			EXPECT_TRUE(generator.GetInstructions()[2]->GetSource().IsEmpty());
		}

		TEST(BytecodeGeneratorFixup, PlaceholdersAtZeroDisappear)
		{
			BytecodeGenerator generator;
			std::uint32_t& removedPop = generator.WritePopPlaceholder();
			std::uint32_t& keptPop = generator.WritePopPlaceholder();
			std::uint32_t& widePop = generator.WritePopPlaceholder();
			std::uint32_t& removedSpace = generator.WriteAddSpacePlaceholder();
			std::uint32_t& keptSpace = generator.WriteAddSpacePlaceholder();
			generator.WriteCopyDwordToTop(0);
			generator.WriteMoveDwordToTop(2);
			generator.WriteDup(0);
			EXPECT_EQ(removedPop, 0xFFFFFFFFu);
			EXPECT_EQ(keptSpace, 0xFFFFFFFFu);
			removedPop = 0;
			keptPop = 16;
			widePop = 256;
			removedSpace = 0;
			keptSpace = 24;

			// The references stay valid after the list moves.
			BytecodeGenerator moved(std::move(generator));
			std::vector<std::uint8_t> visited;
			auto visit = [&](const BaseInstruction& instruction) { visited.push_back(instruction.GetSerialKind()); };
			moved.Fixup(BytecodeFixupStream(), visit);

			EXPECT_EQ(visited, (std::vector<std::uint8_t>{11, 11, 127, 129}));
			const auto written = describeList(moved.GetInstructions());
			ASSERT_EQ(written.size(), 4u);
			EXPECT_EQ(written[0].opcode, 6);
			EXPECT_EQ(written[1].opcode, 7);
			EXPECT_EQ(static_cast<const PopInstruction&>(*moved.GetInstructions()[1]).GetSize(), 256u);
			EXPECT_EQ(static_cast<const AddSpaceInstruction&>(*moved.GetInstructions()[2]).GetValue(), 24u);
		}

		TEST(BytecodeGeneratorList, GenerateAppendAndRemove)
		{
			EXPECT_TRUE(BytecodeGenerator().Generate().IsEmpty());

			BytecodeGenerator generator;
			int notified = 0;
			auto onAppend = [&](BaseInstruction&) { ++notified; };
			generator.m_onAppend = onAppend;
			const RuntimeCommand command = vl::test::makeSourceCommand(u"Node", 1);
			auto scope = generator.PushSourceNode(command, false);
			generator.AddLabel(true);

			InstructionList extra;
			extra.EmplaceBack(impl::makeInstruction<StoreArrayWordInstruction>());
			extra.EmplaceBack(impl::makeInstruction<AddIntInstruction>());
			generator.AppendInstructions(std::move(extra));
			EXPECT_TRUE(extra.IsEmpty());
			// Appended instructions get no source, no mark and no notification.
			EXPECT_EQ(notified, 0);
			EXPECT_TRUE(generator.GetInstructions()[1]->GetSource().IsEmpty());
			EXPECT_EQ(generator.GetInstructions()[1]->GetYieldMark(), 0);

			generator.RemoveAt(1);
			ASSERT_EQ(generator.GetInstructions().Size(), 2u);
			EXPECT_EQ(generator.GetInstructions()[1]->GetSerialKind(), 81);

			IntermediateBytecode bytecode = std::move(generator).Generate();
			EXPECT_EQ(bytecode.GetInstructions().Size(), 2u);
			EXPECT_TRUE(generator.IsEmpty());
			EXPECT_EQ(generator.GetInstructions().Capacity(), 0u);
			// The pending mark and the source stay with the generator.
			generator.WriteNoOp();
			EXPECT_EQ(generator.GetInstructions()[0]->GetYieldMark(), 1);
			EXPECT_EQ(generator.GetInstructions()[0]->GetSource().Size(), 1u);
		}

		TEST(BytecodeGeneratorLabels, JumpsToLabelsPlacedLater)
		{
			BytecodeGenerator generator;
			sys::Pointer<Label> end = generator.BeginWriteJump();
			sys::Pointer<Label> guard = generator.BeginWriteCheckNullRefGuarded();
			EXPECT_TRUE(end->IsReferenced());
			EXPECT_FALSE(end->IsPlaced());
			const Label* wrapped = nullptr;
			generator.AddWrapLabel(
				[&](const Label& label)
				{
					wrapped = &label;
					generator.WriteJumpIf(label);
				});
			const Label& placed = generator.PlaceLabel(std::move(end));
			EXPECT_TRUE(placed.IsPlaced());
			generator.PlaceLabelIf(std::move(guard));

			const InstructionList& list = generator.GetInstructions();
			ASSERT_EQ(list.Size(), 6u);
			EXPECT_EQ(&static_cast<const JumpInstruction&>(*list[0]).GetLabel(), &placed);
			EXPECT_EQ(list[1]->GetSerialKind(), 159);
			EXPECT_EQ(&static_cast<const JumpIfInstruction&>(*list[2]).GetLabel(), wrapped);
			EXPECT_EQ(&static_cast<const PlaceLabelInstruction&>(*list[3]).GetLabel(), wrapped);
			EXPECT_EQ(&static_cast<const PlaceLabelInstruction&>(*list[4]).GetLabel(), &placed);
			EXPECT_EQ(list[5]->GetSerialKind(), 0);
		}
	}
}
