#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"

#include "tests/sdk/File/FileSizeLimit.h"
#include "tests/sdk/File/SdkLogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

namespace vl::file
{
	namespace
	{
		// "A1 FC 26 61" to its bytes.
		std::string hex(const char* text)
		{
			std::string bytes;
			std::istringstream in(text);
			unsigned value = 0;
			while (in >> std::hex >> value)
				bytes += static_cast<char>(value);
			return bytes;
		}

		std::string stored(OutFileStreamStoreMemory& store)
		{
			return store.GetData().ToString();
		}

		// Wide views from a stream may be unaligned: compare their bytes.
		std::u16string copy(sys::WStringView view)
		{
			std::u16string result(view.Size(), u'\0');
			std::memcpy(result.data(), view.Data(), view.Size() * sizeof(char16_t));
			return result;
		}

		void writeWorkedExample(OutFileStream& out)
		{
			const std::uint16_t values[] = {1, 2};
			out.WriteInt(7);
			out.WriteByte(42);
			out.WriteString("ab");
			out.WriteArrayView(sys::ArrayView<const std::uint16_t, std::uint8_t>(values, 2));
		}

		const char* const plainExample = "A1 FC 26 61 01 00 00 00 00  07 00 00 00  2A  02 00 00 00 61 62  02 01 00 02 00";
		const char* const debugExample = "A1 FC 26 61 01 00 00 00 01  04 00 00 00 07 00 00 00  01 00 00 00 2A"
										 "  B8 20 4C 2F 04 00 00 00 02 00 00 00 61 62  6E 1F 0D 4E 01 00 00 00 02 02 00 00 00 01 00 02 00";

		struct Record
		{
			float x = 0.0f;
			std::uint8_t flag = 0;
			std::int32_t count = -1;
		};

		// Expects the call to throw a FileException with this message.
		void expectFileError(const std::function<void()>& call, const std::string& message)
		{
			try
			{
				call();
				ADD_FAILURE() << "no exception, expected: " << message;
			}
			catch (const FileException& error)
			{
				EXPECT_EQ(std::string(error.what()), message);
			}
		}
	}

	TEST(FileStreamTest, WorkedExampleByteForByte)
	{
		OutFileStreamStoreMemory plain(false);
		writeWorkedExample(plain);
		EXPECT_EQ(stored(plain), hex(plainExample));
		EXPECT_EQ(plain.GetData().Size(), 25u);

		OutFileStreamStoreMemory debug(true);
		writeWorkedExample(debug);
		EXPECT_EQ(stored(debug), hex(debugExample));
		EXPECT_EQ(debug.GetData().Size(), 53u);

		for (OutFileStreamStoreMemory* store : {&plain, &debug})
		{
			const std::string before = stored(*store);
			store->WriteCustomValueCheck(std::uint32_t(0x36A7A916));
			store->WriteCustomValueCheck(std::uint8_t(2));
			const std::string added = stored(*store).substr(before.size());
			EXPECT_EQ(added, store->IsDebug() ? hex("57 F7 C6 30 04 00 00 00 16 A9 A7 36  57 F7 C6 30 01 00 00 00 02") : "");
		}
	}

	TEST(FileStreamTest, WorkedExampleReadsBackInBothForms)
	{
		for (const char* example : {plainExample, debugExample})
		{
			const std::string bytes = hex(example);
			InFileStream in{sys::StringView(bytes)};
			EXPECT_EQ(in.GetPosition(), 9u);
			EXPECT_EQ(in.IsDebug(), example == debugExample);
			EXPECT_EQ(in.ReadInt(), 7);
			EXPECT_EQ(in.ReadByte(), 42);
			const sys::StringView text = in.ReadStringView();
			EXPECT_EQ(text.Std(), "ab");
			// The view points into the data.
			EXPECT_GE(text.Data(), bytes.data());
			EXPECT_LT(text.Data(), bytes.data() + bytes.size());
			const auto values = in.ReadArray<std::uint16_t, std::uint8_t>();
			ASSERT_EQ(values.Size(), 2u);
			EXPECT_EQ(values[0], 1);
			EXPECT_EQ(values[1], 2);
			EXPECT_FALSE(in.HasData());
		}
	}

