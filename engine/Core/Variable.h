#pragma once
// The engine's owning container for one value of any reflected type.
//
// A value of at most RESERVED (20) bytes lives in the variable's own buffer;
// larger values (every String, structs above 20 bytes) take a heap block of
// exactly their size. Moving an inline value copies the 20 buffer bytes, so
// every type that can be stored inline must survive a raw byte move.
//
// Layout (32 bytes): data pointer, the 20-byte buffer (8-aligned, so that
// pointers and array records inside it are aligned), the TypeId.

#include "engine/Core/NativeType.h"
#include "engine/Core/TypeId.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace vl::core
{
	class VariableView;
	class ConstVariableView;
	class Object;

	// Selects the constructor that zero-fills the value instead of building its default.
	struct InitializeToZeroT
	{
	};
	inline constexpr InitializeToZeroT InitializeToZero{};

	class Variable
	{
	public:
		static constexpr std::uint64_t RESERVED = 20;

		// Empty: no data, the empty type.
		Variable() noexcept : m_pData(nullptr), m_type() {}
		// The type's default value (an empty variable for the empty type).
		explicit Variable(TypeId type) : m_type(type)
		{
			if (IsPlainNumber(type))
			{
				// Bool, Float, Int and Byte default to zero bytes.
				m_pData = m_buffer;
				std::memset(m_buffer, 0, 4);
			}
			else
				InitDefault();
		}
		// Storage for the type with every value byte zero; nothing is constructed.
		Variable(TypeId type, InitializeToZeroT);
		Variable(const Variable& other);
		explicit Variable(ConstVariableView view);
		explicit Variable(VariableView view);
		// The source becomes empty (empty type, data at its own buffer).
		Variable(Variable&& other) noexcept : m_type(other.m_type) { InitMoveData(std::move(other)); }

		~Variable()
		{
			if (!IsPlainNumber(m_type))
				DeleteData();
		}

		Variable& operator=(Variable&& other) noexcept;
		Variable& operator=(const Variable& other);
		// Takes the view's type and a copy of its value; a view of the own
		// value does nothing, and a view into the own value (an element, a
		// member) is copied before the own value goes.
		Variable& operator=(ConstVariableView view);
		Variable& operator=(VariableView view);

		// Move- or copy-assigns into the own value by the own type; the other
		// value must have the own type. The moved-from source keeps its type.
		void SetValue(Variable&& other);
		void SetValue(const Variable& other);
		void SetValue(ConstVariableView view);
		void SetValue(VariableView view);

		void* GetDataPointer() noexcept { return m_pData; }
		const void* GetDataPointer() const noexcept { return m_pData; }
		TypeId GetTypeId() const noexcept { return m_type; }
		VariableType GetType() const noexcept { return m_type.GetType(); }
		std::uint8_t GetObjectType() const noexcept { return m_type.GetId(); }
		bool IsArray() const noexcept { return m_type.IsArray(); }
		bool IsValid() const noexcept { return m_type.IsValid(); }
		std::uint8_t SizeOf() const noexcept { return m_type.SizeOf(); }

		// Carries the value over to the target type as far as its text allows
		// and takes that type; never fails (see VariableConversion.cpp).
		void ConvertToType(TypeId target);

		// Whether the own value is accepted where `requested` is asked for.
		bool IsOfType(TypeId requested) const { return requested.IsCompatibleWith(m_type); }
		// An empty variable counts as default.
		bool IsDefault() const;

		VariableView ToView() noexcept;
		ConstVariableView ToView() const noexcept;
		operator VariableView() noexcept;
		operator ConstVariableView() const noexcept;

		// Same type and equal values; two empty variables are equal.
		bool operator==(ConstVariableView view) const;
		bool operator==(VariableView view) const;
		bool operator==(const Variable& other) const;
		// Value equality by the own type; the types are not compared.
		bool AreValuesEqual(ConstVariableView view) const;

		// The value's hash by its type (0 for an empty variable).
		std::uint64_t ValueHash() const;
		// ValueHash mixed with the type's AsInt.
		std::uint64_t FullHash() const;

		// A variable holding a native value: bool, unsigned char, int, float,
		// String, a registered enum or struct, or a vl::sys::Vector of these
		// with a 32-bit count (NativeType names their types).
		template <class T>
		static Variable FromValue(T&& value)
		{
			using Native = std::remove_cvref_t<T>;
			const TypeId type = NativeType<Native>::GetTypeId();
			Variable result(type, sizeof(Native));
			std::construct_at(static_cast<Native*>(result.m_pData), std::forward<T>(value));
			return result;
		}
		// A variable holding the reference (a share is taken), typed by its
		// kind and sub-type.
		static Variable FromObject(const Object& object);

		bool IsInplace() const noexcept { return m_pData == static_cast<const void*>(m_buffer); }

	private:
		// A single Bool, Float, Int or Byte: inline, and nothing to build or destroy.
		static bool IsPlainNumber(TypeId type) noexcept { return type.GetDispatchKey() <= 6 && (type.GetDispatchKey() & 1) == 0; }

		void InitDefault();
		// Sets the type and points the data at storage of `size` bytes; constructs nothing.
		Variable(TypeId type, std::uint64_t size) : m_type(type) { SetupPointer(size); }

		void SetToInplace() noexcept { m_pData = m_buffer; }
		void SetupPointer(std::uint64_t size);
		void InitCopyData(const void* source);
		void InitMoveData(Variable&& other) noexcept;
		void CopyInplace(const Variable& other) noexcept;
		void DeleteData() noexcept;
		// Frees a heap block (nothing for inline storage) without touching the value.
		void ReleaseStorage() noexcept;

		void* m_pData;
		alignas(8) unsigned char m_buffer[RESERVED];
		TypeId m_type;
	};

	static_assert(sizeof(Variable) == 32 && Variable::RESERVED == 20, "data pointer, 20 inline bytes and the type");

	// A Variable that holds an array type; it only forwards.
	class ArrayVariable
	{
	public:
		ArrayVariable(Variable&& variable) noexcept : m_variable(std::move(variable)) {}
		ArrayVariable(const ArrayVariable&) = default;
		ArrayVariable(ArrayVariable&&) noexcept = default;
		ArrayVariable& operator=(const ArrayVariable&) = default;
		ArrayVariable& operator=(ArrayVariable&&) noexcept = default;

		Variable& GetVariable() noexcept { return m_variable; }
		const Variable& GetVariable() const noexcept { return m_variable; }

	private:
		Variable m_variable;
	};
}
