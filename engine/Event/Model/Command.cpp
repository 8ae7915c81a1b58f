#include "engine/Event/Model/Command.h"

#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <limits>

namespace vl::event
{
	namespace
	{
		// Resizes to `count` (cut or padded with the invalid target); true when entries were dropped.
		bool resizeTargets(Command::Targets& targets, std::uint8_t count)
		{
			return core::checkInputVector(targets, count);
		}

		void resizeFlags(Command::Flags& flags, std::uint8_t count)
		{
			flags.Resize(count, false);
		}

		std::size_t countRepeating(sys::ArrayView<const AttributeDeclaration, std::uint8_t> pins) noexcept
		{
			std::size_t count = 0;
			for (const AttributeDeclaration& pin : pins)
				count += pin.Repeat() ? 1 : 0;
			return count;
		}

		std::size_t countRepeating(sys::ArrayView<const OutputDeclaration, std::uint8_t> pins) noexcept
		{
			std::size_t count = 0;
			for (const OutputDeclaration& pin : pins)
				count += pin.Repeat() ? 1 : 0;
			return count;
		}
	}

	Command::Command(const RegistryEntry& entry, sys::Pointer<BaseCommandData> data) : m_declaration(entry), m_pData(std::move(data))
	{
		entry.CommandCreated(*this);
		UpdateBrokenSlots();
	}

	Command::Command(const Command& other)
		: BaseNode(other), m_declaration(other.m_declaration), m_vAttributeSources(other.m_vAttributeSources),
		  m_vOutputTargets(other.m_vOutputTargets), m_vDelegateSources(other.m_vDelegateSources), m_vAttributeValues(other.m_vAttributeValues),
		  m_vBrokenAttributes(other.m_vBrokenAttributes), m_vBrokenReturns(other.m_vBrokenReturns),
		  m_pData(other.m_pData ? other.m_pData->Clone() : nullptr), m_wildcardType(other.m_wildcardType), m_wildcardArray(other.m_wildcardArray),
		  m_wildcardReference(other.m_wildcardReference), m_repeatCount(other.m_repeatCount), m_dirty(other.IsAnySlotBroken()),
		  m_checkNullCall(other.m_checkNullCall), m_checkReturn(other.m_checkReturn), m_checkReturnSequence(other.m_checkReturnSequence),
		  m_pinnedCall(other.m_pinnedCall)
	{
		GetEntry().CommandCreated(*this);
	}

	Command::~Command()
	{
		GetEntry().CommandDestroyed(*this);
	}

	sys::Pointer<Command> Command::Clone() const
	{
		return sys::Pointer<Command>(new Command(*this));
	}

	const Declaration& Command::GetDeclaration() const
	{
		return GetEntry().GetDeclaration();
	}

	sys::WStringView Command::GetName() const
	{
		return GetDeclaration().GetName();
	}

	sys::WStringView Command::GetScope() const noexcept
	{
		return GetEntry().GetScope();
	}

	const FullScope& Command::GetFullScope() const noexcept
	{
		return GetEntry().GetFullScope();
	}

	std::uint8_t Command::GetTargetType() const noexcept
	{
		return static_cast<std::uint8_t>(GetEntry().GetTargetType());
	}

	bool Command::IsClassCall() const
	{
		return GetEntry().IsClassCall();
	}

	bool Command::CanBeConstexpr() const noexcept
	{
		return GetEntry().CanBeConstexpr();
	}

	bool Command::CanYield(bool flag) const
	{
		return GetEntry().CanYield(YieldStateContext{m_pData.Get(), static_cast<std::uint8_t>(flag ? 1 : 0)});
	}

	const CachedDeclaration& Command::GetCachedDeclaration(bool plain) const noexcept
	{
		return !plain && m_pBrokenDeclaration ? *m_pBrokenDeclaration : m_declaration;
	}

	sys::ArrayView<const core::InputTarget, std::uint8_t> Command::GetConnections(PinType type) const noexcept
	{
		switch (type)
		{
		case PinType::Output:
			return m_vOutputTargets;
		case PinType::Attribute:
			return m_vAttributeSources;
		case PinType::InDelegate:
			return m_vDelegateSources;
		default:
			return {};
		}
	}

	core::InputTarget Command::GetConnection(PinData pin) const noexcept
	{
		const auto connections = GetConnections(pin.type);
		return pin.slot < connections.Size() ? connections[pin.slot] : core::BaseNode::INVALID_TARGET;
	}

	void Command::SetConnection(PinData pin, core::InputTarget target)
	{
		switch (pin.type)
		{
		case PinType::Output:
			SetOutput(pin.slot, target);
			break;
		case PinType::Attribute:
			m_vAttributeSources[pin.slot] = target;
			break;
		case PinType::InDelegate:
			m_vDelegateSources[pin.slot] = target;
			break;
		default:
			break;
		}
	}

