#include "engine/Event/Integration/GameExtension.h"

#include "engine/Core/BaseContext.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Context.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::event
{
	namespace
	{
		// The script area's context with a storage of its own.
		struct ScriptGameWorld
		{
			RuntimeStorage storage;
			Context scripts{nullptr, &storage};
			core::BaseContext context;
			// The context is complete before the extension takes the storage from it.
			bool contextSet = (context.event = &scripts, Registry::RegisterBlock(u"", u""), true);
			GameExtension extension{context};
		};

		// Block data without classes: the section's sizes and flag, the
		// counts, and a code section of four named entry frames, followed by
		// a marker that the block must leave unread; a whole stream with its header.
		std::string scriptBlockData(bool debug, std::uint32_t classCount = 0)
		{
			file::OutFileStreamStoreMemory out(debug);
			out.WriteUInt(16);
			out.WriteUInt(2);
			out.WriteByte(1);
			out.WriteUInt(classCount);
			out.WriteUInt(0);
			BytecodeSerializeStream code(out, false);
			for (const char16_t* name : {u"Construct", u"Reset", u"Destroy", u"Finalize"})
				IntermediateEntryFrame(name).Serialize(code);
			code.Finish();
			out.WriteUInt(0xC0FFEE);
			return out.GetData().ToString();
		}
	}

	TEST(ScriptGameExtensionTest, TextProjectsAddTheBlockAndLoadNothing)
	{
		ScriptGameWorld world;
		EXPECT_EQ(world.extension.GetDeclaration().GetName(), sys::WStringView(u"Event"));
		EXPECT_FALSE(world.extension.GetDeclaration().SavesFiles());
		EXPECT_EQ(world.extension.GetBlock(), nullptr);
		world.extension.OnPreLoad();
		world.extension.OnLoad("");
		ASSERT_NE(world.extension.GetBlock(), nullptr);
		EXPECT_EQ(&world.storage.GetBlock(u"Game"), world.extension.GetBlock());
		EXPECT_FALSE(world.extension.GetBlock()->NeedsLink());
		EXPECT_TRUE(Registry::IsParentBlockOf(u"", u"Game"));

		world.extension.OnUnload();
		EXPECT_EQ(world.extension.GetBlock(), nullptr);
		EXPECT_THROW(world.storage.GetBlock(u"Game"), std::out_of_range);
		// A later load gets a new block, also when the earlier one was not unloaded.
		world.extension.OnPreLoad();
		world.extension.OnPreLoad();
		ASSERT_NE(world.extension.GetBlock(), nullptr);
		EXPECT_EQ(world.storage.GetNumBlocks(), 1u);
		world.extension.OnUnload();
		EXPECT_EQ(world.storage.GetNumBlocks(), 0u);
	}

	TEST(ScriptGameExtensionTest, BinaryProjectsFillTheBlockFromItsData)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			ScriptGameWorld world;
			const std::string data = scriptBlockData(debug);
			file::InFileStream stream{sys::StringView(data)};
			world.extension.OnPreLoadBinary(stream);
			world.extension.OnLoadBinary(stream);
			EXPECT_EQ(stream.GetPosition(), file::BinaryFileHeaderSize);
			world.extension.OnPostLoadBinary(stream);

			const RuntimeBlock& block = world.storage.GetBlock(u"Game");
			EXPECT_TRUE(block.NeedsLink());
			EXPECT_EQ(block.GetSectionData().m_staticMemorySize, 16u);
			EXPECT_EQ(block.GetSectionData().m_staticYieldSlots, 2u);
			EXPECT_TRUE(block.GetSectionData().m_bStatic);
			EXPECT_EQ(block.GetEntryFrame(3).GetName(), sys::WStringView(u"Finalize"));
			// The block takes exactly its own data.
			EXPECT_EQ(stream.ReadUInt(), 0xC0FFEEu);
			world.extension.OnUnload();
		}
	}

	TEST(ScriptGameExtensionTest, SavesNothing)
	{
		ScriptGameWorld world;
		world.extension.OnPreLoad();
		EXPECT_TRUE(world.extension.OnSave().empty());
		file::OutFileStreamStoreMemory out(true);
		world.extension.OnPreSaveBinary(out, core::BuildTarget{});
		world.extension.OnSaveBinary(out, core::BuildTarget{});
		world.extension.OnPostSaveBinary(out, core::BuildTarget{});
		EXPECT_EQ(out.GetData().Size(), file::BinaryFileHeaderSize);
		world.extension.OnUnload();
	}

	// The build tool loads a project and its built form into one engine: the
	// project loaded last holds "Game", and unloading the other leaves it.
	TEST(ScriptGameExtensionTest, ProjectLoadedLastHoldsTheBlock)
	{
		ScriptGameWorld world;
		GameExtension second{world.context};
		world.extension.OnPreLoad();
		second.OnPreLoad();
		EXPECT_EQ(world.extension.GetBlock(), nullptr);
		ASSERT_NE(second.GetBlock(), nullptr);
		EXPECT_EQ(world.storage.TryGetBlock(u"Game"), second.GetBlock());

		world.extension.OnUnload();
		EXPECT_EQ(world.storage.TryGetBlock(u"Game"), second.GetBlock());
		second.OnUnload();
		EXPECT_EQ(world.storage.GetNumBlocks(), 0u);
	}

	TEST(ScriptGameExtensionTest, BlocksAreKeptByName)
	{
		ScriptGameWorld world;
		RuntimeBlock& game = world.storage.AddBlock(u"Game");
		EXPECT_EQ(game.GetName(), sys::WStringView(u"Game"));
		EXPECT_EQ(game.GetId(), StaticSectionData::NoSectionIndex);
		EXPECT_THROW(world.storage.AddBlock(u"Game"), VLRuntimeError);
		world.storage.AddBlock(u"Scene_12");
		EXPECT_TRUE(Registry::IsParentBlockOf(u"Game", u"Scene_12"));
		world.storage.AddBlock(u"Loose");
		EXPECT_EQ(world.storage.GetNumBlocks(), 3u);
		world.storage.RemoveBlock(u"Scene_12");
		world.storage.RemoveBlock(u"Loose");
		world.storage.RemoveBlock(game);
		EXPECT_EQ(world.storage.GetNumBlocks(), 0u);

		// A class record naming no known class is refused, and the block keeps nothing of it.
		const std::string data = scriptBlockData(false, 1);
		file::InFileStream stream{sys::StringView(data)};
		RuntimeBlock& refused = world.storage.AddBlock(u"Game");
		EXPECT_ANY_THROW(refused.LoadBinary(stream));
		EXPECT_FALSE(refused.NeedsLink());
		EXPECT_EQ(refused.GetSectionData().m_staticMemorySize, 0u);
		world.storage.RemoveBlock(u"Game");
	}
}
