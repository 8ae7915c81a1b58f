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
#include "tests/engine/Event/Binding/FunctorTestSupport.h"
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

		Variable call(test::RunningGame& running, const char16_t* name, std::initializer_list<ConstVariableView> inputs, float dt = 0.0f)
		{
			const game::GameContext context = running.GetGameContext();
			return static_cast<const event::BaseBindRegistryEntry&>(entryNamed(name))
				.Invoke(event::BindCallState{context, dt}, {inputs.begin(), std::uint8_t(inputs.size())});
		}

		template <class T>
		T valueOf(const Variable& value)
		{
			return *static_cast<const T*>(value.GetDataPointer());
		}

		// Records what reaches the code a node's compile emits: the inputs it
		// reads and where the value its timer runs on comes from. Inputs 0
		// and 1 are constants when the case says so. How the code around is
		// laid out (labels, jumps, yields) is the generator's business.
		class RecordingContext final : public event::CompilationCallContext
		{
		public:
			RecordingContext(std::optional<float> time, std::optional<bool> condition) : m_time(time), m_condition(condition) {}

			std::optional<float> GetConstantFloat(std::uint8_t input) const override { return input == 0 ? m_time : std::nullopt; }
			std::optional<bool> GetConstantBool(std::uint8_t input) const override { return input == 1 ? m_condition : std::nullopt; }
			event::LocalLocation AccessAttributeAsLocal(std::uint8_t input, bool) override
			{
				reached.push_back("input " + std::to_string(input));
				return MakeLocal("input " + std::to_string(input));
			}
			void AccessAttribute(std::uint8_t input) override { reached.push_back("input " + std::to_string(input)); }
			void WriteLoadContext() override {}
			event::LocalLocation MakeLocalVariable(event::LocalVariableType) override { return MakeLocal("new local"); }
			void MarkLocalInitialized(event::LocalLocation) override {}
			void CallOutputSlot(std::uint8_t) override {}
			void CallScopedOutputSlot(std::uint8_t) override {}
			void CallConditionalOutputSlot() override {}
			void CallIndexedOutputSlot() override {}
			void ReleaseLocals() override {}
			sys::Pointer<event::CompilationScopeContext> BeginScope() override { return nullptr; }
			const event::BaseCommandData* GetCommandData() const override { return nullptr; }
			void PreparePromotedReturns(sys::Vector<event::LocalLocation, std::uint32_t>&) override {}
			event::LabelId AddLabel(bool) override { return m_nextLabel++; }
			void WriteYield(event::LabelId) override {}
			void WriteYieldIf(event::LabelId) override {}
			void WriteYieldIfNot(event::LabelId) override {}
			void WriteYieldOperation(event::LocalLocation, bool) override {}
			event::LabelId BeginWriteJump() override { return m_nextLabel++; }
			event::LabelId BeginWriteJumpIfNot() override { return m_nextLabel++; }
			void PlaceLabel(event::LabelId) override {}
			void WriteRunTimer(event::LocalLocation local) override { reached.push_back("timer on " + m_locals.at(local.GetIdentity())); }
			void WriteCallFunctor(sys::StringView functor, event::LocalLocation local) override
			{
				m_locals.at(local.GetIdentity()) = "functor " + functor.ToString();
			}

			std::vector<std::string> reached;

		private:
			event::LocalLocation MakeLocal(std::string origin)
			{
				m_locals.push_back(std::move(origin));
				// A frame slot of 8 bytes per local, numbered by its identity.
				const auto identity = static_cast<std::uint16_t>(m_locals.size() - 1);
				return event::LocalLocation(8 * (identity + 1), identity, 0);
			}

			std::optional<float> m_time;
			std::optional<bool> m_condition;
			std::vector<std::string> m_locals;
			event::LabelId m_nextLabel = 0;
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
		EXPECT_EQ(static_cast<const event::YieldIntrinsicRegistryEntry&>(entryNamed(u"SkipFrame")).GetFunctor(), sys::StringView("StoreTimeStep"));
	}

	TEST_F(GameTimeFunctionsTest, WaitsPassTheirInputsToTheTimer)
	{
		struct Case
		{
			const char16_t* node;
			std::optional<float> time;
			std::optional<bool> condition;
			std::vector<std::string> reached;
		};
		// A constant time of zero or less, a constant pause and a constant
		// interruption need no timer and read no input.
		const Case cases[] = {
			{u"Wait", 0.0f, {}, {}},
			{u"Wait", -1.0f, {}, {}},
			{u"Wait", 0.5f, {}, {"input 0", "timer on input 0"}},
			{u"Wait", {}, {}, {"input 0", "timer on input 0"}},
			{u"WaitPausable", 0.5f, true, {}},
			{u"WaitPausable", 0.0f, {}, {}},
			{u"WaitPausable", {}, {}, {"input 0", "input 1", "timer on input 0"}},
			{u"WaitInterruptible", 0.5f, false, {}},
			{u"WaitInterruptible", 0.0f, {}, {}},
			{u"WaitInterruptible", 0.5f, true, {"input 0", "timer on input 0"}},
			{u"WaitInterruptible", {}, {}, {"input 0", "input 1", "timer on input 0"}},
			{u"SkipFrame", {}, {}, {"timer on functor StoreTimeStep"}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(sys::narrowString(c.node) + " " + (c.time ? std::to_string(*c.time) : "?") + " " +
						 (c.condition ? std::to_string(*c.condition) : "?"));
			RecordingContext context(c.time, c.condition);
			static_cast<const event::YieldIntrinsicRegistryEntry&>(entryNamed(c.node)).Compile(context);
			EXPECT_EQ(context.reached, c.reached);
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
		const event::BindCallState none{game::GameContext::GetEmpty()};
		EXPECT_THROW(static_cast<const event::BaseBindRegistryEntry&>(entryNamed(u"GetPlayedTime")).Invoke(none, {}), vl::VLRuntimeError);
		EXPECT_THROW(static_cast<const event::BaseBindRegistryEntry&>(entryNamed(u"GetUpdatePlayedTime")).Invoke(none, {}), vl::VLRuntimeError);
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
