#include "engine/Event/Runtime/RuntimeStorage.h"

#include "engine/Core/MapKeyError.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/Scene.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <utility>

namespace vl::event
{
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

	RuntimeBlock::RuntimeBlock(std::u16string name) : m_section(std::move(name)) {}

	RuntimeBlock::~RuntimeBlock() = default;

	void RuntimeBlock::LoadBinary(file::InFileStream& stream)
	{
		m_needsLink = true;
		const std::uint64_t start = stream.GetPosition();
		m_section.m_staticMemorySize = stream.ReadUInt();
		m_section.m_staticYieldSlots = stream.ReadUInt();
		m_section.m_bStatic = stream.ReadByte() != 0;
		const std::uint32_t instanceCount = stream.ReadUInt();
		if (instanceCount != 0)
			throw VLRuntimeError(sys::format("The runtime block '{}' holds {} script classes; loading script classes into a block is not "
											 "available yet.",
				sys::toUtf8(GetName()), instanceCount));
		// The reserve of the serialisable static variables; no class adds any here.
		stream.ReadUInt();
		BytecodeDeserializeStream code(stream);
		for (IntermediateEntryFrame& frame : m_entryFrames)
			frame = IntermediateEntryFrame(code);
		code.Finish();
		const sys::StringView data = stream.GetData();
		m_binaryData.assign(data.Data() + start, data.Data() + stream.GetPosition());
	}

	// Storage

	RuntimeStorage::RuntimeStorage() noexcept = default;

	// Blocks still held go without unregistering: the engine clears the
	// script registry, block tree included, before its packages go.
	RuntimeStorage::~RuntimeStorage() = default;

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

	void RuntimeStorage::RemoveBlock(sys::WStringView name)
	{
		const auto found = m_mBlocks.find(name);
		if (found == m_mBlocks.end())
			return;
		// The block relation is the process's; another engine's storage (the
		// build tool loads a project and its built form side by side) may have
		// removed the same name from it already.
		if (sys::WStringView parent; tryGetParentBlock(name, parent) && Registry::IsBlockRegistered(name))
			Registry::UnregisterBlock(found->second.GetName());
		m_mBlocks.erase(found);
	}
}
