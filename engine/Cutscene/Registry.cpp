#include "engine/Cutscene/Registry.h"

#include "engine/Cutscene/CutsceneNode.h"
#include "engine/Cutscene/Log.h"
#include "engine/Cutscene/NodeDeclaration.h"
#include "engine/Cutscene/RuntimeNode.h"

#include <stdexcept>

namespace vl::cutscene
{
	Registry::Registry() noexcept = default;

	Registry::~Registry()
	{
		while (!m_vNodes.IsEmpty())
			m_vNodes.PopBack();
	}

	const Registry::NodeEntry* Registry::Find(sys::WStringView name) const noexcept
	{
		for (const NodeEntry& node : m_vNodes)
			if (node.first == name)
				return &node;
		return nullptr;
	}

	void Registry::Register(sys::Pointer<CutsceneNodeDeclaration>&& declaration, sys::WStringView filter)
	{
		const sys::WStringView name = declaration->GetName();
		if (Find(name))
		{
			Log::Error(nullptr, "Failed to register Cutscene node '{0}'. Another node with the same name already exists.", name);
			return;
		}
		m_vNodes.EmplaceBack(name, Entry{std::move(declaration), filter});
	}

	sys::Pointer<CutsceneNode> Registry::CreateNode(sys::WStringView name) const
	{
		const NodeEntry* node = Find(name);
		if (!node)
		{
			Log::Error(nullptr, "Failed to create Cutscene node '{0}'. No such node exists.", name);
			return {};
		}
		return sys::makePointer<CutsceneNode>(*node->second.declaration);
	}

	const CutsceneNodeDeclaration* Registry::TryGetDeclaration(sys::WStringView name) const noexcept
	{
		const NodeEntry* node = Find(name);
		return node ? node->second.declaration.Get() : nullptr;
	}

	const CutsceneNodeDeclaration& Registry::GetDeclaration(sys::WStringView name) const
	{
		const NodeEntry* node = Find(name);
		if (!node)
			throw std::out_of_range("No cutscene node of that name is registered.");
		return *node->second.declaration;
	}

	sys::WStringView Registry::GetFilter(sys::WStringView name) const
	{
		const NodeEntry* node = Find(name);
		if (!node)
			throw std::out_of_range("No cutscene node of that name is registered.");
		return node->second.filter;
	}

	void registerNode(Registry& registry, sys::Pointer<CutsceneNodeDeclaration>&& declaration, sys::WStringView filter)
	{
		registry.Register(std::move(declaration), filter);
	}
}
