#pragma once
// A whole file mapped read-only into memory, for readers that go through a
// file once from start to end (YAML documents, compressed packages, binary
// streams) and parse it in place.
//
// The mapping shows the file as it is on disk: should another process
// truncate the file while it is mapped, reading the lost pages kills the
// process (SIGBUS). The engine's own writers therefore never truncate a file
// in place; they write a new file and rename it over the old one (see
// ReplacingFile.h), which leaves the mapped data alive.

#include "sdk/System/StringView.h"

#include <chrono>
#include <cstdint>

namespace vl::file
{
	class MappedFile
	{
	public:
		// Not open: empty data (a valid pointer), size 0.
		MappedFile() noexcept = default;
		// Opens and maps the whole file. Opening is tried three times, with a
		// pause between tries (for a file that another program is still
		// writing); each failed try but the last is logged as an error through
		// the SDK log hook. Throws MappedFileException.
		explicit MappedFile(sys::WStringView path);
		~MappedFile() { Close(); }

		MappedFile(const MappedFile&) = delete;
		MappedFile& operator=(const MappedFile&) = delete;
		MappedFile(MappedFile&& other) noexcept;
		MappedFile& operator=(MappedFile&& other) noexcept;

		sys::StringView GetData() const noexcept { return {m_pData, static_cast<std::size_t>(m_size)}; }
		bool HasData() const noexcept { return m_size != 0; }

		// Unmaps the file; views obtained earlier become invalid.
		void Close() noexcept;

		// The pause between two tries of opening (500 ms unless changed).
		static void SetRetryDelay(std::chrono::milliseconds delay) noexcept;
		static std::chrono::milliseconds GetRetryDelay() noexcept;

	private:
		// The file's descriptor is closed as soon as the mapping exists: the
		// mapping alone keeps the data. Nothing else needs holding.
		const char* m_pData = "";
		std::uint64_t m_size = 0;
	};
}
