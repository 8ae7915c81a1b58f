#include "engine/Event/Compile/CompilationCallContext.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Event/Binding/AttributeAccess.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CheckedBranch.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/UnitRecord.h"

#include <algorithm>

namespace vl::event
{
	namespace
	{
		// The return slot whose declaration types return n (a broken-out return reads its struct's slot).
		CommandSlotKey callSourceReturnKey(const RuntimeCommand& command, std::uint8_t n)
		{
			const RuntimeReturnTarget source = RuntimeReturnTarget{&command, n, 0xFF}.ToSourceTarget();
			return CommandSlotKey{source.command, source.slot};
		}

		core::TypeId callReturnType(const BaseCompilationContext& context, std::uint8_t n)
		{
			const CommandSlotKey source = callSourceReturnKey(context.GetCommand(), n);
			return context.GetDeclaration(true).GetReturn(source.slot).type;
		}

		ReturnTarget makeCallReturnTarget(const TargetLocation& location, bool existing, bool initialise, bool qword)
		{
			return ReturnTarget{location, static_cast<std::uint8_t>(existing), static_cast<std::uint8_t>(initialise), static_cast<std::uint8_t>(qword)};
		}

		// The this-or-local form a whole value is initialised in.
		TargetVariableLocation callVariableLocation(const TargetLocation& location)
		{
			if (const LocalLocation* local = location.TryGetLocal())
				return *local;
			return location.GetThis();
		}
	}

	// Base call context

	BaseCompilationCallContext::BaseCompilationCallContext(CompilationContext& source, CompilationContext& target)
		: BaseGeneratorCompilationContext(source.GetCommand(), source.Generator()), m_pContext(&target), m_nullCheck(source.GetCommand().CheckNullCall())
	{
	}

	BaseCompilationCallContext::~BaseCompilationCallContext() = default;

	bool BaseCompilationCallContext::AccessAttributesForCall(bool flag, std::uint32_t n)
	{
		return m_pContext->AccessAttributesForCall(flag, static_cast<std::uint8_t>(n));
	}

	void BaseCompilationCallContext::PreparePtrCallAttributes(std::uint32_t n) { m_pContext->PreparePtrCallAttributes(static_cast<std::uint8_t>(n)); }

	LocalVariableType BaseCompilationCallContext::GetLocalReturnType(std::uint8_t n) const
	{
		return LocalVariableType(callReturnType(*m_pContext, n), IsReturnStoredAsRef(n) ? LocalVariableKind::Reference : LocalVariableKind::Value);
	}

	LabelResult BaseCompilationCallContext::AccessAttributeAsLabel(std::uint8_t n)
	{
		const RuntimeReturnTarget source = GetCommand().GetReturnTarget(n);
		if (source.command)
		{
			for (const SourceLabel& entry : m_vAttributeLabelsBySource)
				if (entry.command == source.command && entry.slot == source.slot)
					return LabelResult{entry.label, false, {}};
			const Label& label = Generator().AddLabel(false);
			m_vAttributeLabelsBySource.PushBack(SourceLabel{source.command, source.slot, &label});
			AccessAttribute(n);
			return LabelResult{&label, true, {}};
		}
		const core::ConstVariableView value = GetCommand().GetAttributeValue(n, false);
		for (const ConstantLabel& entry : m_vAttributeLabelsByConstant)
			if (entry.value == value)
				return LabelResult{entry.label, false, {}};
		const Label& label = Generator().AddLabel(false);
		m_vAttributeLabelsByConstant.PushBack(ConstantLabel{value, &label});
		AccessAttribute(n);
		return LabelResult{&label, true, {}};
	}

	void BaseCompilationCallContext::GenerateNullCheckedCall(sys::FunctionRef<void()> call, sys::FunctionRef<void()> onNull)
	{
		BytecodeGenerator& generator = Generator();
		sys::Pointer<Label> isNull = generator.BeginWriteCheckNullRefGuarded();
		call();
		if (onNull)
		{
			sys::Pointer<Label> end = generator.BeginWriteJump();
			generator.PlaceLabel(std::move(isNull));
			onNull();
			generator.PlaceLabel(std::move(end));
		}
		else
			generator.PlaceLabel(std::move(isNull));
		m_nullCheckedCallHandled = true;
	}

