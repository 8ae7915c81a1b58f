#include "engine/Event/Binding/BaseBindRegistryEntry.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Model/UnitContext.h"

namespace vl::event
{
	bool BaseBindRegistryEntry::CanAdd(const UnitContext& unit) const { return unit.IsStateCompatible(IsConst(), true); }

	void BaseBindRegistryEntry::CheckIsValidAt(ValidityContext& context) const { context.CheckStaticConst(IsConst(), true); }

	Declaration BaseBindRegistryEntry::GenerateDeclaration() const
	{
		return GetDeclaration();
	}

	void BaseBindRegistryEntry::OnCompile(CompilationContext&) const {}
}
