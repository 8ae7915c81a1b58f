#pragma once
// The node types a method offers inside its own body beside In and Out:
// "Get{name}" and "Set{name}" for each of its local variables, which read
// and write the local's slot in the method's frame, and "GetData{name}" for
// each field of the command data the method uses, which reads the field's
// value (a constant inside each variant of the method compiled for one data
// value). They are filed in the method's scope by registerLocalVariable and
// registerUsedDataGetters (InstanceEntries.h).

#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::event
{
	class LocalVariable;
	class Method;
	class RuntimeLocalVariable;
	class RuntimeMethod;

	// A node type of one local variable of a method.
	class BaseLocalVariableEntry : public BaseInstanceObjectRegistryEntry
	{
	public:
		const Method& GetMethod() const noexcept;
		const LocalVariable& GetVariable() const noexcept { return *m_pVariable; }
		// Valid once the runtime data exists.
		const RuntimeLocalVariable& GetRuntime() const noexcept { return *m_pRuntimeVariable; }
		const RuntimeMethod& GetMethodRuntime() const noexcept { return *m_pRuntimeMethod; }

		// Only in the body of the owning method.
		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	protected:
		// The entry follows the local's changes (name, type, value) until it is removed.
		BaseLocalVariableEntry(TargetType targetType, Method& method, LocalVariable& variable);

		void OnRemoved() override;
		void OnRuntimeDataCreated() override;
		// The local's index among the method's linked locals; std::logic_error before linking.
		std::uint8_t QueryRuntimeIndex() const;
		// The slot the method's prologue gave the local in the unit being
		// compiled (as the finalizer sees it inside a finalizer).
		LocalLocation QueryLocation(BaseCompilationCallContext& call) const;

	private:
		LocalVariable* m_pVariable;
		const RuntimeLocalVariable* m_pRuntimeVariable = nullptr;
		const RuntimeMethod* m_pRuntimeMethod = nullptr;
	};

	// "Get{name}": the local by reference, no execution pins.
	class LocalVariableGetterEntry final : public BaseVariableGetterRegistryEntry<BaseLocalVariableEntry>
	{
	public:
		LocalVariableGetterEntry(Method& method, LocalVariable& variable);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		// Tells a finalizer being prepared that it reads the local.
		void OnPrecompile(PrecompilationContext& context) const override;
		void CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const override;
	};

	// "Set{name}": one nullable value input named after the local.
	class LocalVariableSetterEntry final : public BaseVariableSetterRegistryEntry<BaseLocalVariableEntry>
	{
	public:
		LocalVariableSetterEntry(Method& method, LocalVariable& variable);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		// A finalizer may read locals but not change them.
		void OnPrecompile(PrecompilationContext& context) const override;
		core::ConstVariableView QueryDefaultValue() const override;
		VariableSetterTarget QueryTargetKind(CompilationCallContext&) const override { return VariableSetterTarget::None; }
		void CompileAccessTarget(CompilationCallContext&) const override {}
		void CompileSaveValue(CompilationCallContext& call, const LocalLocation& local) const override;
		void CompileStoreValue(CompilationCallContext& call) const override;
	};

	// "GetData{name}": a field of the method's used command data, returned as "{name} (Data)".
	class MethodDataAttributeGetterEntry final : public BaseVariableGetterRegistryEntry<BaseInstanceObjectRegistryEntry>
	{
	public:
		// The attribute context is the interned "CommandData_{declaration}".
		MethodDataAttributeGetterEntry(Method& method, sys::WStringView attributeContext, const CommandDataEntry& attribute);

		const Method& GetMethod() const noexcept;
		sys::WStringView GetAttributeContext() const noexcept { return m_attributeContext; }
		const CommandDataEntry& GetAttribute() const noexcept { return *m_pAttribute; }

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;
		// The field of the method data the method is compiled for, else the field's default.
		core::ConstVariableView QueryConstantValue(const BaseCompilationContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override;
		void CompileLoadValue(BaseCompilationCallContext& call, bool asReference) const override;

		sys::WStringView m_attributeContext;
		const CommandDataEntry* m_pAttribute;
	};

	std::u16string makeLocalVariableGetterName(const LocalVariable& variable);
	std::u16string makeLocalVariableSetterName(const LocalVariable& variable);

	namespace impl
	{
		// Marks the local as read by the finalizer being prepared; a local the
		// mask has no bit for is reported at the node (compiler message 19),
		// and the unit's other nodes are prepared as usual.
		void markLocalReadByFinalizer(PrecompilationContext& context, std::uint8_t index);
	}
}
