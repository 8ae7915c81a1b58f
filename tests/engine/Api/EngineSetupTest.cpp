#include "EngineTestSupport.h"

#include "engine/Api/ApiException.h"
#include "engine/Api/GraphicAPI.h"
#include "engine/Asset2/IO.h"
#include "engine/Core/Context.h"
#include "engine/Core/EngineIO.h"
#include "engine/Core/Messages.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Core/Window.h"
#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/BaseSceneExtention.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneManager.h"
#include "engine/Gfx/BlockFiles.h"
#include "engine/Gfx/ReloadCache.h"
#include "engine/System/ModuleLog.h"
#include "platform/window/DisplayModes.h"
#include "platform/window/Instance.h"
#include "platform/window/Window.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/Path.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace vl;
using vl::api::EngineTestAccess;

namespace
{
	std::string logText()
	{
		return sys::narrowString(sys::BaseModuleLog::GetLogContent());
	}

	std::size_t countLines(const std::string& log, const std::string& text)
	{
		std::size_t count = 0;
		for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
			++count;
		return count;
	}

	// Runs the engine until the state's first frame, inside the game folder.
	void runOneFrame(api::BaseEngine& engine, const test::GameFolder& game, test::StateHooks hooks = {})
	{
		test::HookState::s_hooks = std::move(hooks);
		const file::WorkingDirectory bin = game.EnterBin();
		engine.Run<test::HookState>();
	}

	// Reads one Int as its part of the engine data.
	class NumberExtention final : public core::EngineExtention<NumberExtention>
	{
	public:
		explicit NumberExtention(std::vector<std::string>& journal) : m_journal(journal) {}
		void Load() override {}
		void Save() override {}
		void LoadBinary(file::InFileStream& stream) override { m_journal.push_back("engine data " + std::to_string(stream.ReadInt())); }
		void SaveBinary(file::OutFileStream&) override {}

	private:
		std::vector<std::string>& m_journal;
	};

	// Records its passes; the handler it hands out records its registration.
	class RecordingPackage final : public core::BasePackage
	{
	public:
		explicit RecordingPackage(std::vector<std::string>& journal) : m_journal(journal) {}
		void OnRegisterTypes(const core::BaseContext&) override { m_journal.push_back("types"); }
		void OnRegisterAssets2(asset2::Registry&) override { m_journal.push_back("assets"); }
		void OnRegisterEvents() override { m_journal.push_back("events"); }
		void OnAddExtentions(const core::BaseContext&) override { m_journal.push_back("extensions"); }
		sys::Pointer<core::UserMessageHandler> OnCreateMessageHandler() override
		{
			m_journal.push_back("handler");
			return sys::makePointer<Handler>(m_journal);
		}

	private:
		struct Handler final : core::UserMessageHandler
		{
			explicit Handler(std::vector<std::string>& journal) : journal(journal) {}
			void OnRegisterMessages(core::MessageRegisterContext) override { journal.push_back("handler registered"); }
			std::vector<std::string>& journal;
		};
		std::vector<std::string>& m_journal;
	};

	class ThrowingPackage final : public core::BasePackage
	{
	public:
		void OnRegisterTypes(const core::BaseContext&) override {}
		void OnRegisterEvents() override { throw VLRuntimeError("events pass failed"); }
		void OnAddExtentions(const core::BaseContext&) override {}
	};

	template <class T>
	bool isA(core::BasePackage* package)
	{
		return dynamic_cast<T*>(package) != nullptr;
	}
}

