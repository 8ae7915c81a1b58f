#pragma once
// Small icon files built in the tests: bitmap images as icon files store
// them, and the icon file around them.

#include <cstdint>
#include <string>
#include <vector>

namespace vl::test::icon
{
	inline void put16(std::string& bytes, std::uint16_t value)
	{
		bytes.push_back(static_cast<char>(value & 0xFF));
		bytes.push_back(static_cast<char>(value >> 8));
	}

	inline void put32(std::string& bytes, std::uint32_t value)
	{
		put16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
		put16(bytes, static_cast<std::uint16_t>(value >> 16));
	}

	inline std::uint16_t get16(const std::string& bytes, std::size_t at)
	{
		return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
	}

	inline std::uint32_t get32(const std::string& bytes, std::size_t at)
	{
		return get16(bytes, at) | (static_cast<std::uint32_t>(get16(bytes, at + 2)) << 16);
	}

	// An icon image of 32 or 8 bits per pixel: bitmap header with the doubled
	// height, palette (8 bit: grey levels), colour rows, then the mask rows.
	// `maskFirstPixel` marks the top-left pixel transparent in the mask.
	inline std::string makeIconImage(int width, int height, std::uint16_t bitCount, bool maskFirstPixel = false)
	{
		std::string image;
		put32(image, 40);
		put32(image, static_cast<std::uint32_t>(width));
		put32(image, static_cast<std::uint32_t>(height * 2));
		put16(image, 1);
		put16(image, bitCount);
		put32(image, 0);
		put32(image, 0);
		put32(image, 0);
		put32(image, 0);
		put32(image, 0);
		put32(image, 0);
		if (bitCount == 8)
			for (int i = 0; i < 256; ++i)
				put32(image, static_cast<std::uint32_t>(i * 0x010101));
		const std::size_t colourRow = ((std::size_t(width) * bitCount + 31) / 32) * 4;
		for (int y = 0; y < height; ++y)
		{
			std::string row(colourRow, '\0');
			for (int x = 0; x < width; ++x)
			{
				if (bitCount == 32)
				{
					row[x * 4 + 1] = static_cast<char>(0x80);
					row[x * 4 + 3] = static_cast<char>(0xFF);
				}
				else
					row[x] = static_cast<char>(0x40);
			}
			image += row;
		}
		const std::size_t maskRow = ((std::size_t(width) + 31) / 32) * 4;
		for (int y = 0; y < height; ++y)
		{
			std::string row(maskRow, '\0');
			// Rows are stored bottom-up: the top row is the last one.
			if (maskFirstPixel && y == height - 1)
				row[0] = static_cast<char>(0x80);
			image += row;
		}
		return image;
	}

	struct IconFileImage
	{
		std::uint8_t width;
		std::uint8_t height;
		std::uint8_t colours;
		std::uint16_t planes;
		std::uint16_t bitCount;
		std::string bytes;
	};

	// The icon file of the images, stored in order after the directory.
	inline std::string makeIconFile(const std::vector<IconFileImage>& images)
	{
		std::string file;
		put16(file, 0);
		put16(file, 1);
		put16(file, static_cast<std::uint16_t>(images.size()));
		std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
		for (const IconFileImage& image : images)
		{
			file.push_back(static_cast<char>(image.width));
			file.push_back(static_cast<char>(image.height));
			file.push_back(static_cast<char>(image.colours));
			file.push_back('\0');
			put16(file, image.planes);
			put16(file, image.bitCount);
			put32(file, static_cast<std::uint32_t>(image.bytes.size()));
			put32(file, offset);
			offset += static_cast<std::uint32_t>(image.bytes.size());
		}
		for (const IconFileImage& image : images)
			file += image.bytes;
		return file;
	}
}
