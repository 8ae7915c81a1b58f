#pragma once
// One member of a struct value: the struct and the member's declaration entry.
// Member access is address arithmetic on the struct's storage; nothing is
// copied unless the member is written.

#include "engine/Core/Struct.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/VariableView.h"

namespace vl::core
{
	class StructVariableProxy
	{
	public:
		StructVariableProxy(const Struct& value, const StructEntry& entry) noexcept : m_pStruct(&value), m_pEntry(&entry) {}

		sys::WStringView GetName() const noexcept { return m_pEntry->GetName(); }
		TypeId GetTypeId() const noexcept { return m_pEntry->GetTypeId(); }
		bool IsArray() const noexcept { return GetTypeId().IsArray(); }

		// A view of the member: the struct's data plus the member's offset.
		VariableView ReadVariable() const noexcept { return VariableView(MemberAddress(), GetTypeId()); }
		// Points the given view at the member.
		void WriteReference(VariableView& view) const noexcept { view.SetDataPointer(MemberAddress()); }
		// Copy-assigns the value onto the member.
		void WriteVariable(ConstVariableView value) const { ReadVariable().SetValue(value); }

	private:
		void* MemberAddress() const noexcept
		{
			return static_cast<unsigned char*>(const_cast<void*>(m_pStruct->GetStruct())) + m_pEntry->GetOffset();
		}

		const Struct* m_pStruct;
		const StructEntry* m_pEntry;
	};
}
