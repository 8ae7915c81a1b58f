#pragma once
// The model of one script class: its members (variables in order, methods,
// macros, custom triggers, delegates; names unique per kind), its base class
// (single inheritance), its main and static units with the bookkeeping of
// the triggers they handle, the cache of the classes its graphs depend on
// and its link to the runtime form. The class's identity (block, name, UID)
// is its asset's; it registers with the script registry on creation and
// unregisters on destruction.
//
// Lookups of methods, macros and custom triggers accept a qualified name and
// use the part behind the first "::". Methods and macros share one name
// space with the accessors of variables ("Get"/"Set" and a variable name).

#include "engine/Core/Delegate.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Integration/TriggerIdentifier.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/CustomTriggerIdentifier.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/InstanceObject.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vl::asset2
{
	class BaseAsset;
}

namespace vl::event
{
	class Command;
	// The linked class; owned by the runtime data.
	class RuntimeInstance;

	namespace impl
	{
		// The macros already followed while collecting dependencies.
		struct DependencyState
		{
			std::unordered_set<const Macro*> macros;
		};
	}

	class Instance
	{
	public:
		template <class V>
		using MemberMap = std::unordered_map<sys::WStringView, V, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;
		using Methods = MemberMap<sys::Pointer<Method>>;
		using Macros = MemberMap<sys::Pointer<Macro>>;
		using CustomTriggers = MemberMap<sys::Pointer<CustomTrigger>>;
		using Delegates = MemberMap<sys::Pointer<Delegate>>;
		using Variables = sys::Vector<sys::Pointer<Variable>, std::uint8_t>;
		using Triggers = std::unordered_map<TriggerIdentifier, const Command*>;

		struct ReflectionHook
		{
			void* object = nullptr;
			void (*function)(void*) = nullptr;
		};
		struct MethodHook
		{
			void* object = nullptr;
			void (*function)(void*, Instance&) = nullptr;
		};

		// Registers the new class with the script registry.
		static sys::Pointer<Instance> Create(asset2::BaseAsset& asset, core::SpecificType ownerType);
		Instance(const Instance&) = delete;
		Instance& operator=(const Instance&) = delete;
		// Its derived classes are left without a base.
		~Instance();

		// Takes over the other class's base, units and (cloned) members.
		void OnCopy(const Instance& other);

		// Identity.
		const asset2::BaseAsset& GetAsset() const noexcept { return *m_pAsset; }
		std::uint64_t GetAssetUID() const noexcept;
		sys::WStringView GetName() const noexcept;
		sys::WStringView GetBlockName() const noexcept;
		sys::WStringView GetScopeBlock() const noexcept { return GetBlockName(); }
		bool ExcludeFromBuild() const noexcept;
		FullScope GetFullScope() const noexcept { return MakeFullScope(GetName()); }
		FullScope MakeFullScope(sys::WStringView name) const noexcept { return FullScope{GetBlockName(), name}; }
		core::SpecificType GetOwnerType() const noexcept { return m_ownerType; }
		bool HasOwner() const noexcept { return m_ownerType.GetId() != core::NO_SPECIFIC_TYPE; }
		core::TypeId GetOwnerTypeId() const noexcept;
		void UpdateSubType(std::uint16_t subIndex);
		void SetUsage(core::ClassUsage usage) noexcept { m_usage = usage; }
		core::ClassUsage GetUsage() const noexcept { return m_usage; }
		bool IsFinal() const noexcept { return m_usage == core::ClassUsage::Final; }
		bool IsOfInheritableType() const noexcept;
		bool IsInheritable() const noexcept { return !IsFinal() && IsOfInheritableType(); }
		bool IsAbstract() const;

		// Hooks.
		void SetReflectionHook(ReflectionHook hook) noexcept { m_reflectionHook = hook; }
		void SetMethodHook(MethodHook hook) noexcept { m_methodHook = hook; }

		// Inheritance.
		Instance* GetBase() const noexcept { return m_pBase; }
		bool HasBase() const noexcept { return m_pBase != nullptr; }
		// The class itself or a class derived from it is refused with
		// VLRuntimeError (a base loop) and the old base stays.
		void SetBase(Instance* base);
		bool IsBaseOf(const Instance& other) const noexcept;
		bool IsOnlyBaseOf(const Instance& other) const noexcept { return &other != this && IsBaseOf(other); }
		std::uint8_t GetHierachyDepth() const noexcept;

