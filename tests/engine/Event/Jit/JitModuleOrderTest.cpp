// Modules need not be generated in the order they were made: a module made
// first and generated after a later one was finished must neither write into
// the later module's code nor release its pages when it is destroyed.

#include "engine/Event/Bytecode/Location.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vl::event
{
	namespace
	{
		// Stores `value` in word `word` of the current object, `repeats` times (a long program fills several pages).
		IntermediateEntryFrame& addWordStore(test::JitProgram& program, std::int32_t value, std::uint32_t word, int repeats)
		{
			BytecodeGenerator writer;
			for (int n = 0; n < repeats; ++n)
			{
				writer.WritePushIntConst(value);
				writer.WriteStoreWord(TargetLocation(ThisLocation{4 * word}));
			}
			writer.WriteReturn();
			return program.Add(u"StoreWord", writer);
		}
	}

	TEST(JitModuleOrder, AModuleGeneratedLateLeavesAnEarlierFinishedModuleIntact)
	{
		auto early = std::make_unique<test::JitProgram>();
		test::JitProgram later;
		const IntermediateEntryFrame& laterFrame = addWordStore(later, 7, 0, 1);
		later.Compile();

		const IntermediateEntryFrame& earlyFrame = addWordStore(*early, 9, 1, 2000);
		early->Compile();
		std::array<std::int32_t, 4> object{};
		EXPECT_FALSE(g_interpreter.Start(early->Entry(earlyFrame), 0.5f, object.data()));
		EXPECT_FALSE(g_interpreter.Start(later.Entry(laterFrame), 0.5f, object.data()));
		EXPECT_EQ(object[0], 7);
		EXPECT_EQ(object[1], 9);

		// The early module's end leaves the later one's code in place.
		early.reset();
		object = {};
		EXPECT_FALSE(g_interpreter.Start(later.Entry(laterFrame), 0.5f, object.data()));
		EXPECT_EQ(object[0], 7);
	}
}