TEST(EngineConstruction, CreatesTheMainWindowAndRegistersTheAreaPackagesInOrder)
{
	test::EnginePointer engine = test::createEngine();

	EXPECT_EQ(platform::getWindowText(engine->GetWindow().GetHandle()), "Corvalane Engine 2 (DX11/x64)");
	EXPECT_FLOAT_EQ(engine->GetTickSpeed(), 1.0f);
	EXPECT_FLOAT_EQ(engine->GetSpeedIncrease(), 1.0f);
	EXPECT_FALSE(engine->IsStepping());
	EXPECT_TRUE(engine->IsUpdatingModule());
	EXPECT_EQ(EngineTestAccess::GetTicksPerSecond(*engine), 59.99999687075631);

	const auto packages = EngineTestAccess::GetPackages(*engine);
	const std::vector<bool (*)(core::BasePackage*)> expected = {
		&isA<event::Package>, &isA<localization::Package>, &isA<asset2::Package>, &isA<audio::Package>, &isA<core::Package>, &isA<cutscene::Package>,
		&isA<ecs::Package>, &isA<ai::Package>, &isA<gfx::Package>, &isA<gui::Package>, &isA<hud::Package>, &isA<player::Package>,
		&isA<game::Package>, &isA<input::Package>};
	ASSERT_EQ(packages.Size(), expected.size());
	for (std::size_t index = 0; index < expected.size(); ++index)
		EXPECT_TRUE(expected[index](packages[index])) << "package " << index;
	EXPECT_EQ(EngineTestAccess::GetContext(*engine), nullptr);
}

TEST(EngineConstruction, FailingMainWindowIsLoggedAndThrown)
{
	// With the main window's class taken, the window module can make no window.
	const platform::Instance instance("engine-test");
	platform::WindowClass taken;
	taken.name = "MainClass";
	taken.procedure = [](platform::WindowHandle, std::uint32_t, platform::WParam, platform::LParam) -> platform::LResult { return 0; };
	taken.instance = &instance;
	ASSERT_TRUE(platform::registerWindowClass(taken));

	const std::string text = "Failed to create the engines main window, application will terminate. Please refer to the generated "
							 "Output.txt/crashlogs for further details.";
	try
	{
		delete &api::createEngine(&instance, false);
		ADD_FAILURE() << "the engine was created";
	}
	catch (const ApiException& exception)
	{
		EXPECT_STREQ(exception.what(), text.c_str());
	}
	EXPECT_NE(logText().find("API Error: " + text), std::string::npos);
	platform::unregisterWindowClass("MainClass", &instance);
}

