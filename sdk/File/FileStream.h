#pragma once
// The binary stream pair that every binary file and block of the engine goes
// through: OutFileStream writes typed values into a standard output stream,
// InFileStream reads them back from memory, in place.
//
// Layout: little-endian values in the width of their type; 32-bit lengths
// before strings and byte blocks; array counts in the width of the array's
// size type. A debug stream adds a 4-byte size word before every scalar and a
// 4-byte kind identifier before every string, block, array and time stamp,
// and carries custom-stored values that the reader compares with what it
// expects; a reader that falls out of step with its writer fails with a
// FileException at that place. A plain stream holds the bare values.
//
// Nothing is read beyond the data: a value, string, block or array that runs
// past the end fails with a FileException, in both forms, so that a cut or
// damaged file is refused where it breaks instead of reading as zeros.
// Readers that reserve room for a count read from the data check it first
// with CheckCount (every element takes at least one byte).
//
// A file or block that is read as a whole starts with a 9-byte header: magic
// 0x6126FCA1, version 1, and the debug flag, which tells the reader the form.
//
// Views returned by the readers point into the stream's data (no copy) and
// live as long as that data. They are not aligned: a wide string or an array
// of wider elements may start at any byte. x86-64 reads them as they are, but
// element access through such a pointer is what the alignment sanitizer
// flags; copy (ReadWideString, ReadArray) or compare bytes (memcmp) where that
// matters.

#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <string>
#include <type_traits>

namespace vl::file
{
	static_assert(std::endian::native == std::endian::little, "the binary layouts are little-endian and are copied as they are in memory");

	inline constexpr std::uint32_t BinaryFileMagic = 0x6126FCA1;
	inline constexpr std::uint32_t BinaryFileVersion = 1;
	inline constexpr std::uint64_t BinaryFileHeaderSize = 9;

	// Kind identifiers of a debug stream.
	inline constexpr std::uint32_t StringIdentifier = 0x2F4C20B8;
	inline constexpr std::uint32_t WideStringIdentifier = 0x2F467C32;
	inline constexpr std::uint32_t DataIdentifier = 0xC4DE8933;
	inline constexpr std::uint32_t ArrayIdentifier = 0x4E0D1F6E;
	inline constexpr std::uint32_t SystemTimeIdentifier = 0x827E727B;
	inline constexpr std::uint32_t DebugInfoIdentifier = 0x30C6F757;

	class InFileStreamStore;

	class OutFileStream
	{
	public:
		// Writes into the stream, which must outlive this object.
		OutFileStream(std::ostream& stream, bool debug) noexcept : m_pStream(&stream), m_debug(debug) {}

		// Scalars: [debug: size] value.
		void WriteBool(bool value) { writeScalar<std::uint8_t>(value ? 1 : 0); }
		void WriteByte(std::uint8_t value) { writeScalar(value); }
		void WriteShort(std::int16_t value) { writeScalar(value); }
		void WriteUShort(std::uint16_t value) { writeScalar(value); }
		void WriteInt(std::int32_t value) { writeScalar(value); }
		void WriteUInt(std::uint32_t value) { writeScalar(value); }
		void WriteFloat(float value) { writeScalar(value); }
		void WriteInt64(std::int64_t value) { writeScalar(value); }
		void WriteUInt64(std::uint64_t value) { writeScalar(value); }
		// A plain record written whole (padding included) as one scalar of its size.
		template <class T>
			requires std::is_trivially_copyable_v<T>
		void WriteValue(const T& value)
		{
			writeScalar(value);
		}

		// An enumerator as one byte: [debug: size 1] the value.
		template <class Enum>
			requires(std::is_enum_v<Enum> && sizeof(Enum) == 1)
		void WriteEnum(Enum value)
		{
			writeScalar(static_cast<std::uint8_t>(value));
		}
		// Bit n of the word stands for slot n: [debug: size 4] four bytes.
		void WriteBitSet32(std::bitset<32> slots) { writeScalar(static_cast<std::uint32_t>(slots.to_ulong())); }

		// Four bytes as they are, never with a debug size.
		void WriteRaw(std::uint32_t value) { writeBytes(&value, sizeof(value)); }

		// [debug: identifier, size 4] 32-bit length, then the units.
		void WriteStringView(sys::StringView text);
		void WriteString(const std::string& text) { WriteStringView(text); }
		void WriteString(const char* text) { WriteStringView(sys::StringView(text)); }
		void WriteWideStringView(sys::WStringView text);
		void WriteWideString(const std::u16string& text) { WriteWideStringView(text); }
		// A literal's count includes its terminator, which is not written.
		template <std::size_t N>
		void WriteWideString(const char16_t (&text)[N])
		{
			WriteWideStringView(sys::WStringView(text, N - 1));
		}

