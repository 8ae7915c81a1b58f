#pragma once
// The streams that compiled script data is written to and read from. This
// form gives what the value and location serialisers use: the underlying
// file stream and the value flag of the writer. Section headers, string
// tables and custom data come with the block serialiser.

#include "sdk/File/FileStream.h"

namespace vl::event
{
	class BytecodeSerializeStream
	{
	public:
		BytecodeSerializeStream(file::OutFileStream& stream, bool valueFlag) noexcept : m_stream(stream), m_valueFlag(valueFlag) {}

		operator file::OutFileStream&() const noexcept { return m_stream; }
		file::OutFileStream& GetStream() const noexcept { return m_stream; }
		// Handed to the value writer with every value.
		bool GetValueFlag() const noexcept { return m_valueFlag; }

	private:
		file::OutFileStream& m_stream;
		bool m_valueFlag;
	};

	class BytecodeDeserializeStream
	{
	public:
		explicit BytecodeDeserializeStream(file::InFileStream& stream) noexcept : m_stream(stream) {}

		operator file::InFileStream&() const noexcept { return m_stream; }
		file::InFileStream& GetStream() const noexcept { return m_stream; }

	private:
		file::InFileStream& m_stream;
	};
}
