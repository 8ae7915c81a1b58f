#pragma once
// Several typed values side by side in one exactly sized byte buffer, at
// offsets fixed in advance (a script instance's variables, the argument
// block of a script method call). No Variable per value: values are built,
// assigned and destroyed in place through views and the per-type value
// operations, and the whole block may be moved out and in as raw bytes.
//
// Nothing is bounds-checked: the layout (VariableStackLayout, or offsets
// from compiled data) guarantees that every value lies inside the reserved
// buffer. The owner deletes the values before the stack goes; the stack's
// destructor only frees the bytes.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	struct StackVariableData
	{
		// SizeOf of the value's type.
		std::uint8_t m_size = 0;
		// Bytes skipped before the value to align it.
		std::uint8_t m_padding = 0;
		// From the start of the buffer.
		std::uint32_t m_offset = 0;

		friend constexpr bool operator==(const StackVariableData&, const StackVariableData&) noexcept = default;
	};

	struct StackVariableType
	{
		TypeId m_type;
		StackVariableData m_data;
	};

	// The start of a stack buffer, for the static operations.
	struct VariableStackRef
	{
		char* m_pStart = nullptr;
	};

	// The operations on any buffer given by its start; no size is kept.
	class BaseVariableStack
	{
	public:
		// The type's default value built at the entry's place.
		static VariableView AddVariable(VariableStackRef stack, const StackVariableType& entry);
		// A copy of the value built at the place.
		static VariableView AddVariable(VariableStackRef stack, ConstVariableView value, StackVariableData data);
		// A view of the place; nothing is built except the empty string of a
		// single String. Follows PostAddFast, whose zero bytes are the other
		// kinds' defaults (an empty array, a null reference, 0).
		static VariableView AddVariableFast(VariableStackRef stack, const StackVariableType& entry);
		// Zeroes the first `count` bytes.
		static void PostAddFast(VariableStackRef stack, std::uint32_t count) noexcept;
		static void DeleteVariable(VariableStackRef stack, const StackVariableType& entry) noexcept;
		static void SetVariable(VariableStackRef stack, std::uint32_t offset, ConstVariableView value);
		// Raw copies of `count` bytes: the values move without per-type operations.
		static void ExtractValues(VariableStackRef stack, char* destination, std::uint32_t count) noexcept;
		static void InsertValues(VariableStackRef stack, const char* source, std::uint32_t count) noexcept;
	};

	class VariableStack
	{
	public:
		VariableStack() noexcept = default;
		VariableStack(VariableStack&& other) noexcept;
		VariableStack& operator=(VariableStack&& other) noexcept;
		VariableStack(const VariableStack&) = delete;
		VariableStack& operator=(const VariableStack&) = delete;
		// Frees the bytes; values still in them are not destroyed.
		~VariableStack() { delete[] m_pBuffer; }

		// A new, uninitialised buffer of exactly `bytes`; the old one is freed
		// without copying and the size stays. Call it once, while empty.
		void Reserve(std::uint32_t bytes);
		// Frees the buffer; the size stays.
		void ClearStorage() noexcept;

		std::uint32_t Size() const noexcept { return m_size; }
		bool IsEmpty() const noexcept { return m_size == 0; }

		// Each sets the size to the value's end.
		VariableView AddVariable(const StackVariableType& entry);
		VariableView AddVariable(ConstVariableView value, StackVariableData data);

		VariableView GetVariable(TypeId type, std::uint32_t offset) noexcept { return VariableView(m_pBuffer + offset, type); }
		ConstVariableView GetVariable(TypeId type, std::uint32_t offset) const noexcept { return ConstVariableView(m_pBuffer + offset, type); }
		void* GetReference(std::uint32_t offset) noexcept { return m_pBuffer + offset; }
		const void* GetData(std::uint32_t offset) const noexcept { return m_pBuffer + offset; }

		void SetVariable(std::uint32_t offset, ConstVariableView value);
		// Destroys the value and gives back its size and padding.
		void DeleteVariable(const StackVariableType& entry) noexcept;
		// Destroys every listed value in list order; the size becomes 0.
		void DestroyCustom(sys::ArrayView<const StackVariableType, std::uint64_t> entries) noexcept;

		// The bytes in use, copied out raw; the size becomes 0.
		void ExtractValues(char* destination) noexcept;
		// `count` raw bytes copied to the start; the size becomes `count`.
		void InsertValues(const char* source, std::uint32_t count) noexcept;

	private:
		void Resize(StackVariableData data) noexcept { m_size = data.m_offset + data.m_size; }
		VariableStackRef GetRef() const noexcept { return VariableStackRef{m_pBuffer}; }

		char* m_pBuffer = nullptr;
		std::uint32_t m_size = 0;
	};

	// Hands out the places of values appended to a list: each value is aligned
	// to min(size, 8) bytes after the previous one.
	class VariableStackLayout
	{
	public:
		using Entries = sys::Vector<StackVariableType, std::uint32_t>;

		// Appends to `entries`; the total starts at 0.
		explicit VariableStackLayout(Entries& entries) noexcept : m_vEntries(entries), m_first(entries.Size()) {}

		// Appends the value's entry and returns it. Without storage (or with
		// size 0) the value gets {0, 0, 0} and takes no room.
		const StackVariableType& AddVariable(TypeId type, bool noStorage = false);

		// The bytes to reserve.
		std::uint32_t GetTotalSize() const noexcept { return m_end; }
		// The entries added through this builder.
		sys::ArrayView<const StackVariableType, std::uint32_t> GetAddedEntries() const noexcept
		{
			return {m_vEntries.Data() + m_first, m_vEntries.Size() - m_first};
		}

	private:
		Entries& m_vEntries;
		std::uint32_t m_first;
		std::uint32_t m_end = 0;
	};
}