TEST(EngineSetup, RunsThePassesOverEveryPackageWithTheRenderPackageLast)
{
	const test::GameFolder& game = test::GameFolder::Get();
	game.WriteEngineData(0);
	test::EnginePointer engine = test::createEngine();
	std::vector<std::string> journal;
	RecordingPackage recording(journal);
	EngineTestAccess::AddPackage(*engine, recording);

	std::vector<core::BasePackage*> packagesAtSetup;
	const core::BaseContext* stateContext = nullptr;
	runOneFrame(*engine, game,
		{.constructed =
				[&](const core::BaseContext& context, api::BaseEngine& owner)
			{
				stateContext = &context;
				EXPECT_EQ(context.engine, &owner);
				for (core::BasePackage* package : EngineTestAccess::GetPackages(owner))
					packagesAtSetup.push_back(package);
			}});

	// The recorded package was added after construction; the render package
	// follows it as the last one.
	ASSERT_FALSE(packagesAtSetup.empty());
	EXPECT_TRUE(isA<render::Package>(packagesAtSetup.back()));
	EXPECT_EQ(packagesAtSetup[packagesAtSetup.size() - 2], &recording);
	EXPECT_EQ(journal, (std::vector<std::string>{"types", "assets", "events", "extensions", "handler", "handler registered"}));

	ASSERT_EQ(stateContext, EngineTestAccess::GetContext(*engine));
	const core::BaseContext& context = *stateContext;
	for (const void* entry : {static_cast<const void*>(context.ai), static_cast<const void*>(context.audio),
			 static_cast<const void*>(context.asset2), static_cast<const void*>(context.ecs), static_cast<const void*>(context.game),
			 static_cast<const void*>(context.gui), static_cast<const void*>(context.gfx), static_cast<const void*>(context.hud),
			 static_cast<const void*>(context.input), static_cast<const void*>(context.render), static_cast<const void*>(context.core),
			 static_cast<const void*>(context.event), static_cast<const void*>(context.cutscene),
			 static_cast<const void*>(context.localization), static_cast<const void*>(context.player),
			 static_cast<const void*>(context.engineIO)})
		EXPECT_NE(entry, nullptr);
	// The asset package's objects and its extensions in every host.
	ASSERT_NE(context.asset2->registry, nullptr);
	ASSERT_NE(context.asset2->storage, nullptr);
	ASSERT_NE(context.asset2->io, nullptr);
	EXPECT_EQ(&context.asset2->io->GetStorage(), context.asset2->storage);
	std::vector<std::u16string> pluginKinds;
	for (sys::WStringView name : context.core->moduleManager->EnumExtentionNames())
		pluginKinds.push_back(name.ToString());
	EXPECT_NE(std::find(pluginKinds.begin(), pluginKinds.end(), u"Assets2"), pluginKinds.end());
	const auto named = [](const auto& declarations, sys::WStringView name)
	{ return std::any_of(declarations.begin(), declarations.end(), [name](const auto* declaration) { return declaration->GetName() == name; }); };
	EXPECT_TRUE(named(context.game->gameManager.GetExtentionDeclarations(), u"Assets"));
	EXPECT_TRUE(named(context.game->sceneManager.GetExtentionDeclarations(), u"Assets"));
	ASSERT_FALSE(context.engineIO->GetExtentions().IsEmpty());
	EXPECT_EQ(context.engineIO->GetExtentions()[0].first, sys::WStringView(u"Assets2"));
	EXPECT_TRUE(context.gui->module.onMessageLoop.IsConnected(core::bind<&api::BaseEngine::OnGuiMessageLoop>(engine.get())));
	EXPECT_TRUE(context.gui->module.onMessageLoopEnd.IsConnected(core::bind<&api::BaseEngine::OnGuiMessageLoopEnd>(engine.get())));
	EXPECT_EQ(context.gui->module.GetMainWindow(), &engine->GetWindow());
	EXPECT_EQ(context.render->renderer.GetScreenSize(), engine->GetWindow().GetSize());

	// Both folders are resolved against the start directory, "bin".
	const std::u16string root = file::getAbsolutePath(game.Root().u16string());
	EXPECT_EQ(file::getIntermediateDir(), file::makeFolderPath(root, u"Intermediate"));
	EXPECT_TRUE(std::filesystem::is_directory(game.Root() / "Intermediate"));
	EXPECT_EQ(context.core->moduleManager->GetDefaultModulesPath(), file::makeFolderPath(root, u"Game", u"Plugins"));

	// The null back end lists the display's modes, smallest first.
	const auto modes = EngineTestAccess::GetGfxPackage(*engine).GetVideoModes();
	ASSERT_FALSE(modes.IsEmpty());
	for (std::uint8_t index = 1; index < modes.Size(); ++index)
		EXPECT_LE(modes[index - 1].width, modes[index].width);
}

TEST(EngineSetup, AFailingPackagePassEndsSetupWithItsException)
{
	const test::GameFolder& game = test::GameFolder::Get();
	game.WriteEngineData(0);
	test::EnginePointer engine = test::createEngine();
	ThrowingPackage throwing;
	EngineTestAccess::AddPackage(*engine, throwing);
	bool stateMade = false;
	try
	{
		runOneFrame(*engine, game, {.constructed = [&](const core::BaseContext&, api::BaseEngine&) { stateMade = true; }});
		ADD_FAILURE() << "set-up went on";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_STREQ(error.what(), "events pass failed");
	}
	EXPECT_FALSE(stateMade);
}

namespace
{
	// A back end whose device record the test writes.
	class RecordEngine final : public api::BaseEngine
	{
	public:
		RecordEngine(bool editor, std::uint8_t outputCount, std::vector<gfx::VideoMode> modes)
			: BaseEngine(platform::Instance::GetCurrent(), editor), m_outputCount(outputCount), m_modes(std::move(modes))
		{
		}

