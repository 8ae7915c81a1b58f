#include "engine/Event/Model/Method.h"

#include "engine/Event/Log.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <limits>

namespace vl::event
{
	class IMethodDecorator;

	// BaseMethod.

	BaseMethod::BaseMethod(std::u16string&& name, std::uint32_t unitNumber, Instance& instance, bool isMacro)
		: InstanceObject(std::move(name), instance, isMacro ? ObjectType::Macro : ObjectType::Method), m_unit(unitNumber),
		  m_attributes(core::Action<>::Bind<&BaseMethod::NotifyDirtySelf>(this))
	{
		m_unit.SetInstance(&instance);
	}

	BaseMethod::BaseMethod(const BaseMethod& other)
		: InstanceObject(other), m_unit(other.m_unit), m_vInputs(other.m_vInputs), m_vOutputs(other.m_vOutputs),
		  m_attributes(other.m_attributes, core::Action<>::Bind<&BaseMethod::NotifyDirtySelf>(this)), m_vReturns(other.m_vReturns),
		  m_vInDelegates(other.m_vInDelegates)
	{
		// A copied unit belongs to no class; the copy's body is the copied member's class's until it moves.
		m_unit.SetInstance(&GetInstance());
	}

	BaseMethod::~BaseMethod() = default;

	sys::WStringView BaseMethod::GetDecoratorName() const noexcept
	{
		if (!m_pDecorator)
			return {};
		// The registry files decorators by name; the decorator itself carries none.
		sys::WStringView name;
		Registry::ForEachDecorator(
			[&](sys::WStringView filedName, const IMethodDecorator& decorator)
			{
				if (&decorator == m_pDecorator)
					name = filedName;
			});
		return name;
	}

	void BaseMethod::AddInput(std::u16string name)
	{
		m_vInputs.EmplaceBack(std::move(name));
		NotifyDirty();
	}

	void BaseMethod::AddOutput(std::u16string name)
	{
		m_vOutputs.EmplaceBack(std::move(name), false);
		NotifyDirty();
	}

	void BaseMethod::AddReturnValue(std::u16string name, core::TypeId type, bool reference)
	{
		m_vReturns.EmplaceBack(std::move(name), type, reference);
		NotifyDirty();
	}

	void BaseMethod::AddInDelegate(std::u16string name, DelegateDeclaration::Arguments arguments)
	{
		m_vInDelegates.EmplaceBack(std::move(name), std::move(arguments));
		NotifyDirty();
	}

	void BaseMethod::AddInDelegateAttribute(sys::WStringView delegateName, std::u16string argumentName, core::TypeId type, bool reference)
	{
		for (DelegateDeclaration& inDelegate : m_vInDelegates)
			if (inDelegate.GetName() == delegateName)
			{
				inDelegate.AddArgument(std::move(argumentName), type, reference);
				NotifyDirty();
				return;
			}
		throw VLRuntimeError(sys::format("Method '{}' has no in-delegate '{}'.", sys::toUtf8(GetScope()), sys::toUtf8(delegateName)));
	}

	void BaseMethod::SetInput(std::uint8_t index, std::u16string name)
	{
		m_vInputs[index] = InputDeclaration(std::move(name));
		NotifyDirty();
	}

	void BaseMethod::SetOutput(std::uint8_t index, std::u16string name)
	{
		m_vOutputs[index] = OutputDeclaration(std::move(name), false);
		NotifyDirty();
	}

	void BaseMethod::SetReturn(std::uint8_t index, std::u16string name, core::TypeId type, bool reference)
	{
		m_vReturns[index] = ReturnDeclaration(std::move(name), type, reference);
		NotifyDirty();
	}

	void BaseMethod::SetInDelegateName(std::uint8_t index, std::u16string name)
	{
		m_vInDelegates[index].SetName(std::move(name));
		NotifyDirty();
	}