	TEST(FileStreamTest, WideStringLayouts)
	{
		OutFileStreamStoreMemory debug(true);
		debug.WriteWideString(u"ab");
		EXPECT_EQ(stored(debug).substr(9), hex("32 7C 46 2F 04 00 00 00 02 00 00 00 61 00 62 00"));

		OutFileStreamStoreMemory plain(false);
		plain.WriteWideString(std::u16string(u"ab"));
		plain.WriteWideString(u"");
		plain.WriteWideStringView(u"\u20AC");
		EXPECT_EQ(stored(plain).substr(9), hex("02 00 00 00 61 00 62 00  00 00 00 00  01 00 00 00 AC 20"));

		for (OutFileStreamStoreMemory* store : {&debug, &plain})
		{
			const std::string bytes = stored(*store);
			InFileStream in{sys::StringView(bytes)};
			EXPECT_EQ(copy(in.ReadWideStringView()), u"ab");
			if (!store->IsDebug())
			{
				EXPECT_EQ(in.ReadWideString(), u"");
				EXPECT_EQ(in.ReadWideString(), u"\u20AC");
			}
		}
	}

	TEST(FileStreamTest, EveryDebugReaderNamesItsMismatch)
	{
		struct Case
		{
			const char* name;
			std::function<void(OutFileStream&)> write;
			std::function<void(InFileStream&)> read;
			const char* message;
		};
		const Case cases[] = {
			{"scalar size", [](OutFileStream& out) { out.WriteInt(1); }, [](InFileStream& in) { in.ReadByte(); },
				"Invalid debug-size for type. Was 4, expected 1."},
			{"string", [](OutFileStream& out) { out.WriteInt(1); }, [](InFileStream& in) { in.ReadStringView(); },
				"Invalid string-identifier 4 (was expecting 793518264)."},
			{"wide string", [](OutFileStream& out) { out.WriteString("x"); }, [](InFileStream& in) { in.ReadWideString(); },
				"Invalid wstring-identifier 793518264 (was expecting 793148466)."},
			{"data", [](OutFileStream& out) { out.WriteString("x"); }, [](InFileStream& in) { in.ReadDataView(); },
				"Invalid data-identifier 793518264 (was expecting 3302918451)."},
			{"array", [](OutFileStream& out) { out.WriteData("x"); }, [](InFileStream& in) { in.ReadArrayView<std::uint8_t>(); },
				"Invalid array-identifier 3302918451 (was expecting 1309482862)."},
			{"array element", [](OutFileStream& out) { out.WriteArray(sys::Vector<std::uint16_t, std::uint8_t>{1}); },
				[](InFileStream& in) { in.ReadArrayView<std::uint32_t>(); }, "Invalid debug-size for type. Was 2, expected 4."},
			{"array count", [](OutFileStream& out) { out.WriteArray(sys::Vector<std::uint16_t, std::uint32_t>{1}); },
				[](InFileStream& in) { in.ReadArrayView<std::uint16_t, std::uint8_t>(); }, "Invalid debug-size for type. Was 4, expected 1."},
			{"time stamp", [](OutFileStream& out) { out.WriteString("x"); }, [](InFileStream& in) { in.ReadSystemTime(); },
				"Invalid system-time-identifier 793518264 (was expecting 2189324923)."},
			{"custom identifier", [](OutFileStream& out) { out.WriteInt(1); }, [](InFileStream& in) { in.ReadCustomValueCheck(std::uint32_t(1)); },
				"Invalid debug-info identifier 4 (was expecting 818345815)."},
			{"custom value", [](OutFileStream& out) { out.WriteCustomValueCheck(std::uint32_t(5)); },
				[](InFileStream& in) { in.ReadCustomValueCheck(std::uint32_t(6)); }, "Invalid custom-stored valued."},
			{"custom byte", [](OutFileStream& out) { out.WriteCustomValueCheck(std::uint8_t(2)); },
				[](InFileStream& in) { in.ReadCustomValueCheck(std::uint8_t(3)); }, "Invalid custom-stored valued."},
			{"custom width", [](OutFileStream& out) { out.WriteCustomValueCheck(std::uint8_t(2)); },
				[](InFileStream& in) { in.ReadCustomValueCheck(std::uint32_t(2)); }, "Invalid debug-size for type. Was 1, expected 4."},
			{"custom narrow", [](OutFileStream& out) { out.WriteCustomValueCheck(sys::StringView("Game")); },
				[](InFileStream& in) { in.ReadCustomValueCheck(sys::StringView("Gamf")); }, "Invalid custom-stored valued."},
			{"custom wide", [](OutFileStream& out) { out.WriteCustomValueCheck(sys::WStringView(u"Game")); },
				[](InFileStream& in) { in.ReadCustomValueCheck(sys::WStringView(u"Scene")); }, "Invalid custom-stored valued."},
			{"custom kind", [](OutFileStream& out) { out.WriteCustomValueCheck(sys::StringView("Game")); },
				[](InFileStream& in) { in.ReadCustomValueCheck(sys::WStringView(u"Game")); },
				"Invalid wstring-identifier 793518264 (was expecting 793148466)."},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			OutFileStreamStoreMemory out(true);
			c.write(out);
			const std::string bytes = stored(out);
			InFileStream in{sys::StringView(bytes)};
			expectFileError([&] { c.read(in); }, c.message);

			// The same data as a plain stream carries no custom-stored values to check.
			if (std::string(c.name).rfind("custom ", 0) == 0 && std::string(c.name) != "custom identifier")
			{
				OutFileStreamStoreMemory plainOut(false);
				c.write(plainOut);
				EXPECT_EQ(plainOut.GetData().Size(), 9u);
				const std::string plainBytes = stored(plainOut);
				InFileStream plainIn{sys::StringView(plainBytes)};
				c.read(plainIn);
				EXPECT_EQ(plainIn.GetPosition(), 9u);
			}
		}
	}

