#include "ClassTestSupport.h"

#include "engine/Asset2/Registry.h"
#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::event::test
{
	namespace
	{
		class EventAssetTest : public ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				if (!core::BaseTypeRegistry::TypeIdFromString(u"Int").IsValid())
					core::BaseTypeRegistry::RegisterType(u"Int", core::TypeId(core::VariableType::Int));
			}

			// A class text with one static variable and an empty main unit.
			static constexpr const char* EVENT_ASSET_TEXT = "Event:\n  Variables:\n    Ripe:\n      Visibility: Public\n      Type: Int\n"
															"      Value: 3\n      Properties: [IsStatic]\n  Main:\n    UID: 1\n  Static:\n    UID: 2\n";

			static sys::SharedPtr<EventAsset> MakeAsset(std::u16string name, std::uint64_t uid)
			{
				sys::SharedPtr<EventAsset> asset(new EventAsset());
				asset->GetAssetData().Setup(name, name + u".event", u"Game\\Scripts\\" + name + u".event");
				asset->SetUID(uid);
				return asset;
			}

			IO m_io;
			EventAssetIO m_assetIO{m_io};
			const asset2::BaseAssetIO& m_base = m_assetIO;
		};
	}

	TEST_F(EventAssetTest, TypeIsRegisteredWithItsDeclarationAndExtension)
	{
		const asset2::AssetDeclaration& declaration = EventAsset::GetStaticDeclaration();
		EXPECT_EQ(declaration.GetName(), u"Event");
		ASSERT_EQ(declaration.GetEntries().Size(), 1u);
		EXPECT_EQ(declaration.GetEntries()[0].GetName(), u"Base");
		EXPECT_EQ(declaration.GetEntries()[0].GetFlags(), 1u);
		EXPECT_EQ(declaration.GetEntries()[0].GetTypeId(), core::TypeId(core::VariableType::Object, EventAsset::GetStaticType()));
		EXPECT_FALSE(declaration.ExcludeFromBuild() || declaration.IsImplicitelyIncluded());

		Package package;
		asset2::Storage storage{asset2::Storage::CreateDelegate()};
		asset2::Registry registry{storage};
		package.OnRegisterAssets2(registry);
		EXPECT_TRUE(registry.IsAssetType(EventAsset::GetStaticType()));
		EXPECT_EQ(registry.GetDefaultExtention(EventAsset::GetStaticType()), u"event");
		EXPECT_TRUE(registry.GetTypesByCategory().contains(u"Engine\\Event"));
	}

	TEST_F(EventAssetTest, PreparingTwiceKeepsOneClassAndUnloadingDeletesIt)
	{
		sys::SharedPtr<EventAsset> asset = MakeAsset(u"Orchard", 0xE1);
		m_base.UnloadAsset(*asset);
		EXPECT_EQ(asset->TryGetInstance(), nullptr);

		m_base.PreLoadAsset(*asset, nullptr);
		m_base.PreLoadAsset(*asset, nullptr);
		ASSERT_NE(asset->TryGetInstance(), nullptr);
		EXPECT_EQ(Registry::TryGetInstanceByAssetUID(0xE1), asset->TryGetInstance());
		EXPECT_FALSE(asset->GetInstance().HasOwner());
		int filed = 0;
		for (const Instance* instance : Registry::EnumInstancesOfBlock(u"Game"))
			filed += instance->GetAssetUID() == 0xE1 ? 1 : 0;
		EXPECT_EQ(filed, 1);

		// A class unloaded before its bodies were read leaves nothing pending.
		m_base.LoadAsset(*asset, nullptr, EVENT_ASSET_TEXT);
		EXPECT_TRUE(m_io.HasPendingLoad(asset->GetInstance()));
		m_base.UnloadAsset(*asset);
		EXPECT_EQ(asset->TryGetInstance(), nullptr);
		EXPECT_EQ(Registry::TryGetInstanceByAssetUID(0xE1), nullptr);
		m_io.HandleFinishLoading();
	}

	TEST_F(EventAssetTest, LoadsFromTextAndFromTheBuiltForm)
	{
		sys::SharedPtr<EventAsset> source = MakeAsset(u"Pear", 0xE2);
		m_base.PreLoadAsset(*source, nullptr);
		m_base.LoadAsset(*source, nullptr, EVENT_ASSET_TEXT);
		m_io.HandleFinishLoading();
		ASSERT_NE(source->GetInstance().GetVariable(u"Ripe"), nullptr);
		EXPECT_EQ(source->GetInstance().GetMainExecutionUnit().GetUID(), 1u);
		const std::optional<std::string> text = m_base.SaveAsset(*source);
		ASSERT_TRUE(text.has_value());
		EXPECT_NE(text->find("Ripe:"), std::string::npos);

		file::OutFileStreamStoreMemory store(false);
		const std::size_t header = store.GetData().Size();
		m_base.SaveAssetBinary(*source, store);
		const std::string bytes = store.TakeData().substr(header);
		m_base.UnloadAsset(*source);

		sys::SharedPtr<EventAsset> built = MakeAsset(u"Pear", 0xE3);
		m_base.PreLoadAsset(*built, nullptr);
		file::InFileStream stream(sys::StringView(bytes), false);
		m_base.LoadAssetBinary(*built, nullptr, stream);
		const Variable* ripe = built->GetInstance().GetVariable(u"Ripe");
		ASSERT_NE(ripe, nullptr);
		EXPECT_TRUE(ripe->IsStatic());
		ASSERT_NE(ripe->GetVariable().TryGetValue<std::int32_t>(), nullptr);
		EXPECT_EQ(*ripe->GetVariable().TryGetValue<std::int32_t>(), 3);
		EXPECT_FALSE(m_io.HasPendingLoad(built->GetInstance()));
		m_base.UnloadAsset(*built);
	}

	TEST_F(EventAssetTest, RefusedDataLeavesTheAssetWithoutAClass)
	{
		sys::SharedPtr<EventAsset> asset = MakeAsset(u"Broken", 0xE4);
		m_base.PreLoadAsset(*asset, nullptr);
		try
		{
			m_base.LoadAsset(*asset, nullptr, "Event:\n  Main: 3\n");
			ADD_FAILURE() << "not refused";
		}
		catch (const file::FileException& error)
		{
			EXPECT_NE(std::string(error.what()).find("Game\\Scripts\\Broken.event"), std::string::npos) << error.what();
		}
		EXPECT_EQ(asset->TryGetInstance(), nullptr);
		EXPECT_EQ(Registry::TryGetInstanceByAssetUID(0xE4), nullptr);

		m_base.PreLoadAsset(*asset, nullptr);
		const std::string cut(3, '\0');
		file::InFileStream stream(sys::StringView(cut), false);
		EXPECT_THROW(m_base.LoadAssetBinary(*asset, nullptr, stream), file::FileException);
		EXPECT_EQ(asset->TryGetInstance(), nullptr);
	}
}
