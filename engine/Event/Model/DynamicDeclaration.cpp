#include "engine/Event/Model/DynamicDeclaration.h"

#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstddef>
#include <limits>

namespace vl::event
{
	namespace
	{
		bool hasPlaceholder(sys::WStringView name) noexcept
		{
			return name.Std().find(u"{}") != std::u16string_view::npos;
		}

		template <class Pin>
		std::u16string repeatName(const Pin& pin, std::uint8_t index)
		{
			return sys::format(pin.GetName(), index);
		}

		template <class List>
		void checkRepeatLimit(const List& list, std::uint8_t count, sys::WStringView node)
		{
			std::size_t repeating = 0;
			for (const auto& pin : list)
				if (pin.Repeat())
					++repeating;
			const std::size_t required = list.Size() + repeating * count;
			if (required > std::numeric_limits<std::uint8_t>::max())
				throw VLRuntimeError(sys::format("Node '{}' cannot repeat its pins {} times: that makes {} pins, more than 255.",
					sys::toUtf8(node), count, required));
		}

		// The caller has checked that the expansion fits in 255 pins.
		template <class List>
		void expandRepeats(List& list, std::uint8_t count)
		{
			if (count == 0)
			{
				for (auto& pin : list)
					if (pin.Repeat() && hasPlaceholder(pin.GetName()))
						pin.SetName(repeatName(pin, 0));
				return;
			}
			std::size_t repeating = 0;
			for (const auto& pin : list)
				if (pin.Repeat())
					++repeating;
			list.Reserve(list.Size() + repeating * count);
			for (std::size_t index = 0; index < list.Size(); ++index)
			{
				if (!list[index].Repeat())
					continue;
				const bool numbered = hasPlaceholder(list[index].GetName());
				for (std::uint8_t copy = 1; copy <= count; ++copy)
				{
					auto& inserted = list.Insert(static_cast<std::uint8_t>(index + copy), list[index]);
					if (numbered)
						inserted.SetName(repeatName(list[index], copy));
				}
				if (numbered)
					list[index].SetName(repeatName(list[index], 0));
				index += count;
			}
		}

		template <class Pins>
		bool anyRepeats(const Pins& pins) noexcept
		{
			for (const auto& pin : pins)
				if (pin.Repeat())
					return true;
			return false;
		}

		// The branch names of a return-checked call by its first return.
		std::pair<const char16_t*, const char16_t*> returnCheckNames(core::TypeId type) noexcept
		{
			if (type.IsArray())
				return {u"valid", u"empty"};
			switch (type.GetType())
			{
			case core::VariableType::Bool:
				return {u"true", u"false"};
			case core::VariableType::Float:
			case core::VariableType::Int:
			case core::VariableType::Byte:
				return {u"valid", u"zero"};
			case core::VariableType::Object:
				return {u"valid", u"invalid"};
			default:
				return {u"valid", u"default"};
			}
		}

		std::u16string memberName(sys::WStringView pin, sys::WStringView member)
		{
			return sys::format(u"{}.{}", pin, member);
		}

		// Struct values are at most 255 bytes, so every member offset is below
		// 255 and cannot be taken for the intact marker.
		BrokenSourceData brokenSource(const core::StructEntry& member, std::size_t slot) noexcept
		{
			return {static_cast<std::uint8_t>(member.GetOffset()), static_cast<std::uint8_t>(slot)};
		}
	}

	namespace impl
	{
		void breakStructAttributes(const Command& command, Declaration::Attributes& attributes)
		{
			Declaration::Attributes rebuilt;
			bool afterBroken = false;
			for (std::size_t slot = 0; slot < attributes.Size(); ++slot)
			{
				const AttributeDeclaration& attribute = attributes[slot];
				const std::uint8_t slotByte = static_cast<std::uint8_t>(slot);
				const bool unresolvedWildcard = attribute.IsWildcard() && !command.GetWildcardType().IsValid();
				if (!attribute.IsBroken(command, slotByte) || !attribute.CanBreak() || unresolvedWildcard)
				{
					AttributeDeclaration& kept = rebuilt.EmplaceBack(attribute);
					if (afterBroken)
						kept.SetBrokenSource({impl::BrokenDeclarationBase::NONE, slotByte});
					continue;
				}
				afterBroken = true;
				const core::TypeId type = command.ResolveWildcardType(attribute.GetTypeId());
				const core::StructDeclaration& members = core::StructRegistry::GetStructDeclaration(type.GetId());
				const auto* structData = static_cast<const unsigned char*>(attribute.GetDefault().GetData());
				for (const core::StructEntry& member : members.GetEntries())
				{
					const BrokenSourceData source = brokenSource(member, slot);
					core::Variable value = attribute.IsWildcard()
											   ? core::Variable(member.GetDefault())
											   : core::Variable(core::ConstVariableView(structData + member.GetOffset(), member.GetTypeId()));
					AttributeDeclaration& pin = rebuilt.EmplaceBack(memberName(attribute.GetName(), member.GetName()),
						core::BaseAttributeEntry::TypeParam(std::move(value)), false, attribute.IsReference(), true);
					pin.SetBrokenSource(source);
				}
			}
			attributes = std::move(rebuilt);
		}

