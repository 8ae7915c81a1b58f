#include "engine/Event/Runtime/RuntimeInstance.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/EntryFrameVerifier.h"
#include "engine/Event/Bytecode/RuntimeInstanceLoading.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeMacro.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"

#include <algorithm>

namespace vl::event
{
	namespace
	{
		constexpr std::uint32_t NO_NODE = 0xFFFFFFFFu;

		// A count of records that each take at least one byte of the block.
		std::uint32_t readRecordCount(file::InFileStream& stream, std::uint32_t count, const char* what)
		{
			if (count > stream.GetSize() - stream.GetPosition())
				impl::refuseBlockData(sys::format("{} {} run past the end of the block", count, what));
			return count;
		}

		// A registered static location that unregisters itself.
		struct RegisteredOffset
		{
			explicit RegisteredOffset(std::unique_ptr<StaticVariableOffset> offset) : pOffset(std::move(offset))
			{
				SymbolRegistry::RegisterStaticVariable(*pOffset);
			}
			RegisteredOffset(RegisteredOffset&&) noexcept = default;
			~RegisteredOffset()
			{
				if (pOffset)
					SymbolRegistry::UnregisterStaticVariable(*pOffset);
			}

			std::unique_ptr<StaticVariableOffset> pOffset;
		};

		RegisteredOffset readRegisteredOffset(file::InFileStream& stream, const StaticSectionID& section)
		{
			std::u16string name = stream.ReadWideString();
			const std::uint32_t offset = stream.ReadUInt();
			return RegisteredOffset(std::make_unique<StaticVariableOffset>(section, offset, std::move(name)));
		}

		const RuntimeCommand* nodeAt(const RuntimeExecutionUnit& body, std::uint32_t index)
		{
			if (index == NO_NODE)
				return nullptr;
			if (index >= body.GetNumCommands())
				impl::refuseBlockData(sys::format("trigger node {} of a unit with {} commands", index, body.GetNumCommands()));
			return &body.GetCommand(index);
		}

		RuntimeInstance::Callable readCallable(file::InFileStream& stream)
		{
			return {std::make_unique<CallableAddress>(stream), IntermediateEntryFrame()};
		}

		template <class Map>
		auto& findMember(const Map& members, sys::WStringView name)
		{
			const auto found = members.find(name);
			if (found == members.end())
				core::impl::throwInvalidMapKey();
			return *found->second;
		}
	}

	struct RuntimeInstance::BaseData
	{
		std::vector<const char*> vTriggerEntries;
		std::vector<std::pair<std::uint8_t, TriggerCommand>> vTriggers;
		std::vector<RuntimeCustomTrigger> vCustomTriggers;
		// Read by Deserialize: the trigger entry frames (with their finalizer
		// frames) and one frame pair per custom trigger.
		TriggerEntryRecords vTriggerFrames;
		std::vector<EntryFramePair> vCustomTriggerFrames;
		std::uint8_t slotCount = 0;
		std::uint64_t rawValue = 0;
		std::unique_ptr<RuntimeExecutionUnit> pBody;
	};

	struct RuntimeInstance::LinkedData
	{
		// Destroyed last: every record points into it.
		RuntimeInstancePool pool;
		bool isFinal = false;
		bool isAbstract = false;
		bool inheritable = false;
		std::uint8_t typeDepth = 0;
		std::uint8_t nameLength = 0;
		std::unique_ptr<TypeInfoData> pTypeInfo;
		bool typeInfoRegistered = false;
		std::vector<RuntimeMethod*> vMethodTable;
		std::vector<RuntimeMethod> vMethods;
		std::vector<RuntimeMacro> vMacros;
		std::vector<const RuntimeInstanceVariable*> vExposed;
		std::vector<const RuntimeInstanceVariable*> vSpawn;
		std::vector<const RuntimeInstanceVariable*> vOwnSpawn;
		RuntimeSerializableData<RuntimeInstanceVariable> mSerializable;
		std::uint32_t popSize = 0;
		std::uint32_t thirdStorageValue = 0;
		std::vector<RuntimeStaticVariable> vStaticVariables;
		std::vector<DefaultValueOverride> vOverrides;
		std::vector<RuntimeStaticDelegate> vStaticDelegates;
		BaseData instanceData;
		std::uint8_t byteAfterInstance = 255;
		BaseData staticData;
		std::vector<std::pair<std::uint8_t, RegisteredOffset>> vStaticTriggerOffsets;
		std::vector<std::pair<core::TypeId, std::uint32_t>> vPromotedInstance;
		std::vector<std::uint32_t> vPromotedInstanceDelegates;
		std::vector<std::pair<core::TypeId, RegisteredOffset>> vPromotedStatic;
		std::vector<RegisteredOffset> vPromotedStaticDelegates;
		std::vector<Callable> vConstructors;
		std::unique_ptr<Callable> pDestructor;
		std::unique_ptr<Callable> pCleanup;
		std::unique_ptr<Callable> pStaticCleanup;
		// Read by Deserialize: one map per method, and the frames of
		// yield-marked and notify-flagged instructions.
		std::vector<EntryFrameMap> vMethodFrames;
		HandlerFrameMap mResumeFrames;
		HandlerFrameMap mHandlerFrames;
		// Filled by Link.
		std::vector<const char*> vVirtualMethods;

		~LinkedData()
		{
			if (typeInfoRegistered)
				SymbolRegistry::UnregisterTypeInfo(*pTypeInfo);
		}
	};

	RuntimeInstance::RuntimeInstance() noexcept = default;

	RuntimeInstance::~RuntimeInstance() = default;

