#include "engine/Event/Bytecode/BytecodeLinkStream.h"

#include <stdexcept>

namespace vl::event
{
	BytecodeLinkStream::BytecodeLinkStream(std::uint32_t functionCount)
	{
		m_mAddresses.reserve(functionCount);
		m_mAdjustments.reserve(functionCount);
	}

	void BytecodeLinkStream::AddAddress(const void* key, const void* address)
	{
		m_mAddresses.emplace(key, address);
	}

	const void* BytecodeLinkStream::TryGetAddress(const void* key) const noexcept
	{
		const auto found = m_mAddresses.find(key);
		return found == m_mAddresses.end() ? nullptr : found->second;
	}

	void BytecodeLinkStream::AddEntryAdjustment(const void* functionStart, std::uint8_t adjustment)
	{
		m_mAdjustments.emplace(functionStart, adjustment);
	}

	const std::uint8_t* BytecodeLinkStream::TryGetEntryAdjustment(const void* functionStart) const noexcept
	{
		const auto found = m_mAdjustments.find(functionStart);
		return found == m_mAdjustments.end() ? nullptr : &found->second;
	}

	std::uint8_t BytecodeLinkStream::GetEntryAdjustment(const void* functionStart) const
	{
		const std::uint8_t* adjustment = TryGetEntryAdjustment(functionStart);
		if (!adjustment)
			throw std::out_of_range("invalid unordered_map<K, T> key");
		return *adjustment;
	}
}
