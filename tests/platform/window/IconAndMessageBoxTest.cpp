#include "platform/window/Icon.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageBox.h"
#include "platform/window/Video.h"
#include "platform/window/Window.h"
#include "tests/platform/window/IconFiles.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vl::platform
{
	namespace
	{
		// A group record over the given (width, height, id) entries.
		std::string makeGroup(const std::vector<std::tuple<int, int, std::uint16_t>>& entries)
		{
			std::string group;
			test::icon::put16(group, 0);
			test::icon::put16(group, 1);
			test::icon::put16(group, static_cast<std::uint16_t>(entries.size()));
			for (const auto& [width, height, id] : entries)
			{
				group.push_back(static_cast<char>(width));
				group.push_back(static_cast<char>(height));
				group.push_back('\0');
				group.push_back('\0');
				test::icon::put16(group, 1);
				test::icon::put16(group, 32);
				test::icon::put32(group, 0);
				test::icon::put16(group, id);
			}
			return group;
		}

		class IconResourceTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				ASSERT_TRUE(ensureVideo());
				m_program = (m_folder / "Game").string();
				test::writeFileBytes(m_program, "\x7f" "ELF");
			}

			test::TempDir m_folder;
			std::string m_program;
		};
	}

	TEST_F(IconResourceTest, CommittedGroupLoadsItsLargestShowableImage)
	{
		std::unique_ptr<ResourceUpdate> update = ResourceUpdate::Begin(m_program);
		ASSERT_TRUE(update) << getLastErrorText();
		EXPECT_TRUE(update->UpdateIcon(100, test::icon::makeIconImage(16, 16, 8)));
		EXPECT_TRUE(update->UpdateIcon(101, test::icon::makeIconImage(32, 32, 32)));
		// The largest entry is a PNG image, which is not shown.
		EXPECT_TRUE(update->UpdateIcon(102, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0')));
		EXPECT_TRUE(update->UpdateGroupIcon("MAINICON", makeGroup({{16, 16, 100}, {32, 32, 101}, {64, 64, 102}, {48, 48, 103}})));

		const Instance instance(m_program);
		EXPECT_FALSE(loadIcon(&instance, "MAINICON")) << "nothing is written before the commit";
		ASSERT_TRUE(update->Commit()) << getLastErrorText();

		const std::string file = test::readFileBytes(getIconResourcePath(m_program, "MAINICON"));
		// The entry of the image that was never written (103) is left out.
		EXPECT_EQ(test::icon::get16(file, 4), 3u);
		const IconHandle icon = loadIcon(&instance, "MAINICON");
		ASSERT_TRUE(icon);
		EXPECT_EQ(icon->GetWidth(), 32);
		EXPECT_EQ(icon->GetHeight(), 32);
		EXPECT_FALSE(loadIcon(&instance, "IDI_ICON1"));
	}

	TEST_F(IconResourceTest, MaskMakesPixelsOfImagesWithoutAlphaTransparent)
	{
		std::unique_ptr<ResourceUpdate> update = ResourceUpdate::Begin(m_program);
		ASSERT_TRUE(update);
		update->UpdateIcon(100, test::icon::makeIconImage(16, 16, 8, true));
		update->UpdateGroupIcon("IDI_ICON1", makeGroup({{16, 16, 100}}));
		ASSERT_TRUE(update->Commit());

		const Instance instance(m_program);
		const IconHandle icon = loadIcon(&instance, "IDI_ICON1");
		ASSERT_TRUE(icon);
		auto* surface = static_cast<SDL_Surface*>(icon->GetSurface());
		ASSERT_EQ(surface->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
		const auto* pixels = static_cast<const unsigned char*>(surface->pixels);
		EXPECT_EQ(pixels[3], 0) << "top-left pixel";
		EXPECT_EQ(pixels[4 + 3], 0xFF);
		EXPECT_EQ(pixels[4], 0x40);
	}

	TEST_F(IconResourceTest, RefusesMissingProgramsAndShortGroups)
	{
		EXPECT_FALSE(ResourceUpdate::Begin((m_folder / "Missing").string()));
		EXPECT_FALSE(getLastErrorText().empty());
		EXPECT_FALSE(ResourceUpdate::Begin(m_folder.Path().string())) << "a folder is no program";

		std::unique_ptr<ResourceUpdate> update = ResourceUpdate::Begin(m_program);
		ASSERT_TRUE(update);
		std::string group = makeGroup({{16, 16, 100}, {32, 32, 101}});
		group.resize(group.size() - 1);
		EXPECT_FALSE(update->UpdateGroupIcon("MAINICON", group));
		EXPECT_TRUE(update->Commit());
		EXPECT_FALSE(std::filesystem::exists(getIconResourcePath(m_program, "MAINICON")));
	}

	TEST_F(IconResourceTest, BrokenIconFilesGiveNoIcon)
	{
		const Instance instance(m_program);
		const std::string path = getIconResourcePath(m_program, "MAINICON");
		std::string file = test::icon::makeIconFile({{16, 16, 0, 1, 32, test::icon::makeIconImage(16, 16, 32)}});
		// The image's offset points past the end.
		std::string pastTheEnd = file;
		pastTheEnd[6 + 12] = static_cast<char>(0xF0);
		const std::string cases[] = {"", std::string("\0\0\2\0\1\0", 6), file.substr(0, 20), pastTheEnd};
		for (const std::string& bytes : cases)
		{
			test::writeFileBytes(path, bytes);
			EXPECT_FALSE(loadIcon(&instance, "MAINICON")) << bytes.size();
		}
		test::writeFileBytes(path, file);
		EXPECT_TRUE(loadIcon(&instance, "MAINICON"));
	}

	TEST(MessageBoxTest, HeadlessBoxesAreLoggedAndTakeTheDefaultButton)
	{
		ASSERT_TRUE(ensureVideo());
		if (!isHeadless())
			GTEST_SKIP() << "a desktop would show the boxes";
		static std::vector<std::string> logged;
		logged.clear();
		setMessageBoxLogCallback([](std::string_view caption, std::string_view text, std::uint32_t type)
			{ logged.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(type)); });

		EXPECT_EQ(showMessageBox(WindowHandle::None, "Failed", "Caption", mb::Ok | mb::IconError), id::Ok);
		EXPECT_EQ(showMessageBox(WindowHandle::None, "Keep?", "Question", mb::YesNo | mb::DefaultButton2), id::No);
		EXPECT_EQ(showMessageBox(WindowHandle::None, "Again?", "Retry", mb::RetryCancel), id::Retry);
		EXPECT_EQ(showMessageBox(WindowHandle::None, "Three?", "Beyond", mb::OkCancel | mb::DefaultButton3), id::Ok);
		setMessageBoxLogCallback(nullptr);

		ASSERT_EQ(logged.size(), 4u);
		EXPECT_EQ(logged[0], "Caption|Failed|16");
	}
}