		// A byte block: [debug: identifier, size 4] 32-bit length, then the bytes.
		void WriteData(sys::StringView bytes);
		// The bytes alone.
		void WriteBytes(sys::StringView bytes) { writeBytes(bytes.Data(), bytes.Size()); }
		// A byte block whose content the callback writes through this stream;
		// the length is filled in afterwards.
		void WriteDataBlock(sys::FunctionRef<void(OutFileStream&)> writeContent);

		// [debug: identifier] count in the size type's width (a scalar),
		// [debug: element size] the elements' bytes.
		template <class T, sys::SizeType S>
		void WriteArrayView(sys::ArrayView<T, S> elements)
		{
			static_assert(std::is_trivially_copyable_v<std::remove_const_t<T>>);
			WriteArrayIdentifier();
			writeScalar(static_cast<S>(elements.Size()));
			WriteDebugSize(sizeof(T));
			writeBytes(elements.Data(), static_cast<std::size_t>(elements.Size()) * sizeof(T));
		}
		template <class T, sys::SizeType S>
		void WriteArray(const sys::Vector<T, S>& elements)
		{
			WriteArrayView(sys::ArrayView<const T, S>(elements.Data(), elements.Size()));
		}
		// Elements from a sequence of unknown length: the layout of an array
		// with a 4-byte count, the count filled in at the end.
		template <class T, class Range>
		void WriteArraySequence(Range&& elements)
		{
			static_assert(std::is_trivially_copyable_v<T>);
			WriteArrayIdentifier();
			WriteDebugSize(sizeof(std::uint32_t));
			const std::uint64_t countPosition = GetPosition();
			WriteRaw(0);
			WriteDebugSize(sizeof(T));
			std::uint64_t count = 0;
			for (const T& element : elements)
			{
				writeBytes(&element, sizeof(T));
				++count;
			}
			WriteAt(countPosition, checkedLength(count));
		}

		// [debug: identifier] 8 bytes of ticks, no size word.
		void WriteSystemTime(std::int64_t ticks);

		// Debug streams only: [identifier 0x30C6F757] the value in its own
		// encoding. A plain stream gets nothing.
		void WriteCustomValueCheck(std::uint32_t value);
		void WriteCustomValueCheck(std::uint8_t value);
		void WriteCustomValueCheck(sys::StringView value);
		void WriteCustomValueCheck(sys::WStringView value);

		// The single debug fields, for writers composing their own layouts.
		void WriteArrayIdentifier();
		void WriteDebugSize(std::uint32_t size);

		// Positions of the underlying stream, counted from its first byte.
		std::uint64_t GetPosition() const;
		void SetPosition(std::uint64_t position);
		// Overwrites the value's bytes at an earlier position and comes back;
		// answers the position after the overwritten bytes.
		std::uint64_t WriteAt(std::uint64_t position, std::uint32_t value);
		std::uint64_t WriteAt(std::uint64_t position, std::uint8_t value);

		bool IsDebug() const noexcept { return m_debug; }
		std::ostream& GetStream() const noexcept { return *m_pStream; }

	protected:
		// For the stores, which set the stream once they own it.
		OutFileStream() noexcept = default;

		// Lengths are 32-bit: anything longer is refused, never cut.
		static std::uint32_t checkedLength(std::uint64_t length);

		void writeBytes(const void* data, std::size_t size);

		template <class T>
		void writeScalar(const T& value)
		{
			if (!m_debug)
			{
				writeBytes(&value, sizeof(T));
				return;
			}
			if constexpr (sizeof(T) <= 64)
			{
				// One write for the size word and the value.
				unsigned char buffer[sizeof(std::uint32_t) + sizeof(T)];
				const std::uint32_t size = sizeof(T);
				std::memcpy(buffer, &size, sizeof(size));
				std::memcpy(buffer + sizeof(size), &value, sizeof(T));
				writeBytes(buffer, sizeof(buffer));
			}
			else
			{
				WriteDebugSize(sizeof(T));
				writeBytes(&value, sizeof(T));
			}
		}

		void writeCounted(std::uint32_t identifier, const void* data, std::uint64_t count, std::size_t unitSize);

		std::ostream* m_pStream = nullptr;
		bool m_debug = false;
	};

