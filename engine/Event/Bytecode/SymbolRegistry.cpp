#include "engine/Event/Bytecode/SymbolRegistry.h"

#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/MapKeyError.h"
#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Integration/TriggerIdentifier.h"
#include "engine/Event/Model/CustomTriggerIdentifier.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/Format.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringConversion.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace vl::event
{
	namespace
	{
		template <class CharT, class V>
		using ViewMap = std::unordered_map<sys::BaseStringView<CharT>, V, sys::TextHash<CharT>, sys::TextEqual<CharT>>;

		struct Symbols
		{
			sys::HashMap<std::string, SymbolRegistry::NativeCallEntry> s_mNativeCalls;
			sys::HashMap<std::string, SymbolRegistry::FunctorEntry> s_mFunctors;
			sys::HashMap<std::string, SymbolRegistry::AttributeEntry> s_mAttributes;
			sys::HashSet<std::u16string> s_sAttributeContext;
			ViewMap<char, std::reference_wrapper<const CallableAddress>> s_mAddresses;
			ViewMap<char16_t, std::reference_wrapper<const StaticSectionID>> s_mSections;
			sys::HashMap<std::u16string, std::reference_wrapper<const StaticVariableOffset>> s_mStaticVariables;
			ViewMap<char16_t, std::reference_wrapper<const TypeInfoData>> s_mTypeInfo;

			sys::HashMap<std::string, SymbolRegistry::NativeCall> m_mContextAccess;
			sys::HashMap<std::string, std::string> m_mAccessContexts;
			std::uint64_t m_registrations = 0;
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

		template <class Map, class Key>
		auto find(const Map& map, const Key& name) noexcept -> typename Map::mapped_type const*
		{
			const auto found = map.find(name);
			return found == map.end() ? nullptr : &found->second;
		}

		// The referenced object of a table of references, or null.
		template <class Map, class Key>
		auto findReferenced(const Map& map, const Key& name) noexcept -> decltype(&map.begin()->second.get())
		{
			const auto found = map.find(name);
			return found == map.end() ? nullptr : &found->second.get();
		}

		// Removes the key only when it refers to this object: a duplicate that
		// was never stored must not take the first registration with it.
		template <class Map, class Key, class T>
		void eraseIfSame(Map& map, const Key& key, const T& object) noexcept
		{
			const auto found = map.find(key);
			if (found != map.end() && &found->second.get() == &object)
				map.erase(found);
		}

		sys::StringView registerNative(std::string&& name, NativeCallFunction function, bool isNoExcept, bool access)
		{
			auto& natives = symbols().s_mNativeCalls;
			auto found = natives.find(sys::StringView(name));
			if (found != natives.end())
			{
				if (!access)
					found->second.name = found->first;
				return found->first;
			}
			found = natives.try_emplace(std::move(name), SymbolRegistry::NativeCallEntry{function, isNoExcept, {}}).first;
			found->second.name = found->first;
			found->second.order = ++symbols().m_registrations;
			return found->first;
		}

		std::u16string staticVariableKey(const StaticVariableOffset& variable)
		{
			return sys::format(u"{}.{}", variable.GetSection().GetName(), variable.GetName());
		}

		std::string attributeKey(sys::WStringView context, sys::WStringView name)
		{
			return sys::format("{}::{}", sys::narrowString(context), sys::narrowString(name));
		}

		constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
		constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;

		constexpr std::uint64_t hashByte(std::uint8_t byte, std::uint64_t hash = FNV_OFFSET) noexcept
		{
			return (hash ^ byte) * FNV_PRIME;
		}

		constexpr std::uint64_t combine(std::uint64_t first, std::uint64_t second) noexcept
		{
			const std::uint64_t seed = first + 0x9e3779b9ull;
			return seed ^ (second + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
		}
	}

	sys::StringView SymbolRegistry::RegisterNativeCall(std::string&& name, NativeCallFunction function)
	{
		return registerNative(std::move(name), function, false, false);
	}

	sys::StringView SymbolRegistry::RegisterNativeCall(std::string&& name, NativeCallFunctionNoExcept function)
	{
		return registerNative(std::move(name), function, true, false);
	}

	sys::StringView SymbolRegistry::RegisterOrAccessNativeCall(std::string&& name, NativeCallFunction function)
	{
		return registerNative(std::move(name), function, false, true);
	}

	sys::StringView SymbolRegistry::RegisterOrAccessNativeCall(std::string&& name, NativeCallFunctionNoExcept function)
	{
		return registerNative(std::move(name), function, true, true);
	}

	const SymbolRegistry::NativeCallEntry* SymbolRegistry::TryGetNativeCall(sys::StringView name) noexcept
	{
		return find(symbols().s_mNativeCalls, name);
	}

	SymbolRegistry::NativeCallEntry SymbolRegistry::GetNativeCall(sys::StringView name)
	{
		return core::impl::findOrThrow(symbols().s_mNativeCalls, name);
	}

	bool SymbolRegistry::IsNativeCallRegistered(sys::StringView name) noexcept
	{
		return symbols().s_mNativeCalls.contains(name);
	}

	bool SymbolRegistry::SetNativeCallStackEffect(sys::StringView name, std::uint32_t popped, std::uint32_t pushed) noexcept
	{
		auto& natives = symbols().s_mNativeCalls;
		const auto found = natives.find(name);
		if (found == natives.end())
			return false;
		NativeCallEntry* entry = &found->second;
		entry->hasStackEffect = true;
		entry->popped = popped;
		entry->pushed = pushed;
		return true;
	}

	sys::StringView SymbolRegistry::RegisterFunctorImpl(std::string&& name, sys::Pointer<BaseFunctorSymbolEntry>&& entry)
	{
		auto& functors = symbols().s_mFunctors;
		auto found = functors.find(sys::StringView(name));
		if (found != functors.end())
			return found->first;
		found = functors.try_emplace(std::move(name), FunctorEntry{std::move(entry), {}}).first;
		found->second.name = found->first;
		found->second.order = ++symbols().m_registrations;
		return found->first;
	}

	const SymbolRegistry::FunctorEntry& SymbolRegistry::GetFunctor(sys::StringView name)
	{
		return core::impl::findOrThrow(symbols().s_mFunctors, name);
	}

	const SymbolRegistry::FunctorEntry* SymbolRegistry::TryGetFunctor(sys::StringView name) noexcept
	{
		return find(symbols().s_mFunctors, name);
	}

	bool SymbolRegistry::IsFunctorRegistered(sys::StringView name) noexcept
	{
		return symbols().s_mFunctors.contains(name);
	}

	sys::StringView SymbolRegistry::RegisterAttribute(sys::WStringView context, const core::BaseAttributeFunctions& functions, sys::WStringView name)
	{
		auto& attributes = symbols().s_mAttributes;
		std::string key = attributeKey(context, name);
		auto found = attributes.find(sys::StringView(key));
		if (found == attributes.end())
		{
			found = attributes.try_emplace(std::move(key), AttributeEntry{&functions, {}}).first;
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
		return core::impl::findOrThrow(symbols().s_mAttributes, key);
	}

	const SymbolRegistry::AttributeEntry& SymbolRegistry::GetAttribute(sys::WStringView context, sys::WStringView name)
	{
		return GetAttribute(attributeKey(context, name));
	}

	sys::WStringView SymbolRegistry::RegisterAttributeContext(std::u16string&& name)
	{
		return *symbols().s_sAttributeContext.insert(std::move(name)).first;
	}

	sys::WStringView SymbolRegistry::GetAttributeContext(sys::WStringView name)
	{
		const auto& contexts = symbols().s_sAttributeContext;
		const auto found = contexts.find(name);
		if (found == contexts.end())
			core::impl::throwInvalidMapKey();
		return *found;
	}

	void SymbolRegistry::RegisterCallableAddress(const CallableAddress& address)
	{
		symbols().s_mAddresses.try_emplace(address.GetAdressName(), address);
	}

	void SymbolRegistry::UnregisterCallableAddress(const CallableAddress& address) noexcept
	{
		eraseIfSame(symbols().s_mAddresses, address.GetAdressName(), address);
	}

	const CallableAddress& SymbolRegistry::GetAddress(sys::StringView name)
	{
		return core::impl::findOrThrow(symbols().s_mAddresses, name);
	}

	const CallableAddress* SymbolRegistry::TryGetAddress(sys::StringView name) noexcept
	{
		return findReferenced(symbols().s_mAddresses, name);
	}

	void SymbolRegistry::RegisterSection(const StaticSectionID& section)
	{
		symbols().s_mSections.try_emplace(section.GetName(), section);
	}

	void SymbolRegistry::UnregisterSection(const StaticSectionID& section) noexcept
	{
		eraseIfSame(symbols().s_mSections, section.GetName(), section);
	}

	const StaticSectionID& SymbolRegistry::GetSection(sys::WStringView name)
	{
		return core::impl::findOrThrow(symbols().s_mSections, name);
	}

	void SymbolRegistry::RegisterStaticVariable(const StaticVariableOffset& variable)
	{
		symbols().s_mStaticVariables.try_emplace(staticVariableKey(variable), variable);
	}

	void SymbolRegistry::UnregisterStaticVariable(const StaticVariableOffset& variable)
	{
		eraseIfSame(symbols().s_mStaticVariables, sys::WStringView(staticVariableKey(variable)), variable);
	}

	const StaticVariableOffset& SymbolRegistry::GetStaticVariable(sys::WStringView name)
	{
		return core::impl::findOrThrow(symbols().s_mStaticVariables, name);
	}

	const StaticVariableOffset* SymbolRegistry::TryGetStaticVariable(sys::WStringView name) noexcept
	{
		return findReferenced(symbols().s_mStaticVariables, name);
	}

	void SymbolRegistry::RegisterTypeInfo(const TypeInfoData& typeInfo)
	{
		symbols().s_mTypeInfo.try_emplace(typeInfo.GetName(), typeInfo);
	}

	void SymbolRegistry::UnregisterTypeInfo(const TypeInfoData& typeInfo) noexcept
	{
		eraseIfSame(symbols().s_mTypeInfo, typeInfo.GetName(), typeInfo);
	}

	const TypeInfoData& SymbolRegistry::GetTypeInfo(sys::WStringView name)
	{
		return core::impl::findOrThrow(symbols().s_mTypeInfo, name);
	}

	const TypeInfoData* SymbolRegistry::TryGetTypeInfo(sys::WStringView name) noexcept
	{
		return findReferenced(symbols().s_mTypeInfo, name);
	}

	sys::StringView SymbolRegistry::RegisterNativeCall(sys::StringView name, NativeCall call)
	{
		return store(symbols().m_mContextAccess, name, call);
	}

	sys::StringView SymbolRegistry::RegisterAttributeContext(sys::StringView name, sys::StringView nativeCall)
	{
		return store(symbols().m_mAccessContexts, name, nativeCall.ToString());
	}

	SymbolRegistry::NativeCall SymbolRegistry::GetContextAccess(sys::StringView name) noexcept
	{
		const NativeCall* call = find(symbols().m_mContextAccess, name);
		return call ? *call : nullptr;
	}

	sys::StringView SymbolRegistry::GetAttributeContext(sys::StringView name) noexcept
	{
		const std::string* context = find(symbols().m_mAccessContexts, name);
		return context ? sys::StringView(*context) : sys::StringView();
	}
}

std::size_t std::hash<vl::event::TriggerIdentifier>::operator()(const vl::event::TriggerIdentifier& identifier) const noexcept
{
	using namespace vl::event;
	return static_cast<std::size_t>(combine(hashByte(identifier.first), hashByte(identifier.second)));
}

std::size_t std::hash<vl::event::CustomTriggerIdentifier>::operator()(const vl::event::CustomTriggerIdentifier& identifier) const noexcept
{
	using namespace vl::event;
	std::uint64_t name = FNV_OFFSET;
	for (const char16_t character : identifier.name)
	{
		name = hashByte(static_cast<std::uint8_t>(character & 0xFF), name);
		name = hashByte(static_cast<std::uint8_t>(character >> 8), name);
	}
	return static_cast<std::size_t>(combine(name, hashByte(identifier.isStatic ? 1 : 0)));
}