	RuntimeInstance::RuntimeInstance(const Instance& instance, const RuntimeInstance* base, const StaticSectionID& section, file::InFileStream& stream)
		: m_pSectionID(&section), m_pBase(base), m_pInstance(&instance), m_pLinked(std::make_unique<LinkedData>())
	{
		LinkedData& linked = *m_pLinked;
		RuntimeInstancePool& pool = linked.pool;
		InstanceDeserializationContext context(stream, pool);

		linked.isFinal = stream.ReadBool();
		linked.isAbstract = stream.ReadBool();
		linked.inheritable = stream.ReadBool();
		linked.typeDepth = stream.ReadByte();
		// The chain lookups walk the bases by depth, and the class chain holds depth + 2 bytes.
		const int chainDepth = base ? base->GetTypeDepth() + 1 : 0;
		if (linked.typeDepth != chainDepth || linked.typeDepth > 253)
			impl::refuseBlockData(sys::format("a class of type depth {} below a base chain of depth {}", linked.typeDepth, chainDepth));
		m_assetUID = stream.ReadUInt64();
		pool.vCharacters = stream.ReadArray<char16_t, std::uint32_t>();
		linked.nameLength = stream.ReadByte();
		if (linked.nameLength > pool.vCharacters.Size())
			impl::refuseBlockData(sys::format("a class name of {} characters in a pool of {}", linked.nameLength, pool.vCharacters.Size()));
		m_strName.assign(pool.vCharacters.Data(), linked.nameLength);
		const std::uint32_t typeCount = readRecordCount(stream, stream.ReadUInt(), "types");
		pool.vTypes.Reserve(typeCount);
		for (std::uint32_t i = 0; i < typeCount; ++i)
			pool.vTypes.EmplaceBack(stream.ReadValue<core::TypeId>());

		// Constant values.
		const std::uint32_t reserve = stream.ReadUInt();
		if (reserve > stream.GetSize() - stream.GetPosition())
			impl::refuseBlockData(sys::format("a value stack of {} bytes is larger than the block", reserve));
		if (reserve)
			pool.values.Reserve(reserve);
		const std::uint8_t valueCount = stream.ReadByte();
		for (std::uint8_t i = 0; i < valueCount; ++i)
		{
			const core::Variable value = core::VariableBinaryIO::FromFileWithTypeBinary(stream);
			const auto data = stream.ReadValue<core::StackVariableData>();
			if (std::uint64_t(data.m_offset) + value.GetTypeId().SizeOf() > reserve || data.m_size < value.GetTypeId().SizeOf())
				impl::refuseBlockData(sys::format("class value {} at {} lies outside its value stack of {} bytes", i, data.m_offset, reserve));
			pool.values.AddVariable(value.ToView(), data);
			pool.vValueTable.EmplaceBack(core::StackVariableType{value.GetTypeId(), data});
		}

		// Tables shared with the base.
		const std::uint32_t tableSize = stream.ReadUInt();
		if (tableSize > 255 * 256)
			impl::refuseBlockData(sys::format("a method table of {} slots", tableSize));
		const std::uint8_t exposedCapacity = stream.ReadByte();
		const std::uint8_t spawnCapacity = stream.ReadByte();
		const std::uint32_t serializableReserve = readRecordCount(stream, stream.ReadUInt(), "serialisable variables");
		linked.vExposed.reserve(exposedCapacity);
		linked.vSpawn.reserve(spawnCapacity);
		linked.mSerializable.reserve(serializableReserve);
		if (base && base->m_pLinked)
		{
			linked.vMethodTable = base->m_pLinked->vMethodTable;
			linked.vExposed = base->m_pLinked->vExposed;
			linked.vSpawn = base->m_pLinked->vSpawn;
			linked.mSerializable = base->m_pLinked->mSerializable;
		}
		linked.vMethodTable.resize(tableSize, nullptr);

		// The class chain: type depth + 1, then the indices from the root down to this class.
		if (linked.inheritable)
		{
			std::u16string typeName = stream.ReadWideString();
			TypeInfoData::ClassPath path;
			path.Resize(std::size_t(linked.typeDepth) + 2, 255);
			path[0] = static_cast<std::uint8_t>(linked.typeDepth + 1);
			linked.pTypeInfo = std::make_unique<TypeInfoData>(std::move(path), std::move(typeName));
			SymbolRegistry::RegisterTypeInfo(*linked.pTypeInfo);
			linked.typeInfoRegistered = true;
		}

		const std::uint32_t localCount = readRecordCount(stream, stream.ReadUInt(), "locals");
		pool.vLocals.Reserve(localCount);
		for (std::uint32_t i = 0; i < localCount; ++i)
			pool.vLocals.EmplaceBack(context);

		const std::uint32_t methodCount = readRecordCount(stream, stream.ReadUInt(), "methods");
		linked.vMethods.reserve(methodCount);
		for (std::uint32_t i = 0; i < methodCount; ++i)
			linked.vMethods.emplace_back(context).SetOwner(this);

		const std::uint32_t macroCount = readRecordCount(stream, stream.ReadUInt(), "macros");
		linked.vMacros.reserve(macroCount);
		for (std::uint32_t i = 0; i < macroCount; ++i)
			linked.vMacros.emplace_back(context);

		const std::uint32_t variableCount = readRecordCount(stream, stream.ReadUInt(), "instance variables");
		m_vVariables.reserve(variableCount);
		for (std::uint32_t i = 0; i < variableCount; ++i)
			m_vVariables.emplace_back(context);
		linked.vOwnSpawn.reserve(stream.ReadByte());
		m_variableSize = stream.ReadUInt();
		linked.popSize = stream.ReadUInt();
		linked.thirdStorageValue = stream.ReadUInt();
		m_maxYieldingFrames = stream.ReadByte();

		const std::uint32_t staticCount = readRecordCount(stream, stream.ReadUInt(), "static variables");
		linked.vStaticVariables.reserve(staticCount);
		for (std::uint32_t i = 0; i < staticCount; ++i)
			linked.vStaticVariables.emplace_back(context, section);

		// Default-value overrides name their variable; it is looked up once the model is bound.
		std::vector<std::pair<std::u16string, core::ConstVariableView>> overrides(stream.ReadByte());
		for (auto& [name, value] : overrides)
		{
			name = stream.ReadWideString();
			value = context.ReadValue();
		}

		// Model delegates point at these records: the lists never grow once read.
		const std::uint8_t instanceDelegates = stream.ReadByte();
		m_vDelegates.reserve(instanceDelegates);
		for (std::uint8_t i = 0; i < instanceDelegates; ++i)
			m_vDelegates.emplace_back(context);
		const std::uint8_t staticDelegates = stream.ReadByte();
		linked.vStaticDelegates.reserve(staticDelegates);
		for (std::uint8_t i = 0; i < staticDelegates; ++i)
			linked.vStaticDelegates.emplace_back(context, section);

		ReadBaseData(linked.instanceData, context, section);
		linked.byteAfterInstance = stream.ReadByte();
		ReadBaseData(linked.staticData, context, section);
		for (std::size_t i = 0; i < linked.staticData.vTriggers.size(); ++i)
		{
			const std::uint8_t id = stream.ReadByte();
			linked.vStaticTriggerOffsets.emplace_back(id, readRegisteredOffset(stream, section));
		}

		const std::uint32_t promotedInstance = readRecordCount(stream, stream.ReadUInt(), "promoted variables");
		for (std::uint32_t i = 0; i < promotedInstance; ++i)
		{
			const auto type = stream.ReadValue<core::TypeId>();
			linked.vPromotedInstance.emplace_back(type, stream.ReadUInt());
		}
		const std::uint32_t promotedInstanceDelegates = readRecordCount(stream, stream.ReadUInt(), "promoted delegates");
		for (std::uint32_t i = 0; i < promotedInstanceDelegates; ++i)
			linked.vPromotedInstanceDelegates.push_back(stream.ReadUInt());
		const std::uint32_t promotedStatic = readRecordCount(stream, stream.ReadUInt(), "promoted statics");
		for (std::uint32_t i = 0; i < promotedStatic; ++i)
		{
			const auto type = stream.ReadValue<core::TypeId>();
			linked.vPromotedStatic.emplace_back(type, readRegisteredOffset(stream, section));
		}
		const std::uint32_t promotedStaticDelegates = readRecordCount(stream, stream.ReadUInt(), "promoted static delegates");
		for (std::uint32_t i = 0; i < promotedStaticDelegates; ++i)
			linked.vPromotedStaticDelegates.push_back(readRegisteredOffset(stream, section));
		// The compilers' promoted slots: the instance offset and the static location of an index.
		const std::size_t slots = std::max(linked.vPromotedInstance.size(), linked.vPromotedStatic.size());
		for (std::size_t i = 0; i < slots; ++i)
			m_vPromotedVariables.push_back({i < linked.vPromotedInstance.size() ? linked.vPromotedInstance[i].second : 0,
				i < linked.vPromotedStatic.size() ? linked.vPromotedStatic[i].second.pOffset.get() : nullptr});
		const std::size_t delegateSlots = std::max(linked.vPromotedInstanceDelegates.size(), linked.vPromotedStaticDelegates.size());
		for (std::size_t i = 0; i < delegateSlots; ++i)
			m_vPromotedDelegates.push_back({i < linked.vPromotedInstanceDelegates.size() ? linked.vPromotedInstanceDelegates[i] : 0,
				i < linked.vPromotedStaticDelegates.size() ? linked.vPromotedStaticDelegates[i].pOffset.get() : nullptr});

		if (instance.HasOwner())
		{
			m_ownerType = instance.GetOwnerTypeId();
			const std::uint8_t constructorCount = stream.ReadByte();
			linked.vConstructors.reserve(constructorCount);
			for (std::uint8_t i = 0; i < constructorCount; ++i)
				linked.vConstructors.push_back(readCallable(stream));
			linked.pDestructor = std::make_unique<Callable>(readCallable(stream));
		}
		if (stream.ReadBool())
			linked.pCleanup = std::make_unique<Callable>(readCallable(stream));
		if (stream.ReadBool())
			linked.pStaticCleanup = std::make_unique<Callable>(readCallable(stream));

		Bind();
		for (const auto& [name, value] : overrides)
			linked.vOverrides.push_back({FindVariable(name), value});
	}

