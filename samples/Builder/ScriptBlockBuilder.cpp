#include "samples/Builder/ScriptBlockBuilder.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/NativeType.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/LinkedUnitWriter.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Context.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/GameExtension.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/LinkedClassWriter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Game/Context.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneStorage.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::sample
{
	namespace
	{
		constexpr std::uint64_t BasketAssetUID = 0xBA5E7;
		constexpr std::uint64_t OrchardSceneUID = 0xA11C;
		constexpr std::uint64_t CellarSceneUID = 0xCE11;
		// A block class without base names this asset UID as its base.
		constexpr std::uint64_t NoBaseUID = ~std::uint64_t(0);

		// The section's memory starts behind the section object. "Apples" is
		// its first word; the handlers keep their ticks and whether the game
		// was saved in the two words behind it, addressed through the
		// variable (a static location must name a variable the block registers).
		constexpr std::uint32_t SectionMemoryStart = 64;
		constexpr std::uint32_t TicksWord = 4;
		constexpr std::uint32_t SavedWord = 8;
		// Each static trigger's frame identifier takes 8 bytes behind the words.
		constexpr std::uint32_t TriggerIdentifiersStart = SectionMemoryStart + 12;

		constexpr std::int32_t StartApples = 5;
		constexpr std::int32_t ChangedApples = 7;
		constexpr std::int32_t TicksBeforeCellar = 60;
		constexpr const char16_t* SaveName = u"Basket";

		// A node of the builder's: its code is written by a function over its compilation context.
		class BuilderNode final : public event::RegistryEntry
		{
		public:
			using Compile = std::function<void(event::CompilationContext&)>;

			BuilderNode(std::u16string name, Compile compile, bool scoped = false)
				: RegistryEntry(event::TargetType::Default, event::Declaration::CreateConst(std::move(name), {}, {}), NO_WATCHED_SLOT, false),
				  m_compile(std::move(compile)), m_scoped(scoped)
			{
			}

			bool CanAdd(const event::UnitContext&) const override { return true; }
			void CheckIsValidAt(event::ValidityContext&) const override {}

		private:
			event::Declaration GenerateDeclaration() const override { return GetDeclaration(); }
			void OnCompile(event::CompilationContext& context) const override { m_compile(context); }
			event::ScopedCommandType QueryScopedCommand(const event::RuntimeCommand&) const override
			{
				return static_cast<event::ScopedCommandType>(m_scoped ? 1 : 0);
			}

			Compile m_compile;
			bool m_scoped;
		};

		event::TargetLocation wordOf(const event::StaticVariableOffset& apples, std::uint32_t word)
		{
			return event::TargetLocation(event::StaticLocation{&apples, word});
		}

		// Goes on at the handler's first node.
		BuilderNode startNode()
		{
			return BuilderNode(u"Start", [](event::CompilationContext& context) { context.CallOutputSlot(0); });
		}

		BuilderNode storeNode(const event::StaticVariableOffset& apples, std::uint32_t word, std::int32_t value)
		{
			return BuilderNode(u"StoreStatic", [&apples, word, value](event::CompilationContext& context)
				{
					context.Generator().WritePushIntConst(value);
					context.Generator().WriteStoreWord(wordOf(apples, word));
					context.CallOutputSlot(0);
				});
		}

		BuilderNode countNode(const event::StaticVariableOffset& apples, std::uint32_t word)
		{
			return BuilderNode(u"CountStatic", [&apples, word](event::CompilationContext& context)
				{
					event::BytecodeGenerator& generator = context.Generator();
					generator.WriteLoadWord(wordOf(apples, word));
					generator.WritePushIntConst(1);
					generator.WriteAddInt();
					generator.WriteStoreWord(wordOf(apples, word));
					context.CallOutputSlot(0);
				});
		}

		// Goes on only while the word compares as asked with the value.
		BuilderNode guardNode(const event::StaticVariableOffset& apples, std::uint32_t word, std::int32_t value, bool atLeast)
		{
			return BuilderNode(u"IfStatic", [&apples, word, value, atLeast](event::CompilationContext& context)
				{
					event::CompilationCallContext call(context, context.BeginCall());
					call.ReleaseLocals();
					event::BytecodeGenerator& generator = call.Generator();
					generator.WriteLoadWord(wordOf(apples, word));
					generator.WritePushIntConst(value);
					if (atLeast)
						generator.WriteGreaterEqualsWord();
					else
						generator.WriteEqualsWord();
					event::CompilationScopeContext scope = call.BeginScope();
					sys::Pointer<event::Label> otherwise = generator.BeginWriteJumpIfNot();
					scope.CompileOutputSlot(0);
					generator.PlaceLabel(std::move(otherwise));
				},
				true);
		}

		const event::RegistryEntry& engineNode(const char16_t* name)
		{
			const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
			if (!entry)
				throw file::FileException(sys::format("The script node '{}' is not registered.", sys::toUtf8(name)));
			return *entry;
		}

		template <class T>
		core::Variable objectValue(T* object)
		{
			return core::Variable(core::ConstVariableView(&object, core::typeIdOf<T*>()));
		}

		// One handler: a chain of nodes from its start, each going on at the
		// next (a guard only when its test holds), compiled into one static frame.
		class HandlerGraph
		{
		public:
			HandlerGraph(const event::RuntimeInstance& instance, const event::RuntimeExecutionUnit& unit)
				: m_state(m_compileRecord, true), m_driver(m_state, false),
				  m_unit(instance, unit, nullptr, nullptr, event::CompilerMessageContext::ForUnit(instance, true))
			{
			}

			// The steps' input values are read through views: steps are not added once Compile runs.
			void Add(const BuilderNode& node) { m_vSteps.push_back({&node, nullptr, {}, true}); }
			void Add(const event::RegistryEntry& entry, std::vector<core::Variable> inputs, const event::BaseCommandData* data = nullptr)
			{
				m_vSteps.push_back({&entry, data, std::move(inputs), false});
			}

			// The frame, and one clean-up frame per instruction that can raise a
			// script error, in the order of the instructions.
			event::IntermediateEntryFrame Compile(std::u16string name, std::vector<event::IntermediateEntryFrame>& cleanups)
			{
				const event::RuntimeCommand* next = nullptr;
				for (auto step = m_vSteps.rbegin(); step != m_vSteps.rend(); ++step)
					next = &MakeCommand(*step, next);
				m_driver.Prepare(*next);
				event::IntermediateEntryFrame frame = m_driver.CompileUnit(*next, m_unit, m_generator, name, 0);
				if (m_unit.messages.HasErrors() || !frame.IsValid())
					throw file::FileException(sys::format("The script handler '{}' of the class 'Basket' does not compile.", sys::toUtf8(name)));
				for (const sys::Pointer<event::BaseInstruction>& instruction : frame.GetInstructions())
					if (instruction->GetNotifyFlag())
						cleanups.push_back(m_driver.MakeCleanupFrame(*instruction, true));
				return frame;
			}

		private:
			struct Step
			{
				const event::RegistryEntry* entry;
				const event::BaseCommandData* data;
				std::vector<core::Variable> inputs;
				bool builder;
			};

			const event::RuntimeCommand& MakeCommand(const Step& step, const event::RuntimeCommand* next)
			{
				event::RuntimeCommand::Links links;
				links.entry = step.entry;
				links.data = step.data;
				if (step.builder)
					links.declaration = &m_executed;
				else
				{
					// The node's pins as the registry declares them, with one execution input and output.
					const event::Declaration& declared = step.entry->GetDeclaration();
					std::vector<event::RuntimeAttributeDeclaration> attributes;
					for (const event::AttributeDeclaration& attribute : declared.GetAttributes())
					{
						event::RuntimeAttributeDeclaration pin;
						pin.type = attribute.GetTypeId();
						pin.isReference = attribute.IsReference() ? 1 : 0;
						attributes.push_back(pin);
					}
					std::vector<event::RuntimeReturnDeclaration> returns;
					for (const event::ReturnDeclaration& returned : declared.GetReturn())
					{
						event::RuntimeReturnDeclaration pin;
						pin.type = returned.GetTypeId();
						returns.push_back(pin);
					}
					links.declaration = &m_vDeclarations.emplace_back(std::move(attributes), std::move(returns), 1, 1);
					for (const core::Variable& input : step.inputs)
						links.vAttributeValues.push_back(input.ToView());
					links.vFullAttributeValues = links.vAttributeValues;
				}
				links.fullDeclaration = links.declaration;
				// The last node's output is there but leads nowhere.
				links.vOutputTargets = {next ? event::RuntimeInputTarget{next, 0} : event::RuntimeInputTarget{}};
				event::RuntimeCommand& command =
					m_vCommands.emplace_back(event::RuntimeCommand::Flags{}, step.entry->GetDeclaration().GetName().ToString(),
						static_cast<std::uint32_t>(m_vCommands.size() + 1));
				links.id = static_cast<std::uint32_t>(m_vCommands.size());
				command.SetLinks(std::move(links));
				return command;
			}

			std::vector<Step> m_vSteps;
			event::RuntimeDeclaration m_executed{{}, {}, 1, 1};
			std::deque<event::RuntimeDeclaration> m_vDeclarations;
			std::deque<event::RuntimeCommand> m_vCommands;
			event::UnitCompileRecord m_compileRecord;
			event::CompilationUnitState m_state;
			event::UnitCompileDriverRecord m_driver;
			event::UnitRecord m_unit;
			event::BytecodeGenerator m_generator;
		};

		// Stores the values into the words behind the section object, as the block's construct and reset entries do.
		event::IntermediateEntryFrame sectionEntryFrame(std::u16string name, const std::vector<std::pair<std::uint32_t, std::int32_t>>& words)
		{
			event::BytecodeGenerator writer;
			for (const auto& [offset, value] : words)
			{
				writer.WritePushIntConst(value);
				writer.WriteStoreWord(event::TargetLocation(event::ThisLocation{offset}));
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

		game::Scene& sceneOf(const core::BaseContext& context, std::uint64_t uid)
		{
			game::Scene* scene = context.game->sceneStorage.GetScene(uid);
			if (!scene)
				throw file::FileException(sys::format("The sample game has no scene with the UID {}.", uid));
			return *scene;
		}

		std::int32_t staticIntDefault(const event::Instance& basket, sys::WStringView name)
		{
			for (const sys::Pointer<event::Variable>& variable : basket.GetVariables())
				if (variable->GetName() == name && variable->IsStatic() && variable->GetVariable().GetTypeId() == core::TypeId(core::VariableType::Int))
					return *static_cast<const std::int32_t*>(variable->GetVariable().GetDataPointer());
			throw file::FileException(sys::format("The class 'Basket' has no static Int variable '{}'.", sys::toUtf8(name)));
		}

		struct CompiledHandler
		{
			std::uint8_t trigger;
			event::IntermediateEntryFrame frame;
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

	void writeGameScriptBlock(file::OutFileStream& stream, const event::GameExtension& extension, const core::BaseContext& context)
	{
		const event::Instance* basket = event::Registry::TryGetInstanceByAssetUID(BasketAssetUID);
		event::RuntimeBlock* block = extension.GetBlock();
		if (!basket || !block)
		{
			writeBlockWithoutClasses(stream);
			return;
		}
		registerScriptBuildNodes();
		const std::int32_t defaultApples = staticIntDefault(*basket, u"Apples");

		// The compile-side class: its name, its section and its asset.
		event::RuntimeInstance compiled;
		compiled.m_strName = basket->GetName().ToString();
		compiled.m_pSectionID = &block->GetSectionData().GetID();
		compiled.m_assetUID = BasketAssetUID;
		const event::RuntimeExecutionUnit staticUnit{true};
		const event::StaticVariableOffset apples(block->GetSectionData().GetID(), SectionMemoryStart, u"Basket::Apples");

		const BuilderNode start = startNode();
		const BuilderNode setStartApples = storeNode(apples, 0, StartApples);
		const BuilderNode setChangedApples = storeNode(apples, 0, ChangedApples);
		const BuilderNode markSaved = storeNode(apples, SavedWord, 1);
		const BuilderNode countTick = countNode(apples, TicksWord);
		const BuilderNode atCellarTick = guardNode(apples, TicksWord, TicksBeforeCellar, false);
		const BuilderNode pastCellarTick = guardNode(apples, TicksWord, TicksBeforeCellar, true);
		const BuilderNode notSaved = guardNode(apples, SavedWord, 0, false);
		const BuilderNode withStartApples = guardNode(apples, 0, StartApples, false);

		// Scene changes go on at once: a static handler has no yield slot to wait in.
		event::BlockingCommandData goOn;
		goOn.m_isBlocking = false;
		const core::Variable cellar = objectValue(&sceneOf(context, CellarSceneUID));
		const core::Variable orchard = objectValue(&sceneOf(context, OrchardSceneUID));
		const core::Variable saveName = core::Variable::FromValue(core::String(SaveName));

		std::vector<CompiledHandler> handlers;
		std::vector<event::IntermediateEntryFrame> cleanups;
		const auto compile = [&](std::uint8_t trigger, const char16_t* name, const std::function<void(HandlerGraph&)>& describe)
		{
			HandlerGraph graph(compiled, staticUnit);
			graph.Add(start);
			describe(graph);
			handlers.push_back({trigger, graph.Compile(name, cleanups)});
		};
		// At the first scene start: a value for the game, and the script's own line through a script error.
		compile(event::EventInitTrigger::GetTriggerType(), u"Basket::EventInitTrigger", [&](HandlerGraph& graph)
			{
				graph.Add(setStartApples);
				graph.Add(engineNode(u"Throw"),
					{core::Variable::FromValue(core::String(sys::format(u"Basket: the orchard opens with {} apples.", StartApples)))});
			});
		compile(event::EventUpdateTrigger::GetTriggerType(), u"Basket::EventUpdateTrigger", [&](HandlerGraph& graph)
			{
				graph.Add(countTick);
				graph.Add(atCellarTick);
				graph.Add(engineNode(u"ActivateScene"), {cellar}, &goOn);
			});
		// Entering the cellar: save, change the value and load the save again.
		compile(event::EventSceneChangedTrigger::GetTriggerType(), u"Basket::EventSceneChangedTrigger", [&](HandlerGraph& graph)
			{
				graph.Add(notSaved);
				graph.Add(pastCellarTick);
				graph.Add(markSaved);
				graph.Add(engineNode(u"SaveGameDirect"), {saveName});
				graph.Add(setChangedApples);
				graph.Add(engineNode(u"LoadGame"), {saveName});
			});
		compile(event::EventSaveLoadedTrigger::GetTriggerType(), u"Basket::EventSaveLoadedTrigger", [&](HandlerGraph& graph)
			{
				graph.Add(withStartApples);
				graph.Add(engineNode(u"ActivateScene"), {orchard}, &goOn);
			});

		std::uint8_t triggerSlots = 0;
		for (const CompiledHandler& handler : handlers)
			triggerSlots = std::max<std::uint8_t>(triggerSlots, static_cast<std::uint8_t>(handler.trigger + 1));

		// The block: its static memory, the class record, the code.
		const std::u16string className = basket->GetName().ToString();
		event::LinkedClassSpec record{.characters = className + u"Apples",
			.nameLength = static_cast<std::uint8_t>(className.size()),
			.assetUID = BasketAssetUID,
			.values = {defaultApples}};
		record.statics.push_back({.nameLength = 6,
			.nameStart = static_cast<std::uint32_t>(className.size()),
			.serializable = true,
			.offset = SectionMemoryStart,
			.symbol = u"Basket::Apples"});
		record.staticUnit.slotCount = triggerSlots;
		record.staticUnit.bodyCommands = static_cast<std::uint32_t>(handlers.size());
		for (std::uint32_t index = 0; index < handlers.size(); ++index)
		{
			record.staticUnit.triggers.push_back({handlers[index].trigger, index});
			record.staticTriggerOffsets.push_back({handlers[index].frame.GetName().ToString() + u"::Frame", TriggerIdentifiersStart + 8 * index});
		}
		const std::uint32_t staticMemory = TriggerIdentifiersStart + 8 * static_cast<std::uint32_t>(handlers.size()) - SectionMemoryStart;

		stream.WriteUInt(staticMemory);
		stream.WriteUInt(0);
		stream.WriteByte(0);
		stream.WriteUInt(1);
		stream.WriteUInt64(NoBaseUID);
		stream.WriteUInt64(BasketAssetUID);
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
		// Serialisable variables: "Apples".
		stream.WriteUInt(1);
		event::BytecodeSerializeStream code(stream, false);
		std::uint32_t notified = 0;
		for (const CompiledHandler& handler : handlers)
			for (const sys::Pointer<event::BaseInstruction>& instruction : handler.frame.GetInstructions())
				notified += instruction->GetNotifyFlag() ? 1 : 0;
		stream.WriteUInt(notified);
		stream.WriteUInt(0);
		// No methods, no instance unit; the static unit's trigger frames, no custom triggers.
		stream.WriteByte(0);
		stream.WriteByte(static_cast<std::uint8_t>(handlers.size()));
		for (const CompiledHandler& handler : handlers)
		{
			stream.WriteByte(handler.trigger);
			handler.frame.Serialize(code);
			stream.WriteBool(false);
		}
		stream.WriteByte(0);
		for (const event::IntermediateEntryFrame& cleanup : cleanups)
			cleanup.Serialize(code);
		const std::uint32_t ticks = SectionMemoryStart + TicksWord;
		const std::uint32_t saved = SectionMemoryStart + SavedWord;
		sectionEntryFrame(u"Construct", {{SectionMemoryStart, defaultApples}, {ticks, 0}, {saved, 0}}).Serialize(code);
		// A loaded save resets the class's variable before its saved value applies; the handlers' words go on.
		sectionEntryFrame(u"Reset", {{SectionMemoryStart, defaultApples}}).Serialize(code);
		for (const char16_t* name : {u"Destroy", u"Finalize"})
			event::IntermediateEntryFrame(name).Serialize(code);
		code.Finish();
	}
}
