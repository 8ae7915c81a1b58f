#pragma once
// Struct values: plain records of fixed layout (rectangles, vectors, colours,
// save versions ...) that scripts and files treat as one value with named
// members. `Struct` is a typed, non-owning reference to one such value; the
// per-type behaviour comes from the struct method table, filled once per
// struct type by its StructHelper.

#include "engine/Core/MethodHelper.h"
#include "engine/Core/TypeId.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	class VariableView;
	class ConstVariableView;
	class StructDeclaration;
	class StructVariableProxy;

	struct StructMethods
	{
		void (*m_init)(void* slot) = nullptr;
		void (*m_initCopy)(void* slot, const void* source) = nullptr;
		void (*m_copy)(void* target, const void* source) = nullptr;
		void (*m_move)(void* target, void* source) = nullptr;
		bool (*m_equals)(const void* a, const void* b) = nullptr;
		void (*m_clear)(void* slot) = nullptr;
		std::uint64_t (*m_hash)(const void* value) = nullptr;
		const void* (*m_getDefault)() = nullptr;
		bool (*m_isDefault)(const void* value) = nullptr;
		const StructDeclaration* m_pDeclaration = nullptr;
		std::uint8_t m_type = NO_SPECIFIC_TYPE;
		std::uint8_t m_size = 0;
		// The struct's alignment (at most 8): arrays of the struct allocate
		// their elements with it.
		std::uint8_t m_alignment = 1;
	};

	template <class T>
	class StructHelper;

	using StructMethodTable = MethodHelper<StructMethods, StructHelper>;

	class Struct
	{
	public:
		constexpr Struct() noexcept = default;
		// The type's default value.
		explicit Struct(const StructMethods& methods) noexcept
			: m_pData(const_cast<void*>(methods.m_getDefault())), m_pMethods(&methods)
		{
		}
		Struct(void* data, std::uint8_t type) noexcept : m_pData(data), m_pMethods(&StructMethodTable::GetMethods(type)) {}

		// Same type and equal values; two typeless structs are equal.
		friend bool operator==(const Struct& a, const Struct& b)
		{
			if (a.m_pMethods != b.m_pMethods)
				return false;
			return !a.m_pMethods || a.m_pMethods->m_equals(a.m_pData, b.m_pData);
		}
		explicit operator bool() const noexcept { return m_pData != nullptr; }

		void* GetStruct(std::uint8_t = 0) noexcept { return m_pData; }
		const void* GetStruct(std::uint8_t = 0) const noexcept { return m_pData; }
		std::uint8_t GetType() const noexcept { return m_pMethods->m_type; }
		SpecificType GetSpecificType() const noexcept { return SpecificType(m_pMethods->m_type); }
		std::uint8_t SizeOf() const noexcept { return m_pMethods->m_size; }
		const StructDeclaration& GetDeclaration() const noexcept { return *m_pMethods->m_pDeclaration; }
		const StructMethods* GetMethods() const noexcept { return m_pMethods; }

		bool IsDefault() const { return m_pMethods->m_isDefault(m_pData); }

		// Copy-assigns from a value of this type.
		void SetStruct(const void* source, std::uint8_t = 0) { m_pMethods->m_copy(m_pData, source); }
		void SetStruct(const Struct& other) { m_pMethods->m_copy(m_pData, other.m_pData); }
		// Copy-assigns onto an initialised value of this type.
		void CopyToPointer(void* target, std::uint8_t = 0) const { m_pMethods->m_copy(target, m_pData); }
		// Copy-constructs into uninitialised storage.
		void InitToPointer(void* slot, std::uint8_t = 0) const { m_pMethods->m_initCopy(slot, m_pData); }
		void ApplyToVariable(const VariableView& view) const;

		ConstVariableView ToView() const noexcept;
		// One proxy per member, in declaration order.
		sys::Vector<StructVariableProxy, std::uint8_t> GetProxies() const;

	private:
		void* m_pData = nullptr;
		const StructMethods* m_pMethods = nullptr;
	};

	static_assert(sizeof(Struct) == 16, "a struct reference is two words");

	// No data, the type's methods.
	inline Struct createStruct(std::uint8_t type) noexcept { return Struct(nullptr, type); }
}
