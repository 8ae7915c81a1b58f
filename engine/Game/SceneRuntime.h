#pragma once
// A running scene. So far only what the scene-extension lookup reads of it:
// the scene it runs. Its scene systems join it with the scene runtime proper.

namespace vl::game
{
	class Scene;

	class SceneRuntime
	{
	public:
		explicit SceneRuntime(const Scene& scene) noexcept : m_pScene(&scene) {}
		SceneRuntime(const SceneRuntime&) = delete;
		SceneRuntime& operator=(const SceneRuntime&) = delete;

		const Scene& GetScene() const noexcept { return *m_pScene; }

	private:
		const Scene* m_pScene;
	};
}
