#pragma once
// A scene of the project: its name, its file and one instance of every
// registered scene extension (at the extension's type index), and its
// layers. This holds what the extension templates need of a scene; scene
// files, UIDs and loading join it with the scene manager proper.

#include "engine/Game/BaseSceneExtention.h"
#include "engine/Game/SceneLayer.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class Scene
	{
	public:
		using Extentions = sys::Vector<sys::Pointer<BaseSceneExtention>, std::uint8_t>;
		using Layers = sys::Vector<sys::Pointer<SceneLayer>, std::uint8_t>;

		Scene(std::u16string name, std::u16string path) noexcept;
		Scene(const Scene&) = delete;
		Scene& operator=(const Scene&) = delete;
		~Scene();

		sys::WStringView GetName() const noexcept { return m_name; }
		sys::WStringView GetPath() const noexcept { return m_path; }

		// One extension per registered type, in type-index order.
		void SetExtentions(Extentions extentions) noexcept { m_vExtentions = std::move(extentions); }
		sys::ArrayView<const sys::Pointer<BaseSceneExtention>, std::uint8_t> GetExtentions() const noexcept { return m_vExtentions; }

		SceneLayer& AddLayer(sys::Pointer<SceneLayer> layer);
		// The layer of that name (exact comparison), or null.
		SceneLayer* GetLayer(sys::WStringView name) const noexcept;
		sys::ArrayView<const sys::Pointer<SceneLayer>, std::uint8_t> GetLayers() const noexcept { return m_vLayers; }

	private:
		std::u16string m_name;
		std::u16string m_path;
		Extentions m_vExtentions;
		Layers m_vLayers;
	};
}
