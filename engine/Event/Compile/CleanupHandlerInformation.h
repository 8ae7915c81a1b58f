#pragma once
// The tables in which a failing or interrupted code address finds its
// cleanup code, and the recorders that fill them while code blocks are
// written. A table is sorted by address (equal addresses in insertion
// order); an entry covers the code from its address up to the next entry's.
// The entries of one block stay together as a run, placed where the block's
// first address sorts, so that resetting the block removes exactly its run.

#include "sdk/System/FunctionRef.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	class BaseInstruction;
	class BytecodeLinkStream;
	class IntermediateEntryFrame;

	class CleanupHandlerInformation
	{
	public:
		struct Entry
		{
			const void* address;
			const void* handler;
		};

		// The handler of the last entry at or below the address; null below the first entry.
		const void* FindHandler(const void* address) const noexcept;
		// That entry; null below the first entry.
		const Entry* FindEntry(const void* address) const noexcept;
		// The position of the first entry above the address.
		std::uint32_t FindIndex(const void* address) const noexcept;

		// Opens `count` slots at the index and returns the first.
		Entry* InsertEntries(std::uint32_t index, std::uint32_t count);
		// Inserts one entry at the index and moves the index behind it.
		void InsertAt(std::uint32_t& index, const void* address, const void* handler);
		// Removes a block's run: the entries from the one covering `first` up
		// to the last one at or below `last`. Nothing when `first` is null.
		void RemoveRange(const void* first, const void* last);
		// Closes the gap [first, end) and returns the first position.
		Entry* RemoveEntries(const Entry* first, const Entry* end);

		const sys::Vector<Entry, std::uint32_t>& GetEntries() const noexcept { return m_vEntries; }

	private:
		sys::Vector<Entry, std::uint32_t> m_vEntries;
	};

	// The filling of one table while a block is written. Its address range
	// is kept with the block for the block's reset.
	struct CleanupHandlerRecorder
	{
		CleanupHandlerInformation* pTable = nullptr;
		const BytecodeLinkStream* pLinkStream = nullptr;
		// -1 before the first entry.
		std::int32_t nextIndex = -1;
		const void* pFirstAddress = nullptr;
		const void* pLastAddress = nullptr;
	};

	// Made per storage generation: the exception recorder, then the interrupt
	// recorder, sharing the link stream.
	class CleanupHandlerGeneratorFull
	{
	public:
		CleanupHandlerGeneratorFull(CleanupHandlerInformation& exceptionTable, CleanupHandlerInformation& interruptTable,
									const BytecodeLinkStream& linkStream) noexcept
			: m_exception{&exceptionTable, &linkStream}, m_interrupt{&interruptTable, &linkStream}
		{
		}

		CleanupHandlerRecorder& GetExceptionPart() noexcept { return m_exception; }
		CleanupHandlerRecorder& GetInterruptPart() noexcept { return m_interrupt; }

	private:
		CleanupHandlerRecorder m_exception;
		CleanupHandlerRecorder m_interrupt;
	};

	// The recorders an instance hands to its entry frames while they are
	// written. The instance's lookup gives the entry frame whose cleanup
	// covers an instruction: from its map of exception frames when the flag
	// is set, else from its map of interrupt frames; null for none.
	class CleanupHandlerInstanceGeneratorFull
	{
	public:
		using FrameLookup = sys::FunctionRef<const IntermediateEntryFrame*(const BaseInstruction& instruction, bool exception)>;

		// One table's recorder bound to the instance.
		struct InstanceRecorder
		{
			CleanupHandlerRecorder* pPart = nullptr;
			const void* pObject = nullptr;
			const IntermediateEntryFrame* (*pFrameOf)(const void* object, const BaseInstruction& instruction, bool exception) = nullptr;
			// 1 for the exception recorder, 0 for the interrupt recorder.
			std::uint8_t kind = 0;
		};

		// The lookup must outlive this object, which refers to itself and so does not move.
		CleanupHandlerInstanceGeneratorFull(CleanupHandlerGeneratorFull& full, FrameLookup lookup) noexcept;
		CleanupHandlerInstanceGeneratorFull(const CleanupHandlerInstanceGeneratorFull&) = delete;
		CleanupHandlerInstanceGeneratorFull& operator=(const CleanupHandlerInstanceGeneratorFull&) = delete;

		InstanceRecorder& GetExceptionRecorder() noexcept { return m_exception; }
		InstanceRecorder& GetInterruptRecorder() noexcept { return m_interrupt; }

	private:
		InstanceRecorder m_exception;
		InstanceRecorder m_interrupt;
		FrameLookup m_lookup;
	};

	namespace impl
	{
		// The stub used when an entry frame has no cleanup code of its own:
		// stack unwind (exception recorders) or stack unwind on interrupt
		// (interrupt recorders), with operand 0 or 1.
		const void* getDefaultCleanupHandler(bool exception, bool operand) noexcept;
	}

	// Records the handler for the instruction at the address: the covering
	// entry frame's code, else the default stub of the recorder's kind and
	// the operand. Consecutive records of a block stay together in order.
	void Record(CleanupHandlerInstanceGeneratorFull::InstanceRecorder& recorder, const BaseInstruction& instruction, const void* address,
				std::uint8_t operand);
}
