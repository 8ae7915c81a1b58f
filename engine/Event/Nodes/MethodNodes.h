#pragma once
// The node types through which a script method is used: the call nodes in
// its class's scope (on the current object, through the class with the
// object as first input, and the base class's implementation), and inside
// its own body the entry "In", the exit "Out" and "Super", the call of the
// method it overrides. What they compile to lives in MethodCallCompile.cpp.

#include "engine/Event/Binding/InstanceObjectEntries.h"
#include "engine/Event/Model/Method.h"

#include <optional>
#include <string>

namespace vl::event
{
	class RuntimeMethod;

	// A node type of one method; the linked method once the runtime data exists.
	template <>
	class InstanceObjectRegistryEntry<Method> : public BaseInstanceObjectRegistryEntry
	{
	public:
		const Method& GetObject() const noexcept { return static_cast<const Method&>(BaseInstanceObjectRegistryEntry::GetObject()); }
		const RuntimeMethod* GetRuntime() const noexcept;
		bool BelongsToObject(const Method& method) const noexcept { return &GetObject() == &method; }

	protected:
		InstanceObjectRegistryEntry(TargetType targetType, Method& method, bool intrinsic)
			: BaseInstanceObjectRegistryEntry(targetType, method, intrinsic)
		{
		}
	};

	// A call of the method: the self form (named after the method) calls it
	// on the current object, the class form ("{class}::{method}") on the
	// object of its first input, or directly for a static method.
	class MethodCallEntry final : public InstanceObjectBaseCallEntry<Method>
	{
	public:
		MethodCallEntry(Method& method, bool classCall);

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnRemoved() override;
		sys::Pointer<BaseCommandData> OnCreateData() const override;
		void OnPrecompile(PrecompilationContext& context) const override;
		void OnCompile(CompilationContext& context) const override;
		bool QueryCanYieldDynamic(YieldStateContext context) const override;
		void OnMethodChanged();
	};

	// "Base::{method}": the base class's implementation, called directly on the current object.
	class MethodBaseEntry final : public InstanceObjectRegistryEntry<Method>
	{
	public:
		explicit MethodBaseEntry(Method& method);

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		sys::Pointer<BaseCommandData> OnCreateData() const override;
		void OnCompile(CompilationContext& context) const override;
	};

	// "Super" inside an overriding method's body: the overridden method, called directly.
	class MethodSuperEntry final : public InstanceObjectRegistryEntry<Method>
	{
	public:
		explicit MethodSuperEntry(Method& method);

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		sys::Pointer<BaseCommandData> OnCreateData() const override;
		void OnCompile(CompilationContext& context) const override;
		bool QueryCanYieldDynamic(YieldStateContext context) const override;
	};

	// "In": where the arguments arrive; its prologue gives the method's locals their slots.
	class MethodInEntry final : public InstanceObjectRegistryEntry<Method>
	{
	public:
		explicit MethodInEntry(Method& method);

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;
		void OnCompileEntry(CompilationContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override { return u"In"; }
		void OnCompile(CompilationContext& context) const override;
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override;
	};

	// "Out": stores the results in the caller's return area and leaves the method.
	class MethodOutEntry final : public InstanceObjectRegistryEntry<Method>
	{
	public:
		explicit MethodOutEntry(Method& method);

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override { return u"Out"; }
		void OnPrecompile(PrecompilationContext& context) const override;
		void OnCompile(CompilationContext& context) const override;
	};

	namespace impl
	{
		// The outputs "in" and "finalizer" of the In node of a method with a finalizer.
		const Declaration::Outputs& methodFinalizerOutputs();
	}
}
