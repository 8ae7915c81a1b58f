#include "engine/Core/ArrayView.h"

#include "engine/Core/String.h"
#include "engine/Core/VariableText.h"
#include "sdk/System/Relocatable.h"

#include <cstring>
#include <limits>

namespace vl::core
{
	// Elements are moved with memcpy/memmove below.
	static_assert(sys::isRelocatable<String> && sys::isRelocatable<void*> && sys::isRelocatable<ArrayRecord>,
				  "array elements are moved as raw bytes");

	namespace
	{
		// Large enough for any single value: structs are at most 255 bytes.
		struct ElementSlot
		{
			alignas(8) unsigned char bytes[256];
		};

		unsigned char* elementAt(const ArrayRecord& array, std::uint32_t index, std::uint32_t width) noexcept
		{
			return static_cast<unsigned char*>(array.m_pElements) + std::size_t(index) * width;
		}

		// The smallest power of two not below `count` (the largest count when none fits).
		std::uint32_t powerOfTwoCapacity(std::uint64_t count) noexcept
		{
			std::uint64_t capacity = 1;
			while (capacity < count)
				capacity <<= 1;
			return capacity > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
																		: static_cast<std::uint32_t>(capacity);
		}

		// Moves the elements' bytes into new storage of `capacity` elements,
		// leaving a gap of one element at `gap` (none when gap is the count + 1).
		void reallocate(TypeId element, ArrayRecord& array, std::uint32_t capacity, std::uint32_t gap)
		{
			const std::uint32_t width = element.SizeOf();
			void* storage = impl::allocateArrayElements(element, capacity);
			auto* target = static_cast<unsigned char*>(storage);
			if (array.m_count)
			{
				const std::uint32_t before = gap < array.m_count ? gap : array.m_count;
				std::memcpy(target, array.m_pElements, std::size_t(before) * width);
				if (before < array.m_count)
					std::memcpy(target + std::size_t(before + 1) * width, elementAt(array, before, width),
								std::size_t(array.m_count - before) * width);
			}
			impl::freeArrayElements(element, array.m_pElements);
			array.m_pElements = storage;
			array.m_capacity = capacity;
		}
	}

	namespace impl
	{
		sys::ArrayPos<std::uint32_t> BaseArrayView::Contains(ConstVariableView value) const
		{
			const ArrayRecord& array = *GetArray();
			const TypeId element = GetElementTypeId();
			const std::uint32_t width = element.SizeOf();
			for (std::uint32_t i = 0; i < array.m_count; ++i)
				if (valuesEqual(element, elementAt(array, i, width), value.GetDataPointer()))
					return sys::ArrayPos<std::uint32_t>(i);
			return {};
		}

		Variable BaseArrayView::GetSubArray(std::uint32_t first, std::uint32_t last) const
		{
			Variable result(GetTypeId());
			if (last >= Size() || last <= first)
				return result;
			const ArrayView target(result.ToView());
			target.Reserve(last - first);
			for (std::uint32_t i = first; i < last; ++i)
				target.PushBack(GetElement(i));
			return result;
		}

		sys::Vector<std::u16string, std::uint32_t> BaseArrayView::ToStrings() const
		{
			sys::Vector<std::u16string, std::uint32_t> texts;
			texts.Reserve(Size());
			for (const ConstVariableView element : ConstArrayView(m_view))
			{
				std::u16string& text = texts.EmplaceBack();
				appendStorageText(text, element, false);
			}
			return texts;
		}
	}

	void ArrayView::Clear() const noexcept
	{
		ArrayRecord& array = *GetArrayRef();
		const TypeId element = GetElementTypeId();
		const std::uint32_t width = element.SizeOf();
		for (std::uint32_t i = array.m_count; i > 0; --i)
			impl::destroyValue(element, elementAt(array, i - 1, width));
		array.m_count = 0;
	}

	void ArrayView::Reserve(std::uint32_t count) const
	{
		ArrayRecord& array = *GetArrayRef();
		if (count > array.m_capacity)
			reallocate(GetElementTypeId(), array, count, array.m_count);
	}

