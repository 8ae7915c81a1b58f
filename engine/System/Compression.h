#pragma once
// Compressed packages (.vpak): a 9-byte binary header, then one compressed
// record of a whole binary stream, zlib-deflated.
//
// The record: [debug: custom-stored 0x36A7A916] uncompressed size U (32-bit
// scalar), then the zlib data as a byte block. The outer header's flag
// decides the record's form; the inflated bytes are a binary stream with a
// header (and flag) of their own.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace vl::file
{
	class InFileStream;
	class InFileStreamStore;
	class OutFileStream;
	class OutFileStreamStoreMemory;
}

namespace vl::sys
{
	class Compression
	{
	public:
		// Marks a compressed record in a debug stream.
		static constexpr std::uint32_t RecordMarker = 0x36A7A916;

		// Writes one compressed record of the bytes. Data of 4 GiB or more
		// does not fit the 32-bit size and throws FileException.
		static void CompressData(StringView data, file::OutFileStream& stream);
		// Reads one compressed record at the stream's position. Throws
		// FileException (and logs the zlib failure under "SYSTEM") when the
		// data does not inflate to exactly the stored size.
		static std::string UncompressData(file::InFileStream& stream);

		// Writes the store's whole content, header included, as a package with
		// the store's debug flag.
		static void Compress(const file::OutFileStreamStoreMemory& store, WStringView path);
		static void Compress(const std::ostringstream& stream, WStringView path, bool debug);
		static void Compress(StringView data, WStringView path, bool debug);
		// Compresses a whole file into a package.
		static void Compress(WStringView sourcePath, WStringView destinationPath, bool debug);

		// Maps the package, inflates it and returns a stream over the
		// inflated bytes, standing after their own header.
		static file::InFileStreamStore UncompressBinaryFile(WStringView path);
	};
}
