#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "engine/Player/PlayerRuntime.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerGameSystem.h"
#include "engine/Player/PlayerRegistry.h"
#include "engine/Player/PlayerSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Exception.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::player;

namespace
{
	std::vector<std::string> s_calls;
	bool s_failInit = false;

	// A game system that records its calls as "G1 Update".
	template <char Name>
	class TracedGame final : public game::GameSystem<TracedGame<Name>>
	{
	public:
		~TracedGame() override { record("destroyed"); }
		static game::BaseGameSystem::Declaration GenerateDeclaration() { return game::BaseGameSystem::Declaration(std::u16string(1, Name), {}); }

		void Init(const game::GameContext&) override {}
		void Start() override { record("Start"); }
		void Uninit() override { record("Uninit"); }
		void End() override { record("End"); }
		void Reset() override { record("Reset"); }
		void PrepareUpdate(float) override { record("PrepareUpdate"); }
		void PreUpdate(float) override { record("PreUpdate"); }
		void Update(float) override { record("Update"); }
		void PostUpdate(float) override { record("PostUpdate"); }

	private:
		static void record(const char* call) { s_calls.push_back(std::string("G") + Name + " " + call); }
	};

	// A player system that records its calls as "P1 Update".
	template <char Name>
	class TracedPlayer final : public PlayerSystem<TracedPlayer<Name>>
	{
	public:
		~TracedPlayer() override { record("destroyed"); }
		static BasePlayerSystem::Declaration GenerateDeclaration() { return BasePlayerSystem::Declaration(std::u16string(1, Name), {}); }

		void Start() override { record("Start"); }
		void PreUpdate(float) override { record("PreUpdate"); }
		void Update(float) override { record("Update"); }
		void Render(double) override { record("Render"); }
		void End() override { record("End"); }
		void Uninit() override { record("Uninit"); }
		void Reset() override { record("Reset"); }
		void PostLoad() override { record("PostLoad"); }

		const PlayerContext& Player() const noexcept { return this->GetPlayer(); }
		PlayerContext initContext;

	private:
		void OnInit(const PlayerContext& context) override
		{
			initContext = context;
			record("Init");
			if (Name == '2' && s_failInit)
				throw std::runtime_error("init failed");
		}
		static void record(const char* call) { s_calls.push_back(std::string("P") + Name + " " + call); }
	};

	using G1 = TracedGame<'1'>;
	using G2 = TracedGame<'2'>;
	using P1 = TracedPlayer<'1'>;
	using P2 = TracedPlayer<'2'>;

	// Each type's index must be its place in the lists: the indices are taken
	// before any test registers a type of its own.
	const bool s_indicesTaken = []
	{
		PlayerGameSystem::EnsureStaticType();
		G1::EnsureStaticType();
		G2::EnsureStaticType();
		P1::EnsureStaticType();
		P2::EnsureStaticType();
		return true;
	}();

	// The engine services a player runtime needs, with the types above
	// registered once, and a game whose configuration folder is its own.
	class PlayerWorld
	{
	public:
		static PlayerWorld& Get()
		{
			static PlayerWorld world;
			return world;
		}

		const core::BaseContext& Context() const noexcept { return m_context; }
		const game::Game& Game() const noexcept { return m_game; }
		const PlayerRegistry& Registry() const noexcept { return m_registry; }
		const game::GameManager& Manager() const noexcept { return m_gameManager; }

	private:
		PlayerWorld()
		{
			m_context.game = &m_gameContext;
			m_context.player = &m_playerContext;
			PlayerGameSystem::Register(m_context, u"Engine\\Player");
			G1::Register(m_context, u"Engine\\Test");
			G2::Register(m_context, u"Engine\\Test");
			P1::Register(m_context, u"Engine\\Test");
			P2::Register(m_context, u"Engine\\Test");
		}

		test::TempDir m_folder;
		game::SceneStorage m_sceneStorage;
		game::SceneManager m_sceneManager;
		game::SceneIO m_sceneIO{m_sceneManager, m_sceneStorage};
		game::GameManager m_gameManager;
		game::Context m_gameContext{m_sceneStorage, m_sceneManager, m_sceneIO, m_gameManager};
		PlayerRegistry m_registry;
		player::Context m_playerContext{&m_registry};
		core::BaseContext m_context;
		game::Game m_game{u"Orchard", file::makeFolderPath(file::fromFsPath(m_folder.Path())), true};
	};

