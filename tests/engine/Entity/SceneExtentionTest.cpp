// The entity part of a scene in its text form: references for every UID
// of the document, the saved world with names that outlive the document.

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "tests/engine/Entity/EntityTestSupport.h"

#include <gtest/gtest.h>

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
