#include "engine/Event/Bytecode/BytecodeStorage.h"

#include <cstring>
#include <new>

namespace vl::event
{
	char* BytecodeStorage::Allocate(std::uint64_t size)
	{
		Release();
		if (size == 0)
			return nullptr;
		m_pData = static_cast<char*>(::operator new(size, std::align_val_t(16)));
		std::memset(m_pData, 0, size);
		m_size = size;
		return m_pData;
	}

	void BytecodeStorage::Release() noexcept
	{
		// Constants are destroyed while their memory is still there.
		m_pDestroyList.reset();
		if (m_pData)
			::operator delete(m_pData, std::align_val_t(16));
		m_pData = nullptr;
		m_size = 0;
	}

	void BytecodeStorage::SetDestroyList(std::unique_ptr<CDataDestroyActionList> list) noexcept
	{
		m_pDestroyList = std::move(list);
	}
}