	void ArrayView::AppendBuilt(void* slot) const
	{
		ArrayRecord& array = *GetArrayRef();
		const TypeId element = GetElementTypeId();
		if (array.m_count + std::uint64_t(1) > array.m_capacity)
		{
			try
			{
				reallocate(element, array, array.m_count + 1, array.m_count);
			}
			catch (...)
			{
				impl::destroyValue(element, slot);
				throw;
			}
		}
		std::memcpy(elementAt(array, array.m_count, element.SizeOf()), slot, element.SizeOf());
		++array.m_count;
	}

	void ArrayView::InsertBuilt(std::uint32_t index, void* slot) const
	{
		ArrayRecord& array = *GetArrayRef();
		const TypeId element = GetElementTypeId();
		const std::uint32_t width = element.SizeOf();
		if (array.m_count + std::uint64_t(1) > array.m_capacity)
		{
			try
			{
				reallocate(element, array, powerOfTwoCapacity(array.m_count + std::uint64_t(1)), index);
			}
			catch (...)
			{
				impl::destroyValue(element, slot);
				throw;
			}
		}
		else if (index < array.m_count)
			std::memmove(elementAt(array, index + 1, width), elementAt(array, index, width), std::size_t(array.m_count - index) * width);
		std::memcpy(elementAt(array, index, width), slot, width);
		++array.m_count;
	}

	// The new element is built apart first: the value may be an element of this
	// very array, which growing or shifting would move away under it.
	void ArrayView::PushBack(ConstVariableView value) const
	{
		ElementSlot slot;
		impl::initCopyValue(GetElementTypeId(), slot.bytes, value.GetDataPointer());
		AppendBuilt(slot.bytes);
	}

	void ArrayView::PushBackDefault() const
	{
		ElementSlot slot;
		impl::initDefaultValue(GetElementTypeId(), slot.bytes);
		AppendBuilt(slot.bytes);
	}

	void ArrayView::PushBackMove(Variable&& value) const
	{
		ElementSlot slot;
		const TypeId element = GetElementTypeId();
		// The value's bytes are taken over and a default left behind in their
		// place: its destruction then frees nothing that the array now owns.
		std::memcpy(slot.bytes, value.GetDataPointer(), element.SizeOf());
		impl::initDefaultValue(element, value.GetDataPointer());
		AppendBuilt(slot.bytes);
		value = Variable();
	}

	void ArrayView::InsertValue(std::uint32_t index, ConstVariableView value) const
	{
		ElementSlot slot;
		impl::initCopyValue(GetElementTypeId(), slot.bytes, value.GetDataPointer());
		InsertBuilt(index, slot.bytes);
	}

	void ArrayView::InsertDefault(std::uint32_t index) const
	{
		ElementSlot slot;
		impl::initDefaultValue(GetElementTypeId(), slot.bytes);
		InsertBuilt(index, slot.bytes);
	}

	void ArrayView::SetElement(std::uint32_t index, ConstVariableView value) const
	{
		const TypeId element = GetElementTypeId();
		impl::copyValue(element, elementAt(*GetArrayRef(), index, element.SizeOf()), value.GetDataPointer());
	}

	Variable ArrayView::RemoveIndex(std::uint32_t index) const
	{
		ArrayRecord& array = *GetArrayRef();
		const TypeId element = GetElementTypeId();
		const std::uint32_t width = element.SizeOf();
		// The element's bytes move into the result as they are, so a string
		// keeps its text and an object its share without a copy.
		Variable removed(element, InitializeToZero);
		std::memcpy(removed.GetDataPointer(), elementAt(array, index, width), width);
		std::memmove(elementAt(array, index, width), elementAt(array, index + 1, width), std::size_t(array.m_count - index - 1) * width);
		--array.m_count;
		return removed;
	}

	void ArrayView::RemoveFirstElement(ConstVariableView value) const
	{
		if (const sys::ArrayPos<std::uint32_t> found = Contains(value))
			(void)RemoveIndex(found.Get());
	}

	void ArrayView::PopBack() const noexcept
	{
		ArrayRecord& array = *GetArrayRef();
		const TypeId element = GetElementTypeId();
		impl::destroyValue(element, elementAt(array, array.m_count - 1, element.SizeOf()));
		--array.m_count;
	}
}
