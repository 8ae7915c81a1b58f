#pragma once
// Shared pieces of the game suites: a folder for the whole run (project
// folders stay in it until the process ends, because loading a project moves
// the log into the project's folder), a Documents folder inside it, a test
// extension with a file of its own, binary data and attributes of several
// kinds, and the message boxes shown.

#include "engine/Core/BaseContext.h"
#include "engine/Game/BaseGameExtention.h"
#include "engine/Game/Context.h"
#include "engine/Game/Game.h"
#include "engine/Game/GameExtention.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/Core/String.h"
#include "engine/Math/Rect.h"
#include "sdk/System/StringView.h"
#include "tests/support/GameEngine.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>


namespace vl::test::game
{
	namespace fs = std::filesystem;

	// The folder of the whole run; removed when the process ends.
	const fs::path& runFolder();
	// The Documents folder of the run (XDG_DOCUMENTS_DIR is pointed at it
	// before any test runs, so no test writes into the user's own).
	fs::path documentsFolder();
	// A new, empty folder inside the run folder.
	fs::path newFolder(const std::string& hint);

	using EngineContext = vl::test::GameEngineContext;

	// The calls the test extensions receive, in order, as "Notes OnLoad 'text'".
	std::vector<std::string>& events();

	// A test extension that keeps a text in its own file ("Notes.vyml"), writes
	// it in its three binary save hooks (one piece each) and has a string, a
	// rectangle and an int attribute; "Width" is also a member name of the
	// rectangle.
	class NotesExtention final : public vl::game::GameExtention<NotesExtention>
	{
	public:
		static vl::game::GameExtentionDeclaration GenerateDeclaration();
		// Registers the type with the manager, once per manager.
		static void RegisterWith(const core::BaseContext& context);

		void OnNew() override;
		void OnPreLoad() override;
		void OnLoad(sys::StringView text) override;
		void OnPreLoadBinary(file::InFileStream& stream) override;
		void OnLoadBinary(file::InFileStream& stream) override;
		void OnPostLoadBinary(file::InFileStream& stream) override;
		void OnUnload() override {}
		std::string OnSave() const override { return m_text; }
		void OnPreSaveBinary(file::OutFileStream& stream, core::BuildTarget target) const override;
		void OnSaveBinary(file::OutFileStream& stream, core::BuildTarget target) const override;
		void OnPostSaveBinary(file::OutFileStream& stream, core::BuildTarget target) const override;

		std::string m_text;
		// Read back from the three binary pieces.
		std::string m_binary;
		core::String m_title;
		math::Rect<int> m_area{};
		std::int32_t m_width = 7;
	};

	// The game's extension with the declaration name; fails the test when missing.
	vl::game::BaseGameExtention& extention(const vl::game::Game& game, sys::WStringView name);
	template <class T>
	T& extention(const vl::game::Game& game)
	{
		return static_cast<T&>(extention(game, T::GetStaticDeclaration().GetName()));
	}
	// Every attribute of every extension has the same value in both games
	// (extensions matched by name); reports each difference.
	void expectSameAttributes(const vl::game::Game& expected, const vl::game::Game& actual);

	// The message boxes shown (headless: logged and answered with the
	// default) while the object lives, as "caption|text".
	class MessageBoxes
	{
	public:
		MessageBoxes();
		~MessageBoxes();
		MessageBoxes(const MessageBoxes&) = delete;
		MessageBoxes& operator=(const MessageBoxes&) = delete;

		const std::vector<std::string>& Shown() const;
	};
}
