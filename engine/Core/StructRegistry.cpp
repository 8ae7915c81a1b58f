#include "engine/Core/StructRegistry.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Core/StructVariableProxy.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringConversion.h"

namespace vl::core
{
	namespace
	{
		struct StructTables
		{
			sys::HashMap<std::uint8_t, const StructDeclaration*> m_mStructDeclarations;
			sys::HashMap<std::uint8_t, std::uint64_t> m_mStructSizes;
		};

		StructTables& structTables()
		{
			static StructTables s_tables;
			return s_tables;
		}

		template <class Map>
		const typename Map::mapped_type& lookup(const Map& map, std::uint8_t index)
		{
			const auto found = map.find(index);
			if (found == map.end())
				impl::throwInvalidMapKey();
			return found->second;
		}
	}

	void StructRegistry::RegisterImplementation(std::uint8_t index, const StructDeclaration& declaration, std::uint64_t size,
		bool requiresDestruction)
	{
		TypeRegistry<Struct>::RegisterImplementation(declaration.GetName(), index);
		StructTables& table = structTables();
		table.m_mStructDeclarations.try_emplace(index, &declaration);
		table.m_mStructSizes.try_emplace(index, size);
		event::StructBytecodeRegistry::Entry script;
		script.m_name = declaration.GetName();
		script.m_size = static_cast<std::uint8_t>(size);
		// Small values that need no destruction may live in stack slots.
		script.m_canStoreOnStack = size <= 16 && !requiresDestruction;
		if (const StructMethods* methods = StructMethodTable::TryGetMethods(index))
		{
			script.m_construct = methods->m_init;
			script.m_destroy = requiresDestruction ? methods->m_clear : nullptr;
			script.m_assign = methods->m_copy;
			script.m_initCopy = methods->m_initCopy;
			script.m_equals = methods->m_equals;
		}
		event::StructBytecodeRegistry::Register(index, script);
	}

	const StructDeclaration& StructRegistry::GetStructDeclaration(std::uint8_t index)
	{
		return *lookup(structTables().m_mStructDeclarations, index);
	}

	std::uint64_t StructRegistry::GetStructSize(std::uint8_t index) { return lookup(structTables().m_mStructSizes, index); }

	sys::WStringView StructRegistry::GetName(std::uint8_t index) { return GetStructDeclaration(index).GetName(); }

	VariableContainer<Struct> createStructVariable(std::uint8_t index)
	{
		return VariableContainer<Struct>(Variable(TypeId(VariableType::Struct, index)));
	}

	void Struct::ApplyToVariable(const VariableView& view) const { m_pMethods->m_copy(view.GetDataPointer(), m_pData); }

	ConstVariableView Struct::ToView() const noexcept { return ConstVariableView(m_pData, TypeId(VariableType::Struct, m_pMethods->m_type)); }

	sys::Vector<StructVariableProxy, std::uint8_t> Struct::GetProxies() const
	{
		sys::Vector<StructVariableProxy, std::uint8_t> proxies;
		const auto entries = GetDeclaration().GetEntries();
		proxies.Reserve(entries.Size());
		for (const StructEntry& entry : entries)
			proxies.EmplaceBack(*this, entry);
		return proxies;
	}
}
