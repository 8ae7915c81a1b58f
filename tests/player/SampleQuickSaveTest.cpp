// The built sample game, run in this process as the player runs it, saves
// with the developer system's quick save and loads it back with its quick
// load, both by keys that enter through the window layer's event queue.

#include "engine/Api/BaseEngine.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/GameTimeSystem.h"
#include "engine/Core/Window.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Game/Context.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneStorage.h"
#include "engine/Player/PlayerRuntime.h"
#include "engine/System/ModuleLog.h"
#include "platform/window/Instance.h"
#include "player/MainState.h"
#include "player/RunOptions.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/CommandLine.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace vl;
namespace fs = std::filesystem;

namespace
{
	constexpr std::uint64_t ORCHARD = 0xA11C;
	constexpr std::uint64_t CELLAR = 0xCE11;
	constexpr std::uint64_t BASKET = 0xBA5E7;

	fs::path s_gameFolder;
	// The log's size when the damaged loads begin.
	std::size_t s_logBeforeDamage = 0;

	// A key event of the main window, as the keyboard would queue it.
	void pushKey(const core::Window& window, bool down, SDL_Scancode scancode, SDL_Keycode key, Uint16 modifiers)
	{
		SDL_Event event{};
		event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		event.key.windowID = static_cast<Uint32>(window.GetHandle());
		event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
		event.key.keysym.scancode = scancode;
		event.key.keysym.sym = key;
		event.key.keysym.mod = modifiers;
		ASSERT_EQ(SDL_PushEvent(&event), 1);
	}

	// The player's state with a script of key presses and checks, one step
	// per frame. Each frame pumps the window's events, distributes the input
	// (where the developer system saves and loads), ticks once (the clock is
	// the fixed one) and then runs the state, so keys queued in one frame act
	// in the next.
	class ScriptedPlayerState final : public core::BaseState
	{
	public:
		ScriptedPlayerState(const core::BaseContext& context, api::BaseEngine& engine) : BaseState(context), m_main(context, engine) {}

		void Init() override { m_main.Init(); }
		void Tick(float timeStep) override
		{
			m_main.Tick(timeStep);
			++m_ticksThisFrame;
		}
		void Render(double alpha) override { m_main.Render(alpha); }
		void Run(float frameTime) override
		{
			m_main.Run(frameTime);
			Step(++m_frame);
			m_ticksThisFrame = 0;
		}

	private:
		const game::GameRuntime& GameRuntime() const { return m_main.GetRuntime()->GetGameRuntime(); }
		game::SceneGameSystem& Scenes() const { return game::SceneGameSystem::Get(GameRuntime()); }
		float PlayedTime() const { return core::GameTimeSystem::Get(GameRuntime()).GetPlayedTime(); }
		std::uint64_t ActiveScene() const
		{
			const game::Scene* scene = Scenes().GetActiveScene();
			return scene ? scene->GetUID() : game::Scene::INVALID_UID;
		}
		const core::Window& Window() const { return m_context.engine->GetWindow(); }