		void breakStructReturns(const Command& command, Declaration::Returns& returns)
		{
			Declaration::Returns rebuilt;
			bool afterBroken = false;
			for (std::size_t slot = 0; slot < returns.Size(); ++slot)
			{
				const ReturnDeclaration& returned = returns[slot];
				const std::uint8_t slotByte = static_cast<std::uint8_t>(slot);
				const bool unresolvedWildcard = returned.IsWildcard() && !command.GetWildcardType().IsValid();
				if (!returned.IsBroken(command, slotByte) || unresolvedWildcard)
				{
					ReturnDeclaration& kept = rebuilt.EmplaceBack(returned);
					if (afterBroken)
						kept.SetBrokenSource({impl::BrokenDeclarationBase::NONE, slotByte});
					continue;
				}
				afterBroken = true;
				const core::TypeId type = command.ResolveWildcardType(returned.GetTypeId());
				const core::StructDeclaration& members = core::StructRegistry::GetStructDeclaration(type.GetId());
				for (const core::StructEntry& member : members.GetEntries())
				{
					const BrokenSourceData source = brokenSource(member, slot);
					ReturnDeclaration& pin =
						rebuilt.EmplaceBack(memberName(returned.GetName(), member.GetName()), member.GetTypeId(), returned.IsReference());
					pin.SetBrokenSource(source);
				}
			}
			returns = std::move(rebuilt);
		}

		void expandRepeatedAttributes(Declaration::Attributes& attributes, std::uint8_t count)
		{
			expandRepeats(attributes, count);
		}

		void expandRepeatedOutputs(Declaration::Outputs& outputs, std::uint8_t count)
		{
			expandRepeats(outputs, count);
		}
	}

	sys::ArrayView<const AttributeDeclaration, std::uint8_t> getDynamicAttributes(const DynamicDeclarationResult& result,
		const Declaration& declaration) noexcept
	{
		if (result.overrides & DynamicDeclarationResult::ATTRIBUTES)
			return result.attributes;
		return declaration.GetAttributes();
	}

	sys::ArrayView<const ReturnDeclaration, std::uint8_t> getDynamicReturns(const DynamicDeclarationResult& result,
		const Declaration& declaration) noexcept
	{
		if (result.overrides & DynamicDeclarationResult::RETURNS)
			return result.returns;
		return declaration.GetReturn();
	}

	Declaration::Attributes& DynamicDeclaration::AccessAttributes()
	{
		if (!(m_result.overrides & DynamicDeclarationResult::ATTRIBUTES))
		{
			for (const AttributeDeclaration& attribute : m_declaration.GetAttributes())
				m_result.attributes.EmplaceBack(attribute);
			m_result.overrides |= DynamicDeclarationResult::ATTRIBUTES;
		}
		return m_result.attributes;
	}

	Declaration::Returns& DynamicDeclaration::AccessReturns()
	{
		if (!(m_result.overrides & DynamicDeclarationResult::RETURNS))
		{
			for (const ReturnDeclaration& returned : m_declaration.GetReturn())
				m_result.returns.EmplaceBack(returned);
			m_result.overrides |= DynamicDeclarationResult::RETURNS;
		}
		return m_result.returns;
	}

	Declaration::Outputs& DynamicDeclaration::GetOutputs()
	{
		if (!(m_result.overrides & DynamicDeclarationResult::OUTPUTS))
		{
			for (const OutputDeclaration& output : m_declaration.GetOutput())
				m_result.outputs.EmplaceBack(output);
			m_result.overrides |= DynamicDeclarationResult::OUTPUTS;
		}
		return m_result.outputs;
	}

	Declaration::Inputs& DynamicDeclaration::GetInputs()
	{
		if (!(m_result.overrides & DynamicDeclarationResult::INPUTS))
		{
			for (const InputDeclaration& input : m_declaration.GetInput())
				m_result.inputs.EmplaceBack(input);
			m_result.overrides |= DynamicDeclarationResult::INPUTS;
		}
		return m_result.inputs;
	}

