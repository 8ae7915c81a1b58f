#include "engine/Core/GameExtention.h"

#include "engine/Core/ModuleInstance.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "tests/engine/Core/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace vl;
using namespace vl::core;
using vl::test::modules::expectLines;

namespace
{
	namespace fs = std::filesystem;

	// A project under development with the good test plug-in, its working
	// directory set to the project's data folder as the project loader does.
	class PluginListTest : public ::testing::Test
	{
	protected:
		PluginListTest()
		{
			const fs::path plugin = m_temp / "Game" / "Plugins" / "VlTestGood";
			test::writeFileBytes(plugin / "VlTestGood.vplugin", "Plugin:\n\tVersion: 1\n\tExtentions: {}\n");
			fs::copy_file(test::modules::testLibrary("VlTestGood"), plugin / "VlTestGood_x64_R.so");
			fs::create_directories(m_temp / "Game" / "Data");
			m_data = file::WorkingDirectory(file::fromFsPath(m_temp / "Game" / "Data"), false, false);
			m_extention.onModulesLoaded.Bind([this](const ModuleInstance&) { ++m_emitted; });
		}

		test::TempDir m_temp;
		file::WorkingDirectory m_data;
		test::modules::LogLines m_log;
		test::modules::ModuleContext m_modules;
		GameExtention m_extention{m_modules.context};
		int m_emitted = 0;
	};

	TEST_F(PluginListTest, LoadingAgainUnloadsTheFirstSetOnlyAfterTheSecondIsLoaded)
	{
		const std::string list = "Plugins:\n\t- VlTestGood\n";
		m_extention.OnLoad(list);
		EXPECT_EQ(m_emitted, 1);
		const ModuleInstance* first = &m_extention.GetInstance();

		m_log.Clear();
		m_extention.OnLoad(list);
		EXPECT_EQ(m_emitted, 2);
		EXPECT_NE(&m_extention.GetInstance(), first);
		ASSERT_EQ(m_extention.GetInstance().GetModules().Size(), 1u);
		EXPECT_NE(m_extention.GetInstance().GetModules()[0].GetModule(), nullptr);
		// The library stays loaded for the new set: only one module goes.
		expectLines(m_log.With("TRACE VlTestGood"), {
			"Info: TRACE VlTestGood Register",
			"Info: TRACE VlTestGood deferred",
			"Info: TRACE VlTestGood OnPostLoad",
			"Info: TRACE VlTestGood module destroyed",
		});

		// OnUnload leaves the plug-ins loaded.
		m_extention.OnUnload();
		EXPECT_NE(m_extention.GetInstance().GetModules()[0].GetModule(), nullptr);
	}

	TEST_F(PluginListTest, NewProjectHasNoPluginsAndAPluginFolder)
	{
		fs::remove_all(m_temp / "Game" / "Plugins");
		m_extention.OnNew();
		EXPECT_EQ(m_extention.GetInstance().GetModules().Size(), 0u);
		EXPECT_TRUE(fs::is_directory(m_temp / "Game" / "Plugins"));
		EXPECT_EQ(m_emitted, 0);
		EXPECT_EQ(m_extention.OnSave(), "Plugins: []");
	}

	TEST_F(PluginListTest, BuiltFormRoundTripsThroughThePluginDataFolder)
	{
		m_extention.OnLoad("Plugins:\n\t- VlTestGood\n");
		file::OutFileStreamStoreMemory stream(false);
		{
			// The project loader works in the built game's folder.
			const file::WorkingDirectory game(file::fromFsPath(m_temp / "Game"), false, false);
			m_extention.OnSaveBinary(stream, BuildTarget{});
			EXPECT_TRUE(fs::exists(m_temp / "Game" / "Plugins" / "VlTestGood.vpak"));

			const std::string bytes = stream.TakeData();
			file::InFileStream input{sys::StringView(bytes)};
			m_log.Clear();
			m_extention.OnLoadBinary(input);
		}
		EXPECT_EQ(m_emitted, 2);
		ASSERT_EQ(m_extention.GetInstance().GetModules().Size(), 1u);
		EXPECT_EQ(m_extention.GetInstance().GetModules()[0].GetName(), u"VlTestGood");
		// The built form finds the library beside the binaries.
		EXPECT_NE(m_extention.GetInstance().GetModules()[0].GetModule(), nullptr);
		EXPECT_EQ(m_log.With("TRACE VlTestGood OnPostLoad").size(), 1u);
	}

	TEST(PluginListDeclarationTest, IsNamedPluginsAndKeepsItsOwnFile)
	{
		const game::GameExtentionDeclaration& declaration = GameExtention::GetStaticDeclaration();
		EXPECT_EQ(declaration.GetName(), u"Plugins");
		EXPECT_TRUE(declaration.SavesFiles());
		EXPECT_EQ(declaration.GetEntries().Size(), 0u);
	}
}