	sys::Pointer<PlayerRuntime> createRuntime()
	{
		PlayerWorld& world = PlayerWorld::Get();
		sys::Pointer<PlayerRuntime> runtime = world.Registry().CreateRuntime(world.Context(), world.Game());
		PlayerGameSystem::Get(runtime->GetGameRuntime()).SetPlayerRuntime(*runtime);
		return runtime;
	}

	class PlayerRuntimeTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(s_indicesTaken);
			s_calls.clear();
			s_failInit = false;
		}
	};
}

TEST_F(PlayerRuntimeTest, CreatedRuntimeIsInitialisedButNotStarted)
{
	sys::Pointer<PlayerRuntime> runtime = createRuntime();
	EXPECT_EQ(s_calls, (std::vector<std::string>{"P1 Init", "P2 Init"}));
	EXPECT_FALSE(runtime->IsStarted());

	// Every system knows the runtime and its game runtime through the context it kept.
	const P2& second = P2::Get(*runtime);
	EXPECT_TRUE(second.Player().IsValid());
	EXPECT_EQ(&static_cast<const PlayerRuntime&>(second.Player()), runtime.Get());
	EXPECT_EQ(static_cast<const game::GameContext&>(second.initContext).GetRuntime(), &runtime->GetGameRuntime());
	EXPECT_EQ(&second.Player().GetBaseContext(), &PlayerWorld::Get().Context());

	s_calls.clear();
	runtime->Start();
	EXPECT_TRUE(runtime->IsStarted());
	EXPECT_EQ(s_calls, (std::vector<std::string>{"G1 Start", "G2 Start", "P1 Start", "P2 Start"}));
}

TEST_F(PlayerRuntimeTest, TickRunsPlayerPreUpdateThenTheGamePassesThenPlayerUpdate)
{
	sys::Pointer<PlayerRuntime> runtime = createRuntime();
	runtime->Start();
	s_calls.clear();

	runtime->Update(1.0f / 60.0f);
	EXPECT_EQ(s_calls, (std::vector<std::string>{"P1 PreUpdate", "P2 PreUpdate", "G1 PrepareUpdate", "G2 PrepareUpdate", "G1 PreUpdate",
						   "G2 PreUpdate", "G1 Update", "G2 Update", "G1 PostUpdate", "G2 PostUpdate", "P1 Update", "P2 Update"}));

	s_calls.clear();
	runtime->Render(0.5);
	EXPECT_EQ(s_calls, (std::vector<std::string>{"P1 Render", "P2 Render"}));
}

TEST_F(PlayerRuntimeTest, DestructionEndsPlayerSystemsBeforeTheGameAndDestroysThemLast)
{
	sys::Pointer<PlayerRuntime> runtime = createRuntime();
	runtime->Start();
	s_calls.clear();

	runtime.Clear();
	EXPECT_EQ(s_calls, (std::vector<std::string>{"P2 End", "P1 End", "P2 Uninit", "P1 Uninit", "G2 End", "G1 End", "G2 Uninit", "G1 Uninit",
						   "G2 destroyed", "G1 destroyed", "P2 destroyed", "P1 destroyed"}));
}

TEST_F(PlayerRuntimeTest, GameResetAndLoadedStateReachEveryPlayerSystemOnce)
{
	sys::Pointer<PlayerRuntime> runtime = createRuntime();
	runtime->Start();
	s_calls.clear();

	// Game systems are reset last to first; the player game system (first)
	// passes the reset on to the player systems, first to last.
	runtime->GetGameRuntime().Reset();
	EXPECT_EQ(s_calls, (std::vector<std::string>{"G2 Reset", "G1 Reset", "P1 Reset", "P2 Reset"}));

	s_calls.clear();
	PlayerGameSystem::Get(runtime->GetGameRuntime()).PostLoad();
	EXPECT_EQ(s_calls, (std::vector<std::string>{"P1 PostLoad", "P2 PostLoad"}));
}

