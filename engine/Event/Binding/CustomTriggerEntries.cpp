#include "engine/Event/Binding/CustomTriggerEntries.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <stdexcept>

namespace vl::event
{
	CommandDataDeclaration CustomTriggerActivateCommandData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"IsBlocking", &CustomTriggerActivateCommandData::IsBlocking, false));
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Overwrite", &CustomTriggerActivateCommandData::Overwrite, false));
		return CommandDataDeclaration(u"CustomTriggerActivateData", std::move(entries), false, false);
	}

	namespace
	{
		std::u16string triggerCallName(const CustomTrigger& trigger, const char16_t* pattern, bool classCall)
		{
			std::u16string name = sys::format(pattern, trigger.GetName());
			return classCall ? sys::format(u"{}::{}", trigger.GetInstance().GetName(), name) : name;
		}

		const CustomTriggerActivateCommandData* activateDataOf(const BaseCommandData* data)
		{
			return dynamic_cast<const CustomTriggerActivateCommandData*>(data);
		}
	}

	std::u16string makeCustomTriggerActivateName(const CustomTrigger& trigger, bool classCall)
	{
		return triggerCallName(trigger, u"{}Activate", classCall);
	}

	std::u16string makeCustomTriggerGetDelegateName(const CustomTrigger& trigger, bool classCall)
	{
		return triggerCallName(trigger, u"Get{}Delegate", classCall);
	}

	std::u16string makeCustomTriggerInterruptName(const CustomTrigger& trigger, bool classCall)
	{
		return triggerCallName(trigger, u"{}Interrupt", classCall);
	}

	std::u16string makeCustomTriggerIsActiveName(const CustomTrigger& trigger, bool classCall)
	{
		return triggerCallName(trigger, u"Is{}Active", classCall);
	}

	// Base

	BaseCustomTriggerCallEntry::BaseCustomTriggerCallEntry(TargetType targetType, CustomTrigger& trigger, sys::WStringView word, bool classCall,
		bool isConst)
		: InstanceObjectIntrinsicEntry<InstanceObjectBaseCallEntry<CustomTrigger>>(targetType, trigger, word, classCall, isConst, true)
	{
	}

	const RuntimeCustomTrigger& BaseCustomTriggerCallEntry::GetLinkedTrigger() const
	{
		const RuntimeBaseObject* runtime = GetRuntime();
		if (!runtime)
			throw std::logic_error(
				sys::format("CustomTrigger '{}' has no linked record to compile against.", sys::toUtf8(GetObject().GetName())));
		return static_cast<const RuntimeCustomTrigger&>(*runtime);
	}

	void BaseCustomTriggerCallEntry::WriteIsActive(CompilationCallContext& context) const
	{
		const RuntimeCustomTrigger& linked = GetLinkedTrigger();
		BytecodeGenerator& generator = context.Generator();
		if (!linked.IsTracked())
			generator.WritePushByteConst(0);
		else if (IsIntercom() && GetObject().IsStatic())
			generator.WriteIsEntryActiveStatic(StaticLocation{&linked.GetStaticLocation(), 0});
		else if (!IsIntercom())
			generator.WriteIsEntryActive(linked.GetEntrySlot(), true);
		else
		{
			// Null-checked, a null object's trigger is not active.
			const bool self = context.AccessInstanceObjectAttribute(0);
			context.TryGenerateNullCheckedCallIfNotSelf(self, [&] { generator.WriteIsEntryActive(linked.GetEntrySlot(), self); },
				[&] { generator.WritePushByteConst(0); });
		}
	}

	// Activate

	CustomTriggerActivateEntry::CustomTriggerActivateEntry(CustomTrigger& trigger, bool classCall)
		: BaseCustomTriggerCallEntry(static_cast<TargetType>(11), trigger, u"Activate", classCall, false)
	{
		// Only a blocking activation makes its node wait.
		MarkCanYield(false);
	}

	Declaration CustomTriggerActivateEntry::GenerateDeclaration() const
	{
		return Declaration::CreateNonConst(makeCustomTriggerActivateName(GetObject(), IsIntercom()), MakeCallAttributes(GetObject().GetAttributes()), {});
	}

	std::optional<std::u16string> CustomTriggerActivateEntry::QueryPendingName() const
	{
		return makeCustomTriggerActivateName(GetObject(), IsIntercom());
	}

	sys::Pointer<BaseCommandData> CustomTriggerActivateEntry::OnCreateData() const { return sys::makePointer<CustomTriggerActivateCommandData>(); }

	void CustomTriggerActivateEntry::OnCheckCustomCompileErrors(CompilationErrorContext& context) const
	{
		const CustomTriggerActivateCommandData* data = activateDataOf(context.GetCommandData());
		const RuntimeBaseObject* runtime = GetRuntime();
		if (data && data->Overwrite && runtime && !static_cast<const RuntimeCustomTrigger&>(*runtime).HasFinalizer())
			context.ReportCompileError(CompileError::InvalidDataValue,
				sys::format(u"Cannot specify overwrite for CustomTrigger-activation, as trigger '{}' is not marked overwrite.", GetObject().GetName()));
	}

	bool CustomTriggerActivateEntry::QueryCanYieldDynamic(YieldStateContext context) const
	{
		const auto* data = activateDataOf(static_cast<const BaseCommandData*>(context.data));
		return data && data->IsBlocking;
	}

	void CustomTriggerActivateEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		const RuntimeCustomTrigger& linked = GetLinkedTrigger();
		const CustomTriggerActivateCommandData* data = activateDataOf(context.GetCommandData());
		const bool overwrite = data && data->Overwrite;
		const bool blocking = data && data->IsBlocking;
		const CallableAddress& body = linked.GetEntry();
		const std::uint32_t argumentSize = body.GetArgumentSize() == CallableAddress::NO_SIZE ? 0 : body.GetArgumentSize();
		BytecodeGenerator& generator = context.Generator();
		const bool classCall = IsIntercom();
		const bool isStatic = GetObject().IsStatic();

		const auto activate = [&](bool onTarget, bool finishedByContext)
		{
			if (overwrite && linked.IsTracked())
			{
				if (isStatic)
					generator.WriteInterruptEntryStatic(StaticLocation{&linked.GetStaticLocation(), 0});
				else if (!classCall)
					generator.WriteInterruptEntry(linked.GetEntrySlot(), true);
				else
				{
					if (!onTarget)
						generator.WriteDup(8);
					generator.WriteInterruptEntry(linked.GetEntrySlot(), onTarget);
				}
			}
			const CallType type = isStatic ? CallType::Static : onTarget ? CallType::This : CallType::Object;
			generator.WriteCall(body, type);
			if (blocking && linked.IsTracked())
			{
				// The caller waits while the activation runs.
				const Label& wait = generator.AddLabel(true);
				WriteIsActive(context);
				generator.WriteYieldIf(wait);
			}
			if (!finishedByContext)
			{
				if (argumentSize != 0)
					generator.WritePop(static_cast<std::uint8_t>(argumentSize));
				context.ReleaseLocals();
				context.CallOutputSlot(0);
			}
		};

		if (!classCall || isStatic)
		{
			context.AccessAttributes();
			activate(true, false);
			return;
		}
		context.GenerateNullCheckedCallAuto(activate, argumentSize);
	}

	// Interrupt

	CustomTriggerInterruptEntry::CustomTriggerInterruptEntry(CustomTrigger& trigger, bool classCall)
		: BaseCustomTriggerCallEntry(TargetType::Default, trigger, u"Interrupt", classCall, false)
	{
	}

	bool CustomTriggerInterruptEntry::CanAdd(const UnitContext& unit) const
	{
		return GetObject().IsInterruptible() && BaseCustomTriggerCallEntry::CanAdd(unit);
	}

	void CustomTriggerInterruptEntry::CheckIsValidAt(ValidityContext& context) const
	{
		BaseCustomTriggerCallEntry::CheckIsValidAt(context);
		const RuntimeBaseObject* runtime = GetRuntime();
		if (runtime && !static_cast<const RuntimeCustomTrigger&>(*runtime).HasFinalizer())
			context.ReportInvalidCommand(
				sys::format(u"CustomTrigger '{}' cannot be interrupted (must be marked as Interruptible).", GetObject().GetName()));
	}

	Declaration CustomTriggerInterruptEntry::GenerateDeclaration() const
	{
		return Declaration::CreateNonConst(makeCustomTriggerInterruptName(GetObject(), IsIntercom()), MakeCallAttributes({}), {});
	}

	std::optional<std::u16string> CustomTriggerInterruptEntry::QueryPendingName() const
	{
		return makeCustomTriggerInterruptName(GetObject(), IsIntercom());
	}

	void CustomTriggerInterruptEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		const RuntimeCustomTrigger& linked = GetLinkedTrigger();
		BytecodeGenerator& generator = context.Generator();
		if (linked.IsTracked())
		{
			if (!IsIntercom())
				generator.WriteInterruptEntry(linked.GetEntrySlot(), true);
			else if (GetObject().IsStatic())
				generator.WriteInterruptEntryStatic(StaticLocation{&linked.GetStaticLocation(), 0});
			else
			{
				const bool self = context.AccessInstanceObjectAttribute(0);
				context.TryGenerateNullCheckedCallIfNotSelf(self, [&] { generator.WriteInterruptEntry(linked.GetEntrySlot(), self); }, nullptr);
			}
		}
		context.ReleaseLocals();
		context.CallOutputSlot(0);
	}

	// IsActive

	IsCustomTriggerActiveEntry::IsCustomTriggerActiveEntry(CustomTrigger& trigger, bool classCall)
		: BaseCustomTriggerCallEntry(TargetType::Const, trigger, u"IsActive", classCall, true)
	{
	}

	Declaration IsCustomTriggerActiveEntry::GenerateDeclaration() const
	{
		Declaration::Returns returns;
		returns.EmplaceBack(u"active", core::TypeId(core::VariableType::Bool), false);
		return Declaration::CreateConst(makeCustomTriggerIsActiveName(GetObject(), IsIntercom()), MakeCallAttributes({}), std::move(returns));
	}

	std::optional<std::u16string> IsCustomTriggerActiveEntry::QueryPendingName() const
	{
		return makeCustomTriggerIsActiveName(GetObject(), IsIntercom());
	}

	void IsCustomTriggerActiveEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		if (context.GetCommand().IsPinnedCall())
			context.HandleReturnCheckedCall([&] { WriteIsActive(context); }, {});
		else
			WriteIsActive(context);
	}

	// GetDelegate

	CustomTriggerGetDelegateEntry::CustomTriggerGetDelegateEntry(CustomTrigger& trigger, bool classCall)
		: BaseCustomTriggerCallEntry(TargetType::Const, trigger, u"GetDelegate", classCall, true)
	{
	}

	Declaration CustomTriggerGetDelegateEntry::GenerateDeclaration() const
	{
		Declaration::Delegates out;
		out.EmplaceBack(std::u16string(u"Delegate"), makeDelegateArguments(GetObject().GetAttributes()));
		return Declaration::CreateConst(makeCustomTriggerGetDelegateName(GetObject(), IsIntercom()), MakeCallAttributes({}), {}, {}, std::move(out));
	}

	std::optional<std::u16string> CustomTriggerGetDelegateEntry::QueryPendingName() const
	{
		return makeCustomTriggerGetDelegateName(GetObject(), IsIntercom());
	}

	void CustomTriggerGetDelegateEntry::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		const RuntimeCustomTrigger& linked = GetLinkedTrigger();
		BytecodeGenerator& generator = context.Generator();
		if (!IsIntercom())
			generator.WriteLoadThis();
		else if (GetObject().IsStatic())
			generator.WritePushNullObject();
		else if (context.AccessInstanceObjectAttribute(0))
			// The target is the running object, which the access leaves to the caller.
			generator.WriteLoadThis();
		else
		{
			// Null-checked, a null object gives the empty delegate value (no code, no object).
			context.TryGenerateNullCheckedCall([&] { generator.WritePushAddress(linked.GetEntry()); },
				[&]
				{
					generator.WritePushNullObject();
					generator.WritePushNullObject();
				});
			return;
		}
		generator.WritePushAddress(linked.GetEntry());
	}
}
