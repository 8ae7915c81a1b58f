#include "sdk/File/FileStream.h"

#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/System/Format.h"

#include <ostream>
#include <utility>

namespace vl::file
{
	// --- OutFileStream ---------------------------------------------------

	std::uint32_t OutFileStream::checkedLength(std::uint64_t length)
	{
		if (length > std::numeric_limits<std::uint32_t>::max())
			throw FileException(sys::format("Length {} does not fit the 32-bit length field of a binary stream.", length));
		return static_cast<std::uint32_t>(length);
	}

	void OutFileStream::writeBytes(const void* data, std::size_t size)
	{
		if (size != 0)
			m_pStream->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
	}

	void OutFileStream::writeCounted(std::uint32_t identifier, const void* data, std::uint64_t count, std::size_t unitSize)
	{
		const std::uint32_t length = checkedLength(count);
		if (m_debug)
		{
			const std::uint32_t prefix[3] = {identifier, sizeof(std::uint32_t), length};
			writeBytes(prefix, sizeof(prefix));
		}
		else
			WriteRaw(length);
		writeBytes(data, static_cast<std::size_t>(count) * unitSize);
	}

	void OutFileStream::WriteStringView(sys::StringView text)
	{
		writeCounted(StringIdentifier, text.Data(), text.Size(), 1);
	}

	void OutFileStream::WriteWideStringView(sys::WStringView text)
	{
		writeCounted(WideStringIdentifier, text.Data(), text.Size(), sizeof(char16_t));
	}

	void OutFileStream::WriteData(sys::StringView bytes)
	{
		writeCounted(DataIdentifier, bytes.Data(), bytes.Size(), 1);
	}

	void OutFileStream::WriteDataBlock(sys::FunctionRef<void(OutFileStream&)> writeContent)
	{
		if (m_debug)
			WriteRaw(DataIdentifier);
		WriteDebugSize(sizeof(std::uint32_t));
		const std::uint64_t lengthPosition = GetPosition();
		WriteRaw(0);
		writeContent(*this);
		const std::uint64_t end = GetPosition();
		WriteAt(lengthPosition, checkedLength(end - lengthPosition - sizeof(std::uint32_t)));
	}

	void OutFileStream::WriteSystemTime(std::int64_t ticks)
	{
		if (m_debug)
			WriteRaw(SystemTimeIdentifier);
		writeBytes(&ticks, sizeof(ticks));
	}

	void OutFileStream::WriteCustomValueCheck(std::uint32_t value)
	{
		if (!m_debug)
			return;
		WriteRaw(DebugInfoIdentifier);
		WriteUInt(value);
	}

	void OutFileStream::WriteCustomValueCheck(std::uint8_t value)
	{
		if (!m_debug)
			return;
		WriteRaw(DebugInfoIdentifier);
		WriteByte(value);
	}

	void OutFileStream::WriteCustomValueCheck(sys::StringView value)
	{
		if (!m_debug)
			return;
		WriteRaw(DebugInfoIdentifier);
		WriteStringView(value);
	}

	void OutFileStream::WriteCustomValueCheck(sys::WStringView value)
	{
		if (!m_debug)
			return;
		WriteRaw(DebugInfoIdentifier);
		WriteWideStringView(value);
	}

	void OutFileStream::WriteArrayIdentifier()
	{
		if (m_debug)
			WriteRaw(ArrayIdentifier);
	}

	void OutFileStream::WriteDebugSize(std::uint32_t size)
	{
		if (m_debug)
			WriteRaw(size);
	}

	std::uint64_t OutFileStream::GetPosition() const
	{
		return static_cast<std::uint64_t>(static_cast<std::streamoff>(m_pStream->tellp()));
	}

	void OutFileStream::SetPosition(std::uint64_t position)
	{
		m_pStream->seekp(static_cast<std::streamoff>(position));
	}

	std::uint64_t OutFileStream::WriteAt(std::uint64_t position, std::uint32_t value)
	{
		const std::uint64_t previous = GetPosition();
		SetPosition(position);
		WriteRaw(value);
		SetPosition(previous);
		return position + sizeof(value);
	}

	std::uint64_t OutFileStream::WriteAt(std::uint64_t position, std::uint8_t value)
	{
		const std::uint64_t previous = GetPosition();
		SetPosition(position);
		writeBytes(&value, sizeof(value));
		SetPosition(previous);
		return position + sizeof(value);
	}

	void writeHeader(OutFileStream& stream, bool debug)
	{
		unsigned char header[BinaryFileHeaderSize];
		std::memcpy(header, &BinaryFileMagic, 4);
		std::memcpy(header + 4, &BinaryFileVersion, 4);
		header[8] = debug ? 1 : 0;
		stream.WriteBytes(sys::StringView(reinterpret_cast<const char*>(header), sizeof(header)));
	}

	// --- InFileStream ----------------------------------------------------

	InFileStream::InFileStream(sys::StringView data) : InFileStream(data, false)
	{
		m_debug = readHeader(*this);
	}

	void InFileStream::throwDebugSizeMismatch(std::uint32_t stored, std::uint32_t expected)
	{
		throw FileException(sys::format("Invalid debug-size for type. Was {}, expected {}.", stored, expected));
	}

