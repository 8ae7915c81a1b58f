#pragma once
// Typed values in the engine's binary streams.
//
// A value is written bare (no names, no type): reader and writer agree on
// the type. A debug stream puts the value's type form before it, which the
// reader checks. The type form names object, enum and struct types by their
// registered names, so files survive changes of the process's type indices:
//
//     array flag (Bool), VariableType (Byte),
//     [Object, Enum, Struct: the type's name (wide string)],
//     [object types with sub-types: the sub-type's name, empty for none]
//
// Values: Bool and Byte one byte, Int and Float four, String a wide string,
// Object a tag (0 null, 1 the type's self object, 2 keyed) and for tag 2 the
// accessor's key, Enum a 32-bit integer, Struct its members in declaration
// order, an array its 32-bit count and the elements. Every element is a
// single value of its own (with its own debug size).
//
// Readers fail with vl::file::FileException on data they cannot read: a
// type that does not match, a stored object type name that this process does
// not know, a value of an enum or struct type that is not registered, an
// array longer than the data left, and data that ends inside a value (in a
// plain stream too). Writing invalid objects or enum values into a build
// throws vl::VLBuildError.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::core
{
	class VariableBinaryIO
	{
	public:
		// In a debug stream the type form, then the value form. `flag` is
		// handed down to nested values; it changes no byte.
		static void ToFileBinary(ConstVariableView value, file::OutFileStream& stream, bool flag);
		// The type form, then the value form, in every stream.
		static void ToFileWithTypeBinary(ConstVariableView value, file::OutFileStream& stream, bool flag);
		// In a debug stream first the stored type form, which must be
		// compatible with `type` ("Invalid type-id when trying to load variable.").
		static Variable FromFileBinary(TypeId type, file::InFileStream& stream);
		static Variable FromFileWithTypeBinary(file::InFileStream& stream);

		static void WriteTypeIdBinary(TypeId type, file::OutFileStream& stream);
		static void WriteTypeIdBinaryWithoutArray(TypeId type, file::OutFileStream& stream);
		// Unregistered enum and struct names read as index 255, unknown
		// sub-type names as 0xFFFF. An unknown object type name fails: whether
		// a sub-type name follows it cannot be told.
		static TypeId TypeIdFromFileBinary(file::InFileStream& stream);
		static TypeId TypeIdFromFileBinaryWithoutArray(file::InFileStream& stream, bool isArray);

		// Only the name fields, where the kind is stored elsewhere: the
		// reader takes the kind from `base` and gives a single type.
		static void TypeToFileBinaryContainer(TypeId type, file::OutFileStream& stream);
		static TypeId TypeFromFileBinaryContainer(file::InFileStream& stream, TypeId base);
	};
}
