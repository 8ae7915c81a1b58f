#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "tests/engine/Event/Jit/JitTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;
		using test::Linked;
		using test::ScriptStack;

		struct Value16
		{
			std::uint64_t low, high;
		};

		// Writes one function through `write` and finishes it into a segment.
		template <class Write>
		std::unique_ptr<IJitSegment> buildEntry(IntermediateEntryFrame& frame, Linked& linked, Write write,
												impl::JitFrameLayout* layout = nullptr)
		{
			auto module = impl::createJitModule();
			JitGenerator generator(*module);
			generator.BeginFunction(&frame, 1, 0, 0, 0, 0);
			write(generator, generator.GetEmitter());
			generator.GetEmitter().MovImmediate(0, R::EAX);
			generator.EndFunction();
			if (layout)
				*layout = module->GetFunctions()[0].layout;
			return impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr);
		}
	}

	TEST(JitGenerator, BytePopsAndPushesTakeWholeSlots)
	{
		IntermediateEntryFrame frame(u"Bytes");
		Linked linked;
		auto segment = buildEntry(frame, linked,
								  [](JitGenerator& generator, impl::JitEmitter& emit)
								  {
									  generator.WritePopToRegister(1);
									  emit.AddImmediate(1, R::EAX);
									  emit.Mov(R::RAX, R::RDX);
									  generator.WritePushFromRegister(1);
								  });
		ASSERT_NE(segment, nullptr);
		ScriptStack script;
		script.Push<std::uint32_t>(0);
		// Only the low byte is the value; the rest of the slot is not.
		script.Push<std::uint32_t>(0x12EFCDAB);
		linked.Entry(frame)(&script.state);
		EXPECT_EQ(script.Depth(), 8u);
		EXPECT_EQ(script.At<std::uint32_t>(0), 0xACu);
	}

	TEST(JitGenerator, SixteenBytePopsUseSeparateScratchSlots)
	{
		IntermediateEntryFrame frame(u"Swap");
		Linked linked;
		impl::JitFrameLayout layout;
		auto segment = buildEntry(
			frame, linked,
			[](JitGenerator& generator, impl::JitEmitter& emit)
			{
				generator.BeginScratch();
				const JitPopResult first = generator.WritePopToRegister(16);
				EXPECT_TRUE(first.inScratch);
				EXPECT_EQ(first.operand, jitMemory(R::RSP, 32));
				emit.Mov(R::RAX, R::R12);
				const JitPopResult second = generator.WritePopToRegister(16);
				EXPECT_EQ(second.operand, jitMemory(R::RSP, 48));
				// Pushed back in swapped order: the first popped goes down first.
				emit.Mov(R::R12, R::RDX);
				generator.WritePushFromRegister(16);
				emit.Lea(second.operand, R::RDX);
				generator.WritePushFromRegister(16);
				generator.EndScratch();
			},
			&layout);
		ASSERT_NE(segment, nullptr);
		EXPECT_EQ(layout.localSize, 32u);
		EXPECT_EQ(layout.r12, 1);

		ScriptStack script;
		script.Push(Value16{1, 2});
		script.Push(Value16{3, 4});
		linked.Entry(frame)(&script.state);
		EXPECT_EQ(script.Depth(), 32u);
		EXPECT_EQ(script.At<std::uint64_t>(0), 1u);
		EXPECT_EQ(script.At<std::uint64_t>(8), 2u);
		EXPECT_EQ(script.At<std::uint64_t>(16), 3u);
		EXPECT_EQ(script.At<std::uint64_t>(24), 4u);
	}

	TEST(JitGenerator, LocationsResolveToTheirMemory)
	{
		const StaticSectionID sectionId(1, u"Section");
		const StaticVariableOffset staticVariable(sectionId, 8, u"Variable");
		// The pointer location first: it pops the pointer the test pushed.
		const TargetLocation locations[] = {
			IndirectLocation{4},
			LocalLocation(12, 0, LocalLocation::FIXED),
			ThisLocation{8},
			StaticLocation{&staticVariable, 4},
		};
		IntermediateEntryFrame frame(u"Locations");
		Linked linked;
		auto segment = buildEntry(frame, linked,
								  [&](JitGenerator& generator, impl::JitEmitter& emit)
								  {
									  for (const TargetLocation& location : locations)
									  {
										  const JitOperand memory = generator.ResolveLocation(location, R::RCX);
										  emit.Mov(memory, R::EDX, 4);
										  generator.WritePushFromRegister(4);
									  }
								  });
		ASSERT_NE(segment, nullptr);

		std::int32_t frameBlock[4] = {0, 0, 0, 0};
		std::int32_t pointed[2] = {0, 202};
		std::int32_t object[3] = {0, 0, 303};
		std::int32_t section[4] = {0, 0, 0, 404};
		char* sections[2] = {nullptr, reinterpret_cast<char*>(section)};
		frameBlock[1] = 101;
		ScriptStack script;
		// The local lies 12 bytes below the frame base.
		script.state.pFrame = reinterpret_cast<char*>(&frameBlock[4]);
		script.state.pThis = object;
		script.state.ppStaticSections = reinterpret_cast<StaticSectionObject**>(sections);
		script.Push(&pointed[0]);
		linked.Entry(frame)(&script.state);
		ASSERT_EQ(script.Depth(), 16u);
		EXPECT_EQ(script.At<std::int32_t>(12), 202);
		EXPECT_EQ(script.At<std::int32_t>(8), 101);
		EXPECT_EQ(script.At<std::int32_t>(4), 303);
		EXPECT_EQ(script.At<std::int32_t>(0), 404);
	}

	TEST(JitGenerator, PointerFromTheStackResolvedIntoRaxNeedsNoMove)
	{
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		generator.BeginFunction(nullptr, 1, 0, 0, 0, 0);
		// The first pop also reads the stack top into its register.
		generator.WritePopToRegister(8);
		const std::uint32_t start = generator.GetCodeOffset();
		generator.WritePopToRegister(8);
		const std::uint32_t popSize = generator.GetCodeOffset() - start;
		const JitOperand memory = generator.ResolveLocation(IndirectLocation{16}, R::RAX);
		EXPECT_EQ(generator.GetCodeOffset() - start, 2 * popSize);
		EXPECT_EQ(memory, jitMemory(R::RAX, 16));
		generator.ResolveLocation(IndirectLocation{16}, R::RCX);
		// mov rcx, rax follows the pop.
		EXPECT_EQ(generator.GetCodeOffset() - start, 3 * popSize + 3);
	}
}
