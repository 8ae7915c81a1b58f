#include "engine/Event/Runtime/InstanceDeserializationContext.h"

#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	RuntimeInstancePool::RuntimeInstancePool() noexcept = default;

	RuntimeInstancePool::~RuntimeInstancePool()
	{
		for (std::uint8_t i = vValueTable.Size(); i-- > 0;)
			values.DeleteVariable(vValueTable[i]);
	}

	core::ConstVariableView InstanceDeserializationContext::ReadValue()
	{
		const std::uint8_t index = m_pStream->ReadByte();
		if (index >= m_pPool->vValueTable.Size())
			impl::refuseBlockData(sys::format("value {} of a class with {} values", index, m_pPool->vValueTable.Size()));
		++m_valuesTaken;
		const core::StackVariableType& entry = m_pPool->vValueTable[index];
		return m_pPool->values.GetVariable(entry.m_type, entry.m_data.m_offset);
	}

	sys::WStringView InstanceDeserializationContext::ReadName()
	{
		const auto run = impl::readPooledRun(*m_pStream, m_pPool->vCharacters.Data(), m_pPool->vCharacters.Size(), "character pool");
		return sys::WStringView(run.pData, run.count);
	}

	sys::ArrayView<const core::TypeId, std::uint8_t> InstanceDeserializationContext::ReadTypeList()
	{
		const auto run = impl::readPooledRun(*m_pStream, m_pPool->vTypes.Data(), m_pPool->vTypes.Size(), "type pool");
		return {run.pData, run.count};
	}

	sys::ArrayView<RuntimeLocalVariable, std::uint8_t> InstanceDeserializationContext::ReadLocalList()
	{
		const auto [count, start] = impl::readPooledSpan(*m_pStream, m_pPool->vLocals.Size(), "local-variable pool");
		return count ? sys::ArrayView<RuntimeLocalVariable, std::uint8_t>(m_pPool->vLocals.Data() + start, count)
					 : sys::ArrayView<RuntimeLocalVariable, std::uint8_t>();
	}

	const CommandDataDeclaration* InstanceDeserializationContext::ReadCommandDataDeclaration()
	{
		const std::u16string name = m_pStream->ReadWideString();
		return name.empty() ? nullptr : &CommandDataRegistry::GetDeclaration(name);
	}
}
