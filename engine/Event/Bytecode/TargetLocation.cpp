#include "engine/Event/Bytecode/TargetLocation.h"

#include "engine/Event/Bytecode/BytecodeSerializeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	void LocalLocation::Fixup(const BytecodeFixupStream& stream) noexcept
	{
		if (fixup == 0 || fixup == 0xff)
			return;
		offset += stream.GetBase(fixup);
		fixup = 0xff;
	}

	void LocalLocation::Serialize(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteInt(offset);
		stream.GetStream().WriteUShort(field);
	}

	LocalLocation LocalLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		LocalLocation location;
		location.offset = stream.Read<std::int32_t>();
		location.field = stream.Read<std::uint16_t>();
		location.fixup = 0xff;
		return location;
	}

	void StaticLocation::Process(BytecodeProcessStream& stream) const
	{
		stream.Write<std::uint32_t>(*variable->section);
		stream.Write<std::uint32_t>(static_cast<std::uint32_t>(variable->baseOffset + offset));
	}

	void StaticLocation::Serialize(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteWideString(stream.GetSymbols().GetStaticVariableName(*variable));
		stream.GetStream().WriteUInt(static_cast<std::uint32_t>(offset));
	}

	StaticLocation StaticLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		const std::u16string name = stream.ReadWideString();
		StaticLocation location;
		location.variable = stream.GetSymbols().FindStaticVariable(name);
		if (!location.variable)
			BytecodeDeserializeStream::Refuse(sys::format("unknown static variable \"{}\"", name));
		location.offset = static_cast<std::int32_t>(stream.Read<std::uint32_t>());
		return location;
	}

	void TargetLocation::Fixup(const BytecodeFixupStream& stream) noexcept
	{
		if (auto* local = std::get_if<LocalLocation>(&m_storage))
			local->Fixup(stream);
	}

	void TargetLocation::Process(BytecodeProcessStream& stream) const
	{
		switch (m_storage.index())
		{
		case 0:
			stream.Write(std::get<LocalLocation>(m_storage).offset);
			break;
		case 1:
			stream.Write(static_cast<std::uint32_t>(std::get<IndirectLocation>(m_storage).offset));
			break;
		case 2:
			stream.Write(static_cast<std::uint32_t>(std::get<ThisLocation>(m_storage).offset));
			break;
		default:
			std::get<StaticLocation>(m_storage).Process(stream);
			break;
		}
	}

	void TargetLocation::Serialize(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteByte(GetForm());
		switch (m_storage.index())
		{
		case 0:
			std::get<LocalLocation>(m_storage).Serialize(stream);
			break;
		case 1:
			stream.GetStream().WriteUInt(static_cast<std::uint32_t>(std::get<IndirectLocation>(m_storage).offset));
			break;
		case 2:
			stream.GetStream().WriteUInt(static_cast<std::uint32_t>(std::get<ThisLocation>(m_storage).offset));
			break;
		default:
			std::get<StaticLocation>(m_storage).Serialize(stream);
			break;
		}
	}

	TargetLocation TargetLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		switch (const std::uint8_t form = stream.Read<std::uint8_t>())
		{
		case 0:
			return LocalLocation::Deserialize(stream);
		case 1:
			return IndirectLocation{static_cast<std::int32_t>(stream.Read<std::uint32_t>())};
		case 2:
			return ThisLocation{static_cast<std::int32_t>(stream.Read<std::uint32_t>())};
		case 3:
			return StaticLocation::Deserialize(stream);
		default:
			BytecodeDeserializeStream::Refuse(sys::format("location form {} does not exist", form));
		}
	}

	void TargetVariableLocation::Fixup(const BytecodeFixupStream& stream) noexcept
	{
		if (auto* local = std::get_if<LocalLocation>(&m_storage))
			local->Fixup(stream);
	}

	void TargetVariableLocation::Process(BytecodeProcessStream& stream) const
	{
		if (const auto* local = std::get_if<LocalLocation>(&m_storage))
			stream.Write(local->offset);
		else
			stream.Write(static_cast<std::uint32_t>(std::get<ThisLocation>(m_storage).offset));
	}

	void TargetVariableLocation::Serialize(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteByte(GetForm());
		if (const auto* local = std::get_if<LocalLocation>(&m_storage))
			local->Serialize(stream);
		else
			stream.GetStream().WriteUInt(static_cast<std::uint32_t>(std::get<ThisLocation>(m_storage).offset));
	}

	TargetVariableLocation TargetVariableLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		switch (const std::uint8_t form = stream.Read<std::uint8_t>())
		{
		case 0:
			return LocalLocation::Deserialize(stream);
		case 1:
			return ThisLocation{static_cast<std::int32_t>(stream.Read<std::uint32_t>())};
		default:
			BytecodeDeserializeStream::Refuse(sys::format("variable location form {} does not exist", form));
		}
	}
}
