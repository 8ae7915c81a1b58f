#include "engine/Event/Bytecode/AttributeList.h"

#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Model/AttributeContainer.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"

#include <cstring>

namespace vl::event
{
	void writeAttributeList(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes, file::OutFileStream& stream,
		bool withReferenceFlags)
	{
		stream.WriteByte(attributes.Size());
		for (const AttributeDeclaration& attribute : attributes)
		{
			stream.WriteWideStringView(attribute.GetName());
			core::VariableBinaryIO::ToFileWithTypeBinary(attribute.GetDefault(), stream, true);
			stream.WriteByte(attribute.CanBeNull() ? 0 : 1);
			if (withReferenceFlags)
				stream.WriteByte(attribute.IsReference() ? 1 : 0);
		}
	}

	Declaration::Attributes readAttributeList(file::InFileStream& stream, bool withReferenceFlags)
	{
		Declaration::Attributes attributes;
		const std::uint8_t count = readByteField(stream, "the attribute count");
		impl::readAttributeDeclarations(stream, withReferenceFlags, 0, count, attributes);
		return attributes;
	}

	AttributeDeclaration impl::readAttributeDeclaration(file::InFileStream& stream, bool withReferenceFlags)
	{
		std::u16string name = readWideStringField(stream, "an attribute name");
		requireDataField(stream, "an attribute default value");
		core::Variable value = core::VariableBinaryIO::FromFileWithTypeBinary(stream);
		const bool notNull = readByteField(stream, "an attribute's not-null flag") != 0;
		const bool reference = withReferenceFlags && readByteField(stream, "an attribute's reference flag") != 0;
		return AttributeContainer::MakeAttributeDeclaration(std::move(name), std::move(value), notNull, reference);
	}

	void impl::readAttributeDeclarations(file::InFileStream& stream, bool withReferenceFlags, std::uint8_t first, std::uint8_t last,
		Declaration::Attributes& attributes)
	{
		attributes.Reserve(static_cast<std::uint8_t>(last > first ? last - first : 0));
		for (std::uint8_t index = first; index < last; ++index)
			attributes.EmplaceBack(readAttributeDeclaration(stream, withReferenceFlags));
	}
}

namespace vl::event
{
	namespace
	{
		[[noreturn]] void throwUnexpectedEnd(sys::StringView field)
		{
			throw file::FileException(sys::format("Unexpected end of data in {}.", field));
		}

		std::uint64_t remainingBytes(const file::InFileStream& stream) { return stream.GetSize() - stream.GetPosition(); }
	}

	std::uint8_t readByteField(file::InFileStream& stream, sys::StringView field)
	{
		// A debug stream puts the scalar's size word before it.
		if (remainingBytes(stream) < (stream.IsDebug() ? 5u : 1u))
			throwUnexpectedEnd(field);
		return stream.ReadByte();
	}

	std::u16string readWideStringField(file::InFileStream& stream, sys::StringView field)
	{
		// The length word ends the header: after an identifier and a size word in a debug stream.
		const std::uint64_t header = stream.IsDebug() ? 12 : 4;
		if (remainingBytes(stream) < header)
			throwUnexpectedEnd(field);
		std::uint32_t length = 0;
		std::memcpy(&length, stream.GetRemaining().Data() + header - 4, sizeof(length));
		if ((remainingBytes(stream) - header) / sizeof(char16_t) < length)
			throwUnexpectedEnd(field);
		return stream.ReadWideString();
	}

	void requireDataField(const file::InFileStream& stream, sys::StringView field)
	{
		if (!stream.HasData())
			throwUnexpectedEnd(field);
	}
}
