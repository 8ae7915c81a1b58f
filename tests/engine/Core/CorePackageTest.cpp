#include "GameTimeTestSupport.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/GameExtention.h"
#include "engine/System/SystemScriptFunctions.h"
#include "sdk/File/Path.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace vl::core
{
	TEST(CorePackageTest, RegistersTheBaseValueTypesAndClassUsage)
	{
		Package package(platform::Instance::GetCurrent());
		package.OnRegisterTypes(BaseContext());
		const std::pair<const char16_t*, VariableType> types[] = {{u"Bool", VariableType::Bool}, {u"Float", VariableType::Float},
			{u"Int", VariableType::Int}, {u"String", VariableType::String}, {u"Byte", VariableType::Byte}};
		for (const auto& [name, type] : types)
		{
			const TypeId id = BaseTypeRegistry::TypeIdFromString(name);
			EXPECT_EQ(id, TypeId(type)) << sys::narrowString(name);
			EXPECT_EQ(id.GetId(), 255u);
			EXPECT_FALSE(id.IsArray());
		}
		EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"ClassUsage"), EnumHelper<ClassUsage>::GetTypeId());
		const std::uint8_t usage = EnumHelper<ClassUsage>::GetStaticType();
		const auto values = EnumRegistry::GetEnumValues(usage);
		ASSERT_EQ(values.Size(), 3u);
		const char16_t* names[] = {u"Default", u"Abstract", u"Final"};
		for (std::uint8_t i = 0; i < 3; ++i)
		{
			EXPECT_EQ(values[i].ToInt(), i);
			EXPECT_EQ(EnumRegistry::GetEnumValueName(values[i]), sys::WStringView(names[i]));
		}
	}

	TEST(CorePackageTest, ContextReachesTheOwnedServicesAndThePluginFolderIsAbsolute)
	{
		Package package(platform::Instance::GetCurrent());
		Context& context = package.GetContext();
		ASSERT_NE(context.moduleManager, nullptr);
		ASSERT_NE(context.messageHandler, nullptr);
		ASSERT_NE(context.windowModule, nullptr);
		package.SetupDefaultModulesPath();
		const sys::WStringView folder = context.moduleManager->GetDefaultModulesPath();
		EXPECT_EQ(folder, sys::WStringView(file::getAbsolutePath(u"../Game/Plugins/")));
		EXPECT_TRUE(folder.EndsWith(u"\\Game\\Plugins\\")) << sys::toUtf8(folder);
	}

	TEST(CorePackageTest, AddsTheCoreExtentionsSystemsAndScriptFunctions)
	{
		test::RunningGame running;
		const game::GameManager& manager = running.gamePackage.GetContext().gameManager;
		const auto extentions = manager.GetExtentionDeclarations();
		ASSERT_EQ(extentions.Size(), 2u);
		EXPECT_EQ(extentions[0]->GetName(), sys::WStringView(u"Plugins"));
		EXPECT_EQ(extentions[1]->GetName(), sys::WStringView(u"GameTime"));
		EXPECT_EQ(manager.GetNumPreConstructionExtentions(), 1u);
		ASSERT_EQ(manager.GetSystemDeclarations().Size(), 1u);
		EXPECT_EQ(manager.GetSystemDeclarations()[0]->GetName(), sys::WStringView(u"GameTime"));
		const auto players = running.playerRegistry.GetSystemDeclarations();
		ASSERT_EQ(players.Size(), 1u);
		EXPECT_EQ(players[0]->GetName(), sys::WStringView(u"Window"));
		EXPECT_GE((TypeSupplier<player::BasePlayerSystem>::GetNumTypes()), 1u);

		// The script functions: the game time system's wait in the deferred
		// registrations, the system functions from the engine's set-up.
		RegisterStorage::ExecuteRegister();
		sys::registerSystemScriptFunctions();
		std::map<std::u16string, std::set<std::u16string>> byCategory;
		event::Registry::ForEachEntry(event::GLOBAL_SCOPE, [&](const event::RegistryEntry& entry)
			{ byCategory[entry.GetFilter().ToString()].insert(entry.GetName().ToString()); });
		EXPECT_EQ(byCategory[u"Application\\Core"],
			(std::set<std::u16string>{u"Wait", u"WaitPausable", u"WaitInterruptible", u"SkipFrame", u"ResetPlayedTime",
				u"SetSpeedIncreaseFactor", u"GetTimeStep", u"GetLeftTimeStep", u"GetPlayedTime", u"GetUpdatePlayedTime",
				u"SetUpdatePlayedTime"}));
		EXPECT_EQ(byCategory[u"Application\\System"],
			(std::set<std::u16string>{u"SeedRandomize", u"RandomInt", u"RandomFloat", u"RandomBool", u"RandomChance"}));
	}
}