	void BaseMethod::SetInDelegateTypes(std::uint8_t index, DelegateDeclaration::Arguments arguments)
	{
		m_vInDelegates[index].SetArguments(std::move(arguments));
		NotifyDirty();
	}

	void BaseMethod::SetDecorator(const IMethodDecorator* decorator)
	{
		if (m_pDecorator == decorator)
			return;
		m_pDecorator = decorator;
		NotifyDirty();
	}

	void BaseMethod::AddDefaultIO()
	{
		AddInput(u"");
		AddOutput(u"");
	}

	void BaseMethod::ClearIO() noexcept
	{
		m_vInputs.Clear();
		m_vOutputs.Clear();
	}

	bool BaseMethod::CompareSignature(const BaseMethod& other) const noexcept
	{
		const auto attributes = GetAttributes();
		const auto otherAttributes = other.GetAttributes();
		if (attributes.Size() != otherAttributes.Size())
			return false;
		for (std::uint8_t i = 0; i < attributes.Size(); ++i)
			if (!attributes[i].IsCompatible(otherAttributes[i]))
				return false;
		if (m_vReturns.Size() != other.m_vReturns.Size())
			return false;
		for (std::uint8_t i = 0; i < m_vReturns.Size(); ++i)
			if (!m_vReturns[i].IsCompatible(other.m_vReturns[i]))
				return false;
		if (m_vInDelegates.Size() != other.m_vInDelegates.Size())
			return false;
		for (std::uint8_t i = 0; i < m_vInDelegates.Size(); ++i)
			if (!m_vInDelegates[i].IsCompatible(other.m_vInDelegates[i]))
				return false;
		return true;
	}

	void BaseMethod::CopySignature(const BaseMethod& other)
	{
		m_attributes = other.m_attributes;
		m_vReturns = other.m_vReturns;
		m_vInDelegates = other.m_vInDelegates;
		NotifyDirty();
	}

	namespace
	{
		Command& createBodyNode(BaseMethod& method, sys::WStringView name, bool placeBesideNodes, bool isIn)
		{
			int x = isIn ? 0 : 200;
			if (placeBesideNodes)
			{
				int smallest = 0;
				int largest = 0;
				bool first = true;
				for (const auto& [uid, command] : method.GetExecutionUnit().GetNodes())
				{
					const int nodeX = command->GetPosition().x;
					smallest = first ? nodeX : std::min(smallest, nodeX);
					largest = first ? nodeX : std::max(largest, nodeX);
					first = false;
				}
				x = isIn ? smallest - 200 : largest + 200;
			}
			const FullScopeResult scope = method.GetFullScope();
			return Registry::CreateDefaultCommand(scope.GetValue(), name, method.GetExecutionUnit(), math::Vector2<int>{x, 0});
		}

		// The first node of the body whose node type has one of the target types.
		const Command* findBodyNode(const ExecutionUnit& unit, TargetType first, TargetType second) noexcept
		{
			const Command* found = nullptr;
			for (const auto& [uid, command] : unit.GetNodes())
			{
				const TargetType type = command->GetEntry().GetTargetType();
				if ((type == first || type == second) && (!found || command->GetUID() < found->GetUID()))
					found = command.Get();
			}
			return found;
		}
	}

	Command& createInNode(BaseMethod& method, bool placeBesideNodes) { return createBodyNode(method, u"In", placeBesideNodes, true); }
	Command& createOutNode(BaseMethod& method, bool placeBesideNodes) { return createBodyNode(method, u"Out", placeBesideNodes, false); }

	// Method.

	Method::Method(std::u16string&& name, Instance& instance) : Method(std::move(name), 0, instance) {}

	Method::Method(std::u16string&& name, std::uint32_t unitUID, Instance& instance) : BaseMethod(std::move(name), unitUID, instance, false) {}

