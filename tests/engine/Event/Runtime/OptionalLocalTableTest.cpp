#include "engine/Core/NativeType.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/OptionalLocalTable.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"

#include <gtest/gtest.h>

namespace vl::event
{
	namespace
	{
		// A table with an Int local at offset 8 (identity 1) and a local of
		// kind 3 (no type) at offset 16 (identity 2); `cut` drops that many
		// bytes from the end of the table.
		std::string localTableBytes(bool present, bool withPresenceByte, std::uint32_t count, std::size_t cut = 0)
		{
			file::OutFileStreamStoreMemory store(false);
			file::OutFileStream& stream = store;
			if (withPresenceByte)
				stream.WriteByte(present ? 1 : 0);
			if (present)
			{
				stream.WriteString("OLT_Method");
				stream.WriteUInt(4);
				stream.WriteUInt(0);
				stream.WriteByte(2);
				stream.WriteByte(1);
				stream.WriteUInt(count);
				stream.WriteByte(0);
				core::VariableBinaryIO::WriteTypeIdBinary(core::NativeType<std::int32_t>::GetTypeId(), stream);
				stream.WriteUInt(8);
				stream.WriteUShort(1);
				stream.WriteByte(3);
				stream.WriteUInt(16);
				stream.WriteUShort(2);
			}
			// The table without the store's file header.
			std::string body = store.TakeData().substr(file::BinaryFileHeaderSize);
			body.resize(body.size() - cut);
			// Block data: the body behind an (empty) label table.
			file::OutFileStreamStoreMemory block(false);
			BytecodeSerializeStream serial(block, false);
			block.WriteBytes(sys::StringView(body.data(), body.size()));
			serial.Finish();
			return block.TakeData();
		}
	}

	TEST(OptionalLocalTableTest, ReadsTheRecordAndRegistersItsCallable)
	{
		for (const bool withPresenceByte : {true, false})
		{
			const std::string bytes = localTableBytes(true, withPresenceByte, 2);
			file::InFileStream input{sys::StringView(bytes)};
			BytecodeDeserializeStream reader(input);
			const sys::Pointer<OptionalLocalTable> table =
				withPresenceByte ? impl::readOptionalLocalTable(reader) : impl::readOptionalLocalTable(reader, impl::LocalTablePresent());
			ASSERT_NE(table, nullptr);
			EXPECT_EQ(SymbolRegistry::TryGetAddress("OLT_Method"), &table->address);
			EXPECT_EQ(table->address.GetSlot(), 2u);
			ASSERT_EQ(table->entries.Size(), 2u);
			EXPECT_EQ(table->entries[0].type, core::NativeType<std::int32_t>::GetTypeId());
			EXPECT_EQ(table->entries[0].local.GetOffset(), 8);
			EXPECT_EQ(table->entries[0].local.GetIdentity(), 1u);
			EXPECT_EQ(table->entries[1].kind, 3u);
			EXPECT_FALSE(table->entries[1].type.IsValid());
			EXPECT_EQ(table->entries[1].local.GetOffset(), 16);
		}
		EXPECT_EQ(SymbolRegistry::TryGetAddress("OLT_Method"), nullptr);

		const std::string absent = localTableBytes(false, true, 0);
		file::InFileStream input{sys::StringView(absent)};
		BytecodeDeserializeStream reader(input);
		EXPECT_EQ(impl::readOptionalLocalTable(reader), nullptr);
	}

	TEST(OptionalLocalTableTest, DataEndingInsideTheRecordIsRefused)
	{
		// A count beyond the entries, and an entry cut short.
		for (const std::string& bytes : {localTableBytes(true, true, 3), localTableBytes(true, true, 2, 1)})
		{
			file::InFileStream input{sys::StringView(bytes)};
			BytecodeDeserializeStream reader(input);
			EXPECT_THROW(impl::readOptionalLocalTable(reader), file::FileException);
			EXPECT_EQ(SymbolRegistry::TryGetAddress("OLT_Method"), nullptr);
		}
	}
}
