#pragma once
// PNG encoding of 8-bit RGBA pixels, for screenshots and saved textures.
// The layer encodes only; writing the bytes to a file is the caller's (the
// file layer). Reading images and the other formats join it with the texture
// importers.

#include <cstdint>
#include <vector>

namespace vl::platform
{
	// The PNG file of a `width` by `height` image whose rows follow one
	// another from the top, 4 bytes (R, G, B, A) per pixel. Empty when the
	// size is not positive or the encoder fails.
	std::vector<std::uint8_t> encodePng(std::int32_t width, std::int32_t height, const std::uint8_t* rgba);
}
