// The runtime storage: the block tree and section identifiers, reading block
// data (refused whole when any part of it is damaged), and linking blocks
// into generated code with the frames their callbacks add.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/ReplacementConstructorContainer.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Exception.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	struct RuntimeStorageTestAccess
	{
		// A reload without a new block, as a game's block reloaded under its scenes.
		static void FlagForLinking(RuntimeBlock& block) { block.m_needsLink = true; }
	};

	namespace
	{
		std::array<std::uint8_t, 16> s_storageObject;

		std::int32_t storageWord(std::uint32_t index)
		{
			std::int32_t value;
			std::memcpy(&value, s_storageObject.data() + index * 4, 4);
			return value;
		}

		// A frame that stores the value into word `index` of the object it runs on.
		IntermediateEntryFrame storingFrame(std::u16string name, std::int32_t value, std::uint32_t index = 0)
		{
			BytecodeGenerator writer;
			writer.WritePushIntConst(value);
			writer.WriteStoreWord(TargetLocation(ThisLocation{index * 4}));
			writer.WriteReturn();
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			return IntermediateEntryFrame(std::move(name), std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false,
				EntryFrameCallType::None, false);
		}

		// A frame dividing by zero, every instruction from the node "DivideNode" (12).
		IntermediateEntryFrame dividingFrame()
		{
			BytecodeGenerator writer;
			writer.WritePushIntConst(1);
			writer.WritePushIntConst(0);
			writer.WriteDivInt();
			writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
			writer.WriteReturn();
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			for (const sys::Pointer<BaseInstruction>& instruction : bytecode.GetInstructions())
				instruction->SetSource(InstructionSourceList{InstructionCommandSourceMapping{u"DivideNode", 12, 0}});
			return IntermediateEntryFrame(u"SceneDivide", std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false,
				EntryFrameCallType::None, false);
		}

		// A frame the verifier refuses: it pops the frame link.
		IntermediateEntryFrame poppingFrame()
		{
			BytecodeGenerator writer;
			writer.WritePop(4);
			writer.WriteReturn();
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			return IntermediateEntryFrame(u"Popping", std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false,
				EntryFrameCallType::None, false);
		}

		struct StorageBlockSpec
		{
			std::uint32_t memory = 0;
			std::uint32_t yieldSlots = 0;
			std::uint8_t flag = 0;
			// Base and own asset UID of each record (the record bodies are not written).
			std::vector<std::pair<std::uint64_t, std::uint64_t>> records{};
			std::function<IntermediateEntryFrame()> construct{};
		};

		// Block data, then (unless `blockOnly`) the entity constructor table (frames storing their index + 100 under the keys).
		std::string storageBlockData(const StorageBlockSpec& spec, bool debug, const std::vector<std::int32_t>& constructorKeys = {},
			bool blockOnly = false)
		{
			file::OutFileStreamStoreMemory out(debug);
			out.WriteUInt(spec.memory);
			out.WriteUInt(spec.yieldSlots);
			out.WriteByte(spec.flag);
			out.WriteUInt(static_cast<std::uint32_t>(spec.records.size()));
			for (const auto& [base, uid] : spec.records)
			{
				out.WriteUInt64(base);
				out.WriteUInt64(uid);
			}
			out.WriteUInt(0);
			{
				BytecodeSerializeStream code(out, false);
				(spec.construct ? spec.construct() : IntermediateEntryFrame(u"Construct")).Serialize(code);
				for (const char16_t* name : {u"Reset", u"Destroy", u"Finalize"})
					IntermediateEntryFrame(name).Serialize(code);
				code.Finish();
			}
			if (!blockOnly)
			{
				BytecodeSerializeStream code(out, false);
				out.WriteUInt(static_cast<std::uint32_t>(constructorKeys.size()));
				for (std::size_t index = 0; index < constructorKeys.size(); ++index)
					storingFrame(u"Entity", static_cast<std::int32_t>(100 + index), 1).Serialize(code);
				out.WriteCustomValueCheck(static_cast<std::uint32_t>(constructorKeys.size()));
				for (std::size_t index = 0; index < constructorKeys.size(); ++index)
				{
					out.WriteInt(constructorKeys[index]);
					out.WriteUInt(static_cast<std::uint32_t>(index));
				}
				code.Finish();
			}
			return out.GetData().ToString();
		}

		class RuntimeStorageTest : public ::testing::Test
		{
		protected:
			static void SetUpTestSuite() { Registry::RegisterBlock(u"", u""); }

			RuntimeStorage storage;
		};
	}

	TEST_F(RuntimeStorageTest, BlockTreeAndSectionIdentifiers)
	{
		RuntimeBlock& game = storage.AddBlock(u"Game");
		RuntimeBlock& first = storage.AddBlock(u"Scene_0000000000000001");
		RuntimeBlock& second = storage.AddBlock(u"Scene_0000000000000002");
		storage.AddBlock(u"Loose");
		EXPECT_TRUE(Registry::IsParentBlockOf(u"", u"Game"));
		EXPECT_TRUE(Registry::IsParentBlockOf(u"Game", u"Scene_0000000000000001"));
		EXPECT_FALSE(Registry::IsBlockRegistered(u"Loose"));
		EXPECT_FALSE(Registry::IsBlockRegistered(u"Scene_"));
		// Every block has its symbols while it lives.
		EXPECT_EQ(&SymbolRegistry::GetSection(u"Scene_0000000000000001"), &first.GetSectionData().GetID());
		EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Game.<CONTEXT>"), &game.GetContextVariable());
		EXPECT_EQ(game.GetContextVariable().GetOffset(), 8u);

		// Ancestors first, each block once, whatever order the names come in.
		const auto names = []() -> sys::Generator<sys::WStringView>
		{
			co_yield u"Scene_0000000000000002";
			co_yield u"Game";
		};
		const RuntimeStorage::BlockList dependants = storage.GetDependantBlocks(names());
		ASSERT_EQ(dependants.Size(), 3u);
		EXPECT_EQ(dependants[0], &game);
		EXPECT_EQ(dependants[1], &second);
		EXPECT_EQ(dependants[2], &first);
		EXPECT_EQ(std::as_const(storage).GetDependantBlocks(u"Scene_0000000000000001").Size(), 1u);
		EXPECT_THROW(std::as_const(storage).GetDependantBlocks(u"Scene_0000000000000009"), std::out_of_range);

		// Identifiers come from the top of a counter.
		for (RuntimeBlock* block : {&game, &first, &second})
		{
			block->GetSectionData().m_bStatic = true;
			storage.OnUpdateStaticSection(*block);
		}
		EXPECT_EQ(game.GetId(), 0u);
		EXPECT_EQ(first.GetId(), 1u);
		EXPECT_EQ(*second.TryGetId(), 2u);
		first.GetSectionData().m_bStatic = false;
		storage.OnUpdateStaticSection(first);
		EXPECT_FALSE(first.TryGetId());
		EXPECT_EQ(storage.GetNextSectionID(), 3u);
		storage.RemoveBlock(second);
		EXPECT_EQ(storage.GetNextSectionID(), 2u);
		EXPECT_FALSE(Registry::IsBlockRegistered(u"Scene_0000000000000002"));
		EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"Scene_0000000000000002.<CONTEXT>"), nullptr);
		first.GetSectionData().m_staticYieldSlots = 1;
		storage.OnUpdateStaticSection(first);
		EXPECT_EQ(first.GetId(), 2u);
		storage.RemoveBlock(u"Loose");
		storage.RemoveBlock(first);
		storage.RemoveBlock(game);
		// Identifier 0 lay below the top and is abandoned with identifier 1.
		EXPECT_EQ(storage.GetNextSectionID(), 2u);
	}

	TEST_F(RuntimeStorageTest, DamagedBlockDataLeavesTheBlockAsItWas)
	{
		RuntimeBlock& game = storage.AddBlock(u"Game");
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			const std::string whole = storageBlockData({.memory = 8, .flag = 1, .construct = [] { return storingFrame(u"Construct", 7); }}, debug, {}, true);
			// Cut inside the sizes, inside the frames and right before the end.
			for (const std::size_t length : {std::size_t(file::BinaryFileHeaderSize + 3), whole.size() / 2, whole.size() - 3})
			{
				SCOPED_TRACE(length);
				RuntimeBlock& block = storage.AddBlock(u"Scene_00000000000000D1");
				file::InFileStream stream{sys::StringView(whole.data(), length)};
				EXPECT_ANY_THROW(block.LoadBinary(stream));
				EXPECT_FALSE(block.NeedsLink());
				EXPECT_EQ(block.GetSectionData().m_staticMemorySize, 0u);
				EXPECT_FALSE(block.GetEntryFrame(0).IsValid());
				storage.RemoveBlock(block);
			}

			// Records naming unknown classes; more records than bytes.
			const std::vector<std::pair<std::string, std::string>> refused = {
				{"unknown class", storageBlockData({.records = {{~std::uint64_t(0), 0xDEAD0001}}}, debug)},
				{"unknown base", storageBlockData({.records = {{0xDEAD0002, 0xDEAD0001}}}, debug)},
			};
			for (const auto& [label, data] : refused)
			{
				SCOPED_TRACE(label);
				RuntimeBlock& block = storage.AddBlock(u"Scene_00000000000000D1");
				file::InFileStream stream{sys::StringView(data)};
				EXPECT_THROW(block.LoadBinary(stream), std::out_of_range);
				EXPECT_FALSE(block.NeedsLink());
				storage.RemoveBlock(block);
			}
			// A refusal inside the code names the block.
			{
				RuntimeBlock& block = storage.AddBlock(u"Scene_00000000000000D3");
				file::InFileStream stream{sys::StringView(whole.data(), whole.size() / 2)};
				try
				{
					block.LoadBinary(stream);
					ADD_FAILURE() << "cut code was read";
				}
				catch (const file::FileException& error)
				{
					EXPECT_EQ(std::string(error.what()).rfind("The script block 'Scene_00000000000000D3' cannot be linked: ", 0), 0u) << error.what();
				}
				storage.RemoveBlock(block);
			}
			file::OutFileStreamStoreMemory counted(debug);
			counted.WriteUInt(0);
			counted.WriteUInt(0);
			counted.WriteByte(0);
			counted.WriteUInt(0x40000000);
			const std::string countedData = counted.GetData().ToString();
			file::InFileStream countedStream{sys::StringView(countedData)};
			EXPECT_THROW(storage.AddBlock(u"Scene_00000000000000D2").LoadBinary(countedStream), file::FileException);
			storage.RemoveBlock(u"Scene_00000000000000D2");
		}

		// A block is loaded once; its first data stays.
		const std::string data = storageBlockData({.memory = 4}, false);
		file::InFileStream first{sys::StringView(data)};
		game.LoadBinary(first);
		file::InFileStream second{sys::StringView(data)};
		EXPECT_THROW(game.LoadBinary(second), VLRuntimeError);
		EXPECT_EQ(game.GetSectionData().m_staticMemorySize, 4u);
		storage.RemoveBlock(game);
	}

	TEST_F(RuntimeStorageTest, LinkingGeneratesCodeForLoadedBlocksAndThoseBelow)
	{
		vl::test::LogCapture log;
		RuntimeBlock& game = storage.AddBlock(u"Game");
		RuntimeBlock& scene = storage.AddBlock(u"Scene_00000000000000A1");
		impl::EntityReplacementConstructors constructors(&storage);
		constructors.Attach(scene);
		constructors.Attach(u"Scene_00000000000000A1");
		EXPECT_EQ(scene.GetPreLinkCallbacks().Size(), 1u);
		EXPECT_EQ(scene.GetLinkCallbacks().Size(), 1u);
		EXPECT_TRUE(constructors.IsDirty());

		const std::string gameData = storageBlockData({.memory = 16, .construct = [] { return storingFrame(u"Construct", 5); }}, true);
		file::InFileStream gameStream{sys::StringView(gameData)};
		game.LoadBinary(gameStream);
		const std::string sceneData =
			storageBlockData({.flag = 1, .construct = [] { return storingFrame(u"SceneConstruct", 7); }}, true, {42, 43});
		file::InFileStream sceneStream{sys::StringView(sceneData)};
		scene.LoadBinary(sceneStream);
		constructors.LoadBinary(sceneStream);
		EXPECT_EQ(sceneStream.GetPosition(), sceneData.size());
		EXPECT_EQ(constructors.GetNumFrames(), 2u);
		// Before linking there is no code to hand out.
		EXPECT_EQ(constructors.TryGetConstructor(42), nullptr);

		storage.LinkBlocks();
		EXPECT_EQ(log.Messages("EVENT").back().substr(0, 24), "Info: Done linking 2 blo");
		EXPECT_FALSE(game.NeedsLink());
		EXPECT_FALSE(scene.NeedsLink());
		// Without classes or frames of callbacks a block gets no code and no section.
		EXPECT_EQ(game.GetGeneratedCode(), nullptr);
		EXPECT_FALSE(game.TryGetId());
		EXPECT_EQ(game.GetSectionData().m_pConstruct, nullptr);
		ASSERT_NE(scene.GetGeneratedCode(), nullptr);
		EXPECT_EQ(scene.GetId(), 0u);
		EXPECT_EQ(g_interpreter.GetStaticSections().Size(), 1u);

		// The section's construct entry and both constructors run as generated code.
		s_storageObject.fill(0);
		ASSERT_NE(scene.GetSectionData().m_pConstruct, nullptr);
		EXPECT_FALSE(g_interpreter.Start(scene.GetSectionData().m_pConstruct, 0.0f, s_storageObject.data()));
		EXPECT_EQ(storageWord(0), 7);
		for (const auto& [key, value] : {std::pair{42, 100}, std::pair{43, 101}})
		{
			const char* constructor = constructors.TryGetConstructor(key);
			ASSERT_NE(constructor, nullptr);
			EXPECT_FALSE(g_interpreter.Start(reinterpret_cast<CodeEntry>(const_cast<char*>(constructor)), 0.0f, s_storageObject.data()));
			EXPECT_EQ(storageWord(1), value);
		}
		EXPECT_EQ(constructors.TryGetConstructor(44), nullptr);
		EXPECT_TRUE(std::find_if(log.Messages("EVENT").begin(), log.Messages("EVENT").end(), [](const std::string& line)
						{ return line.starts_with("Info: Finished generating JIT-code, took "); }) != log.Messages("EVENT").end());

		// Nothing loaded since: nothing changes.
		const IJitSegment* code = scene.GetGeneratedCode();
		log.Clear();
		storage.LinkBlocks();
		EXPECT_EQ(log.Messages("EVENT").back().substr(0, 24), "Info: Done linking 0 blo");
		EXPECT_EQ(scene.GetGeneratedCode(), code);

		// The game reloaded relinks the scene below it; the constructors lie in the new code.
		RuntimeStorageTestAccess::FlagForLinking(game);
		log.Clear();
		storage.LinkBlocks();
		EXPECT_EQ(log.Messages("EVENT").back().substr(0, 24), "Info: Done linking 2 blo");
		const auto [begin, end] = scene.GetGeneratedCode()->GetCodeRange();
		EXPECT_TRUE(constructors.TryGetConstructor(43) >= begin && constructors.TryGetConstructor(43) < end);
		EXPECT_EQ(scene.GetId(), 0u);

		// A scene reloaded relinks alone.
		RuntimeStorageTestAccess::FlagForLinking(scene);
		log.Clear();
		storage.LinkBlocks();
		EXPECT_EQ(log.Messages("EVENT").back().substr(0, 24), "Info: Done linking 1 blo");

		// Constructors read again have no code until the block links next.
		const std::string reloadData = storageBlockData({}, true, {43, 44});
		file::InFileStream reloadStream{sys::StringView(reloadData)};
		RuntimeBlock spare(u"Scene_00000000000000A2");
		spare.LoadBinary(reloadStream);
		constructors.LoadBinary(reloadStream);
		EXPECT_EQ(constructors.TryGetConstructor(43), nullptr);
		EXPECT_EQ(constructors.TryGetConstructor(44), nullptr);
		RuntimeStorageTestAccess::FlagForLinking(scene);
		storage.LinkBlocks();
		EXPECT_NE(constructors.TryGetConstructor(44), nullptr);
		EXPECT_EQ(constructors.TryGetConstructor(42), nullptr);

		// Removing the scene takes its callbacks' block away and its ranges out of every table.
		constructors.Unload();
		EXPECT_EQ(scene.GetPreLinkCallbacks().Size(), 0u);
		EXPECT_EQ(scene.GetLinkCallbacks().Size(), 0u);
		EXPECT_EQ(constructors.TryGetConstructor(42), nullptr);
		storage.RemoveBlock(scene);
		EXPECT_EQ(storage.GetNextSectionID(), 0u);
		EXPECT_TRUE(storage.GetStackTraceInformation().GetEntries().IsEmpty());
		EXPECT_TRUE(storage.GetExceptionHandlerInformation().GetEntries().IsEmpty());
		EXPECT_TRUE(storage.GetInterruptHandlerInformation().GetEntries().IsEmpty());
		storage.RemoveBlock(game);
	}

	TEST_F(RuntimeStorageTest, BlockWithARefusedFrameGetsNoCodeAndOthersLink)
	{
		vl::test::LogCapture log;
		RuntimeBlock& game = storage.AddBlock(u"Game");
		RuntimeBlock& refused = storage.AddBlock(u"Scene_00000000000000B1");
		RuntimeBlock& healthy = storage.AddBlock(u"Scene_00000000000000B2");
		impl::EntityReplacementConstructors refusedConstructors(&storage);
		impl::EntityReplacementConstructors healthyConstructors(&storage);
		refusedConstructors.Attach(refused);
		healthyConstructors.Attach(healthy);
		const std::string refusedData = storageBlockData({.memory = 8, .construct = poppingFrame}, false, {1});
		file::InFileStream refusedStream{sys::StringView(refusedData)};
		refused.LoadBinary(refusedStream);
		refusedConstructors.LoadBinary(refusedStream);
		const std::string healthyData = storageBlockData({.memory = 8}, false, {1});
		file::InFileStream healthyStream{sys::StringView(healthyData)};
		healthy.LoadBinary(healthyStream);
		healthyConstructors.LoadBinary(healthyStream);

		storage.LinkBlocks();
		EXPECT_EQ(refused.GetGeneratedCode(), nullptr);
		EXPECT_FALSE(refused.TryGetId());
		EXPECT_EQ(refusedConstructors.TryGetConstructor(1), nullptr);
		EXPECT_NE(healthy.GetGeneratedCode(), nullptr);
		EXPECT_NE(healthyConstructors.TryGetConstructor(1), nullptr);
		const auto errors = log.Messages("EVENT");
		EXPECT_TRUE(std::find_if(errors.begin(), errors.end(), [](const std::string& line)
						{ return line.starts_with("Error: The script block 'Scene_00000000000000B1' gets no code: Entry frame 'Popping' refused"); }) !=
					errors.end());
		refusedConstructors.Unload();
		healthyConstructors.Unload();
		storage.RemoveBlock(refused);
		storage.RemoveBlock(healthy);
		storage.RemoveBlock(game);
	}

	TEST_F(RuntimeStorageTest, ScriptErrorsNameTheLinkedFrameAndNode)
	{
		RuntimeBlock& game = storage.AddBlock(u"Game");
		RuntimeBlock& scene = storage.AddBlock(u"Scene_00000000000000C1");
		impl::EntityReplacementConstructors constructors(&storage);
		constructors.Attach(scene);
		const std::string data = storageBlockData({.construct = dividingFrame}, false, {1});
		file::InFileStream stream{sys::StringView(data)};
		scene.LoadBinary(stream);
		constructors.LoadBinary(stream);
		storage.LinkBlocks();
		ASSERT_NE(scene.GetSectionData().m_pConstruct, nullptr);
		ASSERT_FALSE(storage.GetStackTraceInformation().GetEntries().IsEmpty());

		// The error's process trace passes the generated frame, named by the storage's table.
		std::string text;
		try
		{
			g_interpreter.Start(scene.GetSectionData().m_pConstruct, 0.0f, s_storageObject.data());
		}
		catch (const RuntimeException& error)
		{
			text = error.what();
		}
		EXPECT_NE(text.find("\nSceneDivide DivideNode(12) [JIT]"), std::string::npos) << text;
		constructors.Unload();
		storage.RemoveBlock(scene);
		storage.RemoveBlock(game);
	}
}
