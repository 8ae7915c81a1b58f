#pragma once
// The run-time blocks of compiled scripts, owned by name: the block "Game"
// of the game-wide script classes and one block per loaded scene. A block
// holds the definition of its static section, its four static entry frames
// and the block data it was loaded from.
//
// This is the storage's least form: blocks are added, loaded and removed;
// the script classes of a block, linking, section identifiers and the
// handler tables come with the storage's full form. A block whose data
// names script classes is refused until then.

#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::file
{
	class InFileStream;
}

namespace vl::event
{
	class RuntimeBlock
	{
	public:
		explicit RuntimeBlock(std::u16string name);
		RuntimeBlock(const RuntimeBlock&) = delete;
		RuntimeBlock& operator=(const RuntimeBlock&) = delete;
		~RuntimeBlock();

		sys::WStringView GetName() const noexcept { return m_section.GetID().GetName(); }
		std::uint32_t GetId() const noexcept { return m_section.GetID().GetIndex(); }
		const StaticSectionData& GetSectionData() const noexcept { return m_section; }
		// Set by loading; the block's data waits to be linked.
		bool NeedsLink() const noexcept { return m_needsLink; }
		// The bytes of the block data last loaded.
		const std::string& GetBinaryData() const noexcept { return m_binaryData; }
		// Construct, reset, destroy and finalize.
		const IntermediateEntryFrame& GetEntryFrame(std::uint8_t index) const noexcept { return m_entryFrames[index]; }

		// Reads the block data: the section's sizes and flag, the script
		// classes, the serialisable count and the code section with the four
		// entry frames. Stream errors propagate; the block stays flagged for
		// linking.
		void LoadBinary(file::InFileStream& stream);

		// What the JIT generation driver reads and writes: the block's code
		// segment (null without code) and its handler range (both null
		// without segment), the sequence of the block's own entry frames (an
		// unset one produces none), and the callback that links the block
		// against the link stream once its code addresses are known.
		std::unique_ptr<IJitSegment> pJitSegment;
		std::pair<const void*, const void*> jitHandlerRange{nullptr, nullptr};
		std::function<sys::Generator<const IntermediateEntryFrame*>()> queryEntryFrames;
		impl::JitLinkCallback linkCallback;

	private:
		StaticSectionData m_section;
		IntermediateEntryFrame m_entryFrames[4];
		std::string m_binaryData;
		bool m_needsLink = false;
	};

	class RuntimeStorage
	{
	public:
		RuntimeStorage() noexcept;
		RuntimeStorage(const RuntimeStorage&) = delete;
		RuntimeStorage& operator=(const RuntimeStorage&) = delete;
		~RuntimeStorage();

		// A new, empty block under the name; a name in use is refused with a VLRuntimeError.
		RuntimeBlock& AddBlock(std::u16string name);
		// Throws std::out_of_range "invalid unordered_map<K, T> key" for an unknown name.
		RuntimeBlock& GetBlock(sys::WStringView name);
		const RuntimeBlock& GetBlock(sys::WStringView name) const;
		RuntimeBlock* TryGetBlock(sys::WStringView name) noexcept;
		// Destroys the block; an unknown name is ignored.
		void RemoveBlock(sys::WStringView name);
		void RemoveBlock(RuntimeBlock& block) { RemoveBlock(block.GetName()); }
		std::size_t GetNumBlocks() const noexcept { return m_mBlocks.size(); }

	private:
		std::unordered_map<sys::WStringView, RuntimeBlock, sys::TextHash<char16_t>, sys::TextEqual<char16_t>> m_mBlocks;
	};

	// The parent of a block in the block tree: "Game" for a scene's block, the
	// empty root for "Game"; false for any other name.
	bool tryGetParentBlock(sys::WStringView name, sys::WStringView& parent) noexcept;
}
