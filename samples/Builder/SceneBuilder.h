#pragma once
// The scenes of a built game: the scene list in the project's data (the
// layout SceneGameExtention::OnPreLoadBinary reads) and one package per
// scene, "Scenes/UID.vpak" below the game's folder (the layout
// SceneIO::LoadSceneFromFileBinary reads).

#include "sdk/File/FileStreamStore.h"
#include "sdk/System/StringView.h"

#include <string>
#include <vector>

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

	// A scene package built in memory, and the file it goes to.
	struct ScenePackage
	{
		std::u16string path;
		file::OutFileStreamStoreMemory data;
	};

	// The scene's package, from its loaded contents, for the folder.
	ScenePackage buildScenePackage(const game::Scene& scene, sys::WStringView folder, bool debug);
	// The same, written into the folder.
	void writeScenePackage(const game::Scene& scene, sys::WStringView folder, bool debug);

	// Loads every stored scene in turn, builds its package for the folder and
	// unloads it again. Nothing is written.
	std::vector<ScenePackage> buildScenePackages(const game::Game& game, const core::BaseContext& context, sys::WStringView folder, bool debug);
	// The built packages, written; the folder is created when missing.
	void writeScenePackages(std::vector<ScenePackage>& packages, sys::WStringView folder);
}
