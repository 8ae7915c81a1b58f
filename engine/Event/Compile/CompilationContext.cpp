#include "engine/Event/Compile/CompilationContext.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/ObjectAccess.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "sdk/System/Format.h"

#include <exception>
#include <stdexcept>
#include <variant>

namespace vl::event
{
	namespace impl
	{
		// The unit's 32-bit masks hold one bit per argument or variable.
		bool testCompileUnitMask(std::uint32_t mask, std::uint32_t bit)
		{
			if (bit >= 32)
				throw std::out_of_range("invalid bitset position");
			return (mask >> bit) & 1u;
		}

		// A scoped type of 2 marks a loop, whose body a break leaves.
		constexpr std::uint8_t LOOP_SCOPE = 2;
	}

	// Conditional calls

	CompilationContext::ConditionalCall::ConditionalCall(CompilationContext& owner)
		: m_pOwner(&owner), m_pTable(new Table()), m_pPrevious(owner.m_pConditionalTable)
	{
		owner.m_pConditionalTable = m_pTable.Get();
	}

	CompilationContext::ConditionalCall::~ConditionalCall()
	{
		if (!m_pOwner)
			return;
		if (CallRecord* call = m_pOwner->m_pCallTable)
			for (const RuntimeCommand* command : m_pTable->vCommands)
				if (const auto found = call->mCommandStates.find(command); found != call->mCommandStates.end())
				{
					found->second.vReturnLocals.Clear();
					found->second.vDelegateLocals.Clear();
					found->second.needsEvaluation = true;
				}
		// While an error unwinds the compile, no more code is written; the
		// tables are still put back so that the owner stays consistent.
		if (std::uncaught_exceptions() == 0)
			m_pOwner->ReleaseLocalList(m_pTable->table.GetReleaseList(), true);
		m_pOwner->m_pConditionalTable = m_pPrevious;
	}

	// Construction

	CompilationContext::CompilationContext(const RuntimeCommand& command, UnitRecord& unitRecord, UnitCompileDriverRecord& driver,
		BytecodeGenerator& generator, CallRecord* callTable, CompilationPathRecord* pathRecord, ConditionalCall::Table* conditionalTable)
		: BaseOutputCompilationContext(command, *unitRecord.pUnit, *unitRecord.pInstance, unitRecord.pMethod, unitRecord.pMethodData),
		  BaseGeneratorCompilationContext(command, generator), m_pUnitRecord(&unitRecord), m_pDriver(&driver), m_pCallTable(callTable),
		  m_pPathRecord(pathRecord), m_pConditionalTable(conditionalTable)
	{
	}

	CompilationContext::CompilationContext(const CompilationContext& parent, const RuntimeCommand& command, bool keepCallTable)
		: CompilationContext(command, *parent.m_pUnitRecord, *parent.m_pDriver, parent.Generator(), keepCallTable ? parent.m_pCallTable : nullptr,
			  parent.m_pPathRecord, parent.m_pConditionalTable)
	{
	}

	CompilationContext::CompilationContext(const CompilationContext& parent, CallRecord& call)
		: CompilationContext(parent.GetCommand(), *parent.m_pUnitRecord, *parent.m_pDriver, parent.Generator(), &call, parent.m_pPathRecord,
			  parent.m_pConditionalTable)
	{
	}

	CompilationContext::~CompilationContext() = default;

	CompilationUnitState& CompilationContext::GetUnitState() const noexcept { return m_pDriver->GetState(); }
	bool CompilationContext::IsPinnedCall() const noexcept { return GetCommand().IsPinnedCall(); }
	bool CompilationContext::IsFinalizer() const noexcept { return m_pDriver->IsFinalizer(); }

	const CommandCompilationRecord& CompilationContext::GetCommandRecord(const RuntimeCommand& command) const
	{
		return m_pDriver->GetCommandRecord(command);
	}

