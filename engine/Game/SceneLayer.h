#pragma once
// One layer of a scene: its name and one instance of every registered
// layer extension (at the extension's type index). This holds what the
// layer extension template needs; global layers and activation join it with
// the scene layers proper.

#include "engine/Game/BaseSceneLayerExtention.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::game
{
	class Scene;

	class SceneLayer
	{
	public:
		using Extentions = sys::Vector<sys::Pointer<BaseSceneLayerExtention>, std::uint8_t>;

		SceneLayer(const Scene& scene, std::u16string name) noexcept : m_pScene(&scene), m_name(std::move(name)) {}
		SceneLayer(const SceneLayer&) = delete;
		SceneLayer& operator=(const SceneLayer&) = delete;

		const Scene& GetScene() const noexcept { return *m_pScene; }
		sys::WStringView GetName() const noexcept { return m_name; }

		// One extension per registered type, in type-index order.
		void SetExtentions(Extentions extentions) noexcept { m_vExtentions = std::move(extentions); }
		sys::ArrayView<const sys::Pointer<BaseSceneLayerExtention>, std::uint8_t> GetExtentions() const noexcept { return m_vExtentions; }

	private:
		const Scene* m_pScene;
		std::u16string m_name;
		Extentions m_vExtentions;
	};
}
