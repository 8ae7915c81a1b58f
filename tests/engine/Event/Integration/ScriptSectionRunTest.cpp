// Static sections outside a running game: the holder before its start, a
// block whose handler table lacks a trigger type, and a block without static
// content; and the script area's log call with the script stack trace and
// its log contexts.

#include "tests/engine/Event/Integration/ScriptSectionTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/BaseContext.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Context.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/EventLogContext.h"
#include "engine/Event/Integration/StaticEvents.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/SceneContext.h"
#include "engine/System/ModuleLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		int s_sectionRunCount = 0;

		void countSectionRun(const ExecutionState&) { ++s_sectionRunCount; }

		// A game system that finds its blocks in a storage of the test's own.
		struct SectionRunWorld
		{
			SectionRunWorld()
			{
				// The storage files its blocks in the block tree under the root.
				Registry::RegisterBlock(u"", u"");
				test::takeStaticTriggerTypes();
				eventContext.runtimeStorage = &storage;
				baseContext.event = &eventContext;
				system.Init(game::GameContext(&baseContext, nullptr));
			}

			// A block with one init and one update handler counting their runs.
			RuntimeBlock& AddBlock(std::u16string name, std::uint32_t memory)
			{
				RuntimeBlock& block = storage.AddBlock(std::move(name));
				const std::string data = test::sectionBlockData({.memory = memory});
				file::InFileStream stream{sys::StringView(data)};
				block.LoadBinary(stream);
				handlers.push_back(std::make_unique<test::SectionHandlers>(block));
				for (const std::uint8_t type : {EventInitTrigger::GetTriggerType(), EventUpdateTrigger::GetTriggerType()})
					handlers.back()->Add(type, u"Counting",
						[](BytecodeGenerator& writer, const StaticVariableOffset&, const StaticVariableOffset&)
						{
							test::appendSectionNative(writer, &countSectionRun, "SectionRunCount");
							writer.WriteReturn();
						});
				return block;
			}

			RuntimeStorage storage;
			Context eventContext;
			core::BaseContext baseContext;
			EventGameSystem system;
			std::vector<std::unique_ptr<test::SectionHandlers>> handlers;
		};
	}

	TEST(StaticEventsRunTest, HandlerTablesWithoutTheTriggersSlotRunNothing)
	{
		SectionRunWorld world;
		RuntimeBlock& block = world.AddBlock(u"Game", 4);
		RuntimeBlock& empty = world.AddBlock(u"Scene_SR1", 0);
		world.storage.LinkBlocks();
		const game::SceneContext context;

		// Before its start a holder has no table: nothing runs, nothing breaks.
		StaticEvents events;
		s_sectionRunCount = 0;
		events.CallInit();
		events.PreUpdate(0.5f);
		events.Update(0.5f);
		EXPECT_FALSE(events.IsStarted());
		EXPECT_EQ(s_sectionRunCount, 0);

		// Started: the section runs init once per call and the update handlers each Update.
		events.Start(world.system, block.GetName(), context);
		ASSERT_NE(events.GetSection(), nullptr);
		events.CallInit();
		events.Update(0.5f);
		EXPECT_EQ(s_sectionRunCount, 2);

		// A table that ends before the update trigger's slot (a block linked
		// before a trigger type was added) counts as one without handlers.
		events.End(world.system);
		EXPECT_FALSE(events.IsStarted());
		EXPECT_EQ(events.GetSection(), nullptr);
		block.GetSectionData().ResizeStaticTriggers(EventUpdateTrigger::GetTriggerType());
		events.Start(world.system, block.GetName(), context);
		events.Update(0.5f);
		events.CallInit();
		EXPECT_EQ(s_sectionRunCount, 3);
		events.End(world.system);

		// Without static content: no section, no updates, yet the init handlers run.
		events.Start(world.system, empty.GetName(), context);
		EXPECT_TRUE(events.IsStarted());
		EXPECT_EQ(events.GetSection(), nullptr);
		events.PreUpdate(0.5f);
		events.Update(0.5f);
		EXPECT_EQ(s_sectionRunCount, 3);
		events.CallInit();
		EXPECT_EQ(s_sectionRunCount, 4);
		// Ending without a section only drops the table.
		events.End(world.system);
		EXPECT_FALSE(events.IsStarted());

		// An unknown block name is the storage's lookup error.
		EXPECT_THROW(events.Start(world.system, u"NoSuchBlock", context), std::out_of_range);
		world.handlers.clear();
	}

	namespace
	{
		std::u16string s_tracedMessage;
		std::uint8_t s_tracedLevel = 0;

		void logTraced(const ExecutionState&) { logWithStackTrace(s_tracedMessage, s_tracedLevel); }
	}

	TEST(ScriptLogTest, LogWithStackTraceAppendsTheScriptFramesAfterTheMessage)
	{
		test::JitProgram program;
		BytecodeGenerator writer;
		test::appendSectionNative(writer, &logTraced, "SectionRunLogTraced");
		writer.WriteReturn();
		const IntermediateEntryFrame& frame = program.Add(u"TracedFrame", writer);
		program.Compile();

		struct TraceCase
		{
			std::u16string message;
			std::uint8_t level;
			sys::LogType type;
			std::string start;
		};
		const TraceCase cases[] = {
			{u"Careful", 2, sys::LogType::Warning, "Careful\n\n"},
			{u"Noted", 1, sys::LogType::Info, "Noted\n\n"},
			{u"Broken", 7, sys::LogType::Error, "Broken\n\n"},
			// Only the trace for an empty message, as a plain line.
			{u"", 0, sys::LogType::None, ""},
		};
		for (const TraceCase& entry : cases)
		{
			SCOPED_TRACE(entry.start);
			vl::test::LogCapture log;
			s_tracedMessage = entry.message;
			s_tracedLevel = entry.level;
			g_interpreter.Start(program.Entry(frame), 0.0f, nullptr);
			ASSERT_EQ(log.Entries().size(), 1u);
			const vl::test::LoggedEntry& line = log.Entries()[0];
			EXPECT_EQ(line.module, "");
			EXPECT_EQ(line.type, entry.type);
			EXPECT_EQ(line.message.rfind(entry.start, 0), 0u) << line.message;
			EXPECT_EQ(line.message.find("\n\n"), entry.message.empty() ? std::string::npos : entry.message.size()) << line.message;
			EXPECT_NE(line.message.find("TracedFrame [JIT]"), std::string::npos) << line.message;
		}
	}

	TEST(ScriptLogTest, ContextsNameTheirScriptAndAddNoText)
	{
		const StackTraceLine line{u"Scene_05", 0x5A, u"Update", u"AddNode", 2, 1, 0, 17};
		const EventLogContext traced(line);
		EXPECT_EQ(traced.GetAsset().uid, 0x5Au);
		EXPECT_EQ(traced.GetAsset().block, u"Scene_05");
		EXPECT_EQ(traced.GetUnitKind(), EventLogContext::StaticUnit);
		EXPECT_EQ(traced.GetNodeUID(), 17);
		EXPECT_EQ(traced.GetDynamicType(), EventLogContext::GetStaticType());
		EXPECT_NE(EventLogContext::GetStaticType(), EventObjectLogContext::GetStaticType());
		EXPECT_FALSE(EventLogContext::TryCreate(line));

		// A line logged with a context reads as the same line without one.
		vl::test::LogCapture log;
		sys::BaseModuleLog::Log(sys::LogContext(new EventLogContext(line)), "EVENT", sys::LogType::Warning, "Watch the node");
		sys::BaseModuleLog::Log({}, "EVENT", sys::LogType::Warning, "Watch the node");
		ASSERT_EQ(log.Entries().size(), 2u);
		EXPECT_EQ(log.Entries()[0].message, log.Entries()[1].message);
		EXPECT_EQ(log.Entries()[0].message, "Watch the node");
		EXPECT_TRUE(traced.GetAdditionalInformation().IsEmpty());
	}
}
