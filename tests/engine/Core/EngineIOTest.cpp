#include "engine/Core/BaseContext.h"
#include "engine/Core/EngineIO.h"
#include "engine/System/Compression.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vl::core;
using vl::sys::WStringView;

namespace
{
	std::vector<std::string> s_events;

	// Reads one Int and one wide string as its part of the engine data.
	class RecordingExtention : public EngineExtention<RecordingExtention>
	{
	public:
		explicit RecordingExtention(std::string name) : m_name(std::move(name)) {}
		~RecordingExtention() override { s_events.push_back("delete " + m_name); }

		void Load() override
		{
			s_events.push_back("load " + m_name + " in " + std::filesystem::current_path().filename().string());
			if (m_name == "broken")
				throw std::runtime_error("broken extension");
		}
		void Save() override { s_events.push_back("save " + m_name); }
		void LoadBinary(vl::file::InFileStream& stream) override
		{
			const std::int32_t number = stream.ReadInt();
			const std::u16string text = stream.ReadWideString();
			s_events.push_back("binary " + m_name + " " + std::to_string(number) + " " + vl::sys::narrowString(text));
		}
		void SaveBinary(vl::file::OutFileStream&) override {}

	private:
		std::string m_name;
	};

	// Writes an engine data package: the stored count (debug streams only),
	// then each part as an Int and a wide string.
	std::u16string writeEngineData(const vl::test::TempDir& folder, bool debug, std::uint8_t storedCount,
								   const std::vector<std::pair<std::int32_t, std::u16string>>& parts)
	{
		vl::file::OutFileStreamStoreMemory store(debug);
		store.WriteCustomValueCheck(storedCount);
		for (const auto& [number, text] : parts)
		{
			store.WriteInt(number);
			store.WriteWideString(text);
		}
		const std::u16string path = (folder.Path() / "EngineData.vpak").u16string();
		vl::sys::Compression::Compress(store, path);
		return path;
	}

	class EngineIOTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			s_events.clear();
			m_io.AddExtention(u"Assets2", vl::sys::Pointer<RecordingExtention>(new RecordingExtention("assets")));
			m_io.AddExtention(u"Other", vl::sys::Pointer<RecordingExtention>(new RecordingExtention("other")));
		}

		vl::test::TempDir m_folder;
		EngineIO m_io;
	};
}

TEST_F(EngineIOTest, DebugEngineDataIsReadPartByPartInRegistrationOrder)
{
	const std::u16string path = writeEngineData(m_folder, true, 2, {{7, u"engine block"}, {-3, u"second part"}});
	m_io.LoadBinary(path);
	EXPECT_EQ(s_events, (std::vector<std::string>{"binary assets 7 engine block", "binary other -3 second part"}));
	ASSERT_EQ(m_io.GetExtentions().Size(), 2);
	EXPECT_EQ(m_io.GetExtentions()[0].first, WStringView(u"Assets2"));
}

TEST_F(EngineIOTest, DebugEngineDataWithAnotherExtensionCountIsRejected)
{
	const std::u16string path = writeEngineData(m_folder, true, 1, {{7, u"engine block"}, {-3, u"second part"}});
	try
	{
		m_io.LoadBinary(path);
		FAIL() << "no error";
	}
	catch (const vl::file::FileException& error)
	{
		EXPECT_EQ(std::string(error.what()), "Failed to read file '" + vl::sys::toUtf8(path) + "': Invalid custom-stored valued.");
	}
	EXPECT_TRUE(s_events.empty()) << "no extension read anything";
}

TEST_F(EngineIOTest, PlainEngineDataCarriesNoCount)
{
	const std::u16string path = writeEngineData(m_folder, false, 9, {{1, u"a"}, {2, u"b"}});
	m_io.LoadBinary(path);
	EXPECT_EQ(s_events, (std::vector<std::string>{"binary assets 1 a", "binary other 2 b"}));
}

TEST_F(EngineIOTest, MissingEngineDataFailsWithTheMappedFileError)
{
	EXPECT_THROW(m_io.LoadBinary((m_folder.Path() / "Missing.vpak").u16string()), vl::file::MappedFileException);
	EXPECT_TRUE(s_events.empty());
}

TEST_F(EngineIOTest, TextFormIsReadInsideTheFolderAndTheFolderIsLeftAfterwards)
{
	const std::filesystem::path before = std::filesystem::current_path();
	const std::u16string folder = (m_folder.Path() / "EngineText").u16string();
	m_io.Load(folder);
	EXPECT_EQ(s_events, (std::vector<std::string>{"load assets in EngineText", "load other in EngineText"}));
	EXPECT_EQ(std::filesystem::current_path(), before);

	m_io.AddExtention(u"Broken", vl::sys::Pointer<RecordingExtention>(new RecordingExtention("broken")));
	EXPECT_THROW(m_io.Load(folder), std::runtime_error);
	EXPECT_EQ(std::filesystem::current_path(), before) << "restored on an exception too";

	s_events.clear();
	m_io.Save();
	EXPECT_EQ(s_events, (std::vector<std::string>{"save assets", "save other", "save broken"}));
}

TEST_F(EngineIOTest, ExtensionsAreDeletedLastToFirst)
{
	{
		EngineIO io;
		io.AddExtention(u"First", vl::sys::Pointer<RecordingExtention>(new RecordingExtention("first")));
		io.AddExtention(u"Second", vl::sys::Pointer<RecordingExtention>(new RecordingExtention("second")));
		BaseContext context;
		context.engineIO = &io;
		EXPECT_EQ(&impl::getEngineIOFromContext(context), &io);
	}
	EXPECT_EQ(s_events, (std::vector<std::string>{"delete second", "delete first"}));
}
