// A script class's delegate driven from compiled scripts: handlers bound,
// called with arguments, unbound, walked by the get-values loop and removed
// again by the cleanup code of a binding object; a native delegate bound
// through its bind native. All run as generated code on one object.

#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/DelegateEntries.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Event/Jit/JitYieldSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using bind_test::BindRunDelegate;
		using bind_test::BindRunObject;
		using bind_test::BindRunWords;
		using bind_test::BoundRun;
		using bind_test::onInstance;
		using bind_test::onInstanceNullChecked;
		using bind_test::ValuesUnit;

		// "A6": handler A ran with the argument 6.
		std::vector<std::string> s_delegateRunHits;

		void recordDelegateRunHit(const ExecutionState& state)
		{
			const std::int32_t tag = state.pStack->Pop<std::int32_t>();
			const std::int32_t value = state.pStack->Pop<std::int32_t>();
			s_delegateRunHits.push_back(std::string(1, static_cast<char>(tag)) + std::to_string(value));
		}

		struct NativeBindCall
		{
			const void* member;
			const void* object;
			const void* code;
		};
		std::vector<NativeBindCall> s_nativeBinds;

		// The bind native: the handler on top, the member's address under it; binds the handler itself.
		void nativeBindForTest(const ExecutionState& state)
		{
			DelegateEntry handler;
			handler.pEntry = state.pStack->Pop<bool (*)(ExecutionState*)>();
			handler.pObject = state.pStack->Pop<void*>();
			auto* member = state.pStack->Pop<DelegateSlot*>();
			s_nativeBinds.push_back({member, handler.pObject, reinterpret_cast<const void*>(handler.pEntry)});
			member->Insert(handler);
		}

		// "Enemy" with the instance delegate OnHit(Int damage) at the object's delegate member.
		class DelegateRunWorld : public ClassWorld
		{
		protected:
			void SetUp() override
			{
				s_delegateRunHits.clear();
				s_nativeBinds.clear();
				enemy = &MakeClass(u"Enemy", nullptr, u"Game", u"Scripts", bind_test::bindRunOwnerType());
				onHit = &enemy->AddDelegate(u"OnHit", false);
				AttributeContainer::Attributes arguments;
				arguments.EmplaceBack(u"damage", core::BaseAttributeEntry::TypeParam(core::TypeId(core::VariableType::Int)), false, false, false);
				onHit->SetAttributes(std::move(arguments));
				onHit->SetVisibility(Visibility::Public);
				enemy->SetRuntime(enemyRuntime);
				onHit->SetRuntime(&onHitRuntime);
				Registry::OnRuntimeDataCreated();
				// The node's instance pin names the running object.
				self = bind_test::bindRunSelf();
			}

			void TearDown() override
			{
				onHit->SetRuntime(nullptr);
				enemy->ClearRuntime();
				ClassWorld::TearDown();
			}

			const RegistryEntry& Entry(const std::u16string& name) const
			{
				const RegistryEntry* entry = Registry::GetEntry(enemy->GetFullScope(), name);
				if (!entry)
					throw std::logic_error("no entry " + sys::toUtf8(name));
				return *entry;
			}

			// A handler that records its tag and its Int argument.
			static void AddHandler(JitProgram& program, CallableAddress& address, char tag)
			{
				BytecodeGenerator writer;
				writer.WriteLoadWord(TargetLocation(LocalLocation(-8, 0, LocalLocation::FIXED)));
				writer.WritePushIntConst(tag);
				appendWaitNative(writer, &recordDelegateRunHit);
				writer.WriteReturn();
				program.Link(program.Add(std::u16string(u"Handler") + static_cast<char16_t>(tag), writer), address);
			}

			static void Run(JitProgram& program, const IntermediateEntryFrame& frame, BindRunObject& object)
			{
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				g_interpreter.Start(program.Entry(frame), 0.5f, &object);
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			}

			// The start of the script error a run ends in; empty when it ends without one.
			static std::string RunForError(JitProgram& program, const IntermediateEntryFrame& frame, BindRunObject& object)
			{
				return bind_test::scriptErrorOf([&] { Run(program, frame, object); }).substr(0, 38);
			}

			Instance* enemy = nullptr;
			Delegate* onHit = nullptr;
			RuntimeInstance enemyRuntime;
			RuntimeInstanceDelegate onHitRuntime{ThisLocation{BindRunDelegate}, 4};
			core::Variable self;
			CallableAddress handlerA{"EnemyRunHandlerA"};
			CallableAddress handlerB{"EnemyRunHandlerB"};
		};

		core::Variable damage(std::int32_t value) { return core::Variable::FromValue(value); }

	}

	TEST_F(DelegateRunWorld, HandlersAreBoundCalledWithTheArgumentsAndUnbound)
	{
		JitProgram program;
		AddHandler(program, handlerA, 'A');
		AddHandler(program, handlerB, 'B');
		const DelegateCleanupCommandData noCleanup;
		BoundRun bindA(Entry(u"Enemy::BindToOnHit"), {self}, nullptr, onInstance, &noCleanup, {&handlerA});
		BoundRun bindB(Entry(u"Enemy::BindToOnHit"), {self}, nullptr, onInstance, &noCleanup, {&handlerB});
		BoundRun unbindA(Entry(u"Enemy::UnbindFromOnHit"), {self}, nullptr, onInstance, nullptr, {&handlerA});
		BoundRun callOwn(Entry(u"CallOnHit"), {damage(6)});
		BoundRun callClass(Entry(u"Enemy::CallOnHit"), {self, damage(8)}, nullptr, onInstance);
		const IntermediateEntryFrame& a = bindA.AddTo(program, u"BindA");
		const IntermediateEntryFrame& b = bindB.AddTo(program, u"BindB");
		const IntermediateEntryFrame& unbind = unbindA.AddTo(program, u"UnbindA");
		const IntermediateEntryFrame& own = callOwn.AddTo(program, u"CallOwn");
		const IntermediateEntryFrame& byClass = callClass.AddTo(program, u"CallClass");
		program.Compile();
		BindRunObject object;

		// Nothing bound: a call runs nothing.
		Run(program, own, object);
		EXPECT_TRUE(s_delegateRunHits.empty());
		Run(program, a, object);
		Run(program, b, object);
		// Bound twice: still once.
		Run(program, a, object);
		EXPECT_EQ(object.delegate.Size(), 2u);
		Run(program, own, object);
		EXPECT_EQ(s_delegateRunHits, (std::vector<std::string>{"A6", "B6"}));
		Run(program, unbind, object);
		Run(program, byClass, object);
		EXPECT_EQ(s_delegateRunHits, (std::vector<std::string>{"A6", "B6", "B8"}));
		EXPECT_EQ(object.delegate.Size(), 1u);
	}

	TEST_F(DelegateRunWorld, ClassCallsBindCallWalkAndUnbindTheDelegateOfAnotherObject)
	{
		JitProgram program;
		AddHandler(program, handlerA, 'A');
		AddHandler(program, handlerB, 'B');
		BindRunObject object, other;
		const core::Variable target = bind_test::bindRunInstance(&other);
		const DelegateCleanupCommandData noCleanup;
		BoundRun bindA(Entry(u"Enemy::BindToOnHit"), {target}, nullptr, onInstance, &noCleanup, {&handlerA});
		BoundRun bindB(Entry(u"Enemy::BindToOnHit"), {target}, nullptr, onInstance, &noCleanup, {&handlerB});
		BoundRun unbindA(Entry(u"Enemy::UnbindFromOnHit"), {target}, nullptr, onInstance, nullptr, {&handlerA});
		BoundRun callOther(Entry(u"Enemy::CallOnHit"), {target, damage(5)}, nullptr, onInstance);
		BoundRun callOwn(Entry(u"CallOnHit"), {damage(6)});
		ValuesUnit walk(Entry(u"Enemy::GetOnHitValues"), &target, true);
		walk.unit.CompileFrame(*walk.pStart);
		const IntermediateEntryFrame& a = bindA.AddTo(program, u"BindA");
		const IntermediateEntryFrame& b = bindB.AddTo(program, u"BindB");
		const IntermediateEntryFrame& unbind = unbindA.AddTo(program, u"UnbindA");
		const IntermediateEntryFrame& byClass = callOther.AddTo(program, u"CallOther");
		const IntermediateEntryFrame& own = callOwn.AddTo(program, u"CallOwn");
		const IntermediateEntryFrame& values = program.Add(u"Values", walk.unit.generator);
		program.Compile();

		// The handlers (the running object's) go to the other object's delegate.
		Run(program, a, object);
		Run(program, b, object);
		EXPECT_EQ(other.delegate.Size(), 2u);
		EXPECT_EQ(object.delegate.Size(), 0u);
		Run(program, own, object);
		EXPECT_TRUE(s_delegateRunHits.empty());
		Run(program, byClass, object);
		EXPECT_EQ(s_delegateRunHits, (std::vector<std::string>{"A5", "B5"}));
		// Each round reloads the other object: the last value is its second handler.
		Run(program, values, object);
		expectValuesWalk(object, 2, handlerB.GetBytecodeAddress(), &object);
		Run(program, unbind, object);
		ASSERT_EQ(other.delegate.Size(), 1u);
		EXPECT_EQ(reinterpret_cast<const void*>(other.delegate.begin()[0].pEntry), handlerB.GetBytecodeAddress());
		Run(program, byClass, object);
		EXPECT_EQ(s_delegateRunHits, (std::vector<std::string>{"A5", "B5", "B5"}));
	}

	TEST_F(DelegateRunWorld, ClassCallsOnANullObjectRaiseTheNullReferenceErrorUnlessNullChecked)
	{
		JitProgram program;
		AddHandler(program, handlerA, 'A');
		const core::Variable none = bind_test::bindRunInstance(nullptr);
		const DelegateCleanupCommandData noCleanup;
		std::vector<std::unique_ptr<BoundRun>> runs;
		std::vector<const IntermediateEntryFrame*> frames;
		for (const bool checked : {false, true})
		{
			const RuntimeCommand::Flags flags = checked ? onInstanceNullChecked : onInstance;
			runs.push_back(std::make_unique<BoundRun>(Entry(u"Enemy::BindToOnHit"), std::vector<core::Variable>{none}, nullptr, flags, &noCleanup,
				std::vector<const CallableAddress*>{&handlerA}));
			runs.push_back(std::make_unique<BoundRun>(Entry(u"Enemy::UnbindFromOnHit"), std::vector<core::Variable>{none}, nullptr, flags, nullptr,
				std::vector<const CallableAddress*>{&handlerA}));
			runs.push_back(std::make_unique<BoundRun>(Entry(u"Enemy::CallOnHit"), std::vector<core::Variable>{none, damage(5)}, nullptr, flags));
			for (std::size_t n = runs.size() - 3; n < runs.size(); ++n)
				frames.push_back(&runs[n]->AddTo(program, u"Run" + std::u16string(1, static_cast<char16_t>(u'0' + n))));
		}
		ValuesUnit walk(Entry(u"Enemy::GetOnHitValues"), &none, true);
		walk.unit.CompileFrame(*walk.pStart);
		frames.push_back(&program.Add(u"Values", walk.unit.generator));
		program.Compile();
		BindRunObject object;

		// Bind, unbind, call, then null-checked bind, unbind, call, then get-values.
		const char* const expected[] = {"NullRefException: Argument 0 was null.", "NullRefException: Argument 0 was null.",
			"NullRefException: Argument 0 was null.", "", "", "", "NullRefException: Argument 0 was null."};
		for (std::size_t n = 0; n < frames.size(); ++n)
			EXPECT_EQ(RunForError(program, *frames[n], object), expected[n]) << n;
		EXPECT_TRUE(s_delegateRunHits.empty());
		EXPECT_EQ(object.delegate.Size(), 0u);
		EXPECT_EQ(object.words[0], 0);
	}

	TEST_F(DelegateRunWorld, CleanupUnbindsWhenTheBindingObjectEnds)
	{
		JitProgram program;
		AddHandler(program, handlerA, 'A');
		AddHandler(program, handlerB, 'B');
		DelegateCleanupCommandData cleanup;
		cleanup.cleanup = true;
		const DelegateCleanupCommandData noCleanup;
		BoundRun bindA(Entry(u"Enemy::BindToOnHit"), {self}, nullptr, onInstance, &cleanup, {&handlerA});
		BoundRun bindB(Entry(u"Enemy::BindToOnHit"), {self}, nullptr, onInstance, &noCleanup, {&handlerB});
		const IntermediateEntryFrame& a = bindA.AddTo(program, u"BindA");
		const IntermediateEntryFrame& b = bindB.AddTo(program, u"BindB");
		// Without "Cleanup" the unit has no cleanup code.
		EXPECT_EQ(bindB.Unit().driver.instanceCleanup.vInstructions.Size(), 0u);
		UnitCompileDriverRecord::InstanceCleanupCode& code = bindA.Unit().driver.instanceCleanup;
		ASSERT_NE(code.vInstructions.Size(), 0u);
		// The object's end runs the unit's cleanup code in a frame of its own.
		BytecodeGenerator ending;
		if (code.frameSize != 0)
			ending.WriteAddSpace(code.frameSize);
		ending.AppendInstructions(std::move(code.vInstructions));
		if (code.frameSize != 0)
			ending.WritePop(static_cast<std::uint8_t>(code.frameSize));
		ending.WriteReturn();
		const IntermediateEntryFrame& end = program.Add(u"ObjectEnd", ending);
		program.Compile();
		BindRunObject object;

		Run(program, a, object);
		Run(program, b, object);
		ASSERT_EQ(object.delegate.Size(), 2u);
		Run(program, end, object);
		ASSERT_EQ(object.delegate.Size(), 1u);
		EXPECT_EQ(reinterpret_cast<const void*>(object.delegate.begin()[0].pEntry), handlerB.GetBytecodeAddress());
	}

	TEST_F(DelegateRunWorld, GetValuesRunsForeachOncePerHandlerThenDone)
	{
		JitProgram program;
		AddHandler(program, handlerA, 'A');
		AddHandler(program, handlerB, 'B');
		const DelegateCleanupCommandData noCleanup;
		BoundRun bindA(Entry(u"Enemy::BindToOnHit"), {self}, nullptr, onInstance, &noCleanup, {&handlerA});
		BoundRun bindB(Entry(u"Enemy::BindToOnHit"), {self}, nullptr, onInstance, &noCleanup, {&handlerB});
		const IntermediateEntryFrame& a = bindA.AddTo(program, u"BindA");
		const IntermediateEntryFrame& b = bindB.AddTo(program, u"BindB");
		ValuesUnit walk(Entry(u"Enemy::GetOnHitValues"), &self, true);
		walk.unit.CompileFrame(*walk.pStart);
		const IntermediateEntryFrame& values = program.Add(u"Values", walk.unit.generator);
		program.Compile();
		BindRunObject object;

		// No handler: no round, straight on to "done".
		Run(program, values, object);
		expectValuesWalk(object, 0);
		Run(program, a, object);
		Run(program, b, object);
		object.words[1] = 0;
		Run(program, values, object);
		// The last round's value is the second handler on this object.
		expectValuesWalk(object, 2, handlerB.GetBytecodeAddress(), &object);
	}

	TEST_F(DelegateRunWorld, GetValuesWithoutABodyWarnsAndEmitsNoLoop)
	{
		ValuesUnit walk(Entry(u"Enemy::GetOnHitValues"), &self, false);
		std::vector<std::string> messages;
		walk.unit.unitRecord.messages.SetCallback(&messages, [](void* user, const CompilerMessage& message)
			{ static_cast<std::vector<std::string>*>(user)->push_back(sys::toUtf8(message.GetText())); });
		const impl::BaseCommandState state;
		CompilationErrorContext context(*walk.pNode, walk.unit.unitRecord, state);
		walk.pNode->GetEntry()->CheckCustomCompileErrors(context);
		ASSERT_EQ(messages.size(), 1u);
		EXPECT_NE(messages[0].find("has no body."), std::string::npos) << messages[0];

		walk.unit.CompileFrame(*walk.pStart);
		const std::vector<std::string> listing = walk.unit.Code();
		for (const std::string& line : listing)
			EXPECT_EQ(line.find("Delegate"), std::string::npos) << line;
		JitProgram program;
		const IntermediateEntryFrame& values = program.Add(u"Values", walk.unit.generator);
		program.Compile();
		BindRunObject object;
		Run(program, values, object);
		EXPECT_EQ(object.words[1], 1);
	}

	TEST_F(DelegateRunWorld, ANativeDelegateBindsThroughItsBindNative)
	{
		// A delegate member of the object the script runs on, published with and without a bind native.
		if (!SymbolRegistry::IsNativeCallRegistered("DelegateRunBindNative"))
			SymbolRegistry::RegisterNativeCall(std::string("DelegateRunBindNative"), &nativeBindForTest);
		impl::OwnerData owner;
		owner.loadOwner = [](CompilationCallContext& context) { context.Generator().WriteLoadThis(); };
		for (const char16_t* name : {u"NativeStrike", u"PlainStrike"})
			if (!Registry::GetEntry(GLOBAL_SCOPE, sys::format(u"BindTo{}::OnStrike", name)))
			{
				DelegateDeclaration::Arguments arguments = makeDelegateArguments(onHit->GetAttributes());
				impl::registerBindDelegateImpl(BindRunDelegate, owner, name, u"OnStrike", u"Test", std::move(arguments), {},
					sys::WStringView(name) == sys::WStringView(u"NativeStrike") ? sys::StringView("DelegateRunBindNative") : sys::StringView());
			}
		JitProgram program;
		AddHandler(program, handlerA, 'A');
		AddHandler(program, handlerB, 'B');
		const DelegateCleanupCommandData noCleanup;
		BoundRun nativeBind(*Registry::GetEntry(GLOBAL_SCOPE, u"BindToNativeStrike::OnStrike"), {}, nullptr, {}, &noCleanup, {&handlerA});
		BoundRun plainBind(*Registry::GetEntry(GLOBAL_SCOPE, u"BindToPlainStrike::OnStrike"), {}, nullptr, {}, &noCleanup, {&handlerB});
		BoundRun unbind(*Registry::GetEntry(GLOBAL_SCOPE, u"UnbindFromPlainStrike::OnStrike"), {}, nullptr, {}, nullptr, {&handlerA});
		BoundRun call(Entry(u"CallOnHit"), {damage(3)});
		const IntermediateEntryFrame& bindA = nativeBind.AddTo(program, u"NativeBind");
		const IntermediateEntryFrame& bindB = plainBind.AddTo(program, u"PlainBind");
		const IntermediateEntryFrame& unbindA = unbind.AddTo(program, u"Unbind");
		const IntermediateEntryFrame& calling = call.AddTo(program, u"Call");
		program.Compile();
		BindRunObject object;

		Run(program, bindA, object);
		ASSERT_EQ(s_nativeBinds.size(), 1u);
		EXPECT_EQ(s_nativeBinds[0].member, &object.delegate);
		EXPECT_EQ(s_nativeBinds[0].object, &object);
		EXPECT_EQ(s_nativeBinds[0].code, handlerA.GetBytecodeAddress());
		Run(program, bindB, object);
		EXPECT_EQ(s_nativeBinds.size(), 1u);
		Run(program, calling, object);
		EXPECT_EQ(s_delegateRunHits, (std::vector<std::string>{"A3", "B3"}));
		Run(program, unbindA, object);
		EXPECT_EQ(object.delegate.Size(), 1u);
	}
}

