#pragma once
// The reader and writer of scene files, bound to the scene manager and the
// scene storage of the game package. Only the binding exists yet: reading
// and writing join it with the scene files.

namespace vl::game
{
	class SceneManager;
	class SceneStorage;

	class SceneIO
	{
	public:
		SceneIO(SceneManager& manager, SceneStorage& storage) noexcept : m_manager(manager), m_storage(storage) {}
		SceneIO(const SceneIO&) = delete;
		SceneIO& operator=(const SceneIO&) = delete;

		SceneManager& GetManager() const noexcept { return m_manager; }
		SceneStorage& GetStorage() const noexcept { return m_storage; }

	private:
		SceneManager& m_manager;
		SceneStorage& m_storage;
	};
}
