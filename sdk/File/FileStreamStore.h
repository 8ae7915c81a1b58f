#pragma once
// Streams that own what they work on: an input stream over a mapped file,
// and output streams into memory or into a file.

#include "sdk/File/FileStream.h"
#include "sdk/File/MappedFile.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <iosfwd>
#include <string>

namespace vl::file
{
	// An input stream over a whole file mapped into memory; the mapping lives
	// as long as the object.
	class InFileStreamMapped : public InFileStream
	{
	public:
		InFileStreamMapped() noexcept = default;
		// Maps the file and reads its header. Throws MappedFileException and
		// the header's FileException.
		explicit InFileStreamMapped(sys::WStringView path);

		InFileStreamMapped(InFileStreamMapped&& other) noexcept;
		InFileStreamMapped& operator=(InFileStreamMapped&& other) noexcept;

	private:
		MappedFile m_file;
	};

	// An output stream into memory that starts with the header. The bytes
	// are taken when the writer is done (to compress them, for example).
	class OutFileStreamStoreMemory : public OutFileStream
	{
	public:
		explicit OutFileStreamStoreMemory(bool debug);
		~OutFileStreamStoreMemory();
		OutFileStreamStoreMemory(OutFileStreamStoreMemory&& other) noexcept;
		OutFileStreamStoreMemory& operator=(OutFileStreamStoreMemory&& other) noexcept;

		// Everything written so far, header included, without a copy.
		sys::StringView GetData() const;
		// Moves the bytes out; the store is empty afterwards.
		std::string TakeData();
		const std::ostringstream& GetStringStream() const noexcept { return *m_pStringStream; }

	private:
		sys::Pointer<std::ostringstream> m_pStringStream;
	};

	// An output stream into a file that starts with the header. The content
	// goes to a new file beside the target, which replaces the target when
	// the store is closed, so that a failed or broken-off write leaves the
	// old file as it was.
	class OutFileStreamStoreFile : public OutFileStream
	{
	public:
		// Throws FileException "Failed to open file for saving. File '{}'. Error: {} ({})".
		OutFileStreamStoreFile(sys::WStringView path, bool debug);
		// Closes when Close was not called; a failure then can only be logged
		// (through the SDK log hook). An exception that is unwinding through
		// the store's scope means the content is incomplete: the target is
		// left alone.
		~OutFileStreamStoreFile();
		OutFileStreamStoreFile(OutFileStreamStoreFile&& other) noexcept;
		OutFileStreamStoreFile& operator=(OutFileStreamStoreFile&& other) noexcept;

		// Flushes, closes and moves the file into place. Throws FileException
		// when any write, the final flush, the close or the replacement failed.
		void Close();

	private:
		struct Target;

		sys::Pointer<Target> m_pTarget;
		int m_uncaughtExceptions = 0;
	};
}
