#pragma once
// Typed writes for code that is generic over a script value type (Byte, Int,
// Float, Bool): each operation emits the generator's instruction for T. Byte
// values compute with the Int arithmetic and compare as words, while their
// copies, loads, stores and constants are byte-sized; Float compares with the
// same word comparisons as Int. An operation a type lacks does not exist.

#include "engine/Event/Bytecode/BytecodeGenerator.h"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace vl::event
{
	template <class T>
	class TemplateBytecodeGenerator
	{
		static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool>,
					  "typed writes exist for Byte, Int, Float and Bool");

		static constexpr bool IsByte = std::is_same_v<T, std::uint8_t>;
		static constexpr bool IsInt = std::is_same_v<T, int>;
		static constexpr bool IsFloat = std::is_same_v<T, float>;
		static constexpr bool IsBool = std::is_same_v<T, bool>;
		static constexpr bool IsNumber = !IsBool;
		// One byte wide in memory.
		static constexpr bool IsNarrow = IsByte || IsBool;

	public:
		explicit TemplateBytecodeGenerator(BytecodeGenerator& generator) noexcept : m_pGenerator(&generator) {}

		BytecodeGenerator& Generator() const noexcept { return *m_pGenerator; }

		void WriteAdd() const requires IsNumber { IsFloat ? m_pGenerator->WriteAddFloat() : m_pGenerator->WriteAddInt(); }
		void WriteSub() const requires IsNumber { IsFloat ? m_pGenerator->WriteSubFloat() : m_pGenerator->WriteSubInt(); }
		void WriteMul() const requires IsNumber { IsFloat ? m_pGenerator->WriteMulFloat() : m_pGenerator->WriteMulInt(); }
		void WriteDiv() const requires IsNumber { IsFloat ? m_pGenerator->WriteDivFloat() : m_pGenerator->WriteDivInt(); }
		void WriteMod() const requires IsNumber { IsFloat ? m_pGenerator->WriteModFloat() : m_pGenerator->WriteModInt(); }
		void WriteXor() const requires(IsByte || IsInt) { m_pGenerator->WriteXorInt(); }

		void WriteEquals() const requires IsNumber { m_pGenerator->WriteEqualsWord(); }
		void WriteNotEquals() const requires IsNumber { m_pGenerator->WriteNotEqualsWord(); }
		void WriteGreater() const requires IsNumber { m_pGenerator->WriteGreaterWord(); }
		void WriteGreaterEquals() const requires IsNumber { m_pGenerator->WriteGreaterEqualsWord(); }
		void WriteLess() const requires IsNumber { m_pGenerator->WriteLessWord(); }
		void WriteLessEquals() const requires IsNumber { m_pGenerator->WriteLessEqualsWord(); }

		void WriteCopy() const { IsNarrow ? m_pGenerator->WriteCopyByte() : m_pGenerator->WriteCopyWord(); }
		void WriteDup() const requires IsNumber { m_pGenerator->WriteDup(IsNarrow ? 1 : 4); }
		void WritePop() const requires IsNumber { m_pGenerator->WritePop(IsNarrow ? 1 : 4); }
		void WriteLoad(const TargetLocation& location) const requires IsNumber
		{
			IsNarrow ? m_pGenerator->WriteLoadByte(location) : m_pGenerator->WriteLoadWord(location);
		}
		void WriteStore(const TargetLocation& location) const requires IsNumber
		{
			IsNarrow ? m_pGenerator->WriteStoreByte(location) : m_pGenerator->WriteStoreWord(location);
		}
		// The value's address is on the stack; keeping it leaves one copy below the value.
		void WriteRead(bool keepAddress) const
		{
			if (keepAddress)
				m_pGenerator->WriteDup(8);
			IsNarrow ? m_pGenerator->WriteReadByte() : m_pGenerator->WriteReadWord();
		}
		void WritePushConst(T value) const
		{
			if constexpr (IsBool)
				m_pGenerator->WritePushByteConst(value ? 1 : 0);
			else if constexpr (IsByte)
				m_pGenerator->WritePushByteConst(value);
			else if constexpr (IsInt)
				m_pGenerator->WritePushIntConst(value);
			else
				m_pGenerator->WritePushFloatConst(value);
		}
		void WriteToInt() const
		{
			if constexpr (IsFloat)
				m_pGenerator->WriteFloatToInt();
		}
		void WriteToFloat() const requires(IsInt || IsFloat)
		{
			if constexpr (IsInt)
				m_pGenerator->WriteIntToFloat();
		}
		void WriteInvert() const requires IsBool { m_pGenerator->WriteInvertBool(); }

		// Int only

		void WriteIncrement() const requires IsInt { m_pGenerator->WriteIncrementInt(); }
		void WriteDecrement() const requires IsInt { m_pGenerator->WriteDecrementInt(); }
		void WriteIncrementLocal(const LocalLocation& location) const requires IsInt { m_pGenerator->WriteIncrementLocalInt(location); }
		void WriteDecrementLocal(const LocalLocation& location) const requires IsInt { m_pGenerator->WriteDecrementLocalInt(location); }
		// A local in place; any other place through its address.
		void WriteIncrementTarget(const TargetLocation& location) const requires IsInt
		{
			if (const LocalLocation* local = location.TryGetLocal())
				m_pGenerator->WriteIncrementLocalInt(*local);
			else
			{
				m_pGenerator->WriteLoadAsRef(location);
				m_pGenerator->WriteIncrementInt();
			}
		}
		void WriteDecrementTarget(const TargetLocation& location) const requires IsInt
		{
			if (const LocalLocation* local = location.TryGetLocal())
				m_pGenerator->WriteDecrementLocalInt(*local);
			else
			{
				m_pGenerator->WriteLoadAsRef(location);
				m_pGenerator->WriteDecrementInt();
			}
		}
		void WriteInit(const TargetVariableLocation& location) const requires IsInt { m_pGenerator->WriteInitWord(location); }
		void WriteInitValue(const TargetVariableLocation& location, int value) const requires IsInt
		{
			if (value == 0)
			{
				m_pGenerator->WriteInitWord(location);
				return;
			}
			// An emptied location fails here with the standard bad-variant-access error.
			const TargetLocation target = std::visit([](const auto& held) { return TargetLocation(held); }, location.GetStorage());
			m_pGenerator->WritePushIntConst(value);
			m_pGenerator->WriteStoreWord(target);
		}

	private:
		BytecodeGenerator* m_pGenerator;
	};

	extern template class TemplateBytecodeGenerator<std::uint8_t>;
	extern template class TemplateBytecodeGenerator<int>;
	extern template class TemplateBytecodeGenerator<float>;
	extern template class TemplateBytecodeGenerator<bool>;
}
