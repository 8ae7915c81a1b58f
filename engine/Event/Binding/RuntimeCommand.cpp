#include "engine/Event/Binding/RuntimeCommand.h"

#include "engine/Core/Hash.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Errors.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/SharedPtr.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		constexpr std::uint32_t COMMAND_STORAGE_CHECK = 0x04BC2181;
		constexpr std::uint32_t NO_INDEX = 0xFFFFFFFFu;

		// Every count read from a block is bounded by the bytes left: each
		// element takes at least one, so a damaged count cannot reserve more
		// than the block could hold.
		std::uint32_t readBoundedCount(file::InFileStream& stream, const char* what)
		{
			const std::uint32_t count = stream.ReadUInt();
			if (count > stream.GetSize() - stream.GetPosition())
				impl::refuseBlockData(sys::format("{} {} run past the end of the block", count, what));
			return count;
		}

		// The size of a kind that has a creator; none for a kind that is only
		// built in place (a fused kind) or was declared without one.
		std::optional<std::uint64_t> commandDataSize(const CommandDataDeclaration& declaration)
		{
			try
			{
				return CommandDataRegistry::CreateData(declaration)->SizeOf();
			}
			catch (const std::out_of_range&)
			{
				return std::nullopt;
			}
		}

		// The size of the largest command data kind, rounded up to the buffer's alignment.
		std::uint64_t largestCommandDataSize()
		{
			std::uint64_t largest = 0;
			for (const auto& [name, declaration] : CommandDataRegistry::GetRegisteredDeclarations())
				largest = std::max(largest, commandDataSize(declaration.get()).value_or(0));
			return (largest + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
		}

		template <class T, class Table>
		const T* tableRun(const Table& table, std::uint32_t start, std::uint8_t count, const char* what)
		{
			if (count == 0)
				return nullptr;
			if (start > table.Size() || table.Size() - start < count)
				impl::refuseBlockData(sys::format("{} {} from {} lie outside the {} of the table", count, what, start, table.Size()));
			return table.Data() + start;
		}
	}

	// Targets

	std::uint32_t RuntimeTarget::GetID() const noexcept { return command->GetID(); }

	RuntimeTarget RuntimeTarget::ToSourceTarget() const { return {command, command->GetSourceReturnSlot(slot), 0xFF}; }

	std::uint64_t hashCommandSlot(const RuntimeCommand* command, std::uint8_t slot) noexcept
	{
		std::uint64_t seed = 0;
		sys::hashCombine(seed, core::hashBytes(&command, sizeof(command)));
		sys::hashCombine(seed, core::hashBytes(&slot, sizeof(slot)));
		return seed;
	}

	// Storage

	RuntimeCommandStorage::RuntimeCommandStorage() noexcept = default;

	// Delegating: once the empty storage exists, a refusal part-way runs the
	// destructor, which deletes the values and command data placed so far.
	RuntimeCommandStorage::RuntimeCommandStorage(file::InFileStream& stream) : RuntimeCommandStorage()
	{
		if (stream.IsDebug())
			stream.ReadCustomValueCheck(COMMAND_STORAGE_CHECK);
		const std::uint32_t reserve = stream.ReadUInt();
		if (reserve != 0)
		{
			if (reserve > stream.GetSize() - stream.GetPosition())
				impl::refuseBlockData(sys::format("a value stack of {} bytes is larger than the block", reserve));
			values.Reserve(reserve);
			impl::readStackVariables(stream, vValueTable, *this, reserve);
			impl::readAttributeValueViews(stream, vValueViews, *this);
		}
		else
			vValueViews.Resize(readBoundedCount(stream, "value views"));

		vTargets.Resize(readBoundedCount(stream, "targets"));

		dataBufferSize = stream.ReadUInt();
		const std::uint32_t dataCount = readBoundedCount(stream, "command data");
		// Without data no buffer is taken, whatever size the block states; with
		// data it holds no more than each datum at an aligned place of its own.
		if (dataCount != 0 && dataBufferSize > std::uint64_t(dataCount) * largestCommandDataSize())
			impl::refuseBlockData(sys::format("a command data buffer of {} bytes is larger than {} data can take", dataBufferSize, dataCount));
		if (dataCount != 0 && dataBufferSize != 0)
			pDataBuffer = std::make_unique<std::max_align_t[]>((dataBufferSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
		vCommandData.Reserve(dataCount);
		for (std::uint32_t i = 0; i < dataCount; ++i)
		{
			const std::uint32_t offset = stream.ReadUInt();
			const std::u16string name = stream.ReadWideString();
			const CommandDataDeclaration* found = CommandDataRegistry::TryGetDeclaration(name);
			if (!found)
				impl::refuseBlockData(sys::format("command data {} is of the unknown kind '{}'", i, sys::toUtf8(name)));
			const CommandDataDeclaration& declaration = *found;
			// The size comes from a probe of the kind; the buffer must hold it
			// at an aligned offset that no other data took.
			const std::optional<std::uint64_t> size = commandDataSize(declaration);
			if (!size)
				impl::refuseBlockData(sys::format("command data {} is of the kind '{}', which is built only in place", i, sys::toUtf8(name)));
			if (offset % alignof(std::max_align_t) != 0 || std::uint64_t(offset) + *size > dataBufferSize
				|| std::find(m_vDataOffsets.begin(), m_vDataOffsets.end(), offset) != m_vDataOffsets.end())
				impl::refuseBlockData(sys::format("command data {} at {} does not fit the {}-byte buffer", i, offset, dataBufferSize));
			char* place = reinterpret_cast<char*>(pDataBuffer.get()) + offset;
			BaseCommandData& data = CommandDataRegistry::EmplaceData(declaration, place);
			vCommandData.EmplaceBack(&data);
			m_vDataOffsets.push_back(offset);
			impl::readCommandDataValues(data, declaration, stream);
		}
	}

	RuntimeCommandStorage::~RuntimeCommandStorage()
	{
		for (std::uint32_t i = vValueTable.Size(); i-- > 0;)
			values.DeleteVariable(core::StackVariableType{vValueTable[i].type, vValueTable[i].data});
		for (BaseCommandData* data : vCommandData)
			std::destroy_at(data);
	}

	const BaseCommandData* RuntimeCommandStorage::FindCommandData(std::uint32_t offset) const noexcept
	{
		const auto found = std::find(m_vDataOffsets.begin(), m_vDataOffsets.end(), offset);
		return found == m_vDataOffsets.end() ? nullptr : vCommandData[static_cast<std::uint32_t>(found - m_vDataOffsets.begin())];
	}

	void RuntimeCommandStorage::CheckTargetTable(file::InFileStream& stream) const
	{
		if (stream.IsDebug())
			stream.ReadCustomValueCheck(vTargets.Size());
	}

	std::uint32_t RuntimeCommandStorage::ReadTargetIndex(file::InFileStream& stream) { return stream.ReadUInt(); }

	void RuntimeCommandStorage::ReadTarget(file::InFileStream& stream, RuntimeTarget& target, const RuntimeCommand* command)
	{
		if (!command)
			impl::refuseBlockData("a target names a command outside its unit");
		target.command = command;
		target.slot = stream.ReadByte();
		target.secondSlot = stream.ReadByte();
	}

	void impl::readStackVariables(file::InFileStream& stream, sys::Vector<RuntimeCommandStorage::ValueEntry, std::uint32_t>& list,
		RuntimeCommandStorage& unit, std::uint32_t reserve)
	{
		const std::uint32_t count = readBoundedCount(stream, "values");
		list.Clear();
		list.Reserve(count);
		// The places taken so far, by offset: a value written over another
		// one would leave that one's destruction working on broken bytes.
		std::map<std::uint32_t, std::uint64_t> taken;
		for (std::uint32_t i = 0; i < count; ++i)
		{
			const core::Variable value = core::VariableBinaryIO::FromFileWithTypeBinary(stream);
			const auto data = stream.ReadValue<core::StackVariableData>();
			const core::TypeId type = value.GetTypeId();
			const std::uint64_t end = std::uint64_t(data.m_offset) + type.SizeOf();
			// A type without bytes (the empty type) has nothing to place on a stack.
			if (type.SizeOf() == 0 || end > reserve || data.m_size < type.SizeOf())
				impl::refuseBlockData(sys::format("value {} at {} lies outside its value stack of {} bytes", i, data.m_offset, reserve));
			const std::uint8_t alignment = core::impl::valueAlignment(type);
			if (alignment > 1 && data.m_offset % alignment != 0)
				impl::refuseBlockData(sys::format("value {} at {} is not aligned for its type", i, data.m_offset));
			const auto next = taken.lower_bound(data.m_offset);
			const bool overlapsNext = next != taken.end() && next->first < end;
			const bool overlapsPrevious = next != taken.begin() && std::prev(next)->second > data.m_offset;
			if (overlapsNext || overlapsPrevious)
				impl::refuseBlockData(sys::format("value {} at {} overlaps another value of its stack", i, data.m_offset));
			taken.emplace(data.m_offset, end);
			unit.values.AddVariable(value.ToView(), data);
			list.EmplaceBack(RuntimeCommandStorage::ValueEntry{type, data});
		}
	}

	void impl::readAttributeValueViews(file::InFileStream& stream, sys::Vector<core::ConstVariableView, std::uint32_t>& list,
		const RuntimeCommandStorage& unit)
	{
		const std::uint32_t count = readBoundedCount(stream, "value views");
		list.Clear();
		list.Reserve(count);
		for (std::uint32_t i = 0; i < count; ++i)
		{
			if (!stream.ReadBool())
			{
				list.EmplaceBack();
				continue;
			}
			const std::uint32_t position = stream.ReadUInt();
			const auto type = stream.ReadValue<core::TypeId>();
			// Another kind read in a value's place would take its bytes for what they are not.
			const bool onValue = std::any_of(unit.vValueTable.begin(), unit.vValueTable.end(), [&](const RuntimeCommandStorage::ValueEntry& entry) {
				return entry.data.m_offset == position && entry.type.GetDispatchKey() == type.GetDispatchKey() && entry.type.GetId() == type.GetId();
			});
			if (!onValue)
				impl::refuseBlockData(sys::format("value view {} at {} of type {} names no value of its stack", i, position, type.AsInt()));
			list.EmplaceBack(unit.values.GetVariable(type, position));
		}
	}

	template <class T>
	const T* RuntimeCommandDeserializationContext::ReadTargets(const sys::Vector<T, std::uint32_t>& table, std::uint8_t& count, const char* field)
	{
		count = stream.ReadByte();
		if (count == 0)
			return nullptr;
		const std::uint32_t start = stream.ReadUInt();
		return tableRun<T>(table, start, count, field);
	}

	template const RuntimeTarget* RuntimeCommandDeserializationContext::ReadTargets(const sys::Vector<RuntimeTarget, std::uint32_t>&, std::uint8_t&,
		const char*);
	template const core::ConstVariableView* RuntimeCommandDeserializationContext::ReadTargets(
		const sys::Vector<core::ConstVariableView, std::uint32_t>&, std::uint8_t&, const char*);

	// Commands

	struct RuntimeCommand::DirectLinks
	{
		Links links;
		std::u16string name;
	};

	RuntimeCommand::RuntimeCommand(RuntimeCommandDeserializationContext& context)
	{
		file::InFileStream& stream = context.stream;
		RuntimeCommandStorage& storage = context.storage;
		const std::uint32_t targetDeclaration = stream.ReadUInt();
		const std::uint32_t declaration = stream.ReadUInt();
		if (targetDeclaration >= storage.vDeclarations.Size() || declaration >= storage.vDeclarations.Size())
			impl::refuseBlockData(sys::format("a command names declarations {} and {} of {}", targetDeclaration, declaration,
				storage.vDeclarations.Size()));
		m_pTargetDeclaration = &storage.vDeclarations[targetDeclaration];
		m_pDeclaration = &storage.vDeclarations[declaration];
		m_wildcardType = stream.ReadValue<core::TypeId>();
		if (stream.ReadBool())
		{
			const std::u16string block = stream.ReadWideString();
			const std::u16string scope = stream.ReadWideString();
			const std::u16string name = stream.ReadWideString();
			try
			{
				m_pEntry = Registry::GetEntry(FullScope{block, scope}, name);
			}
			catch (const std::out_of_range&)
			{
				// The lookup left the scope's block for its parent, and the block is not registered.
				impl::refuseBlockData(sys::format("a command names the entry '{}' of the unknown block '{}'", sys::toUtf8(name), sys::toUtf8(block)));
			}
			if (m_pEntry)
			{
				sys::RefCounter<RegistryEntry>::AddRef(m_pEntry);
				m_ownsEntryReference = true;
			}
		}
		const std::uint32_t dataOffset = stream.ReadUInt();
		if (dataOffset != NO_INDEX)
		{
			m_pData = storage.FindCommandData(dataOffset);
			if (!m_pData)
				impl::refuseBlockData(sys::format("a command names command data at {}, where none was built", dataOffset));
		}
		m_repeatCount = stream.ReadByte();
		m_targetType = stream.ReadByte();
		m_intrinsicType = stream.ReadByte();
		m_trivial = stream.ReadBool();
		m_furtherByte = stream.ReadByte();
		m_wildcardReference = stream.ReadBool();
		m_instanceAttribute = stream.ReadBool();
		m_checkNullCall = stream.ReadBool();
		m_checkReturn = stream.ReadBool();
		m_checkReturnSequence = stream.ReadBool();
		m_pinnedCall = stream.ReadBool();
		m_alwaysPromote = stream.ReadBool();
		m_owningContainerKind = stream.ReadByte();
		m_id = stream.ReadUInt();
		m_sourceUID = stream.ReadUInt();
		m_owningContainerId = stream.ReadInt();
		m_brokenAttributes = static_cast<std::uint32_t>(stream.ReadBitSet32().to_ulong());
		m_brokenReturns = static_cast<std::uint32_t>(stream.ReadBitSet32().to_ulong());
		m_canYield = stream.ReadBool();

		m_pFirstValues = context.ReadTargets(storage.vValueViews, m_numFirstValues, "attribute values");
		m_pSecondValues = context.ReadTargets(storage.vValueViews, m_numSecondValues, "attribute values");
		m_pOutputTargets = context.ReadTargets(storage.vTargets, m_numOutputTargets, "output targets");
		m_pReturnTargets = context.ReadTargets(storage.vTargets, m_numReturnTargets, "return targets");
		m_pDelegateTargets = context.ReadTargets(storage.vTargets, m_numDelegateTargets, "delegate targets");
	}

	RuntimeCommand::RuntimeCommand(Flags flags) noexcept
		: m_intrinsicType(flags.isIntrinsic ? 0 : 1), m_wildcardReference(flags.isWildcardReference), m_checkNullCall(flags.checkNullCall),
		  m_checkReturn(flags.checkReturn), m_pinnedCall(flags.pinnedCall), m_canYield(flags.canYield)
	{
		m_trivial = flags.isTrivial ? 1 : 0;
		m_instanceAttribute = flags.instanceAttribute ? 1 : 0;
	}

	RuntimeCommand::RuntimeCommand(Flags flags, std::u16string name, std::uint32_t sourceUID, std::int32_t owningContainer)
		: RuntimeCommand(flags)
	{
		m_pDirect = std::make_unique<DirectLinks>();
		m_pDirect->name = std::move(name);
		m_sourceUID = sourceUID;
		m_owningContainerId = owningContainer;
	}

	RuntimeCommand::RuntimeCommand(RuntimeCommand&& other) noexcept
		: m_pTargetDeclaration(other.m_pTargetDeclaration), m_pDeclaration(other.m_pDeclaration), m_pEntry(other.m_pEntry),
		  m_pOutputTargets(other.m_pOutputTargets), m_pReturnTargets(other.m_pReturnTargets), m_pDelegateTargets(other.m_pDelegateTargets),
		  m_pFirstValues(other.m_pFirstValues), m_pSecondValues(other.m_pSecondValues), m_pData(other.m_pData),
		  m_numOutputTargets(other.m_numOutputTargets), m_numReturnTargets(other.m_numReturnTargets),
		  m_numDelegateTargets(other.m_numDelegateTargets), m_numFirstValues(other.m_numFirstValues), m_numSecondValues(other.m_numSecondValues),
		  m_repeatCount(other.m_repeatCount), m_targetType(other.m_targetType), m_intrinsicType(other.m_intrinsicType), m_trivial(other.m_trivial),
		  m_furtherByte(other.m_furtherByte), m_wildcardReference(other.m_wildcardReference), m_instanceAttribute(other.m_instanceAttribute),
		  m_checkNullCall(other.m_checkNullCall), m_checkReturn(other.m_checkReturn), m_checkReturnSequence(other.m_checkReturnSequence),
		  m_pinnedCall(other.m_pinnedCall), m_alwaysPromote(other.m_alwaysPromote), m_canYield(other.m_canYield),
		  m_owningContainerKind(other.m_owningContainerKind), m_ownsEntryReference(std::exchange(other.m_ownsEntryReference, false)),
		  m_id(other.m_id), m_sourceUID(other.m_sourceUID), m_owningContainerId(other.m_owningContainerId),
		  m_brokenAttributes(other.m_brokenAttributes), m_brokenReturns(other.m_brokenReturns), m_wildcardType(other.m_wildcardType),
		  m_pDirect(std::move(other.m_pDirect))
	{
		// Moving the direct links keeps their vectors' buffers, so the views stay valid.
	}

	RuntimeCommand::~RuntimeCommand()
	{
		if (m_ownsEntryReference)
			sys::RefCounter<RegistryEntry>::Release(m_pEntry);
	}

	void RuntimeCommand::SetLinks(Links links)
	{
		if (!m_pDirect)
			m_pDirect = std::make_unique<DirectLinks>();
		if (m_ownsEntryReference)
			sys::RefCounter<RegistryEntry>::Release(m_pEntry);
		m_ownsEntryReference = false;
		Links& kept = m_pDirect->links;
		kept = std::move(links);
		m_id = kept.id;
		m_pEntry = kept.entry;
		m_pData = kept.data;
		m_pDeclaration = kept.declaration;
		m_pTargetDeclaration = kept.fullDeclaration;
		m_wildcardType = kept.wildcardType;
		m_targetType = kept.targetType;
		m_brokenAttributes = kept.brokenAttributes;
		m_pFirstValues = kept.vFullAttributeValues.data();
		m_numFirstValues = static_cast<std::uint8_t>(kept.vFullAttributeValues.size());
		m_pSecondValues = kept.vAttributeValues.data();
		m_numSecondValues = static_cast<std::uint8_t>(kept.vAttributeValues.size());
		m_pReturnTargets = kept.vReturnTargets.data();
		m_numReturnTargets = static_cast<std::uint8_t>(kept.vReturnTargets.size());
		m_pOutputTargets = kept.vOutputTargets.data();
		m_numOutputTargets = static_cast<std::uint8_t>(kept.vOutputTargets.size());
		m_brokenReturns = kept.brokenReturns;
		m_pDelegateTargets = kept.vDelegateTargets.data();
		m_numDelegateTargets = static_cast<std::uint8_t>(kept.vDelegateTargets.size());
	}

	RuntimeInputTarget RuntimeCommand::GetOutputTarget(std::uint8_t slot) const
	{
		if (slot >= m_numOutputTargets)
			sys::throwOutOfRange(slot, m_numOutputTargets);
		return m_pOutputTargets[slot];
	}

	RuntimeDelegateOutTarget RuntimeCommand::GetDelegateTarget(std::uint8_t slot) const
	{
		if (slot >= m_numDelegateTargets)
			sys::throwOutOfRange(slot, m_numDelegateTargets);
		return m_pDelegateTargets[slot];
	}

	core::ConstVariableView RuntimeCommand::GetAttributeValue(std::uint8_t slot, bool first) const
	{
		const std::uint8_t count = first ? m_numFirstValues : m_numSecondValues;
		if (slot >= count)
			sys::throwOutOfRange(slot, count);
		return (first ? m_pFirstValues : m_pSecondValues)[slot];
	}

	sys::WStringView RuntimeCommand::GetName() const noexcept
	{
		// A directly built node may carry a name of its own.
		if (m_pDirect && !m_pDirect->name.empty())
			return m_pDirect->name;
		if (m_pEntry)
			return m_pEntry->GetName();
		return u"<EXCLUDED>";
	}

	bool RuntimeCommand::IsConst() const noexcept
	{
		// A directly built node without declaration cannot tell; it is not constant.
		return m_numOutputTargets == 0 && m_pTargetDeclaration && m_pTargetDeclaration->GetNumInputs() == 0;
	}

	bool RuntimeCommand::IsReturnCheckUsed() const noexcept
	{
		return (m_numOutputTargets > 0 && m_pOutputTargets[0].command) || (m_numOutputTargets > 1 && m_pOutputTargets[1].command);
	}

	// The masks cover the first 32 slots; a pin past them is never broken
	// (nodes with many pins, such as selections, ask about every slot).
	bool RuntimeCommand::IsAttributeBroken(std::uint8_t slot) const
	{
		if (slot >= 32)
			return false;
		return (m_brokenAttributes >> slot) & 1u;
	}

	bool RuntimeCommand::IsReturnBroken(std::uint8_t slot) const
	{
		if (slot >= 32)
			return false;
		return (m_brokenReturns >> slot) & 1u;
	}

	std::uint8_t RuntimeCommand::GetNumBrokenAttributes() const noexcept { return static_cast<std::uint8_t>(std::popcount(m_brokenAttributes)); }

	std::uint8_t RuntimeCommand::GetSourceAttributeSlot(std::uint8_t slot) const
	{
		return GetDeclaration(false).GetAttribute(slot).GetSourceSlot(slot);
	}

	std::uint8_t RuntimeCommand::GetSourceReturnSlot(std::uint8_t slot) const { return GetDeclaration(false).GetReturn(slot).GetSourceSlot(slot); }

	std::uint8_t RuntimeCommand::GetTargetAttributeSlot(std::uint8_t slot) const
	{
		unsigned target = slot;
		const RuntimeDeclaration& full = GetDeclaration(true);
		for (std::uint8_t below = 0; below < slot && below < full.GetNumAttributes(); ++below)
			if (const std::uint8_t pins = full.GetAttribute(below).brokenPinCount; pins > 0 && IsAttributeBroken(below))
				target += pins - 1u;
		return static_cast<std::uint8_t>(target);
	}

	ScopedCommandType RuntimeCommand::GetScopedType() const { return m_pEntry->CheckScopedCommand(*this); }
	bool RuntimeCommand::IsScoped() const { return m_pEntry && GetScopedType() != ScopedCommandType::None; }
	bool RuntimeCommand::IsMultiplex() const { return m_pEntry && static_cast<std::uint8_t>(GetScopedType()) == 3; }

	bool RuntimeCommand::IsConditionalAttributeSlot(std::uint8_t slot) const { return m_pEntry->CheckIsConditionalAttributeSlot({this, slot}); }
	bool RuntimeCommand::IsConditionalOutputSlot(std::uint8_t slot) const { return m_pEntry->CheckIsConditionalOutputSlot({this, slot}); }
	bool RuntimeCommand::IsParallelOutputSlot(std::uint8_t slot) const { return m_pEntry->CheckIsParallelOutputSlot({this, slot}); }
	bool RuntimeCommand::IsScopedOutputSlot(std::uint8_t slot) const { return m_pEntry->CheckIsScopedOutputSlot({this, slot}); }

	void RuntimeCommand::CheckIsValid(ValidityContext& context) const
	{
		if (m_pEntry)
			m_pEntry->CheckIsValidAt(context);
	}
}
