#include "engine/Event/Model/RegistryEntry.h"

#include "engine/Core/NodeGraph.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/DynamicDeclaration.h"

#include <algorithm>

namespace vl::event
{
	namespace
	{
		// The wildcard chosen as an array: bytes 0x11, 0xFF, 0xFF, 0xFF.
		constexpr core::TypeId WILDCARD_ARRAY = core::TypeId().AsArray();
	}

	RegistryEntry::RegistryEntry(TargetType targetType, std::uint8_t watchedAttributeSlot, bool watchingData) noexcept
		: m_targetType(targetType), m_declarationPending(true), m_watchedAttributeSlot(watchedAttributeSlot), m_watchingData(watchingData),
		  m_fixedDeclaration(false)
	{
	}

	RegistryEntry::RegistryEntry(TargetType targetType, Declaration declaration, std::uint8_t watchedAttributeSlot, bool watchingData) noexcept
		: m_targetType(targetType), m_declaration(std::move(declaration)), m_declarationPending(false),
		  m_watchedAttributeSlot(watchedAttributeSlot), m_watchingData(watchingData), m_fixedDeclaration(true)
	{
	}

	RegistryEntry::RegistryEntry(const RegistryEntry& other) = default;

	RegistryEntry::~RegistryEntry() = default;

	const Declaration& RegistryEntry::GetDeclaration() const
	{
		if (m_declarationPending)
		{
			m_declaration = GenerateDeclaration();
			m_declarationPending = false;
		}
		return m_declaration;
	}

	std::u16string RegistryEntry::MakeFilingName() const
	{
		// Registering a class files dozens of member node types whose pins
		// nobody asks for before a graph uses them.
		if (m_declarationPending)
			if (std::optional<std::u16string> name = QueryPendingName())
				return std::move(*name);
		return GetDeclaration().GetName().ToString();
	}

	bool RegistryEntry::IsClassCall() const
	{
		switch (m_classCallMode)
		{
		case ClassCallMode::Auto:
			return CheckHasInstanceAttribute();
		case ClassCallMode::Always:
			return true;
		default:
			return false;
		}
	}

	bool RegistryEntry::IsInstanceAttributeSlot(std::uint8_t slot) const
	{
		return slot == 0 && CheckHasInstanceAttribute();
	}

	bool RegistryEntry::CanYield(YieldStateContext context) const
	{
		if (context.IsEmpty())
			return m_yieldMode != 0;
		switch (m_yieldMode)
		{
		case 1:
			return true;
		case 2:
			return QueryCanYieldDynamic(context);
		default:
			return false;
		}
	}

	std::uint8_t RegistryEntry::GetFirstWildcardSlot() const
	{
		const auto attributes = GetDeclaration().GetAttributes();
		for (std::uint8_t slot = 0; slot < attributes.Size(); ++slot)
			if (attributes[slot].IsWildcard())
				return slot;
		return NO_WILDCARD_SLOT;
	}

	bool RegistryEntry::HasWildcardType() const
	{
		const Declaration& declaration = GetDeclaration();
		return std::any_of(declaration.GetAttributes().begin(), declaration.GetAttributes().end(),
				   [](const AttributeDeclaration& attribute) { return attribute.IsWildcard(); }) ||
			   std::any_of(declaration.GetReturn().begin(), declaration.GetReturn().end(),
				   [](const ReturnDeclaration& returned) { return returned.IsWildcard(); });
	}

	std::optional<std::u16string> RegistryEntry::CheckAttribute(const BaseCommandData* data, std::uint8_t slot, core::ConstVariableView value) const
	{
		return OnCheckAttribute(data, slot, value);
	}

	std::optional<std::u16string> RegistryEntry::CheckValidAttributeConnection(const BaseCommandData* data, std::uint8_t slot, core::TypeId a,
		core::TypeId b) const
	{
		if (!a.IsValid() || !b.IsValid())
			return std::nullopt;
		if (!a.IsCompatibleWith(b))
			return std::u16string(u"Types are not compatible.");
		if (a.GetType() == core::VariableType::Object)
			return QueryValidAttributeObjectConnection(data, slot, a.GetSubType());
		return std::nullopt;
	}