		// Units and runtime link.
		ExecutionUnit& GetMainExecutionUnit() noexcept { return m_mainUnit; }
		const ExecutionUnit& GetMainExecutionUnit() const noexcept { return m_mainUnit; }
		ExecutionUnit& GetStaticExecutionUnit() noexcept { return m_staticUnit; }
		const ExecutionUnit& GetStaticExecutionUnit() const noexcept { return m_staticUnit; }
		ExecutionUnit& GetExecutionUnit(bool isStatic) noexcept { return isStatic ? m_staticUnit : m_mainUnit; }
		const ExecutionUnit& GetExecutionUnit(bool isStatic) const noexcept { return isStatic ? m_staticUnit : m_mainUnit; }
		void SetUIDs(std::uint32_t mainUID, std::uint32_t staticUID) noexcept;
		void SetRuntime(const RuntimeInstance& runtime) noexcept { m_pRuntime = &runtime; }
		void ClearRuntime() noexcept { m_pRuntime = nullptr; }
		const RuntimeInstance& GetRuntime() const noexcept { return *m_pRuntime; }
		const RuntimeInstance* TryGetRuntime() const noexcept { return m_pRuntime; }
		bool HasRuntime() const noexcept { return m_pRuntime != nullptr; }

		// Adding members. A name taken for its kind (CanAddObject) and a
		// 256th variable are refused with VLRuntimeError; the class is unchanged.
		Method& AddMethod(std::u16string name, bool isConst, MethodType type);
		Method& AddMethod(std::u16string name, bool isConst, MethodType type, std::uint32_t uid);
		Method& AddMethod(sys::Pointer<Method>&& method);
		Macro& AddMacro(std::u16string name, std::uint32_t uid, MacroType type);
		Macro& AddMacro(sys::Pointer<Macro>&& macro);
		CustomTrigger& AddCustomTrigger(std::u16string name, bool isStatic, bool isInterruptible);
		CustomTrigger& AddCustomTrigger(sys::Pointer<CustomTrigger>&& trigger);
		Delegate& AddDelegate(std::u16string name, bool isStatic);
		Delegate& AddDelegate(sys::Pointer<Delegate>&& delegate);
		Variable& AddVariable(sys::Pointer<Variable>&& variable);
		// Dispatches on the kind; an unknown kind is dropped.
		void AddObject(sys::Pointer<InstanceObject>&& object);

		// Removing members of this class.
		void RemoveMethod(const Method& method);
		void RemoveMacro(const Macro& macro);
		void RemoveCustomTrigger(const CustomTrigger& trigger);
		void RemoveDelegate(const Delegate& delegate);
		void RemoveVariable(const Variable& variable);

		// Renaming members of this class; a taken name is refused with VLRuntimeError.
		void RenameMethod(Method& method, std::u16string name);
		void RenameMacro(Macro& macro, std::u16string name);
		void RenameCustomTrigger(CustomTrigger& trigger, std::u16string name);
		void RenameDelegate(Delegate& delegate, std::u16string name);
		void RenameVariable(Variable& variable, std::u16string name);