		void Step(int frame)
		{
			const Uint16 ctrlAlt = KMOD_LCTRL | KMOD_LALT;
			switch (frame)
			{
			case 1:
				// Developer mode: Ctrl+Alt+D.
				pushKey(Window(), true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL);
				pushKey(Window(), true, SDL_SCANCODE_LALT, SDLK_LALT, ctrlAlt);
				pushKey(Window(), true, SDL_SCANCODE_D, SDLK_d, ctrlAlt);
				break;
			case 2:
			{
				// The game's script class, from the built form of its asset.
				const event::Instance* basket = event::Registry::TryGetInstanceByAssetUID(BASKET);
				ASSERT_NE(basket, nullptr);
				EXPECT_EQ(basket->GetName(), u"Basket");
				ASSERT_NE(basket->GetVariable(u"Apples"), nullptr);
				EXPECT_EQ(*basket->GetVariable(u"Apples")->GetVariable().TryGetValue<std::int32_t>(), 12);
				EXPECT_NE(basket->GetCustomTriggerSafe(u"OnPicked"), nullptr);
			}
				pushKey(Window(), false, SDL_SCANCODE_D, SDLK_d, ctrlAlt);
				pushKey(Window(), false, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LCTRL);
				pushKey(Window(), false, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NONE);
				break;
			case 10:
				// The state the quick save of the next frame writes.
				m_savedScene = ActiveScene();
				m_savedPlayedTime = PlayedTime();
				EXPECT_EQ(m_savedScene, ORCHARD);
				EXPECT_GT(m_savedPlayedTime, 0.0f);
				pushKey(Window(), true, SDL_SCANCODE_F4, SDLK_F4, KMOD_NONE);
				break;
			case 11:
				pushKey(Window(), false, SDL_SCANCODE_F4, SDLK_F4, KMOD_NONE);
				EXPECT_TRUE(fs::is_regular_file(s_gameFolder / "Saved" / "Saves" / "System" / "Quicksave.vsave2"));
				// Away from the saved state: another scene, more played time.
				if (game::Scene* cellar = m_context.game->sceneStorage.GetScene(CELLAR))
					Scenes().ActivateScene(*cellar);
				else
					ADD_FAILURE() << "the sample has no scene Cellar";
				break;
			case 20:
				EXPECT_EQ(ActiveScene(), CELLAR);
				m_playedTimeBeforeLoad = PlayedTime();
				pushKey(Window(), true, SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE);
				break;
			case 21:
				pushKey(Window(), false, SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE);
				// Loaded before this frame's ticks.
				EXPECT_EQ(ActiveScene(), m_savedScene);
				EXPECT_LT(PlayedTime(), m_playedTimeBeforeLoad);
				EXPECT_NEAR(PlayedTime(), m_savedPlayedTime + static_cast<float>(m_ticksThisFrame) * m_context.engine->GetTimeStep(), 1e-5f);
				break;
			case 22:
				s_logBeforeDamage = sys::BaseModuleLog::GetLogContent().size();
				m_quickSave = test::readFileBytes(QuickSavePath());
				ASSERT_FALSE(m_quickSave.empty());
				break;
			default:
				DamagedLoadStep(frame);
				break;
			}
		}

		static fs::path QuickSavePath() { return s_gameFolder / "Saved" / "Saves" / "System" / "Quicksave.vsave2"; }

		// From frame 30 on, every ten frames: the quick save is replaced by a
		// damaged copy and loaded by key, and the next frame checks what the
		// load said and that the file stayed as it was.
		void DamagedLoadStep(int frame)
		{
			if (frame < 30)
				return;
			const std::size_t index = static_cast<std::size_t>(frame - 30) / 10;
			if (index >= DamagedSaves().size())
			{
				NotifyQuit();
				return;
			}
			const DamagedSave& damaged = DamagedSaves()[index];
			if ((frame - 30) % 10 == 0)
			{
				m_damagedBytes = damaged.damage(m_quickSave);
				test::writeFileBytes(QuickSavePath(), m_damagedBytes);
				m_logBefore = sys::BaseModuleLog::GetLogContent().size();
				pushKey(Window(), true, SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE);
			}
			else if ((frame - 30) % 10 == 1)
			{
				pushKey(Window(), false, SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE);
				SCOPED_TRACE(damaged.name);
				const std::u16string content = sys::BaseModuleLog::GetLogContent();
				const std::string log(content.begin() + static_cast<std::ptrdiff_t>(m_logBefore), content.end());
				EXPECT_NE(log.find(damaged.logged), std::string::npos) << log;
				EXPECT_EQ(log.find("QuickSave loaded.") != std::string::npos, damaged.loads) << log;
				EXPECT_EQ(test::readFileBytes(QuickSavePath()), m_damagedBytes);
			}
		}

		struct DamagedSave
		{
			const char* name;
			std::string (*damage)(const std::string& save);
			// A line the load writes, and whether it loads (with a warning) at all.
			const char* logged;
			bool loads;
		};

		static const std::vector<DamagedSave>& DamagedSaves()
		{
			static const std::vector<DamagedSave> saves = {
				// The half ends inside a line of the scripts' state; at 90 % the
				// document still reads, and the systems saved after the cut are named.
				{"cut at half", [](const std::string& save) { return save.substr(0, save.size() / 2); },
					"Error: Failed to load savegame 'System\\Quicksave.vsave2': Failed to read YAML-file", false},
				{"cut at 90 %", [](const std::string& save) { return save.substr(0, save.size() * 9 / 10); },
					"Warning: The save state holds no state of the system 'Player': it starts as in a new game.", true},
				{"without its systems", [](const std::string& save) { return withoutBlock(save, "\tSystems:"); },
					"Warning: The save state has no map \"Systems\": every system starts as in a new game.", true},
				{"version beyond a byte", [](const std::string& save) { return withValue(save, "Version: ", "258"); },
					"has version '258', which is no version number.", false},
				{"played time inf", [](const std::string& save) { return withValue(save, "PlayedTime: ", "inf"); },
					"Invalid Float 'inf' in field 'PlayedTime': it is no Float.", false},
				{"played time nan", [](const std::string& save) { return withValue(save, "PlayedTime: ", "nan"); },
					"Invalid Float 'nan' in field 'PlayedTime': it is no Float.", false},
				{"played time abc", [](const std::string& save) { return withValue(save, "PlayedTime: ", "abc"); },
					"Invalid Float 'abc' in field 'PlayedTime': it is no Float.", false},
				// A script variable that cannot be read is named, and keeps its value.
				{"apples beyond an Int", [](const std::string& save) { return withValue(save, "Value: ", "99999999999999999999999", "Basket::Apples:"); },
					"Basket::Apples': Invalid Int '99999999999999999999999' in field 'Value': it does not fit an Int.", true},
			};
			return saves;
		}

