#include "engine/Core/ModuleIO.h"

#include "engine/Core/ModuleInstance.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "tests/engine/Core/ModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::core;
using vl::test::modules::expectLines;

namespace
{
	namespace fs = std::filesystem;

	std::string description(const std::string& body)
	{
		return "Plugin:\n" + body;
	}

	// A built game's folder and a project under development in one temporary folder:
	//   Game/Plugins/            data files of the binary form, plug-in folders of the text form
	//   Game/Data/               working directory of the text form
	class ModuleIOTest : public ::testing::Test
	{
	protected:
		fs::path GameFolder() const { return m_temp / "Game"; }
		fs::path PluginFolder(const std::string& plugin) const { return GameFolder() / "Plugins" / plugin; }

		// A plug-in folder of the text form with its description and, when
		// given, a copy of a test library under the plug-in's name.
		void AddPlugin(const std::string& plugin, const std::string& descriptionText, const std::string& library = {})
		{
			test::writeFileBytes(PluginFolder(plugin) / (plugin + ".vplugin"), descriptionText);
			if (!library.empty())
				fs::copy_file(test::modules::testLibrary(library), PluginFolder(plugin) / (plugin + "_x64_R.so"));
		}

		sys::Pointer<ModuleInstance> LoadText(const std::string& list)
		{
			fs::create_directories(GameFolder() / "Data");
			const file::WorkingDirectory data(file::fromFsPath(GameFolder() / "Data"), false, false);
			return ModuleIO(m_modules.context).LoadFromFileData(list, u"../Plugins/");
		}

		// The project stream of the binary form with the plug-ins' data files,
		// written from storages without libraries whose extensions hold
		// "<name>-first" and "<name>-second".
		std::string SaveBinary(const std::vector<std::u16string>& names)
		{
			fs::create_directories(GameFolder());
			const file::WorkingDirectory game(file::fromFsPath(GameFolder()), false, false);
			ModuleInstance::Storages storages;
			for (const std::u16string& name : names)
			{
				const ModuleStorage& storage = m_modules.moduleManager.AddModule(m_modules.context, storages, name, {}, nullptr, nullptr);
				const std::string plugin = sys::toUtf8(name);
				static_cast<test::modules::FirstExtention&>(*storage.GetExtentions()[0]).Set(plugin, plugin + "-first");
				static_cast<test::modules::SecondExtention&>(*storage.GetExtentions()[1]).Set(plugin, plugin + "-second");
			}
			file::OutFileStreamStoreMemory stream(true);
			{
				const ModuleInstance instance(std::move(storages));
				ModuleIO(m_modules.context).SaveDataBinary(instance, stream, BuildTarget{});
			}
			m_log.Clear();
			return stream.TakeData();
		}

		sys::Pointer<ModuleInstance> LoadBinary(const std::string& projectStream)
		{
			const file::WorkingDirectory game(file::fromFsPath(GameFolder()), false, false);
			file::InFileStream stream{sys::StringView(projectStream)};
			return ModuleIO(m_modules.context).LoadFromFileDataBinary(stream, u"Plugins");
		}

		std::u16string AbsoluteFolder(const fs::path& folder) const
		{
			return file::makeFolderPath(file::getAbsolutePath(file::fromFsPath(folder)));
		}

		test::TempDir m_temp;
		test::modules::LogLines m_log;
		test::modules::ModuleContext m_modules;
	};

	const char* const NoBinding =
		"Warning: Dll for module 'VlTestNoCreate' has no game binding. (might be pure editor plugin, or be missing a correct "
		"CreateModule-function). Result: ...";

