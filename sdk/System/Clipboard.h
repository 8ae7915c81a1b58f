#pragma once
// Copy and paste through the desktop's clipboard. A data class names its
// clipboard type and converts between its value and the clipboard's bytes:
//
//     struct WideText : ClipboardData<ClipboardDataType::UnicodeText>
//     {
//         explicit WideText(ClipboardBytes bytes);       // the clipboard's bytes
//         static ClipboardBytes GetData(const WideText&); // the bytes to put there
//     };
//     Clipboard::SetContent(WideText(...));
//     std::optional<WideText> pasted = Clipboard::GetContent<WideText>();
//
// The desktop's clipboard holds text: UnicodeText is UTF-16 with a
// terminating zero unit, Text is UTF-8 with a terminating zero byte. Every
// other registered type is unsupported here: nothing is stored for it and
// nothing is found.

#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vl::sys
{
	// Every value but 0 means Text.
	enum class ClipboardDataType : std::uint8_t
	{
		UnicodeText = 0,
		Text = 1,
	};

	using ClipboardBytes = ArrayView<const char, std::uint64_t>;

	template <ClipboardDataType Type>
	class ClipboardData
	{
	public:
		static constexpr ClipboardDataType GetDataType() noexcept { return Type; }
	};

	class Clipboard
	{
	public:
		// Replaces the clipboard's content with the value; does nothing when the
		// clipboard cannot be opened.
		template <class D>
		static void SetContent(const D& value)
		{
			if (!Open())
				return;
			const Closer closer;
			Empty();
			SetData(D::GetDataType(), D::GetData(value));
		}

		// Empty when the clipboard cannot be opened or holds nothing of D's type.
		template <class D>
		static std::optional<D> GetContent()
		{
			if (!Open())
				return std::nullopt;
			const Closer closer;
			if (!HasClipboardData(D::GetDataType()))
				return std::nullopt;
			const std::string bytes = GetData(D::GetDataType());
			return std::optional<D>(std::in_place, ClipboardBytes(bytes.data(), bytes.size()));
		}

	private:
		// Closes the clipboard also when a data class throws.
		struct Closer
		{
			~Closer() { Close(); }
		};

		static bool Open();
		static void Close();
		static void Empty();
		// The clipboard's bytes of the type or format; empty when it holds none.
		static std::string GetData(ClipboardDataType type);
		static std::string GetData(std::uint32_t format);
		static bool HasClipboardData(ClipboardDataType type);
		static bool HasClipboardData(std::uint32_t format);
		// A failure is ignored.
		static void SetData(ClipboardDataType type, ClipboardBytes bytes);
		static void SetData(std::uint32_t format, ClipboardBytes bytes);
	};

	// Registers a named clipboard type; the name counts up to its first 255
	// characters. Returns the type's identifier cut to its low byte (the
	// identifiers start at 0xC000, as named types do on the desktop the
	// engine came from); the same name always gives the same identifier.
	unsigned char registerCustomClipboardType(WStringView name);
}