	bool RegistryEntry::CheckIsConditionalOutputSlot(ConditionalSlotContext context) const
	{
		if (context.command && context.command->CheckReturn())
			return context.slot == 0 || context.slot == 1;
		return QueryConditionalOutputSlot(context);
	}

	bool RegistryEntry::CheckIsScopedOutputSlot(ConditionalSlotContext context) const
	{
		if (context.command && context.command->CheckReturn())
			return context.slot == 0 || context.slot == 1;
		return QueryScopedOutputSlot(context);
	}

	bool RegistryEntry::CheckIsTrivialCommand(const RuntimeCommand& command) const
	{
		if (command.IsPinnedCall() || command.CheckReturn() || command.CheckNullCall())
			return false;
		return QueryTrivialCommand(command);
	}

	ScopedCommandType RegistryEntry::CheckScopedCommand(const RuntimeCommand& command) const
	{
		if (command.IsConst())
			return ScopedCommandType::None;
		if (command.CheckReturn())
			return ScopedCommandType::Scoped;
		return QueryScopedCommand(command);
	}

	AttributeStorageType RegistryEntry::GetAttributeAccessType(const RuntimeCommand& command, std::uint8_t slot) const
	{
		const auto attributes = GetDeclaration().GetAttributes();
		return QueryAttributeAccessType(AttributeUsageContext{&command, slot, slot < attributes.Size() ? &attributes[slot] : nullptr});
	}

	AttributeStorageType RegistryEntry::GetReturnStorageType(const RuntimeCommand& command, std::uint8_t slot) const
	{
		const auto returns = GetDeclaration().GetReturn();
		return QueryReturnStorageType(AttributeStorageContext{&command, slot, slot < returns.Size() ? &returns[slot] : nullptr});
	}

	namespace
	{
		bool allowsDeduction(PolymorphicWildcardType allowed, core::TypeId type, bool reference) noexcept
		{
			switch (allowed)
			{
			case PolymorphicWildcardType::Reference:
				return reference;
			case PolymorphicWildcardType::Array:
				return type.IsArray();
			case PolymorphicWildcardType::Both:
				return reference || type.IsArray();
			default:
				return false;
			}
		}
	}

	bool RegistryEntry::CanPerformReturnDeduction(std::uint8_t slot, core::TypeId type, bool reference,
		sys::ArrayView<const ReturnDeclaration, std::uint8_t> returns) const
	{
		if (slot < returns.Size() && returns[slot].IsWildcard() && allowsDeduction(m_polymorphicWildcardType, type, reference))
			return true;
		return CheckReturnDeduction(slot, type, reference);
	}

	void RegistryEntry::PerformReturnTypeDeduction(const core::BaseContext& context, Command& command, std::uint8_t slot, core::TypeId type,
		bool reference) const
	{
		const auto returns = GetDeclaration().GetReturn();
		if (m_polymorphicWildcardType != PolymorphicWildcardType::None && slot < returns.Size() && returns[slot].IsWildcard())
		{
			const auto mode = static_cast<std::uint8_t>(m_polymorphicWildcardType);
			if ((mode & 1) && reference)
				command.SetWildcardReference(true);
			if ((mode & 2) && type.IsArray())
				command.SetWildcardArray(true);
			command.MarkDirty();
		}
		if (CheckReturnDeduction(slot, type, reference))
			OnReturnTypeDeduction(context, command, slot, type, reference);
	}

