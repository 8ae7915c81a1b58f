#include "engine/Api/BaseEngine.h"

#include "engine/Api/ApiException.h"
#include "engine/Api/Log.h"
#include "engine/Core/BasePackage.h"
#include "engine/Core/Messages.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Core/Window.h"
#include "engine/Gfx/BlockFiles.h"
#include "engine/Gfx/ReloadCache.h"
#include "engine/System/Compression.h"
#include "engine/System/CrashHandler.h"
#include "engine/System/Random.h"
#include "engine/System/SystemScriptFunctions.h"
#include "platform/window/MessageBox.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/IntermediateDir.h"
#include "sdk/File/Path.h"
#include "sdk/System/Format.h"
#include "sdk/System/LogSDK.h"
#include "sdk/System/MessagePump.h"
#include "sdk/System/Registry.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/SystemVersion.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace vl::api
{
	namespace
	{
		constexpr sys::StringView MainWindowFailure =
			"Failed to create the engines main window, application will terminate. Please refer to the generated "
			"Output.txt/crashlogs for further details.";

		// 0.1 s of ticks between two averages, compared as the float 0.1 in double.
		constexpr double AverageTickWindow = static_cast<double>(0.1f);
		// What listeners are told the tick speed is while ticks run back to back.
		constexpr float UnlimitedTickSpeed = 256.0f;

		// The tick statistics: one pair for the process, shared by every engine.
		double s_tickTimeSum = 0.0;
		std::uint32_t s_tickCount = 0;

		double steadySeconds()
		{
			return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
		}

		// A stopwatch over the loop's clock.
		class LoopTimer
		{
		public:
			explicit LoopTimer(BaseEngine::LoopClock clock) : m_clock(clock), m_start(clock()) {}

			void Reset() { m_start = m_clock(); }
			double Elapsed() const { return m_clock() - m_start; }

		private:
			BaseEngine::LoopClock m_clock;
			double m_start;
		};
	}

	BaseEngine::BaseEngine(platform::InstanceHandle instance, bool editor)
		: m_editor(editor), m_corePackage(instance), m_aiPackage(*m_assetPackage.GetContext().io, m_eventPackage.GetContext()),
		  m_guiPackage(m_inputPackage.GetModule()), m_hudPackage(m_eventPackage.GetContext()), m_clock(&steadySeconds)
	{
		const sys::SystemVersion version = sys::getSystemVersion();
		const std::u16string productName =
			sys::getRegistryValue(false, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"ProductName");
		Log::Info(nullptr, "Running on linux version {}.{}.{} {} ({})", version.major, version.minor, version.build, version.suffix,
			sys::toUtf8(productName));

		sys::VLStackTrace::Init();

		Log::Info(nullptr, "Creating main window.");
		// The SDK's own reports go to the log under "SDK" from now on; the
		// hook stays for the life of the process.
		sys::impl::setLogSDKCallback(&sys::impl::logSDKCallback);

		const std::u16string title = sys::format(u"Corvalane Engine 2 (DX11/{})", u"x64");
		m_pMainWindow = GetCoreContext().windowModule->CreateMainWindow(title, m_editor);
		if (!m_pMainWindow)
		{
			platform::showMessageBox(platform::WindowHandle::None, MainWindowFailure, "Failed to create window", platform::mb::IconError);
			throwError(MainWindowFailure);
		}
		Log::Info(nullptr, "Successfully created main window.");
		m_inputPackage.GetModule().SetupGamepads(*m_pMainWindow);

		AddPackage(m_eventPackage);
		AddPackage(m_localizationPackage);
		AddPackage(m_assetPackage);
		AddPackage(m_audioPackage);
		AddPackage(m_corePackage);
		AddPackage(m_cutscenePackage);
		AddPackage(m_ecsPackage);
		AddPackage(m_aiPackage);
		AddPackage(m_gfxPackage);
		AddPackage(m_guiPackage);
		AddPackage(m_hudPackage);
		AddPackage(m_playerPackage);
		AddPackage(m_gamePackage);
		AddPackage(m_inputPackage);

		Log::Info(nullptr, "Base engine construction finished!");
	}

	// The script registry goes first; the members follow in reverse
	// declaration order: the package list, the engine data reader, the
	// render package, the area packages, the context, the state machine
	// (with its state), and last the audio and graphics packages.
	BaseEngine::~BaseEngine()
	{
		m_eventPackage.ClearRegistry();
	}

	void BaseEngine::AddPackage(core::BasePackage& package)
	{
		m_vPackages.EmplaceBack(&package);
	}

	void BaseEngine::RunPackagePasses(const Packages& packages, const core::BaseContext& context, asset2::Registry& assetRegistry,
		core::MessageHandler& messageHandler, sys::FunctionRef<void()> registerSystemScriptFunctions)
	{
		auto forEachPackage = [&packages](auto&& pass)
		{
			const std::uint8_t count = packages.Size();
			for (std::uint8_t i = 0; i < count; ++i)
				pass(*packages[i]);
		};
		forEachPackage([&](core::BasePackage& package) { package.OnRegisterTypes(context); });
		forEachPackage([&](core::BasePackage& package) { package.OnRegisterAssets2(assetRegistry); });
		forEachPackage([](core::BasePackage& package) { package.OnRegisterEvents(); });
		registerSystemScriptFunctions.CallSafe();
		forEachPackage([&](core::BasePackage& package) { package.OnAddExtentions(context); });
		// A handler the message handler did not take is deleted here.
		forEachPackage(
			[&](core::BasePackage& package)
			{
				if (sys::Pointer<core::UserMessageHandler> handler = package.OnCreateMessageHandler())
					messageHandler.RegisterUserMessageHandler(std::move(handler));
			});
	}

	void BaseEngine::SetLoopClock(LoopClock clock) noexcept
	{
		m_clock = clock ? clock : LoopClock(&steadySeconds);
	}

	// ---- set-up and loading ----

	void BaseEngine::Setup()
	{
		Log::Info(nullptr, "Starting setup of main engine.");
		sys::Random::InitTime();

		// Resolved against the start directory; one level is created, its
		// parent must exist.
		std::u16string intermediateDir = file::makeFolderPath(file::getAbsolutePath(u"..\\Intermediate"));
		file::createDirectories(intermediateDir);
		file::setIntermediateDir(std::move(intermediateDir));

		Log::Info(nullptr, "Starting setup of render interface.");
		RenderInterface renderInterface = CreateRenderInterface();
		// A record with modes but without a renderer would leave the render
		// package without one; it fails the same way.
		if (renderInterface.displayModes.IsEmpty() || !renderInterface.renderer)
		{
			Log::Error(nullptr, "Failed to create render interface due to DirectX initialization failure.");
			throw VLException();
		}
		Log::Info(nullptr, "Render interface succesfully created.");

		const sys::ArrayView<const core::MonitorInfo, std::uint8_t> allMonitors = GetCoreContext().windowModule->GetMonitors();
		gfx::Package::Monitors monitors;
		monitors.Reserve(allMonitors.Size());
		for (const core::MonitorInfo& monitor : allMonitors)
			monitors.EmplaceBack(monitor);
		SizeMainWindow(renderInterface, monitors);

		render::Renderer& renderer = *renderInterface.renderer;
		m_gfxPackage.CreateServices(renderer, std::move(renderInterface.displayModes), std::move(monitors));

		// The render package is last in the list; a render package of an
		// earlier set-up is replaced.
		m_pRenderPackage = sys::makePointer<render::Package>(std::move(renderInterface.renderer), m_gfxPackage.GetContext().loadContext);
		AddPackage(*m_pRenderPackage);

		gui::Module& guiModule = m_guiPackage.GetContext().module;
		guiModule.onMessageLoop += core::bind<&BaseEngine::OnGuiMessageLoop>(this);
		guiModule.onMessageLoopEnd += core::bind<&BaseEngine::OnGuiMessageLoopEnd>(this);
		guiModule.SetMainWindow(*m_pMainWindow);

		sys::Pointer<core::BaseContext> context = sys::makePointer<core::BaseContext>();
		context->ai = &m_aiPackage.GetContext();
		context->audio = &m_audioPackage.GetContext();
		context->asset2 = &m_assetPackage.GetContext();
		context->ecs = &m_ecsPackage.GetContext();
		context->game = &m_gamePackage.GetContext();
		context->gui = &m_guiPackage.GetContext();
		context->gfx = &m_gfxPackage.GetContext();
		context->hud = &m_hudPackage.GetContext();
		context->input = &m_inputPackage.GetContext();
		context->render = &m_pRenderPackage->GetContext();
		context->core = &GetCoreContext();
		context->event = &m_eventPackage.GetContext();
		context->cutscene = &m_cutscenePackage.GetContext();
		context->localization = &m_localizationPackage.GetContext();
		context->player = &m_playerPackage.GetContext();
		context->engine = this;
		context->engineIO = &m_engineIO;
		m_pContext = std::move(context);

		// Resolved against the start directory, like the intermediate folder.
		m_corePackage.SetupDefaultModulesPath();

		RunPackagePasses(m_vPackages, *m_pContext, *m_pContext->asset2->registry, GetMessageHandler(), &sys::registerSystemScriptFunctions);

		Log::Info(nullptr, "Setup of main engine finished. Engine is now ready to be used.");
	}

	void BaseEngine::SizeMainWindow(const RenderInterface& renderInterface, gfx::Package::Monitors& monitors)
	{
		// With an output for every monitor the window keeps the monitor it
		// was created on.
		if (renderInterface.outputCount >= monitors.Size())
			return;
		const gfx::VideoMode& mode = renderInterface.displayModes[renderInterface.displayModes.Size() - 1];
		math::Vector2<int> size(mode.width, mode.height);
		if (!m_editor && !monitors.IsEmpty())
		{
			size.x = std::min(size.x, monitors[0].monitor.width);
			size.y = std::min(size.y, monitors[0].monitor.height);
		}
		m_pMainWindow->SetSize(size);
		monitors.Resize(renderInterface.outputCount);
	}

	void BaseEngine::Load()
	{
		constexpr sys::WStringView EngineDataFile = u"../Game/EngineData.vpak";
		Log::Info(nullptr, "Loading engine data.");
		m_engineIO.LoadBinary(EngineDataFile);
		gfx::registerBlockFile(u"Engine", file::getAbsolutePath(EngineDataFile));
		core::RegisterStorage::ExecuteRegister();
		Log::Info(nullptr, "Done loading engine data.");
		m_guiPackage.InitRenderer(*m_pMainWindow, *m_pContext->gfx, *m_pContext->asset2->storage, GetRenderer());
	}

	void BaseEngine::OnBeginAPIDeviceReset()
	{
		for (const gfx::BlockFile& block : gfx::getBlockFiles())
			gfx::ReloadCache::Add(block.first, [&block] { return sys::Compression::UncompressBinaryFile(block.second); });
	}

	void BaseEngine::OnAPIDeviceReset()
	{
		m_guiPackage.Rerender();
		GetMessageHandler().Send(core::RenderDeviceResetMessage());
		gfx::ReloadCache::Clear();
	}

	// ---- loop settings ----

	void BaseEngine::AllowModuleUpdate(bool allow)
	{
		if (allow == m_allowModuleUpdate)
			return;
		m_allowModuleUpdate = allow;
		if (!allow)
		{
			m_stats.lastTickDuration = 0.0f;
			m_tickAccumulator = 0.0f;
		}
		GetMessageHandler().Send(core::AllowModuleUpdateMsg(allow));
	}

	void BaseEngine::ResetLoopTimer() noexcept
	{
		m_tickAccumulator = m_timeStep;
		m_loopTimerResetPending = true;
	}

	void BaseEngine::SetTickSpeed(float tickSpeed)
	{
		// A NaN differs from everything, itself included.
		if (tickSpeed == m_tickSpeed)
			return;
		if (!m_unlimitedUpdate)
			GetMessageHandler().Send(core::SetTickSpeedMsg(tickSpeed));
		m_tickSpeed = tickSpeed;
	}

	void BaseEngine::SetTimeStep(float seconds) noexcept
	{
		if (seconds == m_timeStep)
			return;
		m_timeStep = seconds;
		m_ticksPerSecond = 1.0 / static_cast<double>(seconds);
	}

	void BaseEngine::SetUnlimitedUpdate(bool unlimited)
	{
		if (unlimited == m_unlimitedUpdate)
			return;
		GetMessageHandler().Send(core::SetTickSpeedMsg(unlimited ? UnlimitedTickSpeed : m_tickSpeed));
		m_unlimitedUpdate = unlimited;
	}

	// ---- the loop ----

	void BaseEngine::GameLoop()
	{
		Log::Info(nullptr, "Starting game loop.");
		std::uint64_t frameCount = 0;
		double fpsTimeSum = 0.0;
		double alpha = 0.0;
		double previousWorkTime = 0.0;
		LoopTimer frameTimer(m_clock);
		LoopTimer workTimer(m_clock);

		while (true)
		{
			MessageLoop();
			if (m_quit)
				break;

			const double frameTime = frameTimer.Elapsed();
			fpsTimeSum += frameTime;
			if (fpsTimeSum > 0.5)
			{
				m_stats.framesPerSecond = static_cast<std::int32_t>(static_cast<double>(frameCount) / fpsTimeSum);
				frameCount = 0;
				fpsTimeSum = 0.0;
			}
			frameTimer.Reset();

			// An inactive engine spins on the message pump without waiting.
			if (!IsActive())
				continue;

			workTimer.Reset();
			if (!m_quit)
				Render(m_useAlphaInterpolation ? alpha : 1.0);
			const double renderTime = workTimer.Elapsed();

			alpha = Update(static_cast<float>(frameTime), static_cast<float>(previousWorkTime));

			workTimer.Reset();
			GetRenderer().Present();
			m_guiPackage.Finish();
			// Rendering, presenting and finishing, without the update.
			previousWorkTime = workTimer.Elapsed() + renderTime;
			++frameCount;

			if (m_loopTimerResetPending)
			{
				frameTimer.Reset();
				m_loopTimerResetPending = false;
				s_tickTimeSum = 0.0;
				s_tickCount = 0;
			}
		}
		Log::Info(nullptr, "Game loop ended.");
	}

	bool BaseEngine::IsActive() const
	{
		if (m_alwaysUpdateInWindowed && !m_pMainWindow->IsFullscreen())
			return true;
		return m_pMainWindow->IsForeground();
	}

	void BaseEngine::MessageLoop()
	{
		if (sys::pumpMessages())
			m_quit = true;
	}

	void BaseEngine::Render(double alpha)
	{
		render::Renderer& renderer = GetRenderer();
		renderer.BeginFrame(alpha);
		m_machine.Render(alpha);
		m_guiPackage.Render(alpha);
		renderer.Execute();
	}

	double BaseEngine::Update(float frameTime, float previousWorkTime)
	{
		// Sent every frame until a paused frame runs the step.
		if (m_stepRequested)
			GetMessageHandler().Send(core::PerformFrameStepMsg(m_timeStep));
		m_inputPackage.GetModule().Distribute();

		double alpha;
		if (m_allowModuleUpdate)
			alpha = UpdateState(frameTime, previousWorkTime);
		else if (m_stepRequested)
		{
			m_tickAccumulator = 0.0f;
			RunTimedTick();
			m_stepRequested = false;
			alpha = 1.0;
		}
		else
			alpha = m_haltedAlpha;

		if (!m_machine.Run(frameTime))
			m_quit = true;
		m_guiPackage.Update();
		return alpha;
	}

	double BaseEngine::UpdateState(float frameTime, float previousWorkTime)
	{
		if (m_unlimitedUpdate)
		{
			if (m_allowModuleUpdate)
			{
				const LoopTimer timer(m_clock);
				// What is left of one time step after the previous frame's
				// rendering and presenting.
				const float budget = m_timeStep - previousWorkTime;
				std::uint32_t ticks = 0;
				do
				{
					++ticks;
					m_machine.Tick(m_timeStep);
				} while (static_cast<double>(budget) > timer.Elapsed() && m_allowModuleUpdate);
				m_stats.lastTickDuration = static_cast<float>(timer.Elapsed() / ticks);
				s_tickTimeSum += timer.Elapsed();
				s_tickCount += ticks;
			}
			UpdateAverageTickDuration();
			return 1.0;
		}

		// The step itself is never scaled: a faster game runs more ticks.
		const float speed = m_speedIncrease * m_tickSpeed;
		m_tickAccumulator += std::min(std::min(speed * m_maxUpdateDuration, 1.0f), speed * frameTime);
		while (m_tickAccumulator >= m_timeStep)
		{
			RunTimedTick();
			m_tickAccumulator -= m_timeStep;
		}
		UpdateAverageTickDuration();
		return static_cast<double>(m_tickAccumulator) * m_ticksPerSecond;
	}

	void BaseEngine::RunTimedTick()
	{
		const LoopTimer timer(m_clock);
		m_machine.Tick(m_timeStep);
		m_stats.lastTickDuration = static_cast<float>(timer.Elapsed());
		++s_tickCount;
		s_tickTimeSum += static_cast<double>(m_stats.lastTickDuration);
	}

	void BaseEngine::UpdateAverageTickDuration()
	{
		if (s_tickTimeSum > AverageTickWindow)
		{
			m_stats.averageTickDuration = static_cast<float>(s_tickTimeSum / s_tickCount);
			s_tickTimeSum = 0.0;
			s_tickCount = 0;
		}
	}

	void BaseEngine::OnGuiMessageLoop(float elapsedSeconds)
	{
		m_onGuiMessageLoop.CallSafe(elapsedSeconds);
		MessageLoop();
		Render(1.0);
		if (elapsedSeconds > 0.0f)
			m_inputPackage.GetModule().Distribute();
	}

	void BaseEngine::OnGuiMessageLoopEnd()
	{
		GetRenderer().Present();
		m_guiPackage.Finish();
	}
}