	void Command::SetOutput(std::uint8_t slot, core::InputTarget target)
	{
		if (slot >= m_vOutputTargets.Size())
		{
			Log::Warning(nullptr, "Failed to set output slot {} to target with id {} and slot {}. Input slot is invalid for given event.", slot,
				target.m_node, target.m_pin);
			return;
		}
		m_vOutputTargets[slot] = target;
	}

	std::uint8_t Command::GetNumConnections(PinType type) const noexcept
	{
		switch (type)
		{
		case PinType::Output:
			return m_vOutputTargets.Size();
		case PinType::Attribute:
			return m_vAttributeSources.Size();
		case PinType::InDelegate:
			return m_vDelegateSources.Size();
		default:
			return GetCachedDeclaration().GetNumConnections(type);
		}
	}

	void Command::SetupConnections(PinType type, Targets&& targets)
	{
		switch (type)
		{
		case PinType::Output:
			m_vOutputTargets = std::move(targets);
			resizeTargets(m_vOutputTargets, m_declaration.GetNumOutputs());
			break;
		case PinType::Attribute:
			m_vAttributeSources = std::move(targets);
			resizeTargets(m_vAttributeSources, GetCachedDeclaration().GetNumAttributes());
			break;
		case PinType::InDelegate:
			m_vDelegateSources = std::move(targets);
			break;
		default:
			break;
		}
	}

	PinType Command::PinOutputs(PinType type) noexcept
	{
		switch (type)
		{
		case PinType::Output:
			return PinType::Input;
		case PinType::Attribute:
			return PinType::Return;
		case PinType::InDelegate:
			return PinType::OutDelegate;
		default:
			return PinType::None;
		}
	}

	bool Command::PinTypeSide(PinType type) noexcept
	{
		return type == PinType::Input || type == PinType::Attribute || type == PinType::InDelegate;
	}

	core::VariableView Command::GetAttributeValue(std::uint8_t slot, bool plain)
	{
		const core::ConstVariableView value = std::as_const(*this).GetAttributeValue(slot, plain);
		return core::VariableView(const_cast<void*>(value.GetData()), value.GetTypeId());
	}

	core::ConstVariableView Command::GetAttributeValue(std::uint8_t slot, bool plain) const
	{
		const AttributeDeclaration& pin = GetCachedDeclaration(plain).GetAttribute(slot);
		const core::Variable& value = m_vAttributeValues[pin.GetSourceSlot(slot)];
		if (plain || !pin.IsBroken())
			return value.ToView();
		const auto* structData = static_cast<const unsigned char*>(value.ToView().GetData());
		return core::ConstVariableView(structData + pin.GetBrokenSource().brokenMarker, pin.GetTypeId());
	}

	void Command::SetAttributeValue(std::uint8_t slot, core::Variable&& value, bool plain)
	{
		GetAttributeValue(slot, plain).SetValue(std::move(value));
	}

	void Command::ConvertAttributeType(std::uint8_t slot, core::TypeId type)
	{
		m_vAttributeValues[slot].ConvertToType(type);
	}

	void Command::SetPinBroken(std::uint8_t slot, bool isAttribute, bool broken) noexcept
	{
		if (isAttribute)
			SetAttributeBroken(slot, broken);
		else
			SetReturnBroken(slot, broken);
	}

	bool Command::IsAnyAttributeBroken() const noexcept
	{
		for (bool broken : m_vBrokenAttributes)
			if (broken)
				return true;
		return false;
	}

	bool Command::IsAnyReturnBroken() const noexcept
	{
		for (bool broken : m_vBrokenReturns)
			if (broken)
				return true;
		return false;
	}

	sys::Generator<BrokenSlot> Command::QueryBrokenAttributes() const
	{
		for (std::uint8_t slot = 0; slot < m_vBrokenAttributes.Size(); ++slot)
			if (m_vBrokenAttributes[slot])
				co_yield BrokenSlot{1, slot};
	}

	sys::Generator<BrokenSlot> Command::QueryBrokenReturns() const
	{
		for (std::uint8_t slot = 0; slot < m_vBrokenReturns.Size(); ++slot)
			if (m_vBrokenReturns[slot])
				co_yield BrokenSlot{1, slot};
	}

	std::uint8_t Command::GetSourceAttributeSlot(std::uint8_t slot) const noexcept
	{
		return GetCachedDeclaration().GetAttribute(slot).GetSourceSlot(slot);
	}