	TEST_F(ModuleIOTest, BinaryFormLoadsEveryPluginInCallOrderAndKeepsFailedOnesWithoutModule)
	{
		const std::string project = SaveBinary({u"VlTestGood", u"VlTestNoCreate", u"VlTestMissing"});
		sys::Pointer<ModuleInstance> instance = LoadBinary(project);

		expectLines(m_log.Lines(), {
			"Info: TRACE VlTestGood library loaded",
			"Info: Successfully loaded DLL for module 'VlTestGood'.",
			"Info: TRACE VlTestGood Register",
			"Info: TRACE VlTestGood deferred",
			"Info: TRACE First OnLoadBinary VlTestGood 'VlTestGood-first'",
			"Info: TRACE Second OnLoadBinary VlTestGood 'VlTestGood-second'",
			"Info: TRACE VlTestGood OnPostLoad",
			"Info: Successfully loaded DLL for module 'VlTestNoCreate'.",
			NoBinding,
			"Info: TRACE First OnLoadBinary VlTestNoCreate 'VlTestNoCreate-first'",
			"Info: TRACE Second OnLoadBinary VlTestNoCreate 'VlTestNoCreate-second'",
			"Error: Failed to load dll for module VlTestMissing from path 'VlTestMissing_x64_R.so'. Error: '...",
			"Info: TRACE First OnLoadBinary VlTestMissing 'VlTestMissing-first'",
			"Info: TRACE Second OnLoadBinary VlTestMissing 'VlTestMissing-second'",
		});

		const auto modules = instance->GetModules();
		ASSERT_EQ(modules.Size(), 3u);
		EXPECT_EQ(modules[0].GetName(), u"VlTestGood");
		EXPECT_NE(modules[0].GetModule(), nullptr);
		EXPECT_NE(modules[0].GetLibrary(), nullptr);
		EXPECT_TRUE(modules[0].GetPath().IsEmpty());
		for (const std::uint8_t failed : {1, 2})
		{
			EXPECT_EQ(modules[failed].GetModule(), nullptr);
			EXPECT_EQ(modules[failed].GetLibrary(), nullptr);
			EXPECT_EQ(modules[failed].GetExtentions().Size(), 2u);
		}
		EXPECT_EQ(modules[1].GetName(), u"VlTestNoCreate");
		EXPECT_EQ(modules[2].GetName(), u"VlTestMissing");

		// Unloading: every OnUnload first, then the storages from the last to
		// the first, and the library only after its module object is gone.
		m_log.Clear();
		instance.Clear();
		expectLines(m_log.With("TRACE"), {
			"Info: TRACE First OnUnload VlTestGood",
			"Info: TRACE Second OnUnload VlTestGood",
			"Info: TRACE First OnUnload VlTestNoCreate",
			"Info: TRACE Second OnUnload VlTestNoCreate",
			"Info: TRACE First OnUnload VlTestMissing",
			"Info: TRACE Second OnUnload VlTestMissing",
			"Info: TRACE Second destroyed VlTestMissing",
			"Info: TRACE First destroyed VlTestMissing",
			"Info: TRACE Second destroyed VlTestNoCreate",
			"Info: TRACE First destroyed VlTestNoCreate",
			"Info: TRACE Second destroyed VlTestGood",
			"Info: TRACE First destroyed VlTestGood",
			"Info: TRACE VlTestGood module destroyed",
			"Info: TRACE VlTestGood library closed",
		});
		EXPECT_FALSE(test::modules::isLoaded(test::modules::testLibrary("VlTestGood")));
		// Its handle was not kept, so nothing frees it.
		EXPECT_TRUE(test::modules::isLoaded(test::modules::testLibrary("VlTestNoCreate")));
	}

	TEST_F(ModuleIOTest, BinaryFormWithoutPluginsReadsNoDataFile)
	{
		// Count 0 and no "Plugins" folder at all.
		file::OutFileStreamStoreMemory stream(true);
		stream.WriteByte(0);
		fs::create_directories(GameFolder());
		const sys::Pointer<ModuleInstance> instance = LoadBinary(stream.TakeData());
		EXPECT_EQ(instance->GetModules().Size(), 0u);
		EXPECT_TRUE(m_log.With("TRACE").empty());
	}

	TEST_F(ModuleIOTest, BinaryFormFailsWholeWhenADataFileIsMissing)
	{
		const std::string project = SaveBinary({u"VlTestNoCreate", u"Lost"});
		fs::remove(GameFolder() / "Plugins" / "Lost.vpak");

		EXPECT_THROW(LoadBinary(project), file::FileException);
		// The plug-in loaded so far is destroyed without OnUnload; the missing
		// plug-in's library was never looked for.
		expectLines(m_log.With("TRACE"), {
			"Info: TRACE First OnLoadBinary VlTestNoCreate 'VlTestNoCreate-first'",
			"Info: TRACE Second OnLoadBinary VlTestNoCreate 'VlTestNoCreate-second'",
			"Info: TRACE Second destroyed VlTestNoCreate",
			"Info: TRACE First destroyed VlTestNoCreate",
		});
		EXPECT_TRUE(m_log.With("module Lost").empty());
	}

