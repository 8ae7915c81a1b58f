#include "EngineTestSupport.h"

#include "engine/Core/Messages.h"
#include "platform/window/Instance.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vl;
using vl::api::EngineTestAccess;

namespace
{
	// One frame of a script: its frame time, and what the game asks for
	// during that frame (after its ticks).
	struct Frame
	{
		float seconds = 0.0f;
		bool step = false;
		bool resetLoopTimer = false;
	};

	// Counts the messages the loop sends.
	struct MessageCounter
	{
		std::vector<float> frameSteps;
		void OnFrameStep(core::PerformFrameStepMsg message) { frameSteps.push_back(message.timeStep); }
	};

	struct LoopResult
	{
		// Per frame of the script: the ticks run, the alpha the update returned
		// (as rendered at the start of the next frame).
		std::vector<int> ticks;
		std::vector<double> alphas;
		std::vector<float> tickSteps;
		std::vector<float> frameSteps;
		bool steppingAfterwards = false;
		std::int32_t framesPerSecond = 0;
	};

	// Runs the engine on a fake clock. Frame 0 (the loop's first pass) has no
	// elapsed time; frame k of the script follows it. One more frame renders
	// the last alpha, then the state quits. Each tick costs `tickCost` seconds.
	LoopResult runScript(const std::function<void(api::BaseEngine&)>& configure, const std::vector<Frame>& frames, double tickCost = 0.0)
	{
		const test::GameFolder& game = test::GameFolder::Get();
		game.WriteEngineData(0);
		test::EnginePointer engine = test::createEngine();
		test::FakeClock clock;
		EngineTestAccess::SetLoopClock(*engine, core::bind<&test::FakeClock::Now>(&clock));
		MessageCounter counter;
		core::MessageHandler& handler = EngineTestAccess::GetMessageHandler(*engine);
		core::PerformFrameStepMsg::Register(core::MessageRegisterContext(handler), core::bind<&MessageCounter::OnFrameStep>(&counter));
		configure(*engine);

		LoopResult result;
		std::size_t frame = 0;
		int ticks = 0;
		std::vector<double> rendered;
		test::HookState::s_hooks = {
			.run =
				[&](float)
			{
				if (frame > 0 && frame <= frames.size())
					result.ticks.push_back(ticks);
				ticks = 0;
				if (frame > 0 && frame <= frames.size())
				{
					if (frames[frame - 1].step)
						engine->Step();
					if (frames[frame - 1].resetLoopTimer)
						engine->ResetLoopTimer();
				}
				if (frame < frames.size())
					clock.now += frames[frame].seconds;
				return ++frame <= frames.size() + 1;
			},
			.tick =
				[&](float timeStep)
			{
				++ticks;
				result.tickSteps.push_back(timeStep);
				clock.now += tickCost;
			},
			.render = [&](double alpha) { rendered.push_back(alpha); },
		};
		{
			const file::WorkingDirectory bin = game.EnterBin();
			engine->Run<test::HookState>();
		}
		// The render of frame k shows the alpha of frame k - 1.
		EXPECT_EQ(rendered.size(), frames.size() + 2);
		if (rendered.size() >= 2)
			result.alphas.assign(rendered.begin() + 2, rendered.end());
		result.frameSteps = counter.frameSteps;
		result.steppingAfterwards = engine->IsStepping();
		result.framesPerSecond = engine->GetStats().framesPerSecond;
		return result;
	}

	struct LoopCase
	{
		const char* name;
		std::function<void(api::BaseEngine&)> configure;
		std::vector<Frame> frames;
		double tickCost;
		std::vector<int> ticks;
		std::vector<double> alphas;
		std::size_t frameStepMessages;
	};

	void defaults(api::BaseEngine&) {}
}

