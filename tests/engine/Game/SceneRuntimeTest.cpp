#include "engine/Game/SceneRuntime.h"

#include "engine/Game/Game.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneSystem.h"
#include "sdk/System/Exception.h"
#include "tests/engine/Game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::game;

namespace
{
	std::vector<std::string> s_calls;

	// Records every call as "<name>.<operation>".
	template <char Name>
	class Traced : public SceneSystem<Traced<Name>>
	{
	public:
		static BaseSceneSystem::Declaration GenerateDeclaration() { return BaseSceneSystem::Declaration(std::u16string(1, Name), {}); }

		~Traced() override { Record("deleted"); }
		void Init(const SceneContext& context) override
		{
			m_pContext = &context;
			Record("Init");
		}
		void PreStart() override { Record("PreStart"); }
		void PrepareStart() override { Record("PrepareStart"); }
		void Start() override { Record("Start"); }
		void Uninit() override { Record("Uninit"); }
		void End() override { Record("End"); }
		void FinishEnd() override { Record("FinishEnd"); }
		void PostEnd() override { Record("PostEnd"); }
		void OnEnable(bool starting) override { Record(starting ? "OnEnable(true)" : "OnEnable(false)"); }
		void OnDisable(bool ending) override { Record(ending ? "OnDisable(true)" : "OnDisable(false)"); }
		void PrepareUpdate(float) override { Record("PrepareUpdate"); }
		void PreUpdate(float) override { Record("PreUpdate"); }
		void Update(float timeStep) override { Record(timeStep == 0.5f ? "Update" : "Update with another step"); }
		void PostUpdate(float) override { Record("PostUpdate"); }
		void OnLayersChanged(BaseSceneSystem::LayerChanges layers) override { Record(("OnLayersChanged " + std::to_string(layers.Size())).c_str()); }

		const SceneContext* m_pContext = nullptr;

	private:
		void Record(const char* operation) { s_calls.push_back(std::string(1, Name) + "." + operation); }
	};
	using A = Traced<'A'>;
	using B = Traced<'B'>;

	// Keeps state in save games; its start throws once asked to.
	class C final : public SceneSystem<C>, public ISaveStateIO
	{
	public:
		static Declaration GenerateDeclaration() { return Declaration(u"C", {}); }

		~C() override { s_calls.push_back("C.deleted"); }
		void Init(const SceneContext&) override { s_calls.push_back("C.Init"); }
		void PreStart() override { s_calls.push_back("C.PreStart"); }
		void PrepareStart() override { s_calls.push_back("C.PrepareStart"); }
		void Start() override
		{
			if (s_failStart)
				throw std::runtime_error("start failed");
			s_calls.push_back("C.Start");
		}
		void Uninit() override { s_calls.push_back("C.Uninit"); }
		void End() override { s_calls.push_back("C.End"); }
		void FinishEnd() override { s_calls.push_back("C.FinishEnd"); }
		void PostEnd() override { s_calls.push_back("C.PostEnd"); }
		void OnEnable(bool starting) override { s_calls.push_back(starting ? "C.OnEnable(true)" : "C.OnEnable(false)"); }
		void OnDisable(bool ending) override { s_calls.push_back(ending ? "C.OnDisable(true)" : "C.OnDisable(false)"); }
		void Load(const yaml::MapNode&) override {}
		void Save(yaml::MapNode&) const override {}

		static inline bool s_failStart = false;
	};

	std::vector<std::string> calls(std::initializer_list<const char*> operations, const char* order = "ABC")
	{
		std::vector<std::string> result;
		for (const char* operation : operations)
			for (const char* name = order; *name; ++name)
				result.push_back(std::string(1, *name) + "." + operation);
		return result;
	}