	TEST_F(ModuleIOTest, PluginNamesThatAreNoPlainFileNameLoadNoLibrary)
	{
		// Each name would reach a copy of the plug-in outside the binaries'
		// folder; its data file lies where the name points.
		fs::copy_file(test::modules::testLibrary("VlTestGood"), m_temp / "VlTestGood_x64_R.so");
		const std::u16string absolute = file::fromFsPath(m_temp / "VlTestGood");
		const std::string project = SaveBinary({u"../../VlTestGood", absolute});

		const sys::Pointer<ModuleInstance> instance = LoadBinary(project);
		expectLines(m_log.With("Error"), {
			"Error: Refused to load plugin '../../VlTestGood': a plugin is named by a plain file name.",
			"Error: Refused to load plugin '" + sys::toUtf8(absolute) + "': a plugin is named by a plain file name.",
		});
		for (const ModuleStorage& storage : instance->GetModules())
		{
			EXPECT_EQ(storage.GetModule(), nullptr);
			EXPECT_EQ(storage.GetLibrary(), nullptr);
		}
		// Neither a data file nor a library is looked for where such a name points.
		EXPECT_TRUE(m_log.With("OnLoadBinary").empty());
		EXPECT_FALSE(test::modules::isLoaded(m_temp / "VlTestGood_x64_R.so"));
	}

	TEST_F(ModuleIOTest, TextFormLoadsEveryPluginInCallOrderAndKeepsFailedOnesWithoutModule)
	{
		AddPlugin("VlTestGood",
			description("\tVersion: 1\n\tExtentions:\n\t\tFirst:\n\t\t\tData: |\n\t\t\t\tgood text\n\t\tSecond:\n\t\t\tOther: 1\n"),
			"VlTestGood");
		AddPlugin("VlTestNoCreate",
			description("\tVersion: 2\n\tExtentions:\n\t\tSecond:\n\t\t\tData: |\n\t\t\t\tsecond text\n"), "VlTestNoCreate");
		AddPlugin("VlTestMissing", description("\tExtentions:\n\t\tFirst:\n\t\t\tData: plain\n"));

		sys::Pointer<ModuleInstance> instance = LoadText("Plugins:\n\t- VlTestGood\n\t- VlTestNoCreate\n\t- VlTestMissing\n");

		const std::u16string missingFolder = AbsoluteFolder(PluginFolder("VlTestMissing"));
		expectLines(m_log.Lines(), {
			"Info: Loading plugin 'VlTestGood' from config.",
			"Info: TRACE VlTestGood library loaded",
			"Info: Successfully loaded DLL for module 'VlTestGood'.",
			"Info: TRACE VlTestGood Register",
			"Info: TRACE VlTestGood deferred",
			"Info: TRACE First OnLoad VlTestGood 'good text\n'",
			// An entry without "Data" gives the empty text.
			"Info: TRACE Second OnLoad VlTestGood ''",
			"Info: TRACE VlTestGood OnPostLoad",
			"Info: Loading plugin 'VlTestNoCreate' from config.",
			"Warning: Unknown plugin version 2. Supported: (1)",
			"Info: Successfully loaded DLL for module 'VlTestNoCreate'.",
			NoBinding,
			"Info: TRACE First OnLoad VlTestNoCreate ''",
			"Info: TRACE Second OnLoad VlTestNoCreate 'second text\n'",
			"Info: Loading plugin 'VlTestMissing' from config.",
			"Error: Failed to load dll for module VlTestMissing from path '" + sys::toUtf8(missingFolder) +
				"VlTestMissing_x64_R.so'. Error: '...",
			// "Data" that is no literal text gives the empty text too.
			"Info: TRACE First OnLoad VlTestMissing ''",
			"Info: TRACE Second OnLoad VlTestMissing ''",
		});

		const auto modules = instance->GetModules();
		ASSERT_EQ(modules.Size(), 3u);
		EXPECT_NE(modules[0].GetModule(), nullptr);
		EXPECT_EQ(modules[0].GetPath(), AbsoluteFolder(PluginFolder("VlTestGood")));
		EXPECT_EQ(modules[1].GetModule(), nullptr);
		EXPECT_EQ(modules[2].GetModule(), nullptr);
		EXPECT_EQ(modules[2].GetPath(), missingFolder);

		m_log.Clear();
		instance.Clear();
		const std::vector<std::string> lines = m_log.With("TRACE VlTestGood");
		expectLines(lines, {"Info: TRACE VlTestGood module destroyed", "Info: TRACE VlTestGood library closed"});
		EXPECT_FALSE(test::modules::isLoaded(PluginFolder("VlTestGood") / "VlTestGood_x64_R.so"));
	}

