#include "engine/Event/Compile/CleanupHandlerInformation.h"

#include "engine/Event/Bytecode/IntermediateEntryFrame.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace vl::event
{
	namespace
	{
		// Stack unwind (222) and stack unwind on interrupt (225), each with operand 0 and 1.
		alignas(4) constexpr std::uint8_t defaultCleanupStubs[4][4] = {{222, 0, 0, 0}, {222, 1, 0, 0}, {225, 0, 0, 0}, {225, 1, 0, 0}};
	}

	namespace impl
	{
		const void* getDefaultCleanupHandler(bool exception, bool operand) noexcept
		{
			return defaultCleanupStubs[(exception ? 0 : 2) + (operand ? 1 : 0)];
		}
	}

	// Tables

	std::uint32_t CleanupHandlerInformation::FindIndex(const void* address) const noexcept
	{
		const Entry* above = std::upper_bound(m_vEntries.begin(), m_vEntries.end(), address,
											  [](const void* value, const Entry& entry) { return std::less<const void*>()(value, entry.address); });
		return static_cast<std::uint32_t>(above - m_vEntries.begin());
	}

	const CleanupHandlerInformation::Entry* CleanupHandlerInformation::FindEntry(const void* address) const noexcept
	{
		const std::uint32_t index = FindIndex(address);
		return index == 0 ? nullptr : &m_vEntries[index - 1];
	}

	const void* CleanupHandlerInformation::FindHandler(const void* address) const noexcept
	{
		const Entry* entry = FindEntry(address);
		return entry ? entry->handler : nullptr;
	}

	CleanupHandlerInformation::Entry* CleanupHandlerInformation::InsertEntries(std::uint32_t index, std::uint32_t count)
	{
		Entry* gap = m_vEntries.InsertGap(index, count);
		for (std::uint32_t i = 0; i < count; ++i)
			std::construct_at(gap + i, Entry{nullptr, nullptr});
		return gap;
	}

	void CleanupHandlerInformation::InsertAt(std::uint32_t& index, const void* address, const void* handler)
	{
		m_vEntries.Insert(index, Entry{address, handler});
		++index;
	}

	void CleanupHandlerInformation::RemoveRange(const void* first, const void* last)
	{
		if (!first)
			return;
		const std::uint32_t above = FindIndex(first);
		const std::uint32_t begin = above == 0 ? 0 : above - 1;
		const std::uint32_t end = std::max(begin, FindIndex(last));
		RemoveEntries(m_vEntries.begin() + begin, m_vEntries.begin() + end);
	}

	CleanupHandlerInformation::Entry* CleanupHandlerInformation::RemoveEntries(const Entry* first, const Entry* end)
	{
		const auto index = static_cast<std::uint32_t>(first - m_vEntries.begin());
		m_vEntries.Erase(index, static_cast<std::uint32_t>(end - first));
		return m_vEntries.begin() + index;
	}

	// Recorders

	CleanupHandlerInstanceGeneratorFull::CleanupHandlerInstanceGeneratorFull(CleanupHandlerGeneratorFull& full, FrameLookup lookup) noexcept
		: m_lookup(lookup)
	{
		const auto frameOf = [](const void* object, const BaseInstruction& instruction, bool exception)
		{ return (*static_cast<const FrameLookup*>(object))(instruction, exception); };
		m_exception = InstanceRecorder{&full.GetExceptionPart(), &m_lookup, frameOf, 1};
		m_interrupt = InstanceRecorder{&full.GetInterruptPart(), &m_lookup, frameOf, 0};
	}

	void Record(CleanupHandlerInstanceGeneratorFull::InstanceRecorder& recorder, const BaseInstruction& instruction, const void* address,
				std::uint8_t operand)
	{
		CleanupHandlerRecorder& part = *recorder.pPart;
		const bool exception = recorder.kind != 0;
		const IntermediateEntryFrame* frame = recorder.pFrameOf(recorder.pObject, instruction, exception);
		const void* handler = frame ? frame->TryGetTargetAddress(*part.pLinkStream) : nullptr;
		if (!handler)
			handler = impl::getDefaultCleanupHandler(exception, operand != 0);
		if (part.nextIndex == -1)
		{
			part.pFirstAddress = address;
			part.nextIndex = static_cast<std::int32_t>(part.pTable->FindIndex(address));
		}
		part.pLastAddress = address;
		auto index = static_cast<std::uint32_t>(part.nextIndex);
		part.pTable->InsertAt(index, address, handler);
		part.nextIndex = static_cast<std::int32_t>(index);
	}
}
