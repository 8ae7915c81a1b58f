#include "engine/Player/PlayerRuntime.h"

#include <utility>

namespace vl::player
{
	PlayerRuntime::PlayerRuntime(sys::Pointer<game::GameRuntime> gameRuntime) noexcept : m_pGameRuntime(std::move(gameRuntime)) {}

	PlayerRuntime::~PlayerRuntime()
	{
		// A dummy runtime's systems were never initialised: they get neither call.
		if (m_pGameRuntime)
		{
			for (std::uint8_t i = m_vSystems.Size(); i > 0; --i)
				m_vSystems[i - 1]->End();
			for (std::uint8_t i = m_vSystems.Size(); i > 0; --i)
				m_vSystems[i - 1]->Uninit();
		}
		m_pGameRuntime.Clear();
		while (!m_vSystems.IsEmpty())
			m_vSystems.PopBack();
	}

	void PlayerRuntime::SetSystems(Systems systems) noexcept
	{
		m_vSystems = std::move(systems);
	}

	void PlayerRuntime::Start()
	{
		m_pGameRuntime->Start();
		for (const sys::Pointer<BasePlayerSystem>& system : m_vSystems)
			system->Start();
	}

	void PlayerRuntime::Update(float timeStep)
	{
		for (const sys::Pointer<BasePlayerSystem>& system : m_vSystems)
			system->PreUpdate(timeStep);
		m_pGameRuntime->Update(timeStep);
		for (const sys::Pointer<BasePlayerSystem>& system : m_vSystems)
			system->Update(timeStep);
	}

	void PlayerRuntime::Render(double alpha)
	{
		for (const sys::Pointer<BasePlayerSystem>& system : m_vSystems)
			system->Render(alpha);
	}

	void PlayerRuntime::Reset()
	{
		for (const sys::Pointer<BasePlayerSystem>& system : m_vSystems)
			system->Reset();
	}

	void PlayerRuntime::PostLoad()
	{
		for (const sys::Pointer<BasePlayerSystem>& system : m_vSystems)
			system->PostLoad();
	}
}