	class InFileStream
	{
	public:
		// Empty, plain.
		InFileStream() noexcept = default;
		// Over a whole binary file or stream in memory: reads and checks the
		// header, then stands after it. Throws FileException.
		explicit InFileStream(sys::StringView data);
		// Over a block without header, from its first byte.
		InFileStream(sys::StringView data, bool debug) noexcept : m_pData(data.Data()), m_size(data.Size()), m_debug(debug) {}

		// Scalars: [debug: the size must match] then the value.
		bool ReadBool() { return readScalar<std::uint8_t>() != 0; }
		std::uint8_t ReadByte() { return readScalar<std::uint8_t>(); }
		std::int16_t ReadShort() { return readScalar<std::int16_t>(); }
		std::uint16_t ReadUShort() { return readScalar<std::uint16_t>(); }
		std::int32_t ReadInt() { return readScalar<std::int32_t>(); }
		std::uint32_t ReadUInt() { return readScalar<std::uint32_t>(); }
		float ReadFloat() { return readScalar<float>(); }
		std::int64_t ReadInt64() { return readScalar<std::int64_t>(); }
		std::uint64_t ReadUInt64() { return readScalar<std::uint64_t>(); }
		template <class T>
			requires std::is_trivially_copyable_v<T>
		T ReadValue()
		{
			return readScalar<T>();
		}
		// One byte taken as the enumerator of that value, unchecked.
		template <class Enum>
			requires(std::is_enum_v<Enum> && sizeof(Enum) == 1)
		Enum ReadEnum()
		{
			return static_cast<Enum>(readScalar<std::uint8_t>());
		}
		std::bitset<32> ReadBitSet32() { return std::bitset<32>(readScalar<std::uint32_t>()); }

		// Values alone, without debug checks.
		std::uint32_t ReadRawUInt32() { return readRaw<std::uint32_t>(); }
		std::uint8_t ReadRawByte() { return readRaw<std::uint8_t>(); }
		std::uint64_t ReadRawUInt64() { return readRaw<std::uint64_t>(); }

		// Views into the data.
		sys::StringView ReadStringView() { return takeContent(readLength(StringIdentifier)); }
		sys::WStringView ReadWideStringView()
		{
			const sys::StringView bytes = takeContent(readLength(WideStringIdentifier) * sizeof(char16_t));
			return {reinterpret_cast<const char16_t*>(bytes.Data()), bytes.Size() / sizeof(char16_t)};
		}
		sys::StringView ReadDataView() { return takeContent(readLength(DataIdentifier)); }
		std::string ReadString() { return ReadStringView().ToString(); }
		// A copy with aligned units.
		std::u16string ReadWideString();

		// A byte block as a stream of its own: same form, no header, position 0.
		InFileStream ReadSubStreamView() { return InFileStream(ReadDataView(), m_debug); }
		// The same over a copy of the block.
		InFileStreamStore ReadSubStream();

		// An array view into the data.
		template <class T, sys::SizeType S = std::uint8_t>
		sys::ArrayView<const T, S> ReadArrayView()
		{
			static_assert(std::is_trivially_copyable_v<T>);
			const S count = readArrayHeader<S>(sizeof(T));
			const sys::StringView elements = takeElements(count, sizeof(T));
			return {reinterpret_cast<const T*>(elements.Data()), count};
		}
		// The same layout into an owned, aligned copy.
		template <class T, sys::SizeType S = std::uint8_t>
		sys::Vector<T, S> ReadArray()
		{
			static_assert(std::is_trivially_copyable_v<T>);
			sys::Vector<T, S> result;
			const S count = readArrayHeader<S>(sizeof(T));
			const sys::StringView elements = takeElements(count, sizeof(T));
			if (count == 0)
				return result;
			result.Resize(count);
			std::memcpy(static_cast<void*>(result.Data()), elements.Data(), elements.Size());
			return result;
		}

		std::int64_t ReadSystemTime();

		// Debug streams only: reads a custom-stored value and compares it with
		// the expected one; throws FileException on a mismatch.
		void ReadCustomValueCheck(std::uint32_t expected);
		void ReadCustomValueCheck(std::uint8_t expected);
		void ReadCustomValueCheck(sys::StringView expected);
		void ReadCustomValueCheck(sys::WStringView expected);

		// The single debug checks, for readers composing their own layouts.
		void CheckArrayIdentifier()
		{
			if (m_debug)
				checkIdentifier(ArrayIdentifier);
		}
		void CheckDebugSize(std::uint32_t expected)
		{
			if (!m_debug)
				return;
			const std::uint32_t stored = readRaw<std::uint32_t>();
			if (stored != expected)
				throwDebugSizeMismatch(stored, expected);
		}

