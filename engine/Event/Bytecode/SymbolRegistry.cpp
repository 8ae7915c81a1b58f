#include "engine/Event/Bytecode/SymbolRegistry.h"

#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/MapKeyError.h"
#include "sdk/System/Format.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringConversion.h"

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
			sys::HashMap<std::string, SymbolRegistry::AttributeEntry> m_mAttributes;
			sys::HashSet<std::u16string> m_sAttributeContexts;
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

	sys::WStringView SymbolRegistry::RegisterAttributeContext(std::u16string&& name)
	{
		return *symbols().m_sAttributeContexts.insert(std::move(name)).first;
	}

	sys::WStringView SymbolRegistry::GetAttributeContext(sys::WStringView name)
	{
		const auto& contexts = symbols().m_sAttributeContexts;
		const auto found = contexts.find(name);
		if (found == contexts.end())
			core::impl::throwInvalidMapKey();
		return *found;
	}

	sys::StringView SymbolRegistry::RegisterAttribute(sys::WStringView context, const core::BaseAttributeFunctions& functions, sys::WStringView name)
	{
		auto& attributes = symbols().m_mAttributes;
		const std::string key = sys::format("{}::{}", sys::narrowString(context), sys::narrowString(name));
		auto found = attributes.find(key);
		if (found == attributes.end())
		{
			found = attributes.try_emplace(key, AttributeEntry{&functions, {}}).first;
			found->second.name = found->first;
		}
		return found->first;
	}

	sys::StringView SymbolRegistry::RegisterAttribute(sys::WStringView context, const core::BaseReferenceAttributeEntry& entry)
	{
		return RegisterAttribute(context, entry.GetAttributeFunctions(), entry.GetName());
	}

	const SymbolRegistry::AttributeEntry& SymbolRegistry::GetAttribute(sys::StringView key)
	{
		const auto& attributes = symbols().m_mAttributes;
		const auto found = attributes.find(key);
		if (found == attributes.end())
			core::impl::throwInvalidMapKey();
		return found->second;
	}

	const SymbolRegistry::AttributeEntry& SymbolRegistry::GetAttribute(sys::WStringView context, sys::WStringView name)
	{
		return GetAttribute(sys::format("{}::{}", sys::narrowString(context), sys::narrowString(name)));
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