	TEST_F(ModuleIOTest, TextFormLooksForDescriptionsInTheBaseThenTheAdditionalPaths)
	{
		const fs::path extraA = m_temp / "ExtraA";
		const fs::path extraB = m_temp / "ExtraB";
		fs::create_directories(extraA);
		test::writeFileBytes(extraB / "Elsewhere" / "Elsewhere.vplugin",
			description("\tExtentions:\n\t\tFirst:\n\t\t\tData: |\n\t\t\t\tfound\n"));
		ModuleManager::ModulePaths paths;
		paths.EmplaceBack(AbsoluteFolder(extraA));
		paths.EmplaceBack(AbsoluteFolder(extraB));
		m_modules.moduleManager.SetAdditionalModulePaths(std::move(paths));
		m_modules.moduleManager.SetDefaultModulesPath(AbsoluteFolder(m_temp / "Default"));
		// The module registers before the missing "Extentions" is noticed.
		AddPlugin("Unfinished", description("\tVersion: 1\n"), "VlTestGood");

		sys::Pointer<ModuleInstance> instance = LoadText("Plugins:\n\t- Elsewhere\n\t- Nowhere\n\t- Unfinished\n");

		const auto modules = instance->GetModules();
		ASSERT_EQ(modules.Size(), 2u);
		EXPECT_EQ(modules[0].GetName(), u"Elsewhere");
		EXPECT_EQ(modules[0].GetPath(), AbsoluteFolder(extraB / "Elsewhere"));
		EXPECT_EQ(modules[1].GetName(), u"Unfinished");
		EXPECT_NE(modules[1].GetModule(), nullptr);
		// Whether the SDK's own warning about the missing folder reaches this
		// log depends on the engine's log hook, which other suites install.
		expectLines(m_log.With("Warning: Failed to load config file"), {
			"Warning: Failed to load config file for plugin 'Nowhere'.",
			"Warning: Failed to load config file for plugin 'Unfinished'.",
		});
		EXPECT_EQ(m_log.With("First OnLoad Elsewhere 'found\n'").size(), 1u);
		EXPECT_EQ(m_log.With("TRACE VlTestGood Register").size(), 1u);
		EXPECT_TRUE(m_log.With("OnLoad Unfinished").empty());
		EXPECT_TRUE(m_log.With("OnPostLoad").empty());
	}

	TEST_F(ModuleIOTest, TextFormRefusesListsItCannotHold)
	{
		std::string tooLong = "Plugins:\n";
		for (int i = 0; i < 256; ++i)
			tooLong += "\t- Plugin" + std::to_string(i) + "\n";
		for (const std::string& list : {std::string("Other:\n\t- VlTestGood\n"), std::string("Plugins: VlTestGood\n"), tooLong})
		{
			EXPECT_THROW(LoadText(list), file::FileException) << list.substr(0, 40);
			EXPECT_TRUE(m_log.With("Loading plugin").empty());
		}
	}

	TEST_F(ModuleIOTest, SavedTextFormLoadsTheSameData)
	{
		AddPlugin("VlTestGood", description("\tExtentions:\n\t\tFirst:\n\t\t\tData: |\n\t\t\t\tline one\n\t\t\t\tline two\n"), "VlTestGood");
		sys::Pointer<ModuleInstance> instance = LoadText("Plugins:\n\t- VlTestGood\n");

		const std::string list = ModuleIO(m_modules.context).SaveData(*instance);
		EXPECT_EQ(list, "Plugins:\n\t- VlTestGood");
		instance.Clear();

		const std::string written = test::readFileBytes(PluginFolder("VlTestGood") / "VlTestGood.vplugin");
		EXPECT_NE(written.find("Version: 1"), std::string::npos) << written;

		m_log.Clear();
		instance = LoadText(list);
		expectLines(m_log.With("OnLoad"), {
			"Info: TRACE First OnLoad VlTestGood 'line one\nline two\n'",
			"Info: TRACE Second OnLoad VlTestGood ''",
		});
	}
}
