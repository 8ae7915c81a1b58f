#pragma once
// Icon resources. A program here carries no resources inside its file: the
// icon resource NAME of program P is the icon file "P.NAME.ico" beside it,
// written through ResourceUpdate and read by loadIcon. Images stored as
// device-independent bitmaps are shown; PNG images inside an icon file are
// skipped.

#include "platform/window/WindowTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vl::platform
{
	// One decoded icon image, ready to be shown by windows.
	class IconImage
	{
	public:
		IconImage(void* surface, std::int32_t width, std::int32_t height) noexcept;
		~IconImage();
		IconImage(const IconImage&) = delete;
		IconImage& operator=(const IconImage&) = delete;

		std::int32_t GetWidth() const noexcept { return m_width; }
		std::int32_t GetHeight() const noexcept { return m_height; }
		void* GetSurface() const noexcept { return m_pSurface; }

	private:
		void* m_pSurface;
		std::int32_t m_width;
		std::int32_t m_height;
	};

	using IconHandle = std::shared_ptr<const IconImage>;

	// One image of an icon file as the file's directory describes it (a width
	// or height of 0 means 256).
	struct IconFileEntry
	{
		std::uint8_t width = 0;
		std::uint8_t height = 0;
		std::uint8_t colours = 0;
		std::uint16_t planes = 0;
		std::uint16_t bitCount = 0;
		// The image's bytes inside the file.
		std::string_view image;
	};

	// The directory of an icon file: a 6-byte header (reserved 0, type 1,
	// image count), then 16-byte entries (width, height, colours, reserved,
	// planes, bit count, byte size, offset). Empty, with `error` saying why,
	// when the data is no icon file, holds no image or an image lies outside it.
	std::vector<IconFileEntry> readIconFile(std::string_view file, std::string& error);

	// The largest image of the instance's icon resource; empty when the
	// resource does not exist or holds no image that can be shown.
	IconHandle loadIcon(InstanceHandle instance, std::string_view resourceName);
	// The path of a program's icon resource file.
	std::string getIconResourcePath(std::string_view programPath, std::string_view resourceName);

	// Replaces icon resources of a program. Nothing changes on disk before
	// Commit; an update that is dropped uncommitted changes nothing. Other
	// resources of the program are kept.
	class ResourceUpdate
	{
	public:
		// Null, with getLastErrorText set, when the program file is missing or
		// is not a regular file.
		static std::unique_ptr<ResourceUpdate> Begin(std::string_view programPath);

		// One image (the bytes of an icon file's image) under a numeric id.
		bool UpdateIcon(std::uint16_t id, std::string_view imageBytes);
		// A group record: a 6-byte header (reserved, type 1, count) and 14-byte
		// entries (width, height, colours, reserved, planes, bit count, byte
		// size, id). Fails for a record shorter than its count says.
		bool UpdateGroupIcon(std::string_view name, std::string_view groupBytes);
		// Writes every group updated as an icon file of its images (entries
		// whose image id was not updated are left out). False, with
		// getLastErrorText set, when a file cannot be written.
		bool Commit();

	private:
		explicit ResourceUpdate(std::string programPath) : m_programPath(std::move(programPath)) {}

		std::string m_programPath;
		std::map<std::uint16_t, std::string> m_mIcons;
		std::map<std::string, std::string, std::less<>> m_mGroups;
	};
}
