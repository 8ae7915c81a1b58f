#include "engine/Event/Jit/IntrinsicConstContext.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/RegistryEntry.h"

#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <stdexcept>
#include <string>

namespace vl::event
{
	namespace
	{
		// The slot of the return that the command's declaration names for the slot (a broken-out member's struct return).
		std::uint8_t intrinsicSourceReturnSlot(const RuntimeCommand& command, std::uint8_t slot)
		{
			return RuntimeReturnTarget{&command, slot, 0xFF}.ToSourceTarget().slot;
		}

		const SlotStateList* intrinsicUsedReturns(const CompilationCallContext& call) noexcept
		{
			const CommandCompilationRecord* record = const_cast<CompilationCallContext&>(call).GetCallRecord().pRecord;
			return record ? &record->returnUsage : nullptr;
		}

		[[noreturn]] void refuseOutsideConstantEvaluation(const char* operation)
		{
			throw std::logic_error(std::string(operation) + " is only available while a constant is evaluated.");
		}
	}

	IntrinsicConstContext::IntrinsicConstContext(CompilationCallContext& call)
		: callBase(call._GetContext(), call._GetContext()), base(call._GetContext()), call(&call)
	{
	}

	IntrinsicConstContext::IntrinsicConstContext(CompilationConstCallContext& constCall)
		: callBase(constCall._GetContext(), constCall._GetContext()), base(constCall._GetContext()), constCall(&constCall)
	{
	}

	IntrinsicConstContext::~IntrinsicConstContext() = default;

	BaseCompilationCallContext& IntrinsicConstContext::Active() const noexcept
	{
		if (constCall)
			return *constCall;
		return *call;
	}

	CompilationContext& IntrinsicConstContext::GetContext() const noexcept { return Active()._GetContext(); }

	void IntrinsicConstContext::Execute(sys::FunctionRef<void()> writer)
	{
		if (constCall)
		{
			writer();
			return;
		}
		const auto body = [&]
		{
			writer();
			ProcessReturns();
		};
		call->HandleReturnCheckedCall(body, {});
	}

	void IntrinsicConstContext::ProcessReturns()
	{
		const RegistryEntry* entry = GetContext().GetCommand().GetEntry();
		if (!GetContext().IsPinnedCall() || !entry || !entry->ImplicitPromotion())
			return;
		const SlotStateList* used = intrinsicUsedReturns(*call);
		if (!used)
			return;
		// A return its readers take by reference is read through the reference the writer left.
		const auto& slots = used->GetEntries();
		for (std::uint8_t index = slots.Size(); index-- > 0;)
		{
			const auto [slot, state] = slots[index];
			if (const std::optional<ReturnTarget> target = call->MakeReturnTarget(slot, false))
				call->ReturnToTarget(slot, *target, state == SlotStateList::USED_BY_REF);
		}
	}

	bool IntrinsicConstContext::IsPinnedCall() const { return GetContext().IsPinnedCall(); }

	bool IntrinsicConstContext::IsPromoted() const { return constCall ? constCall->IsPromoted() : true; }

	LabelResult IntrinsicConstContext::AccessAttributeAsLabel(std::uint8_t slot) { return Active().AccessAttributeAsLabel(slot); }

	sys::SizedGenerator<std::uint8_t, std::uint8_t> IntrinsicConstContext::EnumUsedReturnSlots() const
	{
		if (constCall)
			return constCall->EnumUsedReturnSlots();
		const SlotStateList* used = intrinsicUsedReturns(*call);
		const std::uint8_t count = used ? used->GetEntries().Size() : 0;
		return sys::SizedGenerator<std::uint8_t, std::uint8_t>(
			[](const SlotStateList* list) -> sys::Generator<std::uint8_t>
			{
				if (list)
					for (const SlotStateList::Entry& entry : list->GetEntries())
						co_yield entry.first;
			}(used),
			count);
	}

	LocalLocation IntrinsicConstContext::MakeLocalVariable(const LocalVariableType& type, bool initialise)
	{
		return GetContext().AllocateLocal(type, CompilationContext::LIFETIME_CALL, initialise);
	}

