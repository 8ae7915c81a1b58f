#include "platform/image/PngWriter.h"

#include <stb/stb_image_write.h>

namespace vl::platform
{
	namespace
	{
		void appendBytes(void* context, void* data, int size)
		{
			const auto* bytes = static_cast<const std::uint8_t*>(data);
			auto& file = *static_cast<std::vector<std::uint8_t>*>(context);
			file.insert(file.end(), bytes, bytes + size);
		}
	}

	std::vector<std::uint8_t> encodePng(std::int32_t width, std::int32_t height, const std::uint8_t* rgba)
	{
		std::vector<std::uint8_t> file;
		if (width <= 0 || height <= 0 || !rgba)
			return file;
		constexpr int CHANNELS = 4;
		if (stbi_write_png_to_func(&appendBytes, &file, width, height, CHANNELS, rgba, width * CHANNELS) == 0)
			file.clear();
		return file;
	}
}
