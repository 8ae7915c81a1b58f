#pragma once
// A named code entry that compiled code calls: its code address is known
// only once the code holding it has been linked.

#include <cstdint>
#include <string>

namespace vl::event
{
	class CallableAddress
	{
	public:
		CallableAddress(std::string name, bool canYield) : m_name(std::move(name)), m_canYield(canYield ? 1 : 0) {}

		const std::string& GetAdressName() const noexcept { return m_name; }
		const void* GetBytecodeAddress() const noexcept { return m_pAddress; }
		void SetBytecodeAddress(const void* address) noexcept { m_pAddress = address; }
		// Direct calls of a callable that can yield skip the callee's entry set-up.
		bool CanYield() const noexcept { return m_canYield != 0; }

	private:
		std::string m_name;
		const void* m_pAddress = nullptr;
		std::uint8_t m_canYield;
	};
}
