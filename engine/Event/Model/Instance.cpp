#include "engine/Event/Model/Instance.h"

#include "engine/Asset2/Asset.h"
#include "engine/Core/Object.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/MacroNodes.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <limits>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The part behind the first "::" of a qualified name, else the whole name.
		sys::WStringView unqualifiedMemberName(sys::WStringView name) noexcept
		{
			const std::size_t separator = name.Find(sys::WStringView(u"::"));
			return separator == sys::WStringView::npos ? name : name.SubView(separator + 2);
		}

		const char* memberKindText(ObjectType type) noexcept
		{
			switch (type)
			{
			case ObjectType::Variable:
				return "variable";
			case ObjectType::Method:
				return "method";
			case ObjectType::Macro:
				return "macro";
			case ObjectType::CustomTrigger:
				return "custom trigger";
			case ObjectType::Delegate:
				break;
			}
			return "delegate";
		}
	}

	sys::Pointer<Instance> Instance::Create(asset2::BaseAsset& asset, core::SpecificType ownerType)
	{
		sys::Pointer<Instance> instance(new Instance(asset, ownerType));
		instance->Register();
		return instance;
	}

	Instance::Instance(asset2::BaseAsset& asset, core::SpecificType ownerType) : m_ownerType(ownerType), m_pAsset(&asset)
	{
		m_pAsset->AddRef();
		m_mainUnit.SetInstance(this);
		m_staticUnit.SetInstance(this);
	}

	Instance::~Instance()
	{
		// Derived classes lose their base rather than keep a pointer to a dead class.
		std::vector<Instance*> children;
		for (Instance* child : Registry::EnumDirectChildInstances(*this))
			children.push_back(child);
		for (Instance* child : children)
			child->SetBase(nullptr);
		for (const auto& [uid, command] : m_mainUnit.GetNodes())
			m_mainUnit.OnRemoveNode(*command);
		m_mainUnit.Clear();
		Unregister();
		// Bodies go before any member: the node types of their nodes point at members.
		m_staticUnit.Clear();
		for (const auto& [name, method] : m_mMethods)
			method->GetExecutionUnit().Clear();
		for (const auto& [name, macro] : m_mMacros)
			macro->GetExecutionUnit().Clear();
		m_sDependencies.clear();
		m_sDefinedCustomTriggers[0].clear();
		m_sDefinedCustomTriggers[1].clear();
		m_mTriggers.clear();
		m_mMacros.clear();
		m_mDelegates.clear();
		m_mCustomTriggers.clear();
		while (!m_vVariables.IsEmpty())
			m_vVariables.Erase(static_cast<std::uint8_t>(m_vVariables.Size() - 1));
		m_mMethods.clear();
		m_pAsset->Release();
	}

	void Instance::Register() { Registry::RegisterInstance(*this); }

	void Instance::Unregister() const noexcept
	{
		for (const auto& [name, macro] : m_mMacros)
			unregisterInstanceMacro(*macro);
		for (const auto& [name, method] : m_mMethods)
			unregisterInstanceMethod(*method);
		for (const sys::Pointer<Variable>& variable : m_vVariables)
			unregisterVariable(*variable);
		for (const auto& [name, trigger] : m_mCustomTriggers)
			unregisterCustomTrigger(*trigger);
		for (const auto& [name, delegate] : m_mDelegates)
			unregisterDelegate(*delegate);
		Registry::UnregisterInstance(*this);
	}

	void Instance::OnCopy(const Instance& other)
	{
		if (other.m_pBase != m_pBase)
			SetBase(other.m_pBase);
		m_mainUnit = other.m_mainUnit;
		m_staticUnit = other.m_staticUnit;
		// An assigned unit belongs to no class until it is told.
		m_mainUnit.SetInstance(this);
		m_staticUnit.SetInstance(this);
		// The copied units' handlers make up the trigger tables now.
		m_mTriggers.clear();
		m_sDefinedCustomTriggers[0].clear();
		m_sDefinedCustomTriggers[1].clear();
		for (const auto& [uid, command] : m_mainUnit.GetNodes())
			OnAddMainCommand(*command, false);
		for (const auto& [uid, command] : m_staticUnit.GetNodes())
			OnAddMainCommand(*command, true);
		for (InstanceObject* object : other.EnumInstanceObjects())
		{
			sys::Pointer<InstanceObject> clone = object->Clone();
			clone->SetInstance(*this);
			AddObject(std::move(clone));
		}
	}

	std::uint64_t Instance::GetAssetUID() const noexcept { return m_pAsset->GetUID(); }
	sys::WStringView Instance::GetName() const noexcept { return m_pAsset->GetName(); }
	sys::WStringView Instance::GetBlockName() const noexcept { return m_pAsset->GetBlock(); }
	bool Instance::ExcludeFromBuild() const noexcept { return m_pAsset->ExcludeFromBuild(); }

	core::TypeId Instance::GetOwnerTypeId() const noexcept
	{
		return core::TypeId(core::VariableType::Object, m_ownerType.GetId(), false, m_ownerType.GetSubType());
	}

	void Instance::UpdateSubType(std::uint16_t subIndex)
	{
		m_ownerType = core::SpecificType(m_ownerType.GetId(), subIndex);
		Registry::UpdateInstanceType(*this);
	}

	bool Instance::IsOfInheritableType() const noexcept { return Registry::IsInheritable(m_ownerType.GetId()); }

	bool Instance::IsAbstract() const
	{
		for (const auto& [name, method] : GetAllMethods(true))
			if (method->IsPureVirtual())
				return true;
		return false;
	}

	void Instance::SetBase(Instance* base)
	{
		if (base == m_pBase)
			return;
		// Bases come from files; a loop would make every walk along the chain endless.
		if (base && IsBaseOf(*base))
			throw VLRuntimeError(sys::format("Script class '{}' cannot derive from '{}': '{}' is the class itself or derives from it.",
				sys::toUtf8(GetName()), sys::toUtf8(base->GetName()), sys::toUtf8(base->GetName())));
		m_pBase = base;
		Registry::UpdateInstanceBase(*this);
	}

	bool Instance::IsBaseOf(const Instance& other) const noexcept
	{
		for (const Instance* current = &other; current; current = current->m_pBase)
			if (current == this)
				return true;
		return false;
	}

	std::uint8_t Instance::GetHierachyDepth() const noexcept
	{
		std::uint8_t depth = 0;
		for (const Instance* current = m_pBase; current; current = current->m_pBase)
			++depth;
		return depth;
	}

	void Instance::SetUIDs(std::uint32_t mainUID, std::uint32_t staticUID) noexcept
	{
		m_mainUnit.SetUID(mainUID);
		m_staticUnit.SetUID(staticUID);
	}

	// Adding.

	void Instance::CheckNewName(ObjectType type, sys::WStringView name) const
	{
		bool free = true;
		switch (type)
		{
		case ObjectType::Method:
		case ObjectType::Macro:
			// Own methods and macros only: a method of a base class's name is an override.
			free = !m_mMethods.contains(name) && !m_mMacros.contains(name);
			if (free && (name.StartsWith(u"Get") || name.StartsWith(u"Set")))
				free = GetVariable(name.SubView(3)) == nullptr;
			break;
		default:
			free = CanAddObject(type, name);
			break;
		}
		if (!free)
			throw VLRuntimeError(sys::format("Script class '{}' cannot take the {} '{}': the name is taken.", sys::toUtf8(GetName()),
				memberKindText(type), sys::toUtf8(name)));
	}

	Method& Instance::AddMethod(std::u16string name, bool isConst, MethodType type)
	{
		Method& method = AddMethod(std::move(name), isConst, type, 0);
		createDefaultMethodNodes(method);
		return method;
	}

	Method& Instance::AddMethod(std::u16string name, bool isConst, MethodType type, std::uint32_t uid)
	{
		CheckNewName(ObjectType::Method, name);
		sys::Pointer<Method> method = createMethod(std::move(name), isConst, uid, *this);
		method->SetType(type);
		method->signatureHook = core::Action<>::Bind<&Instance::RunMethodHook>(this);
		registerInstanceMethod(*method);
		Method& stored = *method;
		m_mMethods.try_emplace(stored.GetName(), std::move(method));
		return stored;
	}

	Method& Instance::AddMethod(sys::Pointer<Method>&& method)
	{
		CheckNewName(ObjectType::Method, method->GetName());
		method->SetInstance(*this);
		method->GetExecutionUnit().SetInstance(this);
		registerInstanceMethod(*method);
		Method& stored = *method;
		m_mMethods.try_emplace(stored.GetName(), std::move(method));
		return stored;
	}

	Macro& Instance::AddMacro(std::u16string name, std::uint32_t uid, MacroType type)
	{
		CheckNewName(ObjectType::Macro, name);
		return AddMacro(sys::Pointer<Macro>(new Macro(std::move(name), uid, *this, type)));
	}

	Macro& Instance::AddMacro(sys::Pointer<Macro>&& macro)
	{
		CheckNewName(ObjectType::Macro, macro->GetName());
		macro->SetInstance(*this);
		macro->GetExecutionUnit().SetInstance(this);
		registerInstanceMacro(*macro);
		Macro& stored = *macro;
		m_mMacros.try_emplace(stored.GetName(), std::move(macro));
		return stored;
	}

	CustomTrigger& Instance::AddCustomTrigger(std::u16string name, bool isStatic, bool isInterruptible)
	{
		CheckNewName(ObjectType::CustomTrigger, name);
		return AddCustomTrigger(sys::Pointer<CustomTrigger>(new CustomTrigger(std::move(name), isStatic, isInterruptible, *this)));
	}

	CustomTrigger& Instance::AddCustomTrigger(sys::Pointer<CustomTrigger>&& trigger)
	{
		CheckNewName(ObjectType::CustomTrigger, trigger->GetName());
		trigger->SetInstance(*this);
		CustomTrigger& stored = *trigger;
		m_mCustomTriggers.try_emplace(stored.GetName(), std::move(trigger));
		registerCustomTrigger(stored);
		return stored;
	}

	Delegate& Instance::AddDelegate(std::u16string name, bool isStatic)
	{
		CheckNewName(ObjectType::Delegate, name);
		return AddDelegate(sys::Pointer<Delegate>(new Delegate(std::move(name), isStatic, *this)));
	}

	Delegate& Instance::AddDelegate(sys::Pointer<Delegate>&& delegate)
	{
		CheckNewName(ObjectType::Delegate, delegate->GetName());
		delegate->SetInstance(*this);
		Delegate& stored = *delegate;
		m_mDelegates.try_emplace(stored.GetName(), std::move(delegate));
		registerDelegate(stored);
		return stored;
	}

	Variable& Instance::AddVariable(sys::Pointer<Variable>&& variable)
	{
		CheckNewName(ObjectType::Variable, variable->GetName());
		if (m_vVariables.Size() == std::numeric_limits<std::uint8_t>::max())
			throw VLRuntimeError(sys::format("Script class '{}' cannot take the variable '{}': it has 255 variables already.",
				sys::toUtf8(GetName()), sys::toUtf8(variable->GetName())));
		variable->SetInstance(*this);
		registerVariable(*variable);
		variable->BindDirty(core::Action<>::Bind<&Instance::OnVariableChanged>(this));
		Variable& stored = *variable;
		m_vVariables.EmplaceBack(std::move(variable));
		if (canReflectVariable(stored))
			RunReflection();
		return stored;
	}

	void Instance::AddObject(sys::Pointer<InstanceObject>&& object)
	{
		InstanceObject* raw = object.Extract();
		switch (raw->GetObjectType())
		{
		case ObjectType::Variable:
			AddVariable(sys::Pointer<Variable>(static_cast<Variable*>(raw)));
			return;
		case ObjectType::Method:
			AddMethod(sys::Pointer<Method>(static_cast<Method*>(raw)));
			return;
		case ObjectType::Macro:
			AddMacro(sys::Pointer<Macro>(static_cast<Macro*>(raw)));
			return;
		case ObjectType::CustomTrigger:
			AddCustomTrigger(sys::Pointer<CustomTrigger>(static_cast<CustomTrigger*>(raw)));
			return;
		case ObjectType::Delegate:
			AddDelegate(sys::Pointer<Delegate>(static_cast<Delegate*>(raw)));
			return;
		}
		delete raw;
	}

	// Removing.

	void Instance::RemoveMethod(const Method& method)
	{
		const auto found = m_mMethods.find(method.GetName());
		if (found == m_mMethods.end() || found->second.Get() != &method)
			return;
		unregisterInstanceMethod(method);
		m_mMethods.erase(found);
	}

	void Instance::RemoveMacro(const Macro& macro)
	{
		const auto found = m_mMacros.find(macro.GetName());
		if (found == m_mMacros.end() || found->second.Get() != &macro)
			return;
		unregisterInstanceMacro(*found->second);
		m_mMacros.erase(found);
	}

	void Instance::RemoveCustomTrigger(const CustomTrigger& trigger)
	{
		const auto found = m_mCustomTriggers.find(trigger.GetName());
		if (found == m_mCustomTriggers.end() || found->second.Get() != &trigger)
			return;
		unregisterCustomTrigger(trigger);
		m_mCustomTriggers.erase(found);
	}

	void Instance::RemoveDelegate(const Delegate& delegate)
	{
		const auto found = m_mDelegates.find(delegate.GetName());
		if (found == m_mDelegates.end() || found->second.Get() != &delegate)
			return;
		unregisterDelegate(delegate);
		m_mDelegates.erase(found);
	}

	void Instance::RemoveVariable(const Variable& variable)
	{
		for (std::uint8_t i = 0; i < m_vVariables.Size(); ++i)
		{
			if (m_vVariables[i].Get() != &variable)
				continue;
			unregisterVariable(variable);
			const bool reflected = canReflectVariable(variable);
			m_vVariables[i]->UnbindDirty(core::Action<>::Bind<&Instance::OnVariableChanged>(this));
			m_vVariables.Erase(i);
			if (reflected)
				RunReflection();
			return;
		}
	}

	// Renaming.

	void Instance::RenameVariable(Variable& variable, std::u16string name)
	{
		const Variable* taken = GetVariable(name);
		if (taken && taken != &variable)
			CheckNewName(ObjectType::Variable, name);
		variable.SetName(std::move(name));
		Registry::RefreshScope(GetFullScope());
		if (canReflectVariable(variable))
			RunReflection();
	}

	namespace
	{
		template <class Map, class Member>
		void renameBodyMember(Map& map, Member& member, std::u16string name, const FullScope& classScope)
		{
			auto node = map.extract(member.GetName());
			const FullScopeResult oldScope = member.GetFullScope();
			member.SetName(std::move(name));
			Registry::RefreshScope(classScope);
			const FullScopeResult newScope = member.GetFullScope();
			if (Registry::IsScopeRegistered(oldScope.GetValue()))
				Registry::RefreshScope(oldScope.GetValue(), newScope.GetValue());
			node.key() = member.GetName();
			map.insert(std::move(node));
		}
	}

	void Instance::RenameMethod(Method& method, std::u16string name)
	{
		if (sys::WStringView(name) != method.GetName())
			CheckNewName(ObjectType::Method, name);
		renameBodyMember(m_mMethods, method, std::move(name), GetFullScope());
	}

	void Instance::RenameMacro(Macro& macro, std::u16string name)
	{
		if (sys::WStringView(name) != macro.GetName())
			CheckNewName(ObjectType::Macro, name);
		renameBodyMember(m_mMacros, macro, std::move(name), GetFullScope());
	}

	void Instance::RenameCustomTrigger(CustomTrigger& trigger, std::u16string name)
	{
		if (sys::WStringView(name) != trigger.GetName())
			CheckNewName(ObjectType::CustomTrigger, name);
		auto node = m_mCustomTriggers.extract(trigger.GetName());
		auto& defined = m_sDefinedCustomTriggers[trigger.IsStatic() ? 1 : 0];
		const auto handled = defined.find(trigger.GetName());
		const bool wasDefined = handled != defined.end();
		if (wasDefined)
			defined.erase(handled);
		trigger.SetName(std::move(name));
		if (wasDefined)
			defined.insert(trigger.GetName().ToString());
		Registry::RefreshScope(GetFullScope());
		node.key() = trigger.GetName();
		m_mCustomTriggers.insert(std::move(node));
	}

	void Instance::RenameDelegate(Delegate& delegate, std::u16string name)
	{
		if (sys::WStringView(name) != delegate.GetName())
			CheckNewName(ObjectType::Delegate, name);
		auto node = m_mDelegates.extract(delegate.GetName());
		delegate.SetName(std::move(name));
		Registry::RefreshScope(GetFullScope());
		node.key() = delegate.GetName();
		m_mDelegates.insert(std::move(node));
	}

	// Queries.

	bool Instance::HasMethod(sys::WStringView name) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			if (current->m_mMethods.contains(name))
				return true;
		return false;
	}

	bool Instance::HasMacro(sys::WStringView name) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			if (current->m_mMacros.contains(name))
				return true;
		return false;
	}

	bool Instance::HasDelegate(sys::WStringView name) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			if (current->m_mDelegates.contains(name))
				return true;
		return false;
	}

	bool Instance::HasObject(ObjectType type, sys::WStringView name) const noexcept
	{
		switch (type)
		{
		case ObjectType::Variable:
			return GetVariable(name) != nullptr;
		case ObjectType::Method:
			return HasMethod(name);
		case ObjectType::Macro:
			return HasMacro(name);
		case ObjectType::CustomTrigger:
			return HasCustomTrigger(name);
		case ObjectType::Delegate:
			break;
		}
		return HasDelegate(name);
	}

	bool Instance::CanAddMethod(sys::WStringView name) const noexcept
	{
		if ((name.StartsWith(u"Get") || name.StartsWith(u"Set")) && GetVariable(name.SubView(3)))
			return false;
		return !HasMethod(name) && !HasMacro(name);
	}

	bool Instance::CanAddObject(ObjectType type, sys::WStringView name) const noexcept
	{
		switch (type)
		{
		case ObjectType::Variable:
			return GetVariable(name) == nullptr;
		case ObjectType::Method:
		case ObjectType::Macro:
			return CanAddMethod(name);
		case ObjectType::CustomTrigger:
			return !HasCustomTrigger(name);
		case ObjectType::Delegate:
			break;
		}
		return !HasDelegate(name);
	}

	Method* Instance::FindMethod(sys::WStringView name) const noexcept
	{
		const auto found = m_mMethods.find(unqualifiedMemberName(name));
		return found == m_mMethods.end() ? nullptr : found->second.Get();
	}

	Macro* Instance::FindMacro(sys::WStringView name) const noexcept
	{
		const auto found = m_mMacros.find(unqualifiedMemberName(name));
		return found == m_mMacros.end() ? nullptr : found->second.Get();
	}

	CustomTrigger* Instance::FindCustomTrigger(sys::WStringView name) const noexcept
	{
		const auto found = m_mCustomTriggers.find(unqualifiedMemberName(name));
		return found == m_mCustomTriggers.end() ? nullptr : found->second.Get();
	}

	Method* Instance::GetMethodSafe(sys::WStringView name) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			if (Method* method = current->FindMethod(name))
				return method;
		return nullptr;
	}

	Macro* Instance::GetMacroSafe(sys::WStringView name) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			if (Macro* macro = current->FindMacro(name))
				return macro;
		return nullptr;
	}

	CustomTrigger* Instance::GetCustomTriggerSafe(sys::WStringView name) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			if (CustomTrigger* trigger = current->FindCustomTrigger(name))
				return trigger;
		return nullptr;
	}

	Variable* Instance::GetVariable(sys::WStringView name) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			for (const sys::Pointer<Variable>& variable : current->m_vVariables)
				if (variable->GetName() == name)
					return variable.Get();
		return nullptr;
	}

	namespace
	{
		// Own members first, then the chain; the nearest of a name wins; private base members only when asked.
		template <class Result, class Map>
		void mergeClassMembers(Result& result, const Map& own, bool isBase, bool includePrivate)
		{
			for (const auto& [name, member] : own)
				if (!isBase || includePrivate || member->GetVisibility() != Visibility::Private)
					result.try_emplace(name, member.Get());
		}
	}

	Instance::MemberMap<Method*> Instance::GetAllMethods(bool includePrivate) const
	{
		MemberMap<Method*> result;
		for (const Instance* current = this; current; current = current->m_pBase)
			mergeClassMembers(result, current->m_mMethods, current != this, includePrivate);
		return result;
	}

	Instance::MemberMap<Macro*> Instance::GetAllMacros() const
	{
		MemberMap<Macro*> result;
		for (const Instance* current = this; current; current = current->m_pBase)
			mergeClassMembers(result, current->m_mMacros, current != this, false);
		return result;
	}

	Instance::MemberMap<CustomTrigger*> Instance::GetAllCustomTrigger() const
	{
		MemberMap<CustomTrigger*> result;
		for (const Instance* current = this; current; current = current->m_pBase)
			mergeClassMembers(result, current->m_mCustomTriggers, current != this, false);
		return result;
	}

	Instance::MemberMap<Variable*> Instance::GetAllVariables() const
	{
		MemberMap<Variable*> result;
		for (const Instance* current = this; current; current = current->m_pBase)
			for (const sys::Pointer<Variable>& variable : current->m_vVariables)
				if (current == this || variable->GetVisibility() != Visibility::Private)
					result.try_emplace(variable->GetName(), variable.Get());
		return result;
	}

	sys::HashMap<std::u16string, const Delegate*> Instance::GetAllDelegates() const
	{
		sys::HashMap<std::u16string, const Delegate*> result;
		for (const Instance* current = this; current; current = current->m_pBase)
			for (const auto& [name, delegate] : current->m_mDelegates)
				result.try_emplace(name.ToString(), delegate.Get());
		return result;
	}

	sys::Generator<Variable*> Instance::EnumAllVariables() const
	{
		if (m_pBase)
			for (Variable* variable : m_pBase->EnumAllVariables())
				co_yield variable;
		for (const sys::Pointer<Variable>& variable : m_vVariables)
			co_yield variable.Get();
	}

	sys::Generator<Variable*> Instance::EnumDefaultVariables() const
	{
		for (Variable* variable : EnumAllVariables())
			if (canReflectVariable(*variable))
				co_yield variable;
	}

	sys::Generator<Variable*> Instance::EnumSpawnVariables() const
	{
		for (Variable* variable : EnumAllVariables())
			if (variable->UseOnSpawn())
				co_yield variable;
	}

	sys::Generator<Variable*> Instance::EnumConfigurableVariables() const
	{
		for (const sys::Pointer<Variable>& variable : m_vVariables)
			if (variable->IsConfigurable())
				co_yield variable.Get();
	}

	sys::Generator<Delegate*> Instance::EnumAllDelegates() const
	{
		if (m_pBase)
			for (Delegate* delegate : m_pBase->EnumAllDelegates())
				co_yield delegate;
		for (const auto& [name, delegate] : m_mDelegates)
			co_yield delegate.Get();
	}

	sys::Generator<InstanceObject*> Instance::EnumInstanceObjects() const
	{
		for (const sys::Pointer<Variable>& variable : m_vVariables)
			co_yield variable.Get();
		for (const auto& [name, method] : m_mMethods)
			co_yield method.Get();
		for (const auto& [name, macro] : m_mMacros)
			co_yield macro.Get();
		for (const auto& [name, delegate] : m_mDelegates)
			co_yield delegate.Get();
		for (const auto& [name, trigger] : m_mCustomTriggers)
			co_yield trigger.Get();
	}

	bool Instance::HasSerializableVariable() const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			for (const sys::Pointer<Variable>& variable : current->m_vVariables)
				if (variable->IsSerializable())
					return true;
		return false;
	}

	// Reflection and hooks.

	void Instance::RunReflection()
	{
		if (m_reflectionHook.function)
			m_reflectionHook.function(m_reflectionHook.object);
		for (Instance* child : Registry::EnumDirectChildInstances(*this))
			child->RunReflection();
	}

	void Instance::RunMethodHook()
	{
		if (m_methodHook.function)
			m_methodHook.function(m_methodHook.object, *this);
	}

	// Triggers.

	void Instance::OnAddMainCommand(const Command& command, bool isStatic)
	{
		const RegistryEntry& entry = command.GetEntry();
		if (entry.GetTargetType() == TargetType::Trigger)
		{
			if (const auto* trigger = dynamic_cast<const BaseTriggerEntry*>(&entry))
				m_mTriggers.try_emplace(trigger->GetTriggerIdentifier(), &command);
		}
		else if (entry.GetTargetType() == TargetType::CustomTrigger)
		{
			if (const auto* trigger = dynamic_cast<const CustomTriggerEntry*>(&entry))
				m_sDefinedCustomTriggers[isStatic ? 1 : 0].insert(trigger->GetCustomTrigger().GetName().ToString());
		}
	}

	void Instance::OnRemoveMainCommand(const Command& command, bool isStatic)
	{
		const RegistryEntry& entry = command.GetEntry();
		if (entry.GetTargetType() == TargetType::Trigger)
		{
			if (const auto* trigger = dynamic_cast<const BaseTriggerEntry*>(&entry))
				m_mTriggers.erase(trigger->GetTriggerIdentifier());
		}
		else if (entry.GetTargetType() == TargetType::CustomTrigger)
		{
			auto& defined = m_sDefinedCustomTriggers[isStatic ? 1 : 0];
			const auto found = defined.find(command.GetName());
			if (found != defined.end())
				defined.erase(found);
		}
	}

	bool Instance::HasTrigger(TriggerIdentifier identifier) const noexcept
	{
		if (m_mTriggers.contains(identifier))
			return true;
		// Static triggers run for their own class only.
		return !identifier.IsStatic() && m_pBase && m_pBase->HasTrigger(identifier);
	}

	const Command* Instance::TryGetTriggerCommandBase(TriggerIdentifier identifier) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
		{
			const auto found = current->m_mTriggers.find(identifier);
			if (found != current->m_mTriggers.end())
				return found->second;
		}
		return nullptr;
	}

	bool Instance::HasAnyStaticTrigger() const noexcept
	{
		for (const auto& [identifier, command] : m_mTriggers)
			if (identifier.IsStatic())
				return true;
		return false;
	}

	bool Instance::HasCustomTriggerDefined(CustomTriggerIdentifier identifier) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
		{
			const auto& defined = current->m_sDefinedCustomTriggers[identifier.isStatic ? 1 : 0];
			if (defined.find(identifier.name) != defined.end())
				return true;
		}
		return false;
	}

	bool Instance::HasInterruptibleCustomTrigger(bool isStatic) const noexcept
	{
		for (const Instance* current = this; current; current = current->m_pBase)
			for (const auto& [name, trigger] : current->m_mCustomTriggers)
				if (trigger->IsStatic() == isStatic && trigger->IsInterruptible())
					return true;
		return false;
	}

	// Dependencies.

	void Instance::CacheDependencies()
	{
		m_sDependencies.clear();
		impl::DependencyState state;
		StoreDependencies(m_mainUnit, state);
		StoreDependencies(m_staticUnit, state);
		for (const auto& [name, method] : m_mMethods)
			StoreDependencies(method->GetExecutionUnit(), state);
	}

	void Instance::StoreDependencies(const ExecutionUnit& unit, impl::DependencyState& state)
	{
		for (const auto& [uid, command] : unit.GetNodes())
		{
			const RegistryEntry& entry = command->GetEntry();
			if (const auto* member = dynamic_cast<const BaseInstanceObjectRegistryEntry*>(&entry))
			{
				if (&member->GetInstance() != this)
					m_sDependencies.insert(&member->GetInstance());
				if (const auto* macroNode = dynamic_cast<const MacroNodeEntry*>(member))
					if (state.macros.insert(&macroNode->GetMacro()).second)
						StoreDependencies(macroNode->GetMacro().GetExecutionUnit(), state);
			}
			if (const BaseCommandData* data = command->TryGetData())
				for (const Instance* dependency : data->EnumDependencies())
					if (dependency != this)
						m_sDependencies.insert(dependency);
		}
	}

	bool canReflectVariable(const Variable& variable) noexcept { return !variable.IsStatic() && variable.IsExposed(); }

	core::OwnerContext makeInstanceOwnerContext(const Instance& instance)
	{
		return core::OwnerContext(core::AllowedSelfState::Owner, asset2::makeObject(instance.GetAsset()));
	}

	core::OwnerContext makeInstanceOwnerContextIf(const Instance& instance)
	{
		return instance.HasOwner() ? makeInstanceOwnerContext(instance) : core::makeGlobalSelfContext();
	}
}
