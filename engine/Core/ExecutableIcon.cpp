#include "engine/Core/ExecutableIcon.h"

#include "engine/Core/Log.h"
#include "platform/window/Icon.h"
#include "platform/window/Window.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/SystemPath.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <memory>

namespace vl::core
{
	namespace impl
	{
		namespace
		{
			// A group record: the icon file's 6-byte header, then 14-byte
			// entries: the first 8 bytes of an icon file's entry (width,
			// height, colours, reserved, planes, bit count), the image size and
			// the image's resource id.
			constexpr std::size_t HeaderSize = 6;
			constexpr std::size_t GroupEntrySize = 14;
			constexpr std::size_t GroupSize = HeaderSize + MaxIconImages * GroupEntrySize;

			void write16(std::string& bytes, std::size_t at, std::uint16_t value)
			{
				bytes[at] = static_cast<char>(value & 0xFF);
				bytes[at + 1] = static_cast<char>(value >> 8);
			}
			void write32(std::string& bytes, std::size_t at, std::uint32_t value)
			{
				write16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
				write16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
			}
		}

		sys::Expected<IconResources, std::string> makeIconResources(std::string_view iconFile)
		{
			std::string error;
			const std::vector<platform::IconFileEntry> entries = platform::readIconFile(iconFile, error);
			if (entries.empty())
				return sys::makeUnexpected(std::move(error));

			IconResources resources;
			const std::size_t used = std::min(entries.size(), MaxIconImages);
			resources.ignoredImages = entries.size() - used;
			resources.group.assign(GroupSize, '\0');
			write16(resources.group, 2, 1);
			write16(resources.group, 4, static_cast<std::uint16_t>(used));
			for (std::size_t i = 0; i < used; ++i)
			{
				const platform::IconFileEntry& entry = entries[i];
				resources.images.push_back(entry.image);
				// Bit count 32 whatever the file says; reserved stays 0.
				const std::size_t at = HeaderSize + i * GroupEntrySize;
				resources.group[at] = static_cast<char>(entry.width);
				resources.group[at + 1] = static_cast<char>(entry.height);
				resources.group[at + 2] = static_cast<char>(entry.colours);
				write16(resources.group, at + 4, entry.planes);
				write16(resources.group, at + 6, 32);
				write32(resources.group, at + 8, static_cast<std::uint32_t>(entry.image.size()));
				write16(resources.group, at + 12, static_cast<std::uint16_t>(FirstIconId + i));
			}
			return resources;
		}
	}

	bool updateExecutableIcon(sys::WStringView executablePath, sys::WStringView iconPath)
	{
		std::unique_ptr<platform::ResourceUpdate> update = platform::ResourceUpdate::Begin(file::toSystemPath(executablePath));
		if (!update)
		{
			Log::Error(nullptr, "Failed to BeginUpdateResource on file '{}': {}", executablePath, platform::getLastErrorText());
			return false;
		}

		// A read failure throws; the update is then dropped uncommitted.
		const std::string iconFile = file::loadFileToString(iconPath);
		const sys::Expected<impl::IconResources, std::string> resources = impl::makeIconResources(iconFile);
		if (!resources)
		{
			Log::Error(nullptr, "Failed to update the icon of '{}': '{}' is no icon file: {}.", executablePath, iconPath, resources.GetError());
			return false;
		}
		if (resources->ignoredImages > 0)
			Log::Warning(nullptr, "The icon file '{}' holds {} images; only the first {} are used.", iconPath,
				resources->images.size() + resources->ignoredImages, impl::MaxIconImages);

		for (std::size_t i = 0; i < resources->images.size(); ++i)
			if (!update->UpdateIcon(static_cast<std::uint16_t>(impl::FirstIconId + i), resources->images[i]))
				Log::Error(nullptr, "Failed to UpdateResource (for icon {}): {}", i, platform::getLastErrorText());
		if (!update->UpdateGroupIcon("MAINICON", resources->group))
			Log::Error(nullptr, "Failed to UpdateResource for 'MAINICOION': {}", platform::getLastErrorText());
		return update->Commit();
	}
}