TEST(GameLoop, FixedStepTicksAndAlphasFollowTheFrameTimes)
{
	const LoopCase cases[] = {
		// 0.05 s in float holds two steps; just under a third remains.
		{"two ticks of 0.05 s", defaults, {{0.05f}}, 0.0, {2}, {0.9999998}, 0},
		{"time accumulates over frames", defaults, {{0.01f}, {0.01f}, {0.01f}}, 0.0, {0, 1, 0}, {0.6, 0.2, 0.8}, 0},
		// A long frame adds at most the maximum update duration, 0.2 s.
		{"a long frame is capped", defaults, {{1.0f}}, 0.0, {12}, {0.0}, 0},
		{"the cap follows the maximum update duration", [](api::BaseEngine& engine) { engine.SetMaxUpdateDuration(0.06f); },
			{{0.5f}}, 0.0, {3}, {0.6}, 0},
		{"tick speed scales the added time", [](api::BaseEngine& engine) { engine.SetTickSpeed(2.0f); }, {{0.02f}}, 0.0, {2}, {0.4}, 0},
		// 10 x 0.2 s would be 2 s; one frame adds at most one second (sixty
		// float steps leave a little over).
		{"one frame adds at most a second", [](api::BaseEngine& engine) { engine.SetSpeedIncrease(10.0f); }, {{0.5f}}, 0.0, {60},
			{1.7e-5}, 0},
		{"a longer time step", [](api::BaseEngine& engine) { engine.SetTimeStep(1.0f / 30.0f); }, {{0.05f}}, 0.0, {1}, {0.5}, 0},
		// Paused: the halted alpha, one tick for a step and alpha 1 after it.
		{"paused with a single step",
			[](api::BaseEngine& engine)
			{
				engine.AllowModuleUpdate(false);
				engine.SetHaltedAlpha(0.25);
			},
			{{0.05f}, {0.05f, true}, {0.05f}, {0.05f}}, 0.0, {0, 0, 1, 0}, {0.25, 0.25, 1.0, 0.25}, 1},
		// While running, a step request stays and is announced in every later
		// frame, the closing one included.
		{"a step while running", defaults, {{0.01f, true}, {0.01f}, {0.01f}}, 0.0, {0, 1, 0}, {0.6, 0.2, 0.8}, 3},
		// The frame after a reset measures no time and runs exactly one tick.
		{"the loop timer reset", defaults, {{0.01f, false, true}, {0.05f}}, 0.0, {0, 1}, {0.6, 0.0}, 0},
		// Ticks of 5 ms back to back until one time step is used up.
		{"unlimited update", [](api::BaseEngine& engine) { engine.SetUnlimitedUpdate(true); }, {{0.05f}, {0.001f}}, 0.005, {4, 4},
			{1.0, 1.0}, 0},
		{"without alpha interpolation", [](api::BaseEngine& engine) { engine.SetUseAlphaInterpolation(false); },
			{{0.01f}, {0.01f}}, 0.0, {0, 1}, {1.0, 1.0}, 0},
	};
	for (const LoopCase& test : cases)
	{
		SCOPED_TRACE(test.name);
		const LoopResult result = runScript(test.configure, test.frames, test.tickCost);
		EXPECT_EQ(result.ticks, test.ticks);
		ASSERT_EQ(result.alphas.size(), test.alphas.size());
		for (std::size_t index = 0; index < test.alphas.size(); ++index)
			EXPECT_NEAR(result.alphas[index], test.alphas[index], 1e-5) << "frame " << index + 1;
		EXPECT_EQ(result.frameSteps.size(), test.frameStepMessages);
		// The step is never scaled by the speed.
		for (float step : result.tickSteps)
			EXPECT_TRUE(step == 1.0f / 60.0f || step == 1.0f / 30.0f) << step;
	}
}

TEST(GameLoop, AStepIsClearedOnlyByThePausedFrameThatRunsIt)
{
	const LoopResult running = runScript(defaults, {{0.01f, true}, {0.01f}});
	EXPECT_TRUE(running.steppingAfterwards);
	const LoopResult paused =
		runScript([](api::BaseEngine& engine) { engine.AllowModuleUpdate(false); }, {{0.01f, true}, {0.01f}});
	EXPECT_FALSE(paused.steppingAfterwards);
	EXPECT_EQ(paused.frameSteps, (std::vector<float>{1.0f / 60.0f}));
}

TEST(GameLoop, FramesPerSecondChangeOnlyAfterHalfASecond)
{
	// Two frames are counted when 0.4 s have passed: not yet a figure.
	EXPECT_EQ(runScript(defaults, {{0.2f}, {0.2f}}).framesPerSecond, 0);
	// Two frames in 0.6 s.
	EXPECT_EQ(runScript(defaults, {{0.3f}, {0.3f}}).framesPerSecond, 3);
}

