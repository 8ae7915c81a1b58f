// Entity render views over a running scene's world: the world views they
// own, the passes that hear of them, and the order of the per-frame work.

#include "engine/Entity/Runtime/EntityRenderPass.h"
#include "engine/Entity/Runtime/EntityRenderView.h"
#include "engine/Entity/Runtime/RenderSystem.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Entity/Runtime/SystemManager.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/Gfx/Camera.h"
#include "engine/Render/Stage.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;

namespace
{
	std::vector<std::string>& viewWorkJournal()
	{
		static std::vector<std::string> journal;
		return journal;
	}

	std::vector<std::string> takeViewWork()
	{
		std::vector<std::string> journal = std::move(viewWorkJournal());
		viewWorkJournal().clear();
		return journal;
	}

	void recordViewWork(std::string entry) { viewWorkJournal().push_back(std::move(entry)); }

	// The render data type of the suite's view tests, drawn by ViewDrawer.
	struct ViewMarks;

	class ViewDrawer final : public ecs::RenderSystem<ViewMarks, ViewDrawer>
	{
	public:
		void SetPassStage(std::uint8_t pass, render::Stage* stage) override
		{
			recordViewWork("Drawer.Stage " + std::to_string(pass) + (stage ? "" : " none"));
		}
		void Refresh() override { recordViewWork("Drawer.Refresh"); }
		void PrepareFrame(double, const gfx::Camera&) override { recordViewWork("Drawer.PrepareFrame"); }
		void Update(float) override { recordViewWork("Drawer.Update"); }
		void OnResizeView(math::Vector2<int> size) override
		{
			recordViewWork("Drawer.Resize " + std::to_string(size.x) + "x" + std::to_string(size.y));
		}
	};

	std::uint8_t viewMarksType()
	{
		// Registered on first use: world views made before simply lack the type.
		static const std::uint8_t type = []
		{
			ViewDrawer::Register();
			return ViewDrawer::GetStaticDataType();
		}();
		return type;
	}

	class JournalEntityView final : public ecs::EntityRenderView
	{
	public:
		std::uint16_t GetCBufferSize() const override { return 0; }

	private:
		void OnUpdateEntities(float) override { recordViewWork("View.UpdateEntities"); }
		void OnPrepareFrame(double) override { recordViewWork("View.PrepareFrame"); }
		void OnViewChanged(ecs::WorldView* view) override { recordViewWork(view ? "View.Changed" : "View.Changed none"); }
	};

	class JournalEntityPass final : public ecs::EntityRenderPass<ViewMarks>
	{
	public:
		// With `list`, as concrete passes do, the pass is set to pass id 0.
		JournalEntityPass(std::string name, bool list) : EntityRenderPass(0), m_name(std::move(name))
		{
			if (list)
				SetPass(viewMarksType(), 0);
		}
		bool HasWorldView() const { return GetWorldView() != nullptr; }

	private:
		void OnChangeView(ecs::WorldView* view) override { recordViewWork(m_name + (view ? ".View" : ".View none")); }
		void OnRenderEntities(double) const override { recordViewWork(m_name + ".Draw"); }

		std::string m_name;
	};

	// Counts the world views it is told of; the last one is kept.
	struct ViewListener
	{
		int calls = 0;
		ecs::WorldView* last = nullptr;
		void Tell(ecs::WorldView* view)
		{
			++calls;
			last = view;
		}
	};

	const char* const VIEW_WORLD_TEXT = R"(World:
    UID: 2
    Entities:
        - UID: 0
          Name: Well
        - UID: 1
          Name: Gate
)";

	// A running scene with two entities.
	class EntityViewScene
	{
	public:
		EntityViewScene()
		{
			(void)viewMarksType();
			game.Enter(game.AddScene(0x51, u"Yard", VIEW_WORLD_TEXT));
			takeViewWork();
		}
		const game::SceneContext& Context() const { return game.Runtime().GetContext(); }

		test::ecs::EntityGame game;
	};
}

TEST(EntityRenderViewTest, ActionsHearOfTheCurrentWorldViewAtOnceAndAreKeptOnce)
{
	EntityViewScene scene;
	JournalEntityView view;
	ViewListener listener;
	const ecs::EntityRenderView::NotifyAction tell = core::bind<&ViewListener::Tell>(&listener);
	view.RegisterNotifyView(tell);
	EXPECT_EQ(listener.calls, 1);
	EXPECT_EQ(listener.last, nullptr);
	view.RegisterNotifyView(tell);
	EXPECT_EQ(listener.calls, 2);

	view.SetScene(scene.Context());
	EXPECT_EQ(listener.calls, 3);
	EXPECT_NE(listener.last, nullptr);
	EXPECT_EQ(view.GetWorld(), &scene.game.World());
}

