#include "engine/YAML/StringStore.h"

#include <algorithm>

namespace vl::yaml
{
	sys::WStringView StringStore::Store(sys::WStringView text)
	{
		if (text.IsEmpty())
			return {};
		if (text.Size() > m_freeCount)
		{
			if (text.Size() > BlockSize / 4)
			{
				// A large text gets its own block, so the free rest of the current block is kept.
				auto& block = m_vBlocks.EmplaceBack(new char16_t[text.Size()]);
				std::copy(text.begin(), text.end(), block.Get());
				return {block.Get(), text.Size()};
			}
			auto& block = m_vBlocks.EmplaceBack(new char16_t[BlockSize]);
			m_pFree = block.Get();
			m_freeCount = BlockSize;
		}
		char16_t* stored = m_pFree;
		std::copy(text.begin(), text.end(), stored);
		m_pFree += text.Size();
		m_freeCount -= text.Size();
		return {stored, text.Size()};
	}
}
