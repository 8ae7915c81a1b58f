#pragma once
// The one serial form of the attribute lists that script classes store for
// their custom triggers, delegates, macros (with reference flags) and
// methods (without): a count byte, then per attribute its name, its default
// value with its type, a not-null byte and, with reference flags, a
// reference byte. Nothing in the stream tells which kind of list it is.

#include "engine/Event/Model/Declaration.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>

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
	Declaration::Attributes readAttributeList(file::InFileStream& stream, bool withReferenceFlags);
}
