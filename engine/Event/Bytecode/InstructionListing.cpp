// The listing line of each instruction and the items its operands add.

#include "engine/Core/Object.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableText.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstdio>

namespace vl::event
{
	namespace impl
	{
		void formatSignedOperand(BytecodeFormatStream& stream, std::int64_t value)
		{
			stream.WriteData(std::to_string(value));
		}

		void formatUnsignedOperand(BytecodeFormatStream& stream, std::uint64_t value)
		{
			stream.WriteData(std::to_string(value));
		}

		std::string formatFloatText(double value)
		{
			char buffer[400];
			const int length = std::snprintf(buffer, sizeof(buffer), "%f", value);
			std::string text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
			const std::size_t point = text.find('.');
			if (point != std::string::npos)
			{
				std::size_t end = text.size();
				while (end > point + 2 && text[end - 1] == '0')
					--end;
				text.resize(end);
			}
			return text;
		}

		void formatFloatOperand(BytecodeFormatStream& stream, double value)
		{
			stream.WriteData(formatFloatText(value));
		}

		void formatCDataOperand(BytecodeFormatStream& stream, const BaseCDataEntry& entry)
		{
			stream.WriteCData(entry, stream.GetCurrentSources());
		}

		void formatObjectTypeAppendix(BytecodeFormatStream& stream, std::uint8_t type)
		{
			if (type == core::NO_SPECIFIC_TYPE)
				stream.WriteAppendix("(RAW)");
			else
				stream.WriteAppendix(sys::format("({})", sys::narrowString(core::TypeRegistry<core::Object>::GetName(type))));
		}

		void formatAppendixText(BytecodeFormatStream& stream, const char* text)
		{
			stream.WriteAppendix(text);
		}

		void formatStructTypeAppendix(BytecodeFormatStream& stream, std::uint8_t type)
		{
			stream.WriteAppendix(sys::format("({})", sys::narrowString(core::TypeRegistry<core::Struct>::GetName(type))));
		}
	}

	void BaseInstruction::Format(BytecodeFormatStream& stream) const
	{
		if (HasSourceMapping())
			stream.SetNextSourceMapping(GetSource());
		const bool endsLine = OnFormat(stream);
		for (const BaseInstructionComposite* operand : m_vOperands)
			operand->Format(stream);
		if (endsLine)
			stream.NextLine();
	}

	void LocationInstructionComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteData(FunctorArgumentHelper<TargetLocation>::Format(m_location));
	}

	void VariableLocationInstructionComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteData(FunctorArgumentHelper<TargetVariableLocation>::Format(m_location));
	}

	void LocalInstructionComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteData(m_location.Format());
	}

	void ThisInstructionComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteData(FunctorArgumentHelper<TargetLocation>::Format(TargetLocation(ThisLocation{m_offset})));
	}

	void StaticVariableComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteData(FunctorArgumentHelper<TargetLocation>::Format(TargetLocation(m_location)));
	}

	void LabelInstructionComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteLabelData(*m_pLabel);
	}

	void AddressInstructionComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteData(m_pAddress->GetAdressName());
	}

	void impl::InitComposite::Format(BytecodeFormatStream& stream) const
	{
		if (m_init)
			stream.WriteAppendix("[INIT]");
	}

	void CopyValueComposite::Format(BytecodeFormatStream& stream) const
	{
		if (m_init)
			stream.WriteAppendix("[INIT]");
		if (m_objects)
			impl::formatObjectTypeAppendix(stream, m_type);
		else
			impl::formatStructTypeAppendix(stream, m_type);
	}

	void EqualsValueComposite::Format(BytecodeFormatStream& stream) const
	{
		if (m_objects)
			impl::formatObjectTypeAppendix(stream, m_type);
		else
			impl::formatStructTypeAppendix(stream, m_type);
	}

	void IsObjectValidComposite::Format(BytecodeFormatStream& stream) const
	{
		impl::formatObjectTypeAppendix(stream, m_type);
		if (m_pFunction)
			stream.WriteAppendix("[Custom]");
	}

	void TypeInfoComposite::Format(BytecodeFormatStream& stream) const
	{
		stream.WriteAppendix(sys::format("[TypeInfo_{}]", sys::narrowString(m_pType->GetName())));
	}

	void PushObjectValueInstruction::FormatOperands(BytecodeFormatStream& stream) const
	{
		if (m_type == core::NO_SPECIFIC_TYPE)
		{
			char digits[17];
			std::snprintf(digits, sizeof(digits), "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_pObject)));
			stream.WriteData(sys::format("0x{}", sys::StringView(digits, 16)));
		}
		else
		{
			std::u16string text;
			const void* object = m_pObject;
			core::impl::appendDisplayText(text, core::ConstVariableView(&object, core::TypeId(core::VariableType::Object, m_type)));
			stream.WriteData(sys::toUtf8(text));
		}
		impl::formatObjectTypeAppendix(stream, m_type);
	}

	void PushStructValueInstruction::FormatOperands(BytecodeFormatStream& stream) const
	{
		if (!IsHeldByValue())
			return;
		std::u16string text;
		core::impl::appendDisplayText(text, m_value);
		stream.WriteData(sys::toUtf8(text));
		stream.WriteAppendix(sys::narrowString(core::TypeRegistry<core::Struct>::GetName(GetStructType())));
	}

	void LoadTableStructInstruction::FormatOperands(BytecodeFormatStream& stream) const
	{
		impl::formatStructTypeAppendix(stream, m_pEntry->GetValues().GetTypeId().GetId());
	}

	void CallNativeInstruction::FormatOperands(BytecodeFormatStream& stream) const
	{
		stream.WriteData(m_name);
	}

	void CallInstruction::FormatOperands(BytecodeFormatStream& stream) const
	{
		static constexpr const char* Forms[] = {"[Entry]", "[Entry[This]]", "[Entry[Static]]", nullptr, "[Finalizer]"};
		if (m_callType < 5 && Forms[m_callType])
			stream.WriteAppendix(Forms[m_callType]);
	}

	void StackUnwindInstruction::FormatOperands(BytecodeFormatStream& stream) const
	{
		if (m_interleaved)
			stream.WriteAppendix("[Interleaved]");
	}
}