	void BaseCompilationCallContext::TryGenerateNullCheckedCall(sys::FunctionRef<void()> call, sys::FunctionRef<void()> onNull)
	{
		if (!m_nullCheck)
		{
			call();
			return;
		}
		GenerateNullCheckedCall(call, onNull);
	}

	void BaseCompilationCallContext::TryGenerateNullCheckedCallIfNotSelf(bool isSelf, sys::FunctionRef<void()> call, sys::FunctionRef<void()> onNull)
	{
		if (isSelf)
		{
			call();
			m_nullCheckedCallHandled = true;
			return;
		}
		TryGenerateNullCheckedCall(call, onNull);
	}

	BaseCompilationCallContext::CustomExceptionHandlerBlock BaseCompilationCallContext::PushCustomExceptionHandler(ExceptionHandler&& handler, bool plain)
	{
		m_customExceptionHandler = std::move(handler);
		m_pContext->GetDriver().vCleanupRecordMakers.PushBack(UnitCompileDriverRecord::CleanupRecordMaker{this, plain});
		return CustomExceptionHandlerBlock(this);
	}

	void BaseCompilationCallContext::PopCustomExceptionHandler()
	{
		m_customExceptionHandler = nullptr;
		auto& makers = m_pContext->GetDriver().vCleanupRecordMakers;
		if (!makers.IsEmpty())
			makers.PopBack();
	}

	ExceptionHandlingEntry& BaseCompilationCallContext::MakeHandlerCleanupRecord(const BaseInstruction& instruction, bool plain)
	{
		ExceptionHandlingEntry& record = plain ? m_pContext->MakeCleanupRecord(instruction) : m_pContext->MakeFilledCleanupRecord(instruction, 0);
		m_pContext->GenerateIntoCleanupRecord(record, 0,
			[&]
			{
				if (m_customExceptionHandler)
					m_customExceptionHandler(record);
			});
		return record;
	}

	void BaseCompilationCallContext::MarkTargetInitialized(const ReturnTarget& target)
	{
		if (target.init != 0)
			m_pContext->MarkInitialized(target.location.GetLocal());
	}

	void BaseCompilationCallContext::MarkTargetInitialized(const std::optional<ReturnTarget>& target)
	{
		if (target)
			MarkTargetInitialized(*target);
	}

	void BaseCompilationCallContext::WriteAttributeCopy(const AttributeDefinition& definition) { Generator().WriteAttributeCopy(definition); }

	void BaseCompilationCallContext::WriteAttributeGetter(const std::optional<ReturnTarget>& target, bool byReference,
		const AttributeDefinition& definition)
	{
		Generator().WriteAttributeGetter(target, byReference, definition);
	}

	void BaseCompilationCallContext::WriteAttributeSetter(const AttributeDefinition& definition) { Generator().WriteAttributeSetter(definition); }

	void impl::makeInstructionCleanupRecord(CompilationContext& context, const BaseInstruction& instruction)
	{
		const auto& makers = context.GetDriver().vCleanupRecordMakers;
		if (makers.IsEmpty())
		{
			context.MakeFilledCleanupRecord(instruction, 0);
			return;
		}
		const UnitCompileDriverRecord::CleanupRecordMaker maker = makers.Back();
		maker.pContext->MakeHandlerCleanupRecord(instruction, maker.plain);
	}

	// Call context

	CompilationCallContext::CompilationCallContext(CompilationContext& parent, CallRecord&& call)
		: BaseCompilationCallContext(parent, m_context), BaseOutputCompilationContext(parent), m_callRecord(std::move(call)), m_context(parent, m_callRecord),
		  m_checkReturn(parent.GetCommand().CheckReturn())
	{
		call.vReleaseList.Clear();
		call.mCommandStates.clear();
		call.pRecord = nullptr;
	}

