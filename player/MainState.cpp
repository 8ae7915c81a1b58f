#include "player/MainState.h"

#include "engine/Api/BaseEngine.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/Timer.h"
#include "engine/Core/Window.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameIO.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Input/GameSystem.h"
#include "engine/Math/Rect.h"
#include "engine/Player/Context.h"
#include "engine/Player/Log.h"
#include "engine/Player/PlayerGameSystem.h"
#include "engine/Player/PlayerRegistry.h"
#include "engine/Player/PlayerRuntime.h"
#include "engine/System/CrashHandler.h"
#include "player/RunOptions.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/ErrorText.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/ProjectLookup.h"

#include <optional>
#include <string>

namespace vl::player
{
	namespace
	{
		constexpr sys::WStringView ProjectExtension = u"vlgame";

		void setWorkingDirectory(sys::WStringView folder)
		{
			if (!file::setCurrentDirectory(folder, true))
			{
				// Read before anything else can change errno.
				const std::u16string reason = sys::getLastErrorText();
				throw VLRuntimeError(sys::format("Failed to set current working directory to '{}': {}", folder, reason));
			}
		}
	}

	MainState::MainState(const core::BaseContext& context, api::BaseEngine& engine) : BaseState(context), m_pRunControl(s_pRunControl)
	{
		engine.AlwaysUpdateInWindowed(true);
		if (m_pRunControl)
			m_pRunControl->Attach(engine);

		if (const std::optional<std::u16string> root = sys::findProjectFile())
			setWorkingDirectory(file::joinPath(*root, u"bin\\"));
		else if (file::findFirstFile(u".", false, ProjectExtension))
			setWorkingDirectory(u"bin\\");
	}

	MainState::~MainState()
	{
		m_pRuntime.Clear();
		m_pGame.Clear();
	}

	void MainState::Init()
	{
		const core::Timer timer;
		setWorkingDirectory(u"../");

		const std::optional<std::u16string> projectFile = file::findFirstFile(u".", false, ProjectExtension);
		if (!projectFile)
			throw VLRuntimeError("Failed to find project file. Game installation might be corrupted.");
		Log::Info(nullptr, "Loaded project-file '{}'...", file::getAbsolutePath(*projectFile));

		m_pGame = game::GameIO(m_context.game->gameManager).LoadBinary(*projectFile, m_context);
		// Crash logs and the crash reporter belong to the game's "bin" folder from now on.
		sys::VLStackTrace::SetBinaryPath(file::joinPath(m_pGame->GetPath(), u"bin"), m_pGame->GetName());

		const game::SaveGameExtention& save = game::SaveGameExtention::Get(*m_pGame);
		Log::Info(nullptr, "Loaded project '{}' (version: {}, build {}). Creating player-runtime...", m_pGame->GetName(),
			game::getSaveVersionString(save.GetCurrentVersion()), save.GetBuild());

		m_pRuntime = m_context.player->registry->CreateRuntime(m_context, *m_pGame);
		const game::GameRuntime& gameRuntime = m_pRuntime->GetGameRuntime();
		PlayerGameSystem::Get(gameRuntime).SetPlayerRuntime(*m_pRuntime);
		m_pInputSystem = &input::GameSystem::Get(gameRuntime);
		Log::Info(nullptr, "Finished loading project '{}' in {}s.", m_pGame->GetName(), timer.Duration());

		setWorkingDirectory(u"Game");
		Log::Info(nullptr, "Starting player runtime...");
		m_pRuntime->Start();
		Log::Info(nullptr, "Started player runtime.");
	}

	void MainState::Run(float)
	{
		const core::Window& window = m_context.engine->GetWindow();
		const math::Vector2<int> offset = window.GetClientAreaOffset();
		const math::Vector2<int> size = window.GetSize();
		// The frame has a border on the left, the right and the bottom, and the title bar on top.
		m_pInputSystem->SetOrigin(math::Rect<int>(0, 0, size.x - 2 * offset.x, size.y - (offset.x + offset.y)));

		if (m_pRunControl && m_pRunControl->OnFrame())
			NotifyQuit();
	}

	void MainState::Tick(float timeStep)
	{
		m_pRuntime->Update(timeStep);
	}

	void MainState::Render(double alpha)
	{
		m_pRuntime->Render(alpha);
	}
}
