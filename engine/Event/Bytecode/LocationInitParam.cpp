#include "engine/Event/Bytecode/LocationInitParam.h"

#include "engine/Event/Bytecode/BytecodeStream.h"

namespace vl::event
{
	namespace impl
	{
		ResolvedLocationInitParam resolveLocationInitParam(const TargetLocation& location, bool init)
		{
			const TargetLocation::Storage& storage = location.GetStorage();
			switch (storage.index() + (init ? 4 : 0))
			{
			case 0:
				return LocationInitResolvedParam<LocalLocation, false>{std::get<0>(storage)};
			case 1:
				return LocationInitResolvedParam<IndirectLocation, false>{std::get<1>(storage)};
			case 2:
				return LocationInitResolvedParam<ThisLocation, false>{std::get<2>(storage)};
			case 3:
				return LocationInitResolvedParam<StaticLocation, false>{std::get<3>(storage)};
			case 4:
				return LocationInitResolvedParam<LocalLocation, true>{std::get<0>(storage)};
			case 5:
				return LocationInitResolvedParam<IndirectLocation, true>{std::get<1>(storage)};
			case 6:
				return LocationInitResolvedParam<ThisLocation, true>{std::get<2>(storage)};
			default:
				return LocationInitResolvedParam<StaticLocation, true>{std::get<3>(storage)};
			}
		}
	}

	void TargetLocationInitParam::Serialize(BytecodeSerializeStream& stream) const
	{
		location.Serialize(stream);
		stream.GetStream().WriteByte(init);
	}

	TargetLocationInitParam TargetLocationInitParam::Deserialize(BytecodeDeserializeStream& stream)
	{
		TargetLocation location = readTargetLocation(stream);
		return TargetLocationInitParam{location, stream.Read<std::uint8_t>()};
	}

	void ReturnTarget::Serialize(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteByte(first);
		stream.GetStream().WriteByte(init);
		stream.GetStream().WriteByte(third);
		location.Serialize(stream);
	}

	ReturnTarget ReturnTarget::Deserialize(BytecodeDeserializeStream& stream)
	{
		const std::uint8_t first = stream.Read<std::uint8_t>();
		const std::uint8_t init = stream.Read<std::uint8_t>();
		const std::uint8_t third = stream.Read<std::uint8_t>();
		return ReturnTarget{readTargetLocation(stream), first, init, third};
	}
}