	TEST(FileStreamTest, MatchingCustomValuesPass)
	{
		OutFileStreamStoreMemory out(true);
		out.WriteCustomValueCheck(std::uint32_t(0x36A7A916));
		out.WriteCustomValueCheck(std::uint8_t(2));
		out.WriteCustomValueCheck(sys::StringView("Game"));
		out.WriteCustomValueCheck(sys::WStringView(u"Scene"));
		out.WriteInt(5);
		const std::string bytes = stored(out);
		InFileStream in{sys::StringView(bytes)};
		in.ReadCustomValueCheck(std::uint32_t(0x36A7A916));
		in.ReadCustomValueCheck(std::uint8_t(2));
		in.ReadCustomValueCheck(sys::StringView("Game"));
		in.ReadCustomValueCheck(sys::WStringView(u"Scene"));
		EXPECT_EQ(in.ReadInt(), 5);
	}

	TEST(FileStreamTest, HeaderChecks)
	{
		expectFileError([] { InFileStream in{sys::StringView("\xA1\xFC\x26", 3)}; }, "Invalid header 0 for binary file.");
		expectFileError([] { InFileStream in{sys::StringView(hex("A1 FC 26 60 01 00 00 00 00"))}; }, "Invalid header 1613167777 for binary file.");
		expectFileError([] { InFileStream in{sys::StringView(hex("A1 FC 26 61 02 00 00 00 00"))}; },
			"Invalid version 2 for binary file (supported: 1).");

		const std::string flagTwo = hex("A1 FC 26 61 01 00 00 00 02");
		EXPECT_TRUE(InFileStream{sys::StringView(flagTwo)}.IsDebug());
		// Without a flag byte the stream is plain.
		const std::string noFlag = hex("A1 FC 26 61 01 00 00 00");
		EXPECT_FALSE(InFileStream{sys::StringView(noFlag)}.IsDebug());
	}