	CompilationCallContext::~CompilationCallContext() = default;

	void CompilationCallContext::CallOutputSlot(PathState state, std::uint8_t slot)
	{
		if (!state.HasLeftFrame())
			m_context.CallOutputSlot(slot);
	}

	CompilationScopeContext CompilationCallContext::BeginScope() { return CompilationScopeContext(*this); }

	void CompilationCallContext::ReleaseLocals(PathState state) { ReleaseCallLocals(!state.HasLeftFrame()); }

	LocalLocation CompilationCallContext::MakeLocalVariable(const LocalVariableType& type, bool pathLifetime, bool initialise)
	{
		return m_context.AllocateLocal(type, pathLifetime ? CompilationContext::LIFETIME_PATH : CompilationContext::LIFETIME_CALL, initialise);
	}

	namespace
	{
		// The value slot local an enclosing scope made for the key when it opened (its scope data lists the key).
		LocalLocation findAdvanceSlotLocal(const CompilationContext& context, const CommandSlotKey& key)
		{
			for (const CompilationPathRecord* path = context.GetPathRecord(); path; path = path->pParent)
			{
				const CommandCompilationRecord* record = path->pCommandRecord;
				if (record && record->pScopeData && record->pScopeData->vValueKeys.Contains(key))
					return path->table.FindValueSlotLocal(key);
			}
			return LocalLocation();
		}
	}

	std::optional<ReturnTarget> CompilationCallContext::MakeReturnTarget(std::uint8_t n, bool force)
	{
		const CommandSlotKey key{&GetCommand(), n};
		const CommandCompilationRecord* record = m_callRecord.pRecord;
		if (record && record->returnUsage.Contains(n))
		{
			if (const std::optional<TargetLocation> existing = m_context.QueryReturnTarget(key, true))
				return makeCallReturnTarget(*existing, true, false, false);
			// A return read after the scope it is made in goes to the slot local the scope made in advance.
			if (const LocalLocation early = findAdvanceSlotLocal(m_context, key))
				return makeCallReturnTarget(early, true, false, false);
			const std::uint8_t usage = record->returnUsage.GetState(n);
			if (usage == SlotStateList::USED_BY_REF)
				return makeCallReturnTarget(m_context.LookupValueSlotLocal(callSourceReturnKey(GetCommand(), n)), true, false, false);
			const std::optional<SlotLocal> local = m_context.MakeValueSlotLocal(key, true, false);
			m_context.EnterValueSlotLocal(key, *local);
			return makeCallReturnTarget(local->location, usage != SlotStateList::UNUSED, true, false);
		}
		if (!force)
			return std::nullopt;
		const std::optional<SlotLocal> local = m_context.MakeValueSlotLocal(key, true, false);
		m_context.EnterValueSlotLocal(key, *local);
		return makeCallReturnTarget(local->location, false, true, false);
	}

	std::optional<ReturnTarget> CompilationCallContext::MakeDelegateReturnTarget(std::uint8_t n, bool force)
	{
		const CommandSlotKey key{&GetCommand(), n};
		const CommandCompilationRecord* record = m_callRecord.pRecord;
		if (record && record->vUsedDelegates.Contains(n))
		{
			if (const std::optional<TargetLocation> existing = m_context.QueryPromotedDelegateTarget(key))
				return makeCallReturnTarget(*existing, true, false, true);
			const std::optional<SlotLocal> local = m_context.MakeQwordSlotLocal(key, true, false);
			m_context.EnterQwordSlotLocal(key, *local);
			return makeCallReturnTarget(local->location, true, true, true);
		}
		if (!force)
			return std::nullopt;
		const std::optional<SlotLocal> local = m_context.MakeQwordSlotLocal(key, true, false);
		m_context.EnterQwordSlotLocal(key, *local);
		return makeCallReturnTarget(local->location, false, true, true);
	}

