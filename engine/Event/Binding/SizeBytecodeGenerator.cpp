#include "engine/Event/Binding/SizeBytecodeGenerator.h"

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Runtime/Stack.h"

#include <cstring>

namespace vl::event::impl
{
	namespace
	{
		// Calls the writer of the size's family: byte, word, dword, qword.
		template <class Byte, class Word, class Dword, class Qword>
		void dispatchBySize(std::uint8_t size, Byte byte, Word word, Dword dword, Qword qword)
		{
			switch (size)
			{
			case 1:
				byte();
				break;
			case 4:
				word();
				break;
			case 8:
				dword();
				break;
			default:
				qword();
				break;
			}
		}

		template <class T>
		T readSizedValue(const void* source) noexcept
		{
			T value;
			std::memcpy(&value, source, sizeof(T));
			return value;
		}

		template <class T>
		void pushSizedValue(const void* source, Stack& stack)
		{
			stack.Push(readSizedValue<T>(source));
		}

		template <std::size_t N>
		void storeSizedValue(void* destination, const void* source) noexcept
		{
			std::memcpy(destination, source, N);
		}
	}

	void SizeBytecodeGenerator::WriteCopy()
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteCopyByte(); }, [&] { g.WriteCopyWord(); }, [&] { g.WriteCopyDword(); }, [&] { g.WriteCopyQword(); });
	}

	void SizeBytecodeGenerator::WriteEquals()
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteEqualsWord(); }, [&] { g.WriteEqualsWord(); }, [&] { g.WriteEqualsDword(); }, [&] { g.WriteEqualsQword(); });
	}

	void SizeBytecodeGenerator::WriteNotEquals()
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteNotEqualsWord(); }, [&] { g.WriteNotEqualsWord(); }, [&] { g.WriteNotEqualsDword(); }, [&] { g.WriteNotEqualsQword(); });
	}

	void SizeBytecodeGenerator::WriteInit(const TargetVariableLocation& location)
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteInitByte(location); }, [&] { g.WriteInitWord(location); }, [&] { g.WriteInitDword(location); },
			   [&] { g.WriteInitQword(location); });
	}

	void SizeBytecodeGenerator::WriteLoad(const TargetLocation& location)
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteLoadByte(location); }, [&] { g.WriteLoadWord(location); }, [&] { g.WriteLoadDword(location); },
			   [&] { g.WriteLoadQword(location); });
	}

	void SizeBytecodeGenerator::WriteStore(const TargetLocation& location)
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteStoreByte(location); }, [&] { g.WriteStoreWord(location); }, [&] { g.WriteStoreDword(location); },
			   [&] { g.WriteStoreQword(location); });
	}

	void SizeBytecodeGenerator::WriteLoadArray()
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteLoadArrayByte(); }, [&] { g.WriteLoadArrayWord(); }, [&] { g.WriteLoadArrayDword(); }, [&] { g.WriteLoadArrayQword(); });
	}

	void SizeBytecodeGenerator::WriteStoreArray()
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteStoreArrayByte(); }, [&] { g.WriteStoreArrayWord(); }, [&] { g.WriteStoreArrayDword(); },
			   [&] { g.WriteStoreArrayQword(); });
	}

	void SizeBytecodeGenerator::WriteRead()
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(m_size, [&] { g.WriteReadByte(); }, [&] { g.WriteReadWord(); }, [&] { g.WriteReadDword(); }, [&] { g.WriteReadQword(); });
	}

	void SizeBytecodeGenerator::WritePushConst(const void* value)
	{
		BytecodeGenerator& g = m_generator;
		dispatchBySize(
			m_size, [&] { g.WritePushByteConst(readSizedValue<std::uint8_t>(value)); }, [&] { g.WritePushIntConst(readSizedValue<std::int32_t>(value)); },
			[&] { g.WritePushDwordConst(readSizedValue<std::uint64_t>(value)); }, [&] { g.WritePushQwordConst(readSizedValue<uint128_t>(value)); });
	}

	StackPushFunction getStackPushFunction(std::uint8_t size) noexcept
	{
		switch (size)
		{
		case 1:
			return &pushSizedValue<std::uint8_t>;
		case 4:
			return &pushSizedValue<std::uint32_t>;
		case 8:
			return &pushSizedValue<std::uint64_t>;
		default:
			return &pushSizedValue<uint128_t>;
		}
	}

	StoreFunction getStoreFunction(std::uint8_t size) noexcept
	{
		switch (size)
		{
		case 1:
			return &storeSizedValue<1>;
		case 4:
			return &storeSizedValue<4>;
		case 8:
			return &storeSizedValue<8>;
		default:
			return &storeSizedValue<16>;
		}
	}
}
