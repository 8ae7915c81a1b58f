#include "engine/YAML/Doc.h"
#include "engine/YAML/IO.h"
#include "engine/YAML/ParseException.h"
#include "sdk/File/MappedFile.h"
#include "tests/engine/YAML/TreeText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::yaml
{
	namespace
	{
		std::string readTree(const std::string& text)
		{
			return test::describe(InDoc::LoadData(text).Root());
		}

		struct ReadCase
		{
			const char* name;
			std::string text;
			std::string tree;
		};

		// The shapes the subset accepts, including hand-written forms.
		const ReadCase readCases[] = {
			{"key without node keeps the next line", "a:\nb: 1", "{a=∅, b=1}"},
			{"deeper items form the key's list", "k:\n\t- x\n\t- y", "{k=[x, y]}"},
			{"trailing space stays in a value", "a: x ", "{a=x }"},
			{"colon and one space opens the block below", "a: \n\tb: 1", "{a={b=1}}"},
			{"colon and two spaces hold one space", "a:  \nb: 1", "{a= , b=1}"},
			{"doubled quotes in a single-quoted value", "a: 'x''''y'\nb: 'x'''", "{a='x''y', b='x''}"},
			{"apostrophe in a plain value leaves later quotes alone", "a: it's\nb: 'x''y'", "{a=it's, b='x'y'}"},
			{"escaped quote in a double-quoted value", "a: \"x\\\"y\\z\\\"\"", "{a=\"x\"y\\z\"\"}"},
			{"empty flow list", "a: []", "{a=f[]}"},
			{"empty pieces of a flow list are skipped", "a: [a,,b]", "{a=f[a, b]}"},
			{"a piece of spaces is a null item", "a: [a, , b]", "{a=f[a, ~, b]}"},
			{"brackets around a space", "a: [ ]", "{a=f[~]}"},
			{"flow map with a key alone", "a: {x: 1, y}", "{a=f{x=1, y=~}}"},
			{"flow value keeps leading spaces", "a: {x:  1 }", "{a=f{x= 1}}"},
			{"quoted flow pieces keep their commas", "a: ['x, y', \"z,\"]", "{a=f['x, y', \"z,\"]}"},
			{"nested flow collections", "a: {P: [1, 2], Q: {R: 3}}", "{a=f{P=f[1, 2], Q=f{R=3}}}"},
			{"tab and four spaces are one column", "a:\n\tb: 1\n    c: 2", "{a={b=1, c=2}}"},
			{"literal lines lose the block's indentation", "a: |\n\tl1\n\t\tl2", "{a=|l1\\n\tl2\\n|}"},
			{"literal keeps inner blank lines", "a: |\n\tx\n\n\ty\nb: 1", "{a=|x\\n\\ny\\n|, b=1}"},
			{"blank lines carry no structure", "a:\n\tb: 1\n\n\tc: 2\n\n", "{a={b=1, c=2}}"},
			{"blank line between list items", "- a\n\n- b", "[a, b]"},
			{"lone dash is a null item", "- a\n-\n- b", "[a, ~, b]"},
			{"item maps continue after the dash", "- a: 1\n  b: 2\n- c", "[{a=1, b=2}, c]"},
			{"nested list item", "- - x\n  - y\n- z", "[[x, y], z]"},
			{"line starting with # is data", "#a: 1", "{#a=1}"},
			{"quoted key", "a: 1\n'k''s': 2", "{a=1, k's=2}"},
			{"text null is a value", "a: null", "{a=null}"},
			{"single-quoted value over several lines", "a: 'x\r\ny'\r\nb: 1", "{a='x\ny', b=1}"},
			{"byte-order mark stays in the first key", "\xEF\xBB\xBF" "a: 1", "{\xEF\xBB\xBF" "a=1}"},
			{"CR LF line ends", "a:\r\n\tb: 1\r\n", "{a={b=1}}"},
			{"root scalar", "hello", "hello"},
		};
	}

	TEST(YamlReader, ReadsTheSubsetsShapes)
	{
		for (const auto& testCase : readCases)
			EXPECT_EQ(readTree(testCase.text), testCase.tree) << testCase.name;
	}

	TEST(YamlReader, EmptyTextHasNoRoot)
	{
		EXPECT_EQ(InDoc::LoadData("").Root(), nullptr);
		EXPECT_EQ(InDoc::LoadData("\n \t\n").Root(), nullptr);
	}

	TEST(YamlReader, ReadsTheWrittenSampleDocument)
	{
		const std::string text =
			"Sample:\r\n"
			"\tVersion: 2\r\n"
			"\tName: 'Hero''s sword'\r\n"
			"\tNote: \"say \\\"hi\\\"\"\r\n"
			"\tCount: -5\r\n"
			"\tPosition: {X: 10, Y: -4}\r\n"
			"\tTags:\r\n"
			"\t\t- 'red'\r\n"
			"\t\t- ''\r\n"
			"\tEmpty: []\r\n"
			"\tNodes:\r\n"
			"\t\t- UID: 7\r\n"
			"\t\t  Comment: ''\r\n"
			"\t\t  Inputs:\r\n"
			"\t\t\t- Target: {UID: 3, Slot: 0}\r\n"
			"\tScript: |\r\n"
			"\t\tfirst line\r\n"
			"\t\t\tsecond line\r\n"
			"\tNothing:\r\n"
			"\t\tnull";
		EXPECT_EQ(readTree(text),
			"{Sample={Version=2, Name='Hero's sword', Note=\"say \"hi\"\", Count=-5, Position=f{X=10, Y=-4}, Tags=['red', ''], "
			"Empty=f[], Nodes=[{UID=7, Comment='', Inputs=[{Target=f{UID=3, Slot=0}}]}], Script=|first line\\n\tsecond line\\n|, "
			"Nothing=null}}");
	}

	TEST(YamlReader, ViewsStayValidWhenTheDocumentMoves)
	{
		InDoc doc = InDoc::LoadData("k: v");
		const sys::WStringView value = doc.Root()->As<MapNode>()->GetValueNode(u"k")->GetValue();
		InDoc moved = std::move(doc);
		EXPECT_EQ(value, sys::WStringView(u"v"));
		EXPECT_EQ(moved.Root()->As<MapNode>()->GetValueNode(u"k")->GetValue().Data(), value.Data());
	}

	namespace
	{
		struct BadCase
		{
			const char* name;
			std::string text;
			std::uint32_t line;
			const char* reason;
		};

		const BadCase badCases[] = {
			{"tab and spaces give a column between two blocks", "A:\n\tB: 1\n  C: 2", 3, "Bad indentation."},
			{"deeper line after an inline value", "A: 1\n\tB: 2", 2, "Bad indentation."},
			{"line shallower than the root", "\tA: 1\nB: 2", 2, "Bad indentation."},
			{"second line after a root scalar", "a\nb", 2, "Bad indentation."},
			{"text two columns right of a scalar item", "- a\n  b: 1", 2, "Bad indentation."},
			{"unterminated single quote", "A: 1\nB: 'abc", 2, "Didn't find end-quote for single-quoted string."},
			{"unterminated quote that reaches the end", "A: 'abc\nB: 1", 1, "Didn't find end-quote for single-quoted string."},
			{"unterminated double quote", "A: \"abc", 1, "Didn't find end-quote for single-quoted string."},
			{"unterminated quoted key", "'A: 1", 1, "Didn't find end-quote for single-quoted string."},
			{"lone quote inside a single-quoted value", "A: 'it's'", 1, "Unexpected text after the end-quote of a quoted string."},
			{"text after a closing quote", "A: 'a' b", 1, "Unexpected text after the end-quote of a quoted string."},
			{"unclosed flow list", "A: [a, b", 1, "Didn't find the closing ']' of a flow list."},
			{"lone opening bracket", "A: [", 1, "Didn't find the closing ']' of a flow list."},
			{"unclosed nested flow list", "A: [a, [b, c]", 1, "Didn't find the closing ']' of a flow list."},
			{"unclosed flow map", "A: {x: 1", 1, "Didn't find the closing '}' of a flow map."},
			{"text after a flow list", "A: [a] b", 1, "Unexpected text after the end of a flow collection."},
			{"text after a nested flow list", "A: [[a]b]", 1, "Expected ',' or ']' after an item of a flow list."},
			{"map on its key's line", "A: x: 1\nB: 2", 1, "A block map cannot start on the line of its key."},
			{"list on its key's line", "A: - x", 1, "A block list cannot start on the line of its key."},
			{"entry line without a colon (truncated key)", "A:\n\tB: 1\n\tCo", 3, "Expected a key followed by ':'."},
			{"tab after a colon does not separate", "A: 1\nKey:\t1", 2, "Expected a key followed by ':'."},
			{"map line among list items", "Tags:\n\t- a\n\tb: 1", 3, "Expected a list item ('- ')."},
			{"literal line between its key and its base column", "A: |\n\tx\n  y", 3, "Bad indentation in a literal text."},
			{"zero byte (binary data)", std::string("A: 1\nB: \0\x01\x02", 11), 2, "The text is not UTF-8 text (invalid UTF-8 or binary data)."},
			{"Latin-1 byte", "A: 1\n\nB: caf\xE9", 3, "The text is not UTF-8 text (invalid UTF-8 or binary data)."},
			{"UTF-8 sequence cut at the end", "A: \xC3", 1, "The text is not UTF-8 text (invalid UTF-8 or binary data)."},
			{"nesting deeper than 256 levels", "A: " + std::string(300, '[') + std::string(300, ']'), 1, "Nesting deeper than 256 levels."},
		};
	}

	TEST(YamlReader, MalformedDocumentsGiveTheErrorWithItsLine)
	{
		for (const auto& testCase : badCases)
		{
			try
			{
				InDoc::LoadData(testCase.text);
				ADD_FAILURE() << testCase.name << ": no error";
			}
			catch (const ParseException& error)
			{
				EXPECT_EQ(error.GetLine(), testCase.line) << testCase.name;
				EXPECT_EQ(std::string(error.what()), "Line " + std::to_string(testCase.line) + ": " + testCase.reason) << testCase.name;
			}
		}
	}

	TEST(YamlReader, ParseErrorsAreFileExceptions)
	{
		EXPECT_THROW(InDoc::LoadData("A: 'x"), file::FileException);
	}

	TEST(YamlReader, DeepBlockNestingIsRefusedNotCrashed)
	{
		std::string text;
		for (int depth = 0; depth < 2000; ++depth)
			text += std::string(depth, ' ') + "k:\n";
		EXPECT_THROW(InDoc::LoadData(text), ParseException);
	}

	TEST(YamlReader, LoadFileReadsAFileAndNamesItInParseErrors)
	{
		const auto retryDelay = file::MappedFile::GetRetryDelay();
		file::MappedFile::SetRetryDelay(std::chrono::milliseconds(1));
		vl::test::TempDir folder;
		const auto good = folder / "Good.vyml";
		const auto bad = folder / "Bad.vyml";
		vl::test::writeFileBytes(good, "Root:\r\n\tA: 'x'\r\n");
		vl::test::writeFileBytes(bad, "Root:\r\n\tA: 'x\r\n");
		EXPECT_EQ(test::describe(InDoc::LoadFile(good.u16string()).Root()), "{Root={A='x'}}");
		try
		{
			InDoc::LoadFile(bad.u16string());
			ADD_FAILURE() << "no error";
		}
		catch (const ParseException& error)
		{
			EXPECT_EQ(error.GetLine(), 2u);
			EXPECT_NE(std::string(error.what()).find("Bad.vyml"), std::string::npos) << error.what();
		}
		EXPECT_THROW(InDoc::LoadFile((folder / "Missing.vyml").u16string()), file::FileException);
		file::MappedFile::SetRetryDelay(retryDelay);
	}
}
