// A script class's custom trigger driven from compiled scripts: its body
// starts at the trigger node with the activation's arguments, and the
// Activate, IsActive, Interrupt and GetDelegate nodes run as generated code on the running
// object, or through the class on another object, whose entry slot tracks the
// activation; a null object is the script's null-reference error unless the
// node is null-checked; placement and compile checks.

#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/CustomTriggerEntries.h"
#include "engine/Event/Binding/DelegateEntries.h"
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
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Event/Jit/JitYieldSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using bind_test::bindRunInstance;
		using bind_test::BindRunObject;
		using bind_test::BindRunWords;
		using bind_test::BoundRun;
		using bind_test::onInstance;
		using bind_test::onInstanceNullChecked;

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
				guard = &MakeClass(u"Guard", nullptr, u"Game", u"Scripts", bind_test::bindRunOwnerType());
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
				// The static trigger OnSiren(Int level), tracked in static frame slot 0, and the static delegate OnBroadcast(Int level).
				siren = &guard->AddCustomTrigger(u"OnSiren", true, true);
				AttributeContainer::Attributes sirenParameters;
				sirenParameters.EmplaceBack(u"level", core::BaseAttributeEntry::TypeParam(core::TypeId(core::VariableType::Int)), false, false, false);
				siren->SetAttributes(std::move(sirenParameters));
				sirenRuntime = ReadTrigger({.isStatic = true, .nameLength = 7, .nameStart = 19, .entryName = "GuardRunOnSiren",
					.symbol = u"Game.GuardRunOnSiren", .location = 0, .parameterCount = 1, .finalizerName = "GuardRunOnSirenFinalizer",
					.argumentSize = 4});
				broadcast = &guard->AddDelegate(u"OnBroadcast", true);
				AttributeContainer::Attributes broadcastArguments;
				broadcastArguments.EmplaceBack(u"level", core::BaseAttributeEntry::TypeParam(core::TypeId(core::VariableType::Int)), false, false, false);
				broadcast->SetAttributes(std::move(broadcastArguments));
				broadcastRuntime = std::make_unique<RuntimeStaticDelegate>(m_section, BroadcastOffset, std::u16string(), 4);
				sirenWords = std::make_unique<StaticVariableOffset>(m_section, SirenWordsOffset, u"Game.GuardRunSirenWords");
				guardRuntime.m_strName = u"Guard";
				guard->SetRuntime(guardRuntime);
				alarm->SetRuntime(alarmRuntime.get());
				ping->SetRuntime(pingRuntime.get());
				halt->SetRuntime(haltRuntime.get());
				siren->SetRuntime(sirenRuntime.get());
				broadcast->SetRuntime(broadcastRuntime.get());
				Registry::OnRuntimeDataCreated();
			}

			void TearDown() override
			{
				alarm->SetRuntime(nullptr);
				ping->SetRuntime(nullptr);
				halt->SetRuntime(nullptr);
				siren->SetRuntime(nullptr);
				broadcast->SetRuntime(nullptr);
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
				return AddTriggerBody(program, u"OnAlarm", *alarmRuntime, TargetLocation(ThisLocation{BindRunWords}),
					TargetLocation(ThisLocation{BindRunWords + 4}));
			}

			// OnSiren's body does the same with the two words of the static section.
			IntermediateEntryFrame& AddSirenBody(JitProgram& program)
			{
				return AddTriggerBody(program, u"OnSiren", *sirenRuntime, TargetLocation(StaticLocation{sirenWords.get(), 0}),
					TargetLocation(StaticLocation{sirenWords.get(), 4}));
			}

			IntermediateEntryFrame& AddTriggerBody(JitProgram& program, const std::u16string& name, RuntimeCustomTrigger& linked,
				TargetLocation argumentWord, TargetLocation endWord)
			{
				TriggerBody& body = m_bodies.emplace_back();
				body.declaration = RuntimeDeclaration({}, {queryReturn(core::TypeId(core::VariableType::Int))}, 0, 2);
				body.keepDeclaration = RuntimeDeclaration({queryAttribute(core::TypeId(core::VariableType::Int))}, {}, 1, 0);
				body.keeper.compile = [argumentWord, endWord](CompilationContext& context)
				{
					CallRecord call = context.BeginCall();
					CompilationContext keeper(context, call);
					keeper.AccessAttribute(0);
					BytecodeGenerator& generator = keeper.Generator();
					generator.WriteStoreWord(argumentWord);
					writeYieldHere(generator);
					generator.WritePushIntConst(1);
					generator.WriteStoreWord(endWord);
					keeper.ReleaseLocalList(call.vReleaseList, true);
					keeper.ExitFrame();
				};
				ContextUnit& unit = body.unit;
				RuntimeCommand& node = unit.Add({}, {.entry = &Entry(name), .declaration = &body.declaration});
				RuntimeCommand& keeper = unit.Add({}, {.entry = &body.keeper, .declaration = &body.keepDeclaration, .vFullAttributeValues = {{}},
					.vReturnTargets = {{&node, 0}}});
				node.SetLinks({.id = node.GetID(), .entry = &Entry(name), .declaration = &body.declaration, .fullDeclaration = &body.declaration,
					.vOutputTargets = {{&keeper, 0}}});
				unit.Record(node).returnUsage.SetState(0, SlotStateList::USED);
				// The activation keeps its frame, with the frame link and the argument, where the trigger is tracked.
				if (linked.IsStatic())
					unit.generator.WriteBeginYieldFrameStatic(StaticLocation{&linked.GetStaticLocation(), 0}, 8 + 4);
				else
					unit.generator.WriteBeginYieldFrame(linked.GetEntrySlot(), 8 + 4);
				unit.CompileFrame(node);
				IntermediateEntryFrame& frame = program.Add(u"Guard." + name, unit.generator);
				frame.MarkUsedInYieldingContext();
				program.Link(frame, linked.GetEntry());
				return frame;
			}

			static bool Run(JitProgram& program, const IntermediateEntryFrame& frame, BindRunObject& object)
			{
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				const bool waiting = g_interpreter.Start(program.Entry(frame), 0.5f, &object);
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				return waiting;
			}

			// The script error a run ends in; empty when it ends without one.
			static std::string RunForError(JitProgram& program, const IntermediateEntryFrame& frame, BindRunObject& object)
			{
				return bind_test::scriptErrorOf([&] { Run(program, frame, object); });
			}

			Instance* guard = nullptr;
			CustomTrigger* alarm = nullptr;
			CustomTrigger* ping = nullptr;
			CustomTrigger* halt = nullptr;
			RuntimeInstance guardRuntime;
			std::unique_ptr<RuntimeCustomTrigger> alarmRuntime;
			std::unique_ptr<RuntimeCustomTrigger> pingRuntime;
			std::unique_ptr<RuntimeCustomTrigger> haltRuntime;
			CustomTrigger* siren = nullptr;
			Delegate* broadcast = nullptr;
			std::unique_ptr<RuntimeCustomTrigger> sirenRuntime;
			std::unique_ptr<RuntimeStaticDelegate> broadcastRuntime;
			// The static section's memory: the broadcast delegate, then the siren body's two words.
			std::unique_ptr<StaticVariableOffset> sirenWords;
			static constexpr std::uint32_t SectionIndex = 4;
			static constexpr std::uint32_t BroadcastOffset = 64;
			static constexpr std::uint32_t SirenWordsOffset = 80;

			const StaticSectionID& Section() const noexcept { return m_section; }

		private:
			struct TriggerBody
			{
				ContextUnit unit;
				RuntimeDeclaration declaration;
				RuntimeDeclaration keepDeclaration;
				CallbackEntry keeper;
			};

			vl::test::LinkedRecordPool m_names{u"OnAlarmOnPingOnHaltOnSiren"};
			const StaticSectionID m_section{SectionIndex, u"Game"};
			std::vector<std::string> m_vBytes;
			std::list<TriggerBody> m_bodies;
		};

		core::Variable intValue(std::int32_t value) { return core::Variable::FromValue(value); }

		bool listingHas(const std::vector<std::string>& listing, const std::string& part)
		{
			return std::any_of(listing.begin(), listing.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
		}

		CustomTriggerActivateCommandData activateData(bool overwrite)
		{
			CustomTriggerActivateCommandData data;
			data.Overwrite = overwrite;
			return data;
		}

		// The Activate (with 5 and 7, and with 9 and Overwrite), IsActive and
		// Interrupt nodes of a trigger with one Int parameter, each an entry
		// frame of the program; `instance` is the class call's object pin.
		struct TriggerCalls
		{
			TriggerCalls(JitProgram& program, const RegistryEntry& activate, const RegistryEntry& isActive, const RegistryEntry& interrupt,
				const std::vector<core::Variable>& instance = {}, RuntimeCommand::Flags flags = {})
				: activate5(activate, Inputs(instance, 5), nullptr, flags, &plain), activate7(activate, Inputs(instance, 7), nullptr, flags, &plain),
				  overwrite9(activate, Inputs(instance, 9), nullptr, flags, &overwrite), ask(isActive, instance, nullptr, flags),
				  interrupt(interrupt, instance, nullptr, flags), start5(activate5.AddTo(program, u"Activate5")),
				  start7(activate7.AddTo(program, u"Activate7")), start9(overwrite9.AddTo(program, u"Overwrite9")),
				  isActive(ask.AddTo(program, u"IsActive")), stop(this->interrupt.AddTo(program, u"Interrupt"))
			{
			}

			static std::vector<core::Variable> Inputs(std::vector<core::Variable> instance, std::int32_t level)
			{
				instance.push_back(core::Variable::FromValue(level));
				return instance;
			}

			const CustomTriggerActivateCommandData plain = activateData(false);
			const CustomTriggerActivateCommandData overwrite = activateData(true);
			BoundRun activate5, activate7, overwrite9, ask, interrupt;
			const IntermediateEntryFrame& start5;
			const IntermediateEntryFrame& start7;
			const IntermediateEntryFrame& start9;
			const IntermediateEntryFrame& isActive;
			const IntermediateEntryFrame& stop;
		};
	}

	TEST_F(TriggerRunWorld, ActivationStartsTheBodyWithItsArgumentAndIsTrackedUntilItEnds)
	{
		JitProgram program;
		AddAlarmBody(program);
		const TriggerCalls calls(program, Entry(u"OnAlarmActivate"), Entry(u"IsOnAlarmActive"), Entry(u"OnAlarmInterrupt"));
		const IntermediateEntryFrame &start5 = calls.start5, &start7 = calls.start7, &start9 = calls.start9, &ask = calls.isActive,
									 &stop = calls.stop;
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

	TEST_F(TriggerRunWorld, ClassCallsActivateQueryAndInterruptTheTriggerOfAnotherObject)
	{
		JitProgram program;
		AddAlarmBody(program);
		BindRunObject object, other;
		const TriggerCalls calls(program, Entry(u"Guard::OnAlarmActivate"), Entry(u"Guard::IsOnAlarmActive"), Entry(u"Guard::OnAlarmInterrupt"),
			{bindRunInstance(&other)}, onInstance);
		BoundRun ownIsActive(Entry(u"IsOnAlarmActive"), {});
		const IntermediateEntryFrame& ownAsk = ownIsActive.AddTo(program, u"OwnIsActive");
		program.Compile();

		// The body runs on the other object with the argument and waits in that object's slot.
		Run(program, calls.start5, object);
		EXPECT_EQ(other.words[0], 5);
		EXPECT_TRUE(other.frames.IsActive(1));
		EXPECT_EQ(object.words[0], 0);
		EXPECT_FALSE(object.frames.IsActive(1));
		Run(program, calls.isActive, object);
		EXPECT_EQ(object.result[0], 1);
		Run(program, ownAsk, object);
		EXPECT_EQ(object.result[0], 0);

		// A plain activation leaves the running one; Overwrite ends it first.
		Run(program, calls.start7, object);
		EXPECT_EQ(other.words[0], 5);
		Run(program, calls.start9, object);
		EXPECT_EQ(other.words[0], 9);
		other.frames.Run(0.5f);
		EXPECT_EQ(other.words[1], 1);
		EXPECT_FALSE(other.frames.IsActive(1));
		Run(program, calls.isActive, object);
		EXPECT_EQ(object.result[0], 0);

		// Interrupt ends the other object's activation before it goes on.
		other.words[1] = 0;
		Run(program, calls.start7, object);
		EXPECT_TRUE(other.frames.IsActive(1));
		Run(program, calls.stop, object);
		EXPECT_FALSE(other.frames.IsActive(1));
		other.frames.Run(0.5f);
		EXPECT_EQ(other.words[1], 0);
	}

	TEST_F(TriggerRunWorld, ClassCallsOnANullObjectRaiseTheNullReferenceErrorUnlessNullChecked)
	{
		JitProgram program;
		AddAlarmBody(program);
		const TriggerCalls calls(program, Entry(u"Guard::OnAlarmActivate"), Entry(u"Guard::IsOnAlarmActive"), Entry(u"Guard::OnAlarmInterrupt"),
			{bindRunInstance(nullptr)}, onInstance);
		const TriggerCalls checked(program, Entry(u"Guard::OnAlarmActivate"), Entry(u"Guard::IsOnAlarmActive"), Entry(u"Guard::OnAlarmInterrupt"),
			{bindRunInstance(nullptr)}, onInstanceNullChecked);
		program.Compile();
		BindRunObject object;

		for (const IntermediateEntryFrame* frame : {&calls.start5, &calls.start9, &calls.isActive, &calls.stop})
			EXPECT_EQ(RunForError(program, *frame, object).substr(0, 38), "NullRefException: Argument 0 was null.") << sys::toUtf8(frame->GetName());
		// Null-checked, the nodes skip the call on a null object and go on.
		for (const IntermediateEntryFrame* frame : {&checked.start5, &checked.start9, &checked.stop})
			EXPECT_EQ(RunForError(program, *frame, object), "") << sys::toUtf8(frame->GetName());
		// Null-checked, a null object's trigger is not active.
		object.result[0] = 1;
		EXPECT_EQ(RunForError(program, checked.isActive, object), "");
		EXPECT_EQ(object.result[0], 0);
		EXPECT_EQ(object.words[0], 0);
		EXPECT_FALSE(object.frames.IsActive(1));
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

	namespace
	{
		// The "Game" section of the fixture's static records, live in the interpreter while it exists; the
		// broadcast delegate's slot is made in its memory (generated code constructs it in a real block).
		class TriggerRunSection
		{
		public:
			explicit TriggerRunSection(std::uint32_t index)
				: m_data(index, u"Game"), m_previousCount(g_interpreter.GetStaticSections().Size())
			{
				m_data.m_staticYieldSlots = 1;
				m_data.m_staticMemorySize = 32;
				g_interpreter.ResizeStaticSections(std::max(m_previousCount, index + 1));
				m_section = StaticSectionObject::CreateSection(m_data, m_context);
				new (m_section->GetMemory()) DelegateSlot();
				g_interpreter.SetStaticSection(*m_section);
			}
			~TriggerRunSection()
			{
				Delegate().~DelegateSlot();
				g_interpreter.RemoveStaticSection(m_data.GetID().GetIndex());
				m_section = nullptr;
				g_interpreter.ResizeStaticSections(m_previousCount);
			}

			StaticSectionObject& Object() { return *m_section; }
			DelegateSlot& Delegate() { return *reinterpret_cast<DelegateSlot*>(m_section->GetMemory()); }
			std::int32_t Word(std::uint32_t n) const
			{
				std::int32_t word;
				std::memcpy(&word, m_section->GetMemory() + 16 + 4 * n, sizeof(word));
				return word;
			}

		private:
			StaticSectionData m_data;
			const game::SceneContext m_context;
			std::uint32_t m_previousCount;
			StaticSectionObject::Pointer m_section;
		};
	}

	TEST_F(TriggerRunWorld, AStaticTriggerRunsFromClassCallsAndIsTrackedInItsSection)
	{
		// A static trigger has only class-call nodes, without instance pin.
		EXPECT_EQ(Registry::GetEntry(guard->GetFullScope(), u"OnSirenActivate"), nullptr);
		EXPECT_EQ(Entry(u"Guard::OnSirenActivate").GetDeclaration().GetAttributes().size(), 1u);
		JitProgram program;
		AddSirenBody(program);
		const TriggerCalls calls(program, Entry(u"Guard::OnSirenActivate"), Entry(u"Guard::IsOnSirenActive"), Entry(u"Guard::OnSirenInterrupt"));
		const IntermediateEntryFrame &start5 = calls.start5, &start7 = calls.start7, &start9 = calls.start9, &ask = calls.isActive,
									 &stop = calls.stop;
		program.Compile();
		TriggerRunSection section(SectionIndex);
		BindRunObject object;

		Run(program, ask, object);
		EXPECT_EQ(object.result[0], 0);
		Run(program, start5, object);
		EXPECT_EQ(section.Word(0), 5);
		EXPECT_TRUE(section.Object().GetFrameStorage().IsActive(0));
		// The object's own slots are not the static trigger's.
		EXPECT_FALSE(object.frames.IsActive(0));
		Run(program, ask, object);
		EXPECT_EQ(object.result[0], 1);

		Run(program, start7, object);
		EXPECT_EQ(section.Word(0), 5);
		Run(program, start9, object);
		EXPECT_EQ(section.Word(0), 9);
		section.Object().Run(0.5f);
		EXPECT_EQ(section.Word(1), 1);
		EXPECT_FALSE(section.Object().GetFrameStorage().IsActive(0));
		Run(program, ask, object);
		EXPECT_EQ(object.result[0], 0);

		Run(program, start7, object);
		Run(program, stop, object);
		EXPECT_FALSE(section.Object().GetFrameStorage().IsActive(0));
		EXPECT_EQ(section.Word(0), 7);
	}

	TEST_F(TriggerRunWorld, GetDelegateHandsTriggersToAStaticDelegate)
	{
		// OnBroadcast is static: its bind, unbind and call nodes are class calls without instance pin.
		EXPECT_EQ(Registry::GetEntry(guard->GetFullScope(), u"CallOnBroadcast"), nullptr);
		JitProgram program;
		AddAlarmBody(program);
		AddSirenBody(program);
		const DelegateCleanupCommandData noCleanup;
		// The own-instance GetDelegate names the running object, the static one no object.
		BoundRun bindAlarm(Entry(u"Guard::BindToOnBroadcast"), {}, nullptr, {}, &noCleanup, {}, {&Entry(u"GetOnAlarmDelegate")});
		BoundRun bindSiren(Entry(u"Guard::BindToOnBroadcast"), {}, nullptr, {}, &noCleanup, {}, {&Entry(u"Guard::GetOnSirenDelegate")});
		BoundRun unbindAlarm(Entry(u"Guard::UnbindFromOnBroadcast"), {}, nullptr, {}, nullptr, {}, {&Entry(u"GetOnAlarmDelegate")});
		BoundRun call6(Entry(u"Guard::CallOnBroadcast"), {intValue(6)});
		BoundRun call8(Entry(u"Guard::CallOnBroadcast"), {intValue(8)});
		const IntermediateEntryFrame& alarmFrame = bindAlarm.AddTo(program, u"BindAlarm");
		const IntermediateEntryFrame& sirenFrame = bindSiren.AddTo(program, u"BindSiren");
		const IntermediateEntryFrame& unbindFrame = unbindAlarm.AddTo(program, u"UnbindAlarm");
		const IntermediateEntryFrame& first = call6.AddTo(program, u"Call6");
		const IntermediateEntryFrame& second = call8.AddTo(program, u"Call8");
		program.Compile();
		TriggerRunSection section(SectionIndex);
		BindRunObject object;

		Run(program, first, object);
		EXPECT_EQ(object.words[0], 0);
		Run(program, alarmFrame, object);
		Run(program, sirenFrame, object);
		Run(program, sirenFrame, object);
		ASSERT_EQ(section.Delegate().Size(), 2u);
		// Each handler starts its trigger's body with the call's argument, tracked where the trigger is.
		Run(program, first, object);
		EXPECT_EQ(object.words[0], 6);
		EXPECT_TRUE(object.frames.IsActive(1));
		EXPECT_EQ(section.Word(0), 6);
		EXPECT_TRUE(section.Object().GetFrameStorage().IsActive(0));
		object.frames.Run(0.5f);
		section.Object().Run(0.5f);

		Run(program, unbindFrame, object);
		EXPECT_EQ(section.Delegate().Size(), 1u);
		Run(program, second, object);
		EXPECT_EQ(object.words[0], 6);
		EXPECT_EQ(section.Word(0), 8);
		section.Object().Run(0.5f);
	}

	TEST_F(TriggerRunWorld, GetValuesOfAStaticDelegateRunsForeachOncePerHandlerThenDone)
	{
		JitProgram program;
		AddAlarmBody(program);
		AddSirenBody(program);
		const DelegateCleanupCommandData noCleanup;
		BoundRun bindAlarm(Entry(u"Guard::BindToOnBroadcast"), {}, nullptr, {}, &noCleanup, {}, {&Entry(u"GetOnAlarmDelegate")});
		BoundRun bindSiren(Entry(u"Guard::BindToOnBroadcast"), {}, nullptr, {}, &noCleanup, {}, {&Entry(u"Guard::GetOnSirenDelegate")});
		bind_test::ValuesUnit walk(Entry(u"Guard::GetOnBroadcastValues"), nullptr, true);
		walk.unit.CompileFrame(*walk.pStart);
		const IntermediateEntryFrame& alarmFrame = bindAlarm.AddTo(program, u"BindAlarm");
		const IntermediateEntryFrame& sirenFrame = bindSiren.AddTo(program, u"BindSiren");
		const IntermediateEntryFrame& values = program.Add(u"Values", walk.unit.generator);
		program.Compile();
		TriggerRunSection section(SectionIndex);
		BindRunObject object;

		// No handler: no round, straight on to "done".
		Run(program, values, object);
		expectValuesWalk(object, 0);
		Run(program, alarmFrame, object);
		Run(program, sirenFrame, object);
		object.words[1] = 0;
		Run(program, values, object);
		// The last round's value is the static trigger's handler, without object.
		expectValuesWalk(object, 2, sirenRuntime->GetEntry().GetBytecodeAddress(), nullptr);
	}
}

namespace vl::event::test
{
	TEST_F(TriggerRunWorld, ClassGetDelegateHandsTheTriggerOfTheObjectItNames)
	{
		JitProgram program;
		AddAlarmBody(program);
		BindRunObject object, other;
		const RegistryEntry& getAlarm = Entry(u"Guard::GetOnAlarmDelegate");
		const DelegateCleanupCommandData noCleanup;
		const auto bindTo = [&](const core::Variable& instance, RuntimeCommand::Flags flags)
		{
			return std::make_unique<BoundRun>(Entry(u"Guard::BindToOnBroadcast"), std::vector<core::Variable>{}, nullptr, RuntimeCommand::Flags{},
				&noCleanup, std::vector<const CallableAddress*>{}, std::vector<bind_test::DelegateProducer>{{&getAlarm, {instance}, flags}});
		};
		const auto bindOther = bindTo(bindRunInstance(&other), onInstance);
		const auto bindSelf = bindTo(bind_test::bindRunSelf(), onInstance);
		const auto bindNull = bindTo(bindRunInstance(nullptr), onInstance);
		const auto bindNullChecked = bindTo(bindRunInstance(nullptr), onInstanceNullChecked);
		BoundRun unbindOther(Entry(u"Guard::UnbindFromOnBroadcast"), {}, nullptr, {}, nullptr, {}, {{&getAlarm, {bindRunInstance(&other)}, onInstance}});
		BoundRun call6(Entry(u"Guard::CallOnBroadcast"), {intValue(6)});
		BoundRun call8(Entry(u"Guard::CallOnBroadcast"), {intValue(8)});
		const IntermediateEntryFrame& toOther = bindOther->AddTo(program, u"BindOther");
		const IntermediateEntryFrame& toSelf = bindSelf->AddTo(program, u"BindSelf");
		const IntermediateEntryFrame& toNull = bindNull->AddTo(program, u"BindNull");
		const IntermediateEntryFrame& toNullChecked = bindNullChecked->AddTo(program, u"BindNullChecked");
		const IntermediateEntryFrame& fromOther = unbindOther.AddTo(program, u"UnbindOther");
		const IntermediateEntryFrame& first = call6.AddTo(program, u"Call6");
		const IntermediateEntryFrame& second = call8.AddTo(program, u"Call8");
		program.Compile();
		TriggerRunSection section(SectionIndex);

		// The handler starts the other object's trigger: its body runs and waits there, the running object untouched.
		Run(program, toOther, object);
		ASSERT_EQ(section.Delegate().Size(), 1u);
		EXPECT_EQ(section.Delegate().begin()[0].pObject, &other);
		Run(program, first, object);
		EXPECT_EQ(other.words[0], 6);
		EXPECT_TRUE(other.frames.IsActive(1));
		EXPECT_EQ(object.words[0], 0);
		EXPECT_FALSE(object.frames.IsActive(1));
		other.frames.Run(0.5f);

		// The running object named as the class call's object: its own trigger, a second handler.
		Run(program, toSelf, object);
		Run(program, toOther, object);
		ASSERT_EQ(section.Delegate().Size(), 2u);
		Run(program, second, object);
		EXPECT_EQ(other.words[0], 8);
		EXPECT_EQ(object.words[0], 8);
		EXPECT_TRUE(object.frames.IsActive(1));
		other.frames.Run(0.5f);
		object.frames.Run(0.5f);
		Run(program, fromOther, object);
		ASSERT_EQ(section.Delegate().Size(), 1u);
		EXPECT_EQ(section.Delegate().begin()[0].pObject, &object);

		// A null object: the null-reference error; null-checked, the empty delegate value, which binds nothing.
		EXPECT_EQ(RunForError(program, toNull, object).substr(0, 38), "NullRefException: Argument 0 was null.");
		EXPECT_EQ(RunForError(program, toNullChecked, object), "");
		EXPECT_EQ(section.Delegate().Size(), 1u);
		Run(program, first, object);
		EXPECT_EQ(object.words[0], 6);
		object.frames.Run(0.5f);
	}
}
