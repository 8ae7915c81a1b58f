#include "engine/Core/VariableView.h"

#include "engine/Core/String.h"
#include "engine/Core/ValueOperations.h"

namespace vl::core
{
	namespace impl
	{
		bool BaseVariableView::operator==(BaseVariableView other) const
		{
			return m_type == other.m_type && AreValuesEqual(other);
		}

		bool BaseVariableView::AreValuesEqual(BaseVariableView other) const
		{
			return !m_type.IsValid() || valuesEqual(m_type, m_pData, other.m_pData);
		}

		bool BaseVariableView::IsDefault() const { return !m_type.IsValid() || isDefaultValue(m_type, m_pData); }

		std::uint64_t BaseVariableView::ValueHash() const { return m_type.IsValid() ? hashValue(m_type, m_pData) : 0; }

		std::uint64_t BaseVariableView::FullHash() const
		{
			std::uint64_t hash = ValueHash();
			sys::hashCombine(hash, m_type.AsInt());
			return hash;
		}

		Variable BaseVariableView::ToVariable() const { return Variable(ConstVariableView(*this)); }

		void BaseVariableView::InitToPointer(void* destination) const { initCopyValue(m_type, destination, m_pData); }

		void BaseVariableView::SetToPointer(void* destination) const { copyValue(m_type, destination, m_pData); }
	}

	void VariableView::SetValue(ConstVariableView source) const { impl::copyValue(m_type, m_pData, source.GetDataPointer()); }

	void VariableView::SetValue(Variable&& source) const { impl::moveValue(m_type, m_pData, source.GetDataPointer()); }

	void VariableView::SetValueMove(VariableView source) const { impl::moveValue(m_type, m_pData, source.GetDataPointer()); }

	void VariableView::SetFromPointer(const void* source) const { impl::copyValue(m_type, m_pData, source); }

	void VariableView::SetToDefault() const
	{
		Variable value(m_type);
		impl::moveValue(m_type, m_pData, value.GetDataPointer());
	}

	bool canBeNotNull(TypeId type) noexcept
	{
		const VariableType kind = type.GetType();
		return kind == VariableType::String || kind == VariableType::Object;
	}

	bool checkNotNullRequirementFulfilled(ConstVariableView view)
	{
		const TypeId type = view.GetTypeId();
		const void* data = view.GetDataPointer();
		switch (type.GetType())
		{
		case VariableType::Object:
			if (!type.IsArray())
				return *static_cast<void* const*>(data) != nullptr;
			{
				const auto& array = *static_cast<const ArrayRecord*>(data);
				const auto* elements = static_cast<void* const*>(array.m_pElements);
				for (std::uint32_t i = 0; i < array.m_count; ++i)
					if (!elements[i])
						return false;
				return true;
			}
		case VariableType::String:
			if (!type.IsArray())
				return !static_cast<const String*>(data)->IsEmpty();
			{
				const auto& array = *static_cast<const ArrayRecord*>(data);
				const auto* elements = static_cast<const String*>(array.m_pElements);
				for (std::uint32_t i = 0; i < array.m_count; ++i)
					if (elements[i].IsEmpty())
						return false;
				return true;
			}
		default:
			return true;
		}
	}
}
