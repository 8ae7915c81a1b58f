#include "engine/Gfx/DebugPrintPlayerSystem.h"

#include "engine/Core/Variable.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Gfx/Log.h"
#include "tests/support/PlayerGameFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vl;
using gfx::DebugPrintPlayerSystem;

namespace
{
	void setStage(game::SaveGameExtention& settings, game::ReleaseStage stage)
	{
		for (const auto& entry : game::SaveGameExtention::GetStaticDeclaration().GetEntries())
			if (entry.GetName() == sys::WStringView(u"CurrentVersion"))
				entry.SetValue(settings, core::Variable::FromValue(game::SaveVersion{1, 0, 0, stage}));
	}

	struct ErrorCounter
	{
		void OnError() { ++count; }
		int count = 0;
	};

	TEST(DebugPrintPlayerSystemTest, MessageTextFollowsTheLevelAndIsCutToSixtyFourCharacters)
	{
		EXPECT_EQ(DebugPrintPlayerSystem::ExtractMessage("[15.12.2026 22:57:21-042] GAME Error: No scene.\n"), u"No scene.");
		const std::string longText(70, 'x');
		EXPECT_EQ(DebugPrintPlayerSystem::ExtractMessage("[t] GAME Error: " + longText + "\n"), std::u16string(61, u'x') + u"...");
		EXPECT_EQ(DebugPrintPlayerSystem::ExtractMessage("[t] GAME Error: " + std::string(64, 'y')), std::u16string(64, u'y'));
	}

	TEST(DebugPrintPlayerSystemTest, AlphaAndBetaGamesShowErrorLinesAndTellTheirListeners)
	{
		const sys::BaseModuleLog::MessageLoggedAction previous = sys::BaseModuleLog::onMessageLogged;
		for (const game::ReleaseStage stage : {game::ReleaseStage::Alpha, game::ReleaseStage::Beta, game::ReleaseStage::Demo})
		{
			sys::BaseModuleLog::onMessageLogged.Clear();
			const test::TempDir folder;
			const core::BaseContext context;
			std::optional<test::PlayerGame> game(std::in_place, folder.Path(), context);
			setStage(game->Settings(), stage);
			game->CreatePlayer<DebugPrintPlayerSystem>();
			ErrorCounter errors;
			DebugPrintPlayerSystem::Get(game->Runtime()).onErrorLogged += core::bind<&ErrorCounter::OnError>(&errors);
			gfx::Log::Info(nullptr, "Nothing wrong.");
			gfx::Log::Error(nullptr, "Something failed.");
			gfx::Log::Error(nullptr, "Something else failed.");
			const bool shows = stage != game::ReleaseStage::Demo;
			EXPECT_EQ(errors.count, shows ? 2 : 0) << int(stage);
			EXPECT_EQ(sys::BaseModuleLog::onMessageLogged.IsValid(), shows);
			// The system gives the log's action up when it goes.
			game.reset();
			EXPECT_FALSE(sys::BaseModuleLog::onMessageLogged.IsValid());
			gfx::Log::Error(nullptr, "After the game.");
		}
		sys::BaseModuleLog::onMessageLogged = previous;
	}
}
