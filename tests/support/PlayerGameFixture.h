#pragma once
// A running game as the player program runs it, for the suites of the save
// system and the player systems: a game in a folder of the test's choosing
// (configuration and saves in its "Saved" folder) with the save settings; a
// game runtime with the save-state system, the player game system and Tally,
// a system that keeps one number in save states; and a player runtime with
// the player systems a test names.
//
//     test::PlayerGame game(folder.Path(), context);
//     game.CreatePlayer<vl::game::DeveloperPlayerSystem>();
//     game.Start();
//     game.Tick();
//
// Type indices are process-wide and taken by whichever suite registers a type
// first: the lists are built so that the object of type index i stands at
// position i, with inert fillers in the places of other suites' types.
// Header only: the suites of several areas include it.

#include "engine/Core/BaseContext.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameContext.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/GameSystem.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveStateGameSystem.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Player/PlayerContext.h"
#include "engine/Player/PlayerGameSystem.h"
#include "engine/Player/PlayerRuntime.h"
#include "engine/Player/PlayerSystem.h"
#include "engine/YAML/MapNode.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Pointer.h"
#include "tests/support/GameFillers.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <type_traits>

namespace vl::test
{
	// Keeps `m_count` in save states as "Count".
	class Tally final : public vl::game::GameSystem<Tally>, public vl::game::ISaveStateIO
	{
	public:
		static Declaration GenerateDeclaration() { return Declaration(u"Tally", {}); }

		void Init(const vl::game::GameContext&) override {}
		void Start() override {}
		void Load(const yaml::MapNode& map) override
		{
			const yaml::ValueNode* count = map.GetValueNode(u"Count");
			m_count = count ? count->GetValue().ToInteger<std::int32_t>() : -1;
		}
		void Save(yaml::MapNode& map) const override { map.AddValue(u"Count", m_count); }

		std::int32_t m_count = 0;
	};

	namespace impl
	{

		class FillerPlayerSystem final : public player::BasePlayerSystem
		{
		public:
			const Declaration& GetDeclaration() const override
			{
				static const Declaration declaration(u"Filler", {});
				return declaration;
			}
		};

		template <class T>
		sys::Pointer<player::BasePlayerSystem> createPlayerSystem(const core::BaseContext& context)
		{
			if constexpr (std::is_constructible_v<T, const core::BaseContext&>)
				return sys::makePointer<T>(context);
			else
				return sys::makePointer<T>();
		}
	}

	class PlayerGame
	{
	public:
		// The game's folder (absolute) is the project folder; `context` must
		// outlive the game.
		PlayerGame(const std::filesystem::path& folder, const core::BaseContext& context)
			: m_context(context), m_game(u"Orsolund", file::fromFsPath(folder) + u"\\", true)
		{
			vl::game::registerSaveVersionTypes();
			const std::uint8_t saveSettings = vl::game::SaveGameExtention::GetStaticType();
			vl::game::Game::Extentions extentions;
			for (unsigned i = 0; i <= saveSettings; ++i)
			{
				if (i == saveSettings)
					extentions.EmplaceBack(sys::makePointer<vl::game::SaveGameExtention>());
				else
					extentions.EmplaceBack(sys::makePointer<impl::FillerExtention>(static_cast<std::uint8_t>(i)));
				extentions.Back()->SetGame(m_game);
			}
			m_game.AddExtentions(std::move(extentions));

			const std::uint8_t saves = vl::game::SaveStateGameSystem::GetStaticType();
			const std::uint8_t player = player::PlayerGameSystem::GetStaticType();
			const std::uint8_t tally = Tally::GetStaticType();
			vl::game::GameRuntime::Systems systems;
			for (unsigned i = 0; i <= std::max({saves, player, tally}); ++i)
			{
				if (i == saves)
					systems.EmplaceBack(sys::makePointer<vl::game::SaveStateGameSystem>());
				else if (i == player)
					systems.EmplaceBack(sys::makePointer<player::PlayerGameSystem>());
				else if (i == tally)
					systems.EmplaceBack(sys::makePointer<Tally>());
				else
					systems.EmplaceBack(sys::makePointer<impl::FillerGameSystem>());
			}
			sys::Pointer<vl::game::GameRuntime> runtime = sys::makePointer<vl::game::GameRuntime>(m_game);
			runtime->SetSystems(std::move(systems));
			m_pGameRuntime = runtime.Get();
			m_pRuntime = sys::makePointer<player::PlayerRuntime>(std::move(runtime));
			for (const sys::Pointer<vl::game::BaseGameSystem>& system : m_pGameRuntime->GetSystems())
				system->Init(GetGameContext());
			player::PlayerGameSystem::Get(*m_pGameRuntime).SetPlayerRuntime(*m_pRuntime);
		}
		PlayerGame(const PlayerGame&) = delete;
		PlayerGame& operator=(const PlayerGame&) = delete;

		// Creates the player systems of the given types (fillers for the
		// others) and initialises them.
		template <class... Systems>
		void CreatePlayer()
		{
			const std::uint8_t last = std::max({Systems::GetStaticType()...});
			player::PlayerRuntime::Systems systems;
			for (unsigned i = 0; i <= last; ++i)
			{
				sys::Pointer<player::BasePlayerSystem> system;
				((i == Systems::GetStaticType() ? (void)(system = impl::createPlayerSystem<Systems>(m_context)) : (void)0), ...);
				systems.EmplaceBack(system ? std::move(system) : sys::makePointer<impl::FillerPlayerSystem>());
			}
			m_pRuntime->SetSystems(std::move(systems));
			const player::PlayerContext context(GetGameContext(), m_pRuntime.Get());
			for (const sys::Pointer<player::BasePlayerSystem>& system : m_pRuntime->GetSystems())
				system->Init(context);
		}

		// The game systems (after the configuration folder check), then the player systems.
		void Start() { m_pRuntime->Start(); }
		// One tick of 1/60 s.
		void Tick() { m_pRuntime->Update(1.0f / 60.0f); }

		vl::game::GameContext GetGameContext() const { return vl::game::GameContext(&m_context, m_pGameRuntime); }
		vl::game::SaveStateGameSystem& Saves() const { return vl::game::SaveStateGameSystem::Get(*m_pGameRuntime); }
		Tally& Counter() const { return Tally::Get(*m_pGameRuntime); }
		vl::game::SaveGameExtention& Settings() const { return vl::game::SaveGameExtention::Get(m_game); }
		const vl::game::Game& GetGame() const noexcept { return m_game; }
		player::PlayerRuntime& Runtime() const noexcept { return *m_pRuntime; }
		std::filesystem::path SaveFolder() const { return file::toFsPath(Saves().GetSaveDirectory()); }

	private:
		const core::BaseContext& m_context;
		vl::game::Game m_game;
		vl::game::GameRuntime* m_pGameRuntime = nullptr;
		sys::Pointer<player::PlayerRuntime> m_pRuntime;
	};
}