	std::uint8_t Command::GetSourceReturnSlot(std::uint8_t slot) const noexcept
	{
		return GetCachedDeclaration().GetReturn(slot).GetSourceSlot(slot);
	}

	core::InputTarget Command::GetSourceReturnTarget(const ExecutionUnit& unit, std::uint8_t slot) const
	{
		core::InputTarget target = m_vAttributeSources[slot];
		if (const Command* source = unit.FindNode(target.m_node))
			target.m_pin = source->GetSourceReturnSlot(target.m_pin);
		return target;
	}

	std::uint8_t Command::TargetSlot(std::uint8_t slot, bool attributes) const
	{
		std::size_t target = slot;
		for (std::uint8_t lower = 0; lower < slot; ++lower)
		{
			if (attributes ? !IsAttributeBroken(lower) : !IsReturnBroken(lower))
				continue;
			const std::uint8_t members = attributes ? m_declaration.GetAttribute(lower).GetNumBrokenPins(m_wildcardType)
													: m_declaration.GetReturn(lower).GetNumBrokenPins(m_wildcardType);
			target += members - 1u;
		}
		return static_cast<std::uint8_t>(target);
	}

	std::uint8_t Command::GetTargetAttributeSlot(std::uint8_t slot) const
	{
		return TargetSlot(slot, true);
	}

	std::uint8_t Command::GetTargetReturnSlot(std::uint8_t slot) const
	{
		return TargetSlot(slot, false);
	}

	void Command::CheckRepeatCount(std::size_t count) const
	{
		const Declaration& declaration = GetDeclaration();
		const std::size_t attributes = declaration.GetAttributes().Size() + count * countRepeating(declaration.GetAttributes());
		const std::size_t outputs = declaration.GetOutput().Size() + count * countRepeating(declaration.GetOutput());
		constexpr std::size_t maximum = std::numeric_limits<std::uint8_t>::max();
		if (count > maximum || attributes > maximum || outputs > maximum)
			throw VLRuntimeError(sys::format("Node '{}' cannot repeat its pins {} times: that makes more than 255 pins.", sys::toUtf8(GetName()),
				count));
	}

	void Command::SetRepeatCount(std::uint8_t count)
	{
		CheckRepeatCount(count);
		m_repeatCount = count;
	}

	void Command::AddRepeatCount()
	{
		CheckRepeatCount(std::size_t(m_repeatCount) + 1);
		const std::uint8_t repeatSlots = m_declaration.GetRepeatSlots();
		++m_repeatCount;
		OnRefresh();
		const Declaration& declaration = GetDeclaration();
		if (repeatSlots & 1)
		{
			const auto outputs = declaration.GetOutput();
			for (std::uint8_t i = 0; i < outputs.Size(); ++i)
			{
				if (!outputs[i].Repeat())
					continue;
				const std::size_t index = std::size_t(i) + m_repeatCount;
				if (index >= m_vOutputTargets.Size())
					m_vOutputTargets.EmplaceBack(core::BaseNode::INVALID_TARGET);
				else
					m_vOutputTargets.Insert(static_cast<std::uint8_t>(index), core::BaseNode::INVALID_TARGET);
			}
		}
		if (repeatSlots & 2)
		{
			const auto attributes = declaration.GetAttributes();
			for (std::uint8_t i = 0; i < attributes.Size(); ++i)
			{
				if (!attributes[i].Repeat())
					continue;
				const std::size_t index = std::size_t(i) + m_repeatCount;
				core::Variable value = m_declaration.MakeDefaultAttribute(*this, attributes[i]);
				if (index >= m_vAttributeSources.Size())
					m_vAttributeSources.EmplaceBack(core::BaseNode::INVALID_TARGET);
				else
					m_vAttributeSources.Insert(static_cast<std::uint8_t>(index), core::BaseNode::INVALID_TARGET);
				if (index >= m_vAttributeValues.Size())
					m_vAttributeValues.EmplaceBack(std::move(value));
				else
					m_vAttributeValues.Insert(static_cast<std::uint8_t>(index), std::move(value));
			}
		}
	}

	bool Command::CanBePinnedCall() const
	{
		return GetDeclaration().IsConst();
	}

	bool Command::IsConst() const
	{
		return !m_pinnedCall && GetDeclaration().IsConst();
	}

	bool Command::CanBeReturnChecked() const
	{
		return !IsConst() && m_declaration.GetNumReturns() == 1 && (m_pinnedCall || GetDeclaration().GetOutput().Size() == 1);
	}

	void Command::NotifyStatusChanged(std::optional<CommandStatusData> status)
	{
		m_status = std::move(status);
		if (onStatusChanged)
			onStatusChanged(GetStatus());
	}

