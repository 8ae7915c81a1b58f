#include "engine/Core/VariableStack.h"

#include "engine/Core/String.h"
#include "engine/Core/ValueOperations.h"
#include "sdk/System/Relocatable.h"

#include <cstring>
#include <memory>

namespace vl::core
{
	// ExtractValues and InsertValues move values as raw bytes; struct types
	// assert the same in their StructHelper.
	static_assert(sys::isRelocatable<String> && sys::isRelocatable<void*> && sys::isRelocatable<ArrayRecord>,
				  "stack values are moved as raw bytes");

	namespace
	{
		// Entries without storage (size 0) have no place of their own: nothing
		// is built or destroyed for them, and they are never read through the buffer.
		bool hasStorage(const StackVariableData& data) noexcept { return data.m_size != 0; }
	}

	VariableView BaseVariableStack::AddVariable(VariableStackRef stack, const StackVariableType& entry)
	{
		if (!hasStorage(entry.m_data))
			return VariableView(entry.m_type);
		void* slot = stack.m_pStart + entry.m_data.m_offset;
		impl::initDefaultValue(entry.m_type, slot);
		return VariableView(slot, entry.m_type);
	}

	VariableView BaseVariableStack::AddVariable(VariableStackRef stack, ConstVariableView value, StackVariableData data)
	{
		if (!hasStorage(data))
			return VariableView(value.GetTypeId());
		void* slot = stack.m_pStart + data.m_offset;
		impl::initCopyValue(value.GetTypeId(), slot, value.GetDataPointer());
		return VariableView(slot, value.GetTypeId());
	}

	VariableView BaseVariableStack::AddVariableFast(VariableStackRef stack, const StackVariableType& entry)
	{
		void* slot = stack.m_pStart + entry.m_data.m_offset;
		if (hasStorage(entry.m_data) && entry.m_type.IsOfSingleType(VariableType::String))
			std::construct_at(static_cast<String*>(slot));
		return VariableView(slot, entry.m_type);
	}

	void BaseVariableStack::PostAddFast(VariableStackRef stack, std::uint32_t count) noexcept
	{
		if (count)
			std::memset(stack.m_pStart, 0, count);
	}

	void BaseVariableStack::DeleteVariable(VariableStackRef stack, const StackVariableType& entry) noexcept
	{
		if (hasStorage(entry.m_data))
			impl::destroyValue(entry.m_type, stack.m_pStart + entry.m_data.m_offset);
	}

	void BaseVariableStack::SetVariable(VariableStackRef stack, std::uint32_t offset, ConstVariableView value)
	{
		impl::copyValue(value.GetTypeId(), stack.m_pStart + offset, value.GetDataPointer());
	}

	void BaseVariableStack::ExtractValues(VariableStackRef stack, char* destination, std::uint32_t count) noexcept
	{
		if (count)
			std::memcpy(destination, stack.m_pStart, count);
	}

	void BaseVariableStack::InsertValues(VariableStackRef stack, const char* source, std::uint32_t count) noexcept
	{
		if (count)
			std::memcpy(stack.m_pStart, source, count);
	}

	VariableStack::VariableStack(VariableStack&& other) noexcept : m_pBuffer(other.m_pBuffer), m_size(other.m_size)
	{
		other.m_pBuffer = nullptr;
		other.m_size = 0;
	}

	VariableStack& VariableStack::operator=(VariableStack&& other) noexcept
	{
		if (this != &other)
		{
			delete[] m_pBuffer;
			m_pBuffer = other.m_pBuffer;
			other.m_pBuffer = nullptr;
		}
		m_size = other.m_size;
		other.m_size = 0;
		return *this;
	}

	void VariableStack::Reserve(std::uint32_t bytes)
	{
		char* buffer = new char[bytes];
		delete[] m_pBuffer;
		m_pBuffer = buffer;
	}

	void VariableStack::ClearStorage() noexcept
	{
		delete[] m_pBuffer;
		m_pBuffer = nullptr;
	}

	VariableView VariableStack::AddVariable(const StackVariableType& entry)
	{
		const VariableView view = BaseVariableStack::AddVariable(GetRef(), entry);
		if (hasStorage(entry.m_data))
			Resize(entry.m_data);
		return view;
	}

	VariableView VariableStack::AddVariable(ConstVariableView value, StackVariableData data)
	{
		const VariableView view = BaseVariableStack::AddVariable(GetRef(), value, data);
		if (hasStorage(data))
			Resize(data);
		return view;
	}

	void VariableStack::SetVariable(std::uint32_t offset, ConstVariableView value) { BaseVariableStack::SetVariable(GetRef(), offset, value); }

	void VariableStack::DeleteVariable(const StackVariableType& entry) noexcept
	{
		BaseVariableStack::DeleteVariable(GetRef(), entry);
		m_size -= entry.m_data.m_size + entry.m_data.m_padding;
	}

	void VariableStack::DestroyCustom(sys::ArrayView<const StackVariableType, std::uint64_t> entries) noexcept
	{
		for (const StackVariableType& entry : entries)
			BaseVariableStack::DeleteVariable(GetRef(), entry);
		m_size = 0;
	}

	void VariableStack::ExtractValues(char* destination) noexcept
	{
		BaseVariableStack::ExtractValues(GetRef(), destination, m_size);
		m_size = 0;
	}

	void VariableStack::InsertValues(const char* source, std::uint32_t count) noexcept
	{
		BaseVariableStack::InsertValues(GetRef(), source, count);
		m_size = count;
	}

	const StackVariableType& VariableStackLayout::AddVariable(TypeId type, bool noStorage)
	{
		const std::uint8_t size = type.SizeOf();
		StackVariableData data;
		if (!noStorage && size != 0)
		{
			// Structs of 3, 5, 6 or 7 bytes align to their own size.
			const std::uint32_t alignment = size < 8 ? size : 8;
			const std::uint32_t padding = (alignment - m_end % alignment) % alignment;
			data = StackVariableData{size, static_cast<std::uint8_t>(padding), m_end + padding};
			m_end += padding + size;
		}
		return m_vEntries.EmplaceBack(StackVariableType{type, data});
	}
}