		// Refuses a count read from the data that more elements than bytes
		// are left for (each needs at least `minimumElementSize`), before room
		// is reserved for it. Answers the count.
		std::uint64_t CheckCount(std::uint64_t count, std::uint64_t minimumElementSize = 1) const
		{
			if (minimumElementSize != 0 && count > remaining() / minimumElementSize)
				throwCountPastEnd(count);
			return count;
		}

		std::uint64_t GetPosition() const noexcept { return m_position; }
		// Positions past the end stand at the end.
		void SetPosition(std::uint64_t position) noexcept { m_position = position < m_size ? position : m_size; }
		std::uint64_t GetSize() const noexcept { return m_size; }
		sys::StringView GetData() const noexcept { return {m_pData, static_cast<std::size_t>(m_size)}; }
		sys::StringView GetRemaining() const noexcept { return {m_pData + m_position, static_cast<std::size_t>(remaining())}; }
		bool HasData() const noexcept { return m_position < m_size; }
		bool IsDebug() const noexcept { return m_debug; }

	protected:
		std::uint64_t remaining() const noexcept { return m_size - m_position; }

		template <class T>
		T readRaw()
		{
			if (remaining() < sizeof(T))
				throwPastEnd(sizeof(T));
			T value;
			std::memcpy(static_cast<void*>(&value), m_pData + m_position, sizeof(T));
			m_position += sizeof(T);
			return value;
		}

		template <class T>
		T readScalar()
		{
			CheckDebugSize(sizeof(T));
			return readRaw<T>();
		}

		void checkIdentifier(std::uint32_t expected)
		{
			const std::uint32_t stored = readRaw<std::uint32_t>();
			if (stored != expected)
				throwIdentifierMismatch(stored, expected);
		}

		// [debug: identifier, size 4] and the 32-bit length.
		std::uint64_t readLength(std::uint32_t identifier)
		{
			if (m_debug)
			{
				checkIdentifier(identifier);
				CheckDebugSize(sizeof(std::uint32_t));
			}
			return readRaw<std::uint32_t>();
		}

		// The next `bytes` of the data.
		sys::StringView takeContent(std::uint64_t bytes)
		{
			if (bytes > remaining())
				throwPastEnd(bytes);
			const char* content = m_pData + m_position;
			m_position += bytes;
			return {content, static_cast<std::size_t>(bytes)};
		}

		// The bytes of `count` elements; a count too large for the data fails
		// before anything is multiplied.
		sys::StringView takeElements(std::uint64_t count, std::size_t elementSize)
		{
			if (count > remaining() / elementSize)
				throwCountPastEnd(count);
			return takeContent(count * elementSize);
		}

		template <sys::SizeType S>
		S readArrayHeader(std::uint32_t elementSize)
		{
			CheckArrayIdentifier();
			const S count = readScalar<S>();
			CheckDebugSize(elementSize);
			return count;
		}

		[[noreturn]] static void throwDebugSizeMismatch(std::uint32_t stored, std::uint32_t expected);
		[[noreturn]] static void throwIdentifierMismatch(std::uint32_t stored, std::uint32_t expected);
		[[noreturn]] void throwPastEnd(std::uint64_t wanted) const;
		[[noreturn]] void throwCountPastEnd(std::uint64_t count) const;

		const char* m_pData = "";
		std::uint64_t m_size = 0;
		std::uint64_t m_position = 0;
		bool m_debug = false;
	};

	// An input stream that owns its bytes.
	class InFileStreamStore : public InFileStream
	{
	public:
		InFileStreamStore() noexcept = default;
		// Takes the bytes over and reads their header. Throws FileException.
		explicit InFileStreamStore(std::string data);
		// The whole file, read with loadFileToString, then its header.
		explicit InFileStreamStore(sys::WStringView path);

		// Moving keeps position and form and re-points at the moved bytes.
		InFileStreamStore(InFileStreamStore&& other) noexcept;
		InFileStreamStore& operator=(InFileStreamStore&& other) noexcept;
		InFileStreamStore(const InFileStreamStore&) = delete;
		InFileStreamStore& operator=(const InFileStreamStore&) = delete;

		const std::string& GetBytes() const noexcept { return m_bytes; }

	private:
		friend class InFileStream;
		// A block without header, from its first byte.
		InFileStreamStore(std::string block, bool debug);

		std::string m_bytes;
	};

	// Writes the 9 header bytes with the given flag.
	void writeHeader(OutFileStream& stream, bool debug);
	// Checks magic and version, reads the flag; the stream must stand at its
	// first byte. Throws FileException.
	bool readHeader(InFileStream& stream);
}