	LocalLocation IntrinsicConstContext::MakeLocalVariableReturnTarget(std::uint8_t slot, bool force)
	{
		return GetContext().MakeValueSlotLocal(slot, force, false);
	}

	LocalLocation IntrinsicConstContext::QueryReturnLocalLocation(std::uint8_t slot) const
	{
		if (constCall)
			return constCall->IsPromoted() ? constCall->QueryReturnLocalLocation(slot) : LocalLocation();
		if (const LocalLocation held = GetContext().QueryReturnLocalLocation(intrinsicSourceReturnSlot(GetContext().GetCommand(), slot)))
			return held;
		const std::optional<ReturnTarget> target = call->MakeReturnTarget(slot, false);
		if (!target)
			return LocalLocation();
		if (const LocalLocation* local = target->location.TryGetLocal())
			return *local;
		throw std::logic_error(sys::format("The return target of slot {} of node '{}' is not a local.", slot,
			sys::toUtf8(GetContext().GetCommand().GetName())));
	}

	void IntrinsicConstContext::ReturnAttributeValue(std::uint8_t slot, const AttributeDefinition& definition)
	{
		if (!constCall)
			refuseOutsideConstantEvaluation("ReturnAttributeValue");
		constCall->ReturnAttributeValue(slot, definition);
	}

	void IntrinsicConstContext::ReturnDefaultAttributeValue(std::uint8_t slot)
	{
		if (!constCall)
			refuseOutsideConstantEvaluation("ReturnDefaultAttributeValue");
		constCall->ReturnDefaultAttributeValue(slot);
	}

	void IntrinsicConstContext::ReturnExplicitPromotedSlot(std::uint8_t slot)
	{
		BaseCompilationCallContext& active = Active();
		const LocalVariableType type = active.GetLocalReturnType(slot);
		const bool byReference = type.kind == LocalVariableKind::Reference;
		if (const LocalLocation local = QueryReturnLocalLocation(slot))
		{
			if (type.kind == LocalVariableKind::Value)
				active.TypeGenerator(type.type).WriteStoreValue(local, true);
			else if (byReference)
				active.Generator().WriteStoreDword(local);
			else
				active.Generator().WriteStoreQword(local);
			active.MarkLocalInitialized(local);
			return;
		}
		if (!call)
			return;
		if (const std::optional<ReturnTarget> target = call->MakeReturnTarget(slot, false))
		{
			call->TypeGenerator(type.type).WriteStoreReturnTarget(*target, byReference, sys::BoolSmallOpt());
			call->MarkTargetInitialized(*target);
		}
		else
			call->TypeGenerator(type.type).WritePopValue(byReference);
	}

	void IntrinsicConstContext::StoreConditionalSlotResult(std::uint8_t slot)
	{
		if (constCall)
		{
			constCall->StoreConditionalSlotResult(slot);
			return;
		}
		CompilationContext& context = GetContext();
		const LocalVariableType type = call->GetLocalReturnType(slot);
		const bool byReference = type.kind == LocalVariableKind::Reference;
		const BytecodeTypeGenerator generator = call->TypeGenerator(type.type);
		const RuntimeCommand& command = context.GetCommand();
		const CommandSlotKey key{&command, slot};
		std::optional<TargetLocation> held;
		const bool promoted = context.GetUnitRecord().FindPromotedVariableIndex(key) != UnitRecord::NOT_PROMOTED;
		if (promoted)
			held = context.QueryReturnTarget(key, false);
		else if (const LocalLocation local = context.QueryReturnLocalLocation(intrinsicSourceReturnSlot(command, slot)))
			held = TargetLocation(local);
		if (held)
		{
			if (byReference)
				call->Generator().WriteStoreDword(*held);
			else
				generator.WriteStoreValue(*held, !promoted);
		}
		else if (const std::optional<ReturnTarget> target = call->MakeReturnTarget(slot, false))
		{
			generator.WriteStoreReturnTarget(*target, byReference, true);
			call->MarkTargetInitialized(*target);
		}
		else
			generator.WritePopValue(byReference);
		context.FreeConditionalSlot();
	}
}