	DynamicDeclarationResult RegistryEntry::GenerateDynamicDeclaration(const EvaluationContext& context, bool applyBrokenPins) const
	{
		// A pending declaration is regenerated first: the commands that a
		// MarkDirty refreshed must not rebuild their pins from the old one.
		DynamicDeclaration declaration(GetDeclaration());
		OnGenerateDynamicDeclaration(context, declaration);
		std::uint8_t repeatCount = 0;
		if (const Command* command = context.TryGetCommand())
		{
			if (command->IsWildcardReference())
			{
				const auto attributes = declaration.GetAttributes();
				for (std::uint8_t slot = 0; slot < attributes.Size(); ++slot)
					if (attributes[slot].IsWildcard())
						declaration.ReplaceAttributeReference(slot, true);
				const auto returns = declaration.GetReturns();
				for (std::uint8_t slot = 0; slot < returns.Size(); ++slot)
					if (returns[slot].IsWildcard())
						declaration.ReplaceReturnReference(slot, true);
			}
			if (command->IsWildcardArray())
			{
				const auto attributes = declaration.GetAttributes();
				for (std::uint8_t slot = 0; slot < attributes.Size(); ++slot)
					if (attributes[slot].IsWildcard())
						declaration.ReplaceAttributeValue(slot, core::Variable(WILDCARD_ARRAY));
				const auto returns = declaration.GetReturns();
				for (std::uint8_t slot = 0; slot < returns.Size(); ++slot)
					if (returns[slot].IsWildcard())
						declaration.ReplaceReturnValue(slot, WILDCARD_ARRAY);
			}
			repeatCount = command->GetRepeatCount();
		}
		return std::move(declaration).GenerateDeclaration(context, applyBrokenPins, repeatCount);
	}

	bool RegistryEntry::SetWildcardType(Command& command, core::TypeId type, bool forceRefresh) const
	{
		if (command.GetWildcardType() == type)
			return false;
		const CachedDeclaration& cached = command.GetCachedDeclaration(true);
		const auto attributes = cached.GetAttributes();
		for (std::uint8_t slot = 0; slot < attributes.Size() && slot < command.GetNumAttributes(); ++slot)
			if (attributes[slot].IsWildcard())
				command.ConvertAttributeType(slot, type.As(attributes[slot].IsArray()));
		for (const BrokenSlot broken : command.QueryBrokenReturns())
		{
			if (broken.slot >= cached.GetNumReturns() || cached.GetReturn(broken.slot).GetType() == core::VariableType::Struct)
				forceRefresh = true;
			else
				command.SetReturnBroken(broken.slot, false);
		}
		command.SetWildcardType(type);
		if (forceRefresh)
			command.MarkDirty();
		else
			command.NotifyDirty();
		return true;
	}

	void RegistryEntry::SetupDefaultDelegates(Command& command) const
	{
		sys::Vector<core::InputTarget, std::uint8_t> targets;
		targets.Resize(GetDeclaration().GetInDelegates().Size(), core::BaseNode::INVALID_TARGET);
		command.SetupConnections(PinType::InDelegate, std::move(targets));
	}

	void RegistryEntry::Removed()
	{
		m_removed = 1;
		OnRemoved();
	}

	void RegistryEntry::CommandCreated(Command& command) const
	{
		if (m_fixedDeclaration || m_vCommands.Contains(&command))
			return;
		m_vCommands.EmplaceBack(&command);
	}

	void RegistryEntry::CommandDestroyed(Command& command) const noexcept
	{
		// Nodes tend to go in the reverse order of their creation.
		for (std::uint32_t index = m_vCommands.Size(); index > 0; --index)
			if (m_vCommands[index - 1] == &command)
			{
				m_vCommands.Erase(index - 1);
				return;
			}
	}

	sys::Pointer<BaseCommandData> RegistryEntry::CreateData() const
	{
		return OnCreateData();
	}

	void RegistryEntry::BindDirty(core::Signal<>& signal)
	{
		signal.Bind(core::Action<>::Bind<&RegistryEntry::MarkDirty>(this));
	}