	TEST(FileStreamTest, ReadsPastTheEndAreFileErrorsInBothForms)
	{
		// Valid data, then damaged: cut by some bytes, or a length or count
		// word (at its distance from the end, per form) set to 0xFFFFFFFF.
		struct Case
		{
			const char* name;
			std::function<void(OutFileStream&)> write;
			std::size_t cut;
			std::size_t plainWordFromEnd, debugWordFromEnd;
			std::function<void(InFileStream&)> read;
			std::string plainMessage;
		};
		const auto u16 = [](std::initializer_list<std::uint16_t> values) { return sys::Vector<std::uint16_t, std::uint32_t>(values); };
		const Case cases[] = {
			{"scalar cut short", [](OutFileStream& out) { out.WriteInt(1); }, 1, 0, 0, [](InFileStream& in) { in.ReadInt(); },
				"Unexpected end of data: 4 bytes wanted at position 9, 3 left (the data is cut or damaged)."},
			{"nothing left", [](OutFileStream&) {}, 0, 0, 0, [](InFileStream& in) { in.ReadByte(); },
				"Unexpected end of data: 1 bytes wanted at position 9, 0 left (the data is cut or damaged)."},
			{"record", [](OutFileStream& out) { out.WriteValue(Record{}); }, 1, 0, 0, [](InFileStream& in) { in.ReadValue<Record>(); },
				"Unexpected end of data: 12 bytes wanted at position 9, 11 left (the data is cut or damaged)."},
			{"time stamp", [](OutFileStream& out) { out.WriteSystemTime(5); }, 2, 0, 0, [](InFileStream& in) { in.ReadSystemTime(); },
				"Unexpected end of data: 8 bytes wanted at position 9, 6 left (the data is cut or damaged)."},
			{"string cut", [](OutFileStream& out) { out.WriteString("abc"); }, 1, 0, 0, [](InFileStream& in) { in.ReadString(); },
				"Unexpected end of data: 3 bytes wanted at position 13, 2 left (the data is cut or damaged)."},
			{"huge string length", [](OutFileStream& out) { out.WriteString("abc"); }, 0, 7, 7, [](InFileStream& in) { in.ReadStringView(); },
				"Unexpected end of data: 4294967295 bytes wanted at position 13, 3 left (the data is cut or damaged)."},
			{"huge wide length", [](OutFileStream& out) { out.WriteWideString(u"ab"); }, 0, 8, 8, [](InFileStream& in) { in.ReadWideString(); },
				"Unexpected end of data: 8589934590 bytes wanted at position 13, 4 left (the data is cut or damaged)."},
			{"huge block length", [](OutFileStream& out) { out.WriteData("xy"); }, 0, 6, 6, [](InFileStream& in) { in.ReadSubStreamView(); },
				"Unexpected end of data: 4294967295 bytes wanted at position 13, 2 left (the data is cut or damaged)."},
			{"huge array count", [&u16](OutFileStream& out) { out.WriteArray(u16({1, 2})); }, 0, 8, 12,
				[](InFileStream& in) { in.ReadArray<std::uint16_t, std::uint32_t>(); },
				"Invalid count 4294967295 at position 13: only 4 bytes are left (the data is cut or damaged)."},
			{"array elements cut", [&u16](OutFileStream& out) { out.WriteArray(u16({1, 2})); }, 1, 0, 0,
				[](InFileStream& in) { in.ReadArrayView<std::uint16_t, std::uint32_t>(); },
				"Invalid count 2 at position 13: only 3 bytes are left (the data is cut or damaged)."},
			{"count checked before reserving", [](OutFileStream& out) { out.WriteUInt(3); out.WriteBytes("ab"); }, 0, 0, 0,
				[](InFileStream& in) { in.CheckCount(in.ReadUInt()); },
				"Invalid count 3 at position 13: only 2 bytes are left (the data is cut or damaged)."},
		};
		for (const Case& c : cases)
		{
			for (bool debug : {false, true})
			{
				SCOPED_TRACE(std::string(c.name) + (debug ? " (debug)" : " (plain)"));
				OutFileStreamStoreMemory out(debug);
				c.write(out);
				std::string bytes = stored(out);
				bytes.resize(bytes.size() - c.cut);
				if (const std::size_t fromEnd = debug ? c.debugWordFromEnd : c.plainWordFromEnd)
					std::memset(bytes.data() + bytes.size() - fromEnd, 0xFF, 4);
				InFileStream in{sys::StringView(bytes)};
				try
				{
					c.read(in);
					ADD_FAILURE() << "read past the end without an error";
				}
				catch (const FileException& error)
				{
					if (!debug)
						EXPECT_EQ(std::string(error.what()), c.plainMessage);
					else
						EXPECT_NE(std::string(error.what()).find("(the data is cut or damaged)."), std::string::npos) << error.what();
				}
			}
		}
	}

