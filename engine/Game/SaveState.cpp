#include "engine/Game/SaveState.h"

#include "engine/Core/Timer.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Game/ISaveStateIO.h"
#include "engine/Game/Log.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Game/SceneRuntime.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/RootDoc.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"

#include <algorithm>

namespace vl::game
{
	namespace
	{
		constexpr sys::WStringView SYSTEMS_KEY = u"Systems";

		// A missing key, or one whose value is no version, reads as 0.0.0 Alpha.
		SaveVersion readVersion(const yaml::MapNode& root, sys::WStringView key)
		{
			const core::Variable value = core::VariableIO::FromNode(core::NativeType<SaveVersion>::GetTypeId(), root, key, core::VariableParseContext());
			const SaveVersion* version = core::ConstVariableView(value).TryGetValue<SaveVersion>();
			return version ? *version : SaveVersion{};
		}

		void writeVersion(const SaveVersion& version, sys::WStringView key, yaml::MapNode& root)
		{
			core::VariableIO::ToNode(core::ConstVariableView(&version, core::NativeType<SaveVersion>::GetTypeId()), key, root);
		}
	}

	std::string ISaveStateIO::CheckLoad(const yaml::MapNode&) const
	{
		return {};
	}

	std::optional<std::u16string> checkSaveState(const Game& game, const yaml::MapNode& root, std::uint8_t version, sys::WStringView path)
	{
		if (version != 1 && version != 2)
			return sys::format(u"Invalid file version {} for save file '{}'. Supported (1, 2).", static_cast<unsigned>(version), path);

		const yaml::ValueNode* gameName = root.GetValueNode(u"Game");
		if (!gameName || gameName->GetValue() != game.GetName())
			return sys::format(u"Failed to load savegame {0}. File is from another game ('{1}', is '{2}').", path,
				gameName ? gameName->GetValue() : sys::WStringView(), game.GetName());

		const SaveGameExtention& settings = SaveGameExtention::Get(game);
		const SaveVersion saved = readVersion(root, u"GameVersion");
		if (saved < settings.GetMinVersion())
			return sys::format(u"Failed to load savegame '{}'. Save-Version '{}' is no longer supported (minimal supported: '{}').", path,
				getSaveVersionString(saved), getSaveVersionString(settings.GetMinVersion()));

		// Version 1 saves do not say which game versions may read them.
		if (version == 2)
		{
			const SaveVersion required = readVersion(root, u"MinVersion");
			if (required > settings.GetCurrentVersion())
				return sys::format(u"Failed to load savegame '{}'. Game-Version '{}' does not support save yet (requires at least version: '{}')",
					path, getSaveVersionString(settings.GetCurrentVersion()), getSaveVersionString(required));
		}
		return std::nullopt;
	}

	std::optional<std::u16string> checkSaveStateFile(const Game& game, sys::WStringView path)
	{
		const auto [document, root, version] = yaml::createRootDocFromFileVersion(path, SAVE_STATE_KEY);
		return checkSaveState(game, root, version, path);
	}

	namespace impl
	{
		void sortSaveStateIOs(SaveStateIOs& systems)
		{
			std::stable_sort(systems.begin(), systems.end(),
				[](const SaveStateIO& a, const SaveStateIO& b) { return a.first->GetLoadPriority() < b.first->GetLoadPriority(); });
		}

		SaveStateIOs collectSaveStateIOs(const SceneRuntime& runtime)
		{
			SaveStateIOs systems;
			for (const sys::Pointer<BaseSceneSystem>& system : runtime.GetSystems())
				if (ISaveStateIO* io = system->GetIO())
					systems.EmplaceBack(io, system->GetDeclaration().GetName());
			sortSaveStateIOs(systems);
			return systems;
		}

		void loadSystemStates(const SaveStateIOs& systems, const yaml::MapNode& map, bool postLoad)
		{
			// A save that lacks a system's state was written before the system
			// existed, or is damaged (cut, edited): the system starts new, and
			// the log says so, since its progress is lost.
			const yaml::MapNode* states = map.GetMapNode(SYSTEMS_KEY);
			if (!states && !systems.IsEmpty())
				Log::Warning(nullptr, "The save state has no map \"{}\": every system starts as in a new game.", SYSTEMS_KEY);
			for (const auto& [io, name] : systems)
			{
				if (const yaml::MapNode* state = states ? states->GetMapNode(name) : nullptr)
					io->Load(*state);
				else
				{
					if (states)
						Log::Warning(nullptr, "The save state holds no state of the system '{}': it starts as in a new game.", name);
					io->LoadNew();
				}
			}
			if (postLoad)
				for (const SaveStateIO& system : systems)
					system.first->PostLoad();
		}

		void saveSystemStates(const SaveStateIOs& systems, yaml::MapNode& map)
		{
			yaml::MapNode& states = map.AddMap(SYSTEMS_KEY);
			states.Reserve(systems.Size());
			for (const auto& [io, name] : systems)
				io->Save(states.AddMap(name));
		}

		std::string checkSystemStates(const SaveStateIOs& systems, const yaml::MapNode& map)
		{
			const yaml::BaseNode* node = map.GetNodeSafe(SYSTEMS_KEY);
			if (!node)
				return {};
			const yaml::MapNode* states = node->As<yaml::MapNode>();
			if (!states)
				return "\"Systems\" is no map";
			for (const auto& [io, name] : systems)
				if (const yaml::MapNode* state = states->GetMapNode(name))
					if (std::string problem = io->CheckLoad(*state); !problem.empty())
						return sys::format("system '{}': {}", name, problem);
			return {};
		}
	}

	SaveStateIOs GameRuntime::CollectSaveStateIOs() const
	{
		SaveStateIOs systems;
		for (const sys::Pointer<BaseGameSystem>& system : m_vSystems)
			if (ISaveStateIO* io = system->GetIO())
				systems.EmplaceBack(io, system->GetDeclaration().GetName());
		impl::sortSaveStateIOs(systems);
		return systems;
	}

	bool GameRuntime::LoadState(sys::WStringView path, bool reset, bool postLoad) const
	{
		const auto [document, root, version] = yaml::createRootDocFromFileVersion(path, SAVE_STATE_KEY);
		if (checkSaveState(*m_pGame, root, version, path))
		{
			Log::Error(nullptr, "Failed to load save from file '{}', due to incompatibility.", path);
			return false;
		}
		const SaveStateIOs systems = CollectSaveStateIOs();
		// Checked before the reset: a save that cannot be loaded leaves the running game as it is.
		if (const std::string problem = impl::checkSystemStates(systems, root); !problem.empty())
			throw file::FileException(sys::format("Malformed save file '{}': {}.", path, problem));
		if (reset)
			Reset();
		impl::loadSystemStates(systems, root, postLoad);
		return true;
	}

	void GameRuntime::SaveState(sys::WStringView path) const
	{
		const core::Timer timer;
		auto [document, root] = yaml::createRootDocVersion(SAVE_STATE_KEY, SAVE_STATE_VERSION);
		root.AddValue(u"Game", m_pGame->GetName(), yaml::Quotation::Single);
		const SaveGameExtention& settings = SaveGameExtention::Get(*m_pGame);
		writeVersion(settings.GetCurrentVersion(), u"GameVersion", root);
		writeVersion(settings.GetMinSaveVersion(), u"MinVersion", root);
		// The whole document is made before the file is touched: a system
		// that fails to save leaves an earlier file of that name as it was.
		impl::saveSystemStates(CollectSaveStateIOs(), root);
		document.SaveFile(path);
		Log::Info(nullptr, "Saved to file '{}', took {}s", path, timer.Duration());
	}
}