	std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts)
	{
		std::vector<std::string> result;
		for (const std::vector<std::string>& part : parts)
			result.insert(result.end(), part.begin(), part.end());
		return result;
	}

	// The three systems registered in the same order in every manager, so
	// that their type indices are their positions in every runtime.
	class SceneRuntimeTest : public ::testing::Test
	{
	protected:
		SceneRuntimeTest()
		{
			A::Register(m_engine.sceneManager, u"Test");
			B::Register(m_engine.context, u"Test");
			C::Register(m_engine.sceneManager, u"Test");
			s_calls.clear();
			C::s_failStart = false;
		}

		sys::Pointer<SceneRuntime> Create() { return m_engine.sceneManager.CreateSceneRuntime(m_scene, m_context, true); }

		test::game::EngineContext m_engine;
		const Game m_game{u"Scenes"};
		const GameRuntime m_gameRuntime{m_game};
		const GameContext m_context{&m_engine.context, &m_gameRuntime};
		Scene m_scene{u"Town", u""};
	};

	TEST_F(SceneRuntimeTest, StartTicksAndDestructionCallThePhasesInOrder)
	{
		sys::Pointer<SceneRuntime> runtime = Create();
		EXPECT_EQ(s_calls, calls({"Init"}));
		s_calls.clear();

		runtime->Start();
		runtime->Enable(true);
		EXPECT_TRUE(runtime->IsStarted());
		EXPECT_TRUE(runtime->IsEnabled());
		EXPECT_EQ(s_calls, calls({"PreStart", "PrepareStart", "Start", "OnEnable(true)"}));
		s_calls.clear();

		// Each tick pass goes over every system before the next (C keeps the base's).
		runtime->PrepareUpdate(0.5f);
		runtime->PreUpdate(0.5f);
		runtime->Update(0.5f);
		runtime->PostUpdate(0.5f);
		EXPECT_EQ(s_calls, calls({"PrepareUpdate", "PreUpdate", "Update", "PostUpdate"}, "AB"));
		s_calls.clear();

		runtime->Disable(false);
		runtime->Enable(false);
		EXPECT_EQ(s_calls, concat({calls({"OnDisable(false)"}, "CBA"), calls({"OnEnable(false)"})}));
		s_calls.clear();

		runtime.Clear();
		EXPECT_EQ(s_calls, calls({"OnDisable(true)", "End", "FinishEnd", "PostEnd", "Uninit", "deleted"}, "CBA"));
	}

	TEST_F(SceneRuntimeTest, DestructionOnlyUndoesThePhasesThatRan)
	{
		// Never started: only Uninit.
		Create().Clear();
		EXPECT_EQ(s_calls, concat({calls({"Init"}), calls({"Uninit", "deleted"}, "CBA")}));

		// Started but disabled: no OnDisable.
		s_calls.clear();
		sys::Pointer<SceneRuntime> runtime = Create();
		runtime->Start();
		runtime->Enable(true);
		runtime->Disable(false);
		s_calls.clear();
		runtime.Clear();
		EXPECT_EQ(s_calls, calls({"End", "FinishEnd", "PostEnd", "Uninit", "deleted"}, "CBA"));

		// Only pre-started (a save state being loaded): PostEnd, no End.
		s_calls.clear();
		runtime = Create();
		runtime->StartPre();
		s_calls.clear();
		runtime.Clear();
		EXPECT_EQ(s_calls, calls({"PostEnd", "Uninit", "deleted"}, "CBA"));
	}

	TEST_F(SceneRuntimeTest, FailedStartLeavesTheRuntimeNotStarted)
	{
		sys::Pointer<SceneRuntime> runtime = Create();
		C::s_failStart = true;
		EXPECT_THROW(runtime->Start(), std::runtime_error);
		EXPECT_TRUE(runtime->IsPreStarted());
		EXPECT_FALSE(runtime->IsStarted());
		s_calls.clear();
		runtime.Clear();
		EXPECT_EQ(s_calls, calls({"PostEnd", "Uninit", "deleted"}, "CBA"));
	}

	TEST_F(SceneRuntimeTest, TypedLookupsFindTheSystemAtItsRegistrationPosition)
	{
		const sys::Pointer<SceneRuntime> runtime = Create();
		ASSERT_EQ(runtime->GetSystems().Size(), 3u);
		EXPECT_EQ(&C::Get(*runtime), runtime->GetSystems()[2].Get());
		EXPECT_EQ(&A::Get(*runtime), runtime->GetSystems()[0].Get());
		EXPECT_EQ(m_engine.sceneManager.GetSystemDeclarations()[2]->GetName(), u"C");
		EXPECT_EQ(C::Get(*runtime).GetIO(), static_cast<ISaveStateIO*>(&C::Get(*runtime)));
		EXPECT_EQ(A::Get(*runtime).GetIO(), nullptr);

		// Every system was initialised with a valid context of this runtime.
		const SceneContext& context = *A::Get(*runtime).m_pContext;
		EXPECT_TRUE(context.IsValid());
		EXPECT_EQ(&B::Get(context), &B::Get(*runtime));
		EXPECT_EQ(&B::GetChecked(context), &B::Get(*runtime));
		EXPECT_EQ(B::GetSafe(context), &B::Get(*runtime));
		EXPECT_TRUE(runtime->IsScene(m_scene));
		EXPECT_TRUE(runtime->IsPrimary());

		const SceneContext noScene(m_context, nullptr);
		EXPECT_EQ(B::GetSafe(noScene), nullptr);
		try
		{
			(void)B::GetChecked(noScene);
			FAIL() << "no exception";
		}
		catch (const VLRuntimeError& error)
		{
			EXPECT_STREQ(error.what(), "No scene is currently loaded, when trying to access SceneSystem 'B'.");
		}
	}

	TEST_F(SceneRuntimeTest, LayerChangesReachEverySystemInOrder)
	{
		const sys::Pointer<SceneRuntime> runtime = Create();
		s_calls.clear();
		const BaseSceneSystem::LayerChange changes[] = {{nullptr, true}, {nullptr, false}};
		runtime->OnLayersChanged(BaseSceneSystem::LayerChanges(changes, 2));
		EXPECT_EQ(s_calls, calls({"OnLayersChanged 2"}, "AB"));
	}
}
