#include "engine/Event/Bytecode/BytecodeStorage.h"

#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "platform/memory/VirtualMemory.h"

namespace vl::event
{
	namespace
	{
		// The region starts this far before the data.
		constexpr std::uint32_t HEADER = 8;
	}

	BytecodeStorage::~BytecodeStorage()
	{
		Release();
		RunDestroyList();
	}

	char* BytecodeStorage::Allocate(std::uint32_t size)
	{
		Release();
		m_pData = nullptr;
		m_size = 0;
		if (size == 0)
			return nullptr;
		char* region = static_cast<char*>(platform::allocatePages(std::size_t(size) + HEADER));
		m_pRegion = region;
		m_pData = region + HEADER;
		m_size = size;
		return m_pData;
	}

	void BytecodeStorage::MakeReadOnly() noexcept
	{
		if (m_pData && m_size)
			platform::protectPages(m_pData, m_size, platform::PageProtection::ReadOnly);
	}

	void BytecodeStorage::SetConstantDestroyList(sys::Pointer<CDataDestroyActionList>&& list)
	{
		if (list.Get() == m_pDestroyList.Get())
			return;
		RunDestroyList();
		m_pDestroyList = std::move(list);
	}

	void BytecodeStorage::Release() noexcept
	{
		if (!m_pRegion)
			return;
		RunDestroyList();
		platform::freePages(m_pRegion, std::size_t(m_size) + HEADER);
		m_pRegion = nullptr;
	}

	void BytecodeStorage::RunDestroyList() noexcept
	{
		if (!m_pDestroyList)
			return;
		DestroyConstants(*m_pDestroyList);
		m_pDestroyList = nullptr;
	}

	void BytecodeStorage::DestroyConstants(CDataDestroyActionList& list) noexcept
	{
		list.RunActions();
	}

	CallableAddress::CallableAddress(BytecodeDeserializeStream& serial) : CallableAddress(serial.GetStream()) {}

	CallableAddress::CallableAddress(file::InFileStream& stream)
	{
		m_name = stream.ReadString();
		m_argumentSize = stream.ReadUInt();
		m_resultSize = stream.ReadUInt();
		m_slot = stream.ReadByte();
		m_canYield = stream.ReadByte() != 0;
		SymbolRegistry::RegisterCallableAddress(*this);
	}

	CallableAddress::~CallableAddress()
	{
		if (!m_name.empty())
			SymbolRegistry::UnregisterCallableAddress(*this);
	}
}