	CallRecord CompilationContext::BeginCall() const
	{
		const CommandCompilationRecord& record = GetCommandRecord(GetCommand());
		CallRecord call;
		call.pRecord = &record;
		call.mCommandStates.reserve(record.mCommandStates.size());
		for (const auto& [command, state] : record.mCommandStates)
			call.mCommandStates.emplace(command, state);
		return call;
	}

	// Commands in place

	void CompilationContext::CompileCommand(const RuntimeCommand& command)
	{
		// A constant command compiled in place belongs to its consumer's call,
		// whose table holds the states of the constant commands feeding it.
		CompilationContext context(*this, command, command.IsConst() && command.GetTargetType() != 7);
		const BytecodeGenerator::SourceScope source = Generator().PushSourceNode(command, false);
		if (!command.IsConst())
		{
			CompilationUnitState& state = GetUnitState();
			state.CountVisit(command);
			std::uint8_t& canYield = m_pPathRecord ? m_pPathRecord->canYield : state.m_canYield;
			if (canYield == 0 && command.CanYield())
				canYield = 1;
		}
		if (!command.GetEntry())
			throw std::out_of_range(sys::format("Command {} has no node type to compile it.", command.GetID()));
		command.GetEntry()->Compile(context);

		const CommandCompilationRecord& record = GetCommandRecord(command);
		const bool noDestroy = record.pScopeData ? record.pScopeData->noDestroy != 0 : command.GetNumOutputTargets() == 0;
		context.ReleaseCommandSlotLocals(record, noDestroy);
	}

	CompilationContext::ConditionalCall* CompilationContext::BeginConditionalSlot(std::uint8_t slot)
	{
		m_pOwnedConditional.Clear();
		if (GetCommand().IsConditionalAttributeSlot(slot))
			m_pOwnedConditional = sys::Pointer<ConditionalCall>(new ConditionalCall(*this));
		return m_pOwnedConditional.Get();
	}

	void CompilationContext::ExitFrame()
	{
		CompilationUnitState& state = GetUnitState();
		if (m_pPathRecord)
		{
			m_pPathRecord->pathState = PathState::LEFT_FRAME;
			for (CompilationPathRecord* record = m_pPathRecord; record; record = record->pParent)
			{
				if (record->exitHandler)
					record->exitHandler();
				if (record->multiplex)
				{
					// The multiplexed branch ends here; the multiplex leaves the frame for it.
					Generator().WriteExitMultiplex();
					return;
				}
			}
		}
		else
			state.m_pathState = PathState::LEFT_FRAME;

		CompilationUnitState::WriteDestroyFrameLocals(state.GetRootFrame(), Generator());
		if (IsConst())
			return;
		sys::Pointer<Label>& exit = state.GetExitLabel();
		if (exit)
			Generator().WriteJump(*exit);
		else
			exit = Generator().BeginWriteJump();
	}

	void CompilationContext::WalkOutTo(const CompilationPathRecord& target)
	{
		BytecodeGenerator& generator = Generator();
		for (CompilationPathRecord* record = m_pPathRecord; record; record = record->pParent)
		{
			if (record->exitHandler)
				record->exitHandler();
			if (record->pCommandRecord)
			{
				// The consumed slot locals stay allocated: the path after the loop still owns them.
				for (const ConsumedSlotKey& consumed : record->pCommandRecord->vValueKeys)
					for (CompilationPathRecord* owner = m_pPathRecord; owner; owner = owner->pParent)
						if (owner->CurrentTable().PeekValue(consumed.key) || (owner->pSharedTable && owner->table.PeekValue(consumed.key)))
							break;
				for (const ConsumedSlotKey& consumed : record->pCommandRecord->vQwordKeys)
					for (CompilationPathRecord* owner = m_pPathRecord; owner; owner = owner->pParent)
						if (owner->CurrentTable().PeekQword(consumed.key) || (owner->pSharedTable && owner->table.PeekQword(consumed.key)))
							break;
			}
			for (const SlotLocal& local : record->table.GetReleaseList())
				local.type.WriteDestroyIfNeeded(generator, local.location);
			if (record->pSharedTable)
				for (const SlotLocal& local : record->pSharedTable->GetReleaseList())
					local.type.WriteDestroyIfNeeded(generator, local.location);
			if (record == &target)
				break;
		}
		if (m_pCallTable)
			for (const SlotLocal& local : m_pCallTable->vReleaseList)
				local.type.WriteDestroyIfNeeded(generator, local.location);
	}

