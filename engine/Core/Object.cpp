#include "engine/Core/Object.h"

#include "engine/Core/VariableView.h"

namespace vl::core
{
	void Object::CopyToPointer(void* slot, std::uint8_t) const
	{
		if (m_pMethods)
			impl::copyImplementation(slot, m_pData, *m_pMethods);
		else
			*static_cast<void**>(slot) = m_pData;
	}

	void Object::InitToPointer(void* slot, std::uint8_t) const
	{
		AddRefIfTyped();
		*static_cast<void**>(slot) = m_pData;
	}

	void Object::ApplyToVariable(const VariableView& view) const { CopyToPointer(view.GetDataPointer()); }

	ConstVariableView Object::ToView() const noexcept
	{
		return ConstVariableView(&m_pData, TypeId(VariableType::Object, GetSpecificType().GetId(), false, m_subType));
	}
}
