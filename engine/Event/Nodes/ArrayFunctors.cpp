#include "engine/Event/Nodes/ArrayFunctors.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"

namespace vl::event::impl
{
	namespace
	{
		void formatArrayTarget(BytecodeFormatStream& stream, const ReturnTarget& target)
		{
			stream.WriteData(FunctorArgumentHelper<TargetLocation>::Format(target.location));
			if (target.init)
				stream.WriteAppendix("[INIT]");
		}
	}

	void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const ArrayResultParams& params)
	{
		stream.GetStream().WriteByte(params ? 1 : 0);
		if (params)
			params->Serialize(stream);
	}

	void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const ArrayMakeParams& params)
	{
		params.target.Serialize(stream);
		stream.GetStream().WriteByte(params.count);
	}

	void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const LocalLocation& params)
	{
		params.Serialize(stream.GetStream());
	}

	ArrayResultParams readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<ArrayResultParams>)
	{
		if (stream.Read<std::uint8_t>() == 0)
			return std::nullopt;
		return ReturnTarget::Deserialize(stream);
	}

	ArrayMakeParams readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<ArrayMakeParams>)
	{
		ReturnTarget target = ReturnTarget::Deserialize(stream);
		const std::uint8_t count = stream.Read<std::uint8_t>();
		return ArrayMakeParams{std::move(target), count};
	}

	LocalLocation readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<LocalLocation>)
	{
		return LocalLocation::Deserialize(stream);
	}

	void formatArrayFunctorParams(BytecodeFormatStream& stream, const ArrayResultParams& params)
	{
		if (params)
			formatArrayTarget(stream, *params);
	}

	void formatArrayFunctorParams(BytecodeFormatStream& stream, const ArrayMakeParams& params)
	{
		formatArrayTarget(stream, params.target);
		stream.WriteData(sys::format("{}", params.count));
	}

	void formatArrayFunctorParams(BytecodeFormatStream& stream, const LocalLocation& params)
	{
		stream.WriteData(params.Format());
	}

	void serializeArrayFunctorParams(BytecodeSerializeStream& stream, const std::int32_t& size)
	{
		stream.GetStream().WriteInt(size);
	}

	std::int32_t readArrayFunctorParams(BytecodeDeserializeStream& stream, std::type_identity<std::int32_t>)
	{
		return stream.Read<std::int32_t>();
	}

	void formatArrayFunctorParams(BytecodeFormatStream& stream, const std::int32_t& size)
	{
		stream.WriteData(sys::format("{}", size));
	}
}