	void CompilationContext::JumpToBreakTarget(CompilationPathRecord& target)
	{
		if (target.pPendingBreak)
			Generator().WriteJump(*target.pPendingBreak);
		else if (target.pBreakLabel)
			Generator().WriteJump(*target.pBreakLabel);
		else
			target.pPendingBreak = Generator().BeginWriteJump();
	}

	void CompilationContext::BreakCurrentFrame()
	{
		CompilationPathRecord* loop = m_pPathRecord;
		while (loop && !(loop->pCommand && loop->pCommand->GetEntry() && static_cast<std::uint8_t>(loop->pCommand->GetScopedType()) == impl::LOOP_SCOPE))
			loop = loop->pParent;
		if (!loop)
			throw std::out_of_range("No enclosing loop to break out of.");
		m_pPathRecord->pathState = PathState::BROKE_OUT;
		WalkOutTo(*loop);
		JumpToBreakTarget(*loop);
	}

	void CompilationContext::CallOutputSlot(std::uint8_t slot)
	{
		const RuntimeInputTarget& target = GetOutputTarget(slot);
		if (!target.command)
			return;
		if (target.slot == 0)
		{
			// The scope compiles its end command once, when it closes.
			if (m_pPathRecord && m_pPathRecord->pEndCommand == target.command)
				return;
			CompileCommand(*target.command);
			return;
		}

		// A secondary input: raise the command's signal, or break out to the scope it belongs to.
		std::optional<TargetLocation> signal;
		if (const auto promoted = m_pUnitRecord->mPromotedInputSignals.find(target.command); promoted != m_pUnitRecord->mPromotedInputSignals.end())
			signal = GetPromotedVariableLocation(promoted->second);
		else if (const auto flag = GetUnitState().GetConditionFlags().find(target.command); flag != GetUnitState().GetConditionFlags().end())
			signal = TargetLocation(flag->second);
		if (signal)
		{
			Generator().WritePushByteConst(1);
			Generator().WriteStoreByte(*signal);
			return;
		}
		CompilationPathRecord* scope = m_pPathRecord;
		while (scope && scope->pCommand != target.command)
			scope = scope->pParent;
		if (!scope)
			throw std::out_of_range(sys::format("Command {} has neither a signal nor an enclosing scope.", target.command->GetID()));
		m_pPathRecord->pathState = PathState::BROKE_OUT;
		WalkOutTo(*scope);
		JumpToBreakTarget(*scope);
	}

