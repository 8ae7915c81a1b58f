#pragma once
// The call nodes of a script class's custom trigger besides its trigger node
// (Model/InstanceEntries.h): Activate starts the trigger's body, Interrupt
// ends a running activation, IsActive tells whether one runs and GetDelegate
// gives a delegate that activates it. Each exists in the local form (on the
// running object, inside the class and its derived classes) and in the
// class-call form "{class}::{name}" (on a target instance, or on the static
// trigger itself).

#include "engine/Event/Binding/InstanceObjectEntries.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/CustomTrigger.h"

#include <optional>
#include <string>

namespace vl::event
{
	class RuntimeCustomTrigger;

	struct CustomTriggerActivateCommandData final : CommandData<CustomTriggerActivateCommandData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		bool Overwrite = false;
		bool IsBlocking = false;
	};

	std::u16string makeCustomTriggerActivateName(const CustomTrigger& trigger, bool classCall);
	std::u16string makeCustomTriggerGetDelegateName(const CustomTrigger& trigger, bool classCall);
	std::u16string makeCustomTriggerInterruptName(const CustomTrigger& trigger, bool classCall);
	std::u16string makeCustomTriggerIsActiveName(const CustomTrigger& trigger, bool classCall);

	class BaseCustomTriggerCallEntry : public InstanceObjectIntrinsicEntry<InstanceObjectBaseCallEntry<CustomTrigger>>
	{
	protected:
		BaseCustomTriggerCallEntry(TargetType targetType, CustomTrigger& trigger, sys::WStringView word, bool classCall, bool isConst);

		// The linked trigger; refused (std::logic_error) before the class is linked.
		const RuntimeCustomTrigger& GetLinkedTrigger() const;
		// Pushes whether the activation runs (a bool).
		void WriteIsActive(CompilationCallContext& context) const;
	};

	class CustomTriggerActivateEntry final : public BaseCustomTriggerCallEntry
	{
	public:
		CustomTriggerActivateEntry(CustomTrigger& trigger, bool classCall);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		sys::Pointer<BaseCommandData> OnCreateData() const override;
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override;
		bool QueryCanYieldDynamic(YieldStateContext context) const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	class CustomTriggerInterruptEntry final : public BaseCustomTriggerCallEntry
	{
	public:
		CustomTriggerInterruptEntry(CustomTrigger& trigger, bool classCall);

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	class IsCustomTriggerActiveEntry final : public BaseCustomTriggerCallEntry
	{
	public:
		IsCustomTriggerActiveEntry(CustomTrigger& trigger, bool classCall);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	class CustomTriggerGetDelegateEntry final : public BaseCustomTriggerCallEntry
	{
	public:
		CustomTriggerGetDelegateEntry(CustomTrigger& trigger, bool classCall);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};
}
