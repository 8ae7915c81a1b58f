#include "GameTimeTestSupport.h"

#include "engine/YAML/Doc.h"
#include "engine/YAML/MapNode.h"
#include "sdk/System/Time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::core
{
	using api::EngineTestAccess;

	TEST(GameTimeSystemTest, ANewSystemStandsAtZero)
	{
		test::RunningGame running;
		const GameTimeSystem& system = running.System();
		EXPECT_EQ(system.GetDeclaration().GetName(), sys::WStringView(u"GameTime"));
		EXPECT_EQ(system.GetDeclaration().GetEntries().Size(), 0u);
		EXPECT_EQ(system.GetCurrentGameTime(), 0.0f);
		EXPECT_EQ(system.GetPlayedTime(), 0.0f);
		EXPECT_EQ(system.GetInterpolatedGameTime(0.7), 0.0f);
		EXPECT_FALSE(system.GetSavedTime().has_value());
	}

	TEST(GameTimeSystemTest, TicksAdvanceTheClockAndThePlayedTime)
	{
		test::RunningGame running;
		std::vector<float> emitted;
		struct Recorder
		{
			std::vector<float>* values;
			void OnTime(float time) { values->push_back(time); }
		} recorder{&emitted};
		running.System().OnGameTimeUpdated().Bind(bind<&Recorder::OnTime>(&recorder));

		for (int i = 0; i < 3; ++i)
			running.runtime->Update(0.5f);
		EXPECT_EQ(running.System().GetCurrentGameTime(), 1.5f);
		EXPECT_EQ(running.System().GetPlayedTime(), 1.5f);
		EXPECT_EQ(running.System().GetInterpolatedGameTime(0.25), 1.125f);
		EXPECT_EQ(emitted, (std::vector<float>{0.5f, 1.0f, 1.5f}));

		// Twice the ticks per real second: the played time counts half of each.
		running.engine.SetSpeedIncrease(2.0f);
		running.runtime->Update(0.5f);
		EXPECT_EQ(running.System().GetCurrentGameTime(), 2.0f);
		EXPECT_EQ(running.System().GetPlayedTime(), 1.75f);

		// A speed factor of zero or below adds no played time (no infinity, no going back).
		for (float factor : {0.0f, -1.0f})
		{
			running.engine.SetSpeedIncrease(factor);
			running.runtime->Update(0.5f);
			EXPECT_EQ(running.System().GetPlayedTime(), 1.75f);
		}
		EXPECT_EQ(running.System().GetCurrentGameTime(), 3.0f);
		EXPECT_EQ(emitted.size(), 6u);
		running.System().OnGameTimeUpdated().Clear();
	}

	namespace
	{
		// The system's map as a save state file holds it.
		yaml::InDoc readMap(const char* text)
		{
			return yaml::InDoc::LoadData(text);
		}

		const yaml::MapNode& rootMap(const yaml::InDoc& doc)
		{
			return *doc.Root()->As<yaml::MapNode>();
		}
	}

	TEST(GameTimeSystemTest, ResetKeepsTheClockAndClearsPlayedAndSavedTime)
	{
		test::RunningGame running;
		const yaml::InDoc saved = readMap("PlayedTime: 4.5\r\nSavedTime: 1700000000");
		running.AsSaveState().Load(rootMap(saved));
		running.runtime->Update(0.25f);
		ASSERT_TRUE(running.System().GetSavedTime().has_value());

		running.runtime->Reset();
		EXPECT_EQ(running.System().GetCurrentGameTime(), 0.25f);
		EXPECT_EQ(running.System().GetPlayedTime(), 0.0f);
		EXPECT_FALSE(running.System().GetSavedTime().has_value());
	}

	TEST(GameTimeSystemTest, SaveStateKeepsPlayedAndSavedTime)
	{
		struct Case
		{
			float played;
			const char16_t* text;
		};
		for (const Case& c : {Case{12.5f, u"12.5"}, Case{3.0f, u"3.0"}, Case{0.1f, u"0.1"}})
		{
			std::string written;
			std::int64_t seconds = 0;
			{
				test::RunningGame running;
				running.runtime->Update(c.played);
				auto [doc, map] = yaml::createRootDoc(u"GameTime");
				const std::int64_t before = sys::getSystemTime() / sys::TicksPerSecond;
				running.AsSaveState().Save(map);
				const std::int64_t after = sys::getSystemTime() / sys::TicksPerSecond;
				ASSERT_NE(map.GetValueNode(u"PlayedTime"), nullptr);
				EXPECT_EQ(map.GetValueNode(u"PlayedTime")->GetValue(), sys::WStringView(c.text));
				seconds = map.GetValue<std::int64_t>(u"SavedTime");
				EXPECT_GE(seconds, before);
				EXPECT_LE(seconds, after);
				// Saving does not change what was loaded.
				EXPECT_FALSE(running.System().GetSavedTime().has_value());
				written = doc.SaveData();
			}

			// Another play-through reads the written file back.
			const yaml::InDoc read = yaml::InDoc::LoadData(written);
			test::RunningGame next;
			next.runtime->Update(1.0f);
			next.AsSaveState().Load(*rootMap(read).GetMapNode(u"GameTime"));
			EXPECT_EQ(next.System().GetPlayedTime(), c.played);
			EXPECT_EQ(next.System().GetSavedTime(), std::optional<std::int64_t>(seconds * sys::TicksPerSecond));
			EXPECT_EQ(next.System().GetCurrentGameTime(), 1.0f) << "the clock is not part of the save state";
		}
	}

	TEST(GameTimeSystemTest, LoadReadsTheKeysAsTheyCome)
	{
		test::RunningGame running;
		running.runtime->Update(0.5f);
		const yaml::InDoc quoted = readMap("PlayedTime: 7.25\r\nSavedTime: \"1700000000\"");
		running.AsSaveState().Load(rootMap(quoted));
		EXPECT_EQ(running.System().GetPlayedTime(), 7.25f);
		EXPECT_EQ(running.System().GetSavedTime(), std::optional<std::int64_t>(1700000000ll * sys::TicksPerSecond));
		EXPECT_EQ(running.System().GetCurrentGameTime(), 0.5f);

		// No "SavedTime", or no value there, empties it.
		const yaml::InDoc noSaved = readMap("PlayedTime: -1.5");
		running.AsSaveState().Load(rootMap(noSaved));
		EXPECT_EQ(running.System().GetPlayedTime(), -1.5f);
		EXPECT_FALSE(running.System().GetSavedTime().has_value());
		const yaml::InDoc mapSaved = readMap("PlayedTime: 1.0\r\nSavedTime:\r\n\tSeconds: 5");
		running.AsSaveState().Load(rootMap(mapSaved));
		EXPECT_FALSE(running.System().GetSavedTime().has_value());

		// Without "PlayedTime" the play-through starts at 0 (and is logged).
		const yaml::InDoc noPlayed = readMap("SavedTime: 3");
		running.AsSaveState().Load(rootMap(noPlayed));
		EXPECT_EQ(running.System().GetPlayedTime(), 0.0f);
	}

	// Times that are no number, or do not fit, refuse the save before anything is loaded.
	TEST(GameTimeSystemTest, TimesThatCannotBeReadRefuseTheSave)
	{
		test::RunningGame running;
		const std::pair<const char*, const char*> cases[] = {
			{"PlayedTime: 1.5\r\nSavedTime: 1700000000", ""},
			{"PlayedTime: inf", "Invalid Float 'inf' in field 'PlayedTime': it is no Float."},
			{"PlayedTime: nan", "Invalid Float 'nan' in field 'PlayedTime': it is no Float."},
			{"PlayedTime: 6e3", "Invalid Float '6e3' in field 'PlayedTime': it is no Float."},
			{"PlayedTime: 1.0\r\nSavedTime: soon", "Invalid \"SavedTime\" 'soon': it is no time in whole seconds."},
			{"PlayedTime: 1.0\r\nSavedTime: 99999999999999999999", "Invalid \"SavedTime\" '99999999999999999999': it is no time in whole seconds."},
			{"PlayedTime: 1.0\r\nSavedTime: 922337203686", "Invalid \"SavedTime\" '922337203686': it is no time in whole seconds."},
		};
		for (const auto& [text, problem] : cases)
		{
			const yaml::InDoc saved = readMap(text);
			EXPECT_EQ(running.AsSaveState().CheckLoad(rootMap(saved)), problem) << text;
		}
	}

	TEST(GameTimeSystemTest, LoopSettingsFollowTheProjectWhileTheGameRuns)
	{
		test::RunningGame running;
		GameTimeExtention& settings = running.Settings();
		ASSERT_TRUE(settings.GetDeclaration().GetEntries().Size() == 3);
		// The project's values, set through their declared attributes.
		const auto entries = settings.GetDeclaration().GetEntries();
		entries[0].SetValue(settings, Variable::FromValue(0.02f));
		entries[1].SetValue(settings, Variable::FromValue(0.1f));
		entries[2].SetValue(settings, Variable::FromValue(false));
		EXPECT_EQ(running.System().GetTimeStep(), 0.02f);

		running.AsSystem().Start();
		EXPECT_EQ(EngineTestAccess::GetTimeStep(running.engine), 0.02f);
		EXPECT_EQ(EngineTestAccess::GetMaxUpdateDuration(running.engine), 0.1f);
		EXPECT_FALSE(EngineTestAccess::UsesAlphaInterpolation(running.engine));

		running.AsSystem().End();
		EXPECT_EQ(EngineTestAccess::GetTimeStep(running.engine), 0.016666668f);
		EXPECT_EQ(EngineTestAccess::GetMaxUpdateDuration(running.engine), 0.2f);
		EXPECT_TRUE(EngineTestAccess::UsesAlphaInterpolation(running.engine));
	}

	TEST(GameTimeSystemTest, GetSafeNeedsARunningGame)
	{
		test::RunningGame running;
		EXPECT_EQ(GameTimeSystem::GetSafe(game::GameContext(&running.context, nullptr)), nullptr);
		EXPECT_EQ(GameTimeSystem::GetSafe(running.GetGameContext()), &running.System());
	}
}
