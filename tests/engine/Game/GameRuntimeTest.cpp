#include "engine/Game/GameRuntime.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Game/SceneStorage.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Game/GameTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;

namespace
{
	std::vector<std::string> s_calls;

	// A system that records every call as "<operation> <name>".
	template <char Name>
	class Traced : public GameSystem<Traced<Name>>
	{
	public:
		~Traced() override { record("destroyed"); }

		static BaseGameSystem::Declaration GenerateDeclaration() { return BaseGameSystem::Declaration(std::u16string(1, Name), {}); }
		static void OnRegister(sys::WStringView path) { s_calls.push_back(std::string("OnRegister ") + Name + " " + sys::toUtf8(path)); }

		void Init(const GameContext& context) override
		{
			m_context = context;
			record("Init");
		}
		void Start() override { record("Start"); }
		void Uninit() override { record("Uninit"); }
		void End() override { record("End"); }
		void Reset() override { record("Reset"); }
		void PrepareUpdate(float step) override { record("PrepareUpdate", step); }
		void PreUpdate(float step) override { record("PreUpdate", step); }
		void Update(float step) override { record("Update", step); }
		void PostUpdate(float step) override { record("PostUpdate", step); }

		GameContext m_context;

	private:
		static void record(const char* operation, float step = 0.0f)
		{
			std::string call = std::string(operation) + " " + Name;
			if (step != 0.0f)
				call += " " + std::to_string(step);
			s_calls.push_back(call);
		}
	};

	// C keeps state in save games.
	class SystemC final : public GameSystem<SystemC>, public ISaveStateIO
	{
	public:
		~SystemC() override { s_calls.push_back("destroyed C"); }
		static BaseGameSystem::Declaration GenerateDeclaration() { return BaseGameSystem::Declaration(u"C", {}); }
		void Init(const GameContext&) override { s_calls.push_back("Init C"); }
		void Start() override { s_calls.push_back("Start C"); }
		void Uninit() override { s_calls.push_back("Uninit C"); }
		void End() override { s_calls.push_back("End C"); }
		void Reset() override { s_calls.push_back("Reset C"); }
		void PrepareUpdate(float) override { s_calls.push_back("PrepareUpdate C"); }
		void PreUpdate(float) override { s_calls.push_back("PreUpdate C"); }
		void Update(float) override { s_calls.push_back("Update C"); }
		void PostUpdate(float) override { s_calls.push_back("PostUpdate C"); }
		void Load(const yaml::MapNode&) override {}
		void Save(yaml::MapNode&) const override {}
	};

	class FailingInit final : public GameSystem<FailingInit>
	{
	public:
		~FailingInit() override { s_calls.push_back("destroyed F"); }
		static BaseGameSystem::Declaration GenerateDeclaration() { return BaseGameSystem::Declaration(u"F", {}); }
		void Init(const GameContext&) override { throw std::runtime_error("Init failed"); }
		void Start() override {}
		void Uninit() override { s_calls.push_back("Uninit F"); }
	};

	using Engine = test::game::EngineContext;

	// Systems A, B, C registered in that order, once for the run: their type
	// indices are taken by the registration, so they are 0, 1 and 2 here.
	Engine& abcEngine()
	{
		static Engine engine;
		static const bool registered = []
		{
			Traced<'A'>::Register(engine.context, u"Test\\Game");
			Traced<'B'>::Register(engine.context, u"Test\\Game");
			SystemC::Register(engine.context, u"Test\\Game");
			return true;
		}();
		(void)registered;
		return engine;
	}

	// A game whose configuration folder is its own, which can be written.
	Game makeGame()
	{
		return Game(u"Runtime", file::fromFsPath(test::game::newFolder("Runtime")) + u"\\", true);
	}

	TEST(GameRuntimeTest, RegistrationQueuesScriptBindingAndListsTheSystemsInOrder)
	{
		s_calls.clear();
		Engine& engine = abcEngine();
		core::RegisterStorage::ExecuteRegister();
		// Only the types with an OnRegister queue one (A and B).
		EXPECT_EQ(s_calls, (std::vector<std::string>{"OnRegister A Test\\Game", "OnRegister B Test\\Game"}));

		ASSERT_EQ(engine.gameManager.GetSystemDeclarations().Size(), 3u);
		EXPECT_EQ(engine.gameManager.GetSystemDeclarations()[2]->GetName(), u"C");
		EXPECT_EQ(Traced<'A'>::GetStaticType(), 0u);
		EXPECT_EQ(Traced<'B'>::GetStaticType(), 1u);
		EXPECT_EQ(SystemC::GetStaticType(), 2u);
	}