	void RuntimeInstance::ReadBaseData(BaseData& data, InstanceDeserializationContext& context, const StaticSectionID& section)
	{
		file::InFileStream& stream = context.GetStream();
		data.slotCount = stream.ReadByte();
		data.rawValue = stream.ReadUInt64();
		const std::uint8_t customCount = stream.ReadByte();
		data.vCustomTriggers.reserve(customCount);
		for (std::uint8_t i = 0; i < customCount; ++i)
			data.vCustomTriggers.emplace_back(context, section);
		if (stream.ReadBool())
		{
			data.pBody = std::make_unique<RuntimeExecutionUnit>(stream);
			const std::uint8_t triggerCount = stream.ReadByte();
			for (std::uint8_t i = 0; i < triggerCount; ++i)
			{
				const std::uint8_t id = stream.ReadByte();
				TriggerCommand trigger;
				trigger.pCommand = nodeAt(*data.pBody, stream.ReadUInt());
				if (!trigger.pCommand)
					impl::refuseBlockData("a trigger without trigger node");
				trigger.name = trigger.pCommand->GetName();
				trigger.value = stream.ReadUInt();
				if (stream.ReadBool())
					trigger.pFinalizer = std::make_unique<CallableAddress>(stream);
				data.vTriggers.emplace_back(id, std::move(trigger));
			}
			for (RuntimeCustomTrigger& custom : data.vCustomTriggers)
				custom.SetTriggerNode(nodeAt(*data.pBody, stream.ReadUInt()));
		}
		data.vTriggerEntries.assign(data.slotCount, nullptr);
	}