	void RegistryEntry::UnbindDirty(core::Signal<>& signal) noexcept
	{
		signal.Unbind(core::Action<>::Bind<&RegistryEntry::MarkDirty>(this));
	}

	void RegistryEntry::MarkDirty()
	{
		if (m_fixedDeclaration || m_declarationPending)
			return;
		m_declarationPending = true;
		for (std::uint32_t index = 0; index < m_vCommands.Size(); ++index)
			m_vCommands[index]->OnRefresh();
	}

	void RegistryEntry::OnCompileEntry(CompilationContext&) const {}
	void RegistryEntry::OnGenerateDynamicDeclaration(const EvaluationContext&, DynamicDeclaration&) const {}
	sys::Pointer<BaseCommandData> RegistryEntry::OnCreateData() const
	{
		return nullptr;
	}
	bool RegistryEntry::CheckReturnDeduction(std::uint8_t, core::TypeId, bool) const
	{
		return false;
	}
	std::optional<std::u16string> RegistryEntry::OnCheckAttribute(const BaseCommandData*, std::uint8_t, core::ConstVariableView) const
	{
		return std::nullopt;
	}
	std::optional<std::u16string> RegistryEntry::QueryValidAttributeObjectConnection(const BaseCommandData*, std::uint8_t, std::uint16_t) const
	{
		return std::nullopt;
	}
	void RegistryEntry::OnRemoved() {}
	void RegistryEntry::OnRuntimeDataCreated() {}
	bool RegistryEntry::QueryValidWildcardType(core::TypeId) const
	{
		return true;
	}
	void RegistryEntry::OnReturnTypeDeduction(const core::BaseContext&, Command&, std::uint8_t, core::TypeId, bool) const {}
	void RegistryEntry::OnPrecompile(PrecompilationContext&) const {}
	void RegistryEntry::OnCheckCustomCompileErrors(CompilationErrorContext&) const {}
	AttributeStorageType RegistryEntry::QueryReturnStorageType(AttributeStorageContext) const
	{
		return AttributeStorageType::Default;
	}
	AttributeStorageType RegistryEntry::QueryAttributeAccessType(AttributeUsageContext) const
	{
		return AttributeStorageType::Default;
	}
	bool RegistryEntry::QueryConditionalAttributeSlot(ConditionalSlotContext) const
	{
		return false;
	}
	bool RegistryEntry::QueryConditionalOutputSlot(ConditionalSlotContext) const
	{
		return false;
	}
	bool RegistryEntry::QueryConditionalReturnSlot(SlotStateContext) const
	{
		return false;
	}
	bool RegistryEntry::QueryScopedOutputSlot(ConditionalSlotContext) const
	{
		return false;
	}
	bool RegistryEntry::QueryParallelOutputSlot(ConditionalSlotContext) const
	{
		return false;
	}
	ScopedCommandType RegistryEntry::QueryScopedCommand(const RuntimeCommand&) const
	{
		return ScopedCommandType::None;
	}
	void RegistryEntry::OnEvaluateConstexpr(ConstexprEvaluationContext&) const {}
	bool RegistryEntry::CheckHasInstanceAttribute() const
	{
		return false;
	}
	sys::Generator<std::uint8_t> RegistryEntry::QueryTiedAttributeForReturnSlot(std::uint8_t) const
	{
		co_return;
	}
	bool RegistryEntry::QueryTrivialCommand(const RuntimeCommand&) const
	{
		return false;
	}
	InstanceOperationType RegistryEntry::QueryInstanceOperationType() const
	{
		return InstanceOperationType::None;
	}
	bool RegistryEntry::QueryCanYieldDynamic(YieldStateContext) const
	{
		return false;
	}
	std::optional<std::u16string> RegistryEntry::QueryPendingName() const
	{
		return std::nullopt;
	}
	std::u16string RegistryEntry::QueryDisplayName() const
	{
		return {};
	}
	bool RegistryEntry::QueryCanShow() const
	{
		return true;
	}
}
