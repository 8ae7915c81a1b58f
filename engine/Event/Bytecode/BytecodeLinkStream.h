#pragma once
// What linking needs of freshly generated code: the code address of each
// entry frame (or of the key a placeholder frame stood for), and how many
// bytes a direct call skips at each function start.

#include "sdk/System/HashMap.h"

#include <cstdint>

namespace vl::event
{
	class BytecodeLinkStream
	{
	public:
		BytecodeLinkStream() = default;
		explicit BytecodeLinkStream(std::uint32_t functionCount);

		// `key` is an IntermediateEntryFrame or the key of a placeholder frame.
		void AddAddress(const void* key, const void* address);
		const void* TryGetAddress(const void* key) const noexcept;

		void AddEntryAdjustment(const void* functionStart, std::uint8_t adjustment);
		// Null when the address starts no function of the stream.
		const std::uint8_t* TryGetEntryAdjustment(const void* functionStart) const noexcept;
		// Throws std::out_of_range when the address starts no function.
		std::uint8_t GetEntryAdjustment(const void* functionStart) const;

		std::uint32_t GetAddressCount() const noexcept { return static_cast<std::uint32_t>(m_mAddresses.size()); }

	private:
		sys::HashMap<const void*, const void*> m_mAddresses;
		sys::HashMap<const void*, std::uint8_t> m_mAdjustments;
	};
}
