#pragma once
// The wide text of a document that was read. Every key and scalar of the
// tree is a view into it, so it lives on the heap and keeps its address when
// the document moves. The reader rewrites quoted scalars and literal blocks
// in place (undoubling quotes, dropping indentation), never making them longer.

#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstddef>

namespace vl::yaml
{
	class SourceText
	{
	public:
		SourceText() noexcept = default;

		// Converts UTF-8 text. Text that is not UTF-8, or holds a zero byte
		// (binary data), throws ParseException naming the line of the fault.
		static SourceText FromUtf8(sys::StringView text);

		char16_t* Data() noexcept { return m_pText.Get(); }
		std::size_t Size() const noexcept { return m_size; }
		sys::WStringView View() const noexcept { return {m_pText.Get(), m_size}; }

	private:
		sys::Pointer<char16_t[]> m_pText;
		std::size_t m_size = 0;
	};
}