TEST(EntityRenderViewTest, AnInvalidSceneTakesTheWorldViewFromEveryPass)
{
	EntityViewScene scene;
	JournalEntityView view;
	view.CheckResize({640, 360});
	auto pass = sys::makePointer<JournalEntityPass>("Pass", true);
	const JournalEntityPass& added = *pass;
	view.AddPass(std::move(pass), false, true);
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"Pass.View none"}));

	view.SetScene(scene.Context());
	// The new view is sized before anyone hears of it.
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"Drawer.Resize 640x360", "View.Changed", "Drawer.Stage 0", "Pass.View"}));

	view.SetScene(game::SceneContext());
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"View.Changed none", "Pass.View none"}));
	EXPECT_EQ(view.GetWorld(), nullptr);
	EXPECT_FALSE(added.HasWorldView());
	added.Render(0.5);
	EXPECT_TRUE(takeViewWork().empty());
	EXPECT_EQ(added.GetStage()->GetNumSubmissions(), 1u);
}

TEST(EntityRenderViewTest, PassListsReachTheirRenderSystemsOnlyWithAWorldView)
{
	EntityViewScene scene;
	JournalEntityView view;
	view.SetScene(scene.Context());
	takeViewWork();

	// A pass whose list was never set hands its stage to no render system.
	auto unset = sys::makePointer<JournalEntityPass>("Unset", false);
	JournalEntityPass& unsetPass = *unset;
	view.AddPass(std::move(unset), false, true);
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"Unset.View"}));

	// With a world view a new list is staged at once.
	unsetPass.SetPass(viewMarksType(), 3);
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"Drawer.Stage 3"}));

	// Without one the values are only kept, and used when a view arrives.
	view.SetScene(game::SceneContext());
	takeViewWork();
	unsetPass.SetPass(viewMarksType(), 5);
	EXPECT_TRUE(takeViewWork().empty());
	view.SetScene(scene.Context());
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"Drawer.Resize 0x0", "View.Changed", "Drawer.Stage 5", "Unset.View"}));
	EXPECT_EQ(unsetPass.GetPassId(), 5);
}

TEST(EntityRenderViewTest, ARefreshTellsOnlyThePassesThatRegisteredAgain)
{
	EntityViewScene scene;
	JournalEntityView view;
	view.SetScene(scene.Context());
	auto pass = sys::makePointer<JournalEntityPass>("Kept", true);
	view.AddPass(std::move(pass), false, true);
	// Set up for the view once, but not one of its passes.
	JournalEntityPass stray("Stray", true);
	stray.SetupStage(view, true);
	takeViewWork();

	view.OnDirty();
	view.Update(0.25f);
	// The kept pass registers again and hears of the old view, then of the new one; the stray one hears of neither.
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"Drawer.Stage 0", "Kept.View", "Drawer.Resize 0x0", "View.Changed", "Drawer.Stage 0",
									 "Kept.View", "Drawer.Refresh", "Drawer.Update", "View.UpdateEntities"}));
}

TEST(EntityRenderViewTest, WithoutAWorldViewTheRenderSystemsAreLeftAlone)
{
	takeViewWork();
	JournalEntityView view;
	view.CheckResize({320, 200});
	view.Update(0.25f);
	view.OnDirty();
	view.Update(0.25f);
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"View.UpdateEntities", "View.Changed none", "View.UpdateEntities"}));
	EXPECT_EQ(view.GetWorld(), nullptr);
}

TEST(EntityRenderViewTest, RenderSystemsPrepareBeforeTheViewAndThePassesDraw)
{
	EntityViewScene scene;
	JournalEntityView view;
	gfx::Camera2D camera;
	view.SetCamera(&camera);
	view.SetScene(scene.Context());
	auto pass = sys::makePointer<JournalEntityPass>("Pass", true);
	const JournalEntityPass& added = *pass;
	view.AddPass(std::move(pass), false, true);
	takeViewWork();

	view.Update(0.25f);
	view.Render(0.5);
	EXPECT_EQ(takeViewWork(), (std::vector<std::string>{"Drawer.Update", "View.UpdateEntities", "Drawer.PrepareFrame", "View.PrepareFrame",
									 "Pass.Draw"}));
	EXPECT_EQ(added.GetStage()->GetNumSubmissions(), 1u);
}
