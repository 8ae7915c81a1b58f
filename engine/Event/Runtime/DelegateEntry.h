#pragma once
// One target of a script delegate: the object and the code entry called for it.

namespace vl::event
{
	struct ExecutionState;

	struct DelegateEntry
	{
		void* pObject = nullptr;
		bool (*pEntry)(ExecutionState* state) = nullptr;

		bool operator==(const DelegateEntry&) const noexcept = default;
	};
}
