#pragma once
// The script system of one scene as integration units see it: the scene
// context their objects are created in, and the registry of script objects
// whose state save states store (keyed by their save key, with their
// name). The scene script system's other duties (scene blocks, static
// sections, the serializer's save-state form) are not built here.

#include "engine/Game/SceneContext.h"
#include "sdk/System/StringView.h"
#include "sdk/System/HashMap.h"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace vl::event
{
	class RuntimeInstanceObject;

	class EventSceneSystem
	{
	public:
		// One object registered for save states.
		struct SerializedInstance
		{
			std::u16string name;
			RuntimeInstanceObject* pObject = nullptr;
			bool flag = false;
		};

		explicit EventSceneSystem(const game::SceneContext& context) noexcept : m_context(context) {}
		EventSceneSystem(const EventSceneSystem&) = delete;
		EventSceneSystem& operator=(const EventSceneSystem&) = delete;

		const game::SceneContext& GetSceneContext() const noexcept { return m_context; }

		// Registers the object under its key for save states; an empty key
		// registers nothing. A key in use is taken over by the new object.
		void AddInstance(sys::WStringView name, sys::WStringView key, RuntimeInstanceObject& object, bool flag);
		// Unregisters the key when it holds this object; anything else is left alone.
		void RemoveInstance(sys::WStringView name, sys::WStringView key, const RuntimeInstanceObject& object) noexcept;

		// Null when the key is not registered.
		const SerializedInstance* FindInstance(sys::WStringView key) const noexcept;
		std::size_t GetNumInstances() const noexcept { return m_mInstances.size(); }

	private:
		game::SceneContext m_context;
		std::unordered_map<std::u16string, SerializedInstance, sys::TextHash<char16_t>, sys::TextEqual<char16_t>> m_mInstances;
	};
}