	void CompilationContext::DeclareEntryArguments(std::uint32_t argumentSize, std::uint32_t headerSize, bool store)
	{
		if (IsFinalizer())
			return;
		CompilationUnitState& state = GetUnitState();
		UnitCompileRecord& record = state.GetRecord();
		const RuntimeDeclaration& declaration = GetDeclaration(true);
		std::int64_t above = 0;
		for (std::uint8_t n = 0; n < declaration.GetNumReturns(); ++n)
		{
			const core::TypeId type = declaration.GetReturn(n).type;
			above += impl::getSizeOnStack(type);
			const CommandSlotKey key{&GetCommand(), n};
			const LocalLocation incoming = LocalLocation::MakeOutOfFrame(static_cast<std::int32_t>(above - argumentSize - headerSize));
			LocalLocation location = incoming;
			if (store)
			{
				const LocalVariableType loaded(type, impl::useAttributeAsRef(type) ? LocalVariableKind::Reference : LocalVariableKind::Value);
				if (const std::uint8_t promoted = m_pUnitRecord->FindPromotedVariableIndex(key); promoted != UnitRecord::NOT_PROMOTED)
				{
					loaded.WriteLoad(Generator(), incoming);
					TypeGenerator(type).WriteStoreValue(GetPromotedVariableLocation(promoted), false);
				}
				else if (impl::testCompileUnitMask(record.argumentLocals, n))
				{
					const LocalVariableType local(type, IsReturnStoredAsRef(key) ? LocalVariableKind::Reference : LocalVariableKind::Value);
					location = AllocateLocal(local, LIFETIME_PATH, false);
					loaded.WriteLoad(Generator(), incoming);
					if (local.kind == LocalVariableKind::Reference)
						Generator().WriteStoreDword(location);
					else
						TypeGenerator(type).WriteStoreValue(TargetLocation(location), true);
					MarkInitialized(location);
				}
			}
			const LocalVariableType slotType(type, IsReturnStoredAsRef(key) ? LocalVariableKind::Reference : LocalVariableKind::Value);
			EnterValueSlotLocal(key, SlotLocal{slotType, location});
			if (state.IsRecordingVariables() && impl::testCompileUnitMask(record.recordedArguments, n))
				state.RecordArgumentLocal(key, location);
		}
	}

	void CompilationContext::WriteLoadContext() { writeLoadContext(Generator(), GetSectionIfStatic()); }

	void CompilationContext::WriteAccessObject(std::uint8_t objectType, bool canBeNull, bool throwIfNull)
	{
		const BaseInstanceObjectAccessor* accessor = Registry::GetInstanceObjectAccessor(objectType);
		if (!accessor)
			throw std::out_of_range(sys::format("No script object accessor for object type {}.", objectType));
		accessor->GenerateAccess(ObjectAccessContext(Generator(), GetSectionIfStatic()), canBeNull, throwIfNull);
	}

	// Locals

	SlotLocalTable& CompilationContext::PathOrUnitTable() const noexcept
	{
		return m_pPathRecord ? m_pPathRecord->CurrentTable() : GetUnitState().GetSlotLocals();
	}

	SlotLocalTable& CompilationContext::InnermostTable() const noexcept
	{
		return m_pConditionalTable ? m_pConditionalTable->table : PathOrUnitTable();
	}

	LocalLocation CompilationContext::AllocateLocal(const LocalVariableType& type, std::uint8_t lifetime, bool initialise)
	{
		const LocalLocation location = GetUnitState().AllocateLocal(type, initialise);
		if (initialise)
			type.WriteInit(Generator(), location);
		if (lifetime == LIFETIME_NONE)
			return location;
		SlotLocalTable::ReleaseList* list = nullptr;
		if (lifetime == LIFETIME_CALL)
		{
			if (m_pConditionalTable)
				list = &m_pConditionalTable->table.GetReleaseList();
			else if (m_pCallTable)
				list = &m_pCallTable->vReleaseList;
		}
		if (!list)
			list = &PathOrUnitTable().GetReleaseList();
		list->PushBack(SlotLocal{type, location});
		return location;
	}

	void CompilationContext::ReleaseLocalList(SlotLocalTable::ReleaseList& list, bool emit)
	{
		GetUnitState().ReleaseLocals(list, emit ? &Generator() : nullptr);
		list.Clear();
	}

	void CompilationContext::MarkInitialized(const LocalLocation& location) { GetUnitState().MarkInitialized(location); }

	LocalLocation CompilationContext::GetSharedLocalLocation(const LocalLocation& location) const
	{
		if (IsFinalizer())
			for (const UnitCompileDriverRecord::SharedLocal& shared : m_pDriver->vSharedLocals)
				if (shared.location == location)
					return shared.shared;
		return location;
	}

