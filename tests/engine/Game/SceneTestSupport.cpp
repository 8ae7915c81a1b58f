#include "tests/engine/Game/SceneTestSupport.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/Variable.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneLayer.h"
#include "engine/Math/MathTypes.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vl::test::game
{
	namespace
	{
		template <class Base, class Owner, class V>
		core::ReferenceAttributeEntry<Base>::AttributeTypeParam attribute(core::Variable&& defaultValue, V Owner::* member)
		{
			using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<Owner, V>>;
			return {core::BaseAttributeEntry::TypeParam(std::move(defaultValue)),
				sys::makePointer<core::AttributePolymorphicFunctions<Base, Inner>>(Inner(member))};
		}

		std::u16string textOf(const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::ValueNode* value = map.GetValueNode(key);
			return value ? value->GetValue().ToString() : u"<none>";
		}

		std::string sceneName(const vl::game::Scene* scene)
		{
			return scene ? sys::toUtf8(scene->GetName()) : "?";
		}
	}

	std::vector<std::string>& sceneEvents()
	{
		static std::vector<std::string> events;
		return events;
	}

	vl::game::SceneExtentionDeclaration Chest::GenerateDeclaration()
	{
		math::registerMathTypes();
		vl::game::SceneExtentionDeclaration::Entries entries;
		entries.EmplaceBack(u"Gold", attribute<vl::game::BaseSceneExtention>(core::Variable::FromValue(std::int32_t(0)), &Chest::m_gold));
		entries.EmplaceBack(u"Area", attribute<vl::game::BaseSceneExtention>(core::Variable::FromValue(math::Rect<int>{}), &Chest::m_area));
		return vl::game::SceneExtentionDeclaration(u"Chest", std::move(entries), false);
	}

	void Chest::Record(const char* call) const
	{
		sceneEvents().push_back(std::string("Chest ") + call + " " + sceneName(GetScene()));
	}

	void Chest::OnNew()
	{
		m_items = u"new";
		Record("OnNew");
	}

	void Chest::OnPreLoad(const yaml::MapNode&)
	{
		Record("OnPreLoad");
	}

	void Chest::OnBeginLoad()
	{
		Record("OnBeginLoad");
	}

	void Chest::OnLoad(const yaml::MapNode& map)
	{
		m_items = textOf(map, u"Items");
		Record("OnLoad");
	}

	void Chest::OnLoadBinary(file::InFileStream& stream)
	{
		m_items = stream.ReadWideString();
		Record("OnLoadBinary");
	}

	void Chest::OnPostLoadBinary(file::InFileStream& stream)
	{
		EXPECT_EQ(stream.ReadString(), "post");
	}

	void Chest::OnPostLoad()
	{
		Record("OnPostLoad");
	}

	void Chest::OnUnload()
	{
		m_items.clear();
		Record("OnUnload");
	}

	void Chest::OnSave(yaml::MapNode& map) const
	{
		map.AddValue(u"Items", m_items, yaml::Quotation::Single);
	}

	void Chest::OnSaveBinary(file::OutFileStream& stream) const
	{
		stream.WriteWideString(m_items);
	}

	void Chest::OnPostSaveBinary(file::OutFileStream& stream) const
	{
		stream.WriteString("post");
	}

	vl::game::SceneExtentionDeclaration Banner::GenerateDeclaration()
	{
		return vl::game::SceneExtentionDeclaration(u"Banner", {}, true);
	}

	void Banner::OnUnload()
	{
		sceneEvents().push_back("Banner OnUnload " + sceneName(GetScene()));
	}

	void Banner::OnSave(yaml::MapNode&) const
	{
		sceneEvents().push_back("Banner OnSave " + sceneName(GetScene()));
	}

	Tiles::Declaration Tiles::GenerateDeclaration()
	{
		Declaration::Entries entries;
		entries.EmplaceBack(u"Tint", attribute<vl::game::BaseSceneLayerExtention>(core::Variable::FromValue(std::int32_t(0)), &Tiles::m_tint));
		return Declaration(u"Tiles", std::move(entries));
	}

	void Tiles::OnLoad(const yaml::MapNode& map)
	{
		m_cells = textOf(map, u"Cells");
	}

	void Tiles::OnLoadBinary(file::InFileStream& stream)
	{
		m_cells = stream.ReadWideString();
	}

	void Tiles::OnUnload()
	{
		m_cells.clear();
		sceneEvents().push_back("Tiles OnUnload " + sys::toUtf8(GetLayer()->GetName()));
	}

	void Tiles::OnSave(yaml::MapNode& map) const
	{
		map.AddValue(u"Cells", m_cells, yaml::Quotation::Single);
	}

	void Tiles::OnSaveBinary(file::OutFileStream& stream) const
	{
		stream.WriteWideString(m_cells);
	}

	Lights::Declaration Lights::GenerateDeclaration()
	{
		return Declaration(u"Lights", {});
	}

	void Lights::OnUnload()
	{
		sceneEvents().push_back("Lights OnUnload " + sys::toUtf8(GetLayer()->GetName()));
	}

	void registerSceneTypes(const core::BaseContext& context)
	{
		Chest::Register(context);
		Banner::Register(context);
		Tiles::Register(context);
		Lights::Register(context);
	}

	std::string sceneDocument(const std::string& uid, int gold, const std::string& items, const std::vector<std::string>& layers,
		int version, bool keepLoaded)
	{
		std::string text = "Scene:\n\tVersion: " + std::to_string(version) + "\n";
		if (!uid.empty())
			text += "\tUID: " + uid + "\n";
		if (version != 1)
			text += std::string("\tKeepLoaded: ") + (keepLoaded ? "1" : "0") + "\n";
		text += "\tExtentions:\n\t\tBanner:\n\t\t\tAttributes: {}\n\t\tChest:\n\t\t\tAttributes:\n\t\t\t\tGold: " + std::to_string(gold) +
				"\n\t\t\tItems: '" + items + "'\n";
		text += "\tLayers:\n";
		for (const std::string& layer : layers)
		{
			const std::size_t colon = layer.find(':');
			text += "\t\t" + layer.substr(0, colon) + ":\n\t\t\tGlobalLayer: NULL\n\t\t\tIsSerializable: 1\n\t\t\tExtentions:\n";
			text += "\t\t\t\tTiles:\n\t\t\t\t\tAttributes: {Tint: 2}\n\t\t\t\t\tCells: '" + layer.substr(colon + 1) + "'\n";
		}
		return text;
	}

	void writeScene(const fs::path& folder, const std::string& document)
	{
		fs::create_directories(folder);
		writeFileBytes(folder / sys::toUtf8(vl::game::SceneIO::SCENE_FILE), document);
	}

	void expectSameScene(const vl::game::Scene& expected, const vl::game::Scene& actual)
	{
		EXPECT_EQ(expected.GetName(), actual.GetName());
		EXPECT_EQ(expected.GetUID(), actual.GetUID());
		EXPECT_EQ(expected.KeepLoaded(), actual.KeepLoaded());
		EXPECT_EQ(expected.IsLoaded(), actual.IsLoaded());

		ASSERT_EQ(expected.GetExtentions().Size(), actual.GetExtentions().Size());
		for (std::uint8_t i = 0; i < expected.GetExtentions().Size(); ++i)
		{
			const vl::game::BaseSceneExtention& wanted = *expected.GetExtentions()[i];
			const vl::game::BaseSceneExtention& found = *actual.GetExtentions()[i];
			ASSERT_EQ(wanted.GetDeclaration().GetName(), found.GetDeclaration().GetName());
			EXPECT_TRUE(wanted.GetDeclaration().AreEqual(wanted, found)) << sys::toUtf8(wanted.GetDeclaration().GetName());
		}
		EXPECT_EQ(find<Chest>(expected).m_items, find<Chest>(actual).m_items);

		ASSERT_EQ(expected.GetLayers().Size(), actual.GetLayers().Size());
		for (std::uint8_t i = 0; i < expected.GetLayers().Size(); ++i)
		{
			const vl::game::SceneLayer& wanted = *expected.GetLayers()[i].second;
			const vl::game::SceneLayer& found = *actual.GetLayers()[i].second;
			EXPECT_EQ(wanted.GetName(), found.GetName());
			EXPECT_EQ(found.GetOrder(), i);
			EXPECT_EQ(wanted.IsSerializable(), found.IsSerializable());
			EXPECT_EQ(wanted.GetGlobalLayerKey(), found.GetGlobalLayerKey());
			EXPECT_EQ(find<Tiles>(wanted).m_tint, find<Tiles>(found).m_tint);
			EXPECT_EQ(find<Tiles>(wanted).m_cells, find<Tiles>(found).m_cells);
		}
	}
}
