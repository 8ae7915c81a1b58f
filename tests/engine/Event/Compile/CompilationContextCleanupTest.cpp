// Cleanup records of instructions that can raise a script error: the locals
// to destroy, the finalizer code generated into the record (the skipped
// innermost finalizers left out), records of throwing instructions inside
// finalizer code, and nested filling that stops at an enclosing frame.

#include "CompilationContextTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using CleanupLines = std::vector<std::string>;

		const core::TypeId cleanupString(core::VariableType::String);

		struct CleanupUnit
		{
			CleanupUnit()
			{
				unit.driver.entryName = u"OnHit";
				unit.driver.entryCallType = 2;
				throwing.WriteCheckNullRef(0);
				throwing.WriteCheckNullRef(1);
			}

			void PushFinalizer(const sys::FunctionRef<void()>& finalizer, std::uint8_t frame)
			{
				unit.state.PushFinalizer(FinalizerFrame{nullptr, &finalizer, frame});
			}

			const BaseInstruction& Thrower(std::uint32_t index) const { return *throwing.GetInstructions()[index]; }

			ContextUnit unit;
			CallbackEntry entry;
			RuntimeCommand& command = unit.Add({}, {.entry = &entry});
			BytecodeGenerator throwing;
		};
	}

	TEST(CompilationContextCleanupTest, RecordsHoldLocalsAndTheFinalizersNotSkipped)
	{
		CleanupUnit cleanup;
		BytecodeGenerator& generator = cleanup.unit.generator;
		CompilationContext context = cleanup.unit.Context(cleanup.command);
		const LocalLocation text = context.AllocateLocal(cleanupString, CompilationContext::LIFETIME_NONE, true);
		context.MarkInitialized(text);
		const std::uint32_t mark = cleanup.unit.Mark();
		ASSERT_TRUE(cleanup.Thrower(0).GetNotifyFlag());

		// An empty finalizer stack: only the locals.
		ExceptionHandlingEntry& alone = context.MakeFilledCleanupRecord(cleanup.Thrower(0), 0);
		EXPECT_EQ(alone.entryName, sys::WStringView(u"OnHit"));
		EXPECT_EQ(alone.callTypeAbove1, 1);
		EXPECT_EQ(alone.pVariableRecording, &cleanup.unit.compileRecord);
		ASSERT_EQ(alone.vLocals.Size(), 1u);
		EXPECT_EQ(alone.vLocals[0].location, text);
		EXPECT_TRUE(alone.vInstructions.IsEmpty());
		EXPECT_EQ(&context.MakeFilledCleanupRecord(cleanup.Thrower(0), 0), &alone) << "one record per instruction";

		// The inner finalizer throws: its instruction gets a record without it.
		const std::function<void()> outer = [&] { generator.WritePushIntConst(10); };
		const std::function<void()> inner = [&] {
			generator.WritePushIntConst(11);
			generator.WriteCheckNullRef(2);
		};
		const sys::FunctionRef<void()> outerRef = outer, innerRef = inner;
		cleanup.PushFinalizer(outerRef, 0);
		cleanup.PushFinalizer(innerRef, 0);
		struct Case
		{
			std::uint8_t skip;
			CleanupLines code;
		};
		const Case cases[] = {
			{0, {"PushIntConst 11", "CheckNullRef 2", "PushIntConst 10"}},
			{1, {"PushIntConst 10"}},
			{2, {}},
			{5, {}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(int(c.skip));
			cleanup.unit.driver.mCleanupRecords.clear();
			const ExceptionHandlingEntry& record = context.MakeFilledCleanupRecord(cleanup.Thrower(1), c.skip);
			EXPECT_EQ(compactCode(record.vInstructions), c.code);
			EXPECT_EQ(record.vLocals.Size(), 1u);
			if (c.skip == 0)
			{
				const BaseInstruction& nestedThrower = *record.vInstructions[1];
				const ExceptionHandlingEntry& own = *cleanup.unit.driver.mCleanupRecords.at(&nestedThrower);
				EXPECT_EQ(compactCode(own.vInstructions), CleanupLines{"PushIntConst 10"});
			}
		}
		EXPECT_EQ(cleanup.unit.Mark(), mark) << "finalizer code stays in the records";
	}

	TEST(CompilationContextCleanupTest, NestedFillingStaysInTheInnermostFrame)
	{
		CleanupUnit cleanup;
		BytecodeGenerator& generator = cleanup.unit.generator;
		CompilationContext context = cleanup.unit.Context(cleanup.command);
		const LocalLocation outerText = context.AllocateLocal(cleanupString, CompilationContext::LIFETIME_NONE, true);
		context.MarkInitialized(outerText);
		const std::function<void()> outer = [&] { generator.WritePushIntConst(10); };
		const std::function<void()> inner = [&] { generator.WritePushIntConst(11); };
		const sys::FunctionRef<void()> outerRef = outer, innerRef = inner;
		cleanup.PushFinalizer(outerRef, 0);
		cleanup.unit.state.PushFrame();
		const std::uint8_t frame = cleanup.unit.state.GetInnermostFrame().GetIndex();
		cleanup.PushFinalizer(innerRef, frame);
		const LocalLocation innerText = context.AllocateLocal(cleanupString, CompilationContext::LIFETIME_NONE, true);
		context.MarkInitialized(innerText);

		CleanupRecordMap records;
		const ExceptionHandlingEntry& nested = context.MakeNestedCleanupRecord(cleanup.Thrower(0), records);
		EXPECT_EQ(compactCode(nested.vInstructions), CleanupLines{"PushIntConst 11"});
		ASSERT_EQ(nested.vLocals.Size(), 1u);
		EXPECT_EQ(nested.vLocals[0].location, innerText);
		EXPECT_TRUE(cleanup.unit.driver.mCleanupRecords.empty());

		// Filled in full, every frame and both finalizers count.
		const ExceptionHandlingEntry& full = context.MakeFilledCleanupRecord(cleanup.Thrower(0), 0);
		EXPECT_EQ(compactCode(full.vInstructions), (CleanupLines{"PushIntConst 11", "PushIntConst 10"}));
		EXPECT_EQ(full.vLocals.Size(), 2u);
	}
}
