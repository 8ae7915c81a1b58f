#pragma once
// What the engine suites share: a view into the engine's private members, a
// clock the test moves by hand, a game folder with an engine data file, and
// a state that does what the test's script says.

#include "engine/Api/BaseEngine.h"
#include "engine/Api/NullEngine.h"
#include "engine/Core/StateMachine.h"
#include "engine/System/Compression.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/WorkingDirectory.h"
#include "platform/window/Instance.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/MessagePump.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::api
{
	struct EngineTestAccess
	{
		static sys::ArrayView<core::BasePackage* const, std::uint8_t> GetPackages(BaseEngine& engine) noexcept
		{
			return engine.m_vPackages;
		}
		static void AddPackage(BaseEngine& engine, core::BasePackage& package) { engine.AddPackage(package); }
		static void SetLoopClock(BaseEngine& engine, BaseEngine::LoopClock clock) { engine.SetLoopClock(clock); }
		static core::MessageHandler& GetMessageHandler(BaseEngine& engine) noexcept { return engine.GetMessageHandler(); }
		static gfx::Package& GetGfxPackage(BaseEngine& engine) noexcept { return engine.m_gfxPackage; }
		static const core::BaseContext* GetContext(const BaseEngine& engine) noexcept { return engine.m_pContext.Get(); }
		static double GetTicksPerSecond(const BaseEngine& engine) noexcept { return engine.m_ticksPerSecond; }
		static void ReportDeviceReset(BaseEngine& engine)
		{
			engine.OnBeginAPIDeviceReset();
			engine.OnAPIDeviceReset();
		}

		// Where the members that are torn down one by one lie, in the order the
		// engine must tear them down.
		static std::vector<std::pair<std::string, const void*>> GetTeardownOrder(const BaseEngine& engine)
		{
			return {
				{"package list", &engine.m_vPackages},
				{"engine data reader", &engine.m_engineIO},
				{"render package", &engine.m_pRenderPackage},
				{"cutscene", &engine.m_cutscenePackage},
				{"hud", &engine.m_hudPackage},
				{"player", &engine.m_playerPackage},
				{"localization", &engine.m_localizationPackage},
				{"gui", &engine.m_guiPackage},
				{"input", &engine.m_inputPackage},
				{"game", &engine.m_gamePackage},
				{"ai", &engine.m_aiPackage},
				{"event", &engine.m_eventPackage},
				{"ecs", &engine.m_ecsPackage},
				{"core", &engine.m_corePackage},
				{"asset", &engine.m_assetPackage},
				{"context", &engine.m_pContext},
				{"state machine", &engine.m_machine},
				{"audio", &engine.m_audioPackage},
				{"gfx", &engine.m_gfxPackage},
			};
		}
	};
}

namespace vl::test
{
	// Seconds that pass only when the test says so.
	struct FakeClock
	{
		double now = 1000.0;
		double Now() const noexcept { return now; }
	};

	// A game's layout: "bin" (the working directory while the engine loads)
	// beside "Game" with the engine data file. The engine resolves its
	// intermediate and plug-in folders against "bin" as well. The engine
	// lists its data file process-wide (for device resets) under the first
	// path it saw, so every test loads from the one folder of the process.
	class GameFolder
	{
	public:
		static const GameFolder& Get()
		{
			static const GameFolder folder;
			return folder;
		}

	private:
		GameFolder()
		{
			std::filesystem::create_directories(m_root / "bin");
			std::filesystem::create_directories(m_root / "Game");
		}

	public:
		std::filesystem::path Root() const { return m_root.Path(); }
		std::filesystem::path EngineDataPath() const { return m_root / "Game" / "EngineData.vpak"; }

		// A debug package with the stored count of engine extensions: the
		// asset area's (an empty "Engine" block) and `extensionCount` more,
		// whose parts `writeParts` adds.
		void WriteEngineData(std::uint8_t extensionCount, sys::FunctionRef<void(file::OutFileStream&)> writeParts = nullptr) const
		{
			file::OutFileStreamStoreMemory store(true);
			store.WriteCustomValueCheck(static_cast<std::uint8_t>(extensionCount + 1));
			store.WriteInt(0);
			writeParts.CallSafe(store);
			sys::Compression::Compress(store, EngineDataPath().u16string());
		}

		// Enters "bin" for the life of the result.
		file::WorkingDirectory EnterBin() const { return file::WorkingDirectory((m_root / "bin").u16string(), false, false); }

	private:
		TempDir m_root;
	};

	// Deleting the engine destroys its main window, which posts a quit
	// message; it is pumped away so that the next engine's loop runs.
	struct EngineDeleter
	{
		void operator()(api::BaseEngine* engine) const
		{
			delete engine;
			sys::pumpMessages();
		}
	};
	using EnginePointer = std::unique_ptr<api::BaseEngine, EngineDeleter>;

	inline EnginePointer createEngine(bool editor = false)
	{
		return EnginePointer(&api::createEngine(platform::Instance::GetCurrent(), editor));
	}

	// A state that calls the test's hooks; Run quits on the first frame
	// unless the hook says otherwise.
	struct StateHooks
	{
		std::function<void(const core::BaseContext&, api::BaseEngine&)> constructed{};
		std::function<void()> init{};
		// Returns true to keep running.
		std::function<bool(float)> run{};
		std::function<void(float)> tick{};
		std::function<void(double)> render{};
		std::function<void()> destroyed{};
	};

	class HookState final : public core::BaseState
	{
	public:
		// The hooks of the next state made; set by the test before Run.
		static inline StateHooks s_hooks;

		HookState(const core::BaseContext& context, api::BaseEngine& engine) : BaseState(context), m_hooks(s_hooks)
		{
			if (m_hooks.constructed)
				m_hooks.constructed(context, engine);
		}
		~HookState() override
		{
			if (m_hooks.destroyed)
				m_hooks.destroyed();
		}

		void Init() override
		{
			if (m_hooks.init)
				m_hooks.init();
		}
		void Run(float frameTime) override
		{
			if (!m_hooks.run || !m_hooks.run(frameTime))
				NotifyQuit();
		}
		void Tick(float timeStep) override
		{
			if (m_hooks.tick)
				m_hooks.tick(timeStep);
		}
		void Render(double alpha) override
		{
			if (m_hooks.render)
				m_hooks.render(alpha);
		}

	private:
		StateHooks m_hooks;
	};
}
