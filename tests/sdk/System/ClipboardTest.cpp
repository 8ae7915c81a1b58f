#include "sdk/System/Clipboard.h"

#include "platform/window/Clipboard.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vl::sys
{
	namespace
	{
		// Text data of the two text types, as the GUI's text fields keep it:
		// the clipboard's bytes carry a terminating zero, the text does not.
		template <ClipboardDataType Type, class CharT>
		class TextData : public ClipboardData<Type>
		{
		public:
			explicit TextData(std::basic_string<CharT> text) : m_text(std::move(text)) {}
			explicit TextData(ClipboardBytes bytes)
			{
				m_text.assign(reinterpret_cast<const CharT*>(bytes.Data()), static_cast<std::size_t>(bytes.Size() / sizeof(CharT)));
				m_text.resize(std::char_traits<CharT>::length(m_text.c_str()));
			}
			static ClipboardBytes GetData(const TextData& value)
			{
				return ClipboardBytes(reinterpret_cast<const char*>(value.m_text.c_str()), (value.m_text.size() + 1) * sizeof(CharT));
			}
			const std::basic_string<CharT>& GetText() const { return m_text; }

		private:
			std::basic_string<CharT> m_text;
		};

		using WideText = TextData<ClipboardDataType::UnicodeText, char16_t>;
		using NarrowText = TextData<ClipboardDataType::Text, char>;
		// Any type value but 0 is the narrow text type.
		using OtherText = TextData<static_cast<ClipboardDataType>(2), char>;

		class ClipboardTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				if (!platform::isClipboardAvailable())
					GTEST_SKIP() << "the window system offers no clipboard";
			}
		};
	}

	TEST_F(ClipboardTest, WideTextRoundTripsWithCharactersBeyondAscii)
	{
		const std::u16string text = u"Grüße \U0001F600 – ok";
		Clipboard::SetContent(WideText(text));
		const std::optional<WideText> pasted = Clipboard::GetContent<WideText>();
		ASSERT_TRUE(pasted);
		EXPECT_EQ(pasted->GetText(), text);
		// The same text as narrow text is its UTF-8.
		const std::optional<NarrowText> narrow = Clipboard::GetContent<NarrowText>();
		ASSERT_TRUE(narrow);
		EXPECT_EQ(narrow->GetText(), toUtf8(text));
	}

	TEST_F(ClipboardTest, TypeValuesAboveOneActAsNarrowText)
	{
		Clipboard::SetContent(OtherText(std::string("copied")));
		const std::optional<NarrowText> narrow = Clipboard::GetContent<NarrowText>();
		ASSERT_TRUE(narrow);
		EXPECT_EQ(narrow->GetText(), "copied");
		const std::optional<OtherText> other = Clipboard::GetContent<OtherText>();
		ASSERT_TRUE(other);
		EXPECT_EQ(other->GetText(), "copied");
	}

	TEST_F(ClipboardTest, AnEmptyClipboardGivesNothing)
	{
		Clipboard::SetContent(NarrowText(std::string()));
		EXPECT_FALSE(Clipboard::GetContent<WideText>());
		EXPECT_FALSE(Clipboard::GetContent<NarrowText>());
	}

	TEST(ClipboardTypeTest, CustomTypesCountTheFirst255Characters)
	{
		const std::u16string longName(300, u'x');
		const unsigned char first = registerCustomClipboardType(longName);
		EXPECT_EQ(registerCustomClipboardType(longName.substr(0, 255)), first);
		EXPECT_EQ(registerCustomClipboardType(longName), first);
		EXPECT_NE(registerCustomClipboardType(longName.substr(0, 254)), first);
	}
}
