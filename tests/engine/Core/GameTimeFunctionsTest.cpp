#include "GameTimeTestSupport.h"

#include "engine/Core/GameTimeFunctions.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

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

		// Writes what the node's compile asks for, one line per request;
		// inputs 0 and 1 are constants when the case says so.
		class RecordingContext final : public event::CompilationCallContext
		{
		public:
			RecordingContext(std::optional<float> time, std::optional<bool> condition) : m_time(time), m_condition(condition) {}

			std::optional<float> GetConstantFloat(std::uint8_t input) const override { return input == 0 ? m_time : std::nullopt; }
			std::optional<bool> GetConstantBool(std::uint8_t input) const override { return input == 1 ? m_condition : std::nullopt; }
			event::LocalLocation AccessAttributeAsLocal(std::uint8_t input, bool) override
			{
				lines.push_back("local input " + std::to_string(input));
				return NextLocal();
			}
			void AccessAttribute(std::uint8_t input) override { lines.push_back("push input " + std::to_string(input)); }
			void WriteLoadContext() override { lines.push_back("load context"); }
			event::LocalLocation MakeLocalVariable(event::LocalVariableType) override
			{
				lines.push_back("new local");
				return NextLocal();
			}
			void MarkLocalInitialized(event::LocalLocation local) override { lines.push_back("init " + std::to_string(local.GetIdentity())); }
			void CallOutputSlot(std::uint8_t slot) override { lines.push_back("out " + std::to_string(slot)); }
			void CallScopedOutputSlot(std::uint8_t slot) override { lines.push_back("scoped out " + std::to_string(slot)); }
			void ReleaseLocals() override { lines.push_back("release"); }
			event::Label AddLabel(bool yieldTarget) override
			{
				lines.push_back("label " + std::to_string(m_nextLabel) + (yieldTarget ? " resume" : ""));
				return m_nextLabel++;
			}
			void WriteYield(event::Label label) override { lines.push_back("yield " + std::to_string(label)); }
			void WriteYieldIf(event::Label label) override { lines.push_back("yield-if " + std::to_string(label)); }
			void WriteYieldIfNot(event::Label label) override { lines.push_back("yield-if-not " + std::to_string(label)); }
			event::Label BeginWriteJump() override
			{
				lines.push_back("jump " + std::to_string(m_nextLabel));
				return m_nextLabel++;
			}
			event::Label BeginWriteJumpIfNot() override
			{
				lines.push_back("jump-if-not " + std::to_string(m_nextLabel));
				return m_nextLabel++;
			}
			void PlaceLabel(event::Label label) override { lines.push_back("place " + std::to_string(label)); }
			void WriteRunTimer(event::LocalLocation local) override { lines.push_back("run timer " + std::to_string(local.GetIdentity())); }
			void WriteCallFunctor(sys::StringView functor, event::LocalLocation local) override
			{
				lines.push_back("functor " + functor.ToString() + " " + std::to_string(local.GetIdentity()));
			}

			std::vector<std::string> lines;

		private:
			std::optional<float> m_time;
			std::optional<bool> m_condition;
			// A frame slot of 8 bytes per local, numbered by its identity.
			event::LocalLocation NextLocal()
			{
				const std::uint16_t identity = m_nextLocal++;
				return event::LocalLocation(8 * (identity + 1), identity, 0);
			}

			std::uint16_t m_nextLocal = 0;
			event::Label m_nextLabel = 0;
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

	TEST_F(GameTimeFunctionsTest, WaitsCompileToTheirTimerLoops)
	{
		struct Case
		{
			const char16_t* node;
			std::optional<float> time;
			std::optional<bool> condition;
			std::vector<std::string> code;
		};
		const std::vector<std::string> timerLoop = {"local input 0", "label 0 resume", "run timer 0", "yield-if-not 0", "release", "out 0"};
		const Case cases[] = {
			{u"Wait", 0.0f, {}, {"release", "out 0"}},
			{u"Wait", -1.0f, {}, {"release", "out 0"}},
			{u"Wait", 0.5f, {}, timerLoop},
			{u"Wait", {}, {}, timerLoop},
			{u"WaitPausable", 0.5f, true, {"label 0 resume", "yield 0"}},
			{u"WaitPausable", 0.0f, {}, {"release", "out 0"}},
			{u"WaitPausable", {}, {},
				{"local input 0", "label 0 resume", "label 1 resume", "push input 1", "release", "yield-if 1", "run timer 0", "yield-if-not 0",
					"release", "out 0"}},
			{u"WaitInterruptible", 0.5f, false, {"out 1"}},
			{u"WaitInterruptible", 0.0f, {}, {"out 0"}},
			{u"WaitInterruptible", 0.5f, true, {"local input 0", "label 0 resume", "run timer 0", "yield-if-not 0", "scoped out 0"}},
			{u"WaitInterruptible", {}, {},
				{"local input 0", "label 0 resume", "label 1", "push input 1", "release", "jump-if-not 2", "run timer 0", "yield-if-not 0",
					"scoped out 0", "jump 3", "place 2", "out 1", "place 3"}},
			{u"SkipFrame", {}, {},
				{"new local", "load context", "functor StoreTimeStep 0", "init 0", "label 0 resume", "run timer 0", "yield-if-not 0", "release",
					"out 0"}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(sys::narrowString(c.node) + " " + (c.time ? std::to_string(*c.time) : "?") + " " +
						 (c.condition ? std::to_string(*c.condition) : "?"));
			RecordingContext context(c.time, c.condition);
			static_cast<const event::YieldIntrinsicRegistryEntry&>(entryNamed(c.node)).Compile(context);
			EXPECT_EQ(context.lines, c.code);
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
		const event::SymbolRegistry::Functor storeTimeStep = event::SymbolRegistry::GetContextFunctor("StoreTimeStep");
		ASSERT_NE(storeTimeStep, nullptr);
		float local = -1.0f;
		storeTimeStep(context, &local);
		EXPECT_EQ(local, running.Settings().GetTimeStep());

		const event::SymbolRegistry::NativeCall access = event::SymbolRegistry::GetContextAccess("AccessMemberClass_GameTimeSystem");
		ASSERT_NE(access, nullptr);
		EXPECT_EQ(access(context), static_cast<void*>(&running.System()));
		EXPECT_EQ(event::SymbolRegistry::GetAttributeContext("BindVariable_GameTimeSystem"), sys::StringView("AccessMemberClass_GameTimeSystem"));
	}
}
