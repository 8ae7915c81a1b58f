#include "engine/System/Compression.h"
#include "engine/System/ModuleLog.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "tests/support/LogCapture.h"
#include "sdk/File/MappedFile.h"
#include "sdk/File/SystemPath.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vl::sys
{
	namespace
	{
		// Error lines of the process log while the object lives, as "MODULE|line".
		class LogErrors : public test::LogCapture
		{
		public:
			std::vector<std::string> Lines() const
			{
				std::vector<std::string> lines;
				for (const test::LoggedEntry& entry : Entries())
					if (entry.type == LogType::Error)
						lines.push_back(entry.module + "|" + entry.line);
				return lines;
			}
		};

		std::uint32_t readUInt32(const std::string& bytes, std::size_t offset)
		{
			std::uint32_t value = 0;
			std::memcpy(&value, bytes.data() + offset, sizeof(value));
			return value;
		}

		class CompressionTest : public ::testing::Test
		{
		protected:
			std::u16string at(const char* relative) const { return file::fromFsPath(m_temp / relative); }

			// A package of a stream holding a number and a text.
			std::u16string writePackage(const char* name, bool debug, std::size_t textSize = 1000)
			{
				file::OutFileStreamStoreMemory store(debug);
				store.WriteInt(1234);
				store.WriteString(std::string(textSize, 'q'));
				Compression::Compress(store, at(name));
				return at(name);
			}

			// Expects a FileException with this message, and the same text in
			// the log when `logged`.
			void expectFailure(const std::function<void()>& call, const std::string& message, bool logged)
			{
				LogErrors log;
				try
				{
					call();
					ADD_FAILURE() << "no exception, expected: " << message;
				}
				catch (const file::FileException& error)
				{
					EXPECT_EQ(std::string(error.what()), message);
				}
				if (logged)
				{
					ASSERT_EQ(log.Lines().size(), 1u);
					EXPECT_EQ(log.Lines()[0].rfind("SYSTEM|", 0), 0u);
					EXPECT_NE(log.Lines()[0].find("Error: " + message), std::string::npos) << log.Lines()[0];
				}
				else
					EXPECT_TRUE(log.Lines().empty());
			}

			test::TempDir m_temp;
		};
	}

	TEST_F(CompressionTest, PackagesRoundTripInBothForms)
	{
		for (bool debug : {false, true})
		{
			const std::u16string path = writePackage("Data.vpak", debug);
			file::InFileStreamStore in = Compression::UncompressBinaryFile(path);
			EXPECT_EQ(in.IsDebug(), debug);
			EXPECT_EQ(in.GetPosition(), 9u);
			EXPECT_EQ(in.ReadInt(), 1234);
			EXPECT_EQ(in.ReadString(), std::string(1000, 'q'));
			EXPECT_FALSE(in.HasData());
		}
	}

	TEST_F(CompressionTest, PackageLayout)
	{
		file::OutFileStreamStoreMemory store(false);
		store.WriteBytes(std::string(91, 'x'));
		ASSERT_EQ(store.GetData().Size(), 100u);
		Compression::Compress(store, at("plain.vpak"));
		const std::string plain = test::readFileBytes(m_temp / "plain.vpak");
		EXPECT_EQ(plain.substr(0, 13), std::string("\xA1\xFC\x26\x61\x01\x00\x00\x00\x00\x64\x00\x00\x00", 13));
		EXPECT_EQ(readUInt32(plain, 13), plain.size() - 17);
		// A zlib stream at the default level.
		EXPECT_EQ(plain.substr(17, 2), "\x78\x9C");

		writePackage("debug.vpak", true);
		const std::string debug = test::readFileBytes(m_temp / "debug.vpak");
		EXPECT_EQ(debug.substr(0, 25), std::string("\xA1\xFC\x26\x61\x01\x00\x00\x00\x01"
												   "\x57\xF7\xC6\x30\x04\x00\x00\x00\x16\xA9\xA7\x36\x04\x00\x00\x00",
											   25));
		EXPECT_EQ(debug.substr(29, 8), std::string("\x33\x89\xDE\xC4\x04\x00\x00\x00", 8));
	}

	TEST_F(CompressionTest, EmptyDataRoundTrips)
	{
		Compression::Compress(StringView(), at("empty.vpak"), false);
		const file::MappedFile package(at("empty.vpak"));
		file::InFileStream stream(package.GetData());
		EXPECT_EQ(Compression::UncompressData(stream), "");
		EXPECT_FALSE(stream.HasData());
	}

	TEST_F(CompressionTest, RecordsInsideOtherStreams)
	{
		file::OutFileStreamStoreMemory out(true);
		out.WriteByte(7);
		Compression::CompressData("first record", out);
		Compression::CompressData(std::string(5000, 'z'), out);
		out.WriteByte(8);
		const std::string bytes(out.GetData().Std());
		file::InFileStream in{StringView(bytes)};
		EXPECT_EQ(in.ReadByte(), 7);
		EXPECT_EQ(Compression::UncompressData(in), "first record");
		EXPECT_EQ(Compression::UncompressData(in), std::string(5000, 'z'));
		EXPECT_EQ(in.ReadByte(), 8);
	}

	TEST_F(CompressionTest, OtherSourcesOfPackages)
	{
		// The outer flag decides the record's form, the inner the stream's.
		file::OutFileStreamStoreMemory plain(false);
		plain.WriteInt(5);
		Compression::Compress(plain.GetStringStream(), at("mixed.vpak"), true);
		EXPECT_EQ(test::readFileBytes(m_temp / "mixed.vpak")[8], '\x01');
		file::InFileStreamStore mixed = Compression::UncompressBinaryFile(at("mixed.vpak"));
		EXPECT_FALSE(mixed.IsDebug());
		EXPECT_EQ(mixed.ReadInt(), 5);

		test::writeFileBytes(m_temp / "source.bin", std::string(plain.GetData().Std()));
		Compression::Compress(at("source.bin"), at("fromFile.vpak"), false);
		EXPECT_EQ(Compression::UncompressBinaryFile(at("fromFile.vpak")).ReadInt(), 5);
	}

	TEST_F(CompressionTest, ContentWithoutHeaderIsRefusedAsABinaryFile)
	{
		Compression::Compress(StringView("hello"), at("text.vpak"), false);
		expectFailure([&] { Compression::UncompressBinaryFile(at("text.vpak")); }, "Invalid header 1819043176 for binary file.", false);

		const file::MappedFile package(at("text.vpak"));
		file::InFileStream stream(package.GetData());
		EXPECT_EQ(Compression::UncompressData(stream), "hello");
	}

	TEST_F(CompressionTest, ZlibErrorsAreLoggedAndThrown)
	{
		const std::u16string path = writePackage("Data.vpak", false);
		const std::string good = test::readFileBytes(m_temp / "Data.vpak");
		const std::uint32_t storedSize = readUInt32(good, 9);

		// A stored size below what comes out: zlib's buffer error.
		std::string smaller = good;
		const std::uint32_t tooSmall = storedSize - 1;
		std::memcpy(smaller.data() + 9, &tooSmall, 4);
		test::writeFileBytes(m_temp / "Data.vpak", smaller);
		expectFailure([&] { Compression::UncompressBinaryFile(path); }, "Failed to uncompress file with error-code: -5", true);

		// Damaged deflate data: zlib's data error.
		std::string damaged = good;
		for (std::size_t i = 19; i < 30; ++i)
			damaged[i] = static_cast<char>(0xFF);
		test::writeFileBytes(m_temp / "Data.vpak", damaged);
		expectFailure([&] { Compression::UncompressBinaryFile(path); }, "Failed to uncompress file with error-code: -3", true);

	}

	TEST_F(CompressionTest, DamagedSizesAreRefusedBeforeAnythingIsAllocated)
	{
		const std::u16string path = writePackage("Data.vpak", false);
		const std::string good = test::readFileBytes(m_temp / "Data.vpak");
		const std::uint32_t compressedSize = readUInt32(good, 13);

		// A file that ends inside the zlib data.
		test::writeFileBytes(m_temp / "Data.vpak", good.substr(0, good.size() - 10));
		expectFailure([&] { Compression::UncompressBinaryFile(path); },
			"Unexpected end of data: " + std::to_string(compressedSize) + " bytes wanted at position 17, " + std::to_string(compressedSize - 10) +
				" left (the data is cut or damaged).",
			false);

		// An uncompressed size of 4 GiB: more than deflate makes of these bytes.
		std::string huge = good;
		std::memset(huge.data() + 9, 0xFF, 4);
		test::writeFileBytes(m_temp / "Data.vpak", huge);
		expectFailure([&] { Compression::UncompressBinaryFile(path); },
			"Failed to uncompress file: a stored size of 4294967295 bytes cannot come from " + std::to_string(compressedSize) + " compressed bytes.",
			true);
	}

	TEST_F(CompressionTest, FewerBytesThanStoredAreCorrupt)
	{
		const std::u16string path = writePackage("Data.vpak", false);
		std::string larger = test::readFileBytes(m_temp / "Data.vpak");
		const std::uint32_t storedSize = readUInt32(larger, 9);
		const std::uint32_t tooLarge = storedSize + 10;
		std::memcpy(larger.data() + 9, &tooLarge, 4);
		test::writeFileBytes(m_temp / "Data.vpak", larger);
		expectFailure([&] { Compression::UncompressBinaryFile(path); },
			"Failed to uncompress file: " + std::to_string(tooLarge) + " bytes were stored, " + std::to_string(storedSize) + " came out.", true);
	}

	TEST_F(CompressionTest, DebugPackagesCheckTheirMarker)
	{
		const std::u16string path = writePackage("Data.vpak", true);
		std::string bytes = test::readFileBytes(m_temp / "Data.vpak");
		bytes[17] = '\x17';
		test::writeFileBytes(m_temp / "Data.vpak", bytes);
		expectFailure([&] { Compression::UncompressBinaryFile(path); }, "Invalid custom-stored valued.", false);
	}

	TEST_F(CompressionTest, FourGibibytesAreRefused)
	{
		file::OutFileStreamStoreMemory out(false);
		const char byte = 0;
		// The size is checked before any byte is read.
		const StringView huge(&byte, std::size_t(1) << 32);
		expectFailure([&] { Compression::CompressData(huge, out); }, "Failed to compress data of 4294967296 bytes: packages hold less than 4 GiB.", false);
		EXPECT_EQ(out.GetPosition(), 9u);
	}
}
