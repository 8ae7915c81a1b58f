#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

using namespace vl::sys;

TEST(TextConversion, ByteWiseWidthConversions)
{
	EXPECT_EQ(widenString(StringView("\xE9", 1)), std::u16string(1, char16_t(0xFFE9)));
	EXPECT_EQ(widenString("Abc"), u"Abc");
	EXPECT_EQ(narrowString(std::u16string(1, char16_t(0x00E9))), "\xE9");
	EXPECT_EQ(narrowString(u"\u20AC"), "\xAC");
}

TEST(TextConversion, Utf8RoundTripsEveryPlane)
{
	EXPECT_EQ(toUtf8(u"\u00E9"), "\xC3\xA9");
	EXPECT_EQ(fromUtf8("\xC3\xA9"), u"\u00E9");
	// U+1F600 is a surrogate pair in UTF-16 and one 4-byte sequence in UTF-8.
	const std::u16string outside = u"a\U0001F600b";
	ASSERT_EQ(outside.size(), 4u);
	const std::string utf8 = toUtf8(outside);
	EXPECT_EQ(utf8, "a\xF0\x9F\x98\x80" "b");
	EXPECT_EQ(fromUtf8(utf8), outside);
	EXPECT_EQ(toUtf8(u""), "");
	EXPECT_EQ(fromUtf8(""), u"");
}

TEST(TextConversion, InvalidInputBecomesReplacementCharacter)
{
	const std::u16string loneHigh{u'x', char16_t(0xD83D), u'y'};
	EXPECT_EQ(toUtf8(loneHigh), "x\xEF\xBF\xBDy");
	const std::u16string loneLow{char16_t(0xDE00)};
	EXPECT_EQ(toUtf8(loneLow), "\xEF\xBF\xBD");

	struct Case
	{
		std::string bytes;
		std::u16string expected;
	};
	const Case cases[] = {
		{"\xFF", u"\uFFFD"},                   // never a lead byte
		{"\xC3", u"\uFFFD"},                   // truncated sequence
		{"\xC3" "A", u"\uFFFDA"},              // broken continuation keeps the next byte
		{"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong lead
		{"\xE0\x80\xAF", u"\uFFFD"},           // overlong three-byte form
		{"\xED\xA0\x80", u"\uFFFD"},           // encoded surrogate
		{"\xF4\x90\x80\x80", u"\uFFFD"},       // beyond U+10FFFF
	};
	for (const Case& c : cases)
		EXPECT_EQ(fromUtf8(c.bytes), c.expected) << "input of " << c.bytes.size() << " bytes";
}

TEST(TextConversion, ParseHex64ReadsDigitsAndIgnoresTheRest)
{
	EXPECT_EQ(parseHex64("00000000000000FF"), 255u);
	EXPECT_EQ(parseHex64("ff"), 255u);
	EXPECT_EQ(parseHex64(""), 0u);
	EXPECT_EQ(parseHex64("12G4"), 0x1204u);
	EXPECT_EQ(parseHex64(u"DEADBEEFcafe0001"), 0xDEADBEEFCAFE0001ull);
	EXPECT_EQ(parseHex64("1FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull) << "only the last 16 digits count";
}

TEST(TextFormat, PlaceholdersAndFloatsAsOneTable)
{
	struct Case
	{
		std::string actual;
		std::string expected;
	};
	const Case cases[] = {
		{format("{} of {}", 3, 7), "3 of 7"},
		{format("{1} {0}", "a", "b"), "b a"},
		{format("{1} then {}", "a", "b", "c"), "b then c"},
		{format("{2}", "a", "b"), "{INVALID}"},
		{format("{} {} {}", 1, 2), "1 2 {INVALID}"},
		{format("a { b", 1), "a { b"},
		{format("a } b", 1), "a } b"},
		{format("no placeholders"), "no placeholders"},
		{format("{}", -5), "-5"},
		{format("{}", 4294967295u), "4294967295"},
		{format("{}", std::uint64_t(18446744073709551615ull)), "18446744073709551615"},
		{format("{}", true), "1"},
		{format("{}", 1.5f), "1.5"},
		{format("{}", std::u16string(u"\u00E9")), "\xC3\xA9"},
		{format("{}{}{}{}{}", 1, 2, 3, 4, 5), "12345"},
		{floatToString(3.0f, 3), "3.0"},
		{floatToString(0.5f, 1), "0.5"},
		{floatToString(1.5f, 2), "1.5"},
		{floatToString(2.0f, 2), "2.0"},
		{floatToString(-0.25f, 6), "-0.25"},
		{floatToString(100.0f, 6), "100.0"},
		{floatToString(0.1f, 6), "0.1"},
		{floatToString(3.4e38f, 20).substr(0, 5), "33999"},
	};
	for (std::size_t i = 0; i < std::size(cases); ++i)
		EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(TextFormat, WideFormatsAndAppending)
{
	EXPECT_EQ(format(u"{} = {}", u"name", 42), u"name = 42");
	EXPECT_EQ(format(u"{}", "\xC3\xA9"), u"\u00E9");
	EXPECT_EQ(floatToString<char16_t>(2.5f, 3), u"2.5");

	std::string text = "Log: ";
	formatAppend(text, "{} files", 3u);
	EXPECT_EQ(text, "Log: 3 files");
}
