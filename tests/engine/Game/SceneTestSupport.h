#pragma once
// Shared pieces of the scene suites: two scene extensions and two layer
// extensions that keep a text each (in the scene document and in the
// package) and record their calls, with attributes of plain and structure
// types; helpers that write scene folders; and an engine context with the
// scene types registered in one fixed order.
//
// Type indices are process-wide, while every test context has a manager of
// its own: look extensions up with find(), which matches the dynamic type.

#include "engine/Game/BaseSceneExtention.h"
#include "engine/Game/BaseSceneLayerExtention.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneExtention.h"
#include "engine/Game/SceneLayerExtention.h"
#include "engine/Math/Rect.h"
#include "sdk/System/StringView.h"
#include "tests/engine/Game/GameTestSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vl::test::game
{
	// The recorded calls, as "Chest OnLoad Town" (type, call, scene or layer).
	std::vector<std::string>& sceneEvents();

	// Attributes "Gold" (int, default 0) and "Area" (integer rectangle); its
	// text is "Items" in the document and two strings in the package.
	class Chest final : public vl::game::SceneExtention<Chest>
	{
	public:
		static vl::game::SceneExtentionDeclaration GenerateDeclaration();

		void OnNew() override;
		void OnPreLoad(const yaml::MapNode& map) override;
		void OnBeginLoad() override;
		void OnLoad(const yaml::MapNode& map) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnPostLoadBinary(file::InFileStream& stream) override;
		void OnPostLoad() override;
		void OnUnload() override;
		void OnSave(yaml::MapNode& map) const override;
		void OnSaveBinary(file::OutFileStream& stream) const override;
		void OnPostSaveBinary(file::OutFileStream& stream) const override;

		std::int32_t m_gold = 0;
		math::Rect<int> m_area{};
		std::u16string m_items;

	private:
		void Record(const char* call) const;
	};

	// Saves outside the scene document; no attributes, no content.
	class Banner final : public vl::game::SceneExtention<Banner>
	{
	public:
		static vl::game::SceneExtentionDeclaration GenerateDeclaration();

		void OnNew() override {}
		void OnLoad(const yaml::MapNode&) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnPostLoad() override {}
		void OnUnload() override;
		void OnSave(yaml::MapNode& map) const override;
		void OnSaveBinary(file::OutFileStream&) const override {}
	};

	// Attribute "Tint" (int, default 0); its text is "Cells".
	class Tiles final : public vl::game::SceneLayerExtention<Tiles>
	{
	public:
		static Declaration GenerateDeclaration();

		void OnLoad(const yaml::MapNode& map) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnUnload() override;
		void OnSave(yaml::MapNode& map) const override;
		void OnSaveBinary(file::OutFileStream& stream) const override;

		std::int32_t m_tint = 0;
		std::u16string m_cells;
	};

	// No attributes, no content; records its unloading.
	class Lights final : public vl::game::SceneLayerExtention<Lights>
	{
	public:
		static Declaration GenerateDeclaration();

		void OnLoad(const yaml::MapNode&) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override;
		void OnSave(yaml::MapNode&) const override {}
		void OnSaveBinary(file::OutFileStream&) const override {}
	};

	// Registers Chest, Banner, Tiles and Lights, in this order.
	void registerSceneTypes(const core::BaseContext& context);

	// The scene's or layer's extension of the type; fails the test when missing.
	template <class T>
	T& find(const vl::game::Scene& scene)
	{
		for (const sys::Pointer<vl::game::BaseSceneExtention>& extention : scene.GetExtentions())
			if (auto* found = dynamic_cast<T*>(extention.Get()))
				return *found;
		throw std::runtime_error("missing scene extension");
	}
	template <class T>
	T& find(const vl::game::SceneLayer& layer)
	{
		for (const sys::Pointer<vl::game::BaseSceneLayerExtention>& extention : layer.GetExtentions())
			if (auto* found = dynamic_cast<T*>(extention.Get()))
				return *found;
		throw std::runtime_error("missing layer extension");
	}

	// A scene document with the UID (hexadecimal text), a chest of gold and
	// items and the layers, each "NAME:CELLS". Version 1 leaves KeepLoaded out.
	std::string sceneDocument(const std::string& uid, int gold, const std::string& items, const std::vector<std::string>& layers,
		int version = 2, bool keepLoaded = false);
	// Writes "Scene.vscene2" into the folder (created).
	void writeScene(const fs::path& folder, const std::string& document);

	// Both scenes have the same name, UID, flags, layers and extension
	// attributes and contents; reports each difference.
	void expectSameScene(const vl::game::Scene& expected, const vl::game::Scene& actual);
}
