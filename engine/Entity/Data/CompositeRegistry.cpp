#include "engine/Entity/Data/CompositeRegistry.h"

#include "engine/Entity/Data/CompositeDeclaration.h"

namespace vl::ecs
{
	void CompositeRegistry::RegisterComposite(const CompositeDeclaration& declaration)
	{
		m_mDeclarations.emplace(declaration.GetName(), &declaration);
	}

	void CompositeRegistry::UnregisterComposite(const CompositeDeclaration& declaration)
	{
		const auto found = m_mDeclarations.find(declaration.GetName());
		if (found != m_mDeclarations.end() && found->second == &declaration)
			m_mDeclarations.erase(found);
	}

	const CompositeDeclaration* CompositeRegistry::GetDeclaration(sys::WStringView name) const
	{
		const auto found = m_mDeclarations.find(name);
		return found == m_mDeclarations.end() ? nullptr : found->second;
	}

	sys::SharedPtr<BaseComposite> CompositeRegistry::CreateComposite(sys::WStringView name) const
	{
		const CompositeDeclaration* declaration = GetDeclaration(name);
		return declaration ? declaration->CreateComposite() : sys::SharedPtr<BaseComposite>();
	}
}
