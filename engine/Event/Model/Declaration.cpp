#include "engine/Event/Model/Declaration.h"

#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Model/Command.h"

namespace vl::event
{
	Declaration::Declaration(std::u16string name, Inputs inputs, Outputs outputs, Attributes attributes, Returns returns, Delegates inDelegates,
		Delegates outDelegates) noexcept
		: BaseDeclaration(std::move(name)), m_vInputs(std::move(inputs)), m_vOutputs(std::move(outputs)),
		  m_vAttributes(std::move(attributes)), m_vReturns(std::move(returns)), m_vInDelegates(std::move(inDelegates)),
		  m_vOutDelegates(std::move(outDelegates))
	{
		for (const AttributeDeclaration& attribute : m_vAttributes)
			if (attribute.Repeat())
				m_repeatSlots |= 2;
		for (const OutputDeclaration& output : m_vOutputs)
			if (output.Repeat())
				m_repeatSlots |= 1;
	}

	Declaration Declaration::Create(bool isConst, std::u16string name, Attributes attributes, Returns returns, Delegates inDelegates,
		Delegates outDelegates)
	{
		return isConst ? CreateConst(std::move(name), std::move(attributes), std::move(returns), std::move(inDelegates), std::move(outDelegates))
					   : CreateNonConst(std::move(name), std::move(attributes), std::move(returns), std::move(inDelegates), std::move(outDelegates));
	}

	Declaration Declaration::CreateConst(std::u16string name, Attributes attributes, Returns returns, Delegates inDelegates, Delegates outDelegates)
	{
		return Declaration(std::move(name), Inputs(), Outputs(), std::move(attributes), std::move(returns), std::move(inDelegates),
			std::move(outDelegates));
	}

	Declaration Declaration::CreateNonConst(std::u16string name, Attributes attributes, Returns returns, Delegates inDelegates,
		Delegates outDelegates)
	{
		Outputs outputs;
		outputs.EmplaceBack(std::u16string(), false);
		return Declaration(std::move(name), createDefaultInput(false), std::move(outputs), std::move(attributes), std::move(returns),
			std::move(inDelegates), std::move(outDelegates));
	}

	Declaration generateConstDeclaration(std::u16string name, Declaration::Attributes attributes, Declaration::Returns returns,
		Declaration::Delegates inDelegates, Declaration::Delegates outDelegates)
	{
		return Declaration::CreateConst(std::move(name), std::move(attributes), std::move(returns), std::move(inDelegates), std::move(outDelegates));
	}

	Declaration::Inputs createDefaultInput(bool isConst)
	{
		Declaration::Inputs inputs;
		if (!isConst)
			inputs.EmplaceBack(std::u16string());
		return inputs;
	}

	namespace
	{
		std::uint8_t countStructMembers(core::TypeId type)
		{
			return core::StructRegistry::GetStructDeclaration(type.GetId()).GetNumEntries();
		}
	}

	bool AttributeDeclaration::IsBroken(const Command& command, std::uint8_t slot) const
	{
		return command.IsAttributeBroken(slot);
	}

	std::uint8_t AttributeDeclaration::GetNumBrokenPins(core::TypeId wildcard) const
	{
		return countStructMembers(impl::resolveWildcard(GetTypeId(), wildcard));
	}

	std::uint8_t AttributeDeclaration::TryGetNumBrokenPins(core::TypeId wildcard) const
	{
		if (IsReference() || IsBroken())
			return 0;
		if (impl::resolveWildcard(GetTypeId(), wildcard).GetType() != core::VariableType::Struct)
			return 0;
		return GetNumBrokenPins(wildcard);
	}

	bool ReturnDeclaration::IsBroken(const Command& command, std::uint8_t slot) const
	{
		return command.IsReturnBroken(slot);
	}

	std::uint8_t ReturnDeclaration::GetNumBrokenPins(core::TypeId wildcard) const
	{
		return countStructMembers(impl::resolveWildcard(m_type, wildcard));
	}

	void DelegateDeclaration::AddArgument(std::u16string name, core::TypeId type, bool reference)
	{
		m_vArguments.EmplaceBack(DelegateArgument{std::move(name), type, reference});
	}