namespace vl::event::test
{
	TEST_F(DelegateRunWorld, CallNodesArePlacedWhereTheirFormAndVisibilityAllow)
	{
		Instance& boss = MakeClass(u"RunBoss", enemy);
		Instance& stranger = MakeClass(u"RunStranger");
		Instance& watcher = MakeClass(u"RunWatcher", nullptr, u"Scene");
		const struct
		{
			const char* what;
			const char16_t* entry;
			UnitContext unit;
			bool allowed;
		} cases[] = {
			{"own-instance call in the class", u"CallOnHit", UnitContext(*enemy, false), true},
			{"own-instance call in a derived class", u"CallOnHit", UnitContext(boss, false), true},
			{"own-instance call in an unrelated class", u"CallOnHit", UnitContext(stranger, false), false},
			{"own-instance call in the static unit", u"CallOnHit", UnitContext(*enemy, true), false},
			{"private class call in a derived class", u"Enemy::CallOnHit", UnitContext(boss, false), true},
			{"private class call in an unrelated class", u"Enemy::CallOnHit", UnitContext(stranger, false), false},
			{"private get-values in an unrelated class", u"Enemy::GetOnHitValues", UnitContext(stranger, false), false},
			{"public bind in an unrelated class", u"Enemy::BindToOnHit", UnitContext(stranger, false), true},
			{"public bind of a Game class in a Scene class", u"Enemy::BindToOnHit", UnitContext(watcher, false), false},
		};
		for (const auto& c : cases)
			EXPECT_EQ(Entry(c.entry).CanAdd(c.unit), c.allowed) << c.what;

		// A node of the own-instance form whose delegate is now static: refused, and reported with the conversion text.
		vl::test::LinkedRecordPool names{u"OnHit"};
		const std::string bytes = vl::test::writtenLinkedRecord(false,
			[](file::OutFileStream& out)
			{
				vl::test::writeLinkedHeader(out, true, 5, 0);
				out.WriteUInt(4);
				out.WriteUInt(BindRunDelegate);
			});
		file::InFileStream stream(bytes, false);
		InstanceDeserializationContext reader(stream, names.pool);
		const RuntimeInstanceDelegate staticRecord(reader);
		onHit->SetRuntime(&staticRecord);
		Registry::OnRuntimeDataCreated();
		std::vector<std::string> received;
		CompilerMessageSink sink{CompilerMessageContext::ForClass(enemyRuntime)};
		sink.SetCallback(&received, [](void* user, const CompilerMessage& message)
			{ static_cast<std::vector<std::string>*>(user)->push_back(sys::toUtf8(message.GetText())); });
		const RuntimeCommand placed({}, u"Placed", 3);
		ValidityContext inMain(sink, enemyRuntime, nullptr, nullptr, placed, false, false);
		const RegistryEntry& own = Entry(u"CallOnHit");
		onHit->SetStatic(true);
		EXPECT_FALSE(own.CanAdd(UnitContext(*enemy, false)));
		own.CheckIsValidAt(inMain);
		ASSERT_EQ(received.size(), 1u);
		EXPECT_NE(received[0].find("Delegate 'OnHit' cannot use instance-entry. Conver to class-call instead."), std::string::npos) << received[0];
		onHit->SetRuntime(&onHitRuntime);
		Registry::OnRuntimeDataCreated();
	}
}