	LocalLocation CompilationContext::MakeSlotLocal(const CommandSlotKey& key, SlotSide side, const LocalVariableType& type, bool initialise)
	{
		std::uint8_t lifetime = LIFETIME_PATH;
		std::uint8_t targetSlot = 0;
		if (key.command->IsConst())
		{
			lifetime = LIFETIME_CALL;
			if (m_pCallTable && m_pCallTable->pRecord)
			{
				const auto& forwarded = side == SlotSide::Attribute ? m_pCallTable->pRecord->vForwardedAttributes : m_pCallTable->pRecord->vForwardedReturns;
				for (const ForwardedSlot& entry : forwarded)
					if (entry.key == key)
					{
						lifetime = LIFETIME_NONE;
						targetSlot = entry.targetSlot;
						break;
					}
			}
		}
		const LocalLocation location = AllocateLocal(type, lifetime, initialise);
		if (lifetime == LIFETIME_NONE)
		{
			const PendingInitSource source = side == SlotSide::Return ? PendingInitSource{key.command, key.slot, 0xFF} : PendingInitSource{};
			SlotLocalTable& table = m_pPathRecord ? m_pPathRecord->table : GetUnitState().GetSlotLocals();
			table.AddPendingInit(CommandSlotKey{&GetCommand(), targetSlot}, source, type, location);
		}
		return location;
	}

	std::optional<SlotLocal> CompilationContext::MakeValueSlotLocal(const CommandSlotKey& key, bool force, bool initialise)
	{
		if (!force && !IsReturnSlotUsed(key))
			return std::nullopt;
		const core::TypeId type = key.command->GetDeclaration(false).GetReturn(key.slot).type;
		const LocalVariableType local(type, IsReturnStoredAsRef(key) ? LocalVariableKind::Reference : LocalVariableKind::Value);
		return SlotLocal{local, MakeSlotLocal(key, SlotSide::Return, local, initialise)};
	}

	std::optional<SlotLocal> CompilationContext::MakeQwordSlotLocal(const CommandSlotKey& key, bool force, bool initialise)
	{
		if (!force && !IsDelegateSlotUsed(key))
			return std::nullopt;
		const LocalVariableType local = LocalVariableType::MakeQword();
		return SlotLocal{local, AllocateLocal(local, key.command->IsConst() ? LIFETIME_CALL : LIFETIME_PATH, initialise)};
	}

	LocalLocation CompilationContext::MakeValueSlotLocal(std::uint8_t slot, bool force, bool initialise)
	{
		const std::optional<SlotLocal> made = MakeValueSlotLocal(CommandSlotKey{&GetCommand(), slot}, force, initialise);
		return made ? made->location : LocalLocation();
	}

	LocalLocation CompilationContext::MakeQwordSlotLocal(std::uint8_t slot, bool force, bool initialise)
	{
		const std::optional<SlotLocal> made = MakeQwordSlotLocal(CommandSlotKey{&GetCommand(), slot}, force, initialise);
		return made ? made->location : LocalLocation();
	}

	namespace
	{
		template <class Find>
		LocalLocation lookupCompileSlotLocal(const CompilationContext& context, Find find)
		{
			if (const auto* conditional = context.GetConditionalTable())
				if (const LocalLocation found = find(conditional->table))
					return found;
			// Every enclosing path is asked: the value may come from before the scope opened.
			for (CompilationPathRecord* record = context.GetPathRecord(); record; record = record->pParent)
			{
				if (record->pSharedTable)
					if (const LocalLocation found = find(*record->pSharedTable))
						return found;
				if (const LocalLocation found = find(record->table))
					return found;
			}
			return find(context.GetUnitState().GetSlotLocals());
		}
	}

	LocalLocation CompilationContext::LookupValueSlotLocal(const CommandSlotKey& key) const noexcept
	{
		return lookupCompileSlotLocal(*this, [&](const SlotLocalTable& table) { return table.FindValueSlotLocal(key); });
	}

	LocalLocation CompilationContext::LookupQwordSlotLocal(const CommandSlotKey& key) const noexcept
	{
		return lookupCompileSlotLocal(*this, [&](const SlotLocalTable& table) { return table.FindQwordSlotLocal(key); });
	}

