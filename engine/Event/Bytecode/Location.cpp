#include "engine/Event/Bytecode/Location.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstring>

namespace vl::event
{
	namespace
	{
		// FNV-1a 64 over the value's bytes in memory order.
		template <class T>
		std::uint64_t hashField(const T& value) noexcept
		{
			unsigned char bytes[sizeof(T)];
			std::memcpy(bytes, &value, sizeof(T));
			std::uint64_t hash = 0xCBF29CE484222325ull;
			for (const unsigned char byte : bytes)
				hash = (hash ^ byte) * 0x100000001B3ull;
			return hash;
		}

		void combineLocationHash(std::uint64_t& seed, std::uint64_t hash) noexcept
		{
			seed ^= hash + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
		}

		std::string formatIndirect(IndirectLocation location)
		{
			return sys::format("(%rsp)+{}", location.offset);
		}

		std::string formatThis(ThisLocation location)
		{
			return sys::format("(%exc)+{}", location.offset);
		}

		std::string formatStatic(const StaticLocation& location)
		{
			const StaticVariableOffset& variable = *location.variable;
			return sys::format("{}.{} (%gsp[{}]+{})", sys::toUtf8(variable.GetSection().GetName()), sys::toUtf8(variable.GetName()),
				variable.GetSection().GetIndex(), std::uint64_t(variable.GetOffset()) + location.offset);
		}

		void writeStatic(file::OutFileStream& stream, const StaticLocation& location)
		{
			const StaticVariableOffset& variable = *location.variable;
			stream.WriteWideString(sys::format(u"{}.{}", variable.GetSection().GetName(), variable.GetName()));
			stream.WriteInt(static_cast<std::int32_t>(location.offset));
		}

		// Block data comes from outside: a name that is not registered is damage, not a programming error.
		StaticLocation readStatic(BytecodeDeserializeStream& stream)
		{
			const std::u16string name = stream.ReadWideString();
			const StaticVariableOffset* variable = SymbolRegistry::TryGetStaticVariable(name);
			if (!variable)
				BytecodeDeserializeStream::Refuse(sys::format("unknown static variable \"{}\"", sys::toUtf8(name)));
			return StaticLocation{variable, stream.Read<std::uint32_t>()};
		}

		std::uint32_t readOffset(BytecodeDeserializeStream& stream)
		{
			return stream.Read<std::uint32_t>();
		}
	}

	std::uint64_t LocalLocation::Hash() const noexcept
	{
		std::uint64_t seed = 0;
		combineLocationHash(seed, hashField(m_offset));
		combineLocationHash(seed, hashField(m_identity));
		return seed;
	}

	std::string LocalLocation::Format() const
	{
		if (m_offset > 0)
			return sys::format("%rbp-{}", m_offset);
		return sys::format("%rbp+{}", -std::int64_t(m_offset));
	}

	void LocalLocation::Serialize(file::OutFileStream& stream) const
	{
		stream.WriteUInt(static_cast<std::uint32_t>(m_offset));
		stream.WriteUShort(m_identity);
	}

	LocalLocation LocalLocation::Deserialize(file::InFileStream& stream)
	{
		const auto offset = static_cast<std::int32_t>(stream.ReadUInt());
		const std::uint16_t identity = stream.ReadUShort();
		return LocalLocation(offset, identity, FIXED);
	}

