#include "BlockWorld.h"
#include "tests/engine/Core/ModuleTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Asset2/Extentions.h"
#include "engine/Core/ModuleIO.h"
#include "engine/Core/ModuleInstance.h"
#include "engine/Core/TypeRegistry.h"
#include "sdk/File/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace vl;
using namespace vl::asset2;

namespace
{
	namespace fs = std::filesystem;
}

// The plug-in's asset type lives in the engine's registries until they go,
// so its library must stay loaded after its project unloads.
TEST(PluginAssetTest, APluginsAssetTypeOutlivesItsProject)
{
	test::TempDir temp;
	const fs::path plugin = temp / "Game" / "Plugins" / "VlTestAssets";
	fs::create_directories(temp / "Game" / "Data");
	fs::create_directories(plugin);
	test::writeFileBytes(plugin / "VlTestAssets.vplugin", "Plugin:\n\tVersion: 1\n\tExtentions:\n\t\tAssets2:\n\t\t\tData: not read\n");
	fs::copy_file(test::modules::testLibrary("VlTestAssets"), plugin / "VlTestAssets_x64_R.so");
	test::writeFileBytes(plugin / "Assets" / "Pearl.shell", "pearl");
	test::writeAssetFile(plugin / "Assets" / "Pearl.vasset2", "\tVersion: 4\n\tUID: 00000000000000F1\n\tType: TestPluginShell\n\tFile: Pearl.shell\n");

	test::LogCapture log;
	{
		test::EngineWorld world;
		sys::Pointer<core::ModuleInstance> instance;
		{
			file::WorkingDirectory inData(test::wide(temp / "Game" / "Data"));
			instance = core::ModuleIO(world.context).LoadFromFileData("Plugins:\n\t- VlTestAssets\n", u"../Plugins/");
		}
		ASSERT_EQ(instance->GetModules().Size(), 1u);
		const auto& extention = static_cast<const PluginExtention&>(*instance->GetModules()[0].GetExtentions()[0]);
		ASSERT_EQ(extention.GetHandler().GetAssets().Size(), 1u);
		const BaseAsset& pearl = *extention.GetHandler().GetAssets()[0];
		EXPECT_TRUE(pearl.IsLoaded());
		EXPECT_EQ(pearl.GetPath(), sys::WStringView(u"VlTestAssets\\"));
		EXPECT_TRUE(world.package.GetContext().registry->IsAssetType(core::TypeRegistry<core::Object>::GetType(u"TestPluginShell")));

		// The project unloads: the block goes, the library stays.
		instance.Clear();
		EXPECT_EQ(world.storage.GetAsset(0xF1), nullptr);
		EXPECT_TRUE(test::modules::isLoaded(plugin / "VlTestAssets_x64_R.so"));
	}
	// The engine's registries destroyed the plug-in's objects with its code in place.
	EXPECT_FALSE(log.Contains("TRACE VlTestAssets library closed"));
	EXPECT_FALSE(log.Contains("Error"));
}
