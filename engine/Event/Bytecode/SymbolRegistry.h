#pragma once
// Names that compiled scripts refer to and that are resolved when script
// blocks are linked: functors (small routines called with one argument from
// constant data), native calls and attribute contexts. The registry keeps
// its own copy of every name and hands out views of it.
//
// This form keeps what the engine's own intrinsics and attribute nodes
// register; the symbol generators of the byte-code compiler join it later.

#include "sdk/System/StringView.h"

#include <string>

namespace vl::game
{
	class GameContext;
}

namespace vl::core
{
	class BaseAttributeFunctions;
	class BaseReferenceAttributeEntry;
}

namespace vl::event
{
	class SymbolRegistry
	{
	public:
		// Runs with the execution's game context and the address of its argument.
		using Functor = void (*)(const game::GameContext& context, void* argument);
		// Finds an object through the execution's game context (null when there is none).
		using NativeCall = void* (*)(const game::GameContext& context);

		// Each returns the stored name; a name registered before keeps its first symbol.
		static sys::StringView RegisterFunctorImpl(sys::StringView name, Functor functor);
		static sys::StringView RegisterNativeCall(sys::StringView name, NativeCall call);
		// An attribute context names the native call that reaches the owner of its attributes.
		static sys::StringView RegisterAttributeContext(sys::StringView name, sys::StringView nativeCall);

		// A reflected attribute that compiled code reaches by its key "{context}::{name}"
		// (both narrowed); the functions are not owned.
		struct AttributeEntry
		{
			const core::BaseAttributeFunctions* functions = nullptr;
			sys::StringView name;
		};

		// Stores the context name when new; the view of the stored name.
		static sys::WStringView RegisterAttributeContext(std::u16string&& name);
		// The stored view of a registered context.
		static sys::WStringView GetAttributeContext(sys::WStringView name);
		// The first registration of a key stays; returns the stored key.
		static sys::StringView RegisterAttribute(sys::WStringView context, const core::BaseAttributeFunctions& functions, sys::WStringView name);
		static sys::StringView RegisterAttribute(sys::WStringView context, const core::BaseReferenceAttributeEntry& entry);
		// An unregistered key throws std::out_of_range.
		static const AttributeEntry& GetAttribute(sys::StringView key);
		static const AttributeEntry& GetAttribute(sys::WStringView context, sys::WStringView name);

		// Null (or empty) when nothing is registered under the name.
		static Functor GetFunctor(sys::StringView name) noexcept;
		static NativeCall GetNativeCall(sys::StringView name) noexcept;
		static sys::StringView GetAttributeContext(sys::StringView name) noexcept;
	};
}
