#include "engine/Event/Runtime/RuntimeInstance.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeMacro.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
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
		std::vector<BaseRuntimeDelegate> vInstanceDelegates;
		std::vector<std::pair<BaseRuntimeDelegate, RegisteredOffset>> vStaticDelegates;
		BaseData instanceData;
		std::uint8_t byteAfterInstance = 255;
		BaseData staticData;
		std::vector<std::pair<std::uint8_t, RegisteredOffset>> vStaticTriggerOffsets;
		std::vector<std::pair<core::TypeId, std::uint32_t>> vPromotedInstance;
		std::vector<std::uint32_t> vPromotedInstanceDelegates;
		std::vector<std::pair<core::TypeId, RegisteredOffset>> vPromotedStatic;
		std::vector<RegisteredOffset> vPromotedStaticDelegates;
		std::vector<std::unique_ptr<CallableAddress>> vConstructors;
		std::unique_ptr<CallableAddress> pDestructor;
		std::unique_ptr<CallableAddress> pCleanup;
		std::unique_ptr<CallableAddress> pStaticCleanup;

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

		const sys::WStringView characters(pool.vCharacters.Data(), pool.vCharacters.Size());
		const std::uint8_t instanceDelegates = stream.ReadByte();
		for (std::uint8_t i = 0; i < instanceDelegates; ++i)
		{
			BaseRuntimeDelegate& delegate = linked.vInstanceDelegates.emplace_back();
			impl::readRuntimeBaseObject(delegate, stream, characters);
			delegate.argumentSize = stream.ReadUInt();
			m_vDelegates.push_back(RuntimeInstanceDelegate{stream.ReadUInt()});
		}
		const std::uint8_t staticDelegates = stream.ReadByte();
		for (std::uint8_t i = 0; i < staticDelegates; ++i)
		{
			BaseRuntimeDelegate delegate;
			impl::readRuntimeBaseObject(delegate, stream, characters);
			delegate.argumentSize = stream.ReadUInt();
			linked.vStaticDelegates.emplace_back(delegate, readRegisteredOffset(stream, section));
		}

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
			for (std::uint8_t i = 0; i < constructorCount; ++i)
				linked.vConstructors.push_back(std::make_unique<CallableAddress>(stream));
			linked.pDestructor = std::make_unique<CallableAddress>(stream);
		}
		if (stream.ReadBool())
			linked.pCleanup = std::make_unique<CallableAddress>(stream);
		if (stream.ReadBool())
			linked.pStaticCleanup = std::make_unique<CallableAddress>(stream);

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
				delegate->SetRuntime(&linked.vStaticDelegates[nextStaticDelegate++].first);
			else if (!delegate->IsStatic() && nextInstanceDelegate < linked.vInstanceDelegates.size())
				delegate->SetRuntime(&linked.vInstanceDelegates[nextInstanceDelegate++]);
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
		return m_pLinked->pDestructor->GetAdressName();
	}

	sys::ArrayView<const RuntimeInstance::DefaultValueOverride, std::uint32_t> RuntimeInstance::GetDefaultValueOverrides() const noexcept
	{
		if (!m_pLinked)
			return {};
		return {m_pLinked->vOverrides.data(), static_cast<std::uint32_t>(m_pLinked->vOverrides.size())};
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
				return current->m_pLinked->pCleanup.get();
		return nullptr;
	}

	const CallableAddress* RuntimeInstance::GetStaticCleanupAddress() const noexcept
	{
		return m_pLinked ? m_pLinked->pStaticCleanup.get() : nullptr;
	}
}
