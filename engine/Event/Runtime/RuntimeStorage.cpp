#include "engine/Event/Runtime/RuntimeStorage.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Core/Timer.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/EntryFrameVerifier.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/BlockCodeGeneration.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/Scene.h"
#include "engine/System/StackTrace.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vl::event
{
	struct StaticTriggerType;
	template <class Owner>
	class TriggerBase;

	namespace
	{
		constexpr std::uint64_t NoBaseAssetUID = ~std::uint64_t(0);
		// The bytes of the smallest class record: its base and own asset UIDs.
		constexpr std::uint64_t MinClassRecordSize = 16;
		// A type position in the class chain is one byte.
		constexpr std::size_t MaxClassesPerTypeNode = 255;

		// The number of static trigger types handed out so far; one static trigger list per type.
		std::uint32_t staticTriggerTypeCount() noexcept
		{
			return core::TypeSupplier<TriggerBase<StaticTriggerType>, std::uint8_t>::GetNumTypes();
		}

		// Classes detached from their model again when a load fails before it is kept.
		struct AttachedClasses
		{
			std::vector<Instance*> vClasses;
			bool kept = false;

			~AttachedClasses()
			{
				if (!kept)
					for (Instance* instance : vClasses)
						instance->ClearRuntime();
			}
		};

		// The depth of a block in the block tree (the root's is 0).
		std::uint32_t blockDepth(sys::WStringView name)
		{
			std::uint32_t depth = 0;
			for (const sys::WStringView visible : Registry::EnumAllVisibleBlocks(name))
				if (!visible.IsEmpty())
					++depth;
			return depth;
		}
	}

	bool tryGetParentBlock(sys::WStringView name, sys::WStringView& parent) noexcept
	{
		if (name == u"Game")
		{
			parent = u"";
			return true;
		}
		if (!game::tryParseSceneAssetBlock(name).IsEmpty())
		{
			parent = u"Game";
			return true;
		}
		return false;
	}

	// Blocks

	RuntimeBlock::RuntimeBlock(std::u16string name)
		: m_section(std::move(name)), m_contextVariable(m_section.GetID(), StaticSectionObject::GetContextOffset(), u"<CONTEXT>")
	{
		queryEntryFrames = [this]() -> sys::Generator<const IntermediateEntryFrame*>
		{
			for (const IntermediateEntryFrame& frame : m_entryFrames)
				if (frame.IsValid())
					co_yield &frame;
		};
		SymbolRegistry::RegisterSection(m_section.GetID());
		SymbolRegistry::RegisterStaticVariable(m_contextVariable);
	}

	RuntimeBlock::~RuntimeBlock()
	{
		SymbolRegistry::UnregisterStaticVariable(m_contextVariable);
		SymbolRegistry::UnregisterSection(m_section.GetID());
		pJitSegment.reset();
		for (IntermediateEntryFrame& frame : m_entryFrames)
			frame = IntermediateEntryFrame();
		for (auto& [instance, runtime] : m_mInstances)
			if (instance->TryGetRuntime() == &runtime)
				const_cast<Instance*>(instance)->ClearRuntime();
		m_mInstances.clear();
	}

	void RuntimeBlock::AddPreLinkCallback(PreLinkCallback callback)
	{
		if (std::find(m_vPreLinkCallbacks.begin(), m_vPreLinkCallbacks.end(), callback) == m_vPreLinkCallbacks.end())
			m_vPreLinkCallbacks.PushBack(callback);
	}

	void RuntimeBlock::RemovePreLinkCallback(PreLinkCallback callback) noexcept
	{
		const auto found = std::find(m_vPreLinkCallbacks.begin(), m_vPreLinkCallbacks.end(), callback);
		if (found != m_vPreLinkCallbacks.end())
			m_vPreLinkCallbacks.Erase(found);
	}

	void RuntimeBlock::AddLinkCallback(LinkCallback callback)
	{
		if (std::find(m_vLinkCallbacks.begin(), m_vLinkCallbacks.end(), callback) == m_vLinkCallbacks.end())
			m_vLinkCallbacks.PushBack(callback);
	}

	void RuntimeBlock::RemoveLinkCallback(LinkCallback callback) noexcept
	{
		const auto found = std::find(m_vLinkCallbacks.begin(), m_vLinkCallbacks.end(), callback);
		if (found != m_vLinkCallbacks.end())
			m_vLinkCallbacks.Erase(found);
	}

	void RuntimeBlock::LoadBinary(file::InFileStream& stream)
	{
		// Classes, their static symbols and the code of the first load would
		// be replaced under code generated against them.
		if (m_loaded)
			throw VLRuntimeError(sys::format("The runtime block '{}' holds loaded data already.", sys::toUtf8(GetName())));

		const std::uint32_t staticMemorySize = stream.ReadUInt();
		const std::uint32_t staticYieldSlots = stream.ReadUInt();
		const bool isStatic = stream.ReadByte() != 0;
		const std::uint32_t instanceCount = stream.ReadUInt();
		if (instanceCount > stream.GetRemaining().Size() / MinClassRecordSize)
			impl::refuseBlockData(sys::format("{} script classes in {} bytes", instanceCount, stream.GetRemaining().Size()));

		// Read aside and kept only when the whole data was read.
		InstanceMap instances;
		instances.reserve(instanceCount);
		AttachedClasses attached;
		attached.vClasses.reserve(instanceCount);
		std::vector<RuntimeInstance*> vLoadOrder;
		vLoadOrder.reserve(instanceCount);
		// Classes per in-block base (null: no base in this block).
		std::unordered_map<const RuntimeInstance*, std::size_t> typeNodeSizes;
		for (std::uint32_t index = 0; index < instanceCount; ++index)
		{
			const std::uint64_t baseUID = stream.ReadUInt64();
			const RuntimeInstance* base = nullptr;
			const Instance* baseClass = nullptr;
			if (baseUID != NoBaseAssetUID)
			{
				baseClass = &Registry::GetInstanceByAssetUID(baseUID);
				// Inherited code addresses the base's variables at the offsets
				// its linked form gives; without it they would be wrong.
				if (!baseClass->HasRuntime())
					throw VLRuntimeError(sys::format("The runtime block '{}' holds a script class derived from '{}', which has no linked form yet.",
						sys::toUtf8(GetName()), sys::toUtf8(baseClass->GetName())));
				base = &baseClass->GetRuntime();
			}
			const Instance& instance = Registry::GetInstanceByAssetUID(stream.ReadUInt64());
			if (instances.contains(&instance))
				throw VLRuntimeError(sys::format("The runtime block '{}' holds the script class '{}' twice.", sys::toUtf8(GetName()),
					sys::toUtf8(instance.GetName())));
			const RuntimeInstance* inBlockBase = base && instances.contains(baseClass) ? base : nullptr;
			if (++typeNodeSizes[inBlockBase] > MaxClassesPerTypeNode)
				throw VLRuntimeError(sys::format("The runtime block '{}' holds more than {} script classes below one base.", sys::toUtf8(GetName()),
					MaxClassesPerTypeNode));

			RuntimeInstance& runtime = instances
										   .emplace(std::piecewise_construct, std::forward_as_tuple(&instance),
											   std::forward_as_tuple(instance, base, m_section.GetID(), stream))
										   .first->second;
			// The registry hands classes out read-only; the runtime link is the class's own record.
			Instance& attachedClass = const_cast<Instance&>(instance);
			attached.vClasses.push_back(&attachedClass);
			attachedClass.SetRuntime(runtime);
			vLoadOrder.push_back(&runtime);
		}
		Registry::OnRuntimeDataCreated();

		const std::uint32_t serializableCount = stream.ReadUInt();

		IntermediateEntryFrame frames[4];
		// A refusal names the block: the same code may be fine in another
		// process (one that registered what the code names).
		try
		{
			BytecodeDeserializeStream code(stream);
			for (RuntimeInstance* runtime : vLoadOrder)
				impl::deserializeBlockInstance(*runtime, code);
			code.SetInstructionCallback({});
			for (IntermediateEntryFrame& frame : frames)
				frame = IntermediateEntryFrame(code);
			code.Finish();
		}
		catch (const file::FileException& refused)
		{
			throw file::FileException(sys::format("The script block '{}' cannot be linked: {}", sys::toUtf8(GetName()), refused.what()));
		}

		// Everything was read: the block keeps it.
		m_section.m_staticMemorySize = staticMemorySize;
		m_section.m_staticYieldSlots = staticYieldSlots;
		m_section.m_bStatic = isStatic;
		m_section.ClearSerializableVariables();
		m_section.ReserveSerializableVariables(std::min<std::uint32_t>(serializableCount, static_cast<std::uint32_t>(instanceCount) * 256u));
		for (const RuntimeInstance* runtime : vLoadOrder)
			for (const RuntimeStaticVariable& variable : runtime->GetStaticVariables())
				if (variable.IsSerializable())
					m_section.AddSerializableVariable(variable);
		m_mInstances.swap(instances);
		for (std::uint8_t index = 0; index < 4; ++index)
			m_entryFrames[index] = std::move(frames[index]);
		attached.kept = true;
		m_loaded = true;
		m_needsLink = true;
	}

	// Storage

	RuntimeStorage::RuntimeStorage()
	{
		BytecodeTypeGenerator::Init();
		sys::impl::setStackEntryResolver(&resolveStackTraceEntry, &m_stackTraceInformation);
	}

	RuntimeStorage::~RuntimeStorage()
	{
		sys::impl::setStackEntryResolver(nullptr, nullptr);
		// The block tree keeps views of the block names: blocks still held
		// leave it, scene blocks before the game's.
		std::vector<sys::WStringView> names;
		for (const auto& [name, block] : m_mBlocks)
			names.push_back(name);
		std::stable_partition(names.begin(), names.end(), [](sys::WStringView name) { return name != u"Game"; });
		for (const sys::WStringView name : names)
			RemoveBlock(name);
	}

	RuntimeBlock& RuntimeStorage::AddBlock(std::u16string name)
	{
		if (m_mBlocks.contains(name))
			throw VLRuntimeError(sys::format("The runtime block '{}' exists already.", sys::toUtf8(name)));
		// The key is a view of the block's own name, so the block is built first.
		auto node = std::move(m_mBlocks.extract(m_mBlocks.try_emplace(u"<TMP>", std::move(name)).first));
		node.key() = node.mapped().GetName();
		RuntimeBlock& block = m_mBlocks.insert(std::move(node)).position->second;
		if (sys::WStringView parent; tryGetParentBlock(block.GetName(), parent))
			Registry::RegisterBlock(block.GetName(), parent);
		block.m_section.ResizeStaticTriggers(staticTriggerTypeCount());
		return block;
	}

	RuntimeBlock& RuntimeStorage::GetBlock(sys::WStringView name)
	{
		const auto found = m_mBlocks.find(name);
		if (found == m_mBlocks.end())
			core::impl::throwInvalidMapKey();
		return found->second;
	}

	const RuntimeBlock& RuntimeStorage::GetBlock(sys::WStringView name) const { return const_cast<RuntimeStorage&>(*this).GetBlock(name); }

	RuntimeBlock* RuntimeStorage::TryGetBlock(sys::WStringView name) noexcept
	{
		const auto found = m_mBlocks.find(name);
		return found == m_mBlocks.end() ? nullptr : &found->second;
	}

	RuntimeStorage::BlockList RuntimeStorage::GetDependantBlocks(sys::Generator<sys::WStringView> names)
	{
		std::unordered_set<sys::WStringView, sys::TextHash<char16_t>, sys::TextEqual<char16_t>> visited;
		BlockList blocks;
		// The block tree is the process's: a child another engine's storage
		// holds (the build tool loads a project and its built form side by
		// side) is not linked here. Named blocks must be held.
		const auto visit = [&](const auto& self, sys::WStringView name, bool named) -> void
		{
			if (!visited.insert(name).second)
				return;
			RuntimeBlock* block = named ? &GetBlock(name) : TryGetBlock(name);
			if (!block)
				return;
			blocks.PushBack(block);
			for (const sys::WStringView child : Registry::GetChildBlocks(block->GetName()))
				self(self, child, false);
		};
		for (const sys::WStringView name : names)
			visit(visit, name, true);

		// Ancestors first: ordering by depth in the tree keeps every block
		// behind its ancestors and is a strict order for the sort.
		std::vector<std::pair<std::uint32_t, RuntimeBlock*>> byDepth;
		byDepth.reserve(blocks.Size());
		for (RuntimeBlock* block : blocks)
			byDepth.emplace_back(blockDepth(block->GetName()), block);
		std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		for (std::uint64_t index = 0; index < blocks.Size(); ++index)
			blocks[index] = byDepth[index].second;
		return blocks;
	}

	RuntimeStorage::ConstBlockList RuntimeStorage::GetDependantBlocks(sys::WStringView name) const
	{
		const auto one = [](sys::WStringView only) -> sys::Generator<sys::WStringView> { co_yield only; };
		ConstBlockList result;
		for (RuntimeBlock* block : const_cast<RuntimeStorage&>(*this).GetDependantBlocks(one(name)))
			result.PushBack(block);
		return result;
	}

	void RuntimeStorage::RemoveBlock(sys::WStringView name)
	{
		const auto found = m_mBlocks.find(name);
		if (found == m_mBlocks.end())
			return;
		RuntimeBlock& block = found->second;
		// The block relation is the process's; another engine's storage (the
		// build tool loads a project and its built form side by side) may have
		// removed the same name from it already. The tree keeps a view of the
		// name, so the entry goes also when the parent went first.
		if (sys::WStringView parent; tryGetParentBlock(name, parent) && Registry::IsBlockRegistered(name))
			Registry::UnregisterBlock(block.GetName());
		ReleaseBlockID(block);
		ResetBlock(block);
		m_mBlocks.erase(found);
	}

	void RuntimeStorage::OnUpdateStaticSection(RuntimeBlock& block)
	{
		const bool needed = block.m_section.IsNeeded();
		if (needed && block.GetId() == StaticSectionData::NoSectionIndex)
			block.m_section.GetID().SetIndex(AquireSectionID());
		else if (!needed)
			ReleaseBlockID(block);
	}

	void RuntimeStorage::ReleaseSectionID(std::uint32_t id) noexcept
	{
		if (id + 1 == m_nextSectionID)
			--m_nextSectionID;
	}

	void RuntimeStorage::ReleaseBlockID(RuntimeBlock& block) noexcept
	{
		if (block.GetId() == StaticSectionData::NoSectionIndex)
			return;
		ReleaseSectionID(block.GetId());
		block.m_section.GetID().SetIndex(StaticSectionData::NoSectionIndex);
	}

	void RuntimeStorage::ResetBlock(RuntimeBlock& block) noexcept
	{
		if (block.pJitSegment)
		{
			const auto [begin, end] = block.pJitSegment->GetCodeRange();
			m_stackTraceInformation.RemoveRange(begin, end);
		}
		m_exceptionHandlerInformation.RemoveRange(block.jitHandlerRange.first, block.jitHandlerRange.second);
		m_interruptHandlerInformation.RemoveRange(block.m_interruptHandlerRange.first, block.m_interruptHandlerRange.second);
		block.jitHandlerRange = {nullptr, nullptr};
		block.m_interruptHandlerRange = {};
	}

	void RuntimeStorage::LinkBlocks()
	{
		const core::Timer timer;
		const auto flagged = [this]() -> sys::Generator<sys::WStringView>
		{
			for (const auto& [name, block] : m_mBlocks)
				if (block.m_needsLink)
					co_yield name;
		};
		const BlockList blocks = GetDependantBlocks(flagged());
		if (!blocks.IsEmpty())
		{
			for (RuntimeBlock* block : blocks)
			{
				ResetBlock(*block);
				block->pJitSegment.reset();
			}
			for (RuntimeBlock* block : blocks)
				LinkBlock(*block);
			g_interpreter.ResizeStaticSections(m_nextSectionID);
		}
		Log::Info(nullptr, "Done linking {} blocks, took: {}s", blocks.Size(), timer.Duration());
	}

	void RuntimeStorage::LinkBlock(RuntimeBlock& block)
	{
		StaticSectionData& section = block.m_section;
		section.ClearStaticTriggers();
		section.m_pConstruct = section.m_pReset = section.m_pDestroy = section.m_pFinalize = nullptr;
		block.m_needsLink = false;
		OnUpdateStaticSection(block);

		ExtraEntryFrames extraFrames;
		for (const RuntimeBlock::PreLinkCallback& callback : block.m_vPreLinkCallbacks)
			callback.function(callback.userData, extraFrames);

		const auto withoutCode = [&]
		{
			ReleaseBlockID(block);
			block.jitHandlerRange = {nullptr, nullptr};
		};
		if (block.m_mInstances.empty() && extraFrames.IsEmpty())
		{
			withoutCode();
			return;
		}

		// Built games come from outside and the code generator trusts its
		// input: a frame the verifier refuses keeps the block without code
		// (and without a static section to start); other blocks link on.
		try
		{
			for (const IntermediateEntryFrame& frame : block.m_entryFrames)
				if (frame.IsValid())
					verifyEntryFrame(frame);
			for (const IntermediateEntryFrame* frame : extraFrames)
				if (frame->IsValid())
					verifyEntryFrame(*frame);
		}
		catch (const EntryFrameRefused& refused)
		{
			Log::Error(nullptr, "The script block '{}' gets no code: {}", sys::toUtf8(block.GetName()), refused.what());
			withoutCode();
			return;
		}

		// Bases first, in the order of their asset UIDs; each class then
		// takes its position among the classes of its in-block base.
		std::vector<RuntimeInstance*> byAssetUID;
		byAssetUID.reserve(block.m_mInstances.size());
		for (auto& [instance, runtime] : block.m_mInstances)
			byAssetUID.push_back(&runtime);
		std::sort(byAssetUID.begin(), byAssetUID.end(),
			[](const RuntimeInstance* a, const RuntimeInstance* b) { return a->GetAssetUID() < b->GetAssetUID(); });
		std::vector<RuntimeInstance*> ordered;
		ordered.reserve(byAssetUID.size());
		std::unordered_map<const RuntimeInstance*, std::vector<RuntimeInstance*>> typeTree;
		std::unordered_set<const RuntimeInstance*> visited;
		const auto inBlockBase = [&](const RuntimeInstance& runtime) -> RuntimeInstance*
		{
			const RuntimeInstance* base = runtime.GetBase();
			if (!base || !base->GetInstance())
				return nullptr;
			const auto found = block.m_mInstances.find(base->GetInstance());
			return found != block.m_mInstances.end() && &found->second == base ? &found->second : nullptr;
		};
		const auto visit = [&](const auto& self, RuntimeInstance* runtime) -> void
		{
			if (!visited.insert(runtime).second)
				return;
			RuntimeInstance* base = inBlockBase(*runtime);
			typeTree[base].push_back(runtime);
			if (base)
				self(self, base);
			ordered.push_back(runtime);
		};
		for (RuntimeInstance* runtime : byAssetUID)
			visit(visit, runtime);
		const auto walk = [&](const auto& self, const RuntimeInstance* node) -> void
		{
			const auto found = typeTree.find(node);
			if (found == typeTree.end())
				return;
			for (std::size_t position = 0; position < found->second.size(); ++position)
			{
				found->second[position]->ComputeTypeInformation(static_cast<std::uint8_t>(position));
				self(self, found->second[position]);
			}
		};
		walk(walk, nullptr);

		const StackTraceAddressMapping addresses = impl::generateBlockCode(block, ordered, extraFrames, *this);

		// Symbols: the block's own frames, then its classes, then where each piece of code ends.
		const char* begin = nullptr;
		const char* end = nullptr;
		if (block.pJitSegment)
			std::tie(begin, end) = block.pJitSegment->GetCodeRange();
		StackTraceBlockRecorder blockRecorder(m_stackTraceInformation, block.GetName(), begin, end);
		StackTraceInstanceRecorder ownFrames(blockRecorder, StackTraceInstanceRecorder::BlockFrames);
		for (const IntermediateEntryFrame& frame : block.m_entryFrames)
			if (frame.IsValid())
				frame.ProduceSymbols(ownFrames, addresses);
		impl::produceBlockInstanceSymbols(ordered, blockRecorder, addresses);
		for (const char* codeEnd : addresses.GetEndAddresses())
			m_stackTraceInformation.AddBlankLine(codeEnd);
	}
}
