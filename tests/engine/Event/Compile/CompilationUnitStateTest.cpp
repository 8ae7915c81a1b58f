// Local frames: first-fit allocation with padding, releases that merge holes
// and lower the top; nested frames, initialisation, cleanup order and the
// unit's compile record.

#include "CompileTestSupport.h"

#include "engine/Core/NodeGraph.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Compile/CompilationUnitState.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		struct FrameStep
		{
			// 'a': allocate `first` bytes, expecting depth `second`; 'r': release
			// `first` bytes at depth `second`; 'h': a hole of `second` bytes below
			// depth `first`; 'u': `used` is `first`.
			char op;
			std::uint32_t first;
			std::uint32_t second = 0;
		};

		TEST(LocalFrame, AllocationAndReleaseSequences)
		{
			struct Case
			{
				const char* name;
				std::vector<FrameStep> steps;
				std::vector<FreeRange> holes;
				std::uint32_t used;
			};
			const Case cases[] = {
				{"1, 4, 8 in an empty frame", {{'a', 1, 1}, {'a', 4, 8}, {'a', 8, 16}}, {{1, 3}}, 16},
				{"released in reverse", {{'a', 1, 1}, {'a', 4, 8}, {'a', 8, 16}, {'r', 8, 16}, {'u', 8}, {'r', 4, 8}, {'u', 1}, {'r', 1, 1}}, {}, 0},
				{"16 bytes into the hole {3, 24}", {{'a', 32, 32}, {'h', 27, 24}, {'a', 16, 24}}, {{3, 5}, {24, 3}}, 32},
				{"8 bytes into the hole {8, 16}", {{'a', 32, 32}, {'h', 24, 16}, {'a', 8, 16}}, {{16, 8}}, 32},
				{"a hole too small with its padding is skipped", {{'a', 1, 1}, {'a', 4, 8}, {'a', 3, 12}}, {{1, 3}, {8, 1}}, 12},
				{"a hole that fits with its padding is taken", {{'a', 1, 1}, {'a', 4, 8}, {'a', 2, 4}}, {{1, 1}}, 8},
				{"adjacent releases, lower first", {{'a', 4, 4}, {'a', 4, 8}, {'a', 4, 12}, {'r', 4, 4}, {'r', 4, 8}}, {{0, 8}}, 12},
				{"adjacent releases, upper first", {{'a', 4, 4}, {'a', 4, 8}, {'a', 4, 12}, {'r', 4, 8}, {'r', 4, 4}}, {{0, 8}}, 12},
				{"a release between two holes joins them",
				 {{'a', 4, 4}, {'a', 4, 8}, {'a', 4, 12}, {'a', 4, 16}, {'r', 4, 4}, {'r', 4, 12}, {'r', 4, 8}}, {{0, 12}}, 16},
			};
			for (const Case& c : cases)
			{
				SCOPED_TRACE(c.name);
				LocalFrame frame(0, nullptr);
				for (const FrameStep& step : c.steps)
					switch (step.op)
					{
					case 'a':
						EXPECT_EQ(frame.Allocate(step.first), step.second);
						break;
					case 'r':
						frame.Release(step.first, step.second);
						break;
					case 'h':
						frame.InsertFreeRange(step.first, step.second);
						break;
					default:
						EXPECT_EQ(frame.GetUsed(), step.first);
					}
				EXPECT_EQ(std::vector<FreeRange>(frame.GetFreeRanges().begin(), frame.GetFreeRanges().end()), c.holes);
				EXPECT_EQ(frame.GetUsed(), c.used);
			}
		}

		TEST(CompilationUnitState, NestedFramesAndInitialisation)
		{
			UnitCompileRecord record;
			CompilationUnitState state(record, true);
			const LocalVariableType byteLocal{TypeId(VariableType::Byte)};

			const LocalLocation root = state.AllocateLocal(byteLocal, false);
			state.PushFrame();
			const LocalLocation inner = state.AllocateLocal(byteLocal, false);
			EXPECT_EQ(root, LocalLocation(1, 0, 0));
			EXPECT_EQ(inner, LocalLocation(1, 1, 1));
			state.MarkInitialized(inner);
			state.MarkInitialized(root);
			EXPECT_TRUE(state.GetInnermostFrame().IsInitialized(inner));
			EXPECT_TRUE(state.GetRootFrame().IsInitialized(root));
			EXPECT_THROW(state.MarkInitialized(LocalLocation(1, 7, 1)), std::out_of_range);

			// One byte used, closed at a multiple of 4.
			EXPECT_EQ(state.PopFrame(), 4u);
			state.PushFrame();
			EXPECT_EQ(state.GetInnermostFrame().GetIndex(), 2);
			state.PushFrame();
			EXPECT_EQ(state.GetInnermostFrame().GetIndex(), 3);
			std::vector<std::uint8_t> order;
			for (LocalFrame& frame : state.EnumerateFrames())
				order.push_back(frame.GetIndex());
			EXPECT_EQ(order, (std::vector<std::uint8_t>{3, 2, 0}));
			EXPECT_EQ(state.PopFrame(), 0u);
			EXPECT_EQ(state.PopFrame(), 0u);

			const auto& infos = state.GetFrameInfos();
			ASSERT_EQ(infos.Size(), 4);
			EXPECT_EQ(infos[0].parent, CompilationUnitState::NO_FRAME);
			EXPECT_EQ(infos[1].parent, 0);
			EXPECT_EQ(infos[3].parent, 2);
			EXPECT_EQ(record.lifetimes.vDeclarations.Size(), 2u);
		}

		TEST(CompilationUnitState, LocalsOfSizeZeroAreRefused)
		{
			UnitCompileRecord record;
			CompilationUnitState state(record, true);
			EXPECT_THROW(state.AllocateLocal(LocalVariableType(TypeId()), false), std::invalid_argument);
			EXPECT_TRUE(record.lifetimes.vDeclarations.IsEmpty());
			EXPECT_EQ(state.GetRootFrame().GetUsed(), 0u);
		}

		TEST(CompilationUnitState, CleanupAndDestructionOrder)
		{
			UnitCompileRecord record;
			CompilationUnitState state(record, true);
			const LocalVariableType text{TypeId(VariableType::String)};
			const LocalVariableType number{TypeId(VariableType::Int)};
			const LocalVariableType operation = LocalVariableType::MakeYieldOperation();
			const LocalLocation first = state.AllocateLocal(text, true);
			const LocalLocation plain = state.AllocateLocal(number, true);
			const LocalLocation second = state.AllocateLocal(operation, true);
			const LocalLocation unset = state.AllocateLocal(text, false);

			CompilationUnitState::LocalList cleanup;
			CompilationUnitState::CollectCleanupLocals(state.GetRootFrame(), cleanup);
			ASSERT_EQ(cleanup.Size(), 2u);
			EXPECT_EQ(cleanup[0].location, first);
			EXPECT_EQ(cleanup[1].location, second);

			BytecodeGenerator generator;
			CompilationUnitState::WriteDestroyFrameLocals(state.GetRootFrame(), generator);
			EXPECT_EQ(vl::test::writtenCode(generator), vl::test::writtenCode([&](BytecodeGenerator& g) {
						  text.WriteDestroy(g, unset);
						  operation.WriteDestroy(g, second);
						  text.WriteDestroy(g, first);
					  }));

			// Released with a generator: destroyed, and its bytes reused.
			BytecodeGenerator releasing;
			state.ReleaseLocal(second, operation, &releasing);
			state.ReleaseLocal(plain, number, &releasing);
			EXPECT_EQ(vl::test::writtenCode(releasing), vl::test::writtenCode([&](BytecodeGenerator& g) { operation.WriteDestroy(g, second); }));
			EXPECT_EQ(state.AllocateLocal(number, false).GetOffset(), plain.GetOffset());
			EXPECT_THROW(state.ReleaseLocal(plain, number, nullptr), std::out_of_range);
		}

		TEST(CompilationUnitState, DeclarationsRecordingAndVisits)
		{
			UnitCompileRecord record;
			CompilationUnitState state(record, false);
			const LocalVariableType number{TypeId(VariableType::Int)};
			const LocalLocation local = state.AllocateLocal(number, false);

			const auto found = state.FindDeclaration(local, 4);
			ASSERT_TRUE(found);
			EXPECT_TRUE(found->second);
			EXPECT_FALSE(state.FindDeclaration(local, 8)->second);
			EXPECT_TRUE(state.FindDeclaration(local, CompilationUnitState::ANY_SIZE)->second);
			EXPECT_FALSE(state.FindDeclaration(LocalLocation(12, 0, 0), CompilationUnitState::ANY_SIZE)->second);
			EXPECT_FALSE(state.FindDeclaration(LocalLocation(4, 1, 0), 4));

			// Variables are recorded only when the owner asks for it.
			state.RecordVariableLocal(number, local);
			EXPECT_TRUE(record.vMethodVariables.IsEmpty());
			EXPECT_EQ(record.lifetimes.vDeclarations[0].recorded, 0);
			// An argument outside the frame marks no declaration.
			const RuntimeCommand command(RuntimeCommand::Flags{});
			state.RecordArgumentLocal({&command, 0}, LocalLocation::MakeOutOfFrame(-16));
			EXPECT_EQ(record.lifetimes.vDeclarations[0].recorded, 0);
			state.RecordArgumentLocal({&command, 1}, local);
			EXPECT_EQ(record.lifetimes.vDeclarations[0].recorded, 1);
			EXPECT_EQ(record.vArguments.Size(), 2);

			EXPECT_THROW(state.GetVisitCount(command), std::out_of_range);
			state.CountVisit(command);
			state.CountVisit(command);
			EXPECT_EQ(state.GetVisitCount(command), 2);
		}

		TEST(UnitCompileRecord, MessagesByCommand)
		{
			UnitCompileRecord record;
			const RuntimeCommand node({}, u"Node", 7);
			const auto warning = [&] { return CompilerMessage::MakeWarning(CompileWarning(0), u"", &node, {}, 0, u"Owner", false, 0); };
			const auto error = [&] { return CompilerMessage::MakeError(CompileError(0), u"", nullptr, {}, 0, u"Owner", false, 0); };
			EXPECT_EQ(record.AddCommandMessage(warning()), 0u);
			EXPECT_FALSE(record.GetMessages().hasErrors);
			EXPECT_EQ(record.AddCommandMessage(error()), 1u);
			EXPECT_TRUE(record.GetMessages().hasErrors);
			EXPECT_FALSE(record.HasErrors());
			record.AddMessage(error(), true);
			EXPECT_TRUE(record.HasErrors());
			ASSERT_NE(record.FindCommandMessages(record.GetMessages().vMessages[0].GetCommandId()), nullptr);
			EXPECT_EQ(*record.FindCommandMessages(record.GetMessages().vMessages[0].GetCommandId()), std::vector<std::uint32_t>{0});
			EXPECT_EQ(record.FindCommandMessages(core::NO_NODE), nullptr);
		}
	}
}
