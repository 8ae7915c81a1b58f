#include "engine/Game/GameExtention.h"

#include "engine/Core/BaseContext.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/GameRuntime.h"
#include "tests/engine/Game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace vl;
using namespace vl::game;

namespace
{
	std::vector<std::string> s_events;

	// An extension type that records its hooks; Pre tells whether it is
	// registered for the pre-construction pass.
	template <char Name>
	class Recorded final : public GameExtention<Recorded<Name>>
	{
	public:
		Recorded() = default;
		~Recorded() override { s_events.push_back(std::string("destroyed ") + Name); }

		static GameExtentionDeclaration GenerateDeclaration() { return GameExtentionDeclaration(std::u16string(1, Name), {}, false); }

		void OnNew() override {}
		void OnLoad(sys::StringView) override {}
		void OnLoadBinary(file::InFileStream&) override {}
		void OnUnload() override { s_events.push_back(std::string("unload ") + Name); }
		std::string OnSave() const override { return {}; }
		void OnSaveBinary(file::OutFileStream&, core::BuildTarget) const override {}
	};

	// Built from the engine context when its constructor takes one.
	class WithContext final : public GameAttributeExtention<WithContext>
	{
	public:
		explicit WithContext(const core::BaseContext& context) : m_pContext(&context) {}
		static GameExtentionDeclaration GenerateDeclaration() { return GameExtentionDeclaration(u"WithContext", {}, false); }
		const core::BaseContext* m_pContext;
	};

	// Counts how often its declaration is generated.
	class Counted final : public GameAttributeExtention<Counted>
	{
	public:
		static inline std::atomic<int> s_generated = 0;
		static GameExtentionDeclaration GenerateDeclaration()
		{
			++s_generated;
			// Widen the window in which other threads ask at the same time.
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			return GameExtentionDeclaration(u"Counted", {}, false);
		}
	};

	TEST(GameExtentionTest, ProjectHoldsOneExtentionPerRegisteredTypeAtItsTypeIndex)
	{
		test::game::EngineContext engine;
		const core::BaseContext& context = engine.context;
		GameManager& manager = engine.gameManager;

		// Registration takes the type indices in this order.
		Recorded<'A'>::Register(context, true);
		Recorded<'B'>::Register(context, false);
		WithContext::Register(context, true);
		EXPECT_LT(Recorded<'A'>::GetStaticType(), Recorded<'B'>::GetStaticType());
		EXPECT_LT(Recorded<'B'>::GetStaticType(), WithContext::GetStaticType());
		EXPECT_EQ(manager.GetNumPreConstructionExtentions(), 2u);
		ASSERT_EQ(manager.GetExtentionDeclarations().Size(), 3u);
		EXPECT_EQ(manager.GetExtentionDeclarations()[1], &Recorded<'B'>::GetStaticDeclaration());

		{
			Game game(u"Project");
			Game::Extentions pre = manager.CreateExtentions(context, true);
			ASSERT_EQ(pre.Size(), 2u);
			EXPECT_EQ(pre[0]->GetDeclaration().GetName(), u"A");
			EXPECT_EQ(pre[1]->GetDeclaration().GetName(), u"WithContext");
			game.AddExtentions(std::move(pre));
			game.AddExtentions(manager.CreateExtentions(context, false));

			ASSERT_EQ(game.GetExtentions().Size(), 3u);
			for (std::uint8_t i = 0; i < 3; ++i)
				EXPECT_EQ(game.GetExtentions()[i]->GetDynamicType(), i);
			// The game order keeps the order of creation.
			EXPECT_EQ(Recorded<'A'>::Get(game).GetGameOrder(), 0u);
			EXPECT_EQ(WithContext::Get(game).GetGameOrder(), 1u);
			EXPECT_EQ(Recorded<'B'>::Get(game).GetGameOrder(), 2u);
			EXPECT_EQ(WithContext::Get(game).m_pContext, &context);
			GameRuntime runtime(game);
			EXPECT_EQ(&Recorded<'B'>::Get(GameContext(&context, &runtime)), &Recorded<'B'>::Get(game));
			s_events.clear();
		}
		// Every extension is unloaded before the first is destroyed, which goes last.
		EXPECT_EQ(s_events, (std::vector<std::string>{"unload A", "unload B", "destroyed B", "destroyed A"}));
	}

	TEST(GameExtentionTest, DeclarationIsGeneratedOnceWhenThreadsAskAtOnce)
	{
		std::vector<const GameExtentionDeclaration*> seen(8);
		std::vector<std::thread> threads;
		for (std::size_t i = 0; i < seen.size(); ++i)
			threads.emplace_back([&seen, i] { seen[i] = &Counted::GetStaticDeclaration(); });
		for (std::thread& thread : threads)
			thread.join();
		EXPECT_EQ(Counted::s_generated, 1);
		for (const GameExtentionDeclaration* declaration : seen)
			EXPECT_EQ(declaration, seen[0]);
	}

	TEST(GameExtentionTest, AttributeExtentionKeepsNoFile)
	{
		const Counted extention;
		EXPECT_EQ(extention.OnSave(), "");
		EXPECT_EQ(extention.GetGameOrder(), BaseGameExtention::NoGameOrder);
	}
}