	SlotLocal CompilationContext::MakeAttributeLocal(const CommandSlotKey& key, bool asValue, bool initialise)
	{
		const CompilationContext keyContext(*this, *key.command, true);
		LocalVariableType type = keyContext.GetLocalAttributeType(key.slot);
		if (asValue)
			type.kind = LocalVariableKind::Value;
		return SlotLocal{type, MakeSlotLocal(key, SlotSide::Attribute, type, initialise)};
	}

	SlotLocal CompilationContext::MakeAttributeLocal(std::uint8_t slot, bool asValue, bool initialise)
	{
		return MakeAttributeLocal(CommandSlotKey{&GetCommand(), slot}, asValue, initialise);
	}

	void CompilationContext::EnterValueSlotLocal(const CommandSlotKey& key, const SlotLocal& local) { InnermostTable().AddValueSlotLocal(key, local, 0); }

	void CompilationContext::EnterQwordSlotLocal(const CommandSlotKey& key, const SlotLocal& local) { InnermostTable().AddQwordSlotLocal(key, local, 0); }

	LocalLocation CompilationContext::QueryReturnLocalLocation(std::uint8_t slot) const
	{
		if (!m_pCallTable)
			return LocalLocation();
		const auto found = m_pCallTable->mCommandStates.find(&GetCommand());
		if (found == m_pCallTable->mCommandStates.end())
			return LocalLocation();
		for (const auto& [returnSlot, location] : found->second.vReturnLocals)
			if (returnSlot == slot)
				return location;
		return LocalLocation();
	}

	void CompilationContext::ReleaseCommandSlotLocals(const CommandCompilationRecord& record, bool noDestroy)
	{
		ReleaseSlotLocalKeys(ScopeReleaseKeysView{record.vValueKeys, record.vQwordKeys}, record.expectedVisits, noDestroy);
	}

	void CompilationContext::ReleaseSlotLocalKeys(const ScopeReleaseKeys& keys, std::uint8_t expectedVisits, bool noDestroy)
	{
		ReleaseSlotLocalKeys(ScopeReleaseKeysView{keys.vValueKeys, keys.vQwordKeys}, expectedVisits, noDestroy);
	}

	void CompilationContext::ReleaseSlotLocalKeys(const ScopeReleaseKeysView& keys, std::uint8_t expectedVisits, bool noDestroy)
	{
		// A constant command is never counted: each of its compiles is its last.
		const RuntimeCommand& command = GetCommand();
		const bool releaseAll = command.IsConst() || GetUnitState().GetVisitCount(command) == expectedVisits;
		const std::uint8_t argument = noDestroy ? 0 : 1;
		const auto resolve = [&](const sys::Vector<ConsumedSlotKey, std::uint8_t>& keys, bool value) {
			for (std::uint8_t i = keys.Size(); i-- > 0;)
			{
				const ConsumedSlotKey& consumed = keys[i];
				if (consumed.keep && !releaseAll)
					continue;
				const auto resolveIn = [&](SlotLocalTable& table) {
					return value ? table.ResolveValue(consumed.key, argument) : table.ResolveQword(consumed.key, argument);
				};
				bool resolved = false;
				for (CompilationPathRecord* path = m_pPathRecord; path && !resolved; path = path->pParent)
					resolved = (path->pSharedTable && resolveIn(*path->pSharedTable)) || resolveIn(path->table);
				if (!resolved)
					resolveIn(GetUnitState().GetSlotLocals());
			}
		};
		resolve(keys.values, true);
		resolve(keys.qwords, false);
	}

	void CompilationContext::ResolveSlotLocalEntry(const SlotLocalTable::HookEntry& entry, bool final, bool argument)
	{
		const auto [type, location] = std::visit(
			[](const auto& value) { return std::pair<LocalVariableType, LocalLocation>(value.type, value.location); }, entry);
		if (final)
			GetUnitState().ReleaseLocal(location, type, argument ? &Generator() : nullptr);
		else
			type.WriteDestroyIfNeeded(Generator(), location);
	}

