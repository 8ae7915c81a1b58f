// The scene functions that scripts call, run as compiled scripts on a
// running game: requests and how long their calls keep the script waiting,
// the layer functions and their checks, and the queries.

#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneLayer.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Game/SceneStackTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	using namespace vl;
	using namespace vl::game;
	using vl::test::game::SceneGame;

	class SceneScriptFunctionsTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			if (!event::Registry::GetEntry(event::GLOBAL_SCOPE, u"PushScene"))
				SceneGameSystem::OnRegister(u"Engine\\Game");
		}

		SceneScriptFunctionsTest()
		{
			m_game.m_pSceneSettings->AddGlobalLayer(u"Night");
			m_night = m_game.m_pSceneSettings->GetGlobalLayer(0);
			m_game.Layer(m_town, u"Lamps").SetGlobalLayer(m_night);
		}

		static const event::RegistryEntry& Entry(const char16_t* name)
		{
			const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
			if (!entry)
				throw std::runtime_error("no entry " + sys::toUtf8(name));
			return *entry;
		}

		template <class T>
		static core::Variable Object(T* object)
		{
			return core::Variable(core::ConstVariableView(&object, core::typeIdOf<T*>()));
		}

		// A script calling the node with the node's blocking option.
		std::unique_ptr<event::bind_test::BoundRun> Run(const char16_t* name, std::vector<core::Variable> inputs, bool blocking = true)
		{
			m_data.m_isBlocking = blocking;
			return std::make_unique<event::bind_test::BoundRun>(Entry(name), std::move(inputs), &m_context, event::RuntimeCommand::Flags{}, &m_data);
		}

		// The script error of a run, empty when it finished.
		static std::string ErrorOf(event::bind_test::BoundRun& run)
		{
			try
			{
				run.Start(0.0f, true);
			}
			catch (const std::exception& error)
			{
				return error.what();
			}
			return {};
		}

		SceneGame m_game;
		SceneGameSystem& m_scenes = *m_game.m_pScenes;
		Scene& m_town = m_game.AddScene(0x10, u"Town", {u"Water", u"Lamps"});
		Scene& m_cave = m_game.AddScene(0x20, u"Cave");
		GlobalLayer* m_night = nullptr;
		const SceneContext m_context{GameContext(&m_game.m_engine.context, m_game.m_pRuntime.Get()), nullptr};
		event::BlockingCommandData m_data;
	};

	TEST_F(SceneScriptFunctionsTest, DeclarationsNameTheirInputsOutputsAndDefaults)
	{
		struct Row
		{
			const char16_t* name;
			std::vector<std::string> inputs;
			std::vector<std::string> outputs;
		};
		const std::vector<Row> rows = {
			{u"ActivateSceneLayer", {"layer", "active"}, {}},
			{u"ToggleSceneLayer", {"layer"}, {}},
			{u"ActivateGlobalLayer", {"layer", "active"}, {}},
			{u"ActivateScene", {"scene"}, {}},
			{u"ReloadActiveScene", {}, {}},
			{u"PushScene", {"scene"}, {}},
			{u"PopScene", {}, {}},
			{u"ResetGame", {}, {}},
			{u"GetActiveScene", {}, {"scene"}},
			{u"HasSceneOnStack", {}, {""}},
			{u"IsSceneLayerActive", {"layer"}, {"active"}},
			{u"IsGlobalLayerActive", {"layer"}, {"active"}},
			{u"IsSceneAvailable", {"scene"}, {"available"}},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(sys::toUtf8(row.name));
			const event::Declaration& declaration = Entry(row.name).GetDeclaration();
			std::vector<std::string> inputs, outputs;
			for (const event::AttributeDeclaration& attribute : declaration.GetAttributes())
				inputs.push_back(sys::toUtf8(attribute.GetName()));
			for (const event::ReturnDeclaration& returned : declaration.GetReturn())
				outputs.push_back(sys::toUtf8(returned.GetName()));
			EXPECT_EQ(inputs, row.inputs);
			if (!row.outputs.empty() && !row.outputs[0].empty())
				EXPECT_EQ(outputs, row.outputs);
			else
				EXPECT_EQ(outputs.size(), row.outputs.size());
		}
		EXPECT_EQ(Entry(u"ActivateSceneLayer").GetDeclaration().GetAttributes()[1].GetDefault(), core::Variable::FromValue(true));
		// The blocking option decides per node whether the call can wait; PopScene always can.
		EXPECT_EQ(Entry(u"PushScene").CreateData()->GetDynamicType(), event::BlockingCommandData::GetStaticType());
		m_data.m_isBlocking = false;
		EXPECT_FALSE(Entry(u"PushScene").CanYield({&m_data, 1}));
		m_data.m_isBlocking = true;
		EXPECT_TRUE(Entry(u"PushScene").CanYield({&m_data, 1}));
		EXPECT_TRUE(Entry(u"PopScene").CanYield({nullptr, 1}));
	}

	TEST_F(SceneScriptFunctionsTest, ActivatingTheActiveSceneMakesNoRequestAndDoesNotWait)
	{
		m_scenes.ActivateAndStart(m_town);
		auto run = Run(u"ActivateScene", {Object(&m_town)});
		EXPECT_FALSE(run->Start(0.0f, true));
		EXPECT_FALSE(m_scenes.IsTransitioning());

		// Another scene: the blocking call waits for the tick that carries the request out.
		auto other = Run(u"ActivateScene", {Object(&m_cave)});
		EXPECT_TRUE(other->Start(0.0f, true));
		m_game.Tick();
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_cave);
		other->Resume(0.0f);
		EXPECT_FALSE(other->IsWaiting());
	}

	TEST_F(SceneScriptFunctionsTest, BlockingPushWaitsUntilThePushedSceneIsPoppedAgain)
	{
		m_scenes.ActivateAndStart(m_town);
		auto push = Run(u"PushScene", {Object(&m_cave)});
		EXPECT_TRUE(push->Start(0.0f, true));
		m_game.Tick();
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_cave);
		push->Resume(0.0f);
		EXPECT_TRUE(push->IsWaiting()) << "the pushed scene still runs";

		// PopScene always waits, even for a pop that the next tick carries out.
		auto pop = Run(u"PopScene", {});
		EXPECT_TRUE(pop->Start(0.0f, true));
		m_game.Tick();
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_town);
		pop->Resume(0.0f);
		EXPECT_FALSE(pop->IsWaiting());
		push->Resume(0.0f);
		EXPECT_FALSE(push->IsWaiting());
	}

	TEST_F(SceneScriptFunctionsTest, NonBlockingPushGoesOnAtOnceAndStillPushes)
	{
		m_scenes.ActivateAndStart(m_town);
		auto push = Run(u"PushScene", {Object(&m_cave)}, false);
		EXPECT_FALSE(push->Start(0.0f, true));
		EXPECT_TRUE(m_scenes.IsTransitioning());
		m_game.Tick();
		EXPECT_EQ(m_scenes.GetActiveScene(), &m_cave);
		EXPECT_TRUE(m_scenes.HasSceneOnStack());
	}

	TEST_F(SceneScriptFunctionsTest, ErrorsOfTheCallsAreScriptErrors)
	{
		// No active scene to reload: no request.
		auto reload = Run(u"ReloadActiveScene", {});
		EXPECT_NE(ErrorOf(*reload).find("No scene is currently active."), std::string::npos);
		EXPECT_FALSE(m_scenes.IsTransitioning());

		auto push = Run(u"PushScene", {Object<Scene>(nullptr)});
		EXPECT_NE(ErrorOf(*push).find("The scene given to a scene function was null."), std::string::npos);
		EXPECT_FALSE(m_scenes.IsTransitioning());
	}

	TEST_F(SceneScriptFunctionsTest, ConstantLayerOfAGlobalLayerIsACompileErrorAndARunTimeError)
	{
		m_scenes.ActivateAndStart(m_town);
		SceneLayer& lamps = m_game.Layer(m_town, u"Lamps");
		event::bind_test::BoundRun run(Entry(u"ActivateSceneLayer"), {Object(&lamps), core::Variable::FromValue(true)}, &m_context);
		std::vector<std::string> texts;
		run.Unit().unitRecord.messages.SetCallback(&texts, [](void* user, const event::CompilerMessage& message) {
			static_cast<std::vector<std::string>*>(user)->push_back(sys::narrowString(message.GetText()));
		});
		run.Compile();
		ASSERT_EQ(texts.size(), 1u);
		const std::string expected = "Cannot activate SceneLayer '" + sys::toUtf8(lamps.MakeDisplayString()) + "', as it is attached to a global layer.";
		EXPECT_NE(texts[0].find("Invalid attribute value: " + expected + " (at 0-slot"), std::string::npos) << texts[0];
		std::string error;
		try
		{
			run.Start(0.0f);
		}
		catch (const std::exception& raised)
		{
			error = raised.what();
		}
		EXPECT_NE(error.find("cannot be activated, as its global"), std::string::npos) << error;
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(lamps));

		// A layer of its own is switched, toggled and asked about.
		SceneLayer& water = m_game.Layer(m_town, u"Water");
		event::bind_test::runBound(Entry(u"ActivateSceneLayer"), {Object(&water), core::Variable::FromValue(true)}, &m_context);
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(water));
		EXPECT_EQ(event::bind_test::runBound(Entry(u"IsSceneLayerActive"), {Object(&water)}, &m_context), core::Variable::FromValue(true));
		event::bind_test::runBound(Entry(u"ToggleSceneLayer"), {Object(&water)}, &m_context);
		EXPECT_FALSE(m_scenes.IsSceneLayerActive(water));
		event::bind_test::runBound(Entry(u"ActivateGlobalLayer"), {Object(m_night), core::Variable::FromValue(true)}, &m_context);
		EXPECT_EQ(event::bind_test::runBound(Entry(u"IsGlobalLayerActive"), {Object(m_night)}, &m_context), core::Variable::FromValue(true));
		EXPECT_TRUE(m_scenes.IsSceneLayerActive(lamps)) << "switched with its global layer";
	}

	TEST_F(SceneScriptFunctionsTest, QueriesAnswerFromTheSceneGameSystem)
	{
		m_scenes.ActivateAndStart(m_town);
		EXPECT_EQ(event::bind_test::runBound(Entry(u"GetActiveScene"), {}, &m_context), Object(&m_town));
		EXPECT_EQ(event::bind_test::runBound(Entry(u"HasSceneOnStack"), {}, &m_context), core::Variable::FromValue(false));
		EXPECT_EQ(event::bind_test::runBound(Entry(u"IsSceneAvailable"), {Object(&m_cave)}, &m_context),
			core::Variable::FromValue(m_cave.IsPreLoaded()));
	}
}
