#pragma once
// Object and struct values as byte code shows and stores them: the listing's
// texts and the serial form of struct arrays.

#include "sdk/System/FunctionRef.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class BytecodeDeserializeStream;
	class BytecodeSerializeStream;
}

namespace vl::event::impl
{
	// "NULL", "SELF" or the object's accessor text, narrowed.
	std::string objectToString(const void* data, std::uint8_t objectType);
	std::string formatStruct(const void* data, std::uint8_t structType);
	// The array value (a struct array record) at `data`.
	void serializeStructArray(BytecodeSerializeStream& stream, const void* data, std::uint8_t structType);
	// Reads an array of the struct and hands the callback its record; the
	// value is destroyed afterwards, also when the callback throws.
	void deserializeStructArray(BytecodeDeserializeStream& stream, std::uint8_t structType, sys::FunctionRef<void(const void*)> callback);
}