	void CompilationContext::RecordMethodVariable(std::uint32_t variable, const SlotLocal& local)
	{
		CompilationUnitState& state = GetUnitState();
		if (impl::testCompileUnitMask(state.GetRecord().recordedVariables, variable))
			state.RecordVariableLocal(local.type, local.location);
	}

	// Usage of slots

	const CommandEvaluationRecord* CompilationContext::FindEvaluationRecord(const RuntimeCommand& command) const
	{
		if (!m_pCallTable)
			return nullptr;
		const auto found = m_pCallTable->mCommandStates.find(&command);
		return found == m_pCallTable->mCommandStates.end() ? nullptr : found->second.pRecord;
	}

	CommandEvaluationState& CompilationContext::GetEvaluationState(const RuntimeCommand& command) const
	{
		if (!m_pCallTable)
			throw std::out_of_range(sys::format("Command {} is evaluated outside a call.", command.GetID()));
		return m_pCallTable->mCommandStates.at(&command);
	}

	namespace
	{
		bool isCompileCallCommand(const RuntimeCommand& command) noexcept { return !command.IsConst() || command.GetTargetType() == 7; }

		// The use of a return slot, none when the command's lists do not hold it.
		std::optional<std::uint8_t> findCompileReturnUsage(const CommandCompilationRecord* record, const CommandEvaluationRecord* evaluation,
			std::uint8_t slot)
		{
			if (record)
			{
				if (!record->returnUsage.Contains(slot))
					return std::nullopt;
				return record->returnUsage.GetState(slot);
			}
			if (evaluation)
				for (const SlotStateList::Entry& entry : evaluation->vReturnSlots)
					if (entry.first == slot)
						return entry.second;
			return std::nullopt;
		}
	}

	std::optional<std::uint8_t> CompilationContext::GetReturnUsage(const CommandSlotKey& key) const
	{
		const bool call = isCompileCallCommand(*key.command);
		if (call)
			return findCompileReturnUsage(&GetCommandRecord(*key.command), nullptr, key.slot);
		if (const CommandEvaluationRecord* evaluation = FindEvaluationRecord(*key.command))
			return findCompileReturnUsage(nullptr, evaluation, key.slot);
		// Inside its own call a constant command that stores its returns finds them in its own record.
		const auto own = GetDriver().mCommandRecords.find(key.command);
		if (own != GetDriver().mCommandRecords.end() && own->second.returnUsage.Contains(key.slot))
			return own->second.returnUsage.GetState(key.slot);
		return std::nullopt;
	}

	bool CompilationContext::IsReturnSlotUsed(const CommandSlotKey& key) const { return GetReturnUsage(key).has_value(); }

	bool CompilationContext::IsDelegateSlotUsed(const CommandSlotKey& key) const
	{
		if (isCompileCallCommand(*key.command))
			return GetCommandRecord(*key.command).vUsedDelegates.Contains(key.slot);
		const CommandEvaluationRecord* evaluation = FindEvaluationRecord(*key.command);
		return evaluation && evaluation->vDelegateSlots.Contains(key.slot);
	}

	bool CompilationContext::IsReturnUsed(std::uint8_t slot) const { return IsReturnSlotUsed(CommandSlotKey{&GetCommand(), slot}); }

	bool CompilationContext::IsReturnUsedAsRef(std::uint8_t slot) const
	{
		return GetReturnUsage(CommandSlotKey{&GetCommand(), slot}) == SlotStateList::USED_BY_REF;
	}

	bool CompilationContext::IsAnyReturnUsed() const
	{
		if (isCompileCallCommand(GetCommand()))
			return GetCommandRecord(GetCommand()).returnUsage.AnyUsed();
		if (const CommandEvaluationRecord* evaluation = FindEvaluationRecord(GetCommand()))
			for (const SlotStateList::Entry& entry : evaluation->vReturnSlots)
				if (entry.second != SlotStateList::UNUSED)
					return true;
		return false;
	}
}
