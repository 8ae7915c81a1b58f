#include "engine/Core/OpenSourceFile.h"

#include "tests/engine/Core/WindowMessageRecorder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace vl::core
{
	namespace
	{
		// An editor that writes its arguments, one per line, to a file.
		std::filesystem::path makeRecordingEditor(const test::TempDir& folder)
		{
			const std::filesystem::path editor = folder / "editor";
			const std::filesystem::path output = folder / "arguments.txt";
			test::writeFileBytes(editor, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + output.string() + ".part\"\nmv \"" +
											 output.string() + ".part\" \"" + output.string() + "\"\n");
			std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
			return editor;
		}

		// The editor runs on its own; waits until it has written its file.
		std::string waitForFile(const std::filesystem::path& path)
		{
			for (int attempt = 0; attempt < 600 && !std::filesystem::exists(path); ++attempt)
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			return std::filesystem::exists(path) ? test::readFileBytes(path) : std::string();
		}
	}

	TEST(OpenSourceFileTest, StartsTheEditorWithTheLineAndTheFile)
	{
		test::TempDir folder;
		const std::filesystem::path editor = makeRecordingEditor(folder);
		const std::string setting = editor.string() + " --reuse-window";
		const test::ScopedEnv visual("VISUAL", nullptr);
		const test::ScopedEnv editorVariable("EDITOR", setting.c_str());

		EXPECT_TRUE(openSourceFile("Source\\Game\\Player.cpp", 42));
		EXPECT_EQ(waitForFile(folder / "arguments.txt"), "--reuse-window\n+42\nSource/Game/Player.cpp\n");
	}

	TEST(OpenSourceFileTest, VisualComesBeforeEditorAndIsLookedUpAlongPath)
	{
		test::TempDir folder;
		makeRecordingEditor(folder);
		const std::string path = folder.Path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
		const test::ScopedEnv pathVariable("PATH", path.c_str());
		const test::ScopedEnv visual("VISUAL", "editor");
		const test::ScopedEnv editorVariable("EDITOR", "/nonexistent/editor");

		EXPECT_TRUE(openSourceFile("main.cpp", 7));
		EXPECT_EQ(waitForFile(folder / "arguments.txt"), "+7\nmain.cpp\n");
	}

	TEST(OpenSourceFileTest, WithoutAnEditorNothingOpens)
	{
		test::window::CapturedLog lines;
		const test::ScopedEnv visual("VISUAL", nullptr);
		{
			const test::ScopedEnv editorVariable("EDITOR", "");
			EXPECT_FALSE(openSourceFile("main.cpp", 1));
			EXPECT_TRUE(lines.Contains("Cannot open 'main.cpp' at line 1: no editor is set (VISUAL or EDITOR)."));
		}
		const test::ScopedEnv editorVariable("EDITOR", "no-such-editor-anywhere");
		EXPECT_FALSE(openSourceFile("main.cpp", 1));
		EXPECT_TRUE(lines.Contains("the editor 'no-such-editor-anywhere' was not found."));
		EXPECT_FALSE(openSourceFile("", 1));
	}
}