	void CompilationCallContext::InitReturnTarget(std::uint8_t n, const ReturnTarget& target, bool force)
	{
		if (target.init == 0 && !force)
			return;
		BytecodeGenerator& generator = Generator();
		if (target.third != 0)
		{
			generator.WriteInitQword(callVariableLocation(target.location));
			return;
		}
		const bool byRef = IsReturnStoredAsRef(n);
		const BytecodeTypeGenerator type = TypeGenerator(callReturnType(*this, n));
		const bool existing = target.first != 0;
		const auto markLocal = [&]
		{
			if (const LocalLocation* local = target.location.TryGetLocal())
				m_context.MarkInitialized(*local);
		};
		const auto initialiseData = [&]
		{
			if (!existing && type.CheckRequiresDestruction())
			{
				type.WritePushDefaultValueConstant();
				type.WriteStoreValue(target.location, false);
			}
			else
				type.WriteInitData(callVariableLocation(target.location));
			markLocal();
		};
		if (!existing)
		{
			if (!byRef && (type.CheckRequiresDestruction() || force))
				initialiseData();
			else
				markLocal();
			return;
		}
		if (!byRef)
		{
			initialiseData();
			return;
		}
		const LocalLocation& local = target.location.GetLocal();
		LocalVariableType::MakeReference(type.GetTypeId()).WriteInit(generator, local);
		m_context.MarkInitialized(local);
	}

	void CompilationCallContext::ReturnToTarget(std::uint8_t n, const ReturnTarget& target, bool read)
	{
		BytecodeGenerator& generator = Generator();
		if (target.third != 0)
			generator.WriteStoreQword(target.location);
		else if (IsReturnStoredAsRef(n))
			generator.WriteStoreDword(target.location.GetLocal());
		else
		{
			const BytecodeTypeGenerator type = TypeGenerator(callReturnType(*this, n));
			if (read && type.CheckCanStoreOnStack(false))
				type.WriteReadValue();
			type.WriteStoreValue(target.location, target.init != 0);
		}
		if (target.init != 0)
			m_context.MarkInitialized(target.location.GetLocal());
	}

	void CompilationCallContext::StoreReturn()
	{
		const RuntimeDeclaration& declaration = GetDeclaration(false);
		for (std::uint8_t s = declaration.GetNumReturns(); s-- > 0;)
		{
			const LocalLocation local = m_context.LookupValueSlotLocal(callSourceReturnKey(GetCommand(), s));
			const core::TypeId type = declaration.GetReturn(s).type;
			if (IsReturnUsed(s) && impl::canStoreOnStack(type, false))
			{
				ReturnToTarget(s, makeCallReturnTarget(local, false, true, false), false);
				continue;
			}
			if (local)
				m_context.MarkInitialized(local);
			TypeGenerator(type).WritePopValue(false);
		}
	}

	core::TypeId CompilationCallContext::WriteLoadReturnTarget(std::uint8_t n)
	{
		const LocalVariableType type = GetLocalReturnType(n);
		const CommandSlotKey source = callSourceReturnKey(GetCommand(), n);
		std::optional<TargetLocation> location = m_context.QueryReturnTarget(source, true);
		if (!location)
			location = TargetLocation(m_context.LookupValueSlotLocal(source));
		const BytecodeTypeGenerator generator = TypeGenerator(type.type);
		if (type.kind == LocalVariableKind::Reference)
		{
			Generator().WriteLoadDword(location->GetLocal());
			if (generator.CheckCanStoreOnStack(true))
				generator.WriteReadValue();
		}
		else
			generator.WriteLoadValue(*location, false);
		return type.type;
	}

	void CompilationCallContext::WriteVariableValueCheck(core::TypeId type)
	{
		BytecodeGenerator& generator = Generator();
		if (type.IsArray())
		{
			generator.WriteLoadArraySize();
			generator.WritePushIntConst(0);
			generator.WriteNotEqualsWord();
		}
		else if (type.GetType() == core::VariableType::Object)
			TypeGenerator(type).WriteIsObjectValid(GetSectionIfStatic());
		else
		{
			// Set means different from the type's default value.
			const BytecodeTypeGenerator value = TypeGenerator(type);
			value.WritePushDefaultValueConstant();
			value.WriteNotEqualsValue();
		}
	}

