#pragma once
// Script blocks for the game loop suites and the section benchmark: block
// data with a static section (its Int "Counter" at the first byte of the
// section's memory; the memory zeroed by the construct and reset entries; optionally
// static yield slots) or without static content, and static trigger
// handlers written through the byte-code generator that the block compiles
// to machine code with its own frames whenever it links: a pre-link
// callback hands the frames in, a link callback files their entries in the
// block's static trigger lists, as the compiled static units of script
// classes do.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/File/FileStreamStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::event::test
{
	// Where the section's Int "Counter" lies: right behind the section object.
	inline constexpr std::uint32_t SectionCounterOffset = 64;

	struct SectionBlockSpec
	{
		// Bytes of static memory; 0 with no yield slots makes a block without static content.
		std::uint32_t memory = 4;
		std::uint32_t yieldSlots = 0;
		// The scene extension's two (empty) replacement-constructor tables follow the block.
		bool sceneTables = false;
	};

	inline IntermediateEntryFrame sectionFrame(std::u16string name, BytecodeGenerator& writer, bool isStatic)
	{
		writer.Fixup(BytecodeFixupStream());
		IntermediateBytecode bytecode = std::move(writer).Generate();
		return IntermediateEntryFrame(std::move(name), std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, isStatic,
			EntryFrameCallType::None, false);
	}

	// Stores 0 into every word of the static memory of the section the entry runs on.
	inline IntermediateEntryFrame memoryZeroingFrame(std::u16string name, std::uint32_t memory)
	{
		BytecodeGenerator writer;
		for (std::uint32_t offset = 0; offset < memory; offset += 4)
		{
			writer.WritePushIntConst(0);
			writer.WriteStoreWord(TargetLocation(ThisLocation{SectionCounterOffset + offset}));
		}
		writer.WriteReturn();
		return sectionFrame(std::move(name), writer, false);
	}

	// Blocks size their handler tables by the static trigger types known when
	// they are added; an engine registers the built-in triggers before any block.
	inline void takeStaticTriggerTypes()
	{
		(void)EventInitTrigger::GetTriggerType();
		(void)EventUpdateTrigger::GetTriggerType();
		(void)EventSceneChangedTrigger::GetTriggerType();
		(void)EventSaveLoadedTrigger::GetTriggerType();
	}

	inline std::string sectionBlockData(const SectionBlockSpec& spec)
	{
		file::OutFileStreamStoreMemory out(false);
		out.WriteUInt(spec.memory);
		out.WriteUInt(spec.yieldSlots);
		out.WriteByte(0);
		// No script classes, nothing serialisable of theirs.
		out.WriteUInt(0);
		out.WriteUInt(0);
		{
			BytecodeSerializeStream code(out, false);
			(spec.memory ? memoryZeroingFrame(u"Construct", spec.memory) : IntermediateEntryFrame(u"Construct")).Serialize(code);
			(spec.memory ? memoryZeroingFrame(u"Reset", spec.memory) : IntermediateEntryFrame(u"Reset")).Serialize(code);
			for (const char16_t* name : {u"Destroy", u"Finalize"})
				IntermediateEntryFrame(name).Serialize(code);
			code.Finish();
		}
		if (spec.sceneTables)
			for (int table = 0; table < 2; ++table)
			{
				BytecodeSerializeStream code(out, false);
				out.WriteUInt(0);
				out.WriteCustomValueCheck(std::uint32_t(0));
				code.Finish();
			}
		return out.GetData().ToString();
	}

	// A call of a native that leaves the script stack as it is, registered
	// under the name (one name per function) so that block linking verifies it.
	inline void appendSectionNative(BytecodeGenerator& writer, NativeCallFunction function, std::string name)
	{
		const sys::StringView stored = SymbolRegistry::RegisterOrAccessNativeCall(std::move(name), function);
		SymbolRegistry::SetNativeCallStackEffect(stored, 0, 0);
		InstructionList list;
		list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::GetNativeCall(stored))));
		writer.AppendInstructions(std::move(list));
	}

	// The static trigger handlers of one block, compiled with it at every link.
	class SectionHandlers
	{
	public:
		// Writes a handler's code; the counter is the block's "Counter".
		using Writer = std::function<void(BytecodeGenerator& writer, const StaticVariableOffset& counter, const StaticVariableOffset& slots)>;

		explicit SectionHandlers(RuntimeBlock& block)
			: m_block(block), m_counter(block.GetSectionData().GetID(), SectionCounterOffset, u"Counter"),
			  m_slots(block.GetSectionData().GetID(), 0, u"Slots")
		{
			block.AddPreLinkCallback({this, &SectionHandlers::AddFrames});
			block.AddLinkCallback({this, &SectionHandlers::FileEntries});
		}
		SectionHandlers(const SectionHandlers&) = delete;
		SectionHandlers& operator=(const SectionHandlers&) = delete;
		~SectionHandlers()
		{
			m_block.RemovePreLinkCallback({this, &SectionHandlers::AddFrames});
			m_block.RemoveLinkCallback({this, &SectionHandlers::FileEntries});
		}

		// A handler of the static trigger type, after the ones added before;
		// `yields` for a handler that suspends in a static yield slot.
		void Add(std::uint8_t triggerType, std::u16string name, Writer write, bool yields = false)
		{
			m_vHandlers.push_back({triggerType, std::move(name), std::move(write), yields});
		}

		// The block's "Counter" variable as the section's records see it.
		const StaticVariableOffset& Counter() const noexcept { return m_counter; }

	private:
		struct Handler
		{
			std::uint8_t triggerType;
			std::u16string name;
			Writer write;
			bool yields;
		};

		static void AddFrames(void* self, ExtraEntryFrames& frames)
		{
			auto& handlers = *static_cast<SectionHandlers*>(self);
			// Frames of earlier links stay: the code made from them may still run until the block is gone.
			std::vector<std::unique_ptr<IntermediateEntryFrame>>& linked = handlers.m_vvFrames.emplace_back();
			for (const Handler& handler : handlers.m_vHandlers)
			{
				BytecodeGenerator writer;
				handler.write(writer, handlers.m_counter, handlers.m_slots);
				linked.push_back(std::make_unique<IntermediateEntryFrame>(sectionFrame(handler.name, writer, true)));
				if (handler.yields)
					linked.back()->MarkUsedInYieldingContext();
				frames.PushBack(linked.back().get());
			}
		}

		static void FileEntries(void* self, BytecodeLinkStream& stream)
		{
			auto& handlers = *static_cast<SectionHandlers*>(self);
			StaticSectionData& section = handlers.m_block.GetSectionData();
			const auto& linked = handlers.m_vvFrames.back();
			for (std::size_t index = 0; index < handlers.m_vHandlers.size(); ++index)
				section.AddStaticTrigger(handlers.m_vHandlers[index].triggerType,
					reinterpret_cast<CodeEntry>(const_cast<void*>(linked[index]->TryGetTargetAddress(stream))));
		}

		RuntimeBlock& m_block;
		const StaticVariableOffset m_counter;
		const StaticVariableOffset m_slots;
		std::vector<Handler> m_vHandlers;
		std::vector<std::vector<std::unique_ptr<IntermediateEntryFrame>>> m_vvFrames;
	};
}
