#include "engine/Core/StateMachine.h"

namespace vl::core
{
	BaseState::~BaseState() = default;

	BaseMachine::~BaseMachine() = default;

	void BaseMachine::SetState(sys::Pointer<BaseState>&& state)
	{
		if (&state != &m_pState)
			m_pState = std::move(state);
		if (m_pState)
			m_pState->m_quitNotifier = [this] { m_quit = true; };
	}

	void BaseMachine::InitState()
	{
		if (m_pState)
			m_pState->Init();
	}

	bool BaseMachine::Run(float frameTime)
	{
		if (!m_pState)
			return false;
		m_pState->Run(frameTime);
		if (m_quit)
		{
			m_pState.Clear();
			return false;
		}
		if (sys::Pointer<BaseState> next = m_pState->QueryNextState())
		{
			SetState(std::move(next));
			m_pState->Init();
		}
		return true;
	}

	void BaseMachine::Tick(float timeStep)
	{
		if (m_pState)
			m_pState->Tick(timeStep);
	}

	void BaseMachine::Render(double alpha) const
	{
		if (m_pState)
			m_pState->Render(alpha);
	}
}