		// Member queries.
		bool HasMethod(sys::WStringView name) const noexcept;
		bool HasMacro(sys::WStringView name) const noexcept;
		bool HasDelegate(sys::WStringView name) const noexcept;
		// Own custom triggers only.
		bool HasCustomTrigger(sys::WStringView name) const noexcept { return m_mCustomTriggers.contains(name); }
		bool HasVariable(sys::WStringView name) const noexcept { return GetVariable(name) != nullptr; }
		bool HasObject(ObjectType type, sys::WStringView name) const noexcept;
		bool CanAddMethod(sys::WStringView name) const noexcept;
		bool CanAddObject(ObjectType type, sys::WStringView name) const noexcept;
		// The member must exist on the chain.
		Method& GetMethod(sys::WStringView name) const { return *GetMethodSafe(name); }
		Macro& GetMacro(sys::WStringView name) const { return *GetMacroSafe(name); }
		Method* GetMethodSafe(sys::WStringView name) const noexcept;
		Macro* GetMacroSafe(sys::WStringView name) const noexcept;
		CustomTrigger* GetCustomTriggerSafe(sys::WStringView name) const noexcept;
		Variable* GetVariable(sys::WStringView name) const noexcept;
		sys::ArrayView<const sys::Pointer<Variable>, std::uint8_t> GetVariables() const noexcept { return m_vVariables; }
		const Methods& GetMethods() const noexcept { return m_mMethods; }
		const Macros& GetMacros() const noexcept { return m_mMacros; }
		const CustomTriggers& GetCustomTrigger() const noexcept { return m_mCustomTriggers; }
		const Delegates& GetDelegates() const noexcept { return m_mDelegates; }
		const Triggers& GetTrigger() const noexcept { return m_mTriggers; }

		MemberMap<Method*> GetAllMethods(bool includePrivate) const;
		MemberMap<Macro*> GetAllMacros() const;
		MemberMap<CustomTrigger*> GetAllCustomTrigger() const;
		MemberMap<Variable*> GetAllVariables() const;
		sys::HashMap<std::u16string, const Delegate*> GetAllDelegates() const;

		sys::Generator<Variable*> EnumAllVariables() const;
		sys::Generator<Variable*> EnumDefaultVariables() const;
		sys::Generator<Variable*> EnumSpawnVariables() const;
		sys::Generator<Variable*> EnumConfigurableVariables() const;
		sys::Generator<Delegate*> EnumAllDelegates() const;
		sys::Generator<InstanceObject*> EnumInstanceObjects() const;
		bool HasSerializableVariable() const noexcept;

		// Triggers; the units call the first two.
		void OnAddMainCommand(const Command& command, bool isStatic);
		void OnRemoveMainCommand(const Command& command, bool isStatic);
		bool HasTrigger(TriggerIdentifier identifier) const noexcept;
		const Command* TryGetTriggerCommandBase(TriggerIdentifier identifier) const noexcept;
		bool HasAnyStaticTrigger() const noexcept;
		bool HasCustomTriggerDefined(CustomTriggerIdentifier identifier) const noexcept;
		bool HasInterruptibleCustomTrigger(bool isStatic) const noexcept;

		// Dependencies.
		void CacheDependencies();
		bool DependsOn(const Instance& other) const noexcept { return m_sDependencies.contains(&other); }

	private:
		Instance(asset2::BaseAsset& asset, core::SpecificType ownerType);

		void Register();
		void Unregister() const noexcept;
		void RunReflection();
		void OnVariableChanged() { RunReflection(); }
		void RunMethodHook();
		void StoreDependencies(const ExecutionUnit& unit, impl::DependencyState& state);
		Method* FindMethod(sys::WStringView name) const noexcept;
		Macro* FindMacro(sys::WStringView name) const noexcept;
		CustomTrigger* FindCustomTrigger(sys::WStringView name) const noexcept;
		void CheckNewName(ObjectType type, sys::WStringView name) const;

		ReflectionHook m_reflectionHook;
		MethodHook m_methodHook;
		Methods m_mMethods;
		Variables m_vVariables;
		CustomTriggers m_mCustomTriggers;
		Delegates m_mDelegates;
		Macros m_mMacros;
		Triggers m_mTriggers;
		// The names of the custom triggers handled in the main (0) and static (1) unit.
		sys::HashSet<std::u16string> m_sDefinedCustomTriggers[2];
		core::SpecificType m_ownerType;
		asset2::BaseAsset* m_pAsset;
		std::unordered_set<const Instance*> m_sDependencies;
		Instance* m_pBase = nullptr;
		ExecutionUnit m_mainUnit;
		ExecutionUnit m_staticUnit;
		const RuntimeInstance* m_pRuntime = nullptr;
		core::ClassUsage m_usage = core::ClassUsage::Default;
	};

	bool canReflectVariable(const Variable& variable) noexcept;
	core::OwnerContext makeInstanceOwnerContext(const Instance& instance);
	core::OwnerContext makeInstanceOwnerContextIf(const Instance& instance);
}
