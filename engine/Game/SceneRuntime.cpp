#include "engine/Game/SceneRuntime.h"

#include "engine/Game/Scene.h"

#include <utility>

namespace vl::game
{
	namespace
	{
		template <class Call>
		void forward(sys::ArrayView<const sys::Pointer<BaseSceneSystem>, std::uint8_t> systems, Call call)
		{
			for (const sys::Pointer<BaseSceneSystem>& system : systems)
				call(*system);
		}

		template <class Call>
		void backward(sys::ArrayView<const sys::Pointer<BaseSceneSystem>, std::uint8_t> systems, Call call)
		{
			for (std::uint8_t i = systems.Size(); i > 0; --i)
				call(*systems[i - 1]);
		}
	}

	SceneRuntime::~SceneRuntime()
	{
		if (m_preStarted)
		{
			if (m_enabled)
				Disable(true);
			if (m_started)
				End();
			backward(m_vSystems, [](BaseSceneSystem& system) { system.PostEnd(); });
		}
		Uninit();
		m_vSystems.Clear();
	}

	void SceneRuntime::SetSystems(Systems systems) noexcept
	{
		m_vSystems = std::move(systems);
	}

	std::uint64_t SceneRuntime::GetUID() const noexcept
	{
		return m_pScene->GetUID();
	}

	sys::WStringView SceneRuntime::GetUIDString() const noexcept
	{
		return m_pScene->GetUIDString();
	}

	void SceneRuntime::StartPre()
	{
		forward(m_vSystems, [](BaseSceneSystem& system) { system.PreStart(); });
		m_preStarted = true;
	}

	void SceneRuntime::StartPost()
	{
		forward(m_vSystems, [](BaseSceneSystem& system) { system.PrepareStart(); });
		forward(m_vSystems, [](BaseSceneSystem& system) { system.Start(); });
		m_started = true;
	}

	void SceneRuntime::Start()
	{
		StartPre();
		StartPost();
	}

	void SceneRuntime::Enable(bool starting)
	{
		forward(m_vSystems, [starting](BaseSceneSystem& system) { system.OnEnable(starting); });
		m_enabled = true;
	}

	void SceneRuntime::Disable(bool ending)
	{
		backward(m_vSystems, [ending](BaseSceneSystem& system) { system.OnDisable(ending); });
		m_enabled = false;
	}

	void SceneRuntime::OnLayersChanged(BaseSceneSystem::LayerChanges layers)
	{
		forward(m_vSystems, [layers](BaseSceneSystem& system) { system.OnLayersChanged(layers); });
	}

	void SceneRuntime::PrepareUpdate(float timeStep)
	{
		forward(m_vSystems, [timeStep](BaseSceneSystem& system) { system.PrepareUpdate(timeStep); });
	}

	void SceneRuntime::PreUpdate(float timeStep)
	{
		forward(m_vSystems, [timeStep](BaseSceneSystem& system) { system.PreUpdate(timeStep); });
	}

	void SceneRuntime::Update(float timeStep)
	{
		forward(m_vSystems, [timeStep](BaseSceneSystem& system) { system.Update(timeStep); });
	}

	void SceneRuntime::PostUpdate(float timeStep)
	{
		forward(m_vSystems, [timeStep](BaseSceneSystem& system) { system.PostUpdate(timeStep); });
	}

	void SceneRuntime::End()
	{
		backward(m_vSystems, [](BaseSceneSystem& system) { system.End(); });
		backward(m_vSystems, [](BaseSceneSystem& system) { system.FinishEnd(); });
		m_started = false;
	}

	void SceneRuntime::Uninit()
	{
		backward(m_vSystems, [](BaseSceneSystem& system) { system.Uninit(); });
	}
}
