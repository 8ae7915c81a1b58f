#include "engine/Event/Compile/LocalVariableType.h"

#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Runtime/MultiplexYieldState.h"
#include "sdk/File/FileStream.h"

#include <variant>

namespace vl::event
{
	namespace
	{
		constexpr std::uint32_t pointerSize = 8;
		constexpr std::uint32_t qwordSize = 16;

		bool carriesType(LocalVariableKind kind) noexcept { return kind == LocalVariableKind::Value || kind == LocalVariableKind::Reference; }
	}

	std::uint32_t LocalVariableType::GetFrameSize() const noexcept
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
			return type.SizeOf();
		case LocalVariableKind::Qword:
			return qwordSize;
		case LocalVariableKind::Multiplex:
			return sizeof(MultiplexYieldState);
		case LocalVariableKind::Reference:
		case LocalVariableKind::YieldOperation:
			break;
		}
		return pointerSize;
	}

	std::uint32_t LocalVariableType::GetStackSize() const
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
			return impl::getSizeOnStack(type);
		case LocalVariableKind::Qword:
			return qwordSize;
		case LocalVariableKind::Reference:
		case LocalVariableKind::Multiplex:
		case LocalVariableKind::YieldOperation:
			break;
		}
		return pointerSize;
	}

	bool LocalVariableType::NeedsDestroy() const
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
			return impl::requiresDestruction(type);
		case LocalVariableKind::Multiplex:
		case LocalVariableKind::YieldOperation:
			return true;
		case LocalVariableKind::Reference:
		case LocalVariableKind::Qword:
			break;
		}
		return false;
	}

	bool LocalVariableType::IsKeptByValue() const { return kind != LocalVariableKind::Reference || !impl::canStoreOnStack(type); }

	bool LocalVariableType::IsCompatibleWith(const LocalVariableType& other) const
	{
		if (carriesType(kind))
			return type.IsCompatibleWith(other.type);
		return kind == other.kind;
	}

	void LocalVariableType::WriteInit(BytecodeGenerator& generator, const LocalLocation& location) const
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
			BytecodeTypeGenerator(generator, type).WriteInitData(location);
			break;
		case LocalVariableKind::Reference:
			// Every reference is an 8-byte pointer, whatever it points at: it starts null.
			generator.WriteInitDword(location);
			break;
		case LocalVariableKind::Qword:
			generator.WriteInitQword(location);
			break;
		case LocalVariableKind::Multiplex:
			generator.WriteInitMultiplex(location);
			break;
		case LocalVariableKind::YieldOperation:
			generator.WriteInitDword(location);
			break;
		}
	}

	void LocalVariableType::WriteDestroy(BytecodeGenerator& generator, const LocalLocation& location) const
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
			BytecodeTypeGenerator(generator, type).WriteDestroyData(location);
			break;
		case LocalVariableKind::Multiplex:
			generator.WriteDestroyMultiplex(location);
			break;
		case LocalVariableKind::YieldOperation:
			generator.WriteDestroyYieldOperation(location);
			break;
		case LocalVariableKind::Reference:
		case LocalVariableKind::Qword:
			break;
		}
	}

	void LocalVariableType::WriteDestroyIfNeeded(BytecodeGenerator& generator, const LocalLocation& location) const
	{
		if (NeedsDestroy())
			WriteDestroy(generator, location);
	}

	void LocalVariableType::WriteLoad(BytecodeGenerator& generator, const LocalLocation& location) const
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
			BytecodeTypeGenerator(generator, type).WriteLoadValue(TargetLocation(location));
			break;
		case LocalVariableKind::Reference:
		case LocalVariableKind::YieldOperation:
			generator.WriteLoadDword(TargetLocation(location));
			break;
		case LocalVariableKind::Qword:
			generator.WriteLoadQword(TargetLocation(location));
			break;
		case LocalVariableKind::Multiplex:
			generator.WriteLoadAsRef(TargetLocation(location));
			break;
		}
	}

	void LocalVariableType::WriteStore(BytecodeGenerator& generator, const LocalLocation& location, bool move) const
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
			BytecodeTypeGenerator(generator, type).WriteStoreValue(TargetLocation(location), move);
			break;
		case LocalVariableKind::Reference:
			generator.WriteStoreDword(TargetLocation(location));
			break;
		case LocalVariableKind::Qword:
			generator.WriteStoreQword(TargetLocation(location));
			break;
		case LocalVariableKind::Multiplex:
		case LocalVariableKind::YieldOperation:
			break;
		}
	}

	void LocalVariableType::WritePop(BytecodeGenerator& generator) const
	{
		switch (kind)
		{
		case LocalVariableKind::Value:
		{
			const BytecodeTypeGenerator typed(generator, type);
			if (typed.CheckCanStoreOnStack(false))
				typed.WritePopValue(false);
			else
				generator.WritePop(pointerSize);
			break;
		}
		case LocalVariableKind::Qword:
			generator.WritePop(qwordSize);
			break;
		case LocalVariableKind::Reference:
		case LocalVariableKind::Multiplex:
		case LocalVariableKind::YieldOperation:
			generator.WritePop(pointerSize);
			break;
		}
	}

	void LocalVariableType::WriteStoreToTarget(BytecodeGenerator& generator, const ReturnTarget& target, bool move) const
	{
		if (kind == LocalVariableKind::Reference)
		{
			generator.WriteStoreDword(TargetLocation(std::get<LocalLocation>(target.location.GetStorage())));
			return;
		}
		BytecodeTypeGenerator(generator, type).WriteStoreValue(target.location, move);
	}

	void LocalVariableType::WriteCopy(BytecodeGenerator& generator, const LocalLocation& source, const LocalVariableType& sourceType,
									  const LocalLocation& destination, bool move) const
	{
		if (kind == LocalVariableKind::Reference)
		{
			if (sourceType.kind == LocalVariableKind::Reference)
				generator.WriteLoadDword(TargetLocation(source));
			else
				generator.WriteLoadAsRef(TargetLocation(source));
			generator.WriteStoreDword(TargetLocation(destination));
			return;
		}
		const BytecodeTypeGenerator typed(generator, type);
		if (sourceType.kind == LocalVariableKind::Reference)
		{
			// The value lies behind the pointer the source holds.
			generator.WriteLoadDword(TargetLocation(source));
			typed.WriteReadValue();
		}
		else
			typed.WriteLoadValue(TargetLocation(source));
		typed.WriteStoreValue(TargetLocation(destination), move);
	}

	void LocalVariableType::Serialize(file::OutFileStream& stream) const
	{
		stream.WriteByte(static_cast<std::uint8_t>(kind));
		if (carriesType(kind))
			core::VariableBinaryIO::WriteTypeIdBinary(type, stream);
	}

	LocalVariableType LocalVariableType::Deserialize(file::InFileStream& stream)
	{
		const auto kind = static_cast<LocalVariableKind>(stream.ReadByte());
		if (carriesType(kind))
			return LocalVariableType(core::VariableBinaryIO::TypeIdFromFileBinary(stream), kind);
		return LocalVariableType(core::TypeId(), kind);
	}
}
