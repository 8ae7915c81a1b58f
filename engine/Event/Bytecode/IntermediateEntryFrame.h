#pragma once
// An entry into compiled script code (a function the code generator writes),
// identified by its address until the code exists.
//
// This form holds what generated code needs of a frame: its name and the
// lookup of its code address in a link stream.

#include <string>

namespace vl::event
{
	class BytecodeLinkStream;

	class IntermediateEntryFrame
	{
	public:
		IntermediateEntryFrame() = default;
		explicit IntermediateEntryFrame(std::u16string name) : m_name(std::move(name)) {}
		IntermediateEntryFrame(const IntermediateEntryFrame&) = delete;
		IntermediateEntryFrame& operator=(const IntermediateEntryFrame&) = delete;

		const std::u16string& GetName() const noexcept { return m_name; }

		// The frame's code address in the linked code; null when the stream
		// holds none.
		const void* TryGetTargetAddress(const BytecodeLinkStream& stream) const noexcept;

	private:
		std::u16string m_name;
	};
}
