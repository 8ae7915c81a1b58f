#include "engine/Event/Jit/JitModule.h"

#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Label.h"

namespace vl::event::impl
{
	JitModule::JitModule(std::unique_ptr<JitBufferBlock> block) : m_pBlock(std::move(block)) {}

	JitModule::~JitModule() = default;

	std::uint32_t JitModule::AddLiteral(const void* bytes, std::uint32_t size)
	{
		const auto offset = static_cast<std::uint32_t>(m_vLiterals.size());
		const char* first = static_cast<const char*>(bytes);
		m_vLiterals.insert(m_vLiterals.end(), first, first + size);
		return offset;
	}

	IntermediateEntryFrame* JitModule::QueueFunction(std::u16string name, std::uint8_t flagB, std::uint8_t flagD,
													  std::function<void(JitGenerator&)> emit)
	{
		QueuedJitFunction& queued = m_vQueued.EmplaceBack();
		queued.frame = std::make_unique<IntermediateEntryFrame>(std::move(name));
		queued.emit = std::move(emit);
		queued.flagB = flagB;
		queued.flagD = flagD;
		return queued.frame.get();
	}

	IntermediateEntryFrame* JitModule::GetPlaceholderEntry(const void* key)
	{
		std::unique_ptr<IntermediateEntryFrame>& frame = m_mPlaceholders[key];
		if (!frame)
		{
			frame = std::make_unique<IntermediateEntryFrame>();
			m_mPlaceholderKeys.emplace(frame.get(), key);
		}
		return frame.get();
	}

	const void* JitModule::FindPlaceholderKey(const IntermediateEntryFrame* frame) const noexcept
	{
		const auto found = m_mPlaceholderKeys.find(frame);
		return found == m_mPlaceholderKeys.end() ? nullptr : found->second;
	}

	Label* JitModule::NewLabel(std::uint8_t kind)
	{
		auto& label = m_vLabels.EmplaceBack(std::make_unique<Label>());
		label->kind = kind;
		return label.get();
	}

	std::unique_ptr<JitModule> createJitModule()
	{
		return std::make_unique<JitModule>(getJitBufferRegion().CreateBlock());
	}
}
