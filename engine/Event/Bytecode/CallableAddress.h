#pragma once
// The named address of a callable script entry (a method, custom trigger,
// destructor, finalizer or cleanup entry). Read from a compiled block, it
// registers itself by name with the symbol registry so that code compiled
// later can call it by name, and receives its address when the block is
// linked. It must not move while registered.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::file
{
	class InFileStream;
}

namespace vl::event
{
	class BytecodeDeserializeStream;

	class CallableAddress
	{
	public:
		static constexpr std::uint32_t NO_SIZE = 0x7FFFFFFF;
		static constexpr std::uint8_t NO_SLOT = 255;

		// A callable made by the runtime objects; not registered.
		explicit CallableAddress(std::string name) noexcept : m_name(std::move(name)) {}
		// Reads name, argument size, result size, slot and can-yield, then registers itself.
		explicit CallableAddress(BytecodeDeserializeStream& stream);
		// The same from the records of a linked class.
		explicit CallableAddress(file::InFileStream& stream);
		CallableAddress(const CallableAddress&) = delete;
		CallableAddress& operator=(const CallableAddress&) = delete;
		// Unregisters itself when it has a name (only the registered object is removed).
		~CallableAddress();

		sys::StringView GetAdressName() const noexcept { return m_name; }
		const char* GetBytecodeAddress() const noexcept { return m_pAddress; }
		void SetAddress(const char* address) noexcept { m_pAddress = address; }
		std::uint32_t GetArgumentSize() const noexcept { return m_argumentSize; }
		std::uint32_t GetResultSize() const noexcept { return m_resultSize; }
		std::uint8_t GetSlot() const noexcept { return m_slot; }
		void SetSlot(std::uint8_t slot) noexcept { m_slot = slot; }
		bool CanYield() const noexcept { return m_canYield; }
		void SetCanYield(bool canYield) noexcept { m_canYield = canYield; }

	private:
		const char* m_pAddress = nullptr;
		std::uint32_t m_argumentSize = NO_SIZE;
		std::uint32_t m_resultSize = NO_SIZE;
		std::uint8_t m_slot = NO_SLOT;
		bool m_canYield = false;
		std::string m_name;
	};
}
