#pragma once
// What a bound function that makes its script wait returns: an operation
// that the script polls each time it runs again, until the operation says it
// has finished and has written the call's outputs. Generated code keeps the
// operation in a local of the waiting frame and polls it with the run's
// execution state; the operations made here write their outputs into the
// slots that the binding layer attaches to them.
//
//     event::YieldReturn Save(...)
//     {
//         return event::YieldReturn::Make([this](event::YieldOutputs outputs) {
//             if (!m_done) return false;                        // keep waiting
//             outputs[0] = core::Variable::FromValue(m_success);
//             return true;                                      // continue after the call
//         });
//     }

#include "engine/Core/Variable.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"

#include "engine/Event/Runtime/ExecutionState.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vl::event
{
	// The output slots of the waiting call, in declaration order.
	using YieldOutputs = sys::ArrayView<core::Variable, std::uint8_t>;

	// Generated code deletes the operation through its virtual destructor
	// and polls it through the second virtual operation.
	class IYieldOperation
	{
	public:
		virtual ~IYieldOperation() = default;
		// True once finished; the outputs are written before it says so.
		virtual bool Poll(const ExecutionState& state) = 0;
	};

	namespace impl
	{
		// An operation that writes the waiting call's outputs into attached slots.
		class OutputYieldOperation : public IYieldOperation
		{
		public:
			void AttachOutputs(YieldOutputs outputs) noexcept { m_outputs = outputs; }
			bool Poll(const ExecutionState&) override { return PollOutputs(m_outputs); }

		protected:
			virtual bool PollOutputs(YieldOutputs outputs) = 0;

		private:
			YieldOutputs m_outputs;
		};
	}

	class YieldReturn
	{
	public:
		YieldReturn() noexcept = default;
		explicit YieldReturn(sys::Pointer<IYieldOperation> operation) noexcept : m_pOperation(std::move(operation)) {}

		// An operation over a callable `bool(YieldOutputs)`.
		template <class Callable>
		static YieldReturn Make(Callable&& callable)
		{
			class Operation final : public impl::OutputYieldOperation
			{
			public:
				explicit Operation(Callable&& body) : m_body(std::forward<Callable>(body)) {}

			protected:
				bool PollOutputs(YieldOutputs outputs) override { return m_body(outputs); }

			private:
				std::remove_cvref_t<Callable> m_body;
			};
			return YieldReturn(sys::makePointer<Operation>(std::forward<Callable>(callable)));
		}

		explicit operator bool() const noexcept { return m_pOperation != nullptr; }
		// An empty return has nothing to wait for. Operations made by Make
		// write into `outputs`.
		bool Poll(YieldOutputs outputs, const ExecutionState& state = ExecutionState())
		{
			if (!m_pOperation)
				return true;
			if (auto* writing = dynamic_cast<impl::OutputYieldOperation*>(m_pOperation.Get()))
				writing->AttachOutputs(outputs);
			return m_pOperation->Poll(state);
		}

	private:
		sys::Pointer<IYieldOperation> m_pOperation;
	};
}
