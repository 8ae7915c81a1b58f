#pragma once
// Replacing a program's main icon with the images of an icon file, for the
// tools that produce a game's program. Programs here carry no icon inside
// their file: the icon resources are written beside the program, where its
// main window finds them.

#include "sdk/System/Optional.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl::core
{
	// True when the update was committed. A missing program or an icon file
	// that is not one is logged to "CORE" and gives false; an icon file that
	// cannot be read throws the file layer's exception. Nothing changes
	// unless the update is committed.
	bool updateExecutableIcon(sys::WStringView executablePath, sys::WStringView iconPath);

	namespace impl
	{
		// The group record holds six entries; further images are not used.
		constexpr std::size_t MaxIconImages = 6;
		constexpr std::uint16_t FirstIconId = 100;

		struct IconResources
		{
			// Image i becomes the icon resource FirstIconId + i.
			std::vector<std::string_view> images;
			// The "MAINICON" group record, 90 bytes.
			std::string group;
			// The images the file holds beyond MaxIconImages.
			std::size_t ignoredImages = 0;
		};

		// The resources of an icon file; the views point into `iconFile`. The
		// error tells what makes the data no icon file.
		sys::Expected<IconResources, std::string> makeIconResources(std::string_view iconFile);
	}
}
