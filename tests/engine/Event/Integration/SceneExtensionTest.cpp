#include "engine/Event/Integration/SceneExtension.h"

#include "engine/Core/BaseContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Runtime/LinkedClassWriter.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Context.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Game/Scene.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The script area's context with a storage of its own, its game block and one scene.
		struct ScriptSceneWorld
		{
			ScriptSceneWorld()
			{
				storage.AddBlock(u"Game");
				scene.SetUID(0xA5);
				extension.SetScene(scene);
			}

			RuntimeStorage storage;
			Context scripts{nullptr, &storage};
			core::BaseContext context;
			// The context is complete before the extension takes the storage from it.
			bool contextSet = (context.event = &scripts, Registry::RegisterBlock(u"", u""), true);
			game::Scene scene{u"Town", u""};
			SceneExtension extension{context};
		};

		IntermediateEntryFrame sceneStoringFrame(std::int32_t value)
		{
			BytecodeGenerator writer;
			writer.WritePushIntConst(value);
			writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
			writer.WriteReturn();
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			return IntermediateEntryFrame(u"Constructor", std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false,
				EntryFrameCallType::None, false);
		}

		// One constructor table: a frame per key, then the keys (each written
		// by `writeKey`) with the frame index given.
		template <class Key, class WriteKey>
		void writeSceneConstructorTable(file::OutFileStream& out, const std::vector<std::pair<Key, std::uint32_t>>& keys, std::uint32_t checkedCount,
			WriteKey&& writeKey)
		{
			BytecodeSerializeStream code(out, false);
			out.WriteUInt(static_cast<std::uint32_t>(keys.size()));
			for (std::size_t index = 0; index < keys.size(); ++index)
				sceneStoringFrame(static_cast<std::int32_t>(index)).Serialize(code);
			out.WriteCustomValueCheck(checkedCount);
			for (const auto& [key, frame] : keys)
			{
				writeKey(out, key);
				out.WriteUInt(frame);
			}
			code.Finish();
		}

		struct ScriptSceneTables
		{
			std::vector<std::pair<std::int32_t, std::uint32_t>> entities{};
			std::vector<std::pair<std::pair<std::int32_t, std::uint32_t>, std::uint32_t>> composites{};
			std::uint32_t checkedEntities = 0xFFFFFFFF;
		};

		// Empty block data, then both tables.
		std::string scriptSceneData(const ScriptSceneTables& tables, bool debug)
		{
			file::OutFileStreamStoreMemory out(debug);
			writeEmptyBlockData(out);
			writeSceneConstructorTable(out, tables.entities,
				tables.checkedEntities == 0xFFFFFFFF ? static_cast<std::uint32_t>(tables.entities.size()) : tables.checkedEntities,
				[](file::OutFileStream& stream, std::int32_t entity) { stream.WriteInt(entity); });
			writeSceneConstructorTable(out, tables.composites, static_cast<std::uint32_t>(tables.composites.size()),
				[](file::OutFileStream& stream, std::pair<std::int32_t, std::uint32_t> key)
				{
					stream.WriteInt(key.first);
					stream.WriteUInt(key.second);
				});
			out.WriteUInt(0xC0FFEE);
			return out.GetData().ToString();
		}
	}

	TEST(ScriptSceneExtensionTest, LoadsLinksAndUnloadsTheScenesScripts)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			ScriptSceneWorld world;
			EXPECT_EQ(world.extension.GetDeclaration().GetName(), sys::WStringView(u"Event"));
			EXPECT_EQ(world.extension.GetDeclaration().GetEntries().Size(), 0u);
			EXPECT_FALSE(world.extension.GetDeclaration().SavesExternal());

			world.extension.OnBeginLoad();
			RuntimeBlock* block = world.extension.GetBlock();
			ASSERT_NE(block, nullptr);
			EXPECT_EQ(block->GetName(), sys::WStringView(u"Scene_00000000000000A5"));
			EXPECT_TRUE(Registry::IsParentBlockOf(u"Game", u"Scene_00000000000000A5"));
			EXPECT_EQ(block->GetPreLinkCallbacks().Size(), 2u);
			EXPECT_EQ(block->GetLinkCallbacks().Size(), 2u);

			// Entity 6 has a constructor only for its composite.
			const std::string data = scriptSceneData({.entities = {{5, 1}, {7, 0}}, .composites = {{{6, 9}, 0}}}, debug);
			file::InFileStream stream{sys::StringView(data)};
			world.extension.OnPostLoadBinary(stream);
			EXPECT_EQ(stream.ReadUInt(), 0xC0FFEEu);
			EXPECT_TRUE(block->NeedsLink());
			EXPECT_EQ(world.extension.TryGetReplacementConstructor(5), nullptr);

			world.storage.LinkBlocks();
			ASSERT_NE(block->GetGeneratedCode(), nullptr);
			const auto [begin, end] = block->GetGeneratedCode()->GetCodeRange();
			for (const char* constructor : {world.extension.TryGetReplacementConstructor(5), world.extension.TryGetReplacementConstructor(7),
					 world.extension.TryGetReplacementConstructor(6, 9)})
				EXPECT_TRUE(constructor && constructor >= begin && constructor < end);
			EXPECT_NE(world.extension.TryGetReplacementConstructor(5), world.extension.TryGetReplacementConstructor(7));
			EXPECT_EQ(world.extension.TryGetReplacementConstructor(6), nullptr);
			EXPECT_EQ(world.extension.TryGetReplacementConstructor(5, 9), nullptr);

			// The table writes back as it was read.
			file::OutFileStreamStoreMemory written(debug);
			world.extension.GetCompositeConstructors().SaveBinary(written);
			file::InFileStream reread{written.GetData()};
			impl::CompositeReplacementConstructors copy(&world.storage);
			copy.LoadBinary(reread);
			EXPECT_EQ(copy.GetKeys(), world.extension.GetCompositeConstructors().GetKeys());
			EXPECT_EQ(copy.GetNumFrames(), 1u);

			world.extension.OnUnload();
			EXPECT_EQ(world.extension.GetBlock(), nullptr);
			EXPECT_EQ(world.storage.TryGetBlock(u"Scene_00000000000000A5"), nullptr);
			EXPECT_EQ(world.extension.TryGetReplacementConstructor(5), nullptr);
			EXPECT_FALSE(Registry::IsBlockRegistered(u"Scene_00000000000000A5"));
		}
	}

	TEST(ScriptSceneExtensionTest, DamagedTablesAreRefused)
	{
		ScriptSceneWorld world;
		world.extension.OnLoad(yaml::MapNode());
		world.extension.OnBeginLoad();
		EXPECT_TRUE(world.extension.GetEntityConstructors().IsDirty());
		// A frame index past the frames; a key count that does not match (debug streams check it).
		const std::string pastFrames = scriptSceneData({.entities = {{5, 1}}}, false);
		file::InFileStream pastStream{sys::StringView(pastFrames)};
		EXPECT_THROW(world.extension.OnPostLoadBinary(pastStream), file::FileException);
		EXPECT_TRUE(world.extension.GetEntityConstructors().GetKeys().empty());
		EXPECT_EQ(world.extension.GetEntityConstructors().GetNumFrames(), 0u);

		world.extension.OnUnload();
		world.extension.OnBeginLoad();
		const std::string miscounted = scriptSceneData({.entities = {{5, 0}}, .checkedEntities = 2}, true);
		file::InFileStream miscountedStream{sys::StringView(miscounted)};
		try
		{
			world.extension.OnPostLoadBinary(miscountedStream);
			ADD_FAILURE() << "a wrong key count was read";
		}
		catch (const file::FileException& error)
		{
			EXPECT_STREQ(error.what(), "Invalid custom-stored valued.");
		}
		world.extension.OnUnload();
	}
}