	Declaration::Delegates& DynamicDeclaration::AccessInDelegates()
	{
		if (!(m_result.overrides & DynamicDeclarationResult::IN_DELEGATES))
		{
			for (const DelegateDeclaration& delegate : m_declaration.GetInDelegates())
				m_result.inDelegates.EmplaceBack(delegate);
			m_result.overrides |= DynamicDeclarationResult::IN_DELEGATES;
		}
		return m_result.inDelegates;
	}

	void DynamicDeclaration::AddAttributeValue(std::u16string name, core::Variable value)
	{
		AddAttributeValueFull(std::move(name), std::move(value), false, false, true);
	}

	void DynamicDeclaration::AddAttributeValueFull(std::u16string name, core::Variable value, bool repeat, bool reference, bool canBeNull)
	{
		AccessAttributes().EmplaceBack(std::move(name), core::BaseAttributeEntry::TypeParam(std::move(value)), repeat, reference, canBeNull);
	}

	void DynamicDeclaration::AddAttributeValueAt(std::uint8_t index, std::u16string name, core::Variable value)
	{
		AddAttributeValueFullAt(index, std::move(name), std::move(value), false, false, true);
	}

	void DynamicDeclaration::AddAttributeValueFullAt(std::uint8_t index, std::u16string name, core::Variable value, bool repeat, bool reference,
		bool canBeNull)
	{
		AccessAttributes().Insert(index,
			AttributeDeclaration(std::move(name), core::BaseAttributeEntry::TypeParam(std::move(value)), repeat, reference, canBeNull));
	}

	void DynamicDeclaration::AddInput(std::u16string name)
	{
		GetInputs().EmplaceBack(std::move(name));
	}

	void DynamicDeclaration::AddOutput(std::u16string name)
	{
		GetOutputs().EmplaceBack(std::move(name), false);
	}

	void DynamicDeclaration::AddOutputAt(std::uint8_t index, std::u16string name)
	{
		GetOutputs().Insert(index, OutputDeclaration(std::move(name), false));
	}

	void DynamicDeclaration::AddReturnValue(std::u16string name, core::TypeId type)
	{
		AccessReturns().EmplaceBack(std::move(name), type, false);
	}

	void DynamicDeclaration::ReserveAddAttributes(std::uint8_t count)
	{
		auto& attributes = AccessAttributes();
		attributes.Reserve(std::size_t(attributes.Size()) + count);
	}

	void DynamicDeclaration::ReserveAddReturns(std::uint8_t count)
	{
		auto& returns = AccessReturns();
		returns.Reserve(std::size_t(returns.Size()) + count);
	}

	void DynamicDeclaration::ReplaceAttributeValue(std::uint8_t index, core::Variable value)
	{
		AttributeDeclaration& attribute = AccessAttributes()[index];
		attribute = AttributeDeclaration(std::move(attribute), core::BaseAttributeEntry::TypeParam(std::move(value)));
	}

	void DynamicDeclaration::ReplaceAttributeSubType(std::uint8_t index, std::uint16_t subType)
	{
		AttributeDeclaration& attribute = AccessAttributes()[index];
		if (subType == core::NO_SUB_TYPE)
			return;
		const core::TypeId type = attribute.GetTypeId().AsSubType(subType);
		const BrokenSourceData source = attribute.GetBrokenSource();
		attribute = AttributeDeclaration(std::move(attribute), core::BaseAttributeEntry::TypeParam(type));
		attribute.SetBrokenSource(source);
	}

	void DynamicDeclaration::ReplaceAttributeReference(std::uint8_t index, bool reference)
	{
		AccessAttributes()[index].ReplaceReference(reference);
	}

	void DynamicDeclaration::ReplaceAttributeCanBeNull(std::uint8_t index, bool canBeNull)
	{
		AccessAttributes()[index].ReplaceCanBeNull(canBeNull);
	}

	void DynamicDeclaration::ReplaceReturnValue(std::uint8_t index, core::TypeId type)
	{
		ReturnDeclaration& returned = AccessReturns()[index];
		returned = ReturnDeclaration(std::move(returned), type);
	}

	void DynamicDeclaration::ReplaceReturnSubType(std::uint8_t index, std::uint16_t subType)
	{
		ReturnDeclaration& returned = AccessReturns()[index];
		if (subType == core::NO_SUB_TYPE)
			return;
		const core::TypeId type = returned.GetTypeId().AsSubType(subType);
		returned = ReturnDeclaration(std::move(returned), type);
	}

