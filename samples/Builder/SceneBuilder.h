#pragma once
// The scenes of a built game: the scene list in the project's data (the
// layout SceneGameExtention::OnPreLoadBinary reads) and one package per
// scene, "Scenes/UID.vpak" below the game's folder (the layout
// SceneIO::LoadSceneFromFileBinary reads).

#include "sdk/System/StringView.h"

namespace vl::core
{
	struct BaseContext;
}

namespace vl::file
{
	class OutFileStream;
}

namespace vl::game
{
	class Game;
	class Scene;
	class SceneGameExtention;
}

namespace vl::sample
{
	// The global layers and every stored scene, in UID order.
	void writeSceneList(const game::SceneGameExtention& settings, const core::BaseContext& context, file::OutFileStream& stream);

	// The scene's package, from its loaded contents, into the folder.
	void writeScenePackage(const game::Scene& scene, sys::WStringView folder, bool debug);

	// Loads every stored scene in turn, writes its package into the folder
	// and unloads it again.
	void writeScenePackages(const game::Game& game, const core::BaseContext& context, sys::WStringView folder, bool debug);
}
