#pragma once
// A callable entry of compiled code known by name: the address of a method's,
// trigger's or constructor's generated entry. The symbol registry keeps a
// reference to it while registered; it must not move meanwhile. Reading it
// from block data and its registration come with the bytecode storage.

#include "sdk/System/StringView.h"

#include <string>
#include <utility>

namespace vl::event
{
	class CallableAddress
	{
	public:
		explicit CallableAddress(std::string name, const void* address = nullptr) noexcept : m_name(std::move(name)), m_pAddress(address) {}
		CallableAddress(const CallableAddress&) = delete;
		CallableAddress& operator=(const CallableAddress&) = delete;

		sys::StringView GetAdressName() const noexcept { return m_name; }
		const void* GetAddress() const noexcept { return m_pAddress; }
		void SetAddress(const void* address) noexcept { m_pAddress = address; }

	private:
		std::string m_name;
		const void* m_pAddress;
	};
}
