#pragma once
// The reader handed to every record of a linked script class while the
// class is read: the stream, the class's pool (names, type lists, method
// locals, constant values) and the count of values taken. Records keep views
// into the pool, which lives as long as the class.
//
// Every run and index read is checked against its pool; one outside it is
// refused with the stream's FileException.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableStack.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::file
{
	class InFileStream;
}

namespace vl::event
{
	class CommandDataDeclaration;
	class RuntimeLocalVariable;

	// The pool of one linked class. The local records are filled by the class
	// (they are records of their own), the rest by the class reader.
	struct RuntimeInstancePool
	{
		RuntimeInstancePool() noexcept;
		RuntimeInstancePool(const RuntimeInstancePool&) = delete;
		RuntimeInstancePool& operator=(const RuntimeInstancePool&) = delete;
		// Deletes the constant values, last first.
		~RuntimeInstancePool();

		sys::Vector<char16_t, std::uint32_t> vCharacters;
		sys::Vector<core::TypeId, std::uint32_t> vTypes;
		sys::Vector<RuntimeLocalVariable, std::uint32_t> vLocals;
		core::VariableStack values;
		sys::Vector<core::StackVariableType, std::uint8_t> vValueTable;
	};

	class InstanceDeserializationContext
	{
	public:
		InstanceDeserializationContext(file::InFileStream& stream, RuntimeInstancePool& pool) noexcept : m_pPool(&pool), m_pStream(&stream) {}

		file::InFileStream& GetStream() const noexcept { return *m_pStream; }
		RuntimeInstancePool& GetPool() const noexcept { return *m_pPool; }
		std::uint32_t GetValuesTaken() const noexcept { return m_valuesTaken; }

		// One byte: an index into the value table; the value on the pool's stack.
		core::ConstVariableView ReadValue();
		// A length byte and, when it is not 0, a start index into the characters.
		sys::WStringView ReadName();
		// A count byte and, when it is not 0, a start index into the types.
		sys::ArrayView<const core::TypeId, std::uint8_t> ReadTypeList();
		// A count byte and, when it is not 0, a start index into the locals.
		sys::ArrayView<RuntimeLocalVariable, std::uint8_t> ReadLocalList();
		// A wide name; empty gives null, an unknown name throws std::out_of_range.
		const CommandDataDeclaration* ReadCommandDataDeclaration();

	private:
		std::uint32_t m_valuesTaken = 0;
		RuntimeInstancePool* m_pPool;
		file::InFileStream* m_pStream;
	};
}
