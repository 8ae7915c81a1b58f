#include "engine/Event/Bytecode/BytecodeValues.h"

#include "engine/Core/Object.h"
#include "engine/Core/Struct.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableText.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "sdk/System/StringConversion.h"

namespace vl::event::impl
{
	namespace
	{
		core::TypeId structArrayType(std::uint8_t structType) noexcept
		{
			return core::TypeId(core::VariableType::Struct, structType, true);
		}
	}

	std::string objectToString(const void* data, std::uint8_t objectType)
	{
		const core::Object object(const_cast<void*>(data), core::SpecificType(objectType));
		return sys::narrowString(core::objectToString(object));
	}

	std::string formatStruct(const void* data, std::uint8_t structType)
	{
		const core::Struct value(const_cast<void*>(data), structType);
		return sys::narrowString(core::structToString(value, false));
	}

	void serializeStructArray(BytecodeSerializeStream& stream, const void* data, std::uint8_t structType)
	{
		core::VariableBinaryIO::ToFileBinary(core::ConstVariableView(data, structArrayType(structType)), stream, stream.GetValueFlag());
	}

	void deserializeStructArray(BytecodeDeserializeStream& stream, std::uint8_t structType, sys::FunctionRef<void(const void*)> callback)
	{
		const core::Variable value = core::VariableBinaryIO::FromFileBinary(structArrayType(structType), stream);
		callback(value.ToView().GetData());
	}
}