	void RuntimeInstance::Bind()
	{
		LinkedData& linked = *m_pLinked;
		const Instance& instance = *m_pInstance;
		// Every name is looked up before anything is bound, so that a missing
		// one leaves the model as it was.
		for (const RuntimeMethod& method : linked.vMethods)
			(void)findMember(instance.GetMethods(), method.GetObjectName());
		for (const RuntimeMacro& macro : linked.vMacros)
			(void)findMember(instance.GetMacros(), macro.GetObjectName());
		for (const BaseData* data : {&linked.instanceData, &linked.staticData})
			for (const RuntimeCustomTrigger& trigger : data->vCustomTriggers)
				(void)findMember(instance.GetCustomTrigger(), trigger.GetObjectName());
		std::size_t statics = 0;
		for (const sys::Pointer<Variable>& variable : instance.GetVariables())
			statics += variable->IsStatic() ? 1 : 0;
		if (statics != linked.vStaticVariables.size() || instance.GetVariables().Size() - statics != m_vVariables.size())
			impl::refuseBlockData(sys::format("{} variable records for a class of {} variables", linked.vStaticVariables.size() + m_vVariables.size(),
				instance.GetVariables().Size()));
		for (RuntimeMethod& method : linked.vMethods)
			if (method.GetVirtualSlot() != RuntimeMethod::NO_VIRTUAL_SLOT && method.GetVirtualSlot() >= linked.vMethodTable.size())
				impl::refuseBlockData(sys::format("virtual slot {} of a table of {}", method.GetVirtualSlot(), linked.vMethodTable.size()));

		for (RuntimeMethod& method : linked.vMethods)
		{
			Method& model = findMember(instance.GetMethods(), method.GetObjectName());
			model.SetRuntime(&method);
			const auto locals = method.GetLocals();
			const auto& modelLocals = model.GetLocalVariables();
			for (std::uint8_t i = 0; i < locals.Size() && i < modelLocals.Size(); ++i)
				modelLocals[i].second->SetRuntime(&locals[i]);
			const auto overridden = model.QueryOverriddenMethod(true);
			if (overridden.HasValue() && *overridden && (*overridden)->TryGetRuntime())
			{
				const RuntimeMethod& baseMethod = *(*overridden)->TryGetRuntime();
				method.SetOverriddenMethod(&baseMethod);
				if (baseMethod.GetVirtualSlot() != RuntimeMethod::NO_VIRTUAL_SLOT && baseMethod.GetVirtualSlot() < linked.vMethodTable.size())
					linked.vMethodTable[baseMethod.GetVirtualSlot()] = &method;
			}
			else if ((method.GetMethodType() == 1 || method.GetMethodType() == 2) && method.GetVirtualSlot() != RuntimeMethod::NO_VIRTUAL_SLOT)
				linked.vMethodTable[method.GetVirtualSlot()] = &method;
		}
		for (const RuntimeMacro& macro : linked.vMacros)
			findMember(instance.GetMacros(), macro.GetObjectName()).SetRuntime(&macro);

		std::size_t nextStatic = 0;
		std::size_t nextInstance = 0;
		for (const sys::Pointer<Variable>& variable : instance.GetVariables())
		{
			if (variable->IsStatic())
			{
				variable->SetRuntime(&linked.vStaticVariables[nextStatic++]);
				continue;
			}
			const RuntimeInstanceVariable& record = m_vVariables[nextInstance++];
			variable->SetRuntime(&record);
			if (record.IsSpawnVariable())
			{
				linked.vOwnSpawn.push_back(&record);
				linked.vSpawn.push_back(&record);
			}
			if (record.IsExposed())
				linked.vExposed.push_back(&record);
			if (record.IsSerializable())
				linked.mSerializable.try_emplace(record.GetObjectName(), &record);
		}

		// Delegates go by name order.
		std::vector<Delegate*> delegates;
		for (const auto& [name, delegate] : instance.GetDelegates())
			delegates.push_back(delegate.Get());
		std::sort(delegates.begin(), delegates.end(), [](const Delegate* a, const Delegate* b) { return a->GetName() < b->GetName(); });
		std::size_t nextStaticDelegate = 0;
		std::size_t nextInstanceDelegate = 0;
		for (Delegate* delegate : delegates)
		{
			if (delegate->IsStatic() && nextStaticDelegate < linked.vStaticDelegates.size())
				delegate->SetRuntime(&linked.vStaticDelegates[nextStaticDelegate++]);
			else if (!delegate->IsStatic() && nextInstanceDelegate < m_vDelegates.size())
				delegate->SetRuntime(&m_vDelegates[nextInstanceDelegate++]);
		}

		for (const BaseData* data : {&linked.instanceData, &linked.staticData})
			for (const RuntimeCustomTrigger& trigger : data->vCustomTriggers)
				findMember(instance.GetCustomTrigger(), trigger.GetObjectName()).SetRuntime(&trigger);
	}

	// Queries

	bool RuntimeInstance::IsAbstract() const noexcept { return m_pLinked && m_pLinked->isAbstract; }
	bool RuntimeInstance::IsFinal() const noexcept { return m_pLinked && m_pLinked->isFinal; }
	std::uint8_t RuntimeInstance::GetTypeDepth() const noexcept { return m_pLinked ? m_pLinked->typeDepth : 0; }

	sys::ArrayView<const std::uint8_t, std::uint8_t> RuntimeInstance::GetTypeInfo() const noexcept
	{
		if (!m_pLinked || !m_pLinked->pTypeInfo)
			return {};
		const TypeInfoData::ClassPath& path = m_pLinked->pTypeInfo->GetClassPath();
		return {path.Data(), path.Size()};
	}

	void RuntimeInstance::ComputeTypeInformation(std::uint8_t typeIndex) noexcept
	{
		if (!m_pLinked || !m_pLinked->pTypeInfo)
			return;
		TypeInfoData& info = *m_pLinked->pTypeInfo;
		const std::uint8_t depth = m_pLinked->typeDepth;
		// A base that is not inheritable (or a record whose depth outruns its
		// base's) leaves the levels it cannot give at 255, which no cast matches.
		const TypeInfoData* baseInfo = m_pBase ? m_pBase->GetTypeInfoData() : nullptr;
		for (std::uint8_t level = 1; level <= depth; ++level)
		{
			const bool known = baseInfo && level < baseInfo->GetClassPath().Size();
			info.SetClassIndex(level, known ? baseInfo->GetClassPath()[level] : 255);
		}
		info.SetClassIndex(static_cast<std::uint8_t>(depth + 1), typeIndex);
	}

	const char* const* RuntimeInstance::GetInstanceTriggerEntries() const noexcept
	{
		return m_pLinked ? m_pLinked->instanceData.vTriggerEntries.data() : nullptr;
	}

	sys::StringView RuntimeInstance::GetDestructorName() const noexcept
	{
		if (!m_pLinked || !m_pLinked->pDestructor)
			return {};
		return m_pLinked->pDestructor->pAddress->GetAdressName();
	}

