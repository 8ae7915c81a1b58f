#include "engine/Event/Nodes/VariableNodes.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/Object.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Jit/IntrinsicChecks.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"

#include <optional>

namespace vl::event
{
	namespace
	{
		const VariableSetterData* asVariableSetterData(const BaseCommandData* data) noexcept
		{
			if (!data || data->GetDynamicType() != VariableSetterData::GetStaticType())
				return nullptr;
			return static_cast<const VariableSetterData*>(data);
		}

		bool isVariableObjectValue(core::ConstVariableView value) noexcept
		{
			return value.GetType() == core::VariableType::Object && !value.IsArray() && value.GetDataPointer();
		}

		// What a return check of the getter can know before run time: an
		// object is known to be set only when it is the node's own, unknown
		// unless it is null; any other value is set when it is not its type's default.
		std::optional<bool> constantGetterVerdict(core::ConstVariableView value)
		{
			if (!value.IsValid())
				return std::nullopt;
			if (isVariableObjectValue(value))
			{
				const core::Object object = value.ToObject();
				if (object.IsNull())
					return false;
				if (object.IsSelf())
					return true;
				return std::nullopt;
			}
			return !value.IsDefault();
		}
	}

	// VariableSetterData.

	CommandDataDeclaration VariableSetterData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"UnapplyMode", &VariableSetterData::m_unapplyMode, VariableUnapplyMode::None));
		return CommandDataDeclaration(u"VariableSetterData", std::move(entries), true, false);
	}

	VariableUnapplyMode VariableSetterData::GetMode(const BaseCommandData* data) noexcept
	{
		const VariableSetterData* setter = asVariableSetterData(data);
		return setter ? setter->m_unapplyMode : VariableUnapplyMode::None;
	}

	ScopedCommandType VariableSetterData::CheckIsScoped(const RuntimeCommand& command) noexcept
	{
		return GetMode(command.TryGetData()) == VariableUnapplyMode::None ? ScopedCommandType::None : ScopedCommandType::Scoped;
	}

	void VariableSetterData::GenerateDynamicDeclaration(core::ConstVariableView defaultValue, const EvaluationContext& context,
		DynamicDeclaration& declaration)
	{
		const Command* command = context.TryGetCommand();
		const VariableUnapplyMode mode = command ? GetMode(command->TryGetData()) : VariableUnapplyMode::None;
		if (mode == VariableUnapplyMode::None)
			return;
		declaration.AddOutput(u"done");
		if (mode == VariableUnapplyMode::Set)
			declaration.AddAttributeValue(u"unapply", defaultValue.ToVariable());
	}

	void registerVariableNodeTypes()
	{
		static const bool registered = []
		{
			VariableSetterData::Register();
			return true;
		}();
		(void)registered;
	}

	// Getters.

	core::ConstVariableView impl::VariableGetterImpl::QueryConstantValue(const BaseCompilationContext&) const { return {}; }

	void impl::VariableGetterImpl::CompileVariableGetter(CompilationContext& context) const
	{
		if (context.IsPinnedCall())
		{
			CompilationCallContext call(context, context.BeginCall());
			call.HandleReturnCheckedCall(
				[&]
				{
					const std::optional<ReturnTarget> target = call.MakeReturnTarget(0, false);
					if (!target)
						return;
					const bool asReference = call.GetLocalReturnType(0).kind == LocalVariableKind::Reference;
					CompileLoadValue(call, asReference);
					call.ReturnToTarget(0, *target, asReference);
				},
				[&] { return constantGetterVerdict(QueryConstantValue(call.GetBaseContext())); });
			return;
		}
		// A call of its own, so that the producers the getter reads (its owner
		// object) are evaluated inside it. The getter's own state stays its
		// consumer's: whether the return is read by reference, and where it
		// goes, are answered as the consumer reads them.
		CallRecord record = context.BeginCall();
		if (const CallRecord* consumer = context.GetCallTable())
			if (const auto own = consumer->mCommandStates.find(&context.GetCommand()); own != consumer->mCommandStates.end())
				record.mCommandStates.insert_or_assign(own->first, own->second);
		CompilationContext body(context, record);
		{
			CompilationConstCallContext constCall(body);
			IntrinsicConstContext returns(constCall);
			const bool asReference = constCall.GetLocalReturnType(0).kind == LocalVariableKind::Reference;
			CompileLoadValue(constCall, asReference);
			returns.ReturnExplicitPromotedSlot(0);
		}
		body.ReleaseLocalList(record.vReleaseList, true);
	}

	AttributeStorageType impl::attributeStorageForVariableGetter(AttributeStorageContext context)
	{
		if (!context.returned)
			return AttributeStorageType::Default;
		if (context.returned->IsReference())
			return AttributeStorageType::Reference;
		return getReturnStorageType(context.returned->GetTypeId());
	}

	bool impl::checkCanBeTrivialVariableGetter(const RuntimeCommand& command)
	{
		const std::uint8_t values = command.GetNumAttributeValues();
		if (values == 0)
			return true;
		if (values > 1 || command.IsAttributeConnected(0))
			return false;
		const core::ConstVariableView owner = command.GetAttributeValue(0, true);
		return isVariableObjectValue(owner) && owner.ToObject().IsSelf();
	}

	// Setters.

	void impl::VariableSetterImpl::CompileVariableSetter(CompilationCallContext& call) const
	{
		const VariableSetterTarget kind = QueryTargetKind(call);
		const bool hasTarget = kind != VariableSetterTarget::None;
		const std::uint8_t valueIndex = QueryValueAttribute(kind);
		const bool direct = kind != VariableSetterTarget::Object;
		const VariableUnapplyMode mode = VariableSetterData::GetMode(call.GetBaseContext().GetCommandData());

		if (mode == VariableUnapplyMode::None)
		{
			if (hasTarget)
				CompileAccessTarget(call);
			call.TryGenerateNullCheckedCallIfNotSelf(direct,
				[&]
				{
					call.AccessAttribute(valueIndex);
					CompileStoreValue(call);
					call.ReleaseLocals();
				},
				nullptr);
			call.CallOutputSlot(0);
			return;
		}

		const auto access = [&]
		{
			if (hasTarget)
				CompileAccessTarget(call);
		};
		// The old value lives in a local of the scope's path until the scope's end has put it back.
		std::optional<LocalLocation> saved;
		const core::TypeId valueType = call.GetBaseContext().GetLocalAttributeType(valueIndex).type;
		// Behind a null check the copy may never be made, yet the local is
		// released on every path: a value that needs destruction gets a local
		// initialised before the check.
		if (mode == VariableUnapplyMode::Restore && !direct && call.TypeGenerator(valueType).CheckRequiresDestruction())
			saved = call.MakeLocalVariable(LocalVariableType(valueType), true, true);
		const auto apply = [&]
		{
			if (mode == VariableUnapplyMode::Restore)
			{
				// The owner is read once for the copy and once for the store.
				if (hasTarget)
					call.Generator().WriteDup(8);
				if (!saved)
					saved = call.MakeLocalVariable(LocalVariableType(valueType), true, false);
				CompileSaveValue(call, *saved);
				call.MarkLocalInitialized(*saved);
			}
			call.AccessAttribute(valueIndex);
			call.ReleaseLocals();
			CompileStoreValue(call);
		};
		const auto unapply = [&]
		{
			if (mode == VariableUnapplyMode::Restore)
				call.TypeGenerator(valueType).WriteLoadValue(*saved);
			else
				call.AccessAttribute(static_cast<std::uint8_t>(valueIndex + 1));
			CompileStoreValue(call);
		};
		CompilationScopeContext::TryGenerateNullCheckedCallIfNotSelf(call, direct, access, apply, unapply);
	}

	void impl::VariableSetterEntryErrorHandler::CheckVariableErrors(CompilationErrorContext& context) const
	{
		const VariableUnapplyMode mode = VariableSetterData::GetMode(context.GetCommandData());
		if (mode != VariableUnapplyMode::None && context.GetNumOutputs() > 1 && context.IsOutputConnected(0))
			checkUnreachableAfterBlock(context, 0, 1);
		if (mode == VariableUnapplyMode::Set)
		{
			const std::uint8_t count = context.GetNumAttributes();
			if (count >= 2)
			{
				const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(static_cast<std::uint8_t>(count - 2));
				const std::optional<core::ConstVariableView> unapply = context.QueryAttributeValue(static_cast<std::uint8_t>(count - 1));
				if (value && unapply && value->AreValuesEqual(*unapply))
					context.ReportCompileError(CompileError::InvalidAttributeValue, u"Values are equal for unapply-set operation (choose different values).");
			}
		}
		OnCheckCustomCompileErrorsVariable(context);
	}

	// VariableGetterRegistryEntry, VariableSetterRegistryEntry.

	VariableGetterRegistryEntry::VariableGetterRegistryEntry(Declaration&& declaration)
		: BaseVariableGetterRegistryEntry<RegistryEntry>(TargetType::Const, std::move(declaration), NO_WATCHED_SLOT, false)
	{
		MarkAsIntrinsic();
	}

	bool VariableGetterRegistryEntry::CanAdd(const UnitContext& unit) const { return impl::canAddIntrinsic(unit, true); }

	void VariableGetterRegistryEntry::CheckIsValidAt(ValidityContext& context) const { impl::checkIsValidAtIntrinsic(context, true); }

	VariableSetterRegistryEntry::VariableSetterRegistryEntry(Declaration&& declaration)
		: BaseVariableSetterRegistryEntry<IntrinsicRegistryEntry<0, void>>(TargetType::Default, std::move(declaration))
	{
	}
}
