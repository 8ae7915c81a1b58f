#pragma once
// The run-time blocks of compiled scripts, owned by name: the block "Game"
// of the game-wide script classes and one block per loaded scene
// ("Scene_{uid}"), in a tree under the empty root. A block holds its linked
// script classes, the definition of its static section, its four static
// entry frames (construct, reset, destroy, finalize) and, once linked, its
// generated code. The storage hands out static section identifiers and owns
// the three tables the interpreter consults while it walks or unwinds script
// frames: stack-trace lines, exception handlers and interrupt handlers.

#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Optional.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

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
	class BytecodeLinkStream;
	class IJitSegment;
	class Instance;
	class RuntimeStorage;

	// Frames that must be compiled with a block, appended by a pre-link callback.
	using ExtraEntryFrames = sys::Vector<IntermediateEntryFrame*, std::uint32_t>;

	class RuntimeBlock
	{
	public:
		struct PreLinkCallback
		{
			void* userData = nullptr;
			void (*function)(void* userData, ExtraEntryFrames& frames) = nullptr;
			friend bool operator==(const PreLinkCallback&, const PreLinkCallback&) = default;
		};
		struct LinkCallback
		{
			void* userData = nullptr;
			void (*function)(void* userData, BytecodeLinkStream& stream) = nullptr;
			friend bool operator==(const LinkCallback&, const LinkCallback&) = default;
		};
		// First and last range start of the block's entries in a handler table; both null when empty.
		using HandlerRange = std::pair<const void*, const void*>;
		using InstanceMap = std::unordered_map<const Instance*, RuntimeInstance>;

		// Registers the section identity and the "<CONTEXT>" variable with the symbol registry.
		explicit RuntimeBlock(std::u16string name);
		RuntimeBlock(const RuntimeBlock&) = delete;
		RuntimeBlock& operator=(const RuntimeBlock&) = delete;
		// Unregisters both, drops the code, then the frames and classes.
		~RuntimeBlock();

		sys::WStringView GetName() const noexcept { return m_section.GetID().GetName(); }
		// 0xFFFFFFFF while the block has no static section.
		std::uint32_t GetId() const noexcept { return m_section.GetID().GetIndex(); }
		sys::SmallOpt<unsigned int, 4294967295u> TryGetId() const noexcept { return GetId(); }
		const StaticSectionData& GetSectionData() const noexcept { return m_section; }
		StaticSectionData& GetSectionData() noexcept { return m_section; }
		const StaticVariableOffset& GetContextVariable() const noexcept { return m_contextVariable; }
		// Set by loading; the block's data waits to be linked.
		bool NeedsLink() const noexcept { return m_needsLink; }
		// Construct, reset, destroy and finalize.
		const IntermediateEntryFrame& GetEntryFrame(std::uint8_t index) const noexcept { return m_entryFrames[index]; }
		const InstanceMap& GetInstances() const noexcept { return m_mInstances; }
		// Null before linking and for a block with nothing to compile.
		const IJitSegment* GetGeneratedCode() const noexcept { return pJitSegment.get(); }
		// The block's entries in the exception-handler information.
		HandlerRange GetExceptionHandlerRange() const noexcept { return jitHandlerRange; }
		// Linking never fills the interrupt-handler information: always empty.
		HandlerRange GetInterruptHandlerRange() const noexcept { return m_interruptHandlerRange; }

		// A pair added twice stays once; removal keeps the order of the others.
		void AddPreLinkCallback(PreLinkCallback callback);
		void RemovePreLinkCallback(PreLinkCallback callback) noexcept;
		void AddLinkCallback(LinkCallback callback);
		void RemoveLinkCallback(LinkCallback callback) noexcept;
		sys::ArrayView<const PreLinkCallback, std::uint32_t> GetPreLinkCallbacks() const noexcept { return m_vPreLinkCallbacks; }
		sys::ArrayView<const LinkCallback, std::uint32_t> GetLinkCallbacks() const noexcept { return m_vLinkCallbacks; }

		// Reads the block data: the section's sizes and flag, the script
		// class records, the serialisable count and the code section with
		// the class bodies and the four entry frames, and flags the block
		// for linking. A class whose base has no linked form yet, a class
		// named twice, a second load and every read error are refused; the
		// block then keeps nothing of the load (no classes attached, not
		// flagged) and the error propagates.
		void LoadBinary(file::InFileStream& stream);

		// What the JIT generation driver reads and writes: the block's code
		// segment (null without code) and its handler range (both null
		// without segment), the sequence of the block's own entry frames (an
		// unset one produces none; a storage's block yields its valid ones),
		// and the callback that links the block against the link stream once
		// its code addresses are known (set by the storage while it links).
		std::unique_ptr<IJitSegment> pJitSegment;
		std::pair<const void*, const void*> jitHandlerRange{nullptr, nullptr};
		std::function<sys::Generator<const IntermediateEntryFrame*>()> queryEntryFrames;
		impl::JitLinkCallback linkCallback;

	private:
		friend class RuntimeStorage;
		friend struct RuntimeStorageTestAccess;

		sys::Vector<PreLinkCallback, std::uint32_t> m_vPreLinkCallbacks;
		sys::Vector<LinkCallback, std::uint32_t> m_vLinkCallbacks;
		StaticSectionData m_section;
		StaticVariableOffset m_contextVariable;
		InstanceMap m_mInstances;
		IntermediateEntryFrame m_entryFrames[4];
		HandlerRange m_interruptHandlerRange;
		bool m_needsLink = false;
		bool m_loaded = false;
	};

	class RuntimeStorage
	{
	public:
		using BlockList = sys::Vector<RuntimeBlock*, std::uint64_t>;
		using ConstBlockList = sys::Vector<const RuntimeBlock*, std::uint64_t>;

		// Initialises the bytecode type tables and installs the resolver that
		// names generated frames in process stack traces.
		RuntimeStorage();
		RuntimeStorage(const RuntimeStorage&) = delete;
		RuntimeStorage& operator=(const RuntimeStorage&) = delete;
		~RuntimeStorage();

		// A new, empty block under the name; a name in use is refused with a VLRuntimeError.
		RuntimeBlock& AddBlock(std::u16string name);
		// Throws std::out_of_range "invalid unordered_map<K, T> key" for an unknown name.
		RuntimeBlock& GetBlock(sys::WStringView name);
		const RuntimeBlock& GetBlock(sys::WStringView name) const;
		RuntimeBlock* TryGetBlock(sys::WStringView name) noexcept;
		// The named blocks and all blocks below them, each once, every block
		// after all its ancestors. Unknown names throw as GetBlock.
		BlockList GetDependantBlocks(sys::Generator<sys::WStringView> names);
		ConstBlockList GetDependantBlocks(sys::WStringView name) const;
		// Releases the block's section identifier and its table ranges, then
		// destroys it; an unknown name is ignored.
		void RemoveBlock(sys::WStringView name);
		void RemoveBlock(RuntimeBlock& block) { RemoveBlock(block.GetName()); }
		std::size_t GetNumBlocks() const noexcept { return m_mBlocks.size(); }

		// Links and generates code for every block that was loaded since it
		// was last linked, and every block below such a block.
		void LinkBlocks();
		// Gives the block a section identifier when its section is needed
		// and it has none; takes it away when the section is not needed.
		void OnUpdateStaticSection(RuntimeBlock& block);
		// The next identifier handed out.
		std::uint32_t GetNextSectionID() const noexcept { return m_nextSectionID; }

		const StackTraceInformation& GetStackTraceInformation() const noexcept { return m_stackTraceInformation; }
		const CleanupHandlerInformation& GetExceptionHandlerInformation() const noexcept { return m_exceptionHandlerInformation; }
		const CleanupHandlerInformation& GetInterruptHandlerInformation() const noexcept { return m_interruptHandlerInformation; }
		CleanupHandlerInformation& GetExceptionHandlerInformation() noexcept { return m_exceptionHandlerInformation; }

	private:
		friend struct RuntimeStorageTestAccess;

		// A counter used from the top: only the topmost identifier lowers it again.
		std::uint32_t AquireSectionID() noexcept { return m_nextSectionID++; }
		void ReleaseSectionID(std::uint32_t id) noexcept;
		void ReleaseBlockID(RuntimeBlock& block) noexcept;
		// Takes the block's ranges out of the three tables.
		void ResetBlock(RuntimeBlock& block) noexcept;
		void LinkBlock(RuntimeBlock& block);

		std::uint32_t m_nextSectionID = 0;
		std::unordered_map<sys::WStringView, RuntimeBlock, sys::TextHash<char16_t>, sys::TextEqual<char16_t>> m_mBlocks;
		StackTraceInformation m_stackTraceInformation;
		CleanupHandlerInformation m_exceptionHandlerInformation;
		CleanupHandlerInformation m_interruptHandlerInformation;
	};

	// The parent of a block in the block tree: "Game" for a scene's block, the
	// empty root for "Game"; false for any other name.
	bool tryGetParentBlock(sys::WStringView name, sys::WStringView& parent) noexcept;
}