TEST_F(PlayerRuntimeTest, GameRuntimeWithoutPlayerKeepsItsPlayerSystemOutOfReach)
{
	PlayerWorld& world = PlayerWorld::Get();
	const sys::Pointer<game::GameRuntime> gameRuntime = world.Manager().CreateRuntime(world.Game(), world.Context());
	PlayerGameSystem& system = PlayerGameSystem::Get(*gameRuntime);
	EXPECT_EQ(system.TryGetRuntime(), nullptr);

	// Reset and the end of a load reach no player system.
	s_calls.clear();
	system.Reset();
	system.PostLoad();
	EXPECT_TRUE(s_calls.empty());

	const game::SceneContext scene(&world.Context(), gameRuntime.Get(), nullptr);
	EXPECT_EQ(P1::TryGet(scene), nullptr);
	try
	{
		P1::GetChecked(scene);
		ADD_FAILURE() << "GetChecked found a player system without a player";
	}
	catch (const VLRuntimeError& error)
	{
		EXPECT_STREQ(error.what(), "No game is active when trying to access PlayerSystem '1'.");
	}
	// A scene context without a game runtime finds none either.
	EXPECT_EQ(P1::TryGet(game::SceneContext()), nullptr);
}

TEST_F(PlayerRuntimeTest, SceneContextOfAPlayersGameFindsItsPlayerSystems)
{
	sys::Pointer<PlayerRuntime> runtime = createRuntime();
	const game::SceneContext scene(&PlayerWorld::Get().Context(), &runtime->GetGameRuntime(), nullptr);
	EXPECT_EQ(PlayerGameSystem::Get(runtime->GetGameRuntime()).TryGetRuntime(), runtime.Get());
	EXPECT_EQ(P2::TryGet(scene), &P2::Get(*runtime));
	EXPECT_EQ(&P1::GetChecked(scene), &P1::Get(*runtime));
	EXPECT_EQ(&P1::Get(scene), &P1::Get(*runtime));
}

TEST_F(PlayerRuntimeTest, FailedInitDestroysWhatWasMadeAndPassesTheFailureOn)
{
	s_failInit = true;
	PlayerWorld& world = PlayerWorld::Get();
	EXPECT_THROW((void)world.Registry().CreateRuntime(world.Context(), world.Game()), std::runtime_error);
	// Both player systems and both game systems were destroyed again.
	for (const char* destroyed : {"P1 destroyed", "P2 destroyed", "G1 destroyed", "G2 destroyed"})
		EXPECT_EQ(std::count(s_calls.begin(), s_calls.end(), destroyed), 1) << destroyed;
}

TEST_F(PlayerRuntimeTest, DummyRuntimeCreatesSystemsThatGetNoLifeCycleCalls)
{
	sys::Pointer<PlayerRuntime> runtime = PlayerWorld::Get().Registry().CreateDummyRuntime(PlayerWorld::Get().Context());
	EXPECT_FALSE(runtime->HasGameRuntime());
	ASSERT_EQ(runtime->GetSystems().Size(), 2);
	EXPECT_FALSE(P1::Get(*runtime).Player().IsValid());
	runtime.Clear();
	EXPECT_EQ(s_calls, (std::vector<std::string>{"P2 destroyed", "P1 destroyed"}));
}

TEST_F(PlayerRuntimeTest, ScriptFunctionsTellThePlayerAndQuitTheProcess)
{
	PlayerGameSystem::OnRegister(u"Engine\\Player");
	const auto* running = dynamic_cast<const event::BaseBindRegistryEntry*>(event::Registry::GetEntry(event::GLOBAL_SCOPE, u"IsRunningInPlayer"));
	ASSERT_NE(running, nullptr);
	EXPECT_TRUE(running->IsConst());
	const core::Variable result = event::bind_test::runBound(*running, {});
	const bool* answer = result.ToView().TryGetValue<bool>();
	ASSERT_NE(answer, nullptr);
	EXPECT_TRUE(*answer);

	ASSERT_NE(event::Registry::GetEntry(event::GLOBAL_SCOPE, u"QuitGame"), nullptr);
	// Ends the process at once with exit code 0.
	EXPECT_EXIT(PlayerGameSystem().QuitGame(), ::testing::ExitedWithCode(0), "");
}
