#pragma once
// The flat memory block of a set of compiled entry frames followed by their
// constant data, and the destructors that the constant data needs when the
// block is thrown away. The block lives in a private read-write region (the
// first 8 bytes of the region precede the data and are never written).

#include "engine/Event/Bytecode/ConstantData.h"
#include "sdk/System/Pointer.h"

#include <cstdint>

namespace vl::event
{
	class BytecodeStorage
	{
	public:
		BytecodeStorage() noexcept = default;
		BytecodeStorage(const BytecodeStorage&) = delete;
		BytecodeStorage& operator=(const BytecodeStorage&) = delete;
		~BytecodeStorage();

		// Releases the old block (its constants destroyed first), then a new
		// zero-filled block of `size` bytes, or none for 0. Throws
		// std::bad_alloc when no memory can be had.
		char* Allocate(std::uint32_t size);
		char* GetData() noexcept { return m_pData; }
		const char* GetData() const noexcept { return m_pData; }
		std::uint32_t GetSize() const noexcept { return m_size; }
		bool IsEmpty() const noexcept { return m_size == 0; }
		void MakeReadOnly() noexcept;
		// Takes the list over; a list held before is run and deleted first.
		void SetConstantDestroyList(sys::Pointer<CDataDestroyActionList>&& list);
		const CDataDestroyActionList* GetConstantDestroyList() const noexcept { return m_pDestroyList.Get(); }
		// Destroys the constants and gives the region back; data and size keep their values.
		void Release() noexcept;

		// Makes the section writable and calls every record's action with the constant's address, in order.
		static void DestroyConstants(CDataDestroyActionList& list) noexcept;

	private:
		void RunDestroyList() noexcept;

		char* m_pData = nullptr;
		std::uint32_t m_size = 0;
		sys::Pointer<CDataDestroyActionList> m_pDestroyList;
		// The region behind the data while it is held; data and size keep
		// their values after a release, so a second release (the destructor
		// after an explicit one) must not free the pages again.
		char* m_pRegion = nullptr;
	};
}
