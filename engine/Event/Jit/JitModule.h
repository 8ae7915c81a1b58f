#pragma once
// Everything one JIT compilation produces until it is finished into a code
// segment: the code block, the function records with their fix-ups, the
// constant data, the literal pool, the labels and the queued functions.

#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Jit/JitBuffer.h"
#include "engine/Event/Jit/JitFunctionRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::event
{
	class IntermediateEntryFrame;
	class JitGenerator;
}

namespace vl::event::impl
{
	struct QueuedJitFunction
	{
		std::unique_ptr<IntermediateEntryFrame> frame;
		std::function<void(JitGenerator&)> emit;
		// Flags b and d of the function's BeginFunction.
		std::uint8_t flagB = 0;
		std::uint8_t flagD = 0;
		// -1 until emitted.
		std::int32_t codeOffset = -1;
	};

	class JitModule
	{
	public:
		explicit JitModule(std::unique_ptr<JitBufferBlock> block);
		~JitModule();
		JitModule(const JitModule&) = delete;
		JitModule& operator=(const JitModule&) = delete;

		// Null once the module was finished into a segment.
		JitBufferBlock* GetBlock() const noexcept { return m_pBlock.get(); }
		std::unique_ptr<JitBufferBlock> TakeBlock() noexcept { return std::move(m_pBlock); }

		CDataCreationStream& GetCDataStream() noexcept { return m_cdataStream; }

		// Appends bytes to the literal pool and returns their offset in it.
		std::uint32_t AddLiteral(const void* bytes, std::uint32_t size);
		const std::vector<char>& GetLiteralPool() const noexcept { return m_vLiterals; }

		sys::Vector<JitFunctionRecord, std::uint32_t>& GetFunctions() noexcept { return m_vFunctions; }
		sys::Vector<QueuedJitFunction, std::uint32_t>& GetQueuedFunctions() noexcept { return m_vQueued; }

		// A queued function's frame stands for it as a call target until it is
		// emitted after all other functions.
		IntermediateEntryFrame* QueueFunction(std::u16string name, std::uint8_t flagB, std::uint8_t flagD,
											  std::function<void(JitGenerator&)> emit);
		// The frame that stands for `key` until the key is linked; made on first use.
		IntermediateEntryFrame* GetPlaceholderEntry(const void* key);
		// The key a placeholder frame stands for; null for any other frame.
		const void* FindPlaceholderKey(const IntermediateEntryFrame* frame) const noexcept;

		Label* NewLabel(std::uint8_t kind);

		void AddSourceEntry() noexcept { ++m_sourceEntryCount; }
		std::uint32_t GetSourceEntryCount() const noexcept { return m_sourceEntryCount; }

	private:
		std::unique_ptr<JitBufferBlock> m_pBlock;
		CDataCreationStream m_cdataStream;
		std::vector<char> m_vLiterals;
		sys::Vector<JitFunctionRecord, std::uint32_t> m_vFunctions;
		sys::Vector<QueuedJitFunction, std::uint32_t> m_vQueued;
		std::uint32_t m_sourceEntryCount = 0;
		sys::Vector<std::unique_ptr<Label>, std::uint32_t> m_vLabels;
		sys::HashMap<const void*, std::unique_ptr<IntermediateEntryFrame>> m_mPlaceholders;
		sys::HashMap<const IntermediateEntryFrame*, const void*> m_mPlaceholderKeys;
	};

	// A module over a new block of the process's JIT region.
	std::unique_ptr<JitModule> createJitModule();
}
