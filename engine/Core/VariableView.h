#pragma once
// Non-owning handles on typed values that live elsewhere: in a Variable, a
// component field, a struct member, a script stack or an array element. A
// view is two words (data pointer, TypeId), passed by value; it never
// allocates, owns or destroys. `VariableView` may change the value it points
// at, `ConstVariableView` only reads it.
//
// Apart from IsValid, no operation tests the data pointer: reading or writing
// through an empty view is a caller error.

#include "engine/Core/Enum.h"
#include "engine/Core/Object.h"
#include "engine/Core/Struct.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::core
{
	namespace impl
	{
		class BaseVariableView
		{
		public:
			constexpr BaseVariableView() noexcept = default;
			constexpr BaseVariableView(std::nullptr_t) noexcept {}
			constexpr BaseVariableView(void* data, TypeId type) noexcept : m_pData(data), m_type(type) {}
			// A typed placeholder without data.
			constexpr explicit BaseVariableView(TypeId type) noexcept : m_type(type) {}

			void* GetDataPointer() const noexcept { return m_pData; }
			TypeId GetTypeId() const noexcept { return m_type; }
			VariableType GetType() const noexcept { return m_type.GetType(); }
			bool IsArray() const noexcept { return m_type.IsArray(); }
			std::uint8_t GetObjectType() const noexcept { return m_type.GetId(); }
			std::uint16_t GetSubType() const noexcept { return m_type.GetSubType(); }
			SpecificType GetSpecificType() const noexcept { return m_type.GetSpecificType(); }
			std::uint8_t SizeOf() const noexcept { return m_type.SizeOf(); }

			bool IsValid() const noexcept { return m_pData && m_type.IsValid(); }
			explicit operator bool() const noexcept { return IsValid(); }
			// The same address; the types are not compared.
			bool IsSame(BaseVariableView other) const noexcept { return m_pData == other.m_pData; }
			bool IsOfType(TypeId requested) const { return requested.IsCompatibleWith(m_type); }

			bool operator==(BaseVariableView other) const;
			bool AreValuesEqual(BaseVariableView other) const;
			bool IsDefault() const;
			std::uint64_t ValueHash() const;
			std::uint64_t FullHash() const;

			// The storage text of the value (strings and struct strings between
			// U+EA60 and U+EA61 when quoted), empty for an invalid view; the
			// display text, empty for the empty type. See VariableText.h.
			std::u16string ToString(bool quoted = false) const;
			std::u16string ToDisplayString() const;

			// A new variable holding a copy of the value.
			Variable ToVariable() const;
			// Copy-constructs the value into uninitialised storage of the same type.
			void InitToPointer(void* destination) const;
			// Copy-assigns the value onto a value of the same type.
			void SetToPointer(void* destination) const;

			// The value as a native T when the view's type is accepted where
			// T's type is asked for; null otherwise.
			template <class T>
			const T* TryGetValue() const
			{
				return IsOfType(NativeType<T>::GetTypeId()) ? static_cast<const T*>(m_pData) : nullptr;
			}

			// The viewed object reference, enum value or struct value, typed by the view.
			Object ToObject() const noexcept { return Object(*static_cast<void* const*>(m_pData), m_type); }
			Enum ToEnum() const noexcept
			{
				return Enum(impl::readEnumValue(m_pData, EnumMethodTable::GetMethods(m_type.GetId()).m_size), m_type.GetId());
			}
			Struct ToStruct() const noexcept { return Struct(m_pData, m_type.GetId()); }

		protected:
			void* m_pData = nullptr;
			TypeId m_type;
		};
	}

	class ConstVariableView : public impl::BaseVariableView
	{
	public:
		constexpr ConstVariableView() noexcept = default;
		constexpr ConstVariableView(std::nullptr_t) noexcept {}
		constexpr ConstVariableView(const void* data, TypeId type) noexcept : BaseVariableView(const_cast<void*>(data), type) {}
		constexpr explicit ConstVariableView(TypeId type) noexcept : BaseVariableView(type) {}
		constexpr ConstVariableView(const impl::BaseVariableView& view) noexcept : BaseVariableView(view) {}

		const void* GetData() const noexcept { return m_pData; }
	};

	class VariableView : public impl::BaseVariableView
	{
	public:
		constexpr VariableView() noexcept = default;
		constexpr VariableView(std::nullptr_t) noexcept {}
		constexpr VariableView(void* data, TypeId type) noexcept : BaseVariableView(data, type) {}
		constexpr explicit VariableView(TypeId type) noexcept : BaseVariableView(type) {}

		template <class T>
		T* TryGetValue() const
		{
			return IsOfType(NativeType<T>::GetTypeId()) ? static_cast<T*>(m_pData) : nullptr;
		}

		// Copy-assigns the source's value by this view's type (not checked).
		void SetValue(ConstVariableView source) const;
		// Move-assigns the variable's value; the variable keeps its type and a moved-from value.
		void SetValue(Variable&& source) const;
		void SetValueMove(VariableView source) const;
		// Copy-assigns from a value of the view's type at `source`.
		void SetFromPointer(const void* source) const;
		void SetToDefault() const;

		void SetDataPointer(void* data) noexcept { m_pData = data; }
		// Points at the other view's data, keeping the own type.
		void SetReference(VariableView other) noexcept { m_pData = other.m_pData; }
	};

	static_assert(sizeof(VariableView) == 16 && sizeof(ConstVariableView) == 16, "a view is two words");
	static_assert(std::is_trivially_copyable_v<VariableView> && std::is_trivially_copyable_v<ConstVariableView>);

	// Whether values of the type can carry a not-null requirement (String or Object, single or array).
	bool canBeNotNull(TypeId type) noexcept;
	inline bool canBeNotNull(ConstVariableView view) noexcept { return canBeNotNull(view.GetTypeId()); }
	// A single Object is not null, a single String not empty; an Object or
	// String array has no null or empty element; every other value passes.
	bool checkNotNullRequirementFulfilled(ConstVariableView view);
}
