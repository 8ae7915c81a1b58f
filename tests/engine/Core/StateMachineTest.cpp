#include "engine/Core/BaseContext.h"
#include "engine/Core/StateMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace vl::core;

namespace
{
	// A state that journals its calls and does what the test asks of it at
	// the call named in `actions`.
	class ScriptedState final : public BaseState
	{
	public:
		using Script = std::function<void(ScriptedState&, const std::string& call)>;

		ScriptedState(const BaseContext& context, std::string name, std::vector<std::string>& journal, Script script = {})
			: BaseState(context), m_name(std::move(name)), m_journal(journal), m_script(std::move(script))
		{
		}
		~ScriptedState() override { m_journal.push_back(m_name + " deleted"); }

		void Init() override { Call("init"); }
		void Run(float) override { Call("run"); }
		void Tick(float) override { Call("tick"); }
		void Render(double) override { Call("render"); }

		void Quit() const { NotifyQuit(); }
		void Hand(std::string name, Script script = {})
		{
			m_pNextState = vl::sys::makePointer<ScriptedState>(m_context, std::move(name), m_journal, std::move(script));
		}

	private:
		void Call(const std::string& call)
		{
			m_journal.push_back(m_name + " " + call);
			if (m_script)
				m_script(*this, call);
		}

		std::string m_name;
		std::vector<std::string>& m_journal;
		Script m_script;
	};

	class StateMachineTest : public ::testing::Test
	{
	protected:
		void Install(std::string name, ScriptedState::Script script = {})
		{
			machine.SetState(vl::sys::makePointer<ScriptedState>(context, std::move(name), journal, std::move(script)));
		}

		BaseContext context;
		std::vector<std::string> journal;
		BaseMachine machine;
	};
}

TEST_F(StateMachineTest, EmptyMachineDoesNothing)
{
	EXPECT_FALSE(machine.Run(0.016f));
	machine.Render(1.0);
	machine.Tick(0.016f);
	machine.InitState();
	EXPECT_TRUE(journal.empty());
}

TEST_F(StateMachineTest, SuccessorTakesOverAtTheEndOfRunAfterTheOldStateIsDeleted)
{
	Install("menu",
		[](ScriptedState& state, const std::string& call)
		{
			if (call == "run")
				state.Hand("level");
		});
	machine.InitState();
	EXPECT_TRUE(machine.Run(0.016f));
	EXPECT_EQ(journal, (std::vector<std::string>{"menu init", "menu run", "menu deleted", "level init"}));

	journal.clear();
	machine.Render(0.5);
	machine.Tick(0.016f);
	EXPECT_TRUE(machine.Run(0.016f));
	EXPECT_EQ(journal, (std::vector<std::string>{"level render", "level tick", "level run"}));
}

TEST_F(StateMachineTest, SuccessorStoredOutsideRunWaitsForTheNextRun)
{
	for (const std::string handingCall : {"init", "tick", "render"})
	{
		journal.clear();
		Install("first",
			[handingCall](ScriptedState& state, const std::string& call)
			{
				if (call == handingCall)
					state.Hand("second");
			});
		machine.InitState();
		machine.Render(1.0);
		machine.Tick(0.016f);
		EXPECT_EQ(std::count(journal.begin(), journal.end(), "second init"), 0) << handingCall;
		EXPECT_TRUE(machine.Run(0.016f));
		EXPECT_EQ(journal.back(), "second init") << handingCall;
	}
}

TEST_F(StateMachineTest, QuitInRunEndsTheMachineAndDeletesAPendingSuccessor)
{
	Install("game",
		[](ScriptedState& state, const std::string& call)
		{
			if (call == "run")
			{
				state.Hand("never");
				state.Quit();
			}
		});
	machine.InitState();
	EXPECT_FALSE(machine.Run(0.016f));
	EXPECT_EQ(journal, (std::vector<std::string>{"game init", "game run", "game deleted", "never deleted"}));
	EXPECT_FALSE(machine.Run(0.016f));
	machine.Render(1.0);
	EXPECT_EQ(journal.size(), 4u);
}

TEST_F(StateMachineTest, QuitOutsideRunTakesEffectAtTheEndOfTheNextRun)
{
	for (const std::string quittingCall : {"tick", "render"})
	{
		BaseMachine local;
		journal.clear();
		local.SetState(vl::sys::makePointer<ScriptedState>(context, "state", journal,
			[quittingCall](ScriptedState& state, const std::string& call)
			{
				if (call == quittingCall)
					state.Quit();
			}));
		local.Render(1.0);
		local.Tick(0.016f);
		EXPECT_EQ(std::count(journal.begin(), journal.end(), "state deleted"), 0) << quittingCall;
		EXPECT_FALSE(local.Run(0.016f)) << quittingCall;
		EXPECT_EQ(journal.back(), "state deleted") << quittingCall;
	}
}

TEST_F(StateMachineTest, SettingAStateDeletesTheCurrentOneAndMachineDeletesTheLast)
{
	Install("a");
	Install("b");
	EXPECT_EQ(journal, (std::vector<std::string>{"a deleted"}));
	{
		BaseMachine owner;
		owner.SetState(vl::sys::makePointer<ScriptedState>(context, "c", journal));
	}
	EXPECT_EQ(journal.back(), "c deleted");

	// A state outside any machine may ask to quit without effect.
	ScriptedState loose(context, "loose", journal);
	loose.Quit();
	EXPECT_TRUE(machine.Run(0.016f));
}