	private:
		api::RenderInterface CreateRenderInterface() override
		{
			api::RenderInterface record;
			record.outputCount = m_outputCount;
			for (const gfx::VideoMode& mode : m_modes)
				record.displayModes.EmplaceBack(mode);
			if (!m_modes.empty())
				record.renderer = sys::makePointer<api::null::Renderer>(GetWindow());
			return record;
		}

		std::uint8_t m_outputCount;
		std::vector<gfx::VideoMode> m_modes;
	};
}

TEST(EngineSetup, WithoutDisplayModesSetupFailsBeforeAnyPass)
{
	const test::GameFolder& game = test::GameFolder::Get();
	game.WriteEngineData(0);
	test::EnginePointer engine(new RecordEngine(false, 1, {}));
	std::vector<std::string> journal;
	RecordingPackage recording(journal);
	EngineTestAccess::AddPackage(*engine, recording);

	EXPECT_THROW(runOneFrame(*engine, game), VLException);
	EXPECT_TRUE(journal.empty());
	EXPECT_NE(logText().find("API Error: Failed to create render interface due to DirectX initialization failure."), std::string::npos);
}

TEST(EngineSetup, SizesTheWindowToTheLastModeOnlyWhenOutputsAreMissing)
{
	const std::vector<platform::DisplayInfo> displays = platform::enumDisplays();
	ASSERT_FALSE(displays.empty());
	const platform::Rect firstMonitor = displays[0].monitor;
	const std::uint8_t monitorCount = static_cast<std::uint8_t>(displays.size());

	struct Case
	{
		const char* name;
		bool editor;
		std::uint8_t outputs;
		gfx::VideoMode lastMode;
		math::Vector2<int> windowSize;
		std::uint8_t monitorsKept;
	};
	const gfx::VideoMode small{640, 480, 640.0f / 480.0f};
	const gfx::VideoMode huge{firstMonitor.width + 1000, firstMonitor.height + 500, 1.5f};
	const Case cases[] = {
		{"fewer outputs: last mode", false, 0, small, {640, 480}, 0},
		{"fewer outputs: clamped to the first monitor", false, 0, huge, {firstMonitor.width, firstMonitor.height}, 0},
		{"editor: not clamped", true, 0, huge, {huge.width, huge.height}, 0},
		{"an output per monitor: unchanged", false, monitorCount, small, {firstMonitor.width, firstMonitor.height}, monitorCount},
	};
	for (const Case& test : cases)
	{
		SCOPED_TRACE(test.name);
		const test::GameFolder& game = test::GameFolder::Get();
		game.WriteEngineData(0);
		test::EnginePointer engine(new RecordEngine(test.editor, test.outputs, {gfx::VideoMode{320, 200, 1.6f}, test.lastMode}));
		runOneFrame(*engine, game);
		EXPECT_EQ(engine->GetWindow().GetSize(), test.windowSize);
		EXPECT_EQ(EngineTestAccess::GetGfxPackage(*engine).GetMonitors().Size(), test.monitorsKept);
		EXPECT_EQ(EngineTestAccess::GetGfxPackage(*engine).GetVideoModes().Size(), 2);
	}
}

TEST(EngineLoad, ReadsTheEngineDataAndRunsTheDeferredRegistrationsOnce)
{
	const test::GameFolder& game = test::GameFolder::Get();
	game.WriteEngineData(1, [](file::OutFileStream& stream) { stream.WriteInt(42); });
	test::EnginePointer engine = test::createEngine();

	std::vector<std::string> journal;
	struct Registration
	{
		std::vector<std::string>* journal;
		void Run(sys::WStringView path) const { journal->push_back("registered under " + sys::narrowString(path)); }
	} queued{&journal};
	runOneFrame(*engine, game,
		{.constructed =
				[&](const core::BaseContext& context, api::BaseEngine&)
			{
				// Queued between set-up and loading, as a state's areas do.
				context.engineIO->AddExtention(u"Numbers", sys::makePointer<NumberExtention>(journal));
				core::RegisterStorage::Register(u"Engine\\Test", core::bind<&Registration::Run>(&queued));
			},
			.init = [&] { journal.push_back("init"); }});

	EXPECT_EQ(journal, (std::vector<std::string>{"engine data 42", "registered under Engine\\Test", "init"}));
	core::RegisterStorage::ExecuteRegister();
	EXPECT_EQ(journal.size(), 3u);

	const std::u16string dataPath = file::getAbsolutePath(game.EngineDataPath().u16string());
	bool listed = false;
	for (const gfx::BlockFile& block : gfx::getBlockFiles())
		listed = listed || (block.first == u"Engine" && block.second == dataPath);
	EXPECT_TRUE(listed);
}

