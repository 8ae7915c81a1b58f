#include "engine/Event/Runtime/RuntimeVariable.h"

#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	BaseRuntimeVariable::BaseRuntimeVariable(InstanceDeserializationContext& context) : m_value(context.ReadValue()) {}

	BaseRuntimeVariable::BaseRuntimeVariable(core::Variable value) : m_pOwned(std::make_unique<core::Variable>(std::move(value)))
	{
		m_value = m_pOwned->ToView();
	}

	BaseRuntimeVariable::~BaseRuntimeVariable() = default;

	RuntimeLocalVariable::RuntimeLocalVariable(InstanceDeserializationContext& context) : BaseRuntimeVariable(context)
	{
		// Locals of linked methods need no fix-up.
		const LocalLocation read = LocalLocation::Deserialize(context.GetStream());
		m_location = LocalLocation(read.GetOffsetRaw(), read.GetIdentity(), 0);
	}

	namespace
	{
		// The header comes first in the stream, before the value the base reads.
		RuntimeBaseObject readHeaderFirst(InstanceDeserializationContext& context)
		{
			RuntimeBaseObject header;
			impl::readRuntimeBaseObject(header, context.GetStream(), sys::WStringView(context.GetPool().vCharacters.Data(),
																	  context.GetPool().vCharacters.Size()));
			return header;
		}
	}

	RuntimeVariable::RuntimeVariable(InstanceDeserializationContext& context)
		: RuntimeBaseObject(readHeaderFirst(context)), BaseRuntimeVariable(context)
	{
		file::InFileStream& stream = context.GetStream();
		m_bConst = stream.ReadBool();
		m_bSerializable = stream.ReadBool();
		m_bVolatile = stream.ReadBool();
		m_fourthFlag = stream.ReadBool();
		m_flagByte = stream.ReadByte();
		m_setVariable = BytecodeTypeGenerator::MakeSetVariableFunction(GetTypeId());
	}

	RuntimeVariable::RuntimeVariable(core::Variable defaultValue) noexcept : BaseRuntimeVariable(std::move(defaultValue)) {}

	void RuntimeVariable::CopyToSlot(void* slot, core::ConstVariableView value) const
	{
		if (!GetTypeId().IsCompatibleWith(value.GetTypeId()))
			throw VLRuntimeError(sys::format("Value of another type assigned to script variable '{}'.", sys::toUtf8(GetObjectName())));
		if (m_setVariable)
			m_setVariable(slot, value.GetData());
		else
			value.SetToPointer(slot);
	}

	RuntimeInstanceVariable::RuntimeInstanceVariable(InstanceDeserializationContext& context) : RuntimeVariable(context)
	{
		file::InFileStream& stream = context.GetStream();
		m_offset = stream.ReadUInt();
		m_spawn = stream.ReadBool();
		m_exposed = stream.ReadBool();
	}

	RuntimeStaticVariable::RuntimeStaticVariable(InstanceDeserializationContext& context, const StaticSectionID& section)
		: RuntimeVariable(context), m_sectionIndex(section.GetIndex())
	{
		file::InFileStream& stream = context.GetStream();
		m_strSymbolName = stream.ReadWideString();
		m_offset = stream.ReadUInt();
		m_flag = stream.ReadBool();
		m_pSymbol = std::make_unique<StaticVariableOffset>(section, m_offset, m_strSymbolName);
		SymbolRegistry::RegisterStaticVariable(*m_pSymbol);
	}

	RuntimeStaticVariable::~RuntimeStaticVariable()
	{
		if (m_pSymbol)
			SymbolRegistry::UnregisterStaticVariable(*m_pSymbol);
	}

	BaseRuntimeDelegate::BaseRuntimeDelegate(InstanceDeserializationContext& context) : RuntimeBaseObject(readHeaderFirst(context))
	{
		m_argumentSize = context.GetStream().ReadUInt();
	}

	RuntimeInstanceDelegate::RuntimeInstanceDelegate(InstanceDeserializationContext& context) : BaseRuntimeDelegate(context)
	{
		m_location.offset = context.GetStream().ReadUInt();
	}

	RuntimeStaticDelegate::RuntimeStaticDelegate(InstanceDeserializationContext& context, const StaticSectionID& section)
		: BaseRuntimeDelegate(context)
	{
		file::InFileStream& stream = context.GetStream();
		std::u16string symbolName = stream.ReadWideString();
		const std::uint32_t offset = stream.ReadUInt();
		m_pOffset = std::make_unique<StaticVariableOffset>(section, offset, std::move(symbolName));
		SymbolRegistry::RegisterStaticVariable(*m_pOffset);
		m_registered = true;
	}

	RuntimeStaticDelegate::RuntimeStaticDelegate(const StaticSectionID& section, std::uint32_t offset, std::u16string symbolName,
		std::uint32_t argumentSize)
		: BaseRuntimeDelegate(argumentSize), m_pOffset(std::make_unique<StaticVariableOffset>(section, offset, std::move(symbolName)))
	{
	}

	RuntimeStaticDelegate::~RuntimeStaticDelegate()
	{
		if (m_pOffset && m_registered)
			SymbolRegistry::UnregisterStaticVariable(*m_pOffset);
	}
}
