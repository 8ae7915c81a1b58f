#pragma once
// The memory of the nodes of a document that was read: nodes are placed one
// after another in large blocks instead of being allocated one by one, and
// the blocks go with the document. Deleting such a node (through its owning
// pointer) runs its destructor and leaves its memory to the arena, so the
// arena must outlive every node placed in it; the input document destroys
// its tree before its arena. Nodes view the document's text anyway, so they
// cannot outlive the document.

#include "engine/YAML/Node.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vl::yaml
{
	class NodeArena
	{
	public:
		NodeArena() noexcept = default;
		NodeArena(NodeArena&&) noexcept = default;
		NodeArena& operator=(NodeArena&&) noexcept = default;

		template <class T, class... Args>
		sys::Pointer<T> Make(Args&&... args)
		{
			static_assert(alignof(T) <= Alignment);
			T* node = new (Allocate(sizeof(T))) T(std::forward<Args>(args)...);
			node->m_isInArena = true;
			return sys::Pointer<T>(node);
		}

	private:
		static constexpr std::size_t Alignment = alignof(std::max_align_t);
		static constexpr std::size_t BlockSize = 64 * 1024;

		void* Allocate(std::size_t size);

		sys::Vector<sys::Pointer<std::byte[]>, std::uint32_t> m_vBlocks;
		std::byte* m_pFree = nullptr;
		std::size_t m_freeSize = 0;
	};
}
