#include "samples/Builder/ScriptBlockBuilder.h"

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/LinkedUnitWriter.h"
#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/StaticTriggerCompilation.h"
#include "engine/Event/Integration/GameExtension.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/LinkedClassWriter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Game/SceneGameSystem.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vl::sample
{
	namespace
	{
		constexpr std::uint64_t BasketAssetUID = 0xBA5E7;
		// A block class without base names this asset UID as its base.
		constexpr std::uint64_t NoBaseUID = ~std::uint64_t(0);
		// The section's memory starts behind the section object; the class's
		// static variables take one word each from there, in the order the
		// class declares them, and each static trigger's 8-byte frame
		// identifier follows them.
		constexpr std::uint32_t SectionMemoryStart = 64;

		struct StaticWord
		{
			std::u16string name;
			std::int32_t value = 0;
			bool serializable = false;
			std::uint32_t offset = 0;
		};

		// The class's static variables; the block writer stores Int values only.
		std::vector<StaticWord> staticWordsOf(const event::Instance& instance)
		{
			std::vector<StaticWord> words;
			for (const sys::Pointer<event::Variable>& variable : instance.GetVariables())
			{
				if (!variable->IsStatic())
					continue;
				if (variable->GetVariable().GetTypeId() != core::TypeId(core::VariableType::Int))
					throw file::FileException(sys::format("The static variable '{}' of the class '{}' is not an Int; the sample builder writes Int values only.",
						sys::toUtf8(variable->GetName()), sys::toUtf8(instance.GetName())));
				words.push_back({variable->GetName().ToString(), *static_cast<const std::int32_t*>(variable->GetVariable().GetDataPointer()),
					variable->IsSerializable(), SectionMemoryStart + 4 * static_cast<std::uint32_t>(words.size())});
			}
			return words;
		}

		// A static trigger of the class's static unit: its number and the name of its frame identifier's symbol.
		struct StaticTrigger
		{
			std::uint8_t type = 0;
			std::u16string frameName;
		};

		// The static triggers of the class's static unit, in the order of their nodes' UIDs.
		std::vector<StaticTrigger> staticTriggersOf(const event::Instance& instance)
		{
			std::vector<std::pair<std::uint32_t, const event::BaseTriggerEntry*>> found;
			for (const auto& [uid, node] : instance.GetStaticExecutionUnit().GetNodes())
				if (const auto* trigger = dynamic_cast<const event::BaseTriggerEntry*>(&node->GetEntry()); trigger && trigger->IsTriggerStatic())
					found.emplace_back(uid, trigger);
			std::sort(found.begin(), found.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
			std::vector<StaticTrigger> triggers;
			for (const auto& [uid, trigger] : found)
				triggers.push_back({trigger->GetTriggerType(), sys::format(u"{}::{}::Frame", instance.GetName(), trigger->GetName())});
			return triggers;
		}

		// The class record: its name, its static variables and its static unit's trigger table.
		event::LinkedClassSpec classRecordOf(const event::Instance& instance, const std::vector<StaticWord>& words,
			const std::vector<StaticTrigger>& triggers)
		{
			const std::u16string className = instance.GetName().ToString();
			event::LinkedClassSpec record{.characters = className, .nameLength = static_cast<std::uint8_t>(className.size()), .assetUID = BasketAssetUID};
			for (const StaticWord& word : words)
			{
				record.statics.push_back({.nameLength = static_cast<std::uint8_t>(word.name.size()),
					.nameStart = static_cast<std::uint32_t>(record.characters.size()),
					.value = static_cast<std::uint8_t>(record.values.size()),
					.serializable = word.serializable,
					.offset = word.offset,
					.symbol = sys::format(u"{}::{}", className, word.name)});
				record.characters += word.name;
				record.values.push_back(word.value);
			}
			const std::uint32_t identifiers = SectionMemoryStart + 4 * static_cast<std::uint32_t>(words.size());
			record.staticUnit.bodyCommands = static_cast<std::uint32_t>(triggers.size());
			for (std::uint32_t index = 0; index < triggers.size(); ++index)
			{
				record.staticUnit.slotCount = std::max<std::uint8_t>(record.staticUnit.slotCount, static_cast<std::uint8_t>(triggers[index].type + 1));
				record.staticUnit.triggers.push_back({triggers[index].type, index});
				record.staticTriggerOffsets.push_back({triggers[index].frameName, identifiers + 8 * index});
			}
			return record;
		}

		void writeClassRecord(file::OutFileStream& stream, const event::LinkedClassSpec& record)
		{
			event::writeLinkedClass(stream, record, [](file::OutFileStream& out, std::uint32_t commands)
				{
					// The trigger nodes of the static unit: commands without pins of their own.
					event::LinkedUnitSpec unit;
					unit.declarations = {{}};
					unit.contextFlag = true;
					for (std::uint32_t index = 0; index < commands; ++index)
						unit.commands.push_back({.id = index});
					event::writeLinkedUnit(out, unit);
				});
		}

		// Stores the values into the words behind the section object, as the block's construct and reset entries do.
		event::IntermediateEntryFrame sectionEntryFrame(std::u16string name, const std::vector<StaticWord>& words, bool serializableOnly)
		{
			event::BytecodeGenerator writer;
			for (const StaticWord& word : words)
			{
				if (serializableOnly && !word.serializable)
					continue;
				writer.WritePushIntConst(word.value);
				writer.WriteStoreWord(event::TargetLocation(event::ThisLocation{word.offset}));
			}
			writer.WriteReturn();
			writer.Fixup(event::BytecodeFixupStream());
			event::IntermediateBytecode bytecode = std::move(writer).Generate();
			return event::IntermediateEntryFrame(std::move(name), std::move(bytecode.GetInstructions()), 0, event::EntryFrameType::Custom, false,
				event::EntryFrameCallType::None, false);
		}

		void writeBlockWithoutClasses(file::OutFileStream& stream)
		{
			stream.WriteUInt(0);
			stream.WriteUInt(0);
			stream.WriteByte(0);
			stream.WriteUInt(0);
			stream.WriteUInt(0);
			event::BytecodeSerializeStream code(stream, false);
			for (const char16_t* name : {u"Construct", u"Reset", u"Destroy", u"Finalize"})
				event::IntermediateEntryFrame(name).Serialize(code);
			code.Finish();
		}

		// The class linked as the player reads it (its static variables get
		// their symbols in the section), for the compile step; unbound again
		// when it goes.
		class CompileSideClass
		{
		public:
			CompileSideClass(const event::Instance& instance, const event::StaticSectionID& section, const event::LinkedClassSpec& record)
				: m_pInstance(&const_cast<event::Instance&>(instance))
			{
				std::ostringstream bytes;
				{
					file::OutFileStream out(bytes, false);
					writeClassRecord(out, record);
				}
				m_bytes = bytes.str();
				file::InFileStream in(m_bytes, false);
				m_pRuntime = std::make_unique<event::RuntimeInstance>(instance, nullptr, section, in);
				m_pInstance->SetRuntime(*m_pRuntime);
				event::Registry::OnRuntimeDataCreated();
			}
			CompileSideClass(const CompileSideClass&) = delete;
			CompileSideClass& operator=(const CompileSideClass&) = delete;
			~CompileSideClass() { m_pInstance->ClearRuntime(); }

			const event::RuntimeInstance& GetRuntime() const noexcept { return *m_pRuntime; }

		private:
			event::Instance* m_pInstance;
			std::string m_bytes;
			std::unique_ptr<event::RuntimeInstance> m_pRuntime;
		};
	}

	void registerScriptBuildNodes()
	{
		// An engine's teardown empties the registry: each check is made again.
		if (!event::Registry::GetEntry(event::GLOBAL_SCOPE, u"ActivateScene"))
			game::SceneGameSystem::OnRegister(u"Engine\\Game");
		if (!event::Registry::GetEntry(event::GLOBAL_SCOPE, u"SaveGameDirect"))
			game::SaveStateGameSystem::OnRegister(u"Engine\\Game");
	}

	void writeGameScriptBlock(file::OutFileStream& stream, const event::GameExtension& extension)
	{
		const event::Instance* basket = event::Registry::TryGetInstanceByAssetUID(BasketAssetUID);
		event::RuntimeBlock* block = extension.GetBlock();
		if (!basket || !block)
		{
			writeBlockWithoutClasses(stream);
			return;
		}
		const std::vector<StaticWord> words = staticWordsOf(*basket);
		const std::vector<StaticTrigger> triggers = staticTriggersOf(*basket);
		const event::LinkedClassSpec record = classRecordOf(*basket, words, triggers);

		// The handlers' code names the static variables' symbols of this class until it is written.
		const CompileSideClass compiled(*basket, block->GetSectionData().GetID(), record);
		const event::CompiledStaticTriggers handlers = event::compileStaticTriggers(*basket, compiled.GetRuntime());
		const std::uint32_t staticMemory = 4 * static_cast<std::uint32_t>(words.size()) + 8 * static_cast<std::uint32_t>(triggers.size());

		// The block: its static memory, the class record, the code.
		stream.WriteUInt(staticMemory);
		stream.WriteUInt(0);
		stream.WriteByte(0);
		stream.WriteUInt(1);
		stream.WriteUInt64(NoBaseUID);
		stream.WriteUInt64(BasketAssetUID);
		writeClassRecord(stream, record);
		stream.WriteUInt(static_cast<std::uint32_t>(std::count_if(words.begin(), words.end(), [](const StaticWord& word) { return word.serializable; })));
		event::BytecodeSerializeStream code(stream, false);
		stream.WriteUInt(static_cast<std::uint32_t>(handlers.cleanups.size()));
		stream.WriteUInt(0);
		// No methods, no instance unit; the static unit's trigger frames, no custom triggers.
		stream.WriteByte(0);
		stream.WriteByte(static_cast<std::uint8_t>(handlers.triggers.size()));
		for (const event::CompiledStaticTrigger& handler : handlers.triggers)
		{
			stream.WriteByte(handler.trigger);
			handler.frame.Serialize(code);
			stream.WriteBool(false);
		}
		stream.WriteByte(0);
		for (const event::IntermediateEntryFrame& cleanup : handlers.cleanups)
			cleanup.Serialize(code);
		sectionEntryFrame(u"Construct", words, false).Serialize(code);
		// A loaded save resets the class's saved variables before their saved values apply.
		sectionEntryFrame(u"Reset", words, true).Serialize(code);
		for (const char16_t* name : {u"Destroy", u"Finalize"})
			event::IntermediateEntryFrame(name).Serialize(code);
		code.Finish();
	}
}