	TEST(FileStreamTest, CountsThatFitPass)
	{
		OutFileStreamStoreMemory out(false);
		out.WriteBytes("abcd");
		const std::string bytes = stored(out);
		InFileStream in{sys::StringView(bytes)};
		EXPECT_EQ(in.CheckCount(4), 4u);
		EXPECT_EQ(in.CheckCount(2, 2), 2u);
		EXPECT_THROW(in.CheckCount(3, 2), FileException);
		EXPECT_EQ(in.CheckCount(7, 0), 7u);
	}

	TEST(FileStreamTest, RecordsTimesAndBlocks)
	{
		for (bool debug : {false, true})
		{
			SCOPED_TRACE(debug);
			OutFileStreamStoreMemory out(debug);
			const Record record{1.5f, 3, 99};
			out.WriteValue(record);
			out.WriteSystemTime(-1234567);
			out.WriteFloat(0.25f);
			out.WriteInt64(-5);
			out.WriteShort(-2);
			out.WriteData("block");
			out.WriteDataBlock([](OutFileStream& block) {
				block.WriteInt(11);
				block.WriteString("in");
			});
			out.WriteArraySequence<std::uint16_t>(std::vector<std::uint16_t>{4, 5, 6});
			out.WriteArrayView(sys::ArrayView<const std::uint16_t, std::uint32_t>(std::array<std::uint16_t, 3>{4, 5, 6}.data(), 3));

			const std::string bytes = stored(out);
			InFileStream in{sys::StringView(bytes)};
			const Record read = in.ReadValue<Record>();
			EXPECT_EQ(read.x, 1.5f);
			EXPECT_EQ(read.flag, 3);
			EXPECT_EQ(read.count, 99);
			EXPECT_EQ(in.ReadSystemTime(), -1234567);
			EXPECT_EQ(in.ReadFloat(), 0.25f);
			EXPECT_EQ(in.ReadInt64(), -5);
			EXPECT_EQ(in.ReadShort(), -2);
			EXPECT_EQ(in.ReadDataView().Std(), "block");

			// A sub-stream has the parent's form and no header.
			InFileStream block = in.ReadSubStreamView();
			EXPECT_EQ(block.IsDebug(), debug);
			EXPECT_EQ(block.GetPosition(), 0u);
			EXPECT_EQ(block.ReadInt(), 11);
			EXPECT_EQ(block.ReadString(), "in");
			EXPECT_FALSE(block.HasData());

			// The sequence writer gives exactly the layout of a 32-bit counted array.
			const std::uint64_t sequenceStart = in.GetPosition();
			const auto fromSequence = in.ReadArray<std::uint16_t, std::uint32_t>();
			const std::uint64_t arrayStart = in.GetPosition();
			EXPECT_EQ(bytes.substr(sequenceStart, arrayStart - sequenceStart), bytes.substr(arrayStart));
			ASSERT_EQ(fromSequence.Size(), 3u);
			EXPECT_EQ(fromSequence[2], 6);
			EXPECT_EQ((in.ReadArrayView<std::uint16_t, std::uint32_t>().Size()), 3u);
			EXPECT_FALSE(in.HasData());
		}
	}

