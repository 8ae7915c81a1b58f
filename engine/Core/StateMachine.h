#pragma once
// The engine's one-state machine. Each frame the loop calls Render, Tick zero
// or more times, then Run; a state hands over to its successor by storing it
// in m_pNextState, and ends the loop with NotifyQuit. Both take effect at the
// end of the machine's next Run.

#include "engine/Core/Delegate.h"
#include "sdk/System/Pointer.h"

namespace vl::core
{
	struct BaseContext;
	class BaseMachine;

	class BaseState
	{
	public:
		BaseState(const BaseState&) = delete;
		BaseState& operator=(const BaseState&) = delete;
		// Deletes a successor that was never taken over.
		virtual ~BaseState();

		// Called once, after the machine installed the state.
		virtual void Init() = 0;
		// Once per frame, with the frame time in seconds.
		virtual void Run(float frameTime) = 0;
		// Once per fixed update step, with the time step in seconds.
		virtual void Tick(float timeStep) = 0;
		// Once per rendered frame, with the interpolation alpha.
		virtual void Render(double alpha) = 0;

		// Hands the stored successor over (empty when there is none).
		[[nodiscard]] sys::Pointer<BaseState> QueryNextState() noexcept { return std::move(m_pNextState); }

	protected:
		explicit BaseState(const BaseContext& context) noexcept : m_context(context) {}

		// Marks the machine that holds this state for quitting; a state that is
		// in no machine has nobody to tell.
		void NotifyQuit() const { m_quitNotifier.CallSafe(); }

	private:
		friend class BaseMachine;
		Action<> m_quitNotifier;

	protected:
		const BaseContext& m_context;
		sys::Pointer<BaseState> m_pNextState;
	};

	class BaseMachine
	{
	public:
		BaseMachine() noexcept = default;
		BaseMachine(const BaseMachine&) = delete;
		BaseMachine& operator=(const BaseMachine&) = delete;
		~BaseMachine();

		// Deletes the current state and installs the given one.
		void SetState(sys::Pointer<BaseState>&& state);
		// Initialises the first state.
		void InitState();
		// Runs the state's frame, then ends it on a quit or hands over to its
		// successor (whose Init runs at once). False once the machine is empty.
		bool Run(float frameTime);
		void Tick(float timeStep);
		void Render(double alpha) const;

	private:
		sys::Pointer<BaseState> m_pState;
		// Set by the state's NotifyQuit; never cleared.
		bool m_quit = false;
	};
}