	LocalLocation LocalLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		const auto offset = static_cast<std::int32_t>(stream.Read<std::uint32_t>());
		const auto identity = stream.Read<std::uint16_t>();
		return LocalLocation(offset, identity, FIXED);
	}

	void LocalLocation::Fixup(LocationFixups fixups) noexcept
	{
		if (m_segment != 0 && m_segment != FIXED && m_segment < fixups.Size())
			m_offset += static_cast<std::int32_t>(static_cast<std::uint32_t>(fixups[m_segment]));
		m_segment = FIXED;
	}

	std::uint64_t StaticLocation::Hash() const noexcept
	{
		std::uint64_t seed = 0;
		combineLocationHash(seed, hashField(variable));
		combineLocationHash(seed, hashField(offset));
		return seed;
	}

	void StaticLocation::Serialize(BytecodeSerializeStream& stream) const
	{
		writeStatic(stream, *this);
	}

	StaticLocation StaticLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		return readStatic(stream);
	}

	TargetLocation TargetLocation::AddOffset(std::uint32_t n) const
	{
		switch (m_storage.index())
		{
		case 0:
			return std::get<LocalLocation>(m_storage) + n;
		case 1:
			return IndirectLocation{std::get<IndirectLocation>(m_storage).offset + n};
		case 2:
			return ThisLocation{std::get<ThisLocation>(m_storage).offset + n};
		case 3:
		{
			StaticLocation location = std::get<StaticLocation>(m_storage);
			location.offset += n;
			return location;
		}
		default:
			throw std::bad_variant_access();
		}
	}

	void TargetLocation::Fixup(LocationFixups fixups) noexcept
	{
		if (LocalLocation* local = std::get_if<LocalLocation>(&m_storage))
			local->Fixup(fixups);
	}

	void TargetLocation::Serialize(BytecodeSerializeStream& serial) const
	{
		file::OutFileStream& stream = serial;
		if (m_storage.valueless_by_exception())
			throw std::bad_variant_access();
		stream.WriteByte(static_cast<std::uint8_t>(m_storage.index()));
		switch (m_storage.index())
		{
		case 0:
			std::get<LocalLocation>(m_storage).Serialize(stream);
			break;
		case 1:
			stream.WriteInt(static_cast<std::int32_t>(std::get<IndirectLocation>(m_storage).offset));
			break;
		case 2:
			stream.WriteInt(static_cast<std::int32_t>(std::get<ThisLocation>(m_storage).offset));
			break;
		default:
			writeStatic(stream, std::get<StaticLocation>(m_storage));
			break;
		}
	}

	TargetLocation TargetLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		switch (stream.Read<std::uint8_t>())
		{
		case 0:
			return LocalLocation::Deserialize(stream);
		case 1:
			return IndirectLocation{readOffset(stream)};
		case 2:
			return ThisLocation{readOffset(stream)};
		default:
			return readStatic(stream);
		}
	}

	TargetLocation readTargetLocation(BytecodeDeserializeStream& stream)
	{
		// The kind byte follows its debug size word in a debug stream.
		const std::uint64_t skip = stream.IsDebug() ? 4 : 0;
		stream.RequireData(skip + 1, "a location");
		if (const auto kind = static_cast<std::uint8_t>(stream.GetStream().GetRemaining().Data()[skip]); kind > 3)
			BytecodeDeserializeStream::Refuse(sys::format("location form {} does not exist", kind));
		return TargetLocation::Deserialize(stream);
	}

	TargetLocationNoLocal TargetLocationNoLocal::Deserialize(BytecodeDeserializeStream& stream)
	{
		switch (stream.Read<std::uint8_t>())
		{
		case 1:
			return IndirectLocation{readOffset(stream)};
		case 2:
			return ThisLocation{readOffset(stream)};
		default:
			return readStatic(stream);
		}
	}

	void TargetVariableLocation::Fixup(LocationFixups fixups) noexcept
	{
		if (LocalLocation* local = std::get_if<LocalLocation>(&m_storage))
			local->Fixup(fixups);
	}

	void TargetVariableLocation::Serialize(BytecodeSerializeStream& serial) const
	{
		file::OutFileStream& stream = serial;
		if (const LocalLocation* local = std::get_if<LocalLocation>(&m_storage))
		{
			stream.WriteByte(0);
			local->Serialize(stream);
			return;
		}
		stream.WriteByte(2);
		stream.WriteInt(static_cast<std::int32_t>(std::get<ThisLocation>(m_storage).offset));
	}

	TargetVariableLocation TargetVariableLocation::Deserialize(BytecodeDeserializeStream& stream)
	{
		if (stream.Read<std::uint8_t>() == 0)
			return LocalLocation::Deserialize(stream);
		return ThisLocation{readOffset(stream)};
	}

	std::string FunctorArgumentHelper<TargetLocation>::Format(const TargetLocation& location)
	{
		switch (location.GetStorage().index())
		{
		case 0:
			return location.GetLocal().Format();
		case 1:
			return formatIndirect(*location.TryGetIndirect());
		case 2:
			return formatThis(location.GetThis());
		case 3:
			return formatStatic(*location.TryGetStatic());
		default:
			throw std::bad_variant_access();
		}
	}

	std::string FunctorArgumentHelper<TargetVariableLocation>::Format(const TargetVariableLocation& location)
	{
		if (const LocalLocation* local = std::get_if<LocalLocation>(&location.GetStorage()))
			return local->Format();
		return formatThis(std::get<ThisLocation>(location.GetStorage()));
	}

	void FunctorArgumentHelper<TargetVariableLocation>::Format(BytecodeFormatStream& stream, const TargetVariableLocation& location)
	{
		stream.WriteData(Format(location));
	}

	void FunctorArgumentHelper<TargetLocation>::Format(BytecodeFormatStream& stream, const TargetLocation& location)
	{
		stream.WriteData(Format(location));
	}
}
