#include "engine/Event/Compile/CompilationUnitState.h"

#include "engine/Event/Bytecode/BytecodeStreams.h"

#include "engine/Core/NodeGraph.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		std::uint32_t alignUnitFrameSize(std::uint32_t size) noexcept { return (size + 3u) & ~3u; }
	}

	// Local frames

	std::uint32_t LocalFrame::Allocate(std::uint32_t size)
	{
		if (size == 0)
			throw std::invalid_argument("A local of frame size 0 cannot be allocated.");
		const std::uint32_t align = std::min<std::uint32_t>(size, 8);
		for (std::uint32_t i = 0; i < m_vFreeRanges.Size(); ++i)
		{
			FreeRange& range = m_vFreeRanges[i];
			const std::uint32_t start = static_cast<std::uint32_t>(range.start);
			const std::uint32_t pad = (align - start % align) % align;
			if (static_cast<std::uint32_t>(range.size) < pad + size)
				continue;
			if (pad == 0)
			{
				range.start += static_cast<std::int32_t>(size);
				range.size -= static_cast<std::int32_t>(size);
				const std::uint32_t depth = static_cast<std::uint32_t>(range.start);
				if (range.size == 0)
					m_vFreeRanges.Erase(i);
				return depth;
			}
			const std::uint32_t depth = start + pad + size;
			const std::int32_t rest = static_cast<std::int32_t>(start + static_cast<std::uint32_t>(range.size) - depth);
			range.size = static_cast<std::int32_t>(pad);
			if (rest > 0)
				m_vFreeRanges.Insert(i + 1, FreeRange{static_cast<std::int32_t>(depth), rest});
			return depth;
		}
		const std::uint32_t pad = (align - m_used % align) % align;
		if (pad > 0)
			m_vFreeRanges.PushBack(FreeRange{static_cast<std::int32_t>(m_used), static_cast<std::int32_t>(pad)});
		m_used += pad + size;
		return m_used;
	}

	void LocalFrame::Release(std::uint32_t size, std::uint32_t depth)
	{
		if (depth == m_used)
		{
			m_used -= size;
			while (!m_vFreeRanges.IsEmpty() && static_cast<std::uint32_t>(m_vFreeRanges.Back().start + m_vFreeRanges.Back().size) == m_used)
			{
				m_used = static_cast<std::uint32_t>(m_vFreeRanges.Back().start);
				m_vFreeRanges.PopBack();
			}
			return;
		}
		std::uint32_t i = InsertFreeRange(depth, size);
		while (i + 1 < m_vFreeRanges.Size() && m_vFreeRanges[i + 1].start == m_vFreeRanges[i].start + m_vFreeRanges[i].size)
		{
			m_vFreeRanges[i + 1].start = m_vFreeRanges[i].start;
			m_vFreeRanges[i + 1].size += m_vFreeRanges[i].size;
			m_vFreeRanges.Erase(i);
		}
		while (i > 0 && m_vFreeRanges[i - 1].start + m_vFreeRanges[i - 1].size == m_vFreeRanges[i].start)
		{
			m_vFreeRanges[i - 1].size += m_vFreeRanges[i].size;
			m_vFreeRanges.Erase(i);
			--i;
		}
	}

	std::uint32_t LocalFrame::InsertFreeRange(std::uint32_t depth, std::uint32_t size)
	{
		const auto signedDepth = static_cast<std::int32_t>(depth);
		const auto signedSize = static_cast<std::int32_t>(size);
		for (std::uint32_t i = 0; i < m_vFreeRanges.Size(); ++i)
			if (m_vFreeRanges[i].start == signedDepth)
			{
				m_vFreeRanges[i].start -= signedSize;
				m_vFreeRanges[i].size += signedSize;
				return i;
			}
		const std::int32_t start = signedDepth - signedSize;
		const FreeRange* at = std::lower_bound(m_vFreeRanges.begin(), m_vFreeRanges.end(), start,
											   [](const FreeRange& range, std::int32_t value) { return range.start < value; });
		const auto index = static_cast<std::uint32_t>(at - m_vFreeRanges.begin());
		m_vFreeRanges.Insert(index, FreeRange{start, signedSize});
		return index;
	}

	// Compile record

	std::uint32_t UnitCompileRecord::AddMessage(CompilerMessage&& message, bool markRecord)
	{
		const std::uint32_t index = m_messages.vMessages.Size();
		const bool isError = message.IsError();
		m_messages.vMessages.PushBack(std::move(message));
		if (isError)
		{
			m_messages.hasErrors = 1;
			if (markRecord)
				m_hasErrors = 1;
		}
		return index;
	}

	std::uint32_t UnitCompileRecord::AddCommandMessage(CompilerMessage&& message)
	{
		const std::uint32_t commandId = message.GetCommandId();
		const std::uint32_t index = AddMessage(std::move(message));
		if (commandId != core::NO_NODE)
			m_mCommandMessages[commandId].push_back(index);
		return index;
	}

	const std::vector<std::uint32_t>* UnitCompileRecord::FindCommandMessages(std::uint32_t commandId) const
	{
		const auto found = m_mCommandMessages.find(commandId);
		return found == m_mCommandMessages.end() ? nullptr : &found->second;
	}

	// Unit state

	CompilationUnitState::CompilationUnitState(UnitCompileRecord& record, bool recordVariables)
		: m_pRecord(&record), m_rootFrame(0, &record.lifetimes.vDeclarations), m_recordVariables(recordVariables)
	{
		m_vFrameInfos.PushBack(FrameInfo{0, NO_FRAME});
	}

	LocalLocation CompilationUnitState::AllocateLocal(const LocalVariableType& type, bool initialised)
	{
		const std::uint32_t size = type.GetFrameSize();
		if (size == 0)
			throw std::invalid_argument(sys::format("A local of type '{}' has frame size 0 and cannot be allocated.", sys::toUtf8(type.type.ToString())));
		LocalFrame& frame = GetInnermostFrame();
		auto& declarations = m_pRecord->lifetimes.vDeclarations;
		const std::uint32_t depth = frame.Allocate(size);
		const LocalLocation location(static_cast<std::int32_t>(depth), static_cast<std::uint16_t>(declarations.Size()), frame.GetIndex());
		declarations.PushBack(LocalDeclaration{location, type, 0});
		frame.GetLocals().try_emplace(location, LocalEntry{type, static_cast<std::uint8_t>(initialised ? 1 : 0)});
		FrameInfo& info = m_vFrameInfos[frame.GetIndex()];
		info.size = std::max(info.size, frame.GetUsed());
		return location;
	}

	LocalFrame& CompilationUnitState::FrameOfSegment(std::uint8_t segment)
	{
		if (segment == 0)
			return m_rootFrame;
		for (LocalFrame& frame : m_vNestedFrames)
			if (frame.GetIndex() == segment)
				return frame;
		throw std::out_of_range(sys::format("No open local frame {}.", unsigned(segment)));
	}

	void CompilationUnitState::ReleaseLocal(const LocalLocation& location, const LocalVariableType& type, BytecodeGenerator* generator)
	{
		LocalFrame& frame = FrameOfSegment(location.GetSegment());
		const auto found = frame.GetLocals().find(location);
		if (found == frame.GetLocals().end())
			throw std::out_of_range("The released local is not live in its frame.");
		if (generator)
			type.WriteDestroyIfNeeded(*generator, location);
		const std::uint32_t size = found->second.type.GetFrameSize();
		frame.GetLocals().erase(found);
		frame.Release(size, static_cast<std::uint32_t>(location.GetOffset()));
	}

	void CompilationUnitState::ReleaseLocals(const LocalList& locals, BytecodeGenerator* generator)
	{
		for (std::uint64_t i = locals.Size(); i > 0; --i)
			ReleaseLocal(locals[i - 1].location, locals[i - 1].type, generator);
	}

	void CompilationUnitState::PushFrame()
	{
		if (m_frameCounter == NO_FRAME - 1)
			throw std::length_error("A unit cannot open more than 254 nested local frames.");
		const std::uint8_t parent = GetInnermostFrame().GetIndex();
		++m_frameCounter;
		m_vFrameInfos.PushBack(FrameInfo{0, parent});
		m_vNestedFrames.EmplaceBack(m_frameCounter, &m_pRecord->lifetimes.vDeclarations);
	}

	std::uint32_t CompilationUnitState::PopFrame()
	{
		const std::uint8_t index = m_vNestedFrames.Back().GetIndex();
		m_vNestedFrames.PopBack();
		return AlignFrameSize(index);
	}

	std::uint32_t CompilationUnitState::AlignFrameSize(std::uint8_t frameIndex)
	{
		FrameInfo& info = m_vFrameInfos.At(frameIndex);
		info.size = alignUnitFrameSize(info.size);
		return info.size;
	}

	void CompilationUnitState::SetFrameBases(BytecodeFixupStream& fixups) const
	{
		// A frame opens after its parent, so the parent's base is known by then.
		for (std::uint8_t index = 1; index < m_vFrameInfos.Size(); ++index)
		{
			const FrameInfo& info = m_vFrameInfos[index];
			fixups.SetBase(index, fixups.GetBase(info.parent) + static_cast<std::int32_t>(alignUnitFrameSize(m_vFrameInfos[info.parent].size)));
		}
	}

	void CompilationUnitState::MarkInitialized(const LocalLocation& location)
	{
		for (std::uint8_t i = m_vNestedFrames.Size(); i > 0; --i)
		{
			LocalFrame::LocalMap& locals = m_vNestedFrames[i - 1].GetLocals();
			const auto found = locals.find(location);
			if (found != locals.end())
			{
				found->second.initialised = 1;
				return;
			}
		}
		m_rootFrame.SetInitialized(location);
	}

	sys::Generator<LocalFrame&> CompilationUnitState::EnumerateFrames()
	{
		for (std::uint8_t i = m_vNestedFrames.Size(); i > 0; --i)
			co_yield m_vNestedFrames[i - 1];
		co_yield m_rootFrame;
	}

	std::optional<std::pair<const LocalDeclaration*, bool>> CompilationUnitState::FindDeclaration(const LocalLocation& location,
																								 std::uint8_t expectedSize) const
	{
		const auto& declarations = m_pRecord->lifetimes.vDeclarations;
		if (location.GetIdentity() >= declarations.Size())
			return std::nullopt;
		const LocalDeclaration& declaration = declarations[location.GetIdentity()];
		const bool matches = declaration.location.GetOffset() == location.GetOffset() &&
							 (expectedSize == ANY_SIZE || declaration.type.GetFrameSize() == expectedSize);
		return std::make_pair(&declaration, matches);
	}

	void CompilationUnitState::RecordArgumentLocal(const CommandSlotKey& key, const LocalLocation& location)
	{
		m_pRecord->vArguments.PushBack({key, location});
		if (location.GetOffset() > 0)
			MarkRecorded(location);
	}

	void CompilationUnitState::RecordVariableLocal(const LocalVariableType& type, const LocalLocation& location)
	{
		if (!m_recordVariables)
			return;
		m_pRecord->vMethodVariables.PushBack(SlotLocal{type, location});
		MarkRecorded(location);
	}

	void CompilationUnitState::MarkRecorded(const LocalLocation& location)
	{
		m_pRecord->lifetimes.vDeclarations.At(location.GetIdentity()).recorded = 1;
	}

	void CompilationUnitState::CollectCleanupLocals(const LocalFrame& frame, LocalList& list)
	{
		for (const auto& [location, entry] : frame.GetLocals())
			if (entry.initialised && entry.type.NeedsDestroy())
				list.PushBack(SlotLocal{entry.type, location});
	}

	void CompilationUnitState::WriteDestroyFrameLocals(const LocalFrame& frame, BytecodeGenerator& generator)
	{
		for (auto it = frame.GetLocals().rbegin(); it != frame.GetLocals().rend(); ++it)
			it->second.type.WriteDestroyIfNeeded(generator, it->first);
	}

	void CompilationUnitState::WriteDestroyLocal(const LocalLocation& location, BytecodeGenerator& generator) const
	{
		m_rootFrame.GetLocals().at(location).type.WriteDestroyIfNeeded(generator, location);
	}

	void CompilationUnitState::CountVisit(const RuntimeCommand& command) { ++m_mVisitCounts[&command]; }

	void CompilationUnitState::SetMethodLocalLocation(std::uint8_t index, const LocalLocation& location)
	{
		while (m_vMethodLocals.Size() <= index)
			m_vMethodLocals.EmplaceBack();
		m_vMethodLocals[index] = location;
	}

	const LocalLocation& CompilationUnitState::GetMethodLocalLocation(std::uint8_t index) const
	{
		if (index >= m_vMethodLocals.Size() || !m_vMethodLocals[index])
			throw std::out_of_range("The method's local variable has no slot in this unit.");
		return *m_vMethodLocals[index];
	}
}
