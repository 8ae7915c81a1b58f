#include "sdk/System/Registry.h"

#include "sdk/File/SystemPath.h"
#include "sdk/System/CommandLine.h"
#include "sdk/System/Format.h"
#include "sdk/System/ProjectLookup.h"
#include "sdk/System/Process.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/SystemFolders.h"
#include "tests/sdk/File/SdkLogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vl::sys
{
	namespace
	{
		using test::ScopedEnv;

		std::string registryHelperPath()
		{
			return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vl_test_sdk_system_helper").string();
		}

		class RegistryTest : public ::testing::Test
		{
		protected:
			std::filesystem::path SettingsFile() const { return m_temp / "config" / "Corvalane" / "Registry.yaml"; }

			test::TempDir m_temp;
			ScopedEnv m_config{"XDG_CONFIG_HOME", (m_temp / "config").c_str()};
		};

		void setArguments(std::initializer_list<const char*> arguments)
		{
			const std::vector<const char*> list(arguments);
			setCommandLineArguments(static_cast<int>(list.size()), list.data());
		}
	}

	TEST_F(RegistryTest, ValuesWrittenInOneProcessReadBackInAnother)
	{
		setSettingsValue(u"Player", u"LastBuild", u"C:\\Builds\\it's here");
		EXPECT_EQ(test::readFileBytes(SettingsFile()),
				  "Registry:\r\n\tVersion: 1\r\n\tSOFTWARE\\Corvalane\\Player:\r\n\t\tLastBuild: 'C:\\Builds\\it''s here'");
		std::string printed;
		ASSERT_TRUE(sysCall(format("{} get-setting Player LastBuild", registryHelperPath()), [&](StringView chunk) { printed.append(chunk.Data(), chunk.Size()); }));
		EXPECT_EQ(printed, "C:\\Builds\\it's here");

		ASSERT_TRUE(sysCall(format("{} set-setting Player Other \"second value\"", registryHelperPath())));
		EXPECT_EQ(getSettingsValue(u"Player", u"Other"), u"second value");
		EXPECT_EQ(getLastBuildFolder(), u"C:\\Builds\\it's here");
	}

	TEST_F(RegistryTest, OverwriteKeepsOtherValuesAndLongNamesStayWhole)
	{
		const std::u16string longName(300, u'n');
		const std::u16string longValue(2000, u'v');
		setSettingsValue(u"Player", u"LastBuild", u"first");
		setSettingsValue(u"Editor", longName, longValue);
		setSettingsValue(u"Player", u"LastBuild", u"second");
		setSettingsValue(u"Player", u"Empty", u"");
		test::SdkLogCapture capture;
		EXPECT_EQ(getLastBuildFolder(), u"second");
		EXPECT_EQ(getSettingsValue(u"Editor", longName), longValue);
		EXPECT_EQ(getSettingsValue(u"Editor", longName.substr(0, 255)), u"");
		EXPECT_EQ(getSettingsValue(u"Player", u"Empty"), u"");
		// Only the cut name was missing.
		EXPECT_EQ(capture.Lines().size(), 1u);
	}

	TEST_F(RegistryTest, MissingValueIsReportedWithTheNotFoundStatus)
	{
		test::SdkLogCapture capture;
		EXPECT_EQ(getLastBuildFolder(), u"");
		setSettingsValue(u"Player", u"Other", u"x");
		EXPECT_EQ(getLastBuildFolder(), u"");
		ASSERT_EQ(capture.Lines().size(), 2u);
		for (const test::SdkLogLine& line : capture.Lines())
		{
			EXPECT_TRUE(line.isError);
			EXPECT_EQ(line.text, "Failed to retrieve value of registry key 'SOFTWARE\\Corvalane\\Player' (error: 2).");
		}
	}

	TEST_F(RegistryTest, UnreadableDocumentIsReportedAndNeverOverwritten)
	{
		std::filesystem::create_directories(SettingsFile().parent_path());
		const std::string foreign = "Registry:\r\n\tVersion: 1\r\n\tSOFTWARE\\Corvalane\\Player:\r\n\t\tLastBuild: unquoted";
		test::writeFileBytes(SettingsFile(), foreign);
		test::SdkLogCapture capture;
		EXPECT_EQ(getLastBuildFolder(), u"");
		setSettingsValue(u"Player", u"LastBuild", u"x");
		EXPECT_EQ(test::readFileBytes(SettingsFile()), foreign);
		ASSERT_EQ(capture.Lines().size(), 2u);
		EXPECT_NE(capture.Lines()[0].text.find("Failed to retrieve value of registry key 'SOFTWARE\\Corvalane\\Player'"), std::string::npos);
		EXPECT_NE(capture.Lines()[1].text.find("cannot be read"), std::string::npos);
	}

	TEST_F(RegistryTest, TextsThatWouldBreakTheDocumentAreRefused)
	{
		setSettingsValue(u"Player", u"LastBuild", u"kept");
		test::SdkLogCapture capture;
		setSettingsValue(u"Player", u"LastBuild", u"two\nlines");
		setSettingsValue(u"Player", u"Key: value", u"x");
		EXPECT_EQ(capture.Lines().size(), 2u);
		EXPECT_EQ(getLastBuildFolder(), u"kept");
	}

	TEST_F(RegistryTest, MachineValuesComeFromTheSystem)
	{
		const ScopedEnv layout("XKB_DEFAULT_LAYOUT", "de");
		test::SdkLogCapture capture;
		EXPECT_EQ(getRegistryValue(false, u"SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\00000407", u"Layout Text"), u"de");
		const std::u16string product = getRegistryValue(false, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"ProductName");
		EXPECT_FALSE(product.empty());
		EXPECT_TRUE(capture.Lines().empty());
		EXPECT_EQ(getRegistryValue(false, u"SOFTWARE\\Other", u"Value"), u"");
		ASSERT_EQ(capture.Lines().size(), 1u);
		EXPECT_EQ(capture.Lines()[0].text, "Failed to retrieve value of registry key 'SOFTWARE\\Other' (error: 2).");
	}

	TEST_F(RegistryTest, ProjectLookupNeedsExactlyOneArgument)
	{
		test::SdkLogCapture capture;
		setArguments({"player"});
		EXPECT_FALSE(findProjectFile());
		setArguments({"player", "FROM_SOLUTION", "more"});
		EXPECT_FALSE(findProjectFile());
		EXPECT_TRUE(capture.Lines().empty());
		setCommandLineArguments(0, nullptr);
	}

	TEST_F(RegistryTest, FromSolutionGivesTheStoredFolderAndNothingWithoutOne)
	{
		test::SdkLogCapture capture;
		setArguments({"player", "FROM_SOLUTION"});
		EXPECT_FALSE(findProjectFile());
		EXPECT_EQ(capture.Lines().size(), 1u);
		setSettingsValue(u"Player", u"LastBuild", u"");
		EXPECT_FALSE(findProjectFile());
		setSettingsValue(u"Player", u"LastBuild", u"C:\\Builds\\Sample");
		EXPECT_EQ(findProjectFile(), std::optional<std::u16string>(u"C:\\Builds\\Sample"));
		// Any other spelling names a folder.
		setArguments({"player", "from_solution"});
		EXPECT_THROW(findProjectFile(), std::filesystem::filesystem_error);
		setCommandLineArguments(0, nullptr);
	}

	TEST_F(RegistryTest, ProjectLookupFindsTheNewestProjectFileAtAnyDepth)
	{
		const std::filesystem::path root = m_temp / "games";
		const auto makeFile = [](const std::filesystem::path& path, int ageSeconds)
		{
			std::filesystem::create_directories(path.parent_path());
			test::writeFileBytes(path, "x");
			std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
		};
		makeFile(root / "Old" / "Old.vlgame", 500);
		makeFile(root / "Deep" / "er" / "New.vlgame", 100);
		makeFile(root / "Case" / "Newest.VLGAME", 1);
		makeFile(root / "Other" / "Newest.vlgame.bak", 1);
		std::filesystem::create_directories(root / "Folder.vlgame");
		const std::string rootText = root.string();
		setArguments({"player", rootText.c_str()});
		const std::optional<std::u16string> found = findProjectFile();
		ASSERT_TRUE(found);
		EXPECT_EQ(*found, file::fromFsPath(root / "Deep" / "er"));

		const std::string emptyText = (m_temp / "config").string();
		std::filesystem::create_directories(m_temp / "config");
		setArguments({"player", emptyText.c_str()});
		EXPECT_FALSE(findProjectFile());
		setCommandLineArguments(0, nullptr);
	}

	TEST_F(RegistryTest, DocumentsFolderFollowsTheXdgSettings)
	{
		const std::string home = (m_temp / "home").string();
		const ScopedEnv homeEnv("HOME", home.c_str());
		{
			const ScopedEnv documents("XDG_DOCUMENTS_DIR", "/data/My Documents");
			EXPECT_EQ(getKnownFolderPath(KnownFolder::Documents), u"\\data\\My Documents\\");
		}
		const ScopedEnv noDocuments("XDG_DOCUMENTS_DIR", nullptr);
		EXPECT_EQ(getKnownFolderPath(KnownFolder::Documents), file::fromSystemPath(home + "/Documents\\"));
		std::filesystem::create_directories(m_temp / "config");
		test::writeFileBytes(m_temp / "config" / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
		EXPECT_EQ(getKnownFolderPath(KnownFolder::Documents), file::fromSystemPath(home + "/Dokumente\\"));
		EXPECT_EQ(getKnownFolderPath(KnownFolder::RoamingAppData), file::fromSystemPath((m_temp / "config").string() + "\\"));
	}

	TEST(SystemFoldersTest, ExecutablePathNamesTheRunningProgram)
	{
		const WStringView path = getExecutablePath();
		EXPECT_EQ(path, file::fromFsPath(std::filesystem::read_symlink("/proc/self/exe")));
		EXPECT_NE(path.Back(), u'\\');
		EXPECT_EQ(getExecutableName(), u"test_sdk_system");
		EXPECT_EQ(getDocumentsFolder().Back(), u'\\');
	}
}
