// The render view runtime and its passes on the null back end: what renders
// when, in which order, and how a rebuild sets the passes up again.

#include "engine/Core/BaseContext.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Gfx/Camera.h"
#include "engine/Render/RenderPass.h"
#include "engine/Render/RenderViewRuntime.h"
#include "engine/Render/Stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;

namespace
{
	std::vector<std::string>& viewJournal()
	{
		static std::vector<std::string> journal;
		return journal;
	}

	class JournalPass final : public render::RenderPass
	{
	public:
		explicit JournalPass(std::string name) : RenderPass(0), m_name(std::move(name)) {}

		void SetScene(const game::SceneContext& scene) override
		{
			viewJournal().push_back(m_name + (scene.IsValid() ? ".SetScene" : ".SetScene(invalid)"));
		}
		void Update(float) override { viewJournal().push_back(m_name + ".Update"); }
		void Resize(math::Vector2<int> size) override
		{
			RenderPass::Resize(size);
			viewJournal().push_back(m_name + ".Resize");
		}
		bool HasCamera2D() const { return GetCamera2D() != nullptr; }

	private:
		void SetView(render::BaseRenderView&) override { viewJournal().push_back(m_name + ".SetView"); }
		void OnRender(double) const override { viewJournal().push_back(m_name + ".Render"); }
		void OnSetup() override { viewJournal().push_back(m_name + ".Setup"); }

		std::string m_name;
	};

	class JournalView final : public render::RenderViewRuntime
	{
	public:
		std::uint16_t GetCBufferSize() const override { return 0; }

	private:
		void OnSceneChanged(const game::SceneContext&) override { viewJournal().push_back("View.SceneChanged"); }
		void OnResize(math::Vector2<int>) override { viewJournal().push_back("View.Resize"); }
		void OnUpdate(float) override { viewJournal().push_back("View.Update"); }
		void OnRefreshed() override { viewJournal().push_back("View.Refreshed"); }
		void OnPostRefreshed() override { viewJournal().push_back("View.PostRefreshed"); }
		void OnRenderView(double) override { viewJournal().push_back("View.RenderView"); }
	};

	// A valid scene context over a game and a scene runtime of their own.
	struct ViewScene
	{
		core::BaseContext engine;
		game::Game game{u"Orsolund"};
		game::GameRuntime runtime{game};
		game::Scene scene{u"Town", u""};
		game::SceneRuntime sceneRuntime{scene, true};
		game::SceneContext context{&engine, &runtime, &sceneRuntime};
	};

	std::vector<std::string> takeViewJournal()
	{
		std::vector<std::string> journal = std::move(viewJournal());
		viewJournal().clear();
		return journal;
	}
}

TEST(RenderViewRuntimeTest, PassesRenderAroundTheViewOnlyWithCameraAndScene)
{
	ViewScene scene;
	JournalView view;
	auto first = sys::makePointer<JournalPass>("First");
	auto last = sys::makePointer<JournalPass>("Last");
	const JournalPass& firstPass = *first;
	view.AddPass(std::move(last), false, true);
	view.AddPass(std::move(first), true, false);
	EXPECT_EQ(takeViewJournal(), (std::vector<std::string>{"Last.SetView", "Last.Setup", "Last.SetScene(invalid)", "First.SetView",
									 "First.Setup", "First.SetScene(invalid)"}));
	EXPECT_FALSE(firstPass.GetStage()->IsSorted());

	// Neither a camera nor a scene yet, then a camera without a scene.
	view.Render(0.5);
	gfx::Camera2D camera;
	view.SetCamera(&camera);
	view.Render(0.5);
	EXPECT_TRUE(takeViewJournal().empty());
	EXPECT_TRUE(firstPass.HasCamera2D());

	view.SetScene(scene.context);
	view.Render(0.5);
	EXPECT_EQ(takeViewJournal(), (std::vector<std::string>{"Last.SetScene", "First.SetScene", "View.SceneChanged", "View.RenderView",
									 "First.Render", "Last.Render"}));
	EXPECT_EQ(firstPass.GetStage()->GetNumSubmissions(), 1u);
}

TEST(RenderViewRuntimeTest, AnInvalidSceneKeepsTheEngineContext)
{
	ViewScene scene;
	JournalView view;
	view.SetScene(scene.context);
	EXPECT_TRUE(view.IsValid());
	view.SetScene(game::SceneContext());
	EXPECT_FALSE(view.IsValid());
	EXPECT_EQ(view.GetContext(), &scene.engine);
	EXPECT_EQ(view.GetScene().GetSceneRuntime(), nullptr);
	takeViewJournal();
}

TEST(RenderViewRuntimeTest, ARebuildSetsThePassesUpAgainBeforeTheUpdate)
{
	ViewScene scene;
	JournalView view;
	view.SetScene(scene.context);
	auto pass = sys::makePointer<JournalPass>("Pass");
	const JournalPass& added = *pass;
	view.AddPass(std::move(pass), false, true);
	const render::Stage* firstStage = added.GetStage();
	takeViewJournal();

	view.Update(0.1f);
	EXPECT_EQ(takeViewJournal(), (std::vector<std::string>{"View.Update", "Pass.Update"}));

	view.OnDirty();
	view.Update(0.1f);
	EXPECT_EQ(takeViewJournal(), (std::vector<std::string>{"View.Refreshed", "Pass.SetView", "Pass.Setup", "Pass.SetScene",
									 "View.SceneChanged", "View.PostRefreshed", "View.Update", "Pass.Update"}));
	EXPECT_NE(added.GetStage(), firstStage);
	EXPECT_FALSE(view.IsDirty());
}

TEST(RenderViewRuntimeTest, ResizeReachesThePassesFirstAndChecksForAChange)
{
	JournalView view;
	auto pass = sys::makePointer<JournalPass>("Pass");
	const JournalPass& added = *pass;
	view.AddPass(std::move(pass), false, true);
	takeViewJournal();

	view.CheckResize({640, 360});
	view.CheckResize({640, 360});
	view.CheckResize({0, 360});
	EXPECT_EQ(takeViewJournal(), (std::vector<std::string>{"Pass.Resize", "View.Resize"}));
	EXPECT_EQ(view.GetSize(), (math::Vector2<int>{640, 360}));
	EXPECT_EQ(added.GetStage()->GetViewport(), (math::Vector2<int>{640, 360}));

	// A pass the view does not hold changes nothing; a held one goes.
	JournalPass stranger("Stranger");
	view.RemovePass(stranger);
	view.CheckResize({320, 180});
	view.RemovePass(added);
	view.CheckResize({640, 360});
	EXPECT_EQ(takeViewJournal(), (std::vector<std::string>{"Pass.Resize", "View.Resize", "View.Resize"}));
}