	Method::Method(const Method& other)
		: BaseMethod(other), m_type(other.m_type), m_hasFinalizer(other.m_hasFinalizer), m_callConst(other.m_callConst),
		  m_canYield(other.m_canYield)
	{
		for (const auto& [name, variable] : other.m_vLocalVariables)
		{
			sys::Pointer<LocalVariable> copy(new LocalVariable(*variable, *this));
			const sys::WStringView key = copy->GetName();
			m_vLocalVariables.EmplaceBack(key, std::move(copy));
		}
	}

	Method::~Method()
	{
		if (m_pOverriddenBase)
			Unsubscribe(*m_pOverriddenBase);
		onRemoved.EmitSafe();
		ClearLocalVariables();
	}

	void Method::SetType(MethodType type)
	{
		if (m_type != type)
		{
			m_type = type;
			NotifyDirty();
		}
		SetStatic(type == MethodType::Static);
	}

	void Method::SetConst(bool isConst)
	{
		if (IsConst() == isConst)
			return;
		if (isConst)
			ClearIO();
		else
			AddDefaultIO();
		NotifyDirty();
	}

	void Method::SetCallConst(bool callConst)
	{
		if (m_callConst == callConst)
			return;
		m_callConst = callConst;
		NotifyDirty();
	}

	void Method::SetCanYield(bool canYield)
	{
		if (m_canYield == canYield)
			return;
		m_canYield = canYield;
		NotifyDirty();
	}

	void Method::SetFinalizer(bool hasFinalizer)
	{
		if (m_hasFinalizer == hasFinalizer)
			return;
		m_hasFinalizer = hasFinalizer;
		NotifyDirty();
	}

	const RuntimeMethod& Method::GetRuntime() const noexcept { return *TryGetRuntime(); }
	const RuntimeMethod* Method::TryGetRuntime() const noexcept { return reinterpret_cast<const RuntimeMethod*>(InstanceObject::TryGetRuntime()); }
	void Method::SetRuntime(const RuntimeMethod* runtime) noexcept
	{
		InstanceObject::SetRuntime(reinterpret_cast<const RuntimeBaseObject*>(runtime));
	}

	const Command* Method::GetReferenceNode() const noexcept
	{
		return IsConst() ? findBodyNode(GetExecutionUnit(), TargetType::MethodIn, TargetType::MethodOut)
						 : findBodyNode(GetExecutionUnit(), TargetType::MethodIn, TargetType::MethodIn);
	}

	sys::Expected<Method*, OverrideIncompatibility> Method::QueryOverriddenMethod(bool allowFinal) const
	{
		const Instance* current = GetInstance().GetBase();
		if (!current)
			return sys::makeUnexpected(OverrideIncompatibility::NoBaseInstance);
		for (;;)
		{
			Method* found = current->GetMethodSafe(GetName());
			if (!found)
				return sys::makeUnexpected(OverrideIncompatibility::NoBaseMember);
			if (found->IsVirtual())
				return found;
			if (found->IsFinal())
			{
				if (allowFinal)
					return found;
				return sys::makeUnexpected(OverrideIncompatibility::BaseIsFinal);
			}
			current = found->GetInstance().GetBase();
			if (!current)
				return sys::makeUnexpected(OverrideIncompatibility::NotVirtual);
		}
	}

	void Method::HookupWithOverridenBase(Method& base)
	{
		if (m_pOverriddenBase && m_pOverriddenBase != &base)
			SeparateFromOverridenBase();
		base.BindDirty(core::Action<>::Bind<&Method::OnOverridenMethodChanged>(this));
		base.onRemoved.Bind(core::Action<>::Bind<&Method::SeparateFromOverridenBase>(this));
		if (!base.m_vOverriding.Contains(this))
			base.m_vOverriding.EmplaceBack(this);
		base.onOverrideChanged.Emit();
		m_pOverriddenBase = &base;
		if (base.CompareSignature(*this))
		{
			m_callConst = base.m_callConst;
			m_canYield = base.m_canYield;
			SetConst(base.IsConst());
			return;
		}
		Log::Warning(nullptr,
			"Method {} has incompatible signature with overriden base method {}. Automatically updating signature to match (check your code for resulting errors).",
			sys::toUtf8(GetScope()), sys::toUtf8(base.GetScope()));
		OnMatchOverridenMethod();
	}

