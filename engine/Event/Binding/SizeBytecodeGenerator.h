#pragma once
// Operations on values known only by their storage size (an enum of 1 or 4
// bytes, a struct that fits on the script stack, a call argument): the sized
// instruction for the size, and the native functions that push such a value
// onto the script stack or store it into memory. Sizes other than 1, 4 and
// 8 are handled as 16 bytes.

#include <cstdint>

namespace vl::event
{
	class BytecodeGenerator;
	class Stack;
	class TargetLocation;
	class TargetVariableLocation;

	namespace impl
	{
		class SizeBytecodeGenerator
		{
		public:
			SizeBytecodeGenerator(BytecodeGenerator& generator, std::uint8_t size) noexcept : m_generator(generator), m_size(size) {}

			void WriteCopy();
			// 1-byte values fill a 4-byte slot and compare as words.
			void WriteEquals();
			void WriteNotEquals();
			void WriteInit(const TargetVariableLocation& location);
			void WriteLoad(const TargetLocation& location);
			void WriteStore(const TargetLocation& location);
			void WriteLoadArray();
			void WriteStoreArray();
			void WriteRead();
			// The first `size` bytes of the value (16 for the other sizes).
			void WritePushConst(const void* value);

		private:
			BytecodeGenerator& m_generator;
			std::uint8_t m_size;
		};

		using StackPushFunction = void (*)(const void* source, Stack& stack);
		using StoreFunction = void (*)(void* destination, const void* source);

		StackPushFunction getStackPushFunction(std::uint8_t size) noexcept;
		StoreFunction getStoreFunction(std::uint8_t size) noexcept;
	}
}
