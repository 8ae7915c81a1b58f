#include "engine/Event/Runtime/RuntimeBaseObject.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

namespace vl::event
{
	namespace
	{
		std::string baseObjectTestHeader(bool isStatic, std::uint8_t visibility, std::uint8_t length, std::uint32_t position)
		{
			file::OutFileStreamStoreMemory store(false);
			file::OutFileStream& stream = store;
			stream.WriteBool(isStatic);
			stream.WriteByte(visibility);
			stream.WriteByte(length);
			if (length)
				stream.WriteUInt(position);
			return store.TakeData();
		}
	}

	TEST(RuntimeBaseObject, ReadsTheMemberHeader)
	{
		const std::u16string table = u"xxSpeedHealth";
		RuntimeBaseObject object;
		std::string bytes = baseObjectTestHeader(true, 1, 5, 2);
		file::InFileStream input{sys::StringView(bytes)};
		impl::readRuntimeBaseObject(object, input, table);
		EXPECT_TRUE(object.IsStatic());
		EXPECT_EQ(object.GetVisibility(), Visibility::Protected);
		EXPECT_EQ(object.GetObjectName(), sys::WStringView(u"Speed"));

		bytes = baseObjectTestHeader(false, 2, 0, 0);
		file::InFileStream empty{sys::StringView(bytes)};
		impl::readRuntimeBaseObject(object, empty, table);
		EXPECT_EQ(object.GetObjectName().Size(), 0u);

		for (const std::string& bad : {baseObjectTestHeader(false, 3, 0, 0), baseObjectTestHeader(false, 0, 7, 8)})
		{
			file::InFileStream refused{sys::StringView(bad)};
			EXPECT_THROW(impl::readRuntimeBaseObject(object, refused, table), VLRuntimeError);
		}
	}
}
