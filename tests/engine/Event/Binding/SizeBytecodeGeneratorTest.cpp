// Values known only by their storage size: the sized instruction each
// operation writes, and the functions that push and store such values.

#include "engine/Event/Binding/SizeBytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Runtime/Stack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The serial kind of the one instruction the operation writes for the size.
		std::uint8_t sizedWriteKind(std::uint8_t size, const std::function<void(impl::SizeBytecodeGenerator&)>& write)
		{
			BytecodeGenerator generator;
			impl::SizeBytecodeGenerator sized(generator, size);
			write(sized);
			EXPECT_EQ(generator.GetInstructions().Size(), 1u);
			return generator.GetInstructions().IsEmpty() ? 255 : generator.GetInstructions()[0]->GetSerialKind();
		}
	}

	TEST(SizeBytecodeGenerator, EveryOperationPicksTheSizedInstruction)
	{
		const TargetLocation slot(LocalLocation(16, 0, LocalLocation::FIXED));
		const TargetVariableLocation variable(LocalLocation(16, 0, LocalLocation::FIXED));
		const std::array<std::uint8_t, 16> bytes{};
		struct Case
		{
			const char* what;
			std::function<void(impl::SizeBytecodeGenerator&)> write;
			// Kinds for sizes 1, 4, 8 and 16.
			std::array<std::uint8_t, 4> kinds;
		};
		const std::vector<Case> cases = {
			{"copy", [](auto& g) { g.WriteCopy(); }, {68, 69, 70, 71}},
			{"equals: a byte compares as a word", [](auto& g) { g.WriteEquals(); }, {97, 97, 105, 107}},
			{"not equals", [](auto& g) { g.WriteNotEquals(); }, {98, 98, 106, 108}},
			{"init", [&](auto& g) { g.WriteInit(variable); }, {18, 19, 20, 21}},
			{"load", [&](auto& g) { g.WriteLoad(slot); }, {41, 42, 43, 44}},
			{"store", [&](auto& g) { g.WriteStore(slot); }, {26, 27, 28, 29}},
			{"load element", [](auto& g) { g.WriteLoadArray(); }, {50, 51, 52, 53}},
			{"store element", [](auto& g) { g.WriteStoreArray(); }, {33, 34, 35, 36}},
			{"read", [](auto& g) { g.WriteRead(); }, {64, 65, 66, 67}},
			{"push constant", [&](auto& g) { g.WritePushConst(bytes.data()); }, {1, 2, 4, 5}},
		};
		for (const Case& c : cases)
		{
			EXPECT_EQ(sizedWriteKind(1, c.write), c.kinds[0]) << c.what;
			EXPECT_EQ(sizedWriteKind(4, c.write), c.kinds[1]) << c.what;
			EXPECT_EQ(sizedWriteKind(8, c.write), c.kinds[2]) << c.what;
			for (std::uint8_t other : {2, 3, 5, 16, 0, 255})
				EXPECT_EQ(sizedWriteKind(other, c.write), c.kinds[3]) << c.what << " of size " << int(other);
		}
	}

	TEST(SizeBytecodeGenerator, PushedConstantsTakeTheirBytes)
	{
		std::array<std::uint8_t, 16> bytes;
		for (std::uint8_t i = 0; i < 16; ++i)
			bytes[i] = static_cast<std::uint8_t>(i + 1);
		BytecodeGenerator generator;
		for (std::uint8_t size : {1, 4, 8, 3})
			impl::SizeBytecodeGenerator(generator, size).WritePushConst(bytes.data());
		const InstructionList& list = generator.GetInstructions();
		ASSERT_EQ(list.Size(), 4u);
		EXPECT_EQ(static_cast<const PushByteConstInstruction&>(*list[0]).GetValue(), 1);
		EXPECT_EQ(static_cast<const PushIntConstInstruction&>(*list[1]).GetValue(), 0x04030201);
		EXPECT_EQ(static_cast<const PushDwordConstInstruction&>(*list[2]).GetValue(), 0x0807060504030201ull);
		EXPECT_EQ(static_cast<const PushQwordConstInstruction&>(*list[3]).GetValue(), (uint128_t{0x0807060504030201ull, 0x100F0E0D0C0B0A09ull}));
	}

	TEST(SizeBytecodeGenerator, PushAndStoreFunctionsMoveTheSizesBytes)
	{
		std::array<std::uint8_t, 16> source;
		for (std::uint8_t i = 0; i < 16; ++i)
			source[i] = static_cast<std::uint8_t>(0xA0 + i);
		struct Case
		{
			std::uint8_t size;
			// Bytes moved, and the stack slot they take.
			std::uint32_t moved;
			std::uint32_t slot;
		};
		for (const Case& c : {Case{1, 1, 4}, Case{4, 4, 4}, Case{8, 8, 8}, Case{16, 16, 16}, Case{2, 16, 16}, Case{3, 16, 16}, Case{5, 16, 16}})
		{
			Stack stack(64);
			impl::getStackPushFunction(c.size)(source.data(), stack);
			EXPECT_EQ(static_cast<std::uint32_t>(stack.GetTop() - stack.GetPosition()), c.slot) << int(c.size);
			std::array<std::uint8_t, 16> pushed{};
			std::memcpy(pushed.data(), stack.GetPosition(), c.slot);
			for (std::uint32_t i = 0; i < c.slot; ++i)
				EXPECT_EQ(pushed[i], i < c.moved ? source[i] : 0) << int(c.size) << " byte " << i;

			std::array<std::uint8_t, 20> target;
			target.fill(0xEE);
			impl::getStoreFunction(c.size)(target.data(), source.data());
			for (std::uint32_t i = 0; i < target.size(); ++i)
				EXPECT_EQ(target[i], i < c.moved ? source[i] : 0xEE) << int(c.size) << " byte " << i;
		}
	}
}