	void InFileStream::throwIdentifierMismatch(std::uint32_t stored, std::uint32_t expected)
	{
		const char* kind = "unknown";
		switch (expected)
		{
		case StringIdentifier: kind = "string"; break;
		case WideStringIdentifier: kind = "wstring"; break;
		case DataIdentifier: kind = "data"; break;
		case ArrayIdentifier: kind = "array"; break;
		case SystemTimeIdentifier: kind = "system-time"; break;
		// This one's message has a blank where the others have a hyphen.
		case DebugInfoIdentifier: throw FileException(sys::format("Invalid debug-info identifier {} (was expecting {}).", stored, expected));
		default: break;
		}
		throw FileException(sys::format("Invalid {}-identifier {} (was expecting {}).", kind, stored, expected));
	}

	void InFileStream::throwPastEnd(std::uint64_t wanted) const
	{
		throw FileException(
			sys::format("Unexpected end of data: {} bytes wanted at position {}, {} left (the data is cut or damaged).", wanted, m_position, remaining()));
	}

	void InFileStream::throwCountPastEnd(std::uint64_t count) const
	{
		throw FileException(sys::format("Invalid count {} at position {}: only {} bytes are left (the data is cut or damaged).", count, m_position, remaining()));
	}

	std::u16string InFileStream::ReadWideString()
	{
		const sys::WStringView text = ReadWideStringView();
		std::u16string result(text.Size(), u'\0');
		std::memcpy(result.data(), text.Data(), text.Size() * sizeof(char16_t));
		return result;
	}

	InFileStreamStore InFileStream::ReadSubStream()
	{
		const sys::StringView block = ReadDataView();
		return InFileStreamStore(block.ToString(), m_debug);
	}

	std::int64_t InFileStream::ReadSystemTime()
	{
		if (m_debug)
			checkIdentifier(SystemTimeIdentifier);
		return readRaw<std::int64_t>();
	}

	namespace
	{
		[[noreturn]] void throwCustomValueMismatch()
		{
			throw FileException("Invalid custom-stored valued.");
		}
	}

	void InFileStream::ReadCustomValueCheck(std::uint32_t expected)
	{
		if (!m_debug)
			return;
		checkIdentifier(DebugInfoIdentifier);
		if (ReadUInt() != expected)
			throwCustomValueMismatch();
	}

	void InFileStream::ReadCustomValueCheck(std::uint8_t expected)
	{
		if (!m_debug)
			return;
		checkIdentifier(DebugInfoIdentifier);
		if (ReadByte() != expected)
			throwCustomValueMismatch();
	}

	void InFileStream::ReadCustomValueCheck(sys::StringView expected)
	{
		if (!m_debug)
			return;
		checkIdentifier(DebugInfoIdentifier);
		if (ReadStringView() != expected)
			throwCustomValueMismatch();
	}

	void InFileStream::ReadCustomValueCheck(sys::WStringView expected)
	{
		if (!m_debug)
			return;
		checkIdentifier(DebugInfoIdentifier);
		// Compared as bytes: the stored units need not be aligned.
		const sys::WStringView stored = ReadWideStringView();
		if (stored.Size() != expected.Size() || std::memcmp(stored.Data(), expected.Data(), stored.Size() * sizeof(char16_t)) != 0)
			throwCustomValueMismatch();
	}

	bool readHeader(InFileStream& stream)
	{
		// Data too short for a magic number or version reads them as 0, so
		// that the message names what is wrong with the file.
		const auto headerWord = [&stream] { return stream.GetRemaining().Size() < 4 ? 0 : stream.ReadRawUInt32(); };
		const std::uint32_t magic = headerWord();
		if (magic != BinaryFileMagic)
			throw FileException(sys::format("Invalid header {} for binary file.", magic));
		const std::uint32_t version = headerWord();
		if (version != BinaryFileVersion)
			throw FileException(sys::format("Invalid version {} for binary file (supported: 1).", version));
		// A missing flag byte stands for a plain stream.
		return stream.HasData() && stream.ReadRawByte() != 0;
	}

	// --- InFileStreamStore -----------------------------------------------

	InFileStreamStore::InFileStreamStore(std::string data) : m_bytes(std::move(data))
	{
		static_cast<InFileStream&>(*this) = InFileStream(sys::StringView(m_bytes));
	}

	InFileStreamStore::InFileStreamStore(sys::WStringView path) : InFileStreamStore(loadFileToString(path)) {}

	InFileStreamStore::InFileStreamStore(std::string block, bool debug) : m_bytes(std::move(block))
	{
		static_cast<InFileStream&>(*this) = InFileStream(sys::StringView(m_bytes), debug);
	}

	InFileStreamStore::InFileStreamStore(InFileStreamStore&& other) noexcept : InFileStream(other), m_bytes(std::move(other.m_bytes))
	{
		m_pData = m_bytes.data();
		static_cast<InFileStream&>(other) = InFileStream();
	}

	InFileStreamStore& InFileStreamStore::operator=(InFileStreamStore&& other) noexcept
	{
		if (this != &other)
		{
			static_cast<InFileStream&>(*this) = other;
			m_bytes = std::move(other.m_bytes);
			m_pData = m_bytes.data();
			static_cast<InFileStream&>(other) = InFileStream();
		}
		return *this;
	}
}
