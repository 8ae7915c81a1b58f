// The entity part of a scene: references for every UID of the document,
// the saved world with names that outlive the document, the prefab
// sub-types from the scene block's pre-load on, and the built form.

#include "engine/Asset2/IO.h"
#include "engine/Asset2/Package.h"
#include "engine/Core/BaseContext.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Runtime/World.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Game/Scene.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "tests/support/LogCapture.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "tests/engine/Entity/CompositeTestSupport.h"
#include "tests/engine/Entity/EntityTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace vl;

namespace
{
	const char* const ENTITY_SCENE_TEXT = R"(World:
    UID: 12
    Entities:
        - UID: 3
          Name: Tower
          Children: [5]
          Composites:
              - Name: Gate
                UID: 8
                Composites:
                    - Name: Bolt
                      UID: 9
        - UID: 5
          Name: Flag
)";
}

TEST(EntitySceneExtentionTest, TextSceneLoadsReferencesWorldAndWritesItBack)
{
	ecs::SceneExtention extention;
	std::string saved;
	{
		const yaml::IO::LoadResult document = yaml::IO::LoadData(ENTITY_SCENE_TEXT);
		const yaml::MapNode& root = *document.root->As<yaml::MapNode>();
		extention.OnPreLoad(root);
		// Composite entries two levels down get their references too.
		for (int uid : {3, 5, 8, 9})
			EXPECT_NE(extention.GetReferenceSafe(uid), nullptr) << uid;
		EXPECT_EQ(extention.GetReferenceSafe(4), nullptr);
		ecs::EntityReference& tower = extention.GetReference(3);
		extention.OnLoad(root);
		ASSERT_NE(extention.GetEntity(3), nullptr);
		EXPECT_EQ(extention.GetEntity(3)->TryGetReference(), &tower);
	}
	EXPECT_EQ(extention.GetEntity(5)->GetName(), sys::WStringView(u"Flag"));
	EXPECT_EQ(extention.GetEntities().GetUID(), 12u);
	{
		yaml::OutDoc document(sys::makePointer<yaml::MapNode>());
		extention.OnSave(*document.Root()->As<yaml::MapNode>());
		saved = document.SaveData();
	}
	EXPECT_NE(saved.find("Children: [5]"), std::string::npos) << saved;

	extention.OnUnload();
	EXPECT_EQ(extention.GetEntity(3), nullptr);
	// The references stay for a later load of the same scene.
	EXPECT_NE(extention.GetReferenceSafe(3), nullptr);
}

TEST(EntitySceneExtentionTest, PreLoadRefusesAWorldWithoutItsRequiredKeys)
{
	for (const char* text : {"Other: 1\n", "World:\n    Entities: []\n"})
	{
		ecs::SceneExtention extention;
		const yaml::IO::LoadResult document = yaml::IO::LoadData(text);
		EXPECT_THROW(extention.OnPreLoad(*document.root->As<yaml::MapNode>()), file::FileException) << text;
	}
}

namespace
{
	// A scene with the entity extension alone, its asset IO from a package
	// of its own.
	class SubtypeScene
	{
	public:
		asset2::Package assets;
		core::BaseContext context;
		game::Scene scene{u"Town", u"Scenes/Town.vscene2"};
		ecs::SceneExtention* extention = nullptr;

		SubtypeScene()
		{
			context.asset2 = &assets.GetContext();
			scene.SetUID(0x7A);
			game::Scene::Extentions list;
			list.EmplaceBack(sys::makePointer<ecs::SceneExtention>(context));
			scene.SetExtentions(std::move(list));
			extention = static_cast<ecs::SceneExtention*>(scene.GetExtentions()[0].Get());
			extention->SetScene(scene);
		}
		~SubtypeScene() { scene.SetExtentions({}); }

		void PreLoadBlock(sys::WStringView uidText) { assets.GetContext().io->onBlockPreLoaded.Emit(u"Scene_" + uidText.ToString()); }
	};