	void DynamicDeclaration::ReplaceReturnReference(std::uint8_t index, bool reference)
	{
		AccessReturns()[index].ReplaceReference(reference);
	}

	void DynamicDeclaration::ReplaceOutputName(std::uint8_t index, std::u16string name)
	{
		GetOutputs()[index].SetName(std::move(name));
	}

	void DynamicDeclaration::ReplaceInDelegateSubType(std::uint8_t index, std::uint8_t argumentIndex, std::uint16_t subType)
	{
		AccessInDelegates()[index].SetSubTypeAt(argumentIndex, subType);
	}

	DynamicDeclarationResult DynamicDeclaration::GenerateDeclaration(const EvaluationContext& context, bool applyBrokenPins,
		std::uint8_t repeatCount) &&
	{
		std::uint8_t repeatSlots = 0;
		if (m_result.overrides & DynamicDeclarationResult::ATTRIBUTES)
			repeatSlots |= anyRepeats(m_result.attributes) ? 2 : 0;
		else
			repeatSlots |= m_declaration.GetRepeatSlots() & 2;
		if (m_result.overrides & DynamicDeclarationResult::OUTPUTS)
			repeatSlots |= anyRepeats(m_result.outputs) ? 1 : 0;
		else
			repeatSlots |= m_declaration.GetRepeatSlots() & 1;
		m_result.repeatSlots = repeatSlots;

		if (repeatSlots & 2)
		{
			Declaration::Attributes& attributes = AccessAttributes();
			checkRepeatLimit(attributes, repeatCount, m_declaration.GetName());
			impl::expandRepeatedAttributes(attributes, repeatCount);
		}
		if (repeatSlots & 1)
		{
			Declaration::Outputs& outputs = GetOutputs();
			checkRepeatLimit(outputs, repeatCount, m_declaration.GetName());
			impl::expandRepeatedOutputs(outputs, repeatCount);
		}

		const Command* command = context.TryGetCommand();
		if (applyBrokenPins && command)
		{
			if (command->IsAnyAttributeBroken())
				impl::breakStructAttributes(*command, AccessAttributes());
			if (command->IsAnyReturnBroken())
				impl::breakStructReturns(*command, AccessReturns());
		}
		if (command && command->IsPinnedCall())
		{
			AddInput(std::u16string());
			AddOutput(std::u16string());
		}
		if (command && command->CanBeReturnChecked() && command->IsReturnChecked() && !GetReturns().IsEmpty())
		{
			const auto [valid, other] = returnCheckNames(command->ResolveWildcardType(GetReturns()[0].GetTypeId()));
			if (GetOutputs().IsEmpty())
				AddOutput(valid);
			else
				ReplaceOutputName(0, valid);
			AddOutput(other);
			if (command->IsReturnCheckedSequence())
				AddOutput(u"then");
		}
		return std::move(m_result);
	}

	CachedDeclaration::CachedDeclaration(const RegistryEntry& entry) : m_pEntry(&entry)
	{
		sys::RefCounter<RegistryEntry>::AddRefRequired(entry);
		m_result.repeatSlots = entry.GetDeclaration().GetRepeatSlots();
	}

	CachedDeclaration::CachedDeclaration(const CachedDeclaration& other) : m_pEntry(other.m_pEntry)
	{
		sys::RefCounter<RegistryEntry>::AddRefRequired(*m_pEntry);
		for (const AttributeDeclaration& attribute : other.m_result.attributes)
			m_result.attributes.EmplaceBack(attribute);
		for (const ReturnDeclaration& returned : other.m_result.returns)
			m_result.returns.EmplaceBack(returned);
		m_result.outputs = other.m_result.outputs;
		m_result.inputs = other.m_result.inputs;
		m_result.inDelegates = other.m_result.inDelegates;
		m_result.repeatSlots = other.m_result.repeatSlots;
		m_result.overrides = other.m_result.overrides;
	}

	CachedDeclaration::~CachedDeclaration()
	{
		// The lists go before the node type they may describe.
		m_result = DynamicDeclarationResult();
		sys::RefCounter<RegistryEntry>::ReleaseRequired(*m_pEntry);
	}

	const Declaration& CachedDeclaration::StaticDeclaration() const
	{
		return m_pEntry->GetDeclaration();
	}

	void CachedDeclaration::Update(const EvaluationContext& context, bool applyBrokenPins)
	{
		m_result = m_pEntry->GenerateDynamicDeclaration(context, applyBrokenPins);
	}

