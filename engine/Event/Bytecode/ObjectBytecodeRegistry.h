#pragma once
// The script side of object types, one entry per object type index: the
// type's script name, whether a reference is held through an indirection or
// counted, the native operations that the object instructions call and the
// operations on arrays of the type. The typed registration of each area
// writes an entry when it registers a script object type.

#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::core
{
	class Object;
}

namespace vl::event
{
	class ObjectBytecodeRegistry
	{
	public:
		// A validity test; none means the generic test.
		using ValidCheck = bool (*)(const void* object);
		using ObjectOperation = void (*)(void* object);
		using StoreOperation = void (*)(void** destination, void* object);
		using CompareOperation = bool (*)(const void* a, const void* b);
		using CopyVariableOperation = void (*)(void** destination, void* const* source);
		// Two arrays of object addresses of equal, non-zero length.
		using ArrayView = sys::ArrayView<void* const, std::uint32_t>;
		using ArrayCompareOperation = bool (*)(ArrayView a, ArrayView b);

		// A slot the type does not provide is null.
		struct Entry
		{
			// The registrant keeps the text alive.
			sys::WStringView m_name;
			std::uint8_t m_indirectType = 0;
			// Values hold a shared reference count; the array operations are valid.
			std::uint8_t m_refCountable = 0;
			ObjectOperation m_retain = nullptr;
			// Destroys the object at zero.
			ObjectOperation m_release = nullptr;
			// Given the address of a variable holding the object (nothing when it is empty).
			ObjectOperation m_releaseVariable = nullptr;
			ObjectOperation m_releaseChecked = nullptr;
			// Retains the new object, releases the held one, stores.
			StoreOperation m_assign = nullptr;
			// Retains and stores without releasing.
			StoreOperation m_initCopy = nullptr;
			// Given the referenced object (never null).
			ValidCheck m_isValidReference = nullptr;
			// Given the object pointer, which may be null.
			ValidCheck m_isValidPointer = nullptr;
			// Null: values compare as plain addresses.
			CompareOperation m_equals = nullptr;
			// Null: arrays compare element by element as addresses.
			ArrayCompareOperation m_arrayEquals = nullptr;
			CopyVariableOperation m_copyVariable = nullptr;
			ArrayBytecodeOperations m_arrayOperations;
		};

		// Stores the entry at the index; the table grows to hold it, with
		// default entries in between.
		static void Register(std::uint8_t index, const Entry& entry);
		// The entry at the index; a default entry for an index never registered.
		static const Entry& GetEntry(std::uint8_t index);
		static sys::WStringView GetObjectName(std::uint8_t index) { return GetEntry(index).m_name; }
		static bool IsIndirectType(std::uint8_t index) { return GetEntry(index).m_indirectType != 0; }
		static bool IsRefCountable(std::uint8_t index) { return GetEntry(index).m_refCountable != 0; }
		// Null for a type that is not ref-countable.
		static const ArrayBytecodeOperations* GetArrayOperations(std::uint8_t index);
		// An object of an indirect type, or a user-predefined object.
		static bool IsIndirectObject(const core::Object& object);
		// Up to 256.
		static std::size_t GetNumEntries() noexcept;

	private:
		static std::vector<Entry>& Entries();
	};
}
