#include "GameTimeTestSupport.h"

#include "engine/Core/GameTimeFunctions.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Event/Binding/FunctorTestSupport.h"
#include "engine/Event/VariableBindEntry.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vl::core
{
	namespace
	{
		const event::RegistryEntry& entryNamed(const char16_t* name)
		{
			const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
			if (!entry)
				throw std::runtime_error("no entry " + sys::narrowString(name));
			return *entry;
		}

		// The bound node run as a compiled script would run it; attributes not given keep their declared defaults.
		Variable call(test::RunningGame& running, const char16_t* name, std::initializer_list<ConstVariableView> inputs, float dt = 0.0f)
		{
			const event::RegistryEntry& entry = entryNamed(name);
			const game::SceneContext context(running.GetGameContext(), nullptr);
			if (const auto* attribute = dynamic_cast<const event::impl::VariableBindEntry<GameTimeSystem>*>(&entry))
				return attribute->Invoke(event::BindCallState{context.GetGameContext(), dt}, {inputs.begin(), std::uint8_t(inputs.size())});
			std::vector<Variable> values;
			const auto attributes = entry.GetDeclaration().GetAttributes();
			for (std::uint8_t n = 0; n < attributes.Size(); ++n)
				values.emplace_back(n < inputs.size() ? inputs.begin()[n] : attributes[n].GetDefault());
			return event::bind_test::runBound(entry, std::move(values), &context, dt);
		}

		template <class T>
		T valueOf(const Variable& value)
		{
			return *static_cast<const T*>(value.GetDataPointer());
		}

		// A registered yielding node compiled in place: its time and condition
		// inputs are constants when the case gives them, else the returns of a
		// running producer held in locals; its outputs lead to nodes that push 100 and 200.
		struct GameTimeCompileUnit
		{
			GameTimeCompileUnit(const char16_t* name, std::optional<float> time, std::optional<bool> condition)
				: timeValue(time.value_or(0.0f)), conditionValue(condition.value_or(false))
			{
				const event::RuntimeCommand& producer = unit.Add({}, {.entry = &pushes100, .declaration = &produced});
				const TypeId floatType(VariableType::Float), boolType(VariableType::Bool);
				timeLocal = unit.state.AllocateLocal(floatType, true);
				conditionLocal = unit.state.AllocateLocal(boolType, true);
				unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, event::SlotLocal{floatType, timeLocal}, 0);
				unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 1}, event::SlotLocal{boolType, conditionLocal}, 0);
				const std::uint8_t numAttributes = static_cast<std::uint8_t>(entryNamed(name).GetDeclaration().GetAttributes().Size());
				std::vector<event::RuntimeAttributeDeclaration> attributes;
				std::vector<ConstVariableView> values;
				std::vector<event::RuntimeReturnTarget> sources;
				for (std::uint8_t slot = 0; slot < numAttributes; ++slot)
				{
					const bool constant = slot == 0 ? time.has_value() : condition.has_value();
					attributes.push_back(event::test::queryAttribute(slot == 0 ? floatType : boolType));
					values.push_back(!constant ? ConstVariableView() : slot == 0 ? ConstVariableView(&timeValue, floatType) : ConstVariableView(&conditionValue, boolType));
					sources.push_back(constant ? event::RuntimeReturnTarget{} : event::RuntimeReturnTarget{&producer, slot});
				}
				const std::uint8_t numOutputs = static_cast<std::uint8_t>(entryNamed(name).GetDeclaration().GetOutput().Size());
				declaration = event::RuntimeDeclaration(std::move(attributes), {}, 1, numOutputs);
				std::vector<event::RuntimeInputTarget> outputs;
				for (std::uint8_t slot = 0; slot < numOutputs; ++slot)
					outputs.push_back({&unit.Add({}, {.entry = slot == 0 ? &pushes100 : &pushes200}), 0});
				command = &unit.Add({}, {.entry = &entryNamed(name), .declaration = &declaration, .vAttributeValues = values,
					.vFullAttributeValues = values, .vReturnTargets = sources, .vOutputTargets = outputs});
			}

			std::vector<std::string> Compile()
			{
				const std::uint32_t mark = unit.Mark();
				unit.Context(*command).CompileCommand(*command);
				return unit.Code(mark);
			}

			float timeValue;
			bool conditionValue;
			event::test::ContextUnit unit;
			event::test::CallbackEntry pushes100{[](event::CompilationContext& context) { context.Generator().WritePushIntConst(100); }};
			event::test::CallbackEntry pushes200{[](event::CompilationContext& context) { context.Generator().WritePushIntConst(200); }};
			const event::RuntimeDeclaration produced{{},
				{event::test::queryReturn(TypeId(VariableType::Float)), event::test::queryReturn(TypeId(VariableType::Bool))}, 1};
			event::RuntimeDeclaration declaration;
			event::LocalLocation timeLocal;
			event::LocalLocation conditionLocal;
			const event::RuntimeCommand* command = nullptr;
		};

		class GameTimeFunctionsTest : public ::testing::Test
		{
		protected:
			void SetUp() override { RegisterStorage::ExecuteRegister(); }

			test::RunningGame running;
		};
	}

	TEST_F(GameTimeFunctionsTest, NodesHaveTheirPinsAndKinds)
	{
		struct Expected
		{
			const char16_t* name;
			event::TargetType target;
			event::IntrinsicType kind;
			bool yields;
			std::vector<const char*> attributes;
			std::vector<const char*> outputs;
			std::uint8_t returns;
		};
		using event::IntrinsicType;
		using event::TargetType;
		const Expected nodes[] = {
			{u"Wait", TargetType::Default, IntrinsicType::Intrinsic, true, {"time"}, {""}, 0},
			{u"WaitPausable", TargetType::Default, IntrinsicType::Intrinsic, true, {"time", "isPaused"}, {""}, 0},
			{u"WaitInterruptible", TargetType::Default, IntrinsicType::Intrinsic, true, {"time", "isValid"}, {"Finished", "Interrupted"}, 0},
			{u"SkipFrame", TargetType::Default, IntrinsicType::Intrinsic, true, {}, {""}, 0},
			{u"ResetPlayedTime", TargetType::Default, IntrinsicType::Bind, false, {}, {""}, 0},
			{u"SetSpeedIncreaseFactor", TargetType::Default, IntrinsicType::Bind, false, {"speed"}, {""}, 0},
			{u"GetTimeStep", TargetType::Const, IntrinsicType::Bind, false, {}, {}, 1},
			{u"GetLeftTimeStep", TargetType::Const, IntrinsicType::Bind, false, {}, {}, 1},
			{u"GetPlayedTime", TargetType::Const, IntrinsicType::Bind, false, {}, {}, 1},
			{u"GetUpdatePlayedTime", TargetType::Const, IntrinsicType::Bind, false, {}, {}, 1},
			{u"SetUpdatePlayedTime", TargetType::Default, IntrinsicType::Bind, false, {"UpdatePlayedTime"}, {""}, 0},
		};
		for (const Expected& node : nodes)
		{
			SCOPED_TRACE(sys::narrowString(node.name));
			const event::RegistryEntry& entry = entryNamed(node.name);
			EXPECT_EQ(entry.GetFilter(), sys::WStringView(u"Application\\Core"));
			EXPECT_EQ(entry.GetTargetType(), node.target);
			EXPECT_EQ(entry.GetIntrinsicType(), node.kind);
			EXPECT_EQ(entry.CanYield(), node.yields);
			EXPECT_EQ(entry.GetWatchedAttributeSlot(), 255u);
			const event::Declaration& declaration = entry.GetDeclaration();
			std::vector<std::string> attributes;
			for (const event::AttributeDeclaration& attribute : declaration.GetAttributes())
				attributes.push_back(sys::narrowString(attribute.GetName()));
			EXPECT_EQ(attributes, std::vector<std::string>(node.attributes.begin(), node.attributes.end()));
			std::vector<std::string> outputs;
			for (const event::OutputDeclaration& output : declaration.GetOutput())
				outputs.push_back(sys::narrowString(output.GetName()));
			EXPECT_EQ(outputs, std::vector<std::string>(node.outputs.begin(), node.outputs.end()));
			EXPECT_EQ(declaration.GetInput().Size(), node.target == TargetType::Const ? 0u : 1u);
			EXPECT_EQ(declaration.GetReturn().Size(), node.returns);
		}
		EXPECT_EQ(entryNamed(u"WaitPausable").GetDeclaration().GetAttributes()[1].GetTypeId(), TypeId(VariableType::Bool));
		EXPECT_EQ(entryNamed(u"GetTimeStep").GetDeclaration().GetReturn()[0].GetName(), sys::WStringView(u"dt"));
		EXPECT_EQ(entryNamed(u"GetPlayedTime").GetDeclaration().GetReturn()[0].GetName(), sys::WStringView(u"time"));
	}

	TEST_F(GameTimeFunctionsTest, WaitsCompileTheirTimersAndOutputs)
	{
		struct Case
		{
			const char16_t* node;
			std::optional<float> time;
			std::optional<bool> condition;
			std::vector<std::string> code;
		};
		// A constant time of zero or less and a constant interruption need no
		// timer and read no input; a constant pause suspends for ever.
		const Case cases[] = {
			{u"Wait", 0.0f, {}, {"PushIntConst 100"}},
			{u"Wait", -1.0f, {}, {"PushIntConst 100"}},
			// The time is copied once into the local the timer counts down; the
			// input's own local (%rbp-4) stays as it is.
			{u"Wait", 0.5f, {}, {"PushFloatConst 0.5", "StoreWord %rbp-12", ".L0:", "RunTimer %rbp-12", "YieldIfNot .L0", "PushIntConst 100"}},
			{u"Wait", {}, {}, {"LoadWord %rbp-4", "StoreWord %rbp-12", ".L0:", "RunTimer %rbp-12", "YieldIfNot .L0", "PushIntConst 100"}},
			{u"WaitPausable", 0.5f, true, {".L0:", "Yield .L0"}},
			{u"WaitPausable", 0.0f, {}, {"PushIntConst 100"}},
			// While paused the frame resumes at .L1 and does not count.
			{u"WaitPausable", {}, {},
				{"LoadWord %rbp-4", "StoreWord %rbp-12", ".L0:", ".L1:", "LoadByte %rbp-5", "YieldIf .L1", "RunTimer %rbp-12", "YieldIfNot .L0",
					"PushIntConst 100"}},
			{u"WaitInterruptible", 0.5f, false, {"PushIntConst 200"}},
			{u"WaitInterruptible", 0.0f, {}, {"PushIntConst 100"}},
			{u"WaitInterruptible", 0.5f, true,
				{"PushFloatConst 0.5", "StoreWord %rbp-12", ".L0:", "RunTimer %rbp-12", "YieldIfNot .L0", "PushIntConst 100"}},
			// "isValid" is checked before the count on every run; false leaves through Interrupted.
			{u"WaitInterruptible", {}, {},
				{"LoadWord %rbp-4", "StoreWord %rbp-12", ".L0:", "LoadByte %rbp-5", "JumpIfNot .L1", "RunTimer %rbp-12", "YieldIfNot .L0",
					"PushIntConst 100", "Jump .L2", ".L1:", "PushIntConst 200", ".L2:"}},
			// The functor stores the configured time step into the hidden local the timer counts down.
			{u"SkipFrame", {}, {},
				{"LoadDword (%exc)+8", "CallFunctor StoreTimeStep, .CFUNCTOR0", ".L0:", "RunTimer %rbp-12", "YieldIfNot .L0", "PushIntConst 100",
					"CData:", ".CFUNCTOR0:", ".Local %rbp-12"}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(sys::narrowString(c.node) + " " + (c.time ? std::to_string(*c.time) : "?") + " " +
						 (c.condition ? std::to_string(*c.condition) : "?"));
			GameTimeCompileUnit unit(c.node, c.time, c.condition);
			EXPECT_EQ(unit.Compile(), c.code);
		}
	}

	TEST_F(GameTimeFunctionsTest, BindingsReachTheRunningGamesSystem)
	{
		running.engine.SetSpeedIncrease(3.0f);
		call(running, u"SetSpeedIncreaseFactor", {});
		EXPECT_EQ(running.engine.GetSpeedIncrease(), 1.0f) << "the declared default";
		call(running, u"SetSpeedIncreaseFactor", {Variable::FromValue(2.0f)});
		EXPECT_EQ(running.engine.GetSpeedIncrease(), 2.0f);
		running.engine.SetSpeedIncrease(1.0f);

		running.runtime->Update(0.5f);
		EXPECT_EQ(valueOf<float>(call(running, u"GetPlayedTime", {})), 0.5f);
		call(running, u"ResetPlayedTime", {});
		EXPECT_EQ(running.System().GetPlayedTime(), 0.0f);
		EXPECT_EQ(running.System().GetCurrentGameTime(), 0.5f);

		EXPECT_EQ(valueOf<float>(call(running, u"GetTimeStep", {})), running.Settings().GetTimeStep());
		EXPECT_EQ(valueOf<float>(call(running, u"GetLeftTimeStep", {}, 0.125f)), 0.125f);

		EXPECT_TRUE(valueOf<bool>(call(running, u"GetUpdatePlayedTime", {})));
		call(running, u"SetUpdatePlayedTime", {Variable::FromValue(false)});
		EXPECT_FALSE(valueOf<bool>(call(running, u"GetUpdatePlayedTime", {})));
		running.runtime->Update(0.5f);
		EXPECT_EQ(running.System().GetPlayedTime(), 0.0f);
		EXPECT_EQ(running.System().GetCurrentGameTime(), 1.0f);
		call(running, u"SetUpdatePlayedTime", {});
		EXPECT_TRUE(valueOf<bool>(call(running, u"GetUpdatePlayedTime", {})));

		// Without a running game the member bindings refuse.
		const game::SceneContext none;
		event::bind_test::BoundRun withoutGame(entryNamed(u"GetPlayedTime"), {}, &none);
		EXPECT_THROW(withoutGame.Start(), event::RuntimeException);
		const event::BindCallState noneState{game::GameContext::GetEmpty()};
		EXPECT_THROW(dynamic_cast<const event::impl::VariableBindEntry<GameTimeSystem>&>(entryNamed(u"GetUpdatePlayedTime")).Invoke(noneState, {}),
			vl::VLRuntimeError);
	}

	TEST_F(GameTimeFunctionsTest, SymbolsReachTheSystemThroughTheGameContext)
	{
		const game::GameContext context = running.GetGameContext();
		// The skip-frame node's call: the context's address on the script
		// stack, a float local of the frame as the call's constant data.
		const event::FunctorCDataIdentity<event::LocalLocation> storeTimeStep(sys::StringView("StoreTimeStep"));
		EXPECT_EQ(event::SymbolRegistry::GetFunctor("StoreTimeStep").entry->GetStackEffect(), (event::FunctorStackEffect{8, 0}));
		std::vector<sys::Pointer<event::IFunctorEntry>> entries;
		entries.push_back(storeTimeStep.Create(event::LocalLocation(8, 0, event::LocalLocation::FIXED)));
		const event::InstructionList list = event::functor_test::callList(std::move(entries), "StoreTimeStep");
		event::BytecodeStorage storage;
		const auto calls = event::functor_test::layOut(list, storage);
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].opcode, 188);

		event::Stack stack(64);
		alignas(8) char frame[16] = {};
		float local = -1.0f;
		event::ExecutionState state;
		state.pStack = &stack;
		state.pFrame = frame + 8;
		stack.Push(&context);
		calls[0].Run(state);
		std::memcpy(&local, frame, sizeof(local));
		EXPECT_EQ(local, running.Settings().GetTimeStep());
		EXPECT_EQ(stack.GetPosition(), stack.GetTop());

		const event::SymbolRegistry::NativeCall access = event::SymbolRegistry::GetContextAccess("AccessMemberClass_GameTimeSystem");
		ASSERT_NE(access, nullptr);
		EXPECT_EQ(access(context), static_cast<void*>(&running.System()));
		EXPECT_EQ(event::SymbolRegistry::GetAttributeContext("BindVariable_GameTimeSystem"), sys::StringView("AccessMemberClass_GameTimeSystem"));
	}
}