	TEST(FileStreamTest, DataBlockCallbackGivesTheByteBlockLayout)
	{
		for (bool debug : {false, true})
		{
			OutFileStreamStoreMemory viaCallback(debug);
			viaCallback.WriteDataBlock([](OutFileStream& block) { block.WriteBytes("content"); });
			viaCallback.WriteByte(1);
			OutFileStreamStoreMemory direct(debug);
			direct.WriteData("content");
			direct.WriteByte(1);
			EXPECT_EQ(stored(viaCallback), stored(direct));
		}
	}

	TEST(FileStreamTest, PositionsAndWritesAtEarlierPlaces)
	{
		OutFileStreamStoreMemory out(false);
		EXPECT_EQ(out.GetPosition(), 9u);
		out.WriteRaw(0);
		out.WriteByte(0);
		EXPECT_EQ(out.WriteAt(9, std::uint32_t(0x01020304)), 13u);
		EXPECT_EQ(out.WriteAt(13, std::uint8_t(9)), 14u);
		EXPECT_EQ(out.GetPosition(), 14u);
		EXPECT_EQ(stored(out).substr(9), hex("04 03 02 01 09"));
	}

	TEST(FileStreamTest, LengthsBeyondThirtyTwoBitsAreRefused)
	{
		OutFileStreamStoreMemory out(false);
		const char data = 'x';
		// The length is checked before any byte is read.
		const sys::StringView huge(&data, std::size_t(1) << 32);
		expectFileError([&] { out.WriteStringView(huge); }, "Length 4294967296 does not fit the 32-bit length field of a binary stream.");
		expectFileError([&] { out.WriteData(huge); }, "Length 4294967296 does not fit the 32-bit length field of a binary stream.");
		EXPECT_EQ(out.GetPosition(), 9u);
	}

	TEST(FileStreamTest, OwnedStreamsKeepTheirPlaceWhenMoved)
	{
		OutFileStreamStoreMemory out(true);
		out.WriteInt(1);
		out.WriteData("small");
		out.WriteInt(2);
		OutFileStreamStoreMemory moved(std::move(out));
		moved.WriteInt(3);

		InFileStreamStore store(moved.TakeData());
		EXPECT_EQ(store.ReadInt(), 1);
		InFileStreamStore block = store.ReadSubStream();
		InFileStreamStore movedStore(std::move(store));
		EXPECT_EQ(movedStore.ReadInt(), 2);
		EXPECT_FALSE(store.HasData());

		InFileStreamStore movedBlock;
		movedBlock = std::move(block);
		EXPECT_TRUE(movedBlock.IsDebug());
		EXPECT_EQ(movedBlock.GetRemaining().Std(), "small");
		EXPECT_EQ(movedStore.ReadInt(), 3);
	}

