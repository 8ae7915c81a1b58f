#pragma once
// Typed access to the elements of a reflected array value (an ArrayRecord of
// one element type) without knowing that type at compile time. A view is the
// array's VariableView, two words passed by value; it neither owns nor checks.
//
// Element views carry the element TypeId: the array's type without the array
// flag, the same specific index and, for every kind but Object, no sub-type
// (object elements keep the array's sub-type).
//
// Elements are moved as raw bytes when the storage grows or elements shift,
// so no element constructor or destructor runs then; every element type is
// relocatable (String, object pointers, struct records). Indices are not
// checked: callers keep GetElement, CreateElement, SetElement and RemoveIndex
// below the count, inserts at most at the count, and Front, Back and PopBack
// to non-empty arrays.

#include "engine/Core/Object.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace vl::core
{
	namespace impl
	{
		class ArrayViewIterator;

		class BaseArrayView
		{
		public:
			constexpr BaseArrayView() noexcept = default;
			explicit BaseArrayView(VariableView view) noexcept : m_view(view) {}

			bool IsValid() const noexcept { return m_view.IsValid(); }
			explicit operator bool() const noexcept { return IsValid(); }
			bool operator==(const BaseArrayView& other) const { return m_view == other.m_view; }
			bool operator!=(const BaseArrayView& other) const { return !(*this == other); }
			bool AreValuesEqual(const BaseArrayView& other) const { return m_view.AreValuesEqual(other.m_view); }

			VariableType GetType() const noexcept { return m_view.GetType(); }
			TypeId GetTypeId() const noexcept { return m_view.GetTypeId(); }
			TypeId GetElementTypeId() const noexcept { return elementTypeOf(m_view.GetTypeId()); }

			std::uint32_t Size() const noexcept { return GetArray()->m_count; }
			bool IsEmpty() const noexcept { return Size() == 0; }

			ConstVariableView GetElement(std::uint32_t index) const noexcept
			{
				const TypeId element = GetElementTypeId();
				return ConstVariableView(static_cast<const unsigned char*>(GetArray()->m_pElements) + std::size_t(index) * element.SizeOf(), element);
			}
			ConstVariableView Front() const noexcept { return GetElement(0); }
			ConstVariableView Back() const noexcept { return GetElement(Size() - 1); }
			// An empty view past the end.
			ConstVariableView GetElementSafe(std::uint32_t index) const noexcept
			{
				return index < Size() ? GetElement(index) : ConstVariableView();
			}
			Variable CreateElement(std::uint32_t index) const { return Variable(GetElement(index)); }

			// The first element equal to the value, searched from index 0.
			sys::ArrayPos<std::uint32_t> Contains(ConstVariableView value) const;
			// Copies of the elements first .. last - 1; an empty array when last
			// is not below the count or not above first.
			Variable GetSubArray(std::uint32_t first, std::uint32_t last) const;
			// The storage text of every element, strings and structs unquoted.
			sys::Vector<std::u16string, std::uint32_t> ToStrings() const;

			ConstVariableView ToView() const noexcept { return m_view; }
			const ArrayRecord* GetArray() const noexcept { return static_cast<const ArrayRecord*>(m_view.GetDataPointer()); }
			// A variable holding a copy of the whole array.
			Variable ToVariable() const { return Variable(ConstVariableView(m_view)); }

			static constexpr TypeId elementTypeOf(TypeId array) noexcept
			{
				const TypeId single = array.AsSingle();
				return single.GetType() == VariableType::Object ? single : single.AsPlainType();
			}

		protected:
			VariableView GetVariable() const noexcept { return m_view; }

			VariableView m_view;
		};

		// Yields every element of a view as a ConstVariableView.
		class ArrayViewIterator
		{
		public:
			using iterator_category = std::forward_iterator_tag;
			using difference_type = std::ptrdiff_t;
			using value_type = ConstVariableView;

			ArrayViewIterator() noexcept = default;
			ArrayViewIterator(const BaseArrayView& view, std::uint32_t index) noexcept : m_view(view), m_index(index) {}

			ConstVariableView operator*() const noexcept { return m_view.GetElement(m_index); }
			ArrayViewIterator& operator++() noexcept
			{
				++m_index;
				return *this;
			}
			ArrayViewIterator operator++(int) noexcept
			{
				ArrayViewIterator old = *this;
				++m_index;
				return old;
			}
			friend bool operator==(const ArrayViewIterator& a, const ArrayViewIterator& b) noexcept { return a.m_index == b.m_index; }

		private:
			BaseArrayView m_view;
			std::uint32_t m_index = 0;
		};
	}

	class ConstArrayView : public impl::BaseArrayView
	{
	public:
		constexpr ConstArrayView() noexcept = default;
		explicit ConstArrayView(ConstVariableView view) noexcept : BaseArrayView(VariableView(view.GetDataPointer(), view.GetTypeId())) {}
		explicit ConstArrayView(VariableView view) noexcept : BaseArrayView(view) {}

		impl::ArrayViewIterator begin() const noexcept { return impl::ArrayViewIterator(*this, 0); }
		impl::ArrayViewIterator end() const noexcept { return impl::ArrayViewIterator(*this, Size()); }
	};

	class ArrayView : public impl::BaseArrayView
	{
	public:
		constexpr ArrayView() noexcept = default;
		explicit ArrayView(VariableView view) noexcept : BaseArrayView(view) {}

		VariableView ToView() const noexcept { return m_view; }
		ArrayRecord* GetArrayRef() const noexcept { return static_cast<ArrayRecord*>(m_view.GetDataPointer()); }
		VariableView GetMutableElement(std::uint32_t index) const noexcept
		{
			const TypeId element = GetElementTypeId();
			return VariableView(static_cast<unsigned char*>(GetArrayRef()->m_pElements) + std::size_t(index) * element.SizeOf(), element);
		}

		impl::ArrayViewIterator begin() const noexcept { return impl::ArrayViewIterator(*this, 0); }
		impl::ArrayViewIterator end() const noexcept { return impl::ArrayViewIterator(*this, Size()); }

		// Destroys every element; the storage stays.
		void Clear() const noexcept;
		// Storage for exactly `count` elements when that is more than the capacity.
		void Reserve(std::uint32_t count) const;

		// Appending grows the storage to exactly one more element.
		void PushBack(ConstVariableView value) const;
		void PushBackDefault() const;
		// Appends the variable's value, which must be of the element type; the
		// variable is left empty. Nothing is copied.
		void PushBackMove(Variable&& value) const;
		// Inserting grows the storage to the next power of two.
		void InsertValue(std::uint32_t index, ConstVariableView value) const;
		void InsertDefault(std::uint32_t index) const;
		void SetElement(std::uint32_t index, ConstVariableView value) const;

		// The removed element; an object element keeps its reference there.
		Variable RemoveIndex(std::uint32_t index) const;
		// Removes the first element equal to the value; nothing when none is.
		void RemoveFirstElement(ConstVariableView value) const;
		void PopBack() const noexcept;

	private:
		// Builds an element in `slot` (storage of one element, not in the array)
		// and appends or inserts its bytes.
		void AppendBuilt(void* slot) const;
		void InsertBuilt(std::uint32_t index, void* slot) const;
	};

	inline ArrayView createArrayView(VariableView view) noexcept { return ArrayView(view); }
	inline ConstArrayView createArrayView(ConstVariableView view) noexcept { return ConstArrayView(view); }

	namespace impl
	{
		// Sets the object's sub-type to none and returns a view of it, so that
		// lookups find the object whatever sub-type the reference carried.
		inline ConstVariableView createAccessibleLookupView(Object& object) noexcept
		{
			object.SetSubType(NO_SUB_TYPE);
			return object.ToView();
		}
	}
}
