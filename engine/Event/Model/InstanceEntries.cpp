#include "engine/Event/Model/InstanceEntries.h"

#include "engine/Event/Binding/CustomTriggerEntries.h"
#include "engine/Event/Binding/DelegateEntries.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Integration/Trigger.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Model/VariableEntries.h"
#include "engine/Event/Nodes/LocalVariableEntries.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Nodes/MacroNodes.h"
#include "engine/Event/Nodes/MethodNodes.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <functional>
#include <stdexcept>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vl::event
{
	// The list of node types a member filed: each member remembers exactly
	// what it filed (so two classes sharing a scope cannot take each other's
	// entries away) and marks those dirty on its changes, without a table
	// lookup or an allocation per entry.
	struct MemberEntryFiling
	{
		static void Append(const void* key, BaseInstanceObjectRegistryEntry& entry)
		{
			InstanceObject& owner = *entry.m_pObject;
			entry.m_pFilingKey = key;
			sys::SharedPtr<BaseInstanceObjectRegistryEntry> held(&entry);
			if (owner.m_pLastFiledEntry)
				owner.m_pLastFiledEntry->m_pNextFiled = std::move(held);
			else
				owner.m_pFiledEntries = std::move(held);
			owner.m_pLastFiledEntry = &entry;
		}

		// The visitor may unregister entries; entries filed meanwhile are visited too.
		template <class Visitor>
		static void ForEach(const InstanceObject& owner, Visitor&& visitor)
		{
			for (BaseInstanceObjectRegistryEntry* entry = owner.m_pFiledEntries.Get(); entry; entry = entry->m_pNextFiled.Get())
				visitor(*entry, entry->m_pFilingKey);
		}

		static sys::SharedPtr<BaseInstanceObjectRegistryEntry> Take(InstanceObject& owner) noexcept
		{
			owner.m_pLastFiledEntry = nullptr;
			return std::move(owner.m_pFiledEntries);
		}

		static sys::SharedPtr<BaseInstanceObjectRegistryEntry> TakeNext(BaseInstanceObjectRegistryEntry& entry) noexcept
		{
			return std::move(entry.m_pNextFiled);
		}

		static void MarkDirty(BaseInstanceObjectRegistryEntry& entry) { entry.MarkDirty(); }
	};

	namespace
	{
		// The name a member node type's declaration will have: a prefix and the
		// current name of what the node stands for, so the registry can file
		// the node type without generating its pins.
		struct PendingName
		{
			sys::WStringView prefix;
			const InstanceObject* member = nullptr;
			const LocalVariable* local = nullptr;
			bool known = false;

			static PendingName Fixed(sys::WStringView text) noexcept { return PendingName{text, nullptr, nullptr, true}; }
			static PendingName Of(sys::WStringView prefix, const InstanceObject& member) noexcept
			{
				return PendingName{prefix, &member, nullptr, true};
			}
			static PendingName Of(sys::WStringView prefix, const LocalVariable& local) noexcept
			{
				return PendingName{prefix, nullptr, &local, true};
			}

			std::optional<std::u16string> Make() const
			{
				if (!known)
					return std::nullopt;
				const sys::WStringView name = member ? member->GetName() : local ? local->GetName() : sys::WStringView();
				std::u16string text;
				text.reserve(prefix.Size() + name.Size());
				text.append(prefix.Data(), prefix.Size());
				text.append(name.Data(), name.Size());
				return text;
			}
		};

		// A member node type whose pins and placement are given as functions.
		class ClassMemberEntry final : public BaseInstanceObjectRegistryEntry
		{
		public:
			using Generate = std::function<Declaration()>;
			using Placement = std::function<bool(const UnitContext&)>;

			ClassMemberEntry(TargetType targetType, InstanceObject& object, PendingName name, Generate generate, Placement placement,
				core::Signal<>* extraSignal = nullptr)
				: BaseInstanceObjectRegistryEntry(targetType, object), m_generate(std::move(generate)), m_placement(std::move(placement)),
				  m_pExtraSignal(extraSignal), m_pendingName(name)
			{
				if (m_pExtraSignal)
					BindDirty(*m_pExtraSignal);
			}

			bool CanAdd(const UnitContext& unit) const override { return m_placement(unit); }

		private:
			Declaration GenerateDeclaration() const override { return m_generate(); }
			std::optional<std::u16string> QueryPendingName() const override { return m_pendingName.Make(); }
			void OnRemoved() override
			{
				if (m_pExtraSignal)
					UnbindDirty(*m_pExtraSignal);
				m_pExtraSignal = nullptr;
				BaseInstanceObjectRegistryEntry::OnRemoved();
			}

			Generate m_generate;
			Placement m_placement;
			core::Signal<>* m_pExtraSignal;
			PendingName m_pendingName;
		};

		void fileMemberEntry(const void* key, const FullScope& scope, BaseInstanceObjectRegistryEntry* entry)
		{
			MemberEntryFiling::Append(key, *entry);
			Registry::Register(scope, sys::SharedPtr<RegistryEntry>(entry), u"Script");
		}

		// A null key removes every node type of the member (its locals' and used data's included).
		void removeMemberEntries(const InstanceObject& owner, const void* key) noexcept
		{
			MemberEntryFiling::ForEach(owner, [key](BaseInstanceObjectRegistryEntry& entry, const void* filedKey) {
				if ((filedKey == key || key == nullptr) && !entry.IsRemoved())
					Registry::UnregisterEntry(entry);
			});
		}

		// Removes an empty member scope, so a method of that name in another class can own it later.
		void dropMemberScopeIfEmpty(const FullScope& scope) noexcept
		{
			if (!Registry::IsScopeRegistered(scope))
				return;
			bool empty = true;
			Registry::ForEachEntry(scope, [&](const RegistryEntry&) { empty = false; });
			if (empty)
				Registry::UnregisterScope(scope, true);
		}

		// The member's own scope, a child of the class scope unless another class of that name holds it.
		FullScope registerMemberScope(const BaseMethod& member)
		{
			const FullScopeResult scope = member.GetFullScope();
			const FullScope classScope = member.GetInstanceScope();
			// The registry's stored scope outlives the result's text.
			if (Registry::GetInstance(classScope) == &member.GetInstance())
				return Registry::RegisterScope(scope.GetValue(), classScope);
			return Registry::RegisterScope(scope.GetValue());
		}

		bool hasFiledEntries(const InstanceObject& owner, const void* key) noexcept
		{
			bool found = false;
			MemberEntryFiling::ForEach(owner, [&](BaseInstanceObjectRegistryEntry& entry, const void* filedKey) {
				found |= filedKey == key && !entry.IsRemoved();
			});
			return found;
		}

		void unregisterBody(const BaseMethod& member) noexcept
		{
			removeMemberEntries(member, nullptr);
			const FullScopeResult scope = member.GetFullScope();
			dropMemberScopeIfEmpty(scope.GetValue());
		}
	}

	// BaseInstanceObjectRegistryEntry.

	// The member marks its filed node types dirty itself (markClassMemberEntriesDirty).
	BaseInstanceObjectRegistryEntry::BaseInstanceObjectRegistryEntry(TargetType targetType, InstanceObject& object, bool intrinsic)
		: RegistryEntry(targetType, NO_WATCHED_SLOT, false), m_pObject(&object)
	{
		if (intrinsic)
			MarkAsIntrinsic();
	}

	void BaseInstanceObjectRegistryEntry::OnRuntimeDataCreated()
	{
		m_pRuntimeInstance = m_pObject->GetInstance().TryGetRuntime();
		m_pRuntime = m_pObject->TryGetRuntime();
	}

	BaseInstanceObjectRegistryEntry::~BaseInstanceObjectRegistryEntry() = default;

	const Instance& BaseInstanceObjectRegistryEntry::GetInstance() const noexcept { return m_pObject->GetInstance(); }

	// CustomTriggerEntry.

	CustomTriggerEntry::CustomTriggerEntry(CustomTrigger& trigger) : BaseInstanceObjectRegistryEntry(TargetType::CustomTrigger, trigger) {}

	const CustomTrigger& CustomTriggerEntry::GetCustomTrigger() const noexcept { return static_cast<const CustomTrigger&>(GetObject()); }

	// The handler sits in the main or static unit (as the trigger is static
	// or not) of the trigger's class or of a class derived from it, where a
	// Private trigger stays hidden.
	bool CustomTriggerEntry::CanAdd(const UnitContext& unit) const
	{
		const CustomTrigger& trigger = GetCustomTrigger();
		// One handler per trigger and class.
		return unit.IsMain() && unit.IsStatic() == trigger.IsStatic() && unit.BelongsToInstance(trigger.GetInstance(), trigger.GetVisibility(), false) &&
			!unit.GetInstance().HasCustomTriggerDefined(trigger.GetIdentifier());
	}

	void CustomTriggerEntry::CheckIsValidAt(ValidityContext& context) const
	{
		const CustomTrigger& trigger = GetCustomTrigger();
		if (!context.CheckMainUnit(trigger.IsStatic()))
			return;
		if (const RuntimeInstance* owner = GetRuntimeInstance())
			context.CheckMemberVisible(*owner, trigger.GetVisibility());
	}

	void CustomTriggerEntry::OnCompile(CompilationContext& context) const
	{
		std::uint32_t argumentSize = 0;
		if (const RuntimeBaseObject* runtime = GetRuntime())
		{
			const std::uint32_t size = static_cast<const RuntimeCustomTrigger&>(*runtime).GetEntry().GetArgumentSize();
			argumentSize = size == CallableAddress::NO_SIZE ? 0 : size;
		}
		// Above the entry's 8-byte frame link.
		context.DeclareEntryArguments(argumentSize, 8, true);
		context.CallEntryOutput();
	}

	AttributeStorageType CustomTriggerEntry::QueryReturnStorageType(AttributeStorageContext context) const
	{
		return context.returned ? impl::getReturnStorageType(context.returned->GetTypeId()) : AttributeStorageType::Default;
	}

	std::optional<std::u16string> CustomTriggerEntry::QueryPendingName() const { return GetCustomTrigger().GetName().ToString(); }

	Declaration CustomTriggerEntry::GenerateDeclaration() const
	{
		const CustomTrigger& trigger = GetCustomTrigger();
		Declaration::Outputs outputs;
		outputs.EmplaceBack(u"", false);
		if (trigger.IsInterruptible())
			outputs.EmplaceBack(u"interrupted", false);
		Declaration::Returns returns;
		for (const AttributeDeclaration& argument : trigger.GetAttributes())
			returns.EmplaceBack(argument.GetName().ToString(), argument.GetTypeId(), argument.IsReference());
		// A delegate that activates the trigger, where something can hold the object it runs on.
		Declaration::Delegates delegates;
		if (trigger.IsStatic() || Registry::HasObjectAccessor(trigger.GetInstance().GetOwnerTypeId().GetId()))
			delegates.EmplaceBack(std::u16string(), makeDelegateArguments(trigger.GetAttributes()));
		return Declaration(trigger.GetName().ToString(), {}, std::move(outputs), {}, std::move(returns), {}, std::move(delegates));
	}

	// Built-in triggers.

	namespace
	{
		std::uint8_t triggerInputSize(const Declaration& declaration)
		{
			std::uint32_t size = 0;
			for (const ReturnDeclaration& output : declaration.GetReturn())
				size += impl::getSizeOnStack(output.GetTypeId());
			// A wrapped size would make the started script read the wrong bytes.
			if (size > std::numeric_limits<std::uint8_t>::max())
				throw VLRuntimeError(sys::format("Trigger '{}' passes {} bytes into its script; at most 255 fit.",
					sys::toUtf8(declaration.GetName()), size));
			return static_cast<std::uint8_t>(size);
		}
	}

	BaseTriggerEntry::BaseTriggerEntry(Declaration declaration, TriggerIdentifier identifier, bool excludedFromBuild)
		: RegistryEntry(TargetType::Trigger, std::move(declaration), NO_WATCHED_SLOT, false), m_identifier(identifier),
		  m_excludedFromBuild(excludedFromBuild), m_inputSize(triggerInputSize(GetDeclaration()))
	{
	}

	bool BaseTriggerEntry::HasFinalizer(const RuntimeCommand& command) noexcept
	{
		const BaseCommandData* data = command.TryGetData();
		return data && data->GetDynamicType() == impl::TriggerCommandData::GetStaticType() &&
			   static_cast<const impl::TriggerCommandData*>(data)->m_hasFinalizer;
	}

	const Instance* BaseTriggerEntry::CanAddImpl(const UnitContext& unit, bool isStatic) noexcept
	{
		return unit.IsMain() && unit.IsStatic() == isStatic ? &unit.GetInstance() : nullptr;
	}

	const RuntimeInstance* BaseTriggerEntry::IsValidAtImpl(ValidityContext& context, bool isStatic)
	{
		return context.CheckMainUnit(isStatic) ? &context.GetInstance() : nullptr;
	}

	bool BaseTriggerEntry::IsTypeCompatible(const Instance& instance, std::uint8_t ownerType) noexcept
	{
		return instance.GetOwnerType().GetId() == ownerType;
	}

	bool BaseTriggerEntry::IsTypeCompatible(const RuntimeInstance& instance, std::uint8_t ownerType) noexcept
	{
		return instance.GetOwnerType().GetId() == ownerType;
	}

	bool BaseTriggerEntry::HasTrigger(const Instance& instance, TriggerIdentifier identifier) noexcept { return instance.HasTrigger(identifier); }

	void BaseTriggerEntry::ReportValidityError(ValidityContext& context, sys::WStringView message) { context.ReportInvalidCommand(message); }

	void BaseTriggerEntry::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const
	{
		const Command* command = context.TryGetCommand();
		const BaseCommandData* data = command ? command->TryGetData() : nullptr;
		if (data && data->GetDynamicType() == impl::TriggerCommandData::GetStaticType() &&
			static_cast<const impl::TriggerCommandData*>(data)->m_hasFinalizer)
			declaration.AddOutput(u"finalizer");
	}

	sys::Pointer<BaseCommandData> BaseTriggerEntry::OnCreateData() const { return sys::Pointer<BaseCommandData>(new impl::TriggerCommandData()); }

	void BaseTriggerEntry::OnCompile(CompilationContext& context) const
	{
		// Above the entry's 8-byte frame link.
		context.DeclareEntryArguments(m_inputSize, 8, true);
		context.CallEntryOutput();
	}

	AttributeStorageType BaseTriggerEntry::QueryReturnStorageType(AttributeStorageContext context) const
	{
		return context.returned ? impl::getReturnStorageType(context.returned->GetTypeId()) : AttributeStorageType::Default;
	}

	// Registration.

	// The class scope gets the call forms (the self form and, with a base
	// class, "Base::{name}" only for a non-static method), the method's own
	// scope In, Out, Super and the nodes of its local variables.
	void registerInstanceMethod(Method& method)
	{
		const FullScope methodScope = registerMemberScope(method);
		const FullScope classScope = method.GetInstanceScope();
		if (!method.IsStatic())
		{
			fileMemberEntry(&method, classScope, new MethodCallEntry(method, false));
			if (method.GetInstance().HasBase())
				fileMemberEntry(&method, classScope, new MethodBaseEntry(method));
		}
		fileMemberEntry(&method, classScope, new MethodCallEntry(method, true));
		fileMemberEntry(&method, methodScope, new MethodInEntry(method));
		fileMemberEntry(&method, methodScope, new MethodOutEntry(method));
		fileMemberEntry(&method, methodScope, new MethodSuperEntry(method));
		// Locals added before the method joined its class were filed into no scope yet.
		for (const auto& [name, variable] : method.GetLocalVariables())
			if (!hasFiledEntries(method, variable.Get()))
				registerLocalVariable(method, *variable);
	}

	// Every node type of the method, its locals' and used data's included, and then its scope.
	void unregisterInstanceMethod(const Method& method) noexcept { unregisterBody(method); }

	void registerInstanceMacro(Macro& macro)
	{
		const FullScope macroScope = registerMemberScope(macro);
		fileMemberEntry(&macro, macro.GetInstanceScope(), new MacroNodeEntry(macro));
		fileMemberEntry(&macro, macroScope, new MacroInEntry(macro));
		fileMemberEntry(&macro, macroScope, new MacroOutEntry(macro));
	}

	void unregisterInstanceMacro(const Macro& macro) noexcept { unregisterBody(macro); }

	// Setter before getter, the plain form (not for a static variable) before the intercom form.
	void registerVariable(Variable& variable)
	{
		const FullScope scope = variable.GetInstanceScope();
		for (const bool intercom : {false, true})
		{
			if (!intercom && variable.IsStatic())
				continue;
			if (!variable.IsConst())
				fileMemberEntry(&variable, scope, new VariableSetterEntry(variable, intercom));
			fileMemberEntry(&variable, scope, new VariableGetterEntry(variable, intercom));
		}
	}

	void unregisterVariable(const Variable& variable) noexcept { removeMemberEntries(variable, &variable); }

	// The trigger node, then Activate, IsActive, GetDelegate and (interruptible triggers) Interrupt:
	// the local forms for an instance trigger, then the class-call forms.
	void registerCustomTrigger(CustomTrigger& trigger)
	{
		const FullScope scope = trigger.GetInstanceScope();
		fileMemberEntry(&trigger, scope, new CustomTriggerEntry(trigger));
		for (const bool classCall : {false, true})
		{
			if (!classCall && trigger.IsStatic())
				continue;
			fileMemberEntry(&trigger, scope, new CustomTriggerActivateEntry(trigger, classCall));
			fileMemberEntry(&trigger, scope, new IsCustomTriggerActiveEntry(trigger, classCall));
			fileMemberEntry(&trigger, scope, new CustomTriggerGetDelegateEntry(trigger, classCall));
			if (trigger.IsInterruptible())
				fileMemberEntry(&trigger, scope, new CustomTriggerInterruptEntry(trigger, classCall));
		}
	}

	void unregisterCustomTrigger(const CustomTrigger& trigger) noexcept { removeMemberEntries(trigger, &trigger); }

	// Own-instance call (not for a static delegate), class call, bind, unbind and get-values.
	void registerDelegate(Delegate& delegate)
	{
		const FullScope scope = delegate.GetInstanceScope();
		if (!delegate.IsStatic())
			fileMemberEntry(&delegate, scope, new CallDelegateRegistryEntry(delegate, false));
		fileMemberEntry(&delegate, scope, new CallDelegateRegistryEntry(delegate, true));
		fileMemberEntry(&delegate, scope, new BindDelegateRegistryEntry(delegate));
		fileMemberEntry(&delegate, scope, new UnbindDelegateRegistryEntry(delegate));
		fileMemberEntry(&delegate, scope, new GetDelegateValuesEntry(delegate));
	}

	void unregisterDelegate(const Delegate& delegate) noexcept { removeMemberEntries(delegate, &delegate); }

	// The setter first, then the getter, in the method's own scope.
	void registerLocalVariable(const Method& method, LocalVariable& variable)
	{
		Method& owner = const_cast<Method&>(method);
		const FullScopeResult scope = method.GetFullScope();
		fileMemberEntry(&variable, scope.GetValue(), new LocalVariableSetterEntry(owner, variable));
		fileMemberEntry(&variable, scope.GetValue(), new LocalVariableGetterEntry(owner, variable));
	}

	void unregisterLocalVariable(const Method& method, const LocalVariable& variable) noexcept { removeMemberEntries(method, &variable); }

	namespace
	{
		// The command-data registry interns "CommandData_{name}" as it files a
		// declaration; a declaration it never filed has none (empty).
		sys::WStringView usedDataAttributeContext(const CommandDataDeclaration& data)
		{
			try
			{
				return SymbolRegistry::GetAttributeContext(sys::format(u"CommandData_{}", data.GetName()));
			}
			catch (const std::out_of_range&)
			{
				return {};
			}
		}
	}

	void registerUsedDataGetters(Method& method)
	{
		const CommandDataDeclaration& data = method.GetUsedDeclaration();
		if (data.GetEntries().Size() == 0)
			return;
		const FullScopeResult scope = method.GetFullScope();
		const sys::WStringView context = usedDataAttributeContext(data);
		for (const CommandDataEntry& attribute : data.GetEntries())
			fileMemberEntry(&data, scope.GetValue(), new MethodDataAttributeGetterEntry(method, context, attribute));
	}

	void unregisterUsedDataGetters(const Method& method) noexcept
	{
		if (method.HasUsedData())
			removeMemberEntries(method, &method.GetUsedDeclaration());
	}

	// Called as a member dies: whatever it still has filed leaves the
	// registry, and the node types it kept alive are released.
	void releaseClassMemberEntries(const InstanceObject& member) noexcept
	{
		sys::SharedPtr<BaseInstanceObjectRegistryEntry> entry = MemberEntryFiling::Take(const_cast<InstanceObject&>(member));
		// One link at a time: a long chain must not release itself recursively.
		while (entry)
		{
			if (!entry->IsRemoved())
				Registry::UnregisterEntry(*entry);
			sys::SharedPtr<BaseInstanceObjectRegistryEntry> next = MemberEntryFiling::TakeNext(*entry);
			entry = std::move(next);
		}
	}

	void markClassMemberEntriesDirty(const InstanceObject& member)
	{
		MemberEntryFiling::ForEach(member, [](BaseInstanceObjectRegistryEntry& entry, const void*) {
			if (!entry.IsRemoved())
				MemberEntryFiling::MarkDirty(entry);
		});
	}
}
