#pragma once
// One attribute of a declaration: its name and its default value, whose type
// is the attribute's type.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::core
{
	class ConstVariableView;

	class BaseAttributeEntry
	{
	public:
		// The type and default argument of attribute constructors; owns its
		// default until an entry takes it.
		class TypeParam
		{
		public:
			// The type's default value; an object kind that is not registered
			// gets a zero-filled value instead.
			TypeParam(TypeId type);
			TypeParam(Variable&& value);
			TypeParam(ConstVariableView value);
			TypeParam(TypeParam&& other) noexcept : m_pDefault(other.m_pDefault) { other.m_pDefault = nullptr; }
			TypeParam(const TypeParam&) = delete;
			TypeParam& operator=(const TypeParam&) = delete;
			~TypeParam() { delete m_pDefault; }

		private:
			friend class BaseAttributeEntry;

			Variable* Take() noexcept
			{
				Variable* taken = m_pDefault;
				m_pDefault = nullptr;
				return taken;
			}

			Variable* m_pDefault;
		};

		BaseAttributeEntry(std::u16string name, TypeParam type) noexcept : m_name(std::move(name)), m_pDefault(type.Take()) {}
		// The name of `entry`, the default of `type`.
		BaseAttributeEntry(BaseAttributeEntry&& entry, TypeParam type) noexcept : m_name(std::move(entry.m_name)), m_pDefault(type.Take()) {}
		BaseAttributeEntry(BaseAttributeEntry&& other) noexcept : m_name(std::move(other.m_name)), m_pDefault(other.m_pDefault)
		{
			other.m_pDefault = nullptr;
		}
		BaseAttributeEntry(const BaseAttributeEntry& other);
		~BaseAttributeEntry() { delete m_pDefault; }

		BaseAttributeEntry& operator=(BaseAttributeEntry&& other) noexcept;
		BaseAttributeEntry& operator=(const BaseAttributeEntry& other);

		void SetName(std::u16string name) noexcept
		{
			if (name.data() != m_name.data())
				m_name = std::move(name);
		}
		sys::WStringView GetName() const noexcept { return m_name; }
		// Null only in a moved-from entry.
		TypeId GetTypeId() const noexcept { return m_pDefault->GetTypeId(); }
		ConstVariableView GetDefault() const noexcept;
		// Value comparison with the default, without comparing types.
		bool IsDefault(ConstVariableView value) const;

		// Same name (case-sensitive) and an equal default of the same type.
		friend bool operator==(const BaseAttributeEntry& a, const BaseAttributeEntry& b);

	private:
		std::u16string m_name;
		Variable* m_pDefault;
	};
}
