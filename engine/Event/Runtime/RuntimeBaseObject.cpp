#include "engine/Event/Runtime/RuntimeBaseObject.h"

#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	void readRuntimeBaseObjectFields(RuntimeBaseObject& object, bool isStatic, Visibility visibility, const char16_t* name,
		std::uint8_t length) noexcept
	{
		object.m_bStatic = isStatic;
		object.m_visibility = visibility;
		object.m_pName = name;
		object.m_nameLength = length;
	}

	void impl::readRuntimeBaseObject(RuntimeBaseObject& object, file::InFileStream& stream, sys::WStringView stringTable)
	{
		const bool isStatic = stream.ReadBool();
		const std::uint8_t visibility = stream.ReadByte();
		if (visibility > static_cast<std::uint8_t>(Visibility::Private))
			throw VLRuntimeError(sys::format("Invalid member visibility {}.", visibility));
		const std::uint8_t length = stream.ReadByte();
		const char16_t* name = nullptr;
		if (length)
		{
			const std::uint32_t position = stream.ReadUInt();
			if (position > stringTable.Size() || stringTable.Size() - position < length)
				throw VLRuntimeError(sys::format("Member name at {} with length {} lies outside the string table.", position, length));
			name = stringTable.Data() + position;
		}
		readRuntimeBaseObjectFields(object, isStatic, static_cast<Visibility>(visibility), name, length);
	}
}
