#include "engine/Entity/Data/ComponentRegistry.h"

#include "engine/Entity/Data/ComponentEvents.h"
#include "engine/Entity/Data/ComponentPoolGroup.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	ComponentRegistry::IdMap ComponentRegistry::m_mIds;
	ComponentRegistry::DeclarationMap ComponentRegistry::m_mDeclarations;
	ComponentRegistry::CategoryMap ComponentRegistry::m_mCategories;
	sys::Vector<std::uint8_t, std::uint64_t> ComponentRegistry::m_vInterpolate;
	ComponentRegistry::Factory ComponentRegistry::m_factory;

	void ComponentRegistry::CheckNextType(sys::WStringView name, std::uint8_t type)
	{
		if (type >= MAX_TYPES)
			throw VLRuntimeError(
				sys::format("Cannot register component type '{}': an entity holds at most 64 component types.", name));
		if (type != m_factory.GetSize())
			throw VLRuntimeError(sys::format(
				"Cannot register component type '{}': its type id {} is not the next free position {} (registered twice, or its id was taken before an earlier type registered).",
				name, type, m_factory.GetSize()));
	}

	void ComponentRegistry::OnRegisterComponent(const ComponentDeclaration& declaration, std::uint8_t type,
		sys::WStringView category, bool interpolate, Factory::Creator creator)
	{
		const sys::WStringView name = declaration.GetName();
		GetMap().emplace(name, type);
		if (interpolate)
			m_vInterpolate.PushBack(type);
		m_mDeclarations.emplace(name, std::cref(declaration));
		auto found = m_mCategories.find(category);
		if (found == m_mCategories.end())
			found = m_mCategories.emplace(std::u16string(category), std::set<sys::WStringView>()).first;
		found->second.insert(name);
		registerComponentEvents(declaration, category);
		m_factory.Add(creator);
	}

	std::uint8_t ComponentRegistry::GetComponentId(sys::WStringView name)
	{
		const auto found = m_mIds.find(name);
		return found == m_mIds.end() ? BaseComponent::INVALID_TYPE : found->second;
	}

	sys::WStringView ComponentRegistry::GetComponentName(std::uint8_t type)
	{
		for (const auto& [name, id] : m_mIds)
			if (id == type)
				return name;
		return {};
	}

	const ComponentDeclaration* ComponentRegistry::GetDeclaration(sys::WStringView name)
	{
		const auto found = m_mDeclarations.find(name);
		return found == m_mDeclarations.end() ? nullptr : &found->second.get();
	}

	void ComponentRegistry::FillComponentPool(ComponentPoolGroup& group)
	{
		group.SetPools(m_factory.CreateAll());
	}
}
