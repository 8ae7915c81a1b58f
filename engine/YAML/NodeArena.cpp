#include "engine/YAML/NodeArena.h"

namespace vl::yaml
{
	void* NodeArena::Allocate(std::size_t size)
	{
		size = (size + Alignment - 1) & ~(Alignment - 1);
		if (size > m_freeSize)
		{
			// new[] of bytes is aligned for every fundamental type.
			auto& block = m_vBlocks.EmplaceBack(new std::byte[BlockSize]);
			m_pFree = block.Get();
			m_freeSize = BlockSize;
		}
		void* memory = m_pFree;
		m_pFree += size;
		m_freeSize -= size;
		return memory;
	}
}
