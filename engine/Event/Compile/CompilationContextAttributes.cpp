// Attribute access and return targets of the compilation context.

#include "engine/Core/Object.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		bool isAttributeObjectValue(const core::ConstVariableView& value) noexcept
		{
			return value.GetType() == core::VariableType::Object && !value.IsArray() && value.GetDataPointer();
		}

		LocalLocation findEvaluatedSlotLocation(const SlotLocationList& list, std::uint8_t slot) noexcept
		{
			for (const auto& [listed, location] : list)
				if (listed == slot)
					return location;
			return LocalLocation();
		}

		void addEvaluatedSlotLocation(SlotLocationList& list, std::uint8_t slot, const LocalLocation& location)
		{
			if (location && !findEvaluatedSlotLocation(list, slot))
				list.PushBack({slot, location});
		}

		std::int16_t returnMemberOffset(const RuntimeReturnDeclaration& declared) noexcept
		{
			const std::uint8_t marker = declared.GetBrokenSource().brokenMarker;
			return marker == BrokenSourceData::NONE ? std::int16_t(-1) : std::int16_t(marker);
		}
	}

	std::optional<ConstantAttributeState> CompilationContext::QueryAttributeState(std::uint8_t slot, bool followBroken) const
	{
		return queryAttributeValue(m_pUnitRecord->constants, GetCommand(), slot, followBroken);
	}

	void CompilationContext::AccessPredefinedObject(const core::Object& object, std::uint8_t slot, bool throwIfNull)
	{
		const auto supplier = Registry::TryGetAccessibleObjectSupplier(object, IsStatic() ? core::NO_SPECIFIC_TYPE : GetOwnerType().GetId());
		if (!supplier)
			throw std::invalid_argument(sys::toUtf8(supplier.GetError()));
		const core::TypeId type = GetDeclaration(false).GetAttribute(slot).type;
		supplier.GetValue().get().GenerateAccess(ObjectAccessContext(Generator(), GetSectionIfStatic()), type.GetSpecificType(), throwIfNull);
	}

	void CompilationContext::PushConstantState(const ConstantAttributeState& constant, std::uint8_t slot, bool canBeNull)
	{
		const core::ConstVariableView& value = constant.value;
		if (isAttributeObjectValue(value))
		{
			const core::Object object = value.ToObject();
			const BytecodeGenerator::SourceScope source = Generator().PushSourceNode(*constant.command, true);
			if (object.IsSelf())
				writeLoadThisOwner(Generator());
			else if (core::isUserPredefinedObject(object))
				AccessPredefinedObject(object, slot, !canBeNull);
			else
				TypeGenerator(value.GetTypeId()).WritePushValueConstant(value);
			return;
		}
		TypeGenerator(value.GetTypeId()).WritePushValueConstant(value);
	}

	std::optional<TargetLocation> CompilationContext::ProducerTarget(std::uint8_t slot, const RuntimeTarget& producer)
	{
		const CommandSlotKey key{producer.command, producer.slot};
		if (!producer.command->IsConst())
		{
			// The producer ran on the execution path and stored its return already.
			if (std::optional<TargetLocation> target = QueryReturnTarget(key, true))
				return target;
			const LocalLocation local = LookupValueSlotLocal(key);
			if (!local)
				throw std::out_of_range(sys::format("Return {} of command {} has no local.", producer.slot, producer.command->GetID()));
			return TargetLocation(local);
		}
		const RuntimeAttributeDeclaration& attribute = GetDeclaration(false).GetAttribute(slot);
		if (!attribute.IsBroken())
			BeginConditionalSlot(attribute.GetSourceSlot(slot));
		return EvaluateConnectedCommand(key, SlotSide::Return);
	}

	AttributeState CompilationContext::GetBrokenAttributeState(std::uint8_t slot)
	{
		const RuntimeCommand& command = GetCommand();
		const core::TypeId type = GetDeclaration(true).GetAttribute(slot).type;
		AttributeState state;
		if (const std::optional<ConstantAttributeState> constant = QueryAttributeState(slot, true))
		{
			PushConstantState(*constant, slot, true);
			state.storedAsRef = !impl::canStoreOnStack(type);
			return state;
		}

		// The struct is assembled member by member in a local of its own.
		const bool destroy = impl::requiresDestruction(type);
		const LocalVariableType localType(type, LocalVariableKind::Value);
		const LocalLocation local = MakeSlotLocal(CommandSlotKey{&command, slot}, SlotSide::Attribute, localType, destroy);
		const std::uint8_t first = command.GetTargetAttributeSlot(slot);
		BeginConditionalSlot(first);
		const core::StructDeclaration& declaration = core::StructRegistry::GetStructDeclaration(type.GetId());
		std::uint8_t pin = first;
		for (const core::StructEntry& member : declaration.GetEntries())
		{
			const LocalLocation memberLocation = local + static_cast<std::uint32_t>(member.GetOffset());
			const BytecodeTypeGenerator typed = TypeGenerator(member.GetTypeId());
			std::optional<ConstantAttributeState> constant;
			if (!destroy)
				constant = QueryAttributeState(pin, false);
			if (constant)
				typed.WriteInitDataValue(TargetVariableLocation(memberLocation), constant->value);
			else
			{
				// A member pin is read as an intact pin: the broken bits count the declared attributes.
				const AttributeState memberState = GetPinState(pin);
				LoadAttributeState(pin, memberState, false);
				typed.WriteStoreValue(TargetLocation(memberLocation), !destroy);
			}
			++pin;
		}
		if (!destroy)
			MarkInitialized(local);
		state.location = TargetLocation(local);
		state.hasLocation = true;
		return state;
	}

	AttributeState CompilationContext::GetAttributeState(std::uint8_t slot)
	{
		if (GetCommand().IsAttributeBroken(slot))
			return GetBrokenAttributeState(slot);
		return GetPinState(slot);
	}

	AttributeState CompilationContext::GetPinState(std::uint8_t slot)
	{
		const RuntimeCommand& command = GetCommand();
		const RuntimeAttributeDeclaration& attribute = GetDeclaration(false).GetAttribute(slot);
		AttributeState state;
		if (const std::optional<ConstantAttributeState> constant = QueryAttributeState(slot, false))
		{
			PushConstantState(*constant, slot, attribute.canBeNull != 0);
			state.storedAsRef = impl::useAttributeAsRef(attribute.type);
			// A constant pushed as its value has no address; a reader by
			// reference gets a local of the slot holding it.
			if (!state.storedAsRef && attribute.type.GetType() != core::VariableType::Object && IsAttributeAccessedAsRef(slot))
			{
				const LocalVariableType type(attribute.type, LocalVariableKind::Value);
				const LocalLocation local = MakeSlotLocal(CommandSlotKey{&command, slot}, SlotSide::Attribute, type, false);
				TypeGenerator(attribute.type).WriteStoreValue(TargetLocation(local), true);
				MarkInitialized(local);
				state.location = TargetLocation(local);
				state.hasLocation = true;
			}
			return state;
		}
		const RuntimeReturnTarget producer = command.GetReturnTarget(slot);
		if (!producer.command)
			throw std::out_of_range(sys::format("Attribute {} of command {} has neither a value nor a connection.", slot, command.GetID()));
		const CommandSlotKey key{producer.command, producer.slot};
		if (std::optional<TargetLocation> target = ProducerTarget(slot, producer))
		{
			state.location = *target;
			state.hasLocation = true;
		}
		state.storedAsRef = IsReturnStoredAsRef(key);
		state.sourceCommand = producer.command;
		state.sourceSlot = producer.slot;
		state.memberOffset = returnMemberOffset(producer.command->GetDeclaration(false).GetReturn(producer.slot));
		state.sourceValid = true;
		return state;
	}

	void CompilationContext::LoadAttributeState(std::uint8_t slot, const AttributeState& state, bool fullDeclaration)
	{
		const RuntimeAttributeDeclaration& attribute = GetDeclaration(false).GetAttribute(slot);
		const bool asRef = fullDeclaration ? IsAttributeAccessedAsRef(slot) : attribute.isReference != 0;
		const std::int32_t member = state.sourceValid ? state.memberOffset : -1;
		BytecodeGenerator& generator = Generator();
		const BytecodeTypeGenerator typed = TypeGenerator(attribute.type);
		const auto loadFrom = [&](const TargetLocation& location) {
			if (asRef)
				generator.WriteLoadAsRef(location);
			else
				typed.WriteLoadValue(location);
		};

		if (!state.hasLocation)
		{
			// The value (or its pointer) is on the stack already.
			if (asRef)
			{
				if (member != -1)
					generator.WriteLoadAsRef(TargetLocation(IndirectLocation{static_cast<std::uint32_t>(member)}));
			}
			else if (state.storedAsRef)
			{
				if (member == -1)
					typed.WriteReadValue();
				else
					typed.WriteLoadValue(TargetLocation(IndirectLocation{static_cast<std::uint32_t>(member)}));
			}
			return;
		}
		const LocalLocation* local = state.location.TryGetLocal();
		if (!local)
		{
			loadFrom(state.location);
			return;
		}
		if (state.storedAsRef)
		{
			generator.WriteLoadDword(*local);
			if (member <= 0)
			{
				if (!asRef && typed.CheckCanStoreOnStack())
					typed.WriteReadValue();
			}
			else
				loadFrom(TargetLocation(IndirectLocation{static_cast<std::uint32_t>(member)}));
			return;
		}
		loadFrom(TargetLocation(member == -1 ? *local : *local + static_cast<std::uint32_t>(member)));
	}

	void CompilationContext::AccessAttribute(std::uint8_t slot)
	{
		const RuntimeCommand& command = GetCommand();
		const RuntimeAttributeDeclaration& attribute = GetDeclaration(false).GetAttribute(slot);
		const bool isObject = attribute.type.GetType() == core::VariableType::Object && !attribute.type.IsArray();
		if (!command.IsInstanceAttributeSlot(slot))
		{
			const AttributeState state = GetAttributeState(slot);
			LoadAttributeState(slot, state, true);
			if ((state.hasLocation || state.sourceValid) && (slot != 0 || !command.CheckNullCall()) && !attribute.canBeNull && isObject)
				Generator().WriteCheckNullRef(slot);
			return;
		}

		// The object the node operates on.
		bool fromPlace = false;
		if (const std::optional<ConstantAttributeState> constant = QueryAttributeState(slot, false))
		{
			const core::Object object = isAttributeObjectValue(constant->value) ? constant->value.ToObject() : core::Object();
			if (object.IsSelf())
			{
				Generator().WriteLoadThis();
				return;
			}
			if (core::isUserPredefinedObject(object))
			{
				AccessPredefinedObject(object, slot, false);
				fromPlace = true;
			}
			else
				TypeGenerator(constant->value.GetTypeId()).WritePushValueConstant(constant->value);
		}
		else
		{
			const AttributeState state = GetAttributeState(slot);
			LoadAttributeState(slot, state, true);
			fromPlace = state.hasLocation || state.sourceValid;
		}
		WriteAccessObject(attribute.type.GetId(), fromPlace, !attribute.canBeNull && !command.CheckNullCall());
	}

	void CompilationContext::AccessAttributes() { AccessAttributesRange(0, GetNumAttributes()); }

	void CompilationContext::AccessAttributesRange(std::uint8_t first, std::uint8_t end)
	{
		for (std::uint8_t slot = first; slot < std::max(first, end); ++slot)
			AccessAttribute(slot);
	}

	bool CompilationContext::AccessInstanceObjectAttribute(std::uint8_t slot)
	{
		if (IsAttributeSelf(0))
			return true;
		AccessAttribute(slot);
		return false;
	}

	bool CompilationContext::AccessAttributesForCall(bool, std::uint8_t size)
	{
		if (AccessInstanceObjectAttribute(0))
		{
			AccessAttributesFrom(1);
			Generator().WritePushObjectConst(nullptr, core::NO_SPECIFIC_TYPE);
			return true;
		}
		PreparePtrCallAttributes(size);
		return false;
	}

	void CompilationContext::PreparePtrCallAttributes(std::uint8_t size)
	{
		AccessAttributesFrom(1);
		if (size != 0)
			Generator().WriteMoveDwordToTop(size);
		Generator().WriteSwapThis();
	}

	AttributeAsLocalState CompilationContext::AccessAttributeAsLocal(std::uint8_t slot, bool copy)
	{
		const AttributeState state = GetAttributeState(slot);
		const CommandSlotKey key{&GetCommand(), slot};
		BytecodeGenerator& generator = Generator();
		const bool runningProducer = state.sourceValid && !state.sourceCommand->IsConst();
		const auto needsCopy = [&](const LocalLocation& location) { return copy && (location.GetOffset() <= 0 || runningProducer); };
		const auto freshLocal = [&](bool reference) {
			LocalVariableType type = GetLocalAttributeType(slot);
			type.kind = reference ? LocalVariableKind::Reference : LocalVariableKind::Value;
			return SlotLocal{type, MakeSlotLocal(key, SlotSide::Attribute, type, false)};
		};
		const auto copyInto = [&](const LocalLocation& from, bool reference) {
			const SlotLocal made = freshLocal(reference);
			const LocalVariableType sourceType(made.type.type, state.storedAsRef ? LocalVariableKind::Reference : LocalVariableKind::Value);
			made.type.WriteCopy(generator, from, sourceType, made.location, true);
			MarkInitialized(made.location);
			return AttributeAsLocalState{made.location, made.type.kind == LocalVariableKind::Reference};
		};

		if (!state.hasLocation)
		{
			const SlotLocal made = MakeAttributeLocal(key, false, false);
			made.type.WriteStore(generator, made.location, true);
			MarkInitialized(made.location);
			return AttributeAsLocalState{made.location, made.type.kind == LocalVariableKind::Reference};
		}
		const LocalLocation* local = state.location.TryGetLocal();
		if (!local)
			return AttributeAsLocalState{};
		if (state.memberOffset == -1 || !state.sourceValid)
			return needsCopy(*local) ? copyInto(*local, state.storedAsRef) : AttributeAsLocalState{*local, state.storedAsRef};
		if (!state.storedAsRef)
		{
			const LocalLocation member = *local + static_cast<std::uint32_t>(state.memberOffset);
			return needsCopy(member) ? copyInto(member, false) : AttributeAsLocalState{member, false};
		}
		if (state.memberOffset == 0)
			// The pointer the local holds addresses the member itself.
			return needsCopy(*local) ? copyInto(*local, true) : AttributeAsLocalState{*local, true};

		// The member lies behind the pointer the local holds: address it there.
		const SlotLocal made = MakeAttributeLocal(key, false, false);
		const TargetLocation member(IndirectLocation{static_cast<std::uint32_t>(state.memberOffset)});
		generator.WriteLoadDword(*local);
		if (made.type.kind == LocalVariableKind::Reference)
		{
			generator.WriteLoadAsRef(member);
			generator.WriteStoreDword(made.location);
		}
		else
		{
			const BytecodeTypeGenerator typed = TypeGenerator(made.type.type);
			typed.WriteLoadValue(member);
			typed.WriteStoreValue(TargetLocation(made.location), true);
		}
		MarkInitialized(made.location);
		return AttributeAsLocalState{made.location, made.type.kind == LocalVariableKind::Reference};
	}

	void CompilationContext::AccessDelegate(std::uint8_t slot)
	{
		const RuntimeReturnTarget producer = GetCommand().GetDelegateTarget(slot);
		if (!producer.command)
			throw std::out_of_range(sys::format("Delegate {} of command {} is not connected.", slot, GetCommand().GetID()));
		const CommandSlotKey key{producer.command, producer.slot};
		std::optional<TargetLocation> place;
		if (producer.command->IsConst())
		{
			place = EvaluateConnectedCommand(key, SlotSide::Delegate);
			if (!place)
				return;
		}
		else if (const auto method = m_pUnitRecord->mMethodAddresses.find(key); method != m_pUnitRecord->mMethodAddresses.end())
		{
			const BytecodeGenerator::SourceScope source = Generator().PushSourceNode(*producer.command, true);
			if (IsStatic())
				Generator().WritePushObjectConst(nullptr, core::NO_SPECIFIC_TYPE);
			else
				Generator().WriteLoadThis();
			Generator().WritePushAddress(*method->second);
			return;
		}
		else if (std::optional<TargetLocation> promoted = QueryPromotedDelegateTarget(key))
			place = promoted;
		else
		{
			const LocalLocation local = LookupQwordSlotLocal(key);
			if (!local)
				throw std::out_of_range(sys::format("Delegate {} of command {} has no local.", producer.slot, producer.command->GetID()));
			place = TargetLocation(local);
		}
		Generator().WriteLoadQword(*place);
	}

	std::optional<TargetLocation> CompilationContext::EvaluateConnectedCommand(const CommandSlotKey& key, SlotSide side)
	{
		const RuntimeCommand& command = *key.command;
		CommandEvaluationState& state = GetEvaluationState(command);
		if (!state.pRecord)
			throw std::out_of_range(sys::format("Command {} has no evaluation record.", command.GetID()));
		const CommandEvaluationRecord& record = *state.pRecord;
		BytecodeGenerator& generator = Generator();
		const RuntimeDeclaration& declaration = command.GetDeclaration(false);

		if (record.targetsFromSlotLocals)
		{
			if (state.needsEvaluation)
			{
				state.needsEvaluation = false;
				CompileCommand(command);
				if (command.IsTrivial())
					state.needsEvaluation = true;
				for (const SlotStateList::Entry& consumed : record.vReturnSlots)
					addEvaluatedSlotLocation(state.vReturnLocals, consumed.first, LookupValueSlotLocal(CommandSlotKey{&command, consumed.first}));
				for (const std::uint8_t consumed : record.vDelegateSlots)
					addEvaluatedSlotLocation(state.vDelegateLocals, consumed, LookupQwordSlotLocal(CommandSlotKey{&command, consumed}));
			}
		}
		else if (record.returnsInTargets)
		{
			if (state.needsEvaluation)
			{
				const std::uint8_t intrinsic = command.GetIntrinsicType();
				const auto consumedReturn = [&](std::uint8_t slot) {
					return std::any_of(record.vReturnSlots.begin(), record.vReturnSlots.end(), [&](const auto& entry) { return entry.first == slot; });
				};
				const auto makeReturn = [&](std::uint8_t slot) {
					if (const std::optional<SlotLocal> made = MakeValueSlotLocal(CommandSlotKey{&command, slot}, false, false))
						addEvaluatedSlotLocation(state.vReturnLocals, slot, made->location);
				};
				const auto makeDelegate = [&](std::uint8_t slot) {
					if (const std::optional<SlotLocal> made = MakeQwordSlotLocal(CommandSlotKey{&command, slot}, false, false))
						addEvaluatedSlotLocation(state.vDelegateLocals, slot, made->location);
				};
				std::uint8_t delegateEnd = 0;
				for (const std::uint8_t consumed : record.vDelegateSlots)
					delegateEnd = std::max<std::uint8_t>(delegateEnd, consumed + 1);
				if (intrinsic == 1)
				{
					for (std::uint8_t slot = 0; slot < declaration.GetNumReturns(); ++slot)
						if (consumedReturn(slot))
							makeReturn(slot);
					for (std::uint8_t slot = 0; slot < delegateEnd; ++slot)
						if (record.vDelegateSlots.Contains(slot))
							makeDelegate(slot);
				}
				else
				{
					for (const SlotStateList::Entry& consumed : record.vReturnSlots)
						makeReturn(consumed.first);
					for (const std::uint8_t consumed : record.vDelegateSlots)
						makeDelegate(consumed);
				}
				if (m_pConditionalTable)
					m_pConditionalTable->vCommands.PushBack(&command);
				state.needsEvaluation = false;
				CompileCommand(command);

				if (intrinsic == 0 || intrinsic == 1)
				{
					// Delegates lie above the returns, the last one on top.
					for (std::uint8_t slot = delegateEnd; slot-- > 0;)
					{
						const LocalLocation local = findEvaluatedSlotLocation(state.vDelegateLocals, slot);
						if (local)
							generator.WriteStoreQword(TargetLocation(local));
						else if (intrinsic == 1)
							generator.WritePop16();
					}
					const bool implicitPromotion = command.GetEntry() && command.GetEntry()->ImplicitPromotion();
					for (std::uint8_t slot = declaration.GetNumReturns(); implicitPromotion && slot-- > 0;)
					{
						const CommandSlotKey returnKey{&command, slot};
						const core::TypeId type = declaration.GetReturn(slot).type;
						const LocalVariableType localType(type, IsReturnStoredAsRef(returnKey) ? LocalVariableKind::Reference : LocalVariableKind::Value);
						const LocalLocation local = findEvaluatedSlotLocation(state.vReturnLocals, slot);
						if (!local)
						{
							if (intrinsic == 1)
								localType.WritePop(generator);
							continue;
						}
						if (localType.kind != LocalVariableKind::Reference && !impl::canStoreOnStack(type))
							TypeGenerator(type).WritePopValue(false);
						else
							localType.WriteStore(generator, local, true);
					}
					for (const auto& [slot, local] : state.vReturnLocals)
						MarkInitialized(local);
				}
			}
		}
		else
		{
			// The returns stay on the stack for the consumer.
			if (state.needsEvaluation)
			{
				if (m_pConditionalTable && !command.IsTrivial())
					m_pConditionalTable->vCommands.PushBack(&command);
				state.needsEvaluation = false;
				CompileCommand(command);
				if (!command.IsIntrinsic())
				{
					std::int32_t lastConsumed = -1;
					for (const SlotStateList::Entry& consumed : record.vReturnSlots)
						lastConsumed = std::max<std::int32_t>(lastConsumed, consumed.first);
					for (std::int32_t slot = declaration.GetNumReturns() - 1; slot > lastConsumed; --slot)
					{
						const auto returnSlot = static_cast<std::uint8_t>(slot);
						if (IsReturnStoredAsRef(CommandSlotKey{&command, returnSlot}))
							generator.WritePop8();
						else
							TypeGenerator(declaration.GetReturn(returnSlot).type).WritePopValue(false);
					}
					if (lastConsumed >= 0)
						for (std::uint8_t copy = 0; copy < record.duplicateCount; ++copy)
						{
							const auto returnSlot = static_cast<std::uint8_t>(lastConsumed);
							if (record.duplicateAsDword)
								generator.WriteDup16();
							else
								TypeGenerator(declaration.GetReturn(returnSlot).type).WriteDup(IsReturnStoredAsRef(CommandSlotKey{&command, returnSlot}));
						}
				}
			}
			return std::nullopt;
		}

		const LocalLocation found =
			findEvaluatedSlotLocation(side == SlotSide::Delegate ? state.vDelegateLocals : state.vReturnLocals, key.slot);
		if (!found)
			return std::nullopt;
		return TargetLocation(found);
	}

	std::optional<TargetLocation> CompilationContext::QueryReturnTarget(const CommandSlotKey& key, bool allowRecorded) const
	{
		if (const std::uint8_t promoted = m_pUnitRecord->FindPromotedVariableIndex(key); promoted != UnitRecord::NOT_PROMOTED)
			return GetPromotedVariableLocation(promoted);
		if (allowRecorded)
			for (const auto& [argument, location] : GetUnitState().GetRecord().vArguments)
				if (argument == key)
					return TargetLocation(location);
		return std::nullopt;
	}

	std::optional<TargetLocation> CompilationContext::QueryPromotedDelegateTarget(const CommandSlotKey& key) const
	{
		if (const std::uint8_t promoted = m_pUnitRecord->FindPromotedDelegateIndex(key); promoted != UnitRecord::NOT_PROMOTED)
			return GetPromotedDelegateLocation(promoted);
		return std::nullopt;
	}

	bool CompilationContext::FinalizerStoredAsRef(const CommandSlotKey& key) const
	{
		if (!IsFinalizer())
			return false;
		for (const auto& [argument, location] : GetUnitState().GetRecord().vArguments)
			if (argument == key)
				return impl::useAttributeAsRef(key.command->GetDeclaration(false).GetReturn(key.slot).type);
		return false;
	}

	bool CompilationContext::IsReturnStoredAsRef(const CommandSlotKey& key) const
	{
		if (key.slot >= 32)
			throw std::out_of_range("invalid bitset position");
		const RuntimeCommand& command = *key.command;
		const CompilationContext producer(*this, command, true);
		if (!producer.QueryStoreReturnAsReference(key.slot))
			return FinalizerStoredAsRef(key);

		// A missing record counts as kept by value.
		std::uint32_t keptByValue = ~0u;
		if (command.IsConst())
		{
			if (const CommandEvaluationRecord* evaluation = FindEvaluationRecord(command))
				keptByValue = evaluation->keptByValue;
		}
		else if (const auto found = m_pDriver->mCommandRecords.find(&command); found != m_pDriver->mCommandRecords.end())
			keptByValue = found->second.keptByValue;
		if ((keptByValue >> key.slot) & 1u)
			return FinalizerStoredAsRef(key);

		if (!command.IsIntrinsic())
			return true;
		const core::TypeId type = command.GetDeclaration(false).GetReturn(key.slot).type;
		if (impl::canStoreOnStack(type, command.IsConst()))
			return command.IsReturnBroken(key.slot) || GetReturnUsage(key) == SlotStateList::USED_BY_REF;
		return true;
	}

	bool CompilationContext::IsAttributeSelf(std::uint8_t slot) const
	{
		const std::optional<ConstantAttributeState> constant = QueryAttributeState(slot, false);
		return constant && isAttributeObjectValue(constant->value) && constant->value.ToObject().IsSelf();
	}

	bool CompilationContext::IsAttributeValueSteady(std::uint8_t slot) const
	{
		const RuntimeReturnTarget producer = GetCommand().GetReturnTarget(slot);
		if (!producer.command || producer.command->IsConst())
			return false;
		const std::uint8_t target = producer.command->GetTargetType();
		return target == 2 || target == 6 || target == 10;
	}

	const RuntimeInstance* CompilationContext::GetAttributeObjectInstance(std::uint8_t slot) const
	{
		const RuntimeReturnTarget producer = GetCommand().GetReturnTarget(slot);
		if (producer.command)
		{
			const core::SpecificType type = producer.command->GetDeclaration(false).GetReturn(producer.slot).type.GetSpecificType();
			if (type.GetSubType() == core::NO_SUB_TYPE)
				return nullptr;
			return Registry::GetInstanceByType(type).TryGetRuntime();
		}
		const core::ConstVariableView value = GetCommand().GetAttributeValue(slot, false);
		if (!isAttributeObjectValue(value))
			return nullptr;
		const core::Object object = value.ToObject();
		if (object.IsNull())
			return nullptr;
		if (object.IsSelf())
			return &GetCurrentInstance();
		return Registry::GetInstanceByType(object.GetSpecificType()).TryGetRuntime();
	}
}
