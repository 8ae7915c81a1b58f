#pragma once
// The texts of an output document that have no other owner (keys made at run
// time). Nodes hold views of them, so a stored text never moves: texts are
// copied into fixed blocks, and a block is never reallocated.

#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstddef>
#include <cstdint>

namespace vl::yaml
{
	class StringStore
	{
	public:
		StringStore() = default;
		StringStore(const StringStore&) = delete;
		StringStore& operator=(const StringStore&) = delete;

		// Copies the text into the store; the view stays valid as long as the store lives.
		sys::WStringView Store(sys::WStringView text);

	private:
		// Small texts share blocks of this many characters; a larger text gets a block of its own.
		static constexpr std::size_t BlockSize = 2048;

		sys::Vector<sys::Pointer<char16_t[]>, std::uint32_t> m_vBlocks;
		char16_t* m_pFree = nullptr;
		std::size_t m_freeCount = 0;
	};
}
