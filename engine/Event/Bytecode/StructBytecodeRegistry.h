#pragma once
// The script side of struct types, one entry per struct index: the struct's
// script name, its size, whether a value may live on the script stack, the
// native operations of the struct instructions and the operations on arrays
// of it. core::StructRegistry writes the entry of every struct it registers.

#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <vector>

namespace vl::event
{
	class StructBytecodeRegistry
	{
	public:
		using Construct = void (*)(void* value);
		using Copy = void (*)(void* target, const void* source);
		using Equals = bool (*)(const void* a, const void* b);
		// Operations over constant data and tables, filled by code that provides them.
		using Function = void (*)();

		// A slot the type does not provide is null.
		struct Entry
		{
			// The registrant keeps the text alive.
			sys::WStringView m_name;
			std::uint8_t m_size = 0;
			std::uint8_t m_flag = 0;
			std::uint8_t m_canStoreOnStack = 0;
			Construct m_construct = nullptr;
			// Null for types that need no destruction.
			Construct m_destroy = nullptr;
			Copy m_assign = nullptr;
			Copy m_initCopy = nullptr;
			// Null: constants compare byte by byte.
			Equals m_equals = nullptr;
			Function m_makeConstant = nullptr;
			Function m_readConstant = nullptr;
			Function m_eighth = nullptr;
			Function m_loadTable = nullptr;
			Function m_tenth = nullptr;
			ArrayBytecodeOperations m_arrayOperations;
		};

		// Stores the entry at the index; the table grows to hold it.
		static void Register(std::uint8_t index, const Entry& entry);
		// A default entry for an index never registered.
		static const Entry& GetEntry(std::uint8_t index);
		// The entry of a registered struct index, else null.
		static const Entry* Find(std::uint8_t index) noexcept;
		static sys::WStringView GetStructName(std::uint8_t index) { return GetEntry(index).m_name; }
		static std::uint8_t GetStructSize(std::uint8_t index) { return GetEntry(index).m_size; }
		static bool CanStoreOnStack(std::uint8_t index) { return GetEntry(index).m_canStoreOnStack != 0; }
		static bool RequiresDestruction(std::uint8_t index) { return GetEntry(index).m_destroy != nullptr; }
		static const ArrayBytecodeOperations& GetArrayOperations(std::uint8_t index) { return GetEntry(index).m_arrayOperations; }
		// Fills in the array operations of a registered struct index (nothing for another index).
		static void SetArrayOperations(std::uint8_t index, const ArrayBytecodeOperations& operations) noexcept;
		// Called for every struct index registered from now on (and for those
		// registered before when it is set); the type generator sets it once.
		using RegisterHook = void (*)(std::uint8_t index);
		static void SetRegisterHook(RegisterHook hook);

	private:
		struct Slot
		{
			Entry entry;
			bool isRegistered = false;
		};
		static std::vector<Slot>& Entries();
	};
}
