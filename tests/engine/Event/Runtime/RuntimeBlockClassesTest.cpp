// Runtime blocks with script classes: the game's block loads its classes,
// links them (bases first, each with its type position) and runs its
// construct entry as generated code; a scene's classes build on the game's.

#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Exception.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		void writeBlockClassUnit(file::OutFileStream& out, std::uint32_t commands)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			for (std::uint32_t i = 0; i < commands; ++i)
				unit.commands.push_back({.id = i});
			vl::test::writeLinkedUnit(out, unit);
		}

		struct LoadedBlockClass
		{
			const Instance* model;
			const Instance* base;
			vl::test::LinkedClassSpec record;
		};

		// Block data of the classes (no members, no code of their own) and a construct frame storing `value`.
		std::string classBlockData(const std::vector<LoadedBlockClass>& classes, std::int32_t value)
		{
			file::OutFileStreamStoreMemory out(true);
			out.WriteUInt(16);
			out.WriteUInt(0);
			out.WriteByte(0);
			out.WriteUInt(static_cast<std::uint32_t>(classes.size()));
			for (const LoadedBlockClass& blockClass : classes)
			{
				out.WriteUInt64(blockClass.base ? blockClass.base->GetAsset().GetUID() : ~std::uint64_t(0));
				out.WriteUInt64(blockClass.model->GetAsset().GetUID());
				vl::test::writeLinkedClass(out, blockClass.record, writeBlockClassUnit);
			}
			out.WriteUInt(0);
			BytecodeSerializeStream code(out, false);
			for (std::size_t index = 0; index < classes.size(); ++index)
			{
				// No variables, no static variables, no methods.
				out.WriteUInt(0);
				out.WriteUInt(0);
				out.WriteByte(0);
			}
			BytecodeGenerator writer;
			writer.WritePushIntConst(value);
			writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
			writer.WriteReturn();
			writer.Fixup(BytecodeFixupStream());
			IntermediateBytecode bytecode = std::move(writer).Generate();
			IntermediateEntryFrame(u"Construct", std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false, EntryFrameCallType::None,
				false)
				.Serialize(code);
			for (const char16_t* name : {u"Reset", u"Destroy", u"Finalize"})
				IntermediateEntryFrame(name).Serialize(code);
			code.Finish();
			return out.GetData().ToString();
		}

		vl::test::LinkedClassSpec blockClassRecord(std::u16string name, std::uint64_t assetUID, std::uint8_t depth)
		{
			return {.characters = name, .nameLength = static_cast<std::uint8_t>(name.size()), .typeDepth = depth, .typeName = name, .assetUID = assetUID};
		}

		std::vector<int> blockClassChain(const RuntimeInstance& instance)
		{
			const auto info = instance.GetTypeInfo();
			return std::vector<int>(info.begin(), info.end());
		}

		class RuntimeBlockClassesTest : public test::ClassWorld
		{
		protected:
			// The blocks go before the classes they are attached to.
			void TearDown() override
			{
				m_pStorage.reset();
				ClassWorld::TearDown();
			}

			std::unique_ptr<RuntimeStorage> m_pStorage = std::make_unique<RuntimeStorage>();
			RuntimeStorage& storage = *m_pStorage;
		};
	}

	TEST_F(RuntimeBlockClassesTest, GameBlockLoadsLinksAndRunsItsClasses)
	{
		vl::test::LogCapture log;
		// C (asset UID 1) derives from B (3), which derives from A (2); D (0) has no base.
		Instance& a = MakeClass(u"BlockA");
		Instance& b = MakeClass(u"BlockB", &a);
		Instance& c = MakeClass(u"BlockC", &b);
		Instance& d = MakeClass(u"BlockD");
		Instance& e = MakeClass(u"BlockE", &a, u"Scene_CW1");
		RuntimeBlock& game = storage.AddBlock(u"Game");
		const std::string gameData = classBlockData({{&a, nullptr, blockClassRecord(u"BlockA", 2, 0)}, {&b, &a, blockClassRecord(u"BlockB", 3, 1)},
			{&c, &b, blockClassRecord(u"BlockC", 1, 2)}, {&d, nullptr, blockClassRecord(u"BlockD", 0, 0)}}, 5);
		file::InFileStream gameStream{sys::StringView(gameData)};
		game.LoadBinary(gameStream);
		ASSERT_TRUE(c.HasRuntime());
		EXPECT_EQ(c.GetRuntime().GetBase(), &b.GetRuntime());

		// A scene class whose base lives in "Game".
		RuntimeBlock& scene = storage.AddBlock(u"Scene_BC1");
		const std::string sceneData = classBlockData({{&e, &a, blockClassRecord(u"BlockE", 9, 1)}}, 6);
		file::InFileStream sceneStream{sys::StringView(sceneData)};
		scene.LoadBinary(sceneStream);

		storage.LinkBlocks();
		EXPECT_EQ(log.Messages("EVENT").back().substr(0, 24), "Info: Done linking 2 blo");
		// Bases first by asset UID: D and A are the roots (positions 0 and 1), B under A, C under B.
		EXPECT_EQ(blockClassChain(d.GetRuntime()), (std::vector<int>{1, 0}));
		EXPECT_EQ(blockClassChain(a.GetRuntime()), (std::vector<int>{1, 1}));
		EXPECT_EQ(blockClassChain(b.GetRuntime()), (std::vector<int>{2, 1, 0}));
		EXPECT_EQ(blockClassChain(c.GetRuntime()), (std::vector<int>{3, 1, 0, 0}));
		// E counts as a root of its scene's block.
		EXPECT_EQ(blockClassChain(e.GetRuntime()), (std::vector<int>{2, 1, 0}));

		EXPECT_EQ(game.GetId(), 0u);
		ASSERT_NE(game.GetGeneratedCode(), nullptr);
		std::array<std::int32_t, 4> section{};
		ASSERT_NE(game.GetSectionData().m_pConstruct, nullptr);
		EXPECT_FALSE(g_interpreter.Start(game.GetSectionData().m_pConstruct, 0.0f, section.data()));
		EXPECT_EQ(section[0], 5);

		storage.RemoveBlock(scene);
		EXPECT_FALSE(e.HasRuntime());
		storage.RemoveBlock(game);
		EXPECT_FALSE(a.HasRuntime());
	}

	TEST_F(RuntimeBlockClassesTest, ClassRecordsThatCannotBuildOnTheirBasesAreRefused)
	{
		Instance& a = MakeClass(u"RefusedA");
		Instance& b = MakeClass(u"RefusedB", &a);
		RuntimeBlock& game = storage.AddBlock(u"Game");
		const std::vector<std::pair<std::string, std::string>> cases = {
			// B's base has no linked form yet: it comes after B.
			{"base after", classBlockData({{&b, &a, blockClassRecord(u"RefusedB", 3, 1)}, {&a, nullptr, blockClassRecord(u"RefusedA", 2, 0)}}, 1)},
			{"class twice", classBlockData({{&a, nullptr, blockClassRecord(u"RefusedA", 2, 0)}, {&a, nullptr, blockClassRecord(u"RefusedA", 2, 0)}}, 1)},
		};
		for (const auto& [label, data] : cases)
		{
			SCOPED_TRACE(label);
			file::InFileStream stream{sys::StringView(data)};
			EXPECT_THROW(game.LoadBinary(stream), VLRuntimeError);
			// Nothing of the load stays: no class is attached and nothing waits for linking.
			EXPECT_FALSE(a.HasRuntime());
			EXPECT_FALSE(b.HasRuntime());
			EXPECT_FALSE(game.NeedsLink());
			EXPECT_TRUE(game.GetInstances().empty());
		}
		storage.RemoveBlock(game);
	}
}