	void CompilationCallContext::HandleReturnCheckedCall(sys::FunctionRef<void()> call, sys::FunctionRef<std::optional<bool>()> check)
	{
		if (m_checkReturn)
		{
			const auto writeCheck = [&]
			{
				if (call)
					call();
				WriteVariableValueCheck(WriteLoadReturnTarget(0));
			};
			impl::compileCheckedBranch(*this, GetCommand().CheckReturnSequence(), writeCheck, check);
			ReleaseCallLocals(true);
			m_returnCheckedCallHandled = true;
			return;
		}
		if (call)
			call();
		ReleaseCallLocals(true);
		CallOutputSlot(0);
	}

	void CompilationCallContext::GenerateNullCheckedCallAuto(sys::FunctionRef<void(bool, bool)> body, std::uint32_t extraBytes)
	{
		if (!IsNullCheckedCall())
		{
			AccessAttributesFrom(1);
			const bool isSelf = AccessInstanceObjectAttribute(0);
			body(isSelf, false);
			return;
		}
		if (IsAttributeSelf(0))
		{
			AccessAttributesFrom(1);
			MarkNullCheckedCallHandled();
			body(true, false);
			return;
		}
		AccessInstanceObjectAttribute(0);
		BytecodeGenerator& generator = Generator();
		GenerateNullCheckedCall(
			[&]
			{
				AccessAttributesFrom(1);
				if (extraBytes != 0)
					generator.WriteCopyDwordToTop(static_cast<std::uint8_t>(extraBytes));
				body(false, true);
				if (extraBytes != 0)
					generator.WritePop(static_cast<std::uint8_t>(extraBytes + 8));
				ReleaseCallLocals(true);
			},
			nullptr);
		CallOutputSlot(0);
	}

	void CompilationCallContext::AddInstanceCleanupHandler(sys::FunctionRef<void(CompilationCallContext&)> handler)
	{
		ResetCallRecord();
		UnitCompileDriverRecord& driver = m_context.GetDriver();
		UnitCompileDriverRecord::InstanceCleanupCode& code = IsStatic() ? driver.staticInstanceCleanup : driver.instanceCleanup;
		const std::uint32_t before = code.vInstructions.Size();
		const auto intercept = [&](sys::Pointer<BaseInstruction>&& instruction)
		{
			if (instruction->GetNotifyFlag())
				m_context.MakeCleanupRecord(*instruction);
			// The cleanup code belongs to no node of the unit.
			instruction->SetSource({});
			code.vInstructions.PushBack(std::move(instruction));
		};
		const BytecodeGenerator::InterceptBlock block = Generator().InterceptInstructions(intercept);
		handler(*this);
		if (code.vInstructions.Size() != before)
			code.frameSize = std::max(code.frameSize, m_context.GetUnitState().GetRootFrame().GetUsed());
		ReleaseCallLocals(true);
	}

	void CompilationCallContext::ResetCallRecord()
	{
		for (auto& [command, state] : m_callRecord.mCommandStates)
		{
			state.needsEvaluation = true;
			state.vReturnLocals.Clear();
			state.vDelegateLocals.Clear();
		}
	}

	bool CompilationCallContext::IsConstexpr() const
	{
		const UnitConstantData& constants = m_context.GetUnitRecord().constants;
		const auto found = constants.mEvaluatedReturns.find(GetCommand().GetID());
		return found != constants.mEvaluatedReturns.end() && found->second.evaluated != 0;
	}

	std::optional<core::ConstVariableView> CompilationCallContext::QueryReturnConstant(std::uint8_t n) const
	{
		if (!IsConstexpr())
			return std::nullopt;
		const UnitConstantData::EvaluatedReturns& returns = m_context.GetUnitRecord().constants.mEvaluatedReturns.at(GetCommand().GetID());
		return returns.vValues.at(n).ToView();
	}