	void Method::HookupWithOverridenBase()
	{
		auto result = QueryOverriddenMethod(false);
		if (!result)
			throw result.GetError();
		HookupWithOverridenBase(**result);
	}

	void Method::Unsubscribe(Method& base) noexcept
	{
		base.UnbindDirty(core::Action<>::Bind<&Method::OnOverridenMethodChanged>(this));
		base.onRemoved.Unbind(core::Action<>::Bind<&Method::SeparateFromOverridenBase>(this));
		if (Method** entry = base.m_vOverriding.Find(this))
			base.m_vOverriding.Erase(entry);
	}

	void Method::SeparateFromOverridenBase()
	{
		Method* base = m_pOverriddenBase;
		if (!base)
			return;
		base->onOverrideChanged.Emit();
		Unsubscribe(*base);
		m_pOverriddenBase = nullptr;
	}

	void Method::OnOverridenMethodChanged() { OnMatchOverridenMethod(); }

	void Method::OnMatchOverridenMethod()
	{
		const Method& base = *m_pOverriddenBase;
		SetConst(base.IsConst());
		SetCallConst(base.m_callConst);
		SetCanYield(base.m_canYield);
		CopySignature(base);
		signatureHook.CallSafe();
		onOverrideChanged.Emit();
	}

	Method* Method::QueryBaseMethod() const
	{
		const Instance* base = GetInstance().GetBase();
		return base ? base->GetMethodSafe(GetName()) : nullptr;
	}

	Method* Method::TryGetSuper() const { return QueryBaseMethod(); }

	LocalVariable& Method::AddLocalVariable(std::u16string name, core::TypeId type)
	{
		return AddLocalVariable(sys::Pointer<LocalVariable>(new LocalVariable(std::move(name), type, *this)));
	}

	LocalVariable& Method::AddLocalVariable(sys::Pointer<LocalVariable>&& variable)
	{
		if (LocalVariable* existing = GetLocalVariableSafe(variable->GetName()))
			return *existing;
		if (m_vLocalVariables.Size() == std::numeric_limits<std::uint8_t>::max())
			throw VLRuntimeError(sys::format("Method '{}' cannot take local variable '{}': it has 255 local variables already.",
				sys::toUtf8(GetScope()), sys::toUtf8(variable->GetName())));
		LocalVariable& added = *variable;
		const sys::WStringView key = added.GetName();
		m_vLocalVariables.EmplaceBack(key, std::move(variable));
		registerLocalVariable(*this, added);
		return added;
	}

	void Method::RemoveLocalVariable(LocalVariable& variable)
	{
		for (std::uint8_t i = 0; i < m_vLocalVariables.Size(); ++i)
			if (m_vLocalVariables[i].second.Get() == &variable)
			{
				unregisterLocalVariable(*this, variable);
				m_vLocalVariables.Erase(i);
				return;
			}
	}

	void Method::RenameLocalVariable(LocalVariable& variable, std::u16string name)
	{
		const LocalVariable* taken = GetLocalVariableSafe(name);
		if (taken && taken != &variable)
			throw VLRuntimeError(sys::format("Method '{}' has a local variable '{}' already; '{}' keeps its name.", sys::toUtf8(GetScope()),
				sys::toUtf8(name), sys::toUtf8(variable.GetName())));
		variable.SetName(std::move(name));
		for (auto& [key, owned] : m_vLocalVariables)
			if (owned.Get() == &variable)
				key = variable.GetName();
		const FullScopeResult scope = GetFullScope();
		if (Registry::IsScopeRegistered(scope.GetValue()))
			Registry::RefreshScope(scope.GetValue());
	}