TEST(EngineLoad, AMissingEngineDataFileFailsTheRun)
{
	const test::GameFolder& game = test::GameFolder::Get();
	test::EnginePointer engine = test::createEngine();
	bool initialised = false;
	EXPECT_ANY_THROW(runOneFrame(*engine, game, {.init = [&] { initialised = true; }}));
	EXPECT_FALSE(initialised);
}

TEST(EngineDeviceReset, ReloadsTheBlockFilesAndTellsTheListeners)
{
	const test::GameFolder& game = test::GameFolder::Get();
	game.WriteEngineData(0);
	test::EnginePointer engine = test::createEngine();
	runOneFrame(*engine, game);

	struct Listener
	{
		int resets = 0;
		bool cacheFilled = false;
		void OnReset(core::RenderDeviceResetMessage)
		{
			++resets;
			cacheFilled = gfx::ReloadCache::Find(u"Engine") != nullptr;
		}
	} listener;
	core::MessageHandler& handler = EngineTestAccess::GetMessageHandler(*engine);
	core::RenderDeviceResetMessage::Register(core::MessageRegisterContext(handler), core::bind<&Listener::OnReset>(&listener));

	EngineTestAccess::ReportDeviceReset(*engine);
	EXPECT_EQ(listener.resets, 1);
	EXPECT_TRUE(listener.cacheFilled);
	EXPECT_TRUE(gfx::ReloadCache::IsEmpty());
	core::RenderDeviceResetMessage::Unregister(handler, core::bind<&Listener::OnReset>(&listener));
}

TEST(EngineTeardown, TearsDownInTheDesignedOrder)
{
	const test::GameFolder& game = test::GameFolder::Get();
	game.WriteEngineData(0);
	test::EnginePointer engine = test::createEngine();

	// Members are destroyed in reverse declaration order, which is their
	// reverse address order: each must lie below the one torn down before it.
	const auto order = EngineTestAccess::GetTeardownOrder(*engine);
	for (std::size_t index = 1; index < order.size(); ++index)
		EXPECT_LT(order[index].second, order[index - 1].second) << order[index].first << " goes before " << order[index - 1].first;

	// The state outlives the loop (a quit message ends it) and goes with the
	// state machine, after the core area that owns the main window.
	const platform::WindowHandle window = engine->GetWindow().GetHandle();
	bool stateDestroyed = false;
	bool windowGoneBeforeState = false;
	runOneFrame(*engine, game,
		{.run =
				[](float)
			{
				platform::postQuitMessage(0);
				return true;
			},
			.destroyed =
				[&]
			{
				stateDestroyed = true;
				windowGoneBeforeState = !platform::isWindow(window);
			}});
	EXPECT_FALSE(stateDestroyed);
	engine.reset();
	EXPECT_TRUE(stateDestroyed);
	EXPECT_TRUE(windowGoneBeforeState);
}

TEST(ApiErrors, ThrowErrorLogsTheTextThenThrowsIt)
{
	for (const std::string text : {"Failed to create BlendState.", ""})
	{
		const std::string before = logText();
		try
		{
			api::throwError(text);
			ADD_FAILURE() << "no exception";
		}
		catch (const ApiException& exception)
		{
			EXPECT_EQ(std::string(exception.what()), text);
		}
		const std::string added = logText().substr(before.size());
		EXPECT_EQ(countLines(added, "API Error: " + text), 1u) << added;
	}
	EXPECT_EQ(getUsedAPI(), GraphicAPI::DX11);
	EXPECT_EQ(static_cast<int>(getUsedAPI()), 1);
}
