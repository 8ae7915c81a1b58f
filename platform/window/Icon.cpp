#include "platform/window/Icon.h"

#include "platform/window/Instance.h"
#include "platform/window/Video.h"
#include "platform/window/WindowState.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace vl::platform
{
	namespace
	{
		// Icon file and group record share the 6-byte header; a group record's
		// 14-byte entries end in the image's 16-bit resource id where the
		// file's 16-byte entries hold the image's offset.
		constexpr std::size_t HeaderSize = 6;
		constexpr std::size_t FileEntrySize = 16;
		constexpr std::size_t GroupEntrySize = 14;
		constexpr std::uint16_t IconType = 1;

		std::uint16_t read16(std::string_view bytes, std::size_t at)
		{
			return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
		}
		std::uint32_t read32(std::string_view bytes, std::size_t at)
		{
			return static_cast<std::uint32_t>(read16(bytes, at)) | (static_cast<std::uint32_t>(read16(bytes, at + 2)) << 16);
		}
		void write16(std::string& bytes, std::uint16_t value)
		{
			bytes.push_back(static_cast<char>(value & 0xFF));
			bytes.push_back(static_cast<char>(value >> 8));
		}
		void write32(std::string& bytes, std::uint32_t value)
		{
			write16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
			write16(bytes, static_cast<std::uint16_t>(value >> 16));
		}

		// The number of entries the header announces, or -1 when the data is
		// not an icon record of that entry size or is shorter than announced.
		int entryCount(std::string_view bytes, std::size_t entrySize)
		{
			if (bytes.size() < HeaderSize || read16(bytes, 0) != 0 || read16(bytes, 2) != IconType)
				return -1;
			const std::uint16_t count = read16(bytes, 4);
			return HeaderSize + std::size_t(count) * entrySize <= bytes.size() ? count : -1;
		}

		// Sets the alpha of every pixel whose bit in the image's AND mask is set
		// to 0 (bottom-up rows of 1 bit per pixel, each padded to 4 bytes).
		void applyMask(SDL_Surface& surface, std::string_view mask)
		{
			const std::size_t rowBytes = ((std::size_t(surface.w) + 31) / 32) * 4;
			if (mask.size() < rowBytes * std::size_t(surface.h))
				return;
			auto* pixels = static_cast<unsigned char*>(surface.pixels);
			for (int y = 0; y < surface.h; ++y)
			{
				const std::string_view row = mask.substr(rowBytes * std::size_t(surface.h - 1 - y), rowBytes);
				for (int x = 0; x < surface.w; ++x)
					if (static_cast<unsigned char>(row[x / 8]) & (0x80 >> (x % 8)))
						pixels[y * surface.pitch + x * 4 + 3] = 0;
			}
		}

		// One image of an icon file (a bitmap without file header whose
		// height counts the colour rows and the mask rows) as an RGBA surface.
		// Null for PNG images and for anything malformed.
		SDL_Surface* decodeImage(std::string_view image)
		{
			constexpr std::size_t InfoSize = 40;
			if (image.size() < InfoSize || image.substr(0, 4) == "\x89PNG")
				return nullptr;
			const std::uint32_t headerSize = read32(image, 0);
			const auto width = static_cast<std::int32_t>(read32(image, 4));
			const auto doubledHeight = static_cast<std::int32_t>(read32(image, 8));
			const std::uint16_t bitCount = read16(image, 14);
			const std::uint32_t compression = read32(image, 16);
			const std::uint32_t coloursUsed = read32(image, 32);
			if (headerSize < InfoSize || headerSize > image.size() || width <= 0 || width > 1024 || doubledHeight <= 0 ||
				doubledHeight > 2048 || compression != 0)
				return nullptr;
			if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
				return nullptr;
			const std::int32_t height = doubledHeight / 2;
			const std::size_t paletteBytes = bitCount <= 8 ? std::size_t(coloursUsed && coloursUsed < (1u << bitCount) ? coloursUsed : 1u << bitCount) * 4 : 0;
			const std::size_t colourRow = ((std::size_t(width) * bitCount + 31) / 32) * 4;
			const std::size_t colourStart = headerSize + paletteBytes;
			const std::size_t colourEnd = colourStart + colourRow * std::size_t(height);
			if (colourEnd > image.size())
				return nullptr;

			// The same bitmap with a file header and its true height, for SDL's reader.
			std::string file = "BM";
			write32(file, static_cast<std::uint32_t>(14 + colourEnd));
			write32(file, 0);
			write32(file, static_cast<std::uint32_t>(14 + colourStart));
			file.append(image.substr(0, colourEnd));
			const std::size_t heightAt = 14 + 8;
			for (int i = 0; i < 4; ++i)
				file[heightAt + i] = static_cast<char>((static_cast<std::uint32_t>(height) >> (8 * i)) & 0xFF);

			SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
			if (!loaded)
				return nullptr;
			SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
			SDL_FreeSurface(loaded);
			// Images with an alpha channel ignore their mask.
			if (rgba && bitCount < 32)
				applyMask(*rgba, image.substr(colourEnd));
			return rgba;
		}

		std::string readWholeFile(const std::string& path)
		{
			std::ifstream stream(path, std::ios::binary);
			return stream ? std::string(std::istreambuf_iterator<char>(stream), {}) : std::string();
		}
	}

	IconImage::IconImage(void* surface, std::int32_t width, std::int32_t height) noexcept
		: m_pSurface(surface), m_width(width), m_height(height)
	{
	}

	IconImage::~IconImage()
	{
		SDL_FreeSurface(static_cast<SDL_Surface*>(m_pSurface));
	}

	std::string getIconResourcePath(std::string_view programPath, std::string_view resourceName)
	{
		std::string path(programPath);
		path += '.';
		path += resourceName;
		path += ".ico";
		return path;
	}

	std::vector<IconFileEntry> readIconFile(std::string_view file, std::string& error)
	{
		std::vector<IconFileEntry> entries;
		if (file.size() < HeaderSize || read16(file, 0) != 0 || read16(file, 2) != IconType)
		{
			error = "the header is not that of an icon file";
			return entries;
		}
		const std::uint16_t count = read16(file, 4);
		if (count == 0)
		{
			error = "it holds no image";
			return entries;
		}
		if (entryCount(file, FileEntrySize) < 0)
		{
			error = "its directory of " + std::to_string(count) + " images is cut off";
			return entries;
		}
		for (std::uint16_t i = 0; i < count; ++i)
		{
			const std::size_t at = HeaderSize + std::size_t(i) * FileEntrySize;
			const std::uint32_t size = read32(file, at + 8);
			const std::uint32_t offset = read32(file, at + 12);
			if (offset > file.size() || size > file.size() - offset)
			{
				error = "image " + std::to_string(i) + " lies outside the file";
				entries.clear();
				return entries;
			}
			entries.push_back(IconFileEntry{static_cast<std::uint8_t>(file[at]), static_cast<std::uint8_t>(file[at + 1]),
				static_cast<std::uint8_t>(file[at + 2]), read16(file, at + 4), read16(file, at + 6), file.substr(offset, size)});
		}
		return entries;
	}

	IconHandle loadIcon(InstanceHandle instance, std::string_view resourceName)
	{
		if (!instance || instance->GetProgramPath().empty() || !ensureVideo())
			return {};
		const std::string file = readWholeFile(getIconResourcePath(instance->GetProgramPath(), resourceName));
		std::string error;
		std::vector<IconFileEntry> entries = readIconFile(file, error);
		// The largest image that can be shown.
		const auto pixels = [](const IconFileEntry& entry) { return (entry.width ? entry.width : 256) * (entry.height ? entry.height : 256); };
		std::stable_sort(entries.begin(), entries.end(), [&](const IconFileEntry& a, const IconFileEntry& b) { return pixels(a) > pixels(b); });
		for (const IconFileEntry& entry : entries)
			if (SDL_Surface* surface = decodeImage(entry.image))
				return std::make_shared<const IconImage>(surface, surface->w, surface->h);
		return {};
	}

	std::unique_ptr<ResourceUpdate> ResourceUpdate::Begin(std::string_view programPath)
	{
		std::error_code error;
		const std::filesystem::file_status status = std::filesystem::status(std::string(programPath), error);
		if (error || !std::filesystem::is_regular_file(status))
		{
			impl::setLastError(error ? error.message() : std::string("Not a program file."));
			return nullptr;
		}
		return std::unique_ptr<ResourceUpdate>(new ResourceUpdate(std::string(programPath)));
	}

	bool ResourceUpdate::UpdateIcon(std::uint16_t id, std::string_view imageBytes)
	{
		m_mIcons[id] = std::string(imageBytes);
		return true;
	}

	bool ResourceUpdate::UpdateGroupIcon(std::string_view name, std::string_view groupBytes)
	{
		if (name.empty() || entryCount(groupBytes, GroupEntrySize) < 0)
		{
			impl::setLastError("Invalid icon group record.");
			return false;
		}
		m_mGroups.insert_or_assign(std::string(name), std::string(groupBytes));
		return true;
	}

	bool ResourceUpdate::Commit()
	{
		for (const auto& [name, group] : m_mGroups)
		{
			const int count = entryCount(group, GroupEntrySize);
			std::vector<std::pair<std::string_view, const std::string*>> images;
			for (int i = 0; i < count; ++i)
			{
				const std::string_view entry = std::string_view(group).substr(HeaderSize + std::size_t(i) * GroupEntrySize, GroupEntrySize);
				const auto icon = m_mIcons.find(read16(entry, 12));
				if (icon != m_mIcons.end())
					images.emplace_back(entry, &icon->second);
			}

			// The group's entries with the images behind them, offsets counted
			// from the start of the file.
			std::string file;
			write16(file, 0);
			write16(file, IconType);
			write16(file, static_cast<std::uint16_t>(images.size()));
			std::size_t offset = HeaderSize + images.size() * FileEntrySize;
			for (const auto& [entry, image] : images)
			{
				file.append(entry.substr(0, 8));
				write32(file, static_cast<std::uint32_t>(image->size()));
				write32(file, static_cast<std::uint32_t>(offset));
				offset += image->size();
			}
			for (const auto& [entry, image] : images)
				file.append(*image);

			// Written beside and moved over the old file, so a failed write
			// leaves the previous icon in place.
			const std::string path = getIconResourcePath(m_programPath, name);
			const std::string temporary = path + ".new";
			{
				std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
				stream.write(file.data(), static_cast<std::streamsize>(file.size()));
				stream.close();
				if (!stream)
				{
					impl::setLastError(std::string("Cannot write '") + temporary + "'.");
					std::error_code ignored;
					std::filesystem::remove(temporary, ignored);
					return false;
				}
			}
			std::error_code error;
			std::filesystem::rename(temporary, path, error);
			if (error)
			{
				impl::setLastError(error.message());
				std::filesystem::remove(temporary, error);
				return false;
			}
		}
		return true;
	}
}