	void DelegateDeclaration::SetSubTypeAt(std::uint8_t index, std::uint16_t subType) noexcept
	{
		m_vArguments[index].type = m_vArguments[index].type.AsSubType(subType);
	}

	bool DelegateDeclaration::IsCompatible(sys::ArrayView<const DelegateArgument, std::uint8_t> arguments) const
	{
		if (arguments.Size() != m_vArguments.Size())
			return false;
		for (std::uint8_t i = 0; i < arguments.Size(); ++i)
			if (!m_vArguments[i].type.IsCompatibleWith(arguments[i].type) || m_vArguments[i].reference != arguments[i].reference)
				return false;
		return true;
	}

	DelegateDeclaration::Arguments makeDelegateArguments(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes)
	{
		DelegateDeclaration::Arguments arguments;
		arguments.Reserve(attributes.Size());
		for (const AttributeDeclaration& attribute : attributes)
			arguments.EmplaceBack(DelegateArgument{attribute.GetName().ToString(), attribute.GetTypeId(), attribute.IsReference()});
		return arguments;
	}

	bool areAttributeReturnTypeCompatible(core::TypeId attribute, core::TypeId returned)
	{
		return attribute.IsCompatibleWith(returned);
	}

	bool areAttributeReturnCompatible(const AttributeDeclaration& attribute, core::TypeId attributeWildcard, const ReturnDeclaration& returned,
		core::TypeId returnWildcard)
	{
		if (!areReferenceCompatible(attribute, returned))
			return false;
		return impl::resolveWildcard(attribute.GetTypeId(), attributeWildcard)
			.IsCompatibleWith(impl::resolveWildcard(returned.GetTypeId(), returnWildcard));
	}

	bool canBeNotNull(const AttributeDeclaration& attribute) noexcept
	{
		return core::canBeNotNull(attribute.GetDefault());
	}

	bool checkNotNullRequirementFulfilled(bool canBeNull, core::ConstVariableView value)
	{
		if (!core::canBeNotNull(value) || canBeNull)
			return true;
		return core::checkNotNullRequirementFulfilled(value);
	}

	bool checkNotNullRequirementFulfilled(const AttributeDeclaration& attribute, core::ConstVariableView value)
	{
		return checkNotNullRequirementFulfilled(attribute.CanBeNull(), value);
	}

	Declaration::Returns attributesToReturns(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes)
	{
		Declaration::Returns returns;
		returns.Reserve(attributes.Size());
		for (const AttributeDeclaration& attribute : attributes)
			returns.EmplaceBack(attribute.GetName().ToString(), attribute.GetTypeId(), attribute.IsReference());
		return returns;
	}

	Declaration::Attributes returnsToAttributes(sys::ArrayView<const ReturnDeclaration, std::uint8_t> returns)
	{
		Declaration::Attributes attributes;
		attributes.Reserve(returns.Size());
		for (const ReturnDeclaration& returned : returns)
			attributes.EmplaceBack(returned.GetName().ToString(), core::BaseAttributeEntry::TypeParam(returned.GetTypeId()), false,
				returned.IsReference(), true);
		return attributes;
	}

	Declaration::Outputs inputsToOutputs(sys::ArrayView<const InputDeclaration, std::uint8_t> inputs)
	{
		Declaration::Outputs outputs;
		outputs.Reserve(inputs.Size());
		for (const InputDeclaration& input : inputs)
			outputs.EmplaceBack(input.GetName().ToString(), false);
		return outputs;
	}

	Declaration::Inputs outputsToInputs(sys::ArrayView<const OutputDeclaration, std::uint8_t> outputs)
	{
		Declaration::Inputs inputs;
		inputs.Reserve(outputs.Size());
		for (const OutputDeclaration& output : outputs)
			inputs.EmplaceBack(output.GetName().ToString());
		return inputs;
	}

	sys::Vector<core::TypeId, std::uint8_t> attributesToTypes(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes)
	{
		sys::Vector<core::TypeId, std::uint8_t> types;
		types.Reserve(attributes.Size());
		for (const AttributeDeclaration& attribute : attributes)
			types.EmplaceBack(attribute.GetTypeId());
		return types;
	}
}