	std::string subtypeSceneText(const ecs::Prefab& prefab)
	{
		const std::u16string uidText = prefab.GetUIDString();
		const std::string uid(uidText.begin(), uidText.end());
		return "World:\n    UID: 12\n    Entities:\n"
			   "        - UID: 3\n          Name: Crate\n          Prefab: " + uid + "\n"
			   "          Composites:\n              - Name: Lid\n                UID: 8\n"
			   "                Composites:\n                    - Name: Nail\n                      UID: 9\n"
			   "                      Prefab: " + uid + "\n"
			   "        - UID: 5\n          Name: Other\n          Prefab: " + uid + "\n"
			   "        - UID: 6\n          Name: Plain\n";
	}
}

TEST(EntitySceneExtentionTest, PrefabSubTypesFromTheBlockPreLoadUntilUnload)
{
	SubtypeScene s;
	const sys::SharedPtr<ecs::Prefab> crate = vl::test::ecs::makeTestPrefab(u"Crate");
	const std::uint16_t subType = crate->GetSubType();
	ASSERT_NE(subType, 0xFFFF);
	const std::string text = subtypeSceneText(*crate);
	const yaml::IO::LoadResult document = yaml::IO::LoadData(text);
	const yaml::MapNode& root = *document.root->As<yaml::MapNode>();

	s.extention->OnPreLoad(root);
	s.extention->OnBeginLoad();
	EXPECT_EQ(s.extention->GetReference(3).GetSubType(), 0xFFFF);
	// Another scene's block changes nothing.
	s.PreLoadBlock(u"00000000000000A1");
	EXPECT_EQ(s.extention->GetReference(3).GetSubType(), 0xFFFF);
	s.PreLoadBlock(s.scene.GetUIDString());
	// Two entries with one prefab, and a composite two levels down.
	for (int uid : {3, 5, 9})
		EXPECT_EQ(s.extention->GetReference(uid).GetSubType(), subType) << uid;
	EXPECT_EQ(s.extention->GetReference(6).GetSubType(), 0xFFFF);

	s.extention->OnLoad(root);
	ASSERT_NE(s.extention->GetEntity(3), nullptr);
	EXPECT_EQ(s.extention->GetEntity(3)->GetPrefab(), crate.Get());
	// A reference that stores nothing asks the scene's world.
	const sys::SharedPtr<ecs::EntityReference> asking(new ecs::EntityReference(5, &s.scene));
	EXPECT_EQ(asking->GetSubType(), subType);
	const sys::SharedPtr<ecs::EntityReference> plain(new ecs::EntityReference(6, &s.scene));
	EXPECT_EQ(plain->GetSubType(), 0xFFFF);
	const sys::SharedPtr<ecs::EntityReference> temporary(new ecs::EntityReference(-5, &s.scene));
	EXPECT_EQ(temporary->GetSubType(), 0xFFFF);

	s.extention->OnUnload();
	EXPECT_EQ(s.extention->GetReference(3).GetSubType(), 0xFFFF);
	EXPECT_EQ(asking->GetSubType(), 0xFFFF);
	// A later load of the same scene applies them again.
	s.extention->OnBeginLoad();
	s.PreLoadBlock(s.scene.GetUIDString());
	EXPECT_EQ(s.extention->GetReference(9).GetSubType(), subType);
}

TEST(EntitySceneExtentionTest, BuiltSceneCarriesReferencesPrefabsAndTheWorld)
{
	for (const bool debug : {false, true})
	{
		const sys::SharedPtr<ecs::Prefab> crate = vl::test::ecs::makeTestPrefab(u"Crate");
		std::string bytes;
		std::string savedText;
		{
			SubtypeScene source;
			const std::string text = subtypeSceneText(*crate);
			const yaml::IO::LoadResult document = yaml::IO::LoadData(text);
			source.extention->OnPreLoad(*document.root->As<yaml::MapNode>());
			source.extention->OnLoad(*document.root->As<yaml::MapNode>());
			std::ostringstream out;
			file::OutFileStream stream(out, debug);
			source.extention->OnPreSaveBinary(stream);
			source.extention->OnSaveBinary(stream);
			bytes = out.str();
			yaml::OutDoc saved(sys::makePointer<yaml::MapNode>());
			source.extention->OnSave(*saved.Root()->As<yaml::MapNode>());
			savedText = saved.SaveData();
		}

		SubtypeScene built;
		file::InFileStream stream(sys::StringView(bytes.data(), bytes.size()), debug);
		built.extention->OnPreLoadBinary(stream);
		for (int uid : {3, 5, 6})
			EXPECT_NE(built.extention->GetReferenceSafe(uid), nullptr) << uid;
		built.extention->OnBeginLoad();
		built.PreLoadBlock(built.scene.GetUIDString());
		EXPECT_EQ(built.extention->GetReference(5).GetSubType(), crate->GetSubType());
		built.extention->OnLoadBinary(stream);
		EXPECT_EQ(stream.GetPosition(), stream.GetSize());
		ASSERT_NE(built.extention->GetEntity(5), nullptr);
		EXPECT_EQ(built.extention->GetEntity(5)->TryGetReference(), &built.extention->GetReference(5));
		EXPECT_EQ(built.extention->GetEntity(6)->GetName(), sys::WStringView(u"Plain"));
		yaml::OutDoc saved(sys::makePointer<yaml::MapNode>());
		built.extention->OnSave(*saved.Root()->As<yaml::MapNode>());
		EXPECT_EQ(saved.SaveData(), savedText) << debug;
	}
}

