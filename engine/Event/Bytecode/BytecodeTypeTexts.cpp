#include "engine/Event/Bytecode/BytecodeTypeTexts.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/Struct.h"
#include "engine/Core/VariableText.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/StringConversion.h"

namespace vl::event::impl
{
	namespace
	{
		template <class T>
		std::u16string coreStorageText(T value, core::VariableType type)
		{
			std::u16string text;
			core::impl::appendStorageText(text, core::ConstVariableView(&value, core::TypeId(type)), false);
			return text;
		}
	}

	std::u16string byteText(std::uint8_t value) { return coreStorageText(value, core::VariableType::Byte); }
	std::u16string intText(std::int32_t value) { return coreStorageText(value, core::VariableType::Int); }
	std::u16string floatText(float value) { return coreStorageText(value, core::VariableType::Float); }
	std::u16string boolText(bool value) { return coreStorageText(value, core::VariableType::Bool); }

	std::u16string boolDisplayText(bool value)
	{
		std::u16string text;
		core::impl::appendDisplayText(text, core::ConstVariableView(&value, core::TypeId(core::VariableType::Bool)));
		return text;
	}
}
