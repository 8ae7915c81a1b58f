#include "engine/Game/GameRuntime.h"

#include "engine/Game/Game.h"

#include <utility>

namespace vl::game
{
	GameRuntime::~GameRuntime()
	{
		if (m_started)
			End();
		Uninit();
		m_vSystems.Clear();
	}

	void GameRuntime::SetSystems(Systems systems) noexcept
	{
		m_vSystems = std::move(systems);
	}

	void GameRuntime::Start()
	{
		m_pGame->CheckConfigDirectory();
		for (const sys::Pointer<BaseGameSystem>& system : m_vSystems)
			system->Start();
		m_started = true;
	}

	void GameRuntime::Update(float timeStep)
	{
		for (const sys::Pointer<BaseGameSystem>& system : m_vSystems)
			system->PrepareUpdate(timeStep);
		for (const sys::Pointer<BaseGameSystem>& system : m_vSystems)
			system->PreUpdate(timeStep);
		for (const sys::Pointer<BaseGameSystem>& system : m_vSystems)
			system->Update(timeStep);
		for (const sys::Pointer<BaseGameSystem>& system : m_vSystems)
			system->PostUpdate(timeStep);
	}

	void GameRuntime::Reset() const
	{
		for (std::uint8_t i = m_vSystems.Size(); i > 0; --i)
			m_vSystems[i - 1]->Reset();
	}

	void GameRuntime::Uninit()
	{
		for (std::uint8_t i = m_vSystems.Size(); i > 0; --i)
			m_vSystems[i - 1]->Uninit();
	}

	void GameRuntime::End()
	{
		for (std::uint8_t i = m_vSystems.Size(); i > 0; --i)
			m_vSystems[i - 1]->End();
	}
}