	sys::ArrayView<const RuntimeInstance::DefaultValueOverride, std::uint32_t> RuntimeInstance::GetDefaultValueOverrides() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vOverrides.data(), static_cast<std::uint32_t>(m_pLinked->vOverrides.size())};
	}

	sys::ArrayView<const RuntimeStaticDelegate, std::uint32_t> RuntimeInstance::GetStaticDelegates() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vStaticDelegates.data(), static_cast<std::uint32_t>(m_pLinked->vStaticDelegates.size())};
	}

	const TypeInfoData* RuntimeInstance::GetTypeInfoData() const noexcept { return m_pLinked ? m_pLinked->pTypeInfo.get() : nullptr; }

	bool RuntimeInstance::IsBaseOf(const RuntimeInstance& other) const noexcept
	{
		for (const RuntimeInstance* current = &other; current; current = current->m_pBase)
			if (current == this)
				return true;
		return false;
	}

	sys::ArrayView<const RuntimeMethod, std::uint32_t> RuntimeInstance::GetMethods() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vMethods.data(), static_cast<std::uint32_t>(m_pLinked->vMethods.size())};
	}

	sys::ArrayView<RuntimeMethod* const, std::uint32_t> RuntimeInstance::GetMethodTable() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vMethodTable.data(), static_cast<std::uint32_t>(m_pLinked->vMethodTable.size())};
	}

	const RuntimeMethod* RuntimeInstance::TryGetMethod(sys::WStringView name) const noexcept
	{
		for (const RuntimeInstance* current = this; current; current = current->m_pBase)
			if (current->m_pLinked)
				for (const RuntimeMethod& method : current->m_pLinked->vMethods)
					if (method.GetObjectName() == name)
						return &method;
		return nullptr;
	}

	sys::ArrayView<const RuntimeMacro, std::uint32_t> RuntimeInstance::GetMacros() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vMacros.data(), static_cast<std::uint32_t>(m_pLinked->vMacros.size())};
	}

	sys::ArrayView<const RuntimeStaticVariable, std::uint32_t> RuntimeInstance::GetStaticVariables() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vStaticVariables.data(), static_cast<std::uint32_t>(m_pLinked->vStaticVariables.size())};
	}

	sys::ArrayView<const RuntimeInstanceVariable* const, std::uint32_t> RuntimeInstance::GetSpawnVariables() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vSpawn.data(), static_cast<std::uint32_t>(m_pLinked->vSpawn.size())};
	}

	sys::ArrayView<const RuntimeInstanceVariable* const, std::uint32_t> RuntimeInstance::GetExposedVariables() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vExposed.data(), static_cast<std::uint32_t>(m_pLinked->vExposed.size())};
	}

	const RuntimeSerializableData<RuntimeInstanceVariable>& RuntimeInstance::GetSerializableVariables() const noexcept
	{
		static const RuntimeSerializableData<RuntimeInstanceVariable> none;
		return m_pLinked ? m_pLinked->mSerializable : none;
	}

	const RuntimeVariable* RuntimeInstance::FindVariable(sys::WStringView name) const noexcept
	{
		if (!m_pInstance)
			return nullptr;
		for (const sys::Pointer<Variable>& variable : m_pInstance->GetVariables())
			if (variable->GetName() == name)
				return static_cast<const RuntimeVariable*>(variable->TryGetRuntime());
		return nullptr;
	}

	const RuntimeCustomTrigger* RuntimeInstance::FindCustomTrigger(sys::WStringView name) const noexcept
	{
		if (!m_pInstance)
			return nullptr;
		const auto found = m_pInstance->GetCustomTrigger().find(name);
		return found == m_pInstance->GetCustomTrigger().end() ? nullptr : static_cast<const RuntimeCustomTrigger*>(found->second->TryGetRuntime());
	}

	const RuntimeExecutionUnit* RuntimeInstance::GetExecutionUnit(bool isStatic) const noexcept
	{
		if (!m_pLinked)
			return nullptr;
		return (isStatic ? m_pLinked->staticData : m_pLinked->instanceData).pBody.get();
	}

	sys::ArrayView<const std::pair<std::uint8_t, RuntimeInstance::TriggerCommand>, std::uint32_t> RuntimeInstance::GetTrigger(bool isStatic) const noexcept
	{
		if (!m_pLinked)
			return {};
		const auto& triggers = (isStatic ? m_pLinked->staticData : m_pLinked->instanceData).vTriggers;
		return {triggers.data(), static_cast<std::uint32_t>(triggers.size())};
	}

	sys::ArrayView<const RuntimeCustomTrigger, std::uint32_t> RuntimeInstance::GetCustomTrigger(bool isStatic) const noexcept
	{
		if (!m_pLinked)
			return {};
		const auto& triggers = (isStatic ? m_pLinked->staticData : m_pLinked->instanceData).vCustomTriggers;
		return {triggers.data(), static_cast<std::uint32_t>(triggers.size())};
	}

	const RuntimeInstance::TriggerCommand* RuntimeInstance::TryGetTriggerCommand(TriggerIdentifier id) const noexcept
	{
		for (const RuntimeInstance* current = this; current; current = current->m_pBase)
			for (const auto& [trigger, command] : current->GetTrigger(id.IsStatic()))
				if (trigger == id.first)
					return &command;
		return nullptr;
	}

	const StaticVariableOffset* RuntimeInstance::TryGetStaticTriggerOffset(TriggerIdentifier id) const noexcept
	{
		for (const RuntimeInstance* current = this; current; current = current->m_pBase)
			if (current->m_pLinked)
				for (const auto& [trigger, offset] : current->m_pLinked->vStaticTriggerOffsets)
					if (trigger == id.first)
						return offset.pOffset.get();
		return nullptr;
	}

	RuntimeMethod& RuntimeInstance::ResolveMethod(const RuntimeMethod& method) const noexcept
	{
		return *m_pLinked->vMethodTable[method.GetVirtualSlot()];
	}

	const RuntimeInstance& RuntimeInstance::FindSpawnInstance(std::uint8_t typeDepth) const noexcept
	{
		const RuntimeInstance* current = this;
		while (current->GetTypeDepth() != typeDepth)
			current = current->m_pBase;
		return *current;
	}

	const StaticVariableOffset& RuntimeInstance::GetStaticFrameIdentifierByIndex(std::uint8_t index) const noexcept
	{
		return *m_pLinked->vStaticTriggerOffsets[index].second.pOffset;
	}

	const CallableAddress* RuntimeInstance::GetCleanup() const noexcept
	{
		for (const RuntimeInstance* current = this; current; current = current->m_pBase)
			if (current->m_pLinked && current->m_pLinked->pCleanup)
				return current->m_pLinked->pCleanup->pAddress.get();
		return nullptr;
	}

	const CallableAddress* RuntimeInstance::GetStaticCleanupAddress() const noexcept
	{
		return m_pLinked && m_pLinked->pStaticCleanup ? m_pLinked->pStaticCleanup->pAddress.get() : nullptr;
	}

	// Code steps

	void RuntimeInstance::Deserialize(BytecodeDeserializeStream& stream)
	{
		LinkedData& linked = *m_pLinked;
		file::InFileStream& in = stream.GetStream();
		const std::uint32_t notifyCount = in.ReadUInt();
		const std::uint32_t yieldCount = in.ReadUInt();
		// Every counted instruction takes bytes of the code.
		if (notifyCount > in.GetSize() - in.GetPosition() || yieldCount > in.GetSize() - in.GetPosition())
			BytecodeDeserializeStream::Refuse(sys::format("{} notify-flagged and {} yield-marked instructions run past the end of the code",
				notifyCount, yieldCount));
		std::vector<const BaseInstruction*> notified;
		std::vector<const BaseInstruction*> yielded;
		notified.reserve(notifyCount);
		yielded.reserve(yieldCount);
		stream.SetInstructionCallback(
			[&](BaseInstruction& instruction)
			{
				if (instruction.GetNotifyFlag())
				{
					if (notified.size() == notifyCount)
						BytecodeDeserializeStream::Refuse(sys::format("more than the {} notify-flagged instructions the code declares", notifyCount));
					notified.push_back(&instruction);
				}
				if (instruction.IsYieldMarked())
				{
					if (yielded.size() == yieldCount)
						BytecodeDeserializeStream::Refuse(sys::format("more than the {} yield-marked instructions the code declares", yieldCount));
					yielded.push_back(&instruction);
				}
			});
		struct CallbackRemoval
		{
			BytecodeDeserializeStream& stream;
			~CallbackRemoval() { stream.SetInstructionCallback({}); }
		} removal{stream};

		if (m_pInstance->HasOwner())
		{
			if (in.ReadBool())
				for (Callable& constructor : linked.vConstructors)
					constructor.frame = IntermediateEntryFrame(stream);
			if (in.ReadBool())
			{
				if (!linked.pDestructor)
					BytecodeDeserializeStream::Refuse("destructor code of a class without destructor");
				linked.pDestructor->frame = IntermediateEntryFrame(stream);
			}
		}
		if (linked.pCleanup)
			linked.pCleanup->frame = IntermediateEntryFrame(stream);
		if (linked.pStaticCleanup)
			linked.pStaticCleanup->frame = IntermediateEntryFrame(stream);

		const std::uint8_t methodCount = in.ReadByte();
		if (methodCount != linked.vMethods.size())
			BytecodeDeserializeStream::Refuse(sys::format("code of {} methods for a class of {}", methodCount, linked.vMethods.size()));
		linked.vMethodFrames.clear();
		linked.vMethodFrames.reserve(methodCount);
		for (RuntimeMethod& method : linked.vMethods)
			linked.vMethodFrames.push_back(readEntryFrameMap(stream, method.GetBody() != nullptr,
				[&method](std::uint64_t key) -> const MethodCallAddress&
				{
					if (!method.HasCallAddress(key))
						core::impl::throwInvalidMapKey();
					return method.GetCallAddress(key);
				}));

		for (BaseData* data : {&linked.instanceData, &linked.staticData})
		{
			if (!data->pBody)
				continue;
			const std::uint8_t triggerCount = in.ReadByte();
			for (std::uint8_t i = 0; i < triggerCount; ++i)
			{
				const std::uint8_t id = in.ReadByte();
				// Link writes the entry address at the id.
				if (id >= data->slotCount)
					BytecodeDeserializeStream::Refuse(sys::format("trigger {} of a unit with {} trigger slots", id, data->slotCount));
				appendTriggerEntry(data->vTriggerFrames, id, readFramePair(stream));
			}
			const std::uint8_t customCount = in.ReadByte();
			if (customCount != data->vCustomTriggers.size())
				BytecodeDeserializeStream::Refuse(sys::format("code of {} custom triggers for a unit of {}", customCount, data->vCustomTriggers.size()));
			data->vCustomTriggerFrames.reserve(customCount);
			for (std::uint8_t i = 0; i < customCount; ++i)
				data->vCustomTriggerFrames.push_back(readFramePair(stream));
		}

		fillHandlerFrameMap(linked.mResumeFrames, {yielded.data(), static_cast<std::uint32_t>(yielded.size())}, stream);
		fillHandlerFrameMap(linked.mHandlerFrames, {notified.data(), static_cast<std::uint32_t>(notified.size())}, stream);

		// Code read from a block is checked before anything compiles it: a
		// frame that would unbalance the script stack, jump to no label or
		// address outside its locals is refused with EntryFrameRefused.
		EntryFrameVerifyContext verify;
		verify.virtualSlotCount = static_cast<std::uint32_t>(linked.vMethodTable.size());
		for (const IntermediateEntryFrame* frame : QueryEntryFrames())
			if (frame->IsValid())
				verifyEntryFrame(*frame, verify);
	}

	sys::Generator<const IntermediateEntryFrame*> RuntimeInstance::QueryEntryFrames() const
	{
		if (!m_pLinked)
			co_return;
		const LinkedData& linked = *m_pLinked;
		if (m_pInstance->HasOwner())
		{
			for (const Callable& constructor : linked.vConstructors)
				if (constructor.frame.IsValid())
					co_yield &constructor.frame;
			if (linked.pDestructor && linked.pDestructor->frame.IsValid())
				co_yield &linked.pDestructor->frame;
		}
		if (linked.pCleanup)
			co_yield &linked.pCleanup->frame;
		if (linked.pStaticCleanup)
			co_yield &linked.pStaticCleanup->frame;
		for (const BaseData* data : {&linked.instanceData, &linked.staticData})
		{
			for (const TriggerEntryRecord& entry : data->vTriggerFrames)
			{
				co_yield &entry.frames.frame;
				if (entry.frames.second)
					co_yield entry.frames.second.Get();
			}
			for (const EntryFramePair& frames : data->vCustomTriggerFrames)
			{
				co_yield &frames.frame;
				if (frames.second)
					co_yield frames.second.Get();
			}
		}
		for (const EntryFrameMap& map : linked.vMethodFrames)
			for (const auto& [address, frames] : map)
			{
				co_yield &frames.frame;
				if (frames.second)
					co_yield frames.second.Get();
			}
		for (const auto& [instruction, frame] : linked.mHandlerFrames)
			if (frame.IsValid())
				co_yield &frame;
		for (const auto& [instruction, frame] : linked.mResumeFrames)
			if (frame.IsValid())
				co_yield &frame;
	}

	void RuntimeInstance::PrepareLink(BytecodePreprocessStream& stream) const
	{
		for (const IntermediateEntryFrame* frame : QueryEntryFrames())
			frame->Preprocess(stream);
	}

	void RuntimeInstance::Generate(BytecodeOutputStream& stream, StackTraceAddressMapping& addresses, CleanupHandlerGeneratorFull& cleanup) const
	{
		const auto frameOf = [this](const BaseInstruction& instruction, bool exception) -> const IntermediateEntryFrame*
		{
			const HandlerFrameMap& map = exception ? m_pLinked->mHandlerFrames : m_pLinked->mResumeFrames;
			const auto found = map.find(&instruction);
			return found == map.end() ? nullptr : &found->second;
		};
		CleanupHandlerInstanceGeneratorFull instanceCleanup(cleanup, frameOf);
		for (const IntermediateEntryFrame* frame : QueryEntryFrames())
			frame->Generate(stream, addresses, instanceCleanup);
	}

	void RuntimeInstance::ProduceSymbols(StackTraceBlockRecorder& recorder, const StackTraceAddressMapping& addresses) const
	{
		StackTraceInstanceRecorder instanceRecorder(recorder, m_assetUID);
		for (const IntermediateEntryFrame* frame : QueryEntryFrames())
			frame->ProduceSymbols(instanceRecorder, addresses);
	}

	namespace
	{
		const IntermediateEntryFrame* requiredFrameOf(const HandlerFrameMap& map, const BaseInstruction& instruction)
		{
			const auto found = map.find(&instruction);
			if (found == map.end())
				core::impl::throwInvalidMapKey();
			return &found->second;
		}
	}

	void RuntimeInstance::CompileJIT(JitGenerator& generator) const
	{
		if (!m_pLinked)
			return;
		generator.resumeFunction = {this, [](const void* context, const BaseInstruction& instruction)
			{ return requiredFrameOf(static_cast<const RuntimeInstance*>(context)->m_pLinked->mResumeFrames, instruction); }};
		generator.handlerLookup = {this, [](const void* context, const BaseInstruction& instruction)
			{ return requiredFrameOf(static_cast<const RuntimeInstance*>(context)->m_pLinked->mHandlerFrames, instruction); }};
		for (const IntermediateEntryFrame* frame : QueryEntryFrames())
			frame->CompileJIT(generator);
		// The generic entries through which native code calls methods and custom triggers.
		for (const RuntimeMethod& method : GetMethods())
			method.CompileJIT(generator);
		for (const bool isStatic : {false, true})
			for (const RuntimeCustomTrigger& trigger : GetCustomTrigger(isStatic))
				trigger.CompileJIT(generator);
	}

	void RuntimeInstance::ResetTrigger() noexcept
	{
		for (BaseData* data : {&m_pLinked->instanceData, &m_pLinked->staticData})
			data->vTriggerEntries.assign(data->slotCount, nullptr);
	}

	namespace
	{
		const char* linkedAddress(const IntermediateEntryFrame& frame, const BytecodeLinkStream& stream) noexcept
		{
			return static_cast<const char*>(frame.TryGetTargetAddress(stream));
		}

		template <class Entry>
		Entry asEntry(const char* address) noexcept
		{
			return reinterpret_cast<Entry>(const_cast<char*>(address));
		}
	}

	void RuntimeInstance::LinkBaseData(BaseData& data, const BytecodeLinkStream& stream, StaticSectionData* section)
	{
		for (const TriggerEntryRecord& entry : data.vTriggerFrames)
		{
			const char* address = linkedAddress(entry.frames.frame, stream);
			data.vTriggerEntries[entry.trigger] = address;
			if (section)
				section->AddStaticTrigger(entry.trigger, asEntry<CodeEntry>(address));
			if (!entry.frames.second)
				continue;
			for (auto& [id, trigger] : data.vTriggers)
				if (id == entry.trigger && trigger.pFinalizer)
				{
					trigger.pFinalizer->SetAddress(linkedAddress(*entry.frames.second, stream));
					break;
				}
		}
		for (std::size_t i = 0; i < data.vCustomTriggers.size(); ++i)
		{
			RuntimeCustomTrigger& trigger = data.vCustomTriggers[i];
			if (i < data.vCustomTriggerFrames.size())
			{
				const EntryFramePair& frames = data.vCustomTriggerFrames[i];
				trigger.GetEntry().SetAddress(linkedAddress(frames.frame, stream));
				if (frames.second && trigger.GetFinalizerAddress())
					trigger.GetFinalizerAddress()->SetAddress(linkedAddress(*frames.second, stream));
			}
			const char* generic = trigger.IsInvokable() ? static_cast<const char*>(stream.TryGetAddress(&trigger)) : nullptr;
			trigger.Link(asEntry<RuntimeCustomTrigger::GenericEntry>(generic));
		}
	}

	void RuntimeInstance::Link(const BytecodeLinkStream& stream, StaticSectionData& section)
	{
		if (!m_pLinked)
			return;
		LinkedData& linked = *m_pLinked;

		// Constructors and destructor: a level without own code runs the base's.
		m_vConstructors.clear();
		m_pDestructor = nullptr;
		if (m_pInstance->HasOwner())
		{
			const std::size_t depth = linked.typeDepth;
			const auto baseConstructor = [this](std::size_t index) -> CodeEntry
			{ return m_pBase && index < m_pBase->m_vConstructors.size() ? m_pBase->m_vConstructors[index] : nullptr; };
			m_vConstructors.assign(depth + 1, nullptr);
			const std::size_t count = linked.vConstructors.size();
			for (std::size_t i = 0; i + 1 < count && i < depth; ++i)
			{
				const char* own = linkedAddress(linked.vConstructors[i].frame, stream);
				m_vConstructors[i] = own ? asEntry<CodeEntry>(own) : baseConstructor(i);
			}
			const char* last = count ? linkedAddress(linked.vConstructors.back().frame, stream) : nullptr;
			m_vConstructors[depth] = last ? asEntry<CodeEntry>(last) : (m_pBase && !m_pBase->m_vConstructors.empty() ? m_pBase->m_vConstructors.back() : nullptr);
			const char* destructor = linked.pDestructor ? linkedAddress(linked.pDestructor->frame, stream) : nullptr;
			m_pDestructor = destructor ? asEntry<CodeEntry>(destructor) : (m_pBase ? m_pBase->m_pDestructor : nullptr);
			if (count && linked.vConstructors.front().frame.IsValid())
			{
				for (std::size_t i = 0; i < count; ++i)
				{
					const std::size_t slot = i + 1 == count ? depth : std::min(i, depth);
					linked.vConstructors[i].pAddress->SetAddress(reinterpret_cast<const char*>(m_vConstructors[slot]));
				}
				if (linked.pDestructor && linked.pDestructor->frame.IsValid())
					linked.pDestructor->pAddress->SetAddress(reinterpret_cast<const char*>(m_pDestructor));
			}
		}

		// Clean-up: the class's own code, else the base's.
		if (linked.pCleanup)
		{
			const char* cleanup = static_cast<const char*>(linked.pCleanup->frame.GetTargetAddress(stream));
			linked.pCleanup->pAddress->SetAddress(cleanup);
			m_pCleanup = asEntry<CodeEntry>(cleanup);
		}
		else
			m_pCleanup = m_pBase ? m_pBase->m_pCleanup : nullptr;
		if (linked.pStaticCleanup)
			linked.pStaticCleanup->pAddress->SetAddress(linkedAddress(linked.pStaticCleanup->frame, stream));

		// Triggers: a relink starts from empty lists; an id a base handles runs the base's entry.
		ResetTrigger();
		LinkBaseData(linked.instanceData, stream, nullptr);
		for (const RuntimeInstance* current = m_pBase; current; current = current->m_pBase)
		{
			if (!current->m_pLinked)
				continue;
			const BaseData& baseData = current->m_pLinked->instanceData;
			for (const TriggerEntryRecord& entry : baseData.vTriggerFrames)
				if (entry.trigger < linked.instanceData.vTriggerEntries.size() && entry.trigger < baseData.vTriggerEntries.size())
					linked.instanceData.vTriggerEntries[entry.trigger] = baseData.vTriggerEntries[entry.trigger];
		}
		LinkBaseData(linked.staticData, stream, &section);
		static_assert(sizeof(CodeEntry) == sizeof(const char*));
		m_pTriggerEntries = static_cast<const CodeEntry*>(static_cast<const void*>(linked.instanceData.vTriggerEntries.data()));
		m_numTriggerEntries = static_cast<std::uint32_t>(linked.instanceData.vTriggerEntries.size());

		linked.vVirtualMethods.clear();
		if (linked.pTypeInfo)
			linked.vVirtualMethods.push_back(reinterpret_cast<const char*>(linked.pTypeInfo->GetClassPath().Data()));

		// Method variants: link-time methods have no code of their own.
		for (std::size_t i = 0; i < linked.vMethods.size(); ++i)
		{
			RuntimeMethod& method = linked.vMethods[i];
			if (i < linked.vMethodFrames.size())
				for (const auto& [key, frames] : linked.vMethodFrames[i])
				{
					// The class owns its methods; the map keys them as read-only.
					MethodCallAddress& address = const_cast<MethodCallAddress&>(*key);
					address.GetAddress().SetAddress(method.IsLinkTime() ? nullptr : linkedAddress(frames.frame, stream));
					if (frames.second && address.GetFinalizerAddress())
						address.GetFinalizerAddress()->SetAddress(linkedAddress(*frames.second, stream));
				}
			const char* generic = method.IsInvokable() ? static_cast<const char*>(stream.TryGetAddress(&method)) : nullptr;
			method.Link(asEntry<RuntimeMethod::GenericEntry>(generic));
		}

		if (!linked.isAbstract && linked.pTypeInfo)
			for (const RuntimeMethod* method : linked.vMethodTable)
				linked.vVirtualMethods.push_back(method && method->HasCallAddress(0) ? method->GetCallAddress(std::uint64_t(0)).GetAddress().GetBytecodeAddress()
																						: nullptr);
		m_ppVTable = linked.vVirtualMethods.empty() ? nullptr : static_cast<void* const*>(static_cast<const void*>(linked.vVirtualMethods.data() + 1));
	}

	const char* RuntimeInstance::GetStaticTriggerAddress(std::uint8_t id) const noexcept
	{
		if (!m_pLinked || id >= m_pLinked->staticData.vTriggerEntries.size())
			return nullptr;
		return m_pLinked->staticData.vTriggerEntries[id];
	}

	sys::ArrayView<const RuntimeInstance::Callable, std::uint8_t> RuntimeInstance::GetConstructors() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vConstructors.data(), static_cast<std::uint8_t>(m_pLinked->vConstructors.size())};
	}

	const CallableAddress* RuntimeInstance::GetDestructor() const noexcept
	{
		for (const RuntimeInstance* current = this; current; current = current->m_pBase)
			if (current->m_pLinked && current->m_pLinked->pDestructor && current->m_pLinked->pDestructor->frame.IsValid())
				return current->m_pLinked->pDestructor->pAddress.get();
		return nullptr;
	}

	sys::ArrayView<const char* const, std::uint8_t> RuntimeInstance::GetVirtualMethods() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vVirtualMethods.data(), static_cast<std::uint8_t>(m_pLinked->vVirtualMethods.size())};
	}
}
