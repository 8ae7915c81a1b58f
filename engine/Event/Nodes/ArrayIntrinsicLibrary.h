#pragma once
// The per-element-type array operations that compiled array nodes call by
// name. ArrayIntrinsicLibrary<T> holds the run-time routines of one element
// type T (ArrayIntrinsicLibraryImpl.h has their bodies) and registers them
// under "{operation}<{type name}>"; BaseArrayInstrinsicLibrary keeps, per
// element type key, the table of the sixteen symbol names that the node code
// writers look up.
//
// The natives take the execution state, pop their inputs (the last input
// first, the array address last) and push their results. The bodies behind
// the functors take the call's inline data (a result target, see
// ArrayResultTargets.h) and store their result straight into that target.

#include "engine/Core/TypeId.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vl::event
{
	struct ArrayLocalTarget;
	struct ExecutionState;

	class BaseArrayInstrinsicLibrary
	{
	public:
		// The symbol names of one element type's operations, as the symbol
		// registry stores them. A slot stays empty while its routine kind is
		// not registered for the type.
		struct Functions
		{
			sys::StringView makeArray;
			sys::StringView clearArray;
			sys::StringView resizeArray;
			sys::StringView reserveArray;
			sys::StringView appendElement;
			sys::StringView appendElementUnique;
			sys::StringView removeFirstElement;
			sys::StringView popElement;
			sys::StringView removeIndex;
			sys::StringView containsFull;
			sys::StringView containsFullReverse;
			sys::StringView containsValid;
			sys::StringView containsIndex;
			sys::StringView getSubArray;
			sys::StringView shuffleArray;
			sys::StringView shuffleArrayInplace;
		};

		// The ForEach loop data, then the routines of Int, Float, Byte, Bool,
		// String, Object, Dword and Qword. The type names of the first five
		// are the type registry's, so the core package's types come first.
		// Runs once; later calls do nothing.
		static void RegisterBaseTypes();

		// The table of an element type (array flag clear), null when none is
		// registered. Called by the array nodes' code writers, after the
		// element type is mapped onto its key (GetFunctionsKey).
		static const Functions* GetFunctions(core::TypeId elementType);
		// Enums by size (1 byte: Byte, else Int); objects that are not counted:
		// "Object", counted ones their own type without sub-index; structs kept
		// on the script stack by size (1: Byte, 4: Int, 8: Dword, else Qword),
		// others their own type; every other type itself.
		static core::TypeId GetFunctionsKey(core::TypeId elementType);

		// Files a table; the first table of a key stays. True when it was inserted.
		static bool InsertFunctions(core::TypeId elementType, const Functions& functions);

	private:
		struct KeyHash
		{
			std::size_t operator()(core::TypeId type) const noexcept { return static_cast<std::size_t>(type.Hash()); }
		};
		static std::unordered_map<core::TypeId, Functions, KeyHash>& Tables();
	};

	// The routines of one element type T. Instantiated in ArrayNatives.cpp
	// for the eight base types; packages instantiate it for their own types
	// through ArrayIntrinsicLibraryImpl.h.
	template <class T>
	class ArrayIntrinsicLibrary
	{
	public:
		// Registers the routines of T under names formed with `typeName` and
		// files their table under `key`.
		static void Register(core::TypeId key, std::string typeName);
		static const std::string& GetTypeName() noexcept { return s_typeName; }

		// Natives.
		static void ClearArray(const ExecutionState& state);
		static void ResizeArray(const ExecutionState& state);
		static void ReserveArray(const ExecutionState& state);
		static void AppendElement(const ExecutionState& state);
		static void RemoveFirstElement(const ExecutionState& state);
		static void ContainsFull(const ExecutionState& state);
		static void ContainsFullReverse(const ExecutionState& state);
		static void ContainsValid(const ExecutionState& state);
		static void ContainsIndex(const ExecutionState& state);
		static void ShuffleArrayInplace(const ExecutionState& state);

		// Functor bodies, one per result-target form and init flag (the form
		// without target ignores the flag).
		template <class Target, bool Init>
		static void MakeArray(std::uint8_t count, const Target& target, const ExecutionState& state);
		template <class Target, bool Init>
		static void AppendElementUnique(const Target& target, const ExecutionState& state);
		template <class Target, bool Init>
		static void PopElement(const Target& target, const ExecutionState& state);
		template <class Target, bool Init>
		static void RemoveIndex(const Target& target, const ExecutionState& state);
		// The result slot is a frame local that holds no value yet.
		static void GetSubArray(const ArrayLocalTarget& target, const ExecutionState& state);
		static void ShuffleArray(const ArrayLocalTarget& target, const ExecutionState& state);

	private:
		static sys::StringView RegisterMakeArray();
		static sys::StringView RegisterClearArray();
		static sys::StringView RegisterResizeArray();
		static sys::StringView RegisterReserveArray();
		static sys::StringView RegisterAppendElement();
		static sys::StringView RegisterAppendElementUnique();
		static sys::StringView RegisterRemoveFirstElement();
		static sys::StringView RegisterPopElement();
		static sys::StringView RegisterRemoveIndex();
		static void RegisterArrayContains(BaseArrayInstrinsicLibrary::Functions& functions);
		static sys::StringView RegisterGetSubArray();
		static sys::StringView RegisterShuffleArray();
		static sys::StringView RegisterShuffleArrayInplace();

		static inline std::string s_typeName;
	};

	// The two bounds nodes and their natives share these names.
	inline constexpr char CLAMP_NAME[] = "ClampToArrayBounds";
	inline constexpr char WRAP_NAME[] = "WrapToArrayBounds";
	inline constexpr char RANDOM_ARRAY_INDEX_NAME[] = "RandomArrayIndex";

	// The array library's part of the script package's set-up: the base
	// element types, then the array nodes under "Builtin\Array" with the
	// natives "RandomArrayIndex", "WrapToArrayBounds", "ClampToArrayBounds"
	// and the functor "CheckArrayRange" (ArrayNodeEntries.h). Runs once.
	void registerArrayIntrinsics();

	// The table of script assets ("MakeArray<{typeName}>" ...), filed under the
	// asset's object type. Called once, when the asset type becomes a script type.
	void registerEventAssetArrayFunctions(std::string typeName);

	namespace impl
	{
		// Uniform over [a, b] (both included, 32-bit unsigned) from the engine's
		// shared generator: the full range takes one raw output, a one-value
		// range draws nothing, others reject outputs of the incomplete last
		// block. Shuffles and RandomArrayIndex depend on this exact sequence.
		std::uint32_t randomIntInclusive(std::uint32_t a, std::uint32_t b) noexcept;
		// Uniform over [0, n].
		inline std::uint32_t randomIndex(std::uint32_t n) noexcept { return randomIntInclusive(0, n); }

		// The index natives, shared by arrays of every element type: the array
		// address on top, the Int value below it (RandomArrayIndex: the size).
		void wrapToArrayBounds(const ExecutionState& state);
		void clampToArrayBounds(const ExecutionState& state);
		void randomArrayIndex(const ExecutionState& state);
	}
}
