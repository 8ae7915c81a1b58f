#pragma once
// The memory of one laid-out block of code and constant data, and the
// destroy list of the constants written into it. The block stays writable.

#include "engine/Event/Bytecode/ConstantData.h"

#include <cstdint>
#include <memory>

namespace vl::event
{
	class BytecodeStorage
	{
	public:
		BytecodeStorage() = default;
		BytecodeStorage(const BytecodeStorage&) = delete;
		BytecodeStorage& operator=(const BytecodeStorage&) = delete;
		~BytecodeStorage() { Release(); }

		// Releases what the storage held and allocates a zeroed block; a size
		// of 0 holds no memory and answers null.
		char* Allocate(std::uint64_t size);
		// Runs the constants' destroy actions, then frees the block.
		void Release() noexcept;
		// Runs and drops a list held before.
		void SetDestroyList(std::unique_ptr<CDataDestroyActionList> list) noexcept;

		char* GetData() const noexcept { return m_pData; }
		std::uint64_t GetSize() const noexcept { return m_size; }

	private:
		char* m_pData = nullptr;
		std::uint64_t m_size = 0;
		std::unique_ptr<CDataDestroyActionList> m_pDestroyList;
	};
}