	namespace
	{
		class FileStreamFileTest : public ::testing::Test
		{
		protected:
			std::u16string at(const char* relative) const { return fromFsPath(m_temp / relative); }
			std::size_t entryCount() const
			{
				return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_temp.Path()), std::filesystem::directory_iterator()));
			}

			test::TempDir m_temp;
		};
	}

	TEST_F(FileStreamFileTest, FileStoresWriteAndReadBack)
	{
		{
			OutFileStreamStoreFile out(at("data.bin"), true);
			writeWorkedExample(out);
			out.Close();
		}
		EXPECT_EQ(test::readFileBytes(m_temp / "data.bin"), hex(debugExample));

		for (int kind = 0; kind < 2; ++kind)
		{
			InFileStreamStore loaded;
			InFileStreamMapped mapped;
			InFileStream& in = kind == 0 ? static_cast<InFileStream&>(loaded = InFileStreamStore(at("data.bin")))
										 : static_cast<InFileStream&>(mapped = InFileStreamMapped(at("data.bin")));
			EXPECT_TRUE(in.IsDebug());
			EXPECT_EQ(in.ReadInt(), 7);
			EXPECT_EQ(in.ReadByte(), 42);
			EXPECT_EQ(in.ReadString(), "ab");
		}

		// Closing by going out of scope writes the file as well.
		{
			OutFileStreamStoreFile out(at("data.bin"), false);
			writeWorkedExample(out);
		}
		EXPECT_EQ(test::readFileBytes(m_temp / "data.bin"), hex(plainExample));
		EXPECT_EQ(entryCount(), 1u);
	}

	TEST_F(FileStreamFileTest, LongOutputPathsAreUsedWhole)
	{
		std::string relative;
		while (relative.size() < 300)
			relative += std::string(49, 'z') + "/";
		std::filesystem::create_directories(m_temp / relative);
		relative += "data.bin";
		OutFileStreamStoreFile out(at(relative.c_str()), false);
		out.WriteInt(5);
		out.Close();
		EXPECT_EQ(test::readFileBytes(m_temp / relative), hex("A1 FC 26 61 01 00 00 00 00 05 00 00 00"));
	}

	TEST_F(FileStreamFileTest, OpenFailureIsAFileException)
	{
		expectFileError([&] { OutFileStreamStoreFile out(at("missing\\data.bin"), false); },
			"Failed to open file for saving. File '" + sys::toUtf8(at("missing\\data.bin")) + "'. Error: No such file or directory (2)");
	}

	TEST_F(FileStreamFileTest, AWriteBrokenOffByAnExceptionKeepsTheOldFile)
	{
		test::writeFileBytes(m_temp / "data.bin", "old");
		try
		{
			OutFileStreamStoreFile out(at("data.bin"), false);
			out.WriteInt(1);
			throw std::runtime_error("writer failed");
		}
		catch (const std::runtime_error&)
		{
		}
		EXPECT_EQ(test::readFileBytes(m_temp / "data.bin"), "old");
		EXPECT_EQ(entryCount(), 1u);
	}

	TEST_F(FileStreamFileTest, AFailedFlushIsReported)
	{
		test::writeFileBytes(m_temp / "data.bin", "old");
		std::string message;
		{
			OutFileStreamStoreFile out(at("data.bin"), false);
			const test::FileSizeLimit limit(100);
			ASSERT_TRUE(limit.IsActive());
			out.WriteBytes(std::string(50000, 'x'));
			try
			{
				out.Close();
			}
			catch (const FileException& error)
			{
				message = error.what();
			}
		}
		EXPECT_EQ(message.rfind("Failed to write file. File '" + sys::toUtf8(at("data.bin")) + "'. Error: ", 0), 0u) << message;
		EXPECT_EQ(test::readFileBytes(m_temp / "data.bin"), "old");
		EXPECT_EQ(entryCount(), 1u);
	}

	TEST_F(FileStreamFileTest, AFailedCloseInTheDestructorIsLogged)
	{
		test::SdkLogCapture log;
		std::filesystem::create_directories(m_temp / "gone");
		{
			OutFileStreamStoreFile out(at("gone\\data.bin"), false);
			// The folder vanishes before the file can be moved into place.
			std::filesystem::remove_all(m_temp / "gone");
		}
		ASSERT_EQ(log.Lines().size(), 1u);
		EXPECT_TRUE(log.Lines()[0].isError);
		EXPECT_EQ(log.Lines()[0].text.rfind("Failed to replace file. File '", 0), 0u) << log.Lines()[0].text;
	}
}
