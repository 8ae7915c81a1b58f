#include "engine/Event/Jit/JitSegment.h"

#include "engine/Core/Timer.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Jit/JitExceptions.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Jit/JitSourceAddresses.h"
#include "engine/Event/Jit/JitUnwind.h"
#include "engine/Event/Log.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vl::event::impl
{
	namespace
	{
		JitFallbackRoutines s_fallbacks = {
			{reinterpret_cast<const void*>(&defaultExceptionHandler), reinterpret_cast<const void*>(&defaultExceptionHandlerLarge)},
			{reinterpret_cast<const void*>(&leaveScriptFrameRestoring), reinterpret_cast<const void*>(&leaveScriptFrame)},
		};

		std::uint32_t roundUp(std::uint32_t value, std::uint32_t granularity)
		{
			return (value + granularity - 1) / granularity * granularity;
		}

		void writeDisplacement(char* field, const void* target)
		{
			const auto displacement = static_cast<std::int32_t>(static_cast<const char*>(target) - (field + 4));
			std::memcpy(field, &displacement, 4);
		}

		void writeAddress(char* field, const void* address)
		{
			std::memcpy(field, &address, 8);
		}

		// Every label of the module with its final address, for constant data.
		struct LabelAddresses
		{
			sys::HashMap<const Label*, const char*> addresses;

			static const void* resolve(const void* context, const Label& label)
			{
				const auto& map = static_cast<const LabelAddresses*>(context)->addresses;
				const auto found = map.find(&label);
				return found == map.end() ? nullptr : found->second;
			}
		};

		// Logs the time the finish took when it leaves, however it leaves.
		struct TimingScope
		{
			core::Timer timer;
			double total = 0.0;
			~TimingScope()
			{
				total += timer.Duration();
				Log::Info(nullptr, "Finished compiling JIT, took {}s.", formatJitSeconds(total));
			}
		};
	}

	std::string formatJitSeconds(double seconds)
	{
		char text[64];
		std::snprintf(text, sizeof(text), "%f", seconds);
		std::string result = text;
		while (result.size() > 2 && result.back() == '0' && result[result.size() - 2] != '.')
			result.pop_back();
		return result;
	}

	void setJitFallbackRoutines(const JitFallbackRoutines& routines) noexcept
	{
		s_fallbacks = routines;
	}

	const JitFallbackRoutines& getJitFallbackRoutines() noexcept
	{
		return s_fallbacks;
	}

	JitSegment::JitSegment(std::unique_ptr<JitBufferBlock> block, const void* ehFrame, std::unique_ptr<CDataDestroyActionList> destroyActions,
						   std::pair<const void*, const void*> handlerRange)
		: m_pBlock(std::move(block)), m_pEhFrame(ehFrame), m_pDestroyActions(std::move(destroyActions)), m_handlerRange(handlerRange)
	{
	}

	JitSegment::~JitSegment()
	{
		if (m_pDestroyActions)
		{
			m_pBlock->UnprotectData();
			m_pDestroyActions.reset();
		}
		// The unwinder must forget the frames before their pages are given back.
		if (m_pEhFrame)
			deregisterEhFrame(m_pEhFrame);
		m_pBlock.reset();
	}

	std::pair<const char*, const char*> JitSegment::GetCodeRange() const noexcept
	{
		return {m_pBlock->GetData(0), m_pBlock->GetData(m_pBlock->GetSize())};
	}

	std::unique_ptr<IJitSegment> finishJitModule(JitModule& module, JitLinkCallback link, CleanupHandlerInformation* handlers,
												 JitSourceAddresses* sourceMap)
	{
		JitBufferBlock& block = *module.GetBlock();
		auto& functions = module.GetFunctions();
		if (block.IsEmpty())
		{
			BytecodeLinkStream empty;
			link.function(link.context, empty);
			return nullptr;
		}
		// The script code ends with the last function; no trampoline follows it.
		const std::uint32_t codeEnd = block.GetSize();
		TimingScope timing;

		const std::vector<char>& literals = module.GetLiteralPool();
		const auto literalLength = static_cast<std::uint32_t>(literals.size());
		const CDataCreationStream& cdata = module.GetCDataStream();

		// Inline slots follow the constant entries, packed by their sizes.
		std::uint32_t cursor = literalLength + cdata.GetSize();
		for (JitFunctionRecord& function : functions)
			for (JitInlineDataReference& slot : function.vInlineData)
			{
				slot.dataOffset = static_cast<std::int32_t>(cursor);
				cursor += slot.size;
			}
		const std::uint32_t dataEnd = cursor;

		// One address-table slot per distinct target.
		sys::HashMap<const void*, std::uint32_t> tableSlots;
		for (const JitFunctionRecord& function : functions)
			for (const JitAddressTableReference& reference : function.vAddressTable)
				tableSlots.emplace(reference.target, static_cast<std::uint32_t>(tableSlots.size()));

		const std::uint32_t codeSize = block.GetSize();
		const std::uint32_t codeRegion = roundUp(codeSize, getAllocationGranularity());
		const std::uint32_t tableOffset = roundUp(codeRegion + dataEnd, 8);
		const std::uint32_t recordsOffset = tableOffset + 8 * static_cast<std::uint32_t>(tableSlots.size());
		const std::uint32_t unwindOffset = recordsOffset + functions.Size() * static_cast<std::uint32_t>(sizeof(JitUnwindRecord));
		char* const base = block.GetData(0);
		const std::vector<std::uint8_t> ehFrame = writeEhFrame(functions, base, base + recordsOffset);
		block.Allocate(unwindOffset + static_cast<std::uint32_t>(ehFrame.size()) - block.GetSize());

		LabelAddresses labelAddresses;
		for (const JitFunctionRecord& function : functions)
			for (const auto& [label, offset] : function.mLabels)
				labelAddresses.addresses.emplace(label, base + offset);

		// Constant data: literals, constant entries, inline slots.
		char* const dataArea = base + codeRegion;
		if (literalLength)
			std::memcpy(dataArea, literals.data(), literalLength);
		char* const entryArea = dataArea + literalLength;
		const CDataEvaluationContext evaluation(cdata, entryArea, base, &LabelAddresses::resolve, &labelAddresses);
		std::unique_ptr<CDataDestroyActionList> destroyActions = cdata.WriteEntries(evaluation);
		for (const JitFunctionRecord& function : functions)
		{
			for (const JitLiteralReference& reference : function.vLiterals)
				writeDisplacement(base + reference.offset, dataArea + reference.literalOffset);
			for (const JitCDataReference& reference : function.vCData)
				writeAddress(base + reference.offset, entryArea + reference.entryOffset);
			for (const JitInlineDataReference& slot : function.vInlineData)
			{
				char* address = dataArea + slot.dataOffset;
				slot.writer(evaluation, address);
				writeDisplacement(base + slot.offset, address);
			}
		}

		std::memcpy(base + unwindOffset, ehFrame.data(), ehFrame.size());
		for (const auto& [target, slot] : tableSlots)
			writeAddress(base + tableOffset + slot * 8, target);
		for (std::uint32_t index = 0; index < functions.Size(); ++index)
		{
			JitUnwindRecord record;
			record.flagB = functions[index].flagB;
			if (const Label* pad = functions[index].landingPad)
			{
				const std::uint32_t padOffset = functions[index].mLabels.at(pad);
				record.landingPad = reinterpret_cast<std::uint64_t>(base + padOffset);
				record.landingPadSize = functions[index].mLabels.at(functions[index].landingPadEnd) - padOffset;
			}
			std::memcpy(base + recordsOffset + index * sizeof(JitUnwindRecord), &record, sizeof(record));
			functions[index].unwindOffset = static_cast<std::int32_t>(index * sizeof(JitUnwindRecord));
		}

		BytecodeLinkStream linkStream(functions.Size());
		for (const JitFunctionRecord& function : functions)
		{
			if (!function.entry)
				continue;
			const char* start = base + function.start;
			linkStream.AddEntryAdjustment(start, function.entryAdjustment);
			const void* key = module.FindPlaceholderKey(function.entry);
			linkStream.AddAddress(key ? key : function.entry, start);
		}

		sys::HashMap<const Label*, std::uint32_t> moduleLabels;
		for (const JitFunctionRecord& function : functions)
			for (const auto& [label, offset] : function.mLabels)
				if (label->keep)
					moduleLabels.emplace(label, offset);

		for (const JitFunctionRecord& function : functions)
		{
			for (const JitJump& jump : function.vJumps)
			{
				if (jump.width == 1)
					*(base + jump.offset) = static_cast<char>(jump.displacement);
				else
					std::memcpy(base + jump.offset, &jump.displacement, 4);
			}
			for (const JitLabelAddressReference& reference : function.vLabelAddresses)
			{
				const auto& labels = reference.label->keep ? moduleLabels : function.mLabels;
				const auto found = labels.find(reference.label);
				if (found == labels.end())
					throw std::out_of_range("invalid unordered_map<K, T> key");
				writeAddress(base + reference.offset, base + found->second + reference.addend);
			}
			for (const JitAddressTableReference& reference : function.vAddressTable)
				writeDisplacement(base + reference.offset - 4, base + tableOffset + tableSlots.at(reference.target) * 8);
		}

		timing.total = timing.timer.Duration();
		timing.timer.Reset();
		link.function(link.context, linkStream);

		if (sourceMap)
		{
			sourceMap->Reserve(module.GetSourceEntryCount());
			sourceMap->AddCodeEnd(base + codeEnd);
		}

		sys::HashMap<const IntermediateEntryFrame*, const char*> queuedAddresses;
		for (const QueuedJitFunction& queued : module.GetQueuedFunctions())
			if (queued.codeOffset >= 0)
				queuedAddresses.emplace(queued.frame.get(), base + queued.codeOffset);
		const auto frameAddress = [&](const IntermediateEntryFrame* frame) -> const void*
		{
			if (!frame)
				return nullptr;
			if (const void* linked = linkStream.TryGetAddress(frame))
				return linked;
			const auto found = queuedAddresses.find(frame);
			return found == queuedAddresses.end() ? nullptr : found->second;
		};

		std::pair<const void*, const void*> handlerRange{nullptr, nullptr};
		std::uint32_t insertAt = 0;
		for (const JitFunctionRecord& function : functions)
		{
			const std::uint8_t form = function.flagB ? 1 : 0;
			if (handlers)
				for (const JitHandlerRange& range : function.vHandlerRanges)
				{
					const char* start = base + range.start;
					if (!handlerRange.first)
					{
						insertAt = handlers->FindIndex(start);
						handlerRange.first = start;
					}
					handlerRange.second = start;
					const void* handler = frameAddress(range.handler);
					handlers->InsertAt(insertAt, start, handler ? handler : s_fallbacks.defaultExceptionHandler[form]);
				}
			for (const JitCallableReference& reference : function.vCallables)
			{
				const char* address = static_cast<const char*>(reference.callable->GetBytecodeAddress());
				if (reference.applyEntryAdjustment)
				{
					if (reference.callable->CanYield())
					{
						if (const std::uint8_t* adjustment = linkStream.TryGetEntryAdjustment(address))
							address += *adjustment;
					}
					else
						address += linkStream.GetEntryAdjustment(address);
				}
				if (reference.kind == 1)
					writeDisplacement(base + reference.offset, address);
				else
					writeAddress(base + reference.offset, address);
			}
			for (const JitResumeRecordReference& reference : function.vResumeRecords)
			{
				const void* address = frameAddress(reference.frame);
				writeAddress(base + reference.offset, address ? address : s_fallbacks.leaveScriptFrame[form]);
			}
			if (sourceMap)
				for (const JitInstructionPosition& position : function.vInstructions)
					sourceMap->Record(position.instruction, base + position.offset);
		}

		const char* const ehFrameAddress = base + unwindOffset;
		const bool registered = registerEhFrame(ehFrameAddress);
		if (!registered)
			Log::Error(nullptr, "Failed to add function table.");
		block.Finalize(codeRegion);
		return std::make_unique<JitSegment>(module.TakeBlock(), registered ? ehFrameAddress : nullptr, std::move(destroyActions),
											handlerRange);
	}
}
