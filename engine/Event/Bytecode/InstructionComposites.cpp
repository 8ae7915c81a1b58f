#include "engine/Event/Bytecode/InstructionComposites.h"

#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/System/Format.h"

#include <stdexcept>

namespace vl::event::impl
{
	void writeLocation(BytecodeProcessStream& stream, const TargetLocation& location)
	{
		switch (location.GetStorage().index())
		{
		case 0:
			stream.Write(location.GetLocal().GetOffset());
			break;
		case 1:
			stream.Write(location.TryGetIndirect()->offset);
			break;
		case 2:
			stream.Write(location.GetThis().offset);
			break;
		case 3:
			writeLocation(stream, *location.TryGetStatic());
			break;
		default:
			throw std::bad_variant_access();
		}
	}

	void writeLocation(BytecodeProcessStream& stream, const TargetVariableLocation& location)
	{
		if (const auto* local = std::get_if<LocalLocation>(&location.GetStorage()))
			stream.Write(local->GetOffset());
		else
			stream.Write(std::get<ThisLocation>(location.GetStorage()).offset);
	}

	void writeLocation(BytecodeProcessStream& stream, const StaticLocation& location)
	{
		stream.Write(location.variable->GetSection().GetIndex());
		stream.Write(location.variable->GetOffset() + location.offset);
	}

	void serializeStaticLocation(BytecodeSerializeStream& stream, const StaticLocation& location)
	{
		const StaticVariableOffset& variable = *location.variable;
		stream.GetStream().WriteWideString(sys::format(u"{}.{}", variable.GetSection().GetName(), variable.GetName()));
		stream.GetStream().WriteInt(static_cast<std::int32_t>(location.offset));
	}

	namespace
	{
		// The form byte ahead, behind its debug size word in a debug stream.
		std::uint8_t peekForm(BytecodeDeserializeStream& stream)
		{
			const std::uint64_t skip = stream.IsDebug() ? 4 : 0;
			stream.RequireData(skip + 1, "a location");
			return static_cast<std::uint8_t>(stream.GetStream().GetRemaining().Data()[skip]);
		}

		// Static variables are resolved by name; an unknown name is damage.
		template <class Read>
		auto readResolved(BytecodeDeserializeStream& stream, Read read)
		{
			try
			{
				auto location = read();
				stream.RequireMore();
				return location;
			}
			catch (const std::out_of_range&)
			{
				BytecodeDeserializeStream::Refuse("a location names an unknown static variable");
			}
		}
	}

	TargetLocation readTargetLocation(BytecodeDeserializeStream& stream)
	{
		if (const std::uint8_t form = peekForm(stream); form > 3)
			BytecodeDeserializeStream::Refuse(sys::format("location form {} does not exist", form));
		return readResolved(stream, [&] { return TargetLocation::Deserialize(stream); });
	}

	TargetVariableLocation readVariableLocation(BytecodeDeserializeStream& stream)
	{
		if (const std::uint8_t form = peekForm(stream); form != 0 && form != 2)
			BytecodeDeserializeStream::Refuse(sys::format("variable location form {} does not exist", form));
		return readResolved(stream, [&] { return TargetVariableLocation::Deserialize(stream); });
	}

	LocalLocation readLocalLocation(BytecodeDeserializeStream& stream)
	{
		const LocalLocation location = LocalLocation::Deserialize(stream.GetStream());
		stream.RequireMore();
		return location;
	}

	StaticLocation readStaticLocation(BytecodeDeserializeStream& stream)
	{
		return readResolved(stream,
							[&]
							{
								const std::u16string name = stream.ReadWideString();
								const StaticVariableOffset& variable = SymbolRegistry::GetStaticVariable(name);
								return StaticLocation{&variable, static_cast<std::uint32_t>(stream.Read<std::int32_t>())};
							});
	}
}
