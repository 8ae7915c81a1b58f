#pragma once
// What compiled code needs of struct and object types: their names in block
// data, and the native functions that generated code calls on their values
// (init, copy, equality, destroy, and an object type's own validity test).
// Block data names types; these turn names back into type indices and
// indices into functions. Functions exist for every registered type; none
// exist for type 255 or for a type without a registered name.

#include <cstdint>

namespace vl::event
{
	class BytecodeSerializeStream;
	class BytecodeDeserializeStream;

	struct StructTypeFunctions
	{
		void (*init)(void* value) = nullptr;
		void (*destroy)(void* value) = nullptr;
		// (destination, source)
		void (*assign)(void* target, const void* source) = nullptr;
		void (*construct)(void* target, const void* source) = nullptr;
		bool (*equals)(const void* a, const void* b) = nullptr;
		std::uint32_t size = 0;
		// Values of at most 16 bytes travel on the script stack as they are.
		bool heldByValue = false;
	};

	struct ObjectTypeFunctions
	{
		// (slot, reference): the slot takes the reference, counted where the type counts.
		void (*assign)(void* slot, const void* reference) = nullptr;
		void (*construct)(void* slot, const void* reference) = nullptr;
		bool (*equals)(const void* a, const void* b) = nullptr;
		void (*release)(void* reference) = nullptr;
		// The type's own validity test, null when it has none.
		bool (*isValid)(const void* object) = nullptr;
	};

	// Null for type 255 and for types that are not registered.
	const StructTypeFunctions* findStructFunctions(std::uint8_t type);
	const ObjectTypeFunctions* findObjectFunctions(std::uint8_t type);

	// Types by name: an empty name for 255 and unregistered object types.
	void serializeStructType(BytecodeSerializeStream& stream, std::uint8_t type);
	void serializeObjectType(BytecodeSerializeStream& stream, std::uint8_t type);
	// 255 for an empty or unknown name.
	std::uint8_t readStructType(BytecodeDeserializeStream& stream);
	std::uint8_t readObjectType(BytecodeDeserializeStream& stream);
	// As above, but refuse (FileException) a name that leaves no functions.
	std::uint8_t readRegisteredStructType(BytecodeDeserializeStream& stream);
	std::uint8_t readRegisteredObjectType(BytecodeDeserializeStream& stream);
}
