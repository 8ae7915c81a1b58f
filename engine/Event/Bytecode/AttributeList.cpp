#include "engine/Event/Bytecode/AttributeList.h"

#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Model/AttributeContainer.h"
#include "sdk/File/FileStream.h"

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
		const std::uint8_t count = stream.ReadByte();
		attributes.Reserve(count);
		for (std::uint8_t index = 0; index < count; ++index)
		{
			std::u16string name = stream.ReadWideString();
			core::Variable value = core::VariableBinaryIO::FromFileWithTypeBinary(stream);
			const bool notNull = stream.ReadByte() != 0;
			const bool reference = withReferenceFlags && stream.ReadByte() != 0;
			attributes.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(std::move(name), std::move(value), notNull, reference));
		}
		return attributes;
	}
}