TEST(EntitySceneExtentionTest, BuiltPreLoadBlockLeavesExcludedInstancesOutOrStops)
{
	const sys::SharedPtr<ecs::Prefab> crate = vl::test::ecs::makeTestPrefab(u"Crate");
	SubtypeScene source;
	const std::string text = subtypeSceneText(*crate);
	const yaml::IO::LoadResult document = yaml::IO::LoadData(text);
	source.extention->OnPreLoad(*document.root->As<yaml::MapNode>());
	source.extention->OnLoad(*document.root->As<yaml::MapNode>());
	crate->SetExcludeFromBuild(true);
	crate->SetRemoveInstancesIfExcluded(true);
	std::ostringstream out;
	file::OutFileStream stream(out, false);
	source.extention->OnPreSaveBinary(stream);
	const std::string bytes = out.str();
	file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), false);
	// Only Plain is left.
	EXPECT_EQ(in.ReadUInt(), 1u);
	EXPECT_EQ(in.ReadInt(), 6);

	crate->SetRemoveInstancesIfExcluded(false);
	test::LogCapture log;
	std::ostringstream failed;
	file::OutFileStream failing(failed, false);
	EXPECT_THROW(source.extention->OnPreSaveBinary(failing), VLBuildError);
	crate->SetExcludeFromBuild(false);
}

TEST(EntitySceneExtentionTest, PreLoadOfAWorldWithoutEntitiesIsACountOfZero)
{
	ecs::SceneExtention extention;
	std::ostringstream out;
	file::OutFileStream stream(out, false);
	extention.OnPreSaveBinary(stream);
	EXPECT_EQ(out.str(), std::string(4, '\0'));
}

TEST(EntitySceneExtentionTest, CompositeReferencesAskTheSceneWorldForTheirSubType)
{
	struct InstalledRegistry
	{
		ecs::CompositeRegistry registry;
		ecs::CompositeRegistry* pointer = &registry;
		ecs::CompositeRegistry* const* previous = ecs::impl::getCompositeRegistry();
		InstalledRegistry()
		{
			registry.RegisterComposite(vl::test::ecs::Gadget::Declaration());
			ecs::impl::setCompositeRegistry(&pointer);
		}
		~InstalledRegistry() { ecs::impl::setCompositeRegistry(previous); }
	} installed;
	SubtypeScene s;
	const yaml::IO::LoadResult document = yaml::IO::LoadData(R"(World:
    UID: 8
    Entities:
        - UID: 6
          Name: Plain
          Data:
              Composites:
                  Attached:
                      - Type: Gadget
                        UID: 4
)");
	const yaml::MapNode& root = *document.root->As<yaml::MapNode>();
	s.extention->OnPreLoad(root);
	s.extention->OnLoad(root);
	const ecs::CompositeReference gadget(4, s.extention->GetReference(6));
	const ecs::CompositeReference missing(5, s.extention->GetReference(6));
	// The test composite type reports the sub-type 7.
	EXPECT_EQ(gadget.GetSubType(), 7);
	EXPECT_EQ(missing.GetSubType(), 0xFFFF);
	s.extention->OnUnload();
	EXPECT_EQ(gadget.GetSubType(), 0xFFFF);
}
