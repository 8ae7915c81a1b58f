#include "engine/Player/BasePlayerSystem.h"

namespace vl::player
{
	BasePlayerSystem::~BasePlayerSystem() = default;

	void BasePlayerSystem::Start()
	{
	}

	void BasePlayerSystem::PreUpdate(float)
	{
	}

	void BasePlayerSystem::Update(float)
	{
	}

	void BasePlayerSystem::Render(double)
	{
	}

	void BasePlayerSystem::End()
	{
	}

	void BasePlayerSystem::Uninit()
	{
	}

	void BasePlayerSystem::Reset()
	{
	}

	void BasePlayerSystem::PostLoad()
	{
	}

	void BasePlayerSystem::Init(const PlayerContext& context)
	{
		m_player = context;
		OnInit(m_player);
	}

	void BasePlayerSystem::OnInit(const PlayerContext&)
	{
	}
}
