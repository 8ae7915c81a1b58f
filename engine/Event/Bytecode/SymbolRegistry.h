#pragma once
// The names through which compiled script code refers to what lives outside
// its code block: native functions, functor symbol entries, reflected
// attributes, callable addresses, static sections, static variables and
// script type information. Byte code holds the name; it is resolved here when
// code is generated, read or linked. Every table keeps its first
// registration; an unknown name throws std::out_of_range ("invalid
// unordered_map<K, T> key"). Names handed out stay valid for the process
// (natives, functors, attributes and contexts are never removed).
//
// Sections, static variables, addresses and type information are held by
// reference and must not move while registered; unregistering one removes
// the table entry only when it refers to that object.
//
// Two stand-in tables remain from before the binding layer: native calls that
// take the game context ("AccessMemberClass_{}") and the attribute contexts
// that name such a call.

#include "engine/Event/Runtime/ExecutionState.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::core
{
	class BaseAttributeFunctions;
	class BaseReferenceAttributeEntry;
}

namespace vl::game
{
	class GameContext;
}

namespace vl::event
{
	class BaseFunctorSymbolEntry;
	class CallableAddress;
	class StaticSectionID;
	class StaticVariableOffset;
	class TypeInfoData;

	class SymbolRegistry
	{
	public:
		struct NativeCallEntry
		{
			NativeCallFunction function = nullptr;
			bool isNoExcept = false;
			sys::StringView name;
			// The bytes one call takes from the script stack and leaves on it;
			// frames from block data that call a native without them are refused.
			bool hasStackEffect = false;
			std::uint32_t popped = 0;
			std::uint32_t pushed = 0;
			// Place in the order of first registration, counted over natives and functors together.
			std::uint64_t order = 0;
		};

		struct FunctorEntry
		{
			sys::Pointer<BaseFunctorSymbolEntry> entry;
			sys::StringView name;
			// As NativeCallEntry::order.
			std::uint64_t order = 0;
		};

		// The functions are not owned.
		struct AttributeEntry
		{
			const core::BaseAttributeFunctions* functions = nullptr;
			sys::StringView name;
		};

		// Natives: a name registered before keeps its function and flag. Each returns the stored name.
		static sys::StringView RegisterNativeCall(std::string&& name, NativeCallFunction function);
		static sys::StringView RegisterNativeCall(std::string&& name, NativeCallFunctionNoExcept function);
		// Returns at once for a registered name without touching its entry.
		static sys::StringView RegisterOrAccessNativeCall(std::string&& name, NativeCallFunction function);
		static sys::StringView RegisterOrAccessNativeCall(std::string&& name, NativeCallFunctionNoExcept function);
		static const NativeCallEntry* TryGetNativeCall(sys::StringView name) noexcept;
		static NativeCallEntry GetNativeCall(sys::StringView name);
		static bool IsNativeCallRegistered(sys::StringView name) noexcept;
		// Records what a registered native does to the script stack; false for an unknown name.
		static bool SetNativeCallStackEffect(sys::StringView name, std::uint32_t popped, std::uint32_t pushed) noexcept;

		// Functors: a new name takes the entry over; a taken name leaves it with the caller.
		static sys::StringView RegisterFunctorImpl(std::string&& name, sys::Pointer<BaseFunctorSymbolEntry>&& entry);
		static const FunctorEntry& GetFunctor(sys::StringView name);
		// The Try forms answer null for an unknown name (readers of block data refuse it).
		static const FunctorEntry* TryGetFunctor(sys::StringView name) noexcept;
		static bool IsFunctorRegistered(sys::StringView name) noexcept;

		// Attributes under the narrow key "{context}::{name}".
		static sys::StringView RegisterAttribute(sys::WStringView context, const core::BaseAttributeFunctions& functions, sys::WStringView name);
		static sys::StringView RegisterAttribute(sys::WStringView context, const core::BaseReferenceAttributeEntry& entry);
		static const AttributeEntry& GetAttribute(sys::StringView key);
		static const AttributeEntry& GetAttribute(sys::WStringView context, sys::WStringView name);
		static sys::WStringView RegisterAttributeContext(std::u16string&& name);
		// Defined for registered contexts; another name throws std::out_of_range.
		static sys::WStringView GetAttributeContext(sys::WStringView name);

		static void RegisterCallableAddress(const CallableAddress& address);
		static void UnregisterCallableAddress(const CallableAddress& address) noexcept;
		static const CallableAddress& GetAddress(sys::StringView name);
		static const CallableAddress* TryGetAddress(sys::StringView name) noexcept;

		static void RegisterSection(const StaticSectionID& section);
		static void UnregisterSection(const StaticSectionID& section) noexcept;
		static const StaticSectionID& GetSection(sys::WStringView name);

		// Under "{section}.{variable}".
		static void RegisterStaticVariable(const StaticVariableOffset& variable);
		static void UnregisterStaticVariable(const StaticVariableOffset& variable);
		static const StaticVariableOffset& GetStaticVariable(sys::WStringView name);
		static const StaticVariableOffset* TryGetStaticVariable(sys::WStringView name) noexcept;

		static void RegisterTypeInfo(const TypeInfoData& typeInfo);
		static void UnregisterTypeInfo(const TypeInfoData& typeInfo) noexcept;
		static const TypeInfoData& GetTypeInfo(sys::WStringView name);
		static const TypeInfoData* TryGetTypeInfo(sys::WStringView name) noexcept;

		// Stand-ins until the binding layer registers these in the forms above.
		// Finds an object through the execution's game context (null when there is none).
		using NativeCall = void* (*)(const game::GameContext& context);
		static sys::StringView RegisterNativeCall(sys::StringView name, NativeCall call);
		// Names the native call that reaches the owner of the context's attributes.
		static sys::StringView RegisterAttributeContext(sys::StringView name, sys::StringView nativeCall);
		// Null (or empty) when nothing is registered under the name.
		static NativeCall GetContextAccess(sys::StringView name) noexcept;
		static sys::StringView GetAttributeContext(sys::StringView name) noexcept;
	};
}
