#include "engine/Event/SymbolRegistry.h"

#include "sdk/System/HashMap.h"

#include <string>

namespace vl::event
{
	namespace
	{
		struct Symbols
		{
			sys::HashMap<std::string, SymbolRegistry::Functor> m_mFunctors;
			sys::HashMap<std::string, SymbolRegistry::NativeCall> m_mNativeCalls;
			sys::HashMap<std::string, std::string> m_mAttributeContexts;
		};

		Symbols& symbols()
		{
			static Symbols s_symbols;
			return s_symbols;
		}

		// Node-based maps keep their keys in place: the returned views stay valid.
		template <class Map, class Value>
		sys::StringView store(Map& map, sys::StringView name, Value&& value)
		{
			auto found = map.find(name);
			if (found == map.end())
				found = map.try_emplace(name.ToString(), std::forward<Value>(value)).first;
			return found->first;
		}

		template <class Map>
		auto find(const Map& map, sys::StringView name) noexcept -> typename Map::mapped_type const*
		{
			const auto found = map.find(name);
			return found == map.end() ? nullptr : &found->second;
		}
	}

	sys::StringView SymbolRegistry::RegisterFunctorImpl(sys::StringView name, Functor functor)
	{
		return store(symbols().m_mFunctors, name, functor);
	}

	sys::StringView SymbolRegistry::RegisterNativeCall(sys::StringView name, NativeCall call)
	{
		return store(symbols().m_mNativeCalls, name, call);
	}

	sys::StringView SymbolRegistry::RegisterAttributeContext(sys::StringView name, sys::StringView nativeCall)
	{
		return store(symbols().m_mAttributeContexts, name, nativeCall.ToString());
	}

	SymbolRegistry::Functor SymbolRegistry::GetFunctor(sys::StringView name) noexcept
	{
		const Functor* functor = find(symbols().m_mFunctors, name);
		return functor ? *functor : nullptr;
	}

	SymbolRegistry::NativeCall SymbolRegistry::GetNativeCall(sys::StringView name) noexcept
	{
		const NativeCall* call = find(symbols().m_mNativeCalls, name);
		return call ? *call : nullptr;
	}

	sys::StringView SymbolRegistry::GetAttributeContext(sys::StringView name) noexcept
	{
		const std::string* context = find(symbols().m_mAttributeContexts, name);
		return context ? sys::StringView(*context) : sys::StringView();
	}
}