	sys::ArrayView<const AttributeDeclaration, std::uint8_t> CachedDeclaration::GetAttributes() const noexcept
	{
		return getDynamicAttributes(m_result, StaticDeclaration());
	}

	sys::ArrayView<const ReturnDeclaration, std::uint8_t> CachedDeclaration::GetReturns() const noexcept
	{
		return getDynamicReturns(m_result, StaticDeclaration());
	}

	sys::ArrayView<const OutputDeclaration, std::uint8_t> CachedDeclaration::GetOutputs() const noexcept
	{
		if (m_result.overrides & DynamicDeclarationResult::OUTPUTS)
			return m_result.outputs;
		return StaticDeclaration().GetOutput();
	}

	sys::ArrayView<const InputDeclaration, std::uint8_t> CachedDeclaration::GetInputs() const noexcept
	{
		if (m_result.overrides & DynamicDeclarationResult::INPUTS)
			return m_result.inputs;
		return StaticDeclaration().GetInput();
	}

	sys::ArrayView<const DelegateDeclaration, std::uint8_t> CachedDeclaration::GetInDelegates() const noexcept
	{
		if (m_result.overrides & DynamicDeclarationResult::IN_DELEGATES)
			return m_result.inDelegates;
		return StaticDeclaration().GetInDelegates();
	}

	sys::ArrayView<const DelegateDeclaration, std::uint8_t> CachedDeclaration::GetOutDelegates() const noexcept
	{
		return StaticDeclaration().GetOutDelegates();
	}

	const AttributeDeclaration* CachedDeclaration::GetAttributeSafe(std::uint8_t index) const noexcept
	{
		const auto attributes = GetAttributes();
		return index < attributes.Size() ? &attributes[index] : nullptr;
	}

	const ReturnDeclaration* CachedDeclaration::GetReturnSafe(std::uint8_t index) const noexcept
	{
		const auto returns = GetReturns();
		return index < returns.Size() ? &returns[index] : nullptr;
	}

	std::uint8_t CachedDeclaration::GetNumConnections(PinType type) const noexcept
	{
		switch (type)
		{
		case PinType::Output:
			return GetNumOutputs();
		case PinType::Input:
			return GetNumInputs();
		case PinType::Attribute:
			return GetNumAttributes();
		case PinType::Return:
			return GetNumReturns();
		case PinType::OutDelegate:
			return GetNumOutDelegates();
		default:
			return GetNumInDelegates();
		}
	}

	const AttributeDeclaration& CachedDeclaration::GetFirstRepeatAttribute() const noexcept
	{
		return GetAttributes()[GetFirstRepeatAttributeIndex()];
	}

	std::uint8_t CachedDeclaration::GetFirstRepeatAttributeIndex() const noexcept
	{
		const auto attributes = GetAttributes();
		for (std::uint8_t index = 0; index < attributes.Size(); ++index)
			if (attributes[index].Repeat())
				return index;
		return 255;
	}

	std::uint8_t CachedDeclaration::GetFirstRepeatOutputIndex() const noexcept
	{
		const auto outputs = GetOutputs();
		for (std::uint8_t index = 0; index < outputs.Size(); ++index)
			if (outputs[index].Repeat())
				return index;
		return 255;
	}

	core::Variable CachedDeclaration::MakeDefaultAttribute(const Command& command, const AttributeDeclaration& attribute) const
	{
		if (attribute.IsWildcard())
			return core::Variable(command.GetWildcardType().As(attribute.IsArray()));
		return core::Variable(attribute.GetDefault());
	}

	void CachedDeclaration::SetupAttributes(Command& command, sys::Vector<core::Variable, std::uint8_t> values) const
	{
		const auto attributes = GetAttributes();
		for (std::size_t index = values.Size(); index < attributes.Size(); ++index)
			values.EmplaceBack(MakeDefaultAttribute(command, attributes[index]));
		command.SetupAttributes(std::move(values));
	}

	void CachedDeclaration::SetupDefaultAttributes(Command& command) const
	{
		SetupAttributes(command, {});
		sys::Vector<core::InputTarget, std::uint8_t> targets;
		targets.Resize(GetNumAttributes(), core::BaseNode::INVALID_TARGET);
		command.SetupConnections(PinType::Attribute, std::move(targets));
	}

	void CachedDeclaration::SetupOutputDefault(Command& command) const
	{
		sys::Vector<core::InputTarget, std::uint8_t> targets;
		targets.Resize(GetNumOutputs(), core::BaseNode::INVALID_TARGET);
		command.SetupConnections(PinType::Output, std::move(targets));
	}
}