	void Method::ClearLocalVariables()
	{
		for (const auto& [name, variable] : m_vLocalVariables)
			unregisterLocalVariable(*this, *variable);
		m_vLocalVariables.Clear();
	}

	LocalVariable* Method::GetLocalVariableSafe(sys::WStringView name) const noexcept
	{
		for (const auto& [key, variable] : m_vLocalVariables)
			if (key == name)
				return variable.Get();
		return nullptr;
	}

	void Method::SetUsedData(const CommandDataDeclaration* declaration)
	{
		if (m_pUsedData)
			unregisterUsedDataGetters(*this);
		m_pUsedData = declaration;
		if (m_pUsedData)
		{
			registerUsedDataGetters(*this);
			m_pFusedData = &CommandDataRegistry::GetFusedDeclaration(*m_pUsedData);
		}
		else
			m_pFusedData = nullptr;
	}

	sys::Pointer<BaseCommandData> Method::CreateData() const
	{
		if (!m_pUsedData)
			return sys::Pointer<BaseCommandData>(new MethodCallData());
		return sys::Pointer<BaseCommandData>(new FusedMethodCallData(m_pUsedData->CreateData(), *m_pFusedData));
	}

	sys::Pointer<Method> createMethod(std::u16string name, bool isConst, std::uint32_t unitUID, Instance& instance)
	{
		sys::Pointer<Method> method(new Method(std::move(name), unitUID, instance));
		if (!isConst)
			method->AddDefaultIO();
		return method;
	}

	void createDefaultMethodNodes(Method& method)
	{
		if (method.IsConst())
			createOutNode(method, false);
		else
			createInNode(method, false);
	}

	void createDefaultMacroNodes(Macro& macro)
	{
		createInNode(macro, false);
		createOutNode(macro, false);
	}

	sys::Expected<Method*, OverrideIncompatibility> checkReportOverrideMismatch(const Method& method)
	{
		auto result = method.QueryOverriddenMethod(false);
		if (!result && method.DoesOverride())
			Log::Error(nullptr, "Method '{}' does not override a base member. Reason: {}", sys::toUtf8(method.GetScope()),
				static_cast<unsigned>(result.GetError()));
		return result;
	}

	// Macro.

	Macro::Macro(std::u16string&& name, Instance& instance, MacroType type) : Macro(std::move(name), 0, instance, type) {}

	Macro::Macro(std::u16string&& name, std::uint32_t unitUID, Instance& instance, MacroType type)
		: BaseMethod(std::move(name), unitUID, instance, true), m_type(type)
	{
		SetStatic(type == MacroType::Static);
	}

	Macro::~Macro() = default;

	void Macro::SetType(MacroType type)
	{
		if (m_type != type)
		{
			m_type = type;
			NotifyDirty();
		}
		SetStatic(type == MacroType::Static);
	}

	const Command* Macro::GetReferenceNode() const noexcept
	{
		const TargetType type = IsConst() ? TargetType::MacroOut : TargetType::MacroIn;
		return findBodyNode(GetExecutionUnit(), type, type);
	}

	std::pair<bool, bool> Macro::HasIONodes() const noexcept
	{
		std::pair<bool, bool> result{false, false};
		for (const auto& [uid, command] : GetExecutionUnit().GetNodes())
		{
			const TargetType type = command->GetEntry().GetTargetType();
			result.first |= type == TargetType::MacroIn;
			result.second |= type == TargetType::MacroOut;
			if (result.first && result.second)
				break;
		}
		return result;
	}

	const RuntimeMacro& Macro::GetRuntime() const noexcept { return *TryGetRuntime(); }
	const RuntimeMacro* Macro::TryGetRuntime() const noexcept { return reinterpret_cast<const RuntimeMacro*>(InstanceObject::TryGetRuntime()); }
	void Macro::SetRuntime(const RuntimeMacro* runtime) noexcept
	{
		InstanceObject::SetRuntime(reinterpret_cast<const RuntimeBaseObject*>(runtime));
	}
}
