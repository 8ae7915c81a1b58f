#include "engine/Render/PlayerSystem.h"

#include "engine/Core/BaseContext.h"
#include "engine/Render/Context.h"
#include "engine/Render/Renderer.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/StringConversion.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vl;
using Lines = std::vector<std::string>;

namespace
{
	class SizedRenderer final : public render::Renderer
	{
	public:
		void BeginFrame(double) override {}
		void Present() override {}
		math::Vector2<int> GetScreenSize() const override { return size; }

		math::Vector2<int> size{5, 2};
	};

	class RenderPlayerSystemTest : public ::testing::Test
	{
	protected:
		RenderPlayerSystemTest() { m_context.render = &m_renderContext; }

		std::u16string Path(const char* name) const { return file::fromFsPath(m_folder / name); }

		test::TempDir m_folder;
		SizedRenderer m_renderer;
		render::Context m_renderContext{m_renderer};
		core::BaseContext m_context;
		render::PlayerSystem m_system{m_context};
		test::LogCapture m_log;
	};

	TEST_F(RenderPlayerSystemTest, ScreenshotIsAPngOfTheFramesSize)
	{
		m_system.CreateScreenshot(Path("Shot.png"), false);
		const std::string png = test::readFileBytes(m_folder / "Shot.png");
		ASSERT_GT(png.size(), 24u);
		EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
		EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\5\0\0\0\2", 8));
		EXPECT_EQ(m_log.Messages(), (Lines{"Info: Create screenshot '" + sys::toUtf8(Path("Shot.png")) + "'."}));
	}

	TEST_F(RenderPlayerSystemTest, FailuresAreReportedOnlyWhenNotSilent)
	{
		m_system.CreateScreenshot(Path("Missing/Shot.png"), true);
		m_renderer.size = {0, 0};
		m_system.CreateScreenshot(Path("Empty.png"), true);
		EXPECT_TRUE(m_log.Entries().empty());

		m_system.CreateScreenshot(Path("Empty.png"), false);
		const Lines logged = m_log.Messages();
		ASSERT_EQ(logged.size(), 1u);
		EXPECT_EQ(logged[0], "Error: Failed to create screenshot: Failed to encode a 0x0 picture as PNG.");
		EXPECT_FALSE(std::filesystem::exists(m_folder / "Empty.png"));
	}
}