	void Command::SetupDefault()
	{
		if (const std::uint8_t minimum = GetEntry().GetNumMinRepeatSlots())
		{
			SetRepeatCount(minimum);
			MarkDirty();
		}
		m_declaration.SetupDefaultAttributes(*this);
		m_declaration.SetupOutputDefault(*this);
		GetEntry().SetupDefaultDelegates(*this);
		if (m_pData)
			m_pData->SetToDefault();
	}

	void Command::MarkDirty()
	{
		if (m_dirty)
			return;
		m_dirty = true;
		if (onDirty)
			onDirty();
	}

	void Command::NotifyDirty() const
	{
		if (onDirty)
			onDirty();
	}

	bool Command::TryUpdate(const EvaluationContext& context)
	{
		if (!m_dirty)
			return false;
		ForceUpdate(context);
		return true;
	}

	void Command::ForceUpdate(const EvaluationContext& context)
	{
		m_declaration.Update(context, false);
		UpdateBrokenSlots();
		UpdateBrokenDeclaration(context);
		RefreshAttributes();
		m_dirty = false;
	}

	void Command::UpdateBrokenSlots()
	{
		resizeFlags(m_vBrokenReturns, m_declaration.GetNumReturns());
		resizeFlags(m_vBrokenAttributes, m_declaration.GetNumAttributes());
	}

	void Command::UpdateBrokenDeclaration(const EvaluationContext& context)
	{
		if (!IsAnySlotBroken())
		{
			m_pBrokenDeclaration = nullptr;
			return;
		}
		if (!m_pBrokenDeclaration)
			m_pBrokenDeclaration = sys::Pointer<CachedDeclaration>(new CachedDeclaration(GetEntry()));
		m_pBrokenDeclaration->Update(context, true);
	}

	bool Command::RefreshAttributes()
	{
		const auto declared = m_declaration.GetAttributes();
		const std::size_t a = declared.Size();
		const std::size_t n = m_vAttributeValues.Size();
		const InstanceOperationType operation = GetEntry().GetInstanceOperationType();
		const auto typesMatch = [&](std::size_t valueStart, std::size_t declaredStart, std::size_t count)
		{
			for (std::size_t i = 0; i < count; ++i)
				if (!(m_vAttributeValues[valueStart + i].GetTypeId() == declared[declaredStart + i].GetTypeId()))
					return false;
			return true;
		};
		bool cut = false;
		if (operation == InstanceOperationType::LeadingObject && n + 1 == a && declared[0].GetType() == core::VariableType::Object &&
			typesMatch(0, 1, n))
		{
			m_vAttributeSources.Insert(0, core::BaseNode::INVALID_TARGET);
			m_vAttributeValues.Insert(0, core::Variable(declared[0].GetDefault()));
		}
		else if (operation != InstanceOperationType::LeadingObject && n == a + 1 &&
				 m_vAttributeValues[0].GetTypeId().GetType() == core::VariableType::Object && typesMatch(1, 0, a))
		{
			m_vAttributeSources.Erase(std::uint8_t(0));
			m_vAttributeValues.Erase(std::uint8_t(0));
			cut = true;
		}
		else
		{
			const std::uint8_t sources = m_pBrokenDeclaration ? m_pBrokenDeclaration->GetNumAttributes() : static_cast<std::uint8_t>(a);
			cut = resizeTargets(m_vAttributeSources, sources);
			if (n > a)
				m_vAttributeValues.Erase(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(n - a));
			for (std::size_t i = n; i < a; ++i)
				m_vAttributeValues.EmplaceBack(m_declaration.MakeDefaultAttribute(*this, declared[i]));
		}
		for (std::size_t i = 0; i < m_vAttributeValues.Size() && i < a; ++i)
		{
			const core::TypeId type = ResolveWildcardType(declared[i].GetTypeId());
			if (type.IsValid() && !(m_vAttributeValues[i].GetTypeId() == type))
				m_vAttributeValues[i].ConvertToType(type);
		}
		const bool outputsCut = resizeTargets(m_vOutputTargets, m_declaration.GetNumOutputs());
		const bool delegatesCut = resizeTargets(m_vDelegateSources, GetDeclaration().GetInDelegates().Size());
		return cut || outputsCut || delegatesCut;
	}

	bool areAttributeReturnWildcardCompatible(const AttributeDeclaration& attribute, const Command& attributeCommand,
		const ReturnDeclaration& returned, const Command& returnCommand)
	{
		if (!areReferenceCompatible(attribute, returned))
			return false;
		return areAttributeReturnTypeCompatible(attributeCommand.ResolveWildcardType(attribute.GetTypeId()),
			returnCommand.ResolveWildcardType(returned.GetTypeId()));
	}
}
