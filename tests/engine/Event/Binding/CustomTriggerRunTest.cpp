// A script class's custom trigger driven from compiled scripts: its body
// starts at the trigger node with the activation's arguments, and the
// Activate, IsActive and Interrupt nodes run as generated code on one object
// whose entry slot tracks the activation; placement and compile checks.

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/CustomTriggerEntries.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Event/Jit/JitYieldSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using bind_test::BindRunObject;
		using bind_test::BindRunWords;
		using bind_test::BoundRun;

		void collectTriggerRunMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<std::string>*>(user)->push_back(
				std::to_string(message.GetNumber() - (message.IsError() ? 1 : 0)) + " " + sys::toUtf8(message.GetText()));
		}

		// "Guard" with the instance triggers OnAlarm(Int level) (interruptible,
		// tracked in entry slot 1), OnPing() (neither tracked nor interruptible)
		// and OnHalt(), marked interruptible but linked without a finalizer.
		class TriggerRunWorld : public ClassWorld
		{
		protected:
			void SetUp() override
			{
				guard = &MakeClass(u"Guard");
				alarm = &guard->AddCustomTrigger(u"OnAlarm", false, true);
				AttributeContainer::Attributes parameters;
				parameters.EmplaceBack(u"level", core::BaseAttributeEntry::TypeParam(core::TypeId(core::VariableType::Int)), false, false, false);
				alarm->SetAttributes(std::move(parameters));
				ping = &guard->AddCustomTrigger(u"OnPing", false, false);
				halt = &guard->AddCustomTrigger(u"OnHalt", false, true);
				alarmRuntime = ReadTrigger({.nameLength = 7, .entryName = "GuardRunOnAlarm", .location = 1, .parameterCount = 1,
					.finalizerName = "GuardRunOnAlarmFinalizer", .argumentSize = 4});
				pingRuntime = ReadTrigger({.nameLength = 6, .nameStart = 7, .entryName = "GuardRunOnPing", .location = 0, .argumentSize = 0,
					.tracked = false});
				haltRuntime = ReadTrigger({.nameLength = 6, .nameStart = 13, .entryName = "GuardRunOnHalt", .location = 0, .argumentSize = 0});
				guardRuntime.m_strName = u"Guard";
				guard->SetRuntime(guardRuntime);
				alarm->SetRuntime(alarmRuntime.get());
				ping->SetRuntime(pingRuntime.get());
				halt->SetRuntime(haltRuntime.get());
				Registry::OnRuntimeDataCreated();
			}

			void TearDown() override
			{
				alarm->SetRuntime(nullptr);
				ping->SetRuntime(nullptr);
				halt->SetRuntime(nullptr);
				guard->ClearRuntime();
				ClassWorld::TearDown();
			}

			std::unique_ptr<RuntimeCustomTrigger> ReadTrigger(const vl::test::LinkedTriggerSpec& spec)
			{
				m_vBytes.push_back(vl::test::writtenLinkedRecord(false, [&](file::OutFileStream& out) { vl::test::writeLinkedTrigger(out, spec); }));
				file::InFileStream stream(m_vBytes.back(), false);
				InstanceDeserializationContext reader(stream, m_names.pool);
				return std::make_unique<RuntimeCustomTrigger>(reader, m_section);
			}

			const RegistryEntry& Entry(const std::u16string& name) const
			{
				const RegistryEntry* entry = Registry::GetEntry(guard->GetFullScope(), name);
				if (!entry)
					throw std::logic_error("no entry " + sys::toUtf8(name));
				return *entry;
			}

			// OnAlarm's body: the trigger node hands its argument to a command
			// that stores it in word 0, waits one tick, then stores 1 in word 1.
			IntermediateEntryFrame& AddAlarmBody(JitProgram& program)
			{
				body.emplace();
				bodyDeclaration = RuntimeDeclaration({}, {queryReturn(core::TypeId(core::VariableType::Int))}, 0, 2);
				keepDeclaration = RuntimeDeclaration({queryAttribute(core::TypeId(core::VariableType::Int))}, {}, 1, 0);
				bodyKeeper.compile = [](CompilationContext& context)
				{
					CallRecord call = context.BeginCall();
					CompilationContext keeper(context, call);
					keeper.AccessAttribute(0);
					BytecodeGenerator& generator = keeper.Generator();
					generator.WriteStoreWord(TargetLocation(ThisLocation{BindRunWords}));
					writeYieldHere(generator);
					generator.WritePushIntConst(1);
					generator.WriteStoreWord(TargetLocation(ThisLocation{BindRunWords + 4}));
					keeper.ReleaseLocalList(call.vReleaseList, true);
					keeper.ExitFrame();
				};
				RuntimeCommand& node = body->Add({}, {.entry = &Entry(u"OnAlarm"), .declaration = &bodyDeclaration});
				RuntimeCommand& keeper = body->Add({}, {.entry = &bodyKeeper, .declaration = &keepDeclaration, .vFullAttributeValues = {{}},
					.vReturnTargets = {{&node, 0}}});
				node.SetLinks({.id = node.GetID(), .entry = &Entry(u"OnAlarm"), .declaration = &bodyDeclaration, .fullDeclaration = &bodyDeclaration,
					.vOutputTargets = {{&keeper, 0}}});
				body->Record(node).returnUsage.SetState(0, SlotStateList::USED);
				// The activation keeps its frame, with the frame link and the argument, in the trigger's entry slot.
				body->generator.WriteBeginYieldFrame(1, 8 + 4);
				body->CompileFrame(node);
				bodyListing = body->Code();
				IntermediateEntryFrame& frame = program.Add(u"Guard.OnAlarm", body->generator);
				frame.MarkUsedInYieldingContext();
				program.Link(frame, alarmRuntime->GetEntry());
				return frame;
			}

			static bool Run(JitProgram& program, const IntermediateEntryFrame& frame, BindRunObject& object)
			{
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				const bool waiting = g_interpreter.Start(program.Entry(frame), 0.5f, &object);
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				return waiting;
			}

			Instance* guard = nullptr;
			CustomTrigger* alarm = nullptr;
			CustomTrigger* ping = nullptr;
			CustomTrigger* halt = nullptr;
			RuntimeInstance guardRuntime;
			std::unique_ptr<RuntimeCustomTrigger> alarmRuntime;
			std::unique_ptr<RuntimeCustomTrigger> pingRuntime;
			std::unique_ptr<RuntimeCustomTrigger> haltRuntime;
			std::optional<ContextUnit> body;
			RuntimeDeclaration bodyDeclaration;
			RuntimeDeclaration keepDeclaration;
			CallbackEntry bodyKeeper;
			std::vector<std::string> bodyListing;

		private:
			vl::test::LinkedRecordPool m_names{u"OnAlarmOnPingOnHalt"};
			const StaticSectionID m_section{4, u"Game"};
			std::vector<std::string> m_vBytes;
		};

		core::Variable intValue(std::int32_t value) { return core::Variable::FromValue(value); }

		bool listingHas(const std::vector<std::string>& listing, const std::string& part)
		{
			return std::any_of(listing.begin(), listing.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
		}
	}

	TEST_F(TriggerRunWorld, ActivationStartsTheBodyWithItsArgumentAndIsTrackedUntilItEnds)
	{
		JitProgram program;
		AddAlarmBody(program);
		CustomTriggerActivateCommandData plain, overwrite;
		overwrite.Overwrite = true;
		BoundRun activate5(Entry(u"OnAlarmActivate"), {intValue(5)}, nullptr, {}, &plain);
		BoundRun activate7(Entry(u"OnAlarmActivate"), {intValue(7)}, nullptr, {}, &plain);
		BoundRun overwrite9(Entry(u"OnAlarmActivate"), {intValue(9)}, nullptr, {}, &overwrite);
		BoundRun isActive(Entry(u"IsOnAlarmActive"), {});
		BoundRun interrupt(Entry(u"OnAlarmInterrupt"), {});
		const IntermediateEntryFrame& start5 = activate5.AddTo(program, u"Activate5");
		const IntermediateEntryFrame& start7 = activate7.AddTo(program, u"Activate7");
		const IntermediateEntryFrame& start9 = overwrite9.AddTo(program, u"Overwrite9");
		const IntermediateEntryFrame& ask = isActive.AddTo(program, u"IsActive");
		const IntermediateEntryFrame& stop = interrupt.AddTo(program, u"Interrupt");
		program.Compile();
		BindRunObject object;

		// The argument reached the body through the trigger node's return; the body waits in its slot.
		Run(program, ask, object);
		EXPECT_EQ(object.result[0], 0);
		Run(program, start5, object);
		EXPECT_EQ(object.words[0], 5);
		EXPECT_EQ(object.words[1], 0);
		EXPECT_TRUE(object.frames.IsActive(1));
		Run(program, ask, object);
		EXPECT_EQ(object.result[0], 1);

		// A plain activation while one runs starts nothing; with Overwrite the running one ends first.
		Run(program, start7, object);
		EXPECT_EQ(object.words[0], 5);
		Run(program, start9, object);
		EXPECT_EQ(object.words[0], 9);
		EXPECT_TRUE(object.frames.IsActive(1));

		// Resumed, the activation finishes and is no longer active.
		object.frames.Run(0.5f);
		EXPECT_EQ(object.words[1], 1);
		EXPECT_FALSE(object.frames.IsActive(1));
		Run(program, ask, object);
		EXPECT_EQ(object.result[0], 0);

		// Interrupt ends a running activation before it goes on.
		object.words[1] = 0;
		Run(program, start7, object);
		EXPECT_EQ(object.words[0], 7);
		Run(program, stop, object);
		EXPECT_FALSE(object.frames.IsActive(1));
		object.frames.Run(0.5f);
		EXPECT_EQ(object.words[1], 0);
	}

	TEST_F(TriggerRunWorld, ABlockingActivationMakesTheCallerWaitWhileItRuns)
	{
		JitProgram program;
		AddAlarmBody(program);
		CustomTriggerActivateCommandData blocking;
		blocking.IsBlocking = true;
		EXPECT_TRUE(Entry(u"OnAlarmActivate").CanYield(YieldStateContext{.data = &blocking}));
		const CustomTriggerActivateCommandData plain;
		EXPECT_FALSE(Entry(u"OnAlarmActivate").CanYield(YieldStateContext{.data = &plain}));

		// The caller stores 3 in word 2 once the activation has ended.
		BoundRun activate(Entry(u"OnAlarmActivate"), {intValue(4)}, nullptr, {}, &blocking);
		activate.Keeper().compile = [](CompilationContext& context)
		{
			CallRecord call = context.BeginCall();
			CompilationContext after(context, call);
			after.Generator().WritePushIntConst(3);
			after.Generator().WriteStoreWord(TargetLocation(ThisLocation{BindRunWords + 8}));
			after.ReleaseLocalList(call.vReleaseList, true);
			after.ExitFrame();
		};
		const IntermediateEntryFrame& caller = activate.AddTo(program, u"BlockingCaller", true, 0);
		program.Compile();
		BindRunObject object;

		EXPECT_TRUE(Run(program, caller, object));
		EXPECT_EQ(object.words[0], 4);
		EXPECT_TRUE(object.frames.IsActive(0));
		EXPECT_EQ(object.words[2], 0);
		// One tick: the activation finishes; the caller sees it ended on its next resume at the latest.
		object.frames.Run(0.5f);
		EXPECT_EQ(object.words[1], 1);
		if (object.frames.IsActive(0))
			object.frames.Run(0.5f);
		EXPECT_FALSE(object.frames.IsActive(0));
		EXPECT_EQ(object.words[2], 3);
	}

	TEST_F(TriggerRunWorld, AnUntrackedTriggerNeverWaitsInterruptsOrReportsActive)
	{
		CustomTriggerActivateCommandData both;
		both.Overwrite = true;
		both.IsBlocking = true;
		BoundRun activate(Entry(u"OnPingActivate"), {}, nullptr, {}, &both);
		const std::vector<std::string> listing = activate.Compile();
		EXPECT_FALSE(listingHas(listing, "InterruptEntry")) << ::testing::PrintToString(listing);
		EXPECT_FALSE(listingHas(listing, "Yield")) << ::testing::PrintToString(listing);
		EXPECT_TRUE(listingHas(listing, "Call")) << ::testing::PrintToString(listing);

		BoundRun active(Entry(u"IsOnPingActive"), {});
		const std::vector<std::string> test = active.Compile();
		EXPECT_FALSE(listingHas(test, "IsEntryActive")) << ::testing::PrintToString(test);
		EXPECT_FALSE(active.Start());
		EXPECT_FALSE(*static_cast<const bool*>(active.TakeResult().ToView().GetDataPointer()));
	}

	TEST_F(TriggerRunWorld, CompileAndPlacementChecksReportTheirTexts)
	{
		// Overwrite needs the trigger's finalizer: compile error 6.
		for (const bool withFinalizer : {true, false})
		{
			SCOPED_TRACE(withFinalizer);
			const char16_t* name = withFinalizer ? u"OnAlarmActivate" : u"OnPingActivate";
			CustomTriggerActivateCommandData overwrite;
			overwrite.Overwrite = true;
			BoundRun activate(Entry(name), withFinalizer ? std::vector<core::Variable>{intValue(1)} : std::vector<core::Variable>{}, nullptr, {},
				&overwrite);
			std::vector<std::string> messages;
			activate.Unit().unitRecord.messages.SetCallback(&messages, &collectTriggerRunMessage);
			const impl::BaseCommandState state;
			CompilationErrorContext context(activate.Node(), activate.Unit().unitRecord, state);
			activate.Node().GetEntry()->CheckCustomCompileErrors(context);
			if (withFinalizer)
				EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
			else
			{
				ASSERT_EQ(messages.size(), 1u);
				EXPECT_EQ(messages[0].rfind("6 ", 0), 0u) << messages[0];
				EXPECT_NE(messages[0].find("Cannot specify overwrite for CustomTrigger-activation, as trigger 'OnPing' is not marked overwrite."),
					std::string::npos)
					<< messages[0];
			}
		}

		// Interrupt of a trigger linked without finalizer: refused with the trigger's name.
		std::vector<std::string> received;
		CompilerMessageSink sink{CompilerMessageContext::ForClass(guardRuntime)};
		sink.SetCallback(&received, &collectTriggerRunMessage);
		const RuntimeCommand placed({}, u"Placed", 3);
		ValidityContext inMain(sink, guardRuntime, nullptr, nullptr, placed, false, false);
		Entry(u"OnHaltInterrupt").CheckIsValidAt(inMain);
		ASSERT_EQ(received.size(), 1u);
		EXPECT_NE(received[0].find("CustomTrigger 'OnHalt' cannot be interrupted (must be marked as Interruptible)."), std::string::npos) << received[0];
		received.clear();
		Entry(u"OnAlarmInterrupt").CheckIsValidAt(inMain);
		EXPECT_TRUE(received.empty()) << ::testing::PrintToString(received);

		// The trigger node: main unit of its static-ness only, one per trigger and class.
		const RegistryEntry& node = Entry(u"OnAlarm");
		EXPECT_TRUE(node.CanAdd(UnitContext(*guard, false)));
		EXPECT_FALSE(node.CanAdd(UnitContext(*guard, true)));
		Registry::CreateDefaultCommand(guard->GetFullScope(), u"OnAlarm", guard->GetMainExecutionUnit(), {0, 0});
		EXPECT_FALSE(node.CanAdd(UnitContext(*guard, false)));
		EXPECT_TRUE(Entry(u"OnPing").CanAdd(UnitContext(*guard, false)));
		ValidityContext inStatic(sink, guardRuntime, nullptr, nullptr, placed, true, false);
		node.CheckIsValidAt(inStatic);
		ASSERT_EQ(received.size(), 1u);
		EXPECT_NE(received[0].find("Node cannot be placed in static unit."), std::string::npos) << received[0];
	}
}
