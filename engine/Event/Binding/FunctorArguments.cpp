#include "engine/Event/Binding/FunctorArguments.h"

#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeTypeFunctions.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	void FunctorArgumentHelper<FunctorInitParam>::Serialize(BytecodeSerializeStream& stream, FunctorInitParam flag)
	{
		stream.GetStream().WriteByte(flag.init);
	}

	FunctorInitParam FunctorArgumentHelper<FunctorInitParam>::Deserialize(BytecodeDeserializeStream& stream)
	{
		return {stream.Read<std::uint8_t>()};
	}

	void FunctorArgumentHelper<FunctorInitParam>::Format(BytecodeFormatStream& stream, FunctorInitParam flag)
	{
		if (flag.init)
			stream.WriteAppendix("[INIT]");
	}

	std::string FunctorArgumentHelper<FunctorInitParam>::FormatValue(FunctorInitParam flag)
	{
		return flag.init ? "True" : "False";
	}

	ResolvedFunctorInitParam FunctorArgumentHelper<FunctorInitParam>::Resolve(FunctorInitParam flag) noexcept
	{
		if (flag.init)
			return FunctorInitResolvedParam<1>{};
		return FunctorInitResolvedParam<0>{};
	}

	void FunctorArgumentHelper<LocalLocation>::Serialize(BytecodeSerializeStream& stream, const LocalLocation& location)
	{
		location.Serialize(stream.GetStream());
	}

	LocalLocation FunctorArgumentHelper<LocalLocation>::Deserialize(BytecodeDeserializeStream& stream)
	{
		return LocalLocation::Deserialize(stream);
	}

	void FunctorArgumentHelper<LocalLocation>::Format(BytecodeFormatStream& stream, const LocalLocation& location)
	{
		stream.WriteData(location.Format());
	}

	TargetLocationInitParam FunctorArgumentHelper<TargetLocationInitParam>::Deserialize(BytecodeDeserializeStream& stream)
	{
		return TargetLocationInitParam::Deserialize(stream);
	}

	void FunctorArgumentHelper<TargetLocationInitParam>::Format(BytecodeFormatStream& stream, const TargetLocationInitParam& target)
	{
		stream.WriteData(FunctorArgumentHelper<TargetLocation>::Format(target.location));
		if (target.init)
			stream.WriteAppendix("[INIT]");
	}

	std::string FunctorArgumentHelper<TargetLocationInitParam>::FormatValue(const TargetLocationInitParam& target)
	{
		std::string text = FunctorArgumentHelper<TargetLocation>::Format(target.location);
		if (target.init)
			text += "[INIT]";
		return text;
	}

	void FunctorArgumentHelper<unsigned char>::Serialize(BytecodeSerializeStream& stream, unsigned char value) { stream.GetStream().WriteByte(value); }

	unsigned char FunctorArgumentHelper<unsigned char>::Deserialize(BytecodeDeserializeStream& stream) { return stream.Read<std::uint8_t>(); }

	void FunctorArgumentHelper<unsigned char>::Format(BytecodeFormatStream& stream, unsigned char value)
	{
		impl::writeFormatData(stream, FormatValue(value));
	}

	std::string FunctorArgumentHelper<unsigned char>::FormatValue(unsigned char value) { return std::to_string(unsigned(value)); }

	void FunctorArgumentHelper<core::TypeId>::Serialize(BytecodeSerializeStream& stream, core::TypeId type)
	{
		core::VariableBinaryIO::WriteTypeIdBinary(type, stream.GetStream());
	}

	core::TypeId FunctorArgumentHelper<core::TypeId>::Deserialize(BytecodeDeserializeStream& stream)
	{
		const core::TypeId type = core::VariableBinaryIO::TypeIdFromFileBinary(stream.GetStream());
		// The plain stream reads zeros past the end; the data must go on behind a parameter.
		stream.RequireMore();
		return type;
	}

	void FunctorArgumentHelper<core::TypeId>::Format(BytecodeFormatStream& stream, core::TypeId type)
	{
		stream.WriteData(FormatValue(type));
	}

	std::string FunctorArgumentHelper<core::TypeId>::FormatValue(core::TypeId type)
	{
		return sys::toUtf8(type.ToString());
	}

	namespace impl
	{
		sys::WStringView getTypeReferenceName(const EnumTypeReference& type)
		{
			return type.index == core::NO_SPECIFIC_TYPE ? sys::WStringView() : core::TypeRegistry<core::Enum>::GetName(type.index);
		}

		sys::WStringView getTypeReferenceName(const ObjectTypeReference& type)
		{
			return type.index == core::NO_SPECIFIC_TYPE ? sys::WStringView() : core::TypeRegistry<core::Object>::GetName(type.index);
		}

		sys::WStringView getTypeReferenceName(const StructTypeReference& type)
		{
			return type.index == core::NO_SPECIFIC_TYPE ? sys::WStringView() : core::TypeRegistry<core::Struct>::GetName(type.index);
		}

		void serializeTypeReference(BytecodeSerializeStream& stream, const EnumTypeReference& type)
		{
			stream.GetStream().WriteWideStringView(getTypeReferenceName(type));
		}

		void serializeTypeReference(BytecodeSerializeStream& stream, const ObjectTypeReference& type)
		{
			serializeObjectType(stream, type.index);
		}

		void serializeTypeReference(BytecodeSerializeStream& stream, const StructTypeReference& type)
		{
			serializeStructType(stream, type.index);
		}

		// A call naming a type that is not registered here cannot be made:
		// the code is refused (its functions would be looked up for index 255).
		void readTypeReference(BytecodeDeserializeStream& stream, EnumTypeReference& type)
		{
			const std::u16string name = stream.ReadWideString();
			type.index = name.empty() ? core::NO_SPECIFIC_TYPE : core::TypeRegistry<core::Enum>::GetType(name);
			if (type.index == core::NO_SPECIFIC_TYPE)
				BytecodeDeserializeStream::Refuse(sys::format("enum type \"{}\" is not registered", name));
		}

		void readTypeReference(BytecodeDeserializeStream& stream, ObjectTypeReference& type)
		{
			type.index = readRegisteredObjectType(stream);
		}

		void readTypeReference(BytecodeDeserializeStream& stream, StructTypeReference& type)
		{
			type.index = readRegisteredStructType(stream);
		}

		void formatTypeReferenceName(BytecodeFormatStream& stream, sys::WStringView name)
		{
			stream.WriteData(typeReferenceText(name));
		}

		std::string typeReferenceText(sys::WStringView name)
		{
			return sys::toUtf8(name);
		}

		void writeFormatData(BytecodeFormatStream& stream, sys::StringView text)
		{
			stream.WriteData(text);
		}

		std::uint64_t hashByte(std::uint8_t value) noexcept
		{
			return fnv1a(&value, 1);
		}

		std::uint64_t hashLocation(const TargetLocation& location) noexcept
		{
			const std::uint8_t kind = static_cast<std::uint8_t>(location.GetStorage().index());
			const std::uint64_t form = std::visit([](const auto& place) { return hashFunctorValue(place); }, location.GetStorage());
			return combineHash(hashByte(kind), form);
		}
	}
}
