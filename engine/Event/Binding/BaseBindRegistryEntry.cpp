#include "engine/Event/Binding/BaseBindRegistryEntry.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/VariableBindEntry.h"

#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	bool BaseBindRegistryEntry::CanAdd(const UnitContext& unit) const { return unit.IsStateCompatible(IsConst(), true); }

	void BaseBindRegistryEntry::CheckIsValidAt(ValidityContext& context) const { context.CheckStaticConst(IsConst(), true); }

	Declaration BaseBindRegistryEntry::GenerateDeclaration() const
	{
		return GetDeclaration();
	}

	void BaseBindRegistryEntry::OnCompile(CompilationContext&) const {}

	core::ConstVariableView BaseBindRegistryEntry::GetInput(
		sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs, std::uint8_t index) const
	{
		const auto attributes = GetDeclaration().GetAttributes();
		if (index >= attributes.Size())
			throw VLRuntimeError(sys::format("Node '{}' has no input {}.", sys::toUtf8(GetName()), index));
		const core::ConstVariableView value = index < inputs.Size() ? inputs[index] : attributes[index].GetDefault();
		if (!attributes[index].GetTypeId().IsCompatibleWith(value.GetTypeId()))
			throw VLRuntimeError(
				sys::format("Input '{}' of node '{}' got a value of another type.", sys::toUtf8(attributes[index].GetName()), sys::toUtf8(GetName())));
		return value;
	}
}

namespace vl::event::impl
{
	void throwNoOwner(sys::WStringView node)
	{
		throw VLRuntimeError(sys::format("Node '{}' found no object to work on.", sys::toUtf8(node)));
	}
}
