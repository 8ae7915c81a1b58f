#include "engine/System/Compression.h"

#include "engine/System/Log.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/MappedFile.h"
#include "sdk/System/Format.h"

#include <limits>
#include <memory>
#include <sstream>
#include <zlib.h>

namespace vl::sys
{
	namespace
	{
		[[noreturn]] void fail(const std::string& message)
		{
			Log::Error(nullptr, message);
			throw file::FileException(message);
		}
	}

	void Compression::CompressData(StringView data, file::OutFileStream& stream)
	{
		if (data.Size() > std::numeric_limits<std::uint32_t>::max())
			throw file::FileException(format("Failed to compress data of {} bytes: packages hold less than 4 GiB.", data.Size()));
		const auto size = static_cast<uLong>(data.Size());

		stream.WriteCustomValueCheck(RecordMarker);
		stream.WriteUInt(static_cast<std::uint32_t>(size));

		uLongf compressedSize = compressBound(size);
		const auto buffer = std::make_unique_for_overwrite<Bytef[]>(compressedSize);
		const int result = compress(buffer.get(), &compressedSize, reinterpret_cast<const Bytef*>(data.Data()), size);
		// The buffer has zlib's own bound, so only a lack of memory can fail here.
		if (result != Z_OK)
			fail(format("Failed to compress data with error-code: {}", result));
		stream.WriteData(StringView(reinterpret_cast<const char*>(buffer.get()), compressedSize));
	}

	std::string Compression::UncompressData(file::InFileStream& stream)
	{
		stream.ReadCustomValueCheck(RecordMarker);
		const std::uint32_t size = stream.ReadUInt();
		const StringView compressed = stream.ReadDataView();
		// Deflate packs at most 1032 bytes into one, so a stored size beyond
		// that is damage; checked before the room for it is allocated.
		constexpr std::uint64_t MaxInflateRatio = 1032;
		if (size > compressed.Size() * MaxInflateRatio)
			fail(format("Failed to uncompress file: a stored size of {} bytes cannot come from {} compressed bytes.", size, compressed.Size()));

		std::string result(size, '\0');
		uLongf inflatedSize = size;
		const int code = uncompress(reinterpret_cast<Bytef*>(result.data()), &inflatedSize, reinterpret_cast<const Bytef*>(compressed.Data()),
			static_cast<uLong>(compressed.Size()));
		if (code != Z_OK)
			fail(format("Failed to uncompress file with error-code: {}", code));
		// Fewer bytes than stored means the package is damaged; the zeros
		// after them must not pass for data.
		if (inflatedSize != size)
			fail(format("Failed to uncompress file: {} bytes were stored, {} came out.", size, inflatedSize));
		return result;
	}

	void Compression::Compress(const file::OutFileStreamStoreMemory& store, WStringView path)
	{
		Compress(store.GetData(), path, store.IsDebug());
	}

	void Compression::Compress(const std::ostringstream& stream, WStringView path, bool debug)
	{
		Compress(StringView(stream.view()), path, debug);
	}

	void Compression::Compress(StringView data, WStringView path, bool debug)
	{
		file::OutFileStreamStoreFile file(path, debug);
		CompressData(data, file);
		file.Close();
	}

	void Compression::Compress(WStringView sourcePath, WStringView destinationPath, bool debug)
	{
		const file::MappedFile source(sourcePath);
		Compress(source.GetData(), destinationPath, debug);
	}

	file::InFileStreamStore Compression::UncompressBinaryFile(WStringView path)
	{
		std::string inflated;
		{
			const file::MappedFile package(path);
			file::InFileStream stream(package.GetData());
			inflated = UncompressData(stream);
		}
		return file::InFileStreamStore(std::move(inflated));
	}
}
