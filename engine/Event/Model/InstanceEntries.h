#pragma once
// The node types that the members of a script class put into the script
// registry: In and Out nodes of a body (filed in the member's own scope
// "{class}::{member}", whose parent is the class scope), call and macro-use
// nodes, getters and setters of variables and local variables, getters of a
// method's used data, custom-trigger handlers and delegate calls (filed in the
// class scope), and the handlers of built-in triggers.
//
// Each member's node types regenerate their pins when the member notifies.
// A member only ever removes the node types it filed itself, so two classes
// that happen to share a scope cannot take each other's entries away.

#include "engine/Event/Integration/TriggerIdentifier.h"
#include "engine/Event/Model/RegistryEntry.h"

namespace vl::event
{
	class CustomTrigger;
	class Delegate;
	class Instance;
	class InstanceObject;
	class LocalVariable;
	class Macro;
	class Method;
	class RuntimeBaseObject;
	class RuntimeInstance;
	class Variable;
	struct MemberEntryFiling;

	// A node type that stands for a member of a script class.
	class BaseInstanceObjectRegistryEntry : public RegistryEntry
	{
	public:
		~BaseInstanceObjectRegistryEntry() override;

		const InstanceObject& GetObject() const noexcept { return *m_pObject; }
		const Instance& GetInstance() const noexcept;
		// The linked class and the member's linked record; null until the runtime data exists.
		const RuntimeInstance* GetRuntimeInstance() const noexcept { return m_pRuntimeInstance; }
		const RuntimeBaseObject* GetRuntime() const noexcept { return m_pRuntime; }

	protected:
		// An intrinsic entry compiles through its own hook rather than a native call.
		BaseInstanceObjectRegistryEntry(TargetType targetType, InstanceObject& object, bool intrinsic = false);

		void OnCompile(CompilationContext&) const override {}
		void CheckIsValidAt(ValidityContext&) const override {}
		void OnRuntimeDataCreated() override;

	private:
		friend struct MemberEntryFiling;

		InstanceObject* m_pObject;
		const RuntimeInstance* m_pRuntimeInstance = nullptr;
		const RuntimeBaseObject* m_pRuntime = nullptr;
		// What the entry stands for within the member (itself, a local variable, the used data).
		const void* m_pFilingKey = nullptr;
		// The member's next filed node type.
		sys::SharedPtr<BaseInstanceObjectRegistryEntry> m_pNextFiled;
	};

	// The handler node of a custom trigger (target type 10).
	class CustomTriggerEntry final : public BaseInstanceObjectRegistryEntry
	{
	public:
		explicit CustomTriggerEntry(CustomTrigger& trigger);

		const CustomTrigger& GetCustomTrigger() const noexcept;
		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		// The trigger's arguments arrive as the entry frame's argument block and become the node's returns.
		void OnCompile(CompilationContext& context) const override;
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override;
	};

	// The handler node of a built-in trigger (target type 2): the entry node
	// of a graph that the engine starts. Its outputs are the values the
	// trigger hands to the graph; its trigger data may ask for a finalizer
	// ("HasFinalizer"), which adds the output "finalizer". Plug-ins build
	// their own trigger entries on it.
	class BaseTriggerEntry : public RegistryEntry
	{
	public:
		TriggerIdentifier GetTriggerIdentifier() const noexcept { return m_identifier; }
		std::uint8_t GetTriggerType() const noexcept { return m_identifier.first; }
		bool IsTriggerStatic() const noexcept { return m_identifier.IsStatic(); }
		bool IsExcludedFromBuild() const noexcept { return m_excludedFromBuild; }
		// The stack bytes of the values the trigger passes into the script it starts.
		std::uint8_t GetInputSize() const noexcept { return m_inputSize; }

		// The has-finalizer flag of the command's trigger data (false without trigger data).
		static bool HasFinalizer(const RuntimeCommand& command) noexcept;

	protected:
		// Throws vl::VLRuntimeError when the outputs need more than 255 bytes.
		BaseTriggerEntry(Declaration declaration, TriggerIdentifier identifier, bool excludedFromBuild);

		// The unit's class when the unit is a main unit of that static-ness; null otherwise.
		static const Instance* CanAddImpl(const UnitContext& unit, bool isStatic) noexcept;
		// The runtime class when the node's place suits a trigger of that static-ness (a report is made otherwise).
		static const RuntimeInstance* IsValidAtImpl(ValidityContext& context, bool isStatic);
		static bool IsTypeCompatible(const Instance& instance, std::uint8_t ownerType) noexcept;
		static bool IsTypeCompatible(const RuntimeInstance& instance, std::uint8_t ownerType) noexcept;
		static bool HasTrigger(const Instance& instance, TriggerIdentifier identifier) noexcept;
		static void ReportValidityError(ValidityContext& context, sys::WStringView message);

		void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const override;
		sys::Pointer<BaseCommandData> OnCreateData() const override;
		Declaration GenerateDeclaration() const override { return {}; }
		// The node's outputs lie in the entry's input area; compiling goes on along its execution output.
		void OnCompile(CompilationContext& context) const override;
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override;

	private:
		TriggerIdentifier m_identifier;
		bool m_excludedFromBuild;
		std::uint8_t m_inputSize;
	};

	// The method's node types (Nodes/MethodNodes.h): call forms in the class
	// scope, In, Out, Super and the locals' nodes in the method's own scope.
	void registerInstanceMethod(Method& method);
	void unregisterInstanceMethod(const Method& method) noexcept;
	// The macro node in the class scope, In and Out in the macro's scope (Nodes/MacroNodes.h).
	void registerInstanceMacro(Macro& macro);
	void unregisterInstanceMacro(const Macro& macro) noexcept;
	// The getter and setter node types of the variable (VariableEntries.h), in the class scope.
	void registerVariable(Variable& variable);
	void unregisterVariable(const Variable& variable) noexcept;
	void registerCustomTrigger(CustomTrigger& trigger);
	void unregisterCustomTrigger(const CustomTrigger& trigger) noexcept;
	void registerDelegate(Delegate& delegate);
	void unregisterDelegate(const Delegate& delegate) noexcept;
	// "Get{name}" and "Set{name}" of the local variable in the method's scope.
	void registerLocalVariable(const Method& method, LocalVariable& variable);
	void unregisterLocalVariable(const Method& method, const LocalVariable& variable) noexcept;
	// One getter per attribute of the used data, in the method's scope.
	void registerUsedDataGetters(Method& method);
	void unregisterUsedDataGetters(const Method& method) noexcept;
	// Run as a member dies: what it still has filed leaves the registry and its node types are released.
	void releaseClassMemberEntries(const InstanceObject& member) noexcept;
	// Regenerates the pins of the member's filed node types on their next use.
	void markClassMemberEntriesDirty(const InstanceObject& member);
}
