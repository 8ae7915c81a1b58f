#pragma once
// The attribute list that methods, macros, custom triggers and delegates keep
// for their signatures (at most 255 attributes). The owner's change action is
// taken by the constructors for symmetry with the other member parts; the
// container neither keeps nor calls it: the owner announces its changes.

#include "engine/Core/Delegate.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Model/Declaration.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class AttributeContainer
	{
	public:
		using Attributes = Declaration::Attributes;

		explicit AttributeContainer(core::Action<>) noexcept {}
		AttributeContainer(const AttributeContainer& other, core::Action<>) : m_vAttributes(other.m_vAttributes) {}
		AttributeContainer& operator=(const AttributeContainer& other)
		{
			if (this != &other)
				m_vAttributes = other.m_vAttributes;
			return *this;
		}

		const AttributeDeclaration& GetAttribute(std::uint8_t index) const noexcept { return m_vAttributes[index]; }
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept { return m_vAttributes; }
		sys::Vector<core::TypeId, std::uint8_t> GetAttributeTypes() const { return attributesToTypes(m_vAttributes); }
		std::uint8_t Size() const noexcept { return m_vAttributes.Size(); }
		// Never shrinks.
		void Reserve(std::uint8_t count) { m_vAttributes.Reserve(count); }
		std::uint8_t Capacity() const noexcept { return m_vAttributes.Capacity(); }
		void SetAttributes(Attributes&& attributes) noexcept { m_vAttributes = std::move(attributes); }

		// Not repeated; may be null unless notNull.
		static AttributeDeclaration MakeAttributeDeclaration(std::u16string name, core::Variable value, bool notNull, bool reference)
		{
			return AttributeDeclaration(std::move(name), core::BaseAttributeEntry::TypeParam(std::move(value)), false, reference, !notNull);
		}

	private:
		Attributes m_vAttributes;
	};
}