	// Constant call context

	CompilationConstCallContext::CompilationConstCallContext(CompilationContext& parent)
		: BaseCompilationCallContext(parent, parent), BaseOutputCompilationContext(parent)
	{
	}

	LocalLocation CompilationConstCallContext::MakeLocalVariable(const LocalVariableType& type, bool initialise)
	{
		return _GetContext().AllocateLocal(type, CompilationContext::LIFETIME_CALL, initialise);
	}

	LocalLocation CompilationConstCallContext::MakeLocalVariableReturnTarget(std::uint8_t n, bool force)
	{
		return _GetContext().MakeValueSlotLocal(n, force, false);
	}

	const CommandEvaluationState* CompilationConstCallContext::FindEvaluationState() const
	{
		const CallRecord* call = _GetContext().GetCallTable();
		if (!call)
			return nullptr;
		const auto found = call->mCommandStates.find(&GetCommand());
		return found == call->mCommandStates.end() ? nullptr : &found->second;
	}

	bool CompilationConstCallContext::IsPromoted() const
	{
		const CommandEvaluationState* state = FindEvaluationState();
		return state && state->pRecord && state->pRecord->returnsInTargets != 0;
	}

	sys::SizedGenerator<std::uint8_t, std::uint8_t> CompilationConstCallContext::EnumUsedReturnSlots() const
	{
		const CommandEvaluationState* state = FindEvaluationState();
		const CommandEvaluationRecord* record = state ? state->pRecord : nullptr;
		const std::uint8_t count = record ? record->vReturnSlots.Size() : 0;
		return sys::SizedGenerator<std::uint8_t, std::uint8_t>(
			[](const CommandEvaluationRecord* slots) -> sys::Generator<std::uint8_t>
			{
				if (slots)
					for (const SlotStateList::Entry& entry : slots->vReturnSlots)
						co_yield entry.first;
			}(record),
			count);
	}

	std::optional<LocalLocation> CompilationConstCallContext::FindReturnSlotLocal(std::uint8_t n) const
	{
		const CommandEvaluationState* state = FindEvaluationState();
		if (!state)
			return std::nullopt;
		for (const auto& [slot, location] : state->vReturnLocals)
			if (slot == n)
				return location;
		return std::nullopt;
	}

	std::pair<std::optional<ReturnTarget>, bool> CompilationConstCallContext::QueryReturnTarget(std::uint8_t n, core::TypeId type) const
	{
		const bool byRef = IsReturnStoredAsRef(n);
		if (!byRef && !impl::canStoreOnStack(type, false))
			if (const std::optional<LocalLocation> local = FindReturnSlotLocal(n))
				return {makeCallReturnTarget(*local, true, true, false), byRef};
		return {std::nullopt, byRef};
	}

	void CompilationConstCallContext::ReturnAttributeValue(std::uint8_t n, const AttributeDefinition& definition)
	{
		const auto [target, byRef] = QueryReturnTarget(n, definition.functions->GetTypeId());
		WriteAttributeGetter(target, byRef, definition);
	}

	void CompilationConstCallContext::ReturnDefaultAttributeValue(std::uint8_t n)
	{
		const core::TypeId type = callReturnType(*this, n);
		const BytecodeTypeGenerator generator = TypeGenerator(type);
		const std::optional<ReturnTarget> target = QueryReturnTarget(n, type).first;
		if (!target)
			generator.WritePushDefaultValueConstant();
		else if (target->init != 0)
			generator.WriteInitData(callVariableLocation(target->location));
		else
		{
			generator.WritePushDefaultValueConstant();
			generator.WriteStoreValue(target->location, false);
		}
	}

	void CompilationConstCallContext::StoreConditionalSlotResult(std::uint8_t n)
	{
		if (const std::optional<LocalLocation> local = FindReturnSlotLocal(n))
			GetLocalReturnType(n).WriteStore(Generator(), *local, true);
		FreeConditionalSlot();
	}
}
