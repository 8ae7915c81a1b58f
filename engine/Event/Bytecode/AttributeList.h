#pragma once
// The one serial form of the attribute lists that script classes store for
// their custom triggers, delegates, macros (with reference flags) and
// methods (without): a count byte, then per attribute its name, its default
// value with its type, a not-null byte and, with reference flags, a
// reference byte. Nothing in the stream tells which kind of list it is.

#include "engine/Event/Model/Declaration.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::event
{
	void writeAttributeList(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes, file::OutFileStream& stream,
		bool withReferenceFlags);
	// Without reference flags every attribute reads back as no reference.
	// Data cut short throws vl::file::FileException.
	Declaration::Attributes readAttributeList(file::InFileStream& stream, bool withReferenceFlags);

	namespace impl
	{
		// One attribute of a list: name, typed default value, not-null byte
		// and, when the list carries them, reference byte (else no reference).
		AttributeDeclaration readAttributeDeclaration(file::InFileStream& stream, bool withReferenceFlags);
		// The attributes [first, last) of a list whose count the caller read; room is made for them first.
		void readAttributeDeclarations(file::InFileStream& stream, bool withReferenceFlags, std::uint8_t first, std::uint8_t last,
			Declaration::Attributes& attributes);
	}

	// Field readers for records that must not take the zeros a stream yields
	// past its end: data cut short throws vl::file::FileException
	// "Unexpected end of data in {field}.".
	std::uint8_t readByteField(file::InFileStream& stream, sys::StringView field);
	std::u16string readWideStringField(file::InFileStream& stream, sys::StringView field);
	// Requires at least one byte of the value (its reader refuses what is cut inside it).
	void requireDataField(const file::InFileStream& stream, sys::StringView field);
}