namespace
{
	struct SettingsListener
	{
		std::vector<std::string> heard;
		void OnAllow(core::AllowModuleUpdateMsg message) { heard.push_back(message.allowed ? "allow" : "pause"); }
		void OnSpeed(core::SetTickSpeedMsg message) { heard.push_back("speed " + std::to_string(message.speed)); }
	};
}

TEST(GameLoop, SettingsAnnounceOnlyChanges)
{
	test::EnginePointer engine = test::createEngine();
	core::MessageHandler& handler = EngineTestAccess::GetMessageHandler(*engine);
	SettingsListener listener;
	core::AllowModuleUpdateMsg::Register(core::MessageRegisterContext(handler), core::bind<&SettingsListener::OnAllow>(&listener));
	core::SetTickSpeedMsg::Register(core::MessageRegisterContext(handler), core::bind<&SettingsListener::OnSpeed>(&listener));
	// Both kinds replay their last value to a new listener.
	listener.heard.clear();

	engine->AllowModuleUpdate(false);
	engine->AllowModuleUpdate(false);
	EXPECT_FALSE(engine->IsUpdatingModule());
	engine->Step();
	EXPECT_TRUE(engine->IsUpdatingModule());
	engine->AllowModuleUpdate(true);

	engine->SetTickSpeed(1.0f);
	engine->SetUnlimitedUpdate(true);
	engine->SetTickSpeed(2.0f);
	EXPECT_FLOAT_EQ(engine->GetTickSpeed(), 2.0f);
	engine->SetUnlimitedUpdate(false);
	engine->SetUnlimitedUpdate(false);
	engine->SetTickSpeed(NAN);
	EXPECT_EQ(listener.heard,
		(std::vector<std::string>{"pause", "allow", "speed 256.000000", "speed 2.000000", "speed nan"}));

	engine->SetTimeStep(1.0f / 30.0f);
	EXPECT_EQ(EngineTestAccess::GetTicksPerSecond(*engine), 1.0 / static_cast<double>(1.0f / 30.0f));

	core::AllowModuleUpdateMsg::Unregister(handler, core::bind<&SettingsListener::OnAllow>(&listener));
	core::SetTickSpeedMsg::Unregister(handler, core::bind<&SettingsListener::OnSpeed>(&listener));
	// Later engines and suites start from the defaults.
	engine->SetTickSpeed(1.0f);
}

TEST(GameLoop, AModalGuiPassRendersAtFullAlphaWithoutTicks)
{
	const test::GameFolder& game = test::GameFolder::Get();
	game.WriteEngineData(0);
	test::EnginePointer engine = test::createEngine();
	std::vector<std::string> journal;
	const core::BaseContext* context = nullptr;
	// The state stays; a quit message ends the loop after its first frame.
	test::HookState::s_hooks = {
		.constructed = [&](const core::BaseContext& stateContext, api::BaseEngine&) { context = &stateContext; },
		.run =
			[](float)
		{
			platform::postQuitMessage(0);
			return true;
		},
		.tick = [&](float) { journal.push_back("tick"); },
		.render = [&](double alpha) { journal.push_back("render " + std::to_string(alpha)); },
	};
	{
		const file::WorkingDirectory bin = game.EnterBin();
		engine->Run<test::HookState>();
	}
	ASSERT_NE(context, nullptr);

	struct RawInputCounter
	{
		int count = 0;
		void OnRaw(const input::RawState&) { ++count; }
	} input;
	context->input->module.onRawInput += core::bind<&RawInputCounter::OnRaw>(&input);
	journal.clear();
	// The GUI module's first pass reports no elapsed time: no input yet.
	context->gui->module.onMessageLoop.Emit(0.0f);
	context->gui->module.onMessageLoopEnd.Emit();
	context->gui->module.onMessageLoop.Emit(0.25f);
	context->gui->module.onMessageLoopEnd.Emit();
	EXPECT_EQ(journal, (std::vector<std::string>{"render 1.000000", "render 1.000000"}));
	EXPECT_EQ(input.count, 1);
	context->input->module.onRawInput -= core::bind<&RawInputCounter::OnRaw>(&input);
}
