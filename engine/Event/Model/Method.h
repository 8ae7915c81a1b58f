#pragma once
// Methods and macros of a script class. BaseMethod holds what both share:
// the signature (execution inputs and outputs, typed attributes and returns,
// in-delegates, a decorator) and the body's execution unit. Method adds its
// kind and override state, the link to the base method it overrides, local
// variables and the node data its call nodes carry; Macro its macro type.
//
// Every signature change notifies the member's listeners once, after it;
// readers never notify.

#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Model/AttributeContainer.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/InstanceObject.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Optional.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::event
{
	class BaseCommandData;
	class Command;
	class CommandDataDeclaration;
	class IMethodDecorator;
	class LocalVariable;
	// Owned by the runtime data.
	class RuntimeMethod;
	class RuntimeMacro;

	class BaseMethod : public InstanceObject
	{
	public:
		~BaseMethod() override;

		sys::ArrayView<const InputDeclaration, std::uint8_t> GetInputs() const noexcept { return m_vInputs; }
		sys::ArrayView<const OutputDeclaration, std::uint8_t> GetOutputs() const noexcept { return m_vOutputs; }
		sys::ArrayView<const ReturnDeclaration, std::uint8_t> GetReturns() const noexcept { return m_vReturns; }
		sys::ArrayView<const DelegateDeclaration, std::uint8_t> GetInDelegates() const noexcept { return m_vInDelegates; }
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept { return m_attributes.GetAttributes(); }
		AttributeContainer& GetAttributeContainer() noexcept { return m_attributes; }
		const AttributeContainer& GetAttributeContainer() const noexcept { return m_attributes; }
		ExecutionUnit& GetExecutionUnit() noexcept { return m_unit; }
		const ExecutionUnit& GetExecutionUnit() const noexcept { return m_unit; }
		const IMethodDecorator* GetDecorator() const noexcept { return m_pDecorator; }
		sys::WStringView GetDecoratorName() const noexcept;
		// A pure function without execution pins.
		bool IsConst() const noexcept { return m_vInputs.IsEmpty() && m_vOutputs.IsEmpty(); }

		void AddInput(std::u16string name);
		void AddOutput(std::u16string name);
		void AddReturnValue(std::u16string name, core::TypeId type, bool reference);
		void AddInDelegate(std::u16string name, DelegateDeclaration::Arguments arguments);
		// The in-delegate of that name must exist.
		void AddInDelegateAttribute(sys::WStringView delegateName, std::u16string argumentName, core::TypeId type, bool reference);
		// Indices must exist.
		void SetInput(std::uint8_t index, std::u16string name);
		void SetOutput(std::uint8_t index, std::u16string name);
		void SetReturn(std::uint8_t index, std::u16string name, core::TypeId type, bool reference);
		void SetInDelegateName(std::uint8_t index, std::u16string name);
		void SetInDelegateTypes(std::uint8_t index, DelegateDeclaration::Arguments arguments);
		void SetDecorator(const IMethodDecorator* decorator);
		// No notification.
		void SetAttributes(AttributeContainer::Attributes&& attributes) noexcept { m_attributes.SetAttributes(std::move(attributes)); }
		// One unnamed input and one unnamed output (two notifications).
		void AddDefaultIO();

		// Attributes, returns and in-delegates pairwise compatible.
		bool CompareSignature(const BaseMethod& other) const noexcept;
		// Attributes, returns and in-delegates of the other; one notification.
		void CopySignature(const BaseMethod& other);

	protected:
		BaseMethod(std::u16string&& name, std::uint32_t unitNumber, Instance& instance, bool isMacro);
		// No decorator.
		BaseMethod(const BaseMethod& other);

		// No notification: the caller notifies.
		void ClearIO() noexcept;
		void NotifyDirtySelf() const { NotifyDirty(); }

	private:
		ExecutionUnit m_unit;
		Declaration::Inputs m_vInputs;
		Declaration::Outputs m_vOutputs;
		AttributeContainer m_attributes;
		Declaration::Returns m_vReturns;
		Declaration::Delegates m_vInDelegates;
		const IMethodDecorator* m_pDecorator = nullptr;
	};

	enum class MethodType : std::uint8_t
	{
		Default = 0,
		Virtual = 1,
		PureVirtual = 2,
		Static = 3,
	};

	enum class OverrideState : std::uint8_t
	{
		None = 0,
		Override = 1,
		Final = 2,
	};

	enum class OverrideIncompatibility : std::uint8_t
	{
		NoBaseInstance = 0,
		NoBaseMember = 1,
		NotVirtual = 2,
		BaseIsFinal = 3,
	};

	enum class MacroType : std::uint8_t
	{
		Static = 0,
		Instance = 1,
	};

	class Method final : public BaseMethod
	{
	public:
		using LocalVariables = sys::Vector<std::pair<sys::WStringView, sys::Pointer<LocalVariable>>, std::uint8_t>;

		Method(std::u16string&& name, Instance& instance);
		Method(std::u16string&& name, std::uint32_t unitUID, Instance& instance);
		// Kind, flags and local variables; no override state, hooks, used data or base link.
		Method(const Method& other);
		Method& operator=(const Method&) = delete;
		~Method() override;

		MethodType GetType() const noexcept { return m_type; }
		void SetType(MethodType type);
		bool IsVirtual() const noexcept { return m_type == MethodType::Virtual || m_type == MethodType::PureVirtual; }
		bool IsPureVirtual() const noexcept { return m_type == MethodType::PureVirtual; }
		void SetConst(bool isConst);
		void SetCallConst(bool callConst);
		void SetCanYield(bool canYield);
		void SetFinalizer(bool hasFinalizer);
		bool DoCallConst() const noexcept { return m_callConst; }
		bool CanYield() const noexcept { return m_canYield; }
		bool HasFinalizer() const noexcept { return m_hasFinalizer; }
		bool CanCallConst() const noexcept { return IsConst() || m_callConst; }
		bool CanHaveFinalizer() const noexcept { return !IsConst() && !IsPureVirtual(); }
		bool CanHaveLocalVariables() const noexcept { return CanHaveFinalizer(); }
		void SetInvokable(bool invokable) noexcept { m_invokable = invokable; }
		bool IsInvokable() const noexcept { return m_invokable; }
		bool CanBeInvokable() const noexcept { return m_type != MethodType::PureVirtual && m_pUsedData == nullptr; }
		using BaseMethod::AddReturnValue;
		void AddReturnValue(std::u16string name, core::TypeId type) { BaseMethod::AddReturnValue(std::move(name), type, false); }
		const RuntimeMethod& GetRuntime() const noexcept;
		const RuntimeMethod* TryGetRuntime() const noexcept;
		void SetRuntime(const RuntimeMethod* runtime) noexcept;
		// The In node (or, for a const method, also the Out node) of the body.
		const Command* GetReferenceNode() const noexcept;

		OverrideState GetOverrideState() const noexcept { return m_overrideState; }
		bool DoesOverride() const noexcept { return m_overrideState != OverrideState::None; }
		bool IsFinal() const noexcept { return m_overrideState == OverrideState::Final; }
		void MarkOverride() noexcept { m_overrideState = OverrideState::Override; }
		void RemoveOverride() noexcept { m_overrideState = OverrideState::None; }
		void SetFinal(bool isFinal) noexcept { m_overrideState = isFinal ? OverrideState::Final : OverrideState::Override; }
		bool IsOverriden() const noexcept { return !m_vOverriding.IsEmpty(); }
		sys::Vector<Method*, std::uint32_t> CollectOverridingMethods() const { return m_vOverriding; }
		Method* GetOverriddenBase() const noexcept { return m_pOverriddenBase; }
		sys::Expected<Method*, OverrideIncompatibility> QueryOverriddenMethod(bool allowFinal) const;
		void HookupWithOverridenBase(Method& base);
		// Throws the OverrideIncompatibility when no base method is found.
		void HookupWithOverridenBase();
		void SeparateFromOverridenBase();
		void NotifyOverrideChanged() const { onOverrideChanged.Emit(); }
		Method* QueryBaseMethod() const;
		Method* TryGetSuper() const;
		Method& GetSuper() const { return *TryGetSuper(); }

		// A name already used keeps the existing variable (the new one is destroyed) and returns it.
		LocalVariable& AddLocalVariable(std::u16string name, core::TypeId type);
		LocalVariable& AddLocalVariable(sys::Pointer<LocalVariable>&& variable);
		void RemoveLocalVariable(LocalVariable& variable);
		// A name used by another local variable is refused with VLRuntimeError.
		void RenameLocalVariable(LocalVariable& variable, std::u16string name);
		void ClearLocalVariables();
		const LocalVariables& GetLocalVariables() const noexcept { return m_vLocalVariables; }
		LocalVariable* GetLocalVariableSafe(sys::WStringView name) const noexcept;
		bool HasLocalVariable(sys::WStringView name) const noexcept { return GetLocalVariableSafe(name) != nullptr; }
		bool HasLocalVariables() const noexcept { return !m_vLocalVariables.IsEmpty(); }

		void SetUsedData(const CommandDataDeclaration* declaration);
		bool HasUsedData() const noexcept { return m_pUsedData != nullptr; }
		const CommandDataDeclaration& GetUsedDeclaration() const noexcept { return *m_pUsedData; }
		const CommandDataDeclaration* TryGetUsedDeclaration() const noexcept { return m_pUsedData; }
		sys::Pointer<BaseCommandData> CreateData() const;

		// Set by the owning class; run after the signature followed the base method's.
		core::Action<> signatureHook;
		core::Signal<> onOverrideChanged;
		core::Signal<> onRemoved;

	private:
		void OnOverridenMethodChanged();
		void OnMatchOverridenMethod();
		void Unsubscribe(Method& base) noexcept;

		sys::Vector<Method*, std::uint32_t> m_vOverriding;
		MethodType m_type = MethodType::Default;
		OverrideState m_overrideState = OverrideState::None;
		bool m_hasFinalizer = false;
		bool m_callConst = false;
		bool m_canYield = false;
		bool m_invokable = false;
		LocalVariables m_vLocalVariables;
		const CommandDataDeclaration* m_pUsedData = nullptr;
		const CommandDataDeclaration* m_pFusedData = nullptr;
		Method* m_pOverriddenBase = nullptr;
	};

	class Macro final : public BaseMethod
	{
	public:
		Macro(std::u16string&& name, Instance& instance, MacroType type);
		Macro(std::u16string&& name, std::uint32_t unitUID, Instance& instance, MacroType type);
		Macro(const Macro& other) = default;
		Macro& operator=(const Macro&) = delete;
		~Macro() override;

		MacroType GetType() const noexcept { return m_type; }
		void SetType(MacroType type);
		bool CanBeInstance() const noexcept { return GetVisibility() != Visibility::Public; }
		const Command* GetReferenceNode() const noexcept;
		// (has an In node, has an Out node)
		std::pair<bool, bool> HasIONodes() const noexcept;
		const RuntimeMacro& GetRuntime() const noexcept;
		const RuntimeMacro* TryGetRuntime() const noexcept;
		void SetRuntime(const RuntimeMacro* runtime) noexcept;

	private:
		MacroType m_type;
	};

	// A method with the default execution pins unless const.
	sys::Pointer<Method> createMethod(std::u16string name, bool isConst, std::uint32_t unitUID, Instance& instance);
	// The body's In node (x 0, or beside the unit's nodes at smallest x - 200).
	Command& createInNode(BaseMethod& method, bool placeBesideNodes);
	// The body's Out node (x 200, or beside the unit's nodes at largest x + 200).
	Command& createOutNode(BaseMethod& method, bool placeBesideNodes);
	// A const method gets its Out node, any other its In node.
	void createDefaultMethodNodes(Method& method);
	void createDefaultMacroNodes(Macro& macro);
	// Logs when an overriding method has nothing to override.
	sys::Expected<Method*, OverrideIncompatibility> checkReportOverrideMismatch(const Method& method);
}