		// The text with the line that starts with `key` and the lines below
		// it (deeper indented) taken out.
		static std::string withoutBlock(const std::string& text, const std::string& key)
		{
			const std::size_t start = text.find("\n" + key);
			if (start == std::string::npos)
				return text;
			const std::size_t depth = key.find_first_not_of('\t');
			std::size_t end = text.find('\n', start + 1);
			while (end != std::string::npos && text.find_first_not_of('\t', end + 1) > end + 1 + depth)
				end = text.find('\n', end + 1);
			return text.substr(0, start) + (end == std::string::npos ? std::string() : text.substr(end));
		}

		// The text with the value after `key` (up to the line's end) replaced;
		// the first `key` after `after`.
		static std::string withValue(const std::string& text, const std::string& key, const std::string& value, const std::string& after = {})
		{
			const std::size_t at = text.find(key, text.find(after));
			if (at == std::string::npos)
				return text;
			const std::size_t start = at + key.size();
			return text.substr(0, start) + value + text.substr(text.find_first_of("\r\n", start));
		}

		player::MainState m_main;
		int m_frame = 0;
		int m_ticksThisFrame = 0;
		std::uint64_t m_savedScene = game::Scene::INVALID_UID;
		float m_savedPlayedTime = -1.0f;
		float m_playedTimeBeforeLoad = -1.0f;
		std::string m_quickSave;
		std::string m_damagedBytes;
		std::size_t m_logBefore = 0;
	};
}

// Then damaged copies of the quick save: each is refused, or loads with a
// warning that names what is missing, and none is changed by the load.
TEST(SampleQuickSaveTest, QuickLoadByKeyRestoresTheQuickSavedSceneAndPlayedTime)
{
	const test::TempDir folder;
	s_gameFolder = folder / "Orchard";
	fs::copy(VL_SAMPLE_GAME_DIR, s_gameFolder, fs::copy_options::recursive);
	for (const char* stale : {"Logs", "Saved", "Intermediate"})
		fs::remove_all(s_gameFolder / stale);

	const char* arguments[] = {"Corvalane Player", s_gameFolder.c_str()};
	sys::setCommandLineArguments(2, arguments);
	player::RunControl control(player::RunOptions{{}, true});
	player::MainState::SetRunControl(&control);
	const file::WorkingDirectory entered(file::fromFsPath(s_gameFolder / "bin"), true);
	// The process's log may have been opened by an earlier test: only the
	// lines of this run count.
	const std::size_t logStart = sys::BaseModuleLog::GetLogContent().size();
	api::BaseEngine& engine = api::createEngine(platform::Instance::GetCurrent(), false);
	engine.Run<ScriptedPlayerState>();
	delete &engine;
	player::MainState::SetRunControl(nullptr);
	sys::setCommandLineArguments(1, arguments);

	const std::u16string content = sys::BaseModuleLog::GetLogContent();
	// Widened byte by byte.
	ASSERT_GT(s_logBeforeDamage, logStart);
	const std::string log(content.begin() + static_cast<std::ptrdiff_t>(logStart), content.begin() + static_cast<std::ptrdiff_t>(s_logBeforeDamage));
	EXPECT_NE(log.find("GFX Info: QuickSave created."), std::string::npos) << log;
	EXPECT_NE(log.find("GFX Info: QuickSave loaded."), std::string::npos) << log;
	// The one error is the line the sample's script writes at its start.
	const std::string scriptError = "Error: Exception while executing trigger 'EventInitTrigger':";
	const std::size_t error = log.find("Error:");
	ASSERT_NE(error, std::string::npos) << log;
	EXPECT_EQ(log.compare(error, scriptError.size(), scriptError), 0) << log;
	EXPECT_EQ(log.find("Error:", error + 1), std::string::npos) << log;
}