	TEST(GameRuntimeTest, RunsEveryPassOverAllSystemsBeforeTheNextAndEndsInReverse)
	{
		Engine& engine = abcEngine();
		const Game game = makeGame();
		s_calls.clear();
		{
			sys::Pointer<GameRuntime> runtime = engine.gameManager.CreateRuntime(game, engine.context);
			EXPECT_TRUE(runtime->HasSystems());
			EXPECT_FALSE(runtime->IsStarted());
			EXPECT_EQ(&runtime->GetGame(), &game);
			runtime->Start();
			EXPECT_TRUE(runtime->IsStarted());
			runtime->Update(0.5f);
			runtime->Reset();
		}
		const std::vector<std::string> expected = {
			"Init A", "Init B", "Init C",
			"Start A", "Start B", "Start C",
			"PrepareUpdate A 0.500000", "PrepareUpdate B 0.500000", "PrepareUpdate C",
			"PreUpdate A 0.500000", "PreUpdate B 0.500000", "PreUpdate C",
			"Update A 0.500000", "Update B 0.500000", "Update C",
			"PostUpdate A 0.500000", "PostUpdate B 0.500000", "PostUpdate C",
			"Reset C", "Reset B", "Reset A",
			"End C", "End B", "End A",
			"Uninit C", "Uninit B", "Uninit A",
			"destroyed C", "destroyed B", "destroyed A",
		};
		EXPECT_EQ(s_calls, expected);
	}

	TEST(GameRuntimeTest, NeverStartedRuntimeIsUninitialisedButNotEnded)
	{
		Engine& engine = abcEngine();
		const Game game = makeGame();
		s_calls.clear();
		engine.gameManager.CreateRuntime(game, engine.context);
		EXPECT_EQ(s_calls, (std::vector<std::string>{"Init A", "Init B", "Init C", "Uninit C", "Uninit B", "Uninit A", "destroyed C",
							   "destroyed B", "destroyed A"}));
	}

	TEST(GameRuntimeTest, SystemsAreFoundByTypeIndexThroughEveryContext)
	{
		Engine& engine = abcEngine();
		const Game game = makeGame();
		sys::Pointer<GameRuntime> runtime = engine.gameManager.CreateRuntime(game, engine.context);
		Traced<'B'>& b = Traced<'B'>::Get(*runtime);
		EXPECT_EQ(b.GetDeclaration().GetName(), u"B");
		// Init got the context of this runtime.
		EXPECT_EQ(b.m_context.GetRuntime(), runtime.Get());
		EXPECT_EQ(b.m_context.GetBaseContext(), &engine.context);
		EXPECT_EQ(&Traced<'B'>::Get(b.m_context), &b);
		EXPECT_EQ(Traced<'B'>::GetSafe(b.m_context), &b);

		// A context without the runtime, or a scene context without a scene, gives null.
		EXPECT_EQ(Traced<'B'>::GetSafe(GameContext(&engine.context, nullptr)), nullptr);
		EXPECT_EQ(Traced<'B'>::GetSafe(SceneContext(b.m_context, nullptr)), nullptr);
		Scene scene(u"Start", u"");
		const SceneRuntime sceneRuntime(scene, true);
		EXPECT_EQ(Traced<'B'>::GetSafe(SceneContext(b.m_context, &sceneRuntime)), &b);

		// Only C keeps state in save games.
		EXPECT_EQ(b.GetIO(), nullptr);
		SystemC& c = SystemC::Get(*runtime);
		EXPECT_EQ(c.GetIO(), static_cast<ISaveStateIO*>(&c));
	}

	TEST(GameRuntimeTest, RuntimeWithoutSystemsStillChecksTheConfigurationFolder)
	{
		const Engine engine;
		const Game game = makeGame();
		sys::Pointer<GameRuntime> runtime = engine.gameManager.CreateRuntime(game, engine.context);
		EXPECT_FALSE(runtime->HasSystems());
		runtime->Start();
		EXPECT_TRUE(runtime->IsStarted());
		runtime->Update(1.0f / 60.0f);
		runtime->Reset();
		EXPECT_TRUE(std::filesystem::is_directory(file::toFsPath(game.GetConfigPath())));
	}

	TEST(GameRuntimeTest, FailedConfigurationCheckLeavesTheRuntimeNotStarted)
	{
		Engine& engine = abcEngine();
		// The project folder lies below a file: its "Saved" folder cannot be made.
		const std::filesystem::path blocker = test::game::newFolder("Blocked") / "file";
		test::writeFileBytes(blocker, "in the way");
		const Game game(u"Blocked", file::fromFsPath(blocker) + u"\\", true);
		sys::Pointer<GameRuntime> runtime = engine.gameManager.CreateRuntime(game, engine.context);
		s_calls.clear();
		EXPECT_THROW(runtime->Start(), std::exception);
		EXPECT_FALSE(runtime->IsStarted());
		EXPECT_TRUE(s_calls.empty());
		runtime.Clear();
		// Not started: no End.
		EXPECT_EQ(s_calls, (std::vector<std::string>{"Uninit C", "Uninit B", "Uninit A", "destroyed C", "destroyed B", "destroyed A"}));
	}

	TEST(GameRuntimeTest, FailedInitDestroysTheRuntimeAndPassesTheFailureOn)
	{
		Engine engine;
		engine.gameManager.AddSystem([] { return sys::Pointer<BaseGameSystem>(sys::makePointer<SystemC>()); }, SystemC::GetStaticDeclaration());
		FailingInit::Register(engine.context, u"Test\\Game");
		const Game game = makeGame();
		s_calls.clear();
		EXPECT_THROW(engine.gameManager.CreateRuntime(game, engine.context), std::runtime_error);
		EXPECT_EQ(s_calls, (std::vector<std::string>{"Init C", "Uninit F", "Uninit C", "destroyed F", "destroyed C"}));
	}
}
