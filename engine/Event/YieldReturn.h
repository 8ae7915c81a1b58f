#pragma once
// What a bound function that makes its script wait returns: an operation
// that the script polls each time it runs again, until the operation says it
// has finished and has written the call's outputs.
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

#include <cstdint>
#include <type_traits>
#include <utility>

namespace vl::event
{
	// The output slots of the waiting call, in declaration order.
	using YieldOutputs = sys::ArrayView<core::Variable, std::uint8_t>;

	class IYieldOperation
	{
	public:
		virtual ~IYieldOperation() = default;
		// True once finished; the outputs are written before it says so.
		virtual bool Poll(YieldOutputs outputs) = 0;
	};

	class YieldReturn
	{
	public:
		YieldReturn() noexcept = default;
		explicit YieldReturn(sys::Pointer<IYieldOperation> operation) noexcept : m_pOperation(std::move(operation)) {}

		// An operation over a callable `bool(YieldOutputs)`.
		template <class Callable>
		static YieldReturn Make(Callable&& callable)
		{
			class Operation final : public IYieldOperation
			{
			public:
				explicit Operation(Callable&& body) : m_body(std::forward<Callable>(body)) {}
				bool Poll(YieldOutputs outputs) override { return m_body(outputs); }

			private:
				std::remove_cvref_t<Callable> m_body;
			};
			return YieldReturn(sys::makePointer<Operation>(std::forward<Callable>(callable)));
		}

		explicit operator bool() const noexcept { return m_pOperation != nullptr; }
		// An empty return has nothing to wait for.
		bool Poll(YieldOutputs outputs) { return !m_pOperation || m_pOperation->Poll(outputs); }

	private:
		sys::Pointer<IYieldOperation> m_pOperation;
	};
}
