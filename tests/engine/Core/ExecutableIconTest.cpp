#include "engine/Core/ExecutableIcon.h"

#include "platform/window/Icon.h"
#include "platform/window/Instance.h"
#include "sdk/File/FileException.h"
#include "sdk/File/SystemPath.h"
#include "tests/engine/Core/WindowMessageRecorder.h"
#include "tests/platform/window/IconFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vl::core
{
	namespace
	{
		// Three images: 16x16 with 256 colours (8 bit), 32x32 32 bit, 48x48 32 bit.
		std::vector<test::icon::IconFileImage> sampleImages()
		{
			return {
				{16, 16, 0, 1, 8, test::icon::makeIconImage(16, 16, 8)},
				{32, 32, 0, 1, 32, test::icon::makeIconImage(32, 32, 32)},
				{48, 48, 0, 1, 32, test::icon::makeIconImage(48, 48, 32)},
			};
		}

		std::u16string widePath(const std::filesystem::path& path)
		{
			return file::fromFsPath(path);
		}
	}

	TEST(ExecutableIconTest, GroupRecordHoldsSixEntriesWithBitCount32AndIdsFrom100)
	{
		const std::vector<test::icon::IconFileImage> images = sampleImages();
		const std::string file = test::icon::makeIconFile(images);
		const auto resources = impl::makeIconResources(file);
		ASSERT_TRUE(resources) << resources.GetError();

		ASSERT_EQ(resources->images.size(), 3u);
		for (std::size_t i = 0; i < images.size(); ++i)
			EXPECT_EQ(resources->images[i], images[i].bytes) << i;

		// Header (reserved, type 1, count 3), then six 14-byte entries.
		std::string expected;
		test::icon::put16(expected, 0);
		test::icon::put16(expected, 1);
		test::icon::put16(expected, 3);
		for (std::size_t i = 0; i < images.size(); ++i)
		{
			expected.push_back(static_cast<char>(images[i].width));
			expected.push_back(static_cast<char>(images[i].height));
			expected.push_back(static_cast<char>(images[i].colours));
			expected.push_back('\0');
			test::icon::put16(expected, images[i].planes);
			test::icon::put16(expected, 32);
			test::icon::put32(expected, static_cast<std::uint32_t>(images[i].bytes.size()));
			test::icon::put16(expected, static_cast<std::uint16_t>(100 + i));
		}
		expected.append(3 * 14, '\0');
		ASSERT_EQ(resources->group.size(), 90u);
		EXPECT_EQ(resources->group, expected);
	}

	TEST(ExecutableIconTest, ImagesBeyondSixAreLeftOut)
	{
		std::vector<test::icon::IconFileImage> images;
		for (int i = 0; i < 8; ++i)
			images.push_back({16, 16, 0, 1, 32, std::string(10, static_cast<char>('a' + i))});
		const auto resources = impl::makeIconResources(test::icon::makeIconFile(images));
		ASSERT_TRUE(resources);
		EXPECT_EQ(resources->images.size(), 6u);
		EXPECT_EQ(resources->ignoredImages, 2u);
		EXPECT_EQ(test::icon::get16(resources->group, 4), 6u);
		EXPECT_EQ(test::icon::get16(resources->group, 6 + 5 * 14 + 12), 105u);
	}

	TEST(ExecutableIconTest, DataThatIsNoIconFileIsRefused)
	{
		const std::string good = test::icon::makeIconFile(sampleImages());
		std::string cursor = good;
		cursor[2] = 2;
		std::string noImages = good.substr(0, 6);
		noImages[4] = 0;
		std::string outside = good;
		test::icon::put32(outside, 0);
		outside.resize(good.size());
		// The second image's offset runs past the end; the size is huge.
		std::string pastTheEnd = good;
		pastTheEnd[6 + 16 + 8] = static_cast<char>(0xFF);
		pastTheEnd[6 + 16 + 11] = static_cast<char>(0xFF);
		std::string offsetOverflow = good;
		for (int i = 0; i < 4; ++i)
			offsetOverflow[6 + 12 + i] = static_cast<char>(0xFF);
		const std::string cases[] = {"", good.substr(0, 5), cursor, noImages, good.substr(0, 6 + 16 * 2), pastTheEnd, offsetOverflow};
		for (const std::string& bytes : cases)
			EXPECT_FALSE(impl::makeIconResources(bytes)) << bytes.size();
	}

	TEST(ExecutableIconTest, UpdateWritesTheIconThatTheProgramsWindowLoads)
	{
		test::TempDir folder;
		const std::filesystem::path program = folder / "Game";
		test::writeFileBytes(program, "\x7f" "ELF");
		test::writeFileBytes(folder / "Game.ico", test::icon::makeIconFile(sampleImages()));

		ASSERT_TRUE(updateExecutableIcon(widePath(program), widePath(folder / "Game.ico")));
		const std::string written = test::readFileBytes(platform::getIconResourcePath(program.string(), "MAINICON"));
		EXPECT_EQ(test::icon::get16(written, 4), 3u);
		// Every entry says 32 bits, also the 8-bit image's.
		EXPECT_EQ(test::icon::get16(written, 6 + 6), 32u);

		const platform::Instance instance(program.string());
		const platform::IconHandle icon = platform::loadIcon(&instance, "MAINICON");
		ASSERT_TRUE(icon);
		EXPECT_EQ(icon->GetWidth(), 48);
	}

	TEST(ExecutableIconTest, FailuresChangeNothing)
	{
		test::TempDir folder;
		const std::filesystem::path program = folder / "Game";
		test::writeFileBytes(program, "\x7f" "ELF");
		test::writeFileBytes(folder / "Game.ico", test::icon::makeIconFile(sampleImages()));
		test::writeFileBytes(folder / "Broken.ico", "not an icon");
		const std::string iconPath = platform::getIconResourcePath(program.string(), "MAINICON");
		test::window::CapturedLog lines;

		EXPECT_FALSE(updateExecutableIcon(widePath(folder / "Missing"), widePath(folder / "Game.ico")));
		EXPECT_TRUE(lines.Contains("Failed to BeginUpdateResource on file '"));
		EXPECT_TRUE(lines.Contains("Missing': No such file or directory"));

		EXPECT_FALSE(updateExecutableIcon(widePath(program), widePath(folder / "Broken.ico")));
		EXPECT_FALSE(std::filesystem::exists(iconPath));

		EXPECT_THROW(updateExecutableIcon(widePath(program), widePath(folder / "Absent.ico")), file::FileException);
		EXPECT_FALSE(std::filesystem::exists(iconPath));
	}
}
