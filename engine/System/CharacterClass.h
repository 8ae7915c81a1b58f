#pragma once
// Classification of narrow characters in the user's default locale, for text
// input and parsing. Bytes above 0x7F follow the locale's character set.
//
// The locale is made on first use; when the user's locale cannot be made, the
// first call throws std::runtime_error("bad locale name") (and later calls try
// again).

namespace vl::sys
{
	// A letter, a digit or punctuation.
	bool isGraph(char ch);
	// As isGraph, or the space character (no other white space).
	bool isPrint(char ch);
	bool isLower(char ch);
	bool isUpper(char ch);
}
