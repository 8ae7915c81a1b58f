#include "engine/YAML/IO.h"

#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ParseException.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/MappedFile.h"
#include "sdk/System/Format.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <emmintrin.h>

// One pass over the wide text, line by line, building the tree by recursive
// descent. Keys and scalars are views into the text; quoted scalars with
// doubled or escaped quotes and literal blocks are rewritten in place
// (always shorter than their source), so nothing is copied. Children are
// gathered on a shared stack and moved into a container of exactly their
// number, so every map and list allocates once.
//
// Where a line fits no structure, the reader stops with ParseException
// naming the line instead of guessing: a line deeper than its block that no
// value takes, a block map or list on the line of its key, an entry line
// without "key:", an unterminated quote or flow collection, text after a
// closing quote or bracket. Blank lines carry no structure and are skipped,
// except inside a literal block, where they are lines of the text.
namespace vl::yaml
{
	namespace
	{
		// Deeper nesting is refused before the recursion can exhaust the stack.
		constexpr std::uint32_t MaxDepth = 256;

		constexpr sys::StringView MissingSingleQuote = "Didn't find end-quote for single-quoted string.";
		constexpr sys::StringView BadIndentation = "Bad indentation.";

		// A piece of one line: [text, end) with the line's number.
		struct Piece
		{
			char16_t* text;
			char16_t* end;
			std::uint32_t number;

			std::size_t Size() const noexcept { return static_cast<std::size_t>(end - text); }
			bool IsEmpty() const noexcept { return text == end; }
		};

		struct Line
		{
			char16_t* text;
			char16_t* textEnd;
			char16_t* next;
			std::uint32_t column;
			std::uint32_t number;

			Piece GetPiece() const noexcept { return {text, textEnd, number}; }
		};

		// The first line feed at or after `p`, or `end`. Eight characters are
		// compared at once (SSE2 is part of every x86-64 processor).
		char16_t* findLineFeed(char16_t* p, char16_t* end) noexcept
		{
			const __m128i lineFeeds = _mm_set1_epi16(u'\n');
			for (; end - p >= 8; p += 8)
			{
				const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
				const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, lineFeeds));
				if (mask != 0)
					return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
			}
			while (p < end && *p != u'\n')
				++p;
			return p;
		}

		// After a quote at `p` closed within [p, end): the position behind the
		// closing quote (a doubled single quote and an escaped double quote do
		// not close), or null.
		char16_t* findQuoteEnd(char16_t* p, const char16_t* end) noexcept
		{
			const char16_t quote = *p;
			for (++p; p < end; ++p)
			{
				if (quote == u'\'' && *p == u'\'')
				{
					if (p + 1 < end && p[1] == u'\'')
						++p;
					else
						return p + 1;
				}
				else if (quote == u'"')
				{
					if (*p == u'\\' && p + 1 < end && p[1] == u'"')
						++p;
					else if (*p == u'"')
						return p + 1;
				}
			}
			return nullptr;
		}

		// The end of a quoted key that starts the piece and is closed on its
		// line, or null: a ": " or ":" inside the quotes separates nothing.
		char16_t* findQuotedKeyEnd(const Piece& piece) noexcept
		{
			if (piece.IsEmpty() || (*piece.text != u'\'' && *piece.text != u'"'))
				return nullptr;
			return findQuoteEnd(piece.text, piece.end);
		}

		// The position of the first ": " in the piece behind a quoted key, or null.
		char16_t* findKeySeparator(const Piece& piece) noexcept
		{
			char16_t* const quotedKeyEnd = findQuotedKeyEnd(piece);
			for (char16_t* p = quotedKeyEnd ? quotedKeyEnd : piece.text; p + 1 < piece.end; ++p)
				if (p[0] == u':' && p[1] == u' ')
					return p;
			return nullptr;
		}

		class Parser
		{
		public:
			Parser(char16_t* begin, char16_t* end, NodeArena& nodes) noexcept : m_pPos(begin), m_pEnd(end), m_nodes(nodes) {}

			sys::Pointer<BaseNode> ParseDocument()
			{
				if (!Peek())
					return nullptr;
				const Line first = Take();
				sys::Pointer<BaseNode> root = ParseBlock(first.column, first.GetPiece(), false);
				// Lines that no structure of the root takes would otherwise be lost.
				if (Peek())
					Fail(m_line.number, BadIndentation);
				return root;
			}

		private:
			class DepthGuard
			{
			public:
				DepthGuard(Parser& parser, std::uint32_t lineNumber) : m_parser(parser)
				{
					if (++m_parser.m_depth > MaxDepth)
						Fail(lineNumber, "Nesting deeper than 256 levels.");
				}
				~DepthGuard() { --m_parser.m_depth; }
				DepthGuard(const DepthGuard&) = delete;
				DepthGuard& operator=(const DepthGuard&) = delete;

			private:
				Parser& m_parser;
			};

			[[noreturn]] static void Fail(std::uint32_t lineNumber, sys::StringView reason)
			{
				throw ParseException(lineNumber, reason);
			}

			// ---- lines ----

			// The line at `pos`: indentation column (a space adds one, a tab moves
			// to the next multiple of four), text without one CR before the LF.
			Line ReadLine(char16_t* pos, std::uint32_t number) const noexcept
			{
				std::uint32_t column = 0;
				char16_t* p = pos;
				for (; p < m_pEnd; ++p)
				{
					if (*p == u' ')
						++column;
					else if (*p == u'\t')
						column = (column + 4) & ~3u;
					else
						break;
				}
				char16_t* lineEnd = findLineFeed(p, m_pEnd);
				char16_t* next = lineEnd < m_pEnd ? lineEnd + 1 : m_pEnd;
				if (lineEnd > p && lineEnd[-1] == u'\r')
					--lineEnd;
				return {p, lineEnd, next, column, number};
			}

			// Finds the next non-blank line without taking it.
			bool Peek()
			{
				if (m_hasLine)
					return true;
				char16_t* pos = m_pPos;
				std::uint32_t number = m_lineNumber;
				while (pos < m_pEnd)
				{
					const Line line = ReadLine(pos, number);
					if (line.text != line.textEnd)
					{
						m_line = line;
						m_hasLine = true;
						return true;
					}
					pos = line.next;
					++number;
				}
				return false;
			}

			// Takes the line found by Peek.
			Line Take() noexcept
			{
				m_hasLine = false;
				m_pPos = m_line.next;
				m_lineNumber = m_line.number + 1;
				return m_line;
			}

			bool IsLineEnd(const char16_t* p) const noexcept
			{
				return p == m_pEnd || *p == u'\n' || (*p == u'\r' && (p + 1 == m_pEnd || p[1] == u'\n'));
			}

			// After a scalar or flow collection that ended at `p` in line `lineNumber`
			// (possibly lines below the one it started on): nothing may follow on that
			// line, and reading goes on with the next one.
			void FinishLine(char16_t* p, std::uint32_t lineNumber, sys::StringView reason)
			{
				if (!IsLineEnd(p))
					Fail(lineNumber, reason);
				while (p < m_pEnd && *p != u'\n')
					++p;
				m_pPos = p < m_pEnd ? p + 1 : m_pEnd;
				m_lineNumber = lineNumber + 1;
				m_hasLine = false;
			}

			// ---- blocks ----

			// The node that starts with the piece, at the given column. A value on its
			// key's line may be a scalar, a flow collection or a literal block, not a
			// block map or list (their further lines would belong to two maps at once).
			sys::Pointer<BaseNode> ParseBlock(std::uint32_t column, const Piece& piece, bool onKeyLine)
			{
				DepthGuard guard(*this, piece.number);
				const char16_t first = *piece.text;
				if (first == u'-' && piece.Size() >= 2 && piece.text[1] == u' ')
				{
					if (onKeyLine)
						Fail(piece.number, "A block list cannot start on the line of its key.");
					return ParseList(column, piece);
				}
				if (first == u'|')
					return ParseLiteral(column);
				if (first == u'\'' || first == u'"')
				{
					// A quoted key followed by ":" starts a map.
					if (const char16_t* quotedKeyEnd = findQuotedKeyEnd(piece);
						quotedKeyEnd && quotedKeyEnd < piece.end && *quotedKeyEnd == u':' &&
						(quotedKeyEnd + 1 == piece.end || quotedKeyEnd[1] == u' '))
					{
						if (onKeyLine)
							Fail(piece.number, "A block map cannot start on the line of its key.");
						return ParseMap(column, piece);
					}
					char16_t* p = piece.text;
					std::uint32_t lineNumber = piece.number;
					sys::Pointer<BaseNode> node = first == u'\'' ? ParseSingleQuoted(p, lineNumber) : ParseDoubleQuotedBlock(piece, p);
					FinishLine(p, lineNumber, "Unexpected text after the end-quote of a quoted string.");
					return node;
				}
				if (first == u'{' || first == u'[')
				{
					char16_t* p = piece.text;
					std::uint32_t lineNumber = piece.number;
					sys::Pointer<BaseNode> node = first == u'{' ? ParseFlowMap(p, lineNumber) : ParseFlowList(p, lineNumber);
					FinishLine(p, lineNumber, "Unexpected text after the end of a flow collection.");
					return node;
				}
				if (piece.end[-1] == u':' || findKeySeparator(piece))
				{
					if (onKeyLine)
						Fail(piece.number, "A block map cannot start on the line of its key.");
					return ParseMap(column, piece);
				}
				return m_nodes.Make<ValueNode>(sys::WStringView(piece.text, piece.Size()), Quotation::Plain);
			}

			// The following lines at exactly the block's column continue it; a
			// shallower line ends it; a deeper one fits nowhere.
			bool NextLineOfBlock(std::uint32_t column)
			{
				if (!Peek() || m_line.column < column)
					return false;
				if (m_line.column > column)
					Fail(m_line.number, BadIndentation);
				return true;
			}

			// The entries (children) gathered on the stack since `base`, moved into a
			// container of exactly their number.
			sys::Pointer<BaseNode> MakeMap(std::size_t base, bool isFlow)
			{
				MapNode::Entries entries;
				entries.Reserve(m_vEntryStack.size() - base);
				for (std::size_t i = base; i < m_vEntryStack.size(); ++i)
					entries.EmplaceBack(std::move(m_vEntryStack[i]));
				m_vEntryStack.resize(base);
				return m_nodes.Make<MapNode>(std::move(entries), isFlow);
			}

			sys::Pointer<BaseNode> MakeList(std::size_t base, bool isFlow)
			{
				ListNode::Children children;
				children.Reserve(m_vChildStack.size() - base);
				for (std::size_t i = base; i < m_vChildStack.size(); ++i)
					children.EmplaceBack(std::move(m_vChildStack[i]));
				m_vChildStack.resize(base);
				return m_nodes.Make<ListNode>(std::move(children), isFlow);
			}

			sys::Pointer<BaseNode> ParseMap(std::uint32_t column, const Piece& first)
			{
				const std::size_t base = m_vEntryStack.size();
				ParseEntry(column, first);
				while (NextLineOfBlock(column))
					ParseEntry(column, Take().GetPiece());

				return MakeMap(base, false);
			}

			// "key: value", or "key:" with the value in the deeper lines below (or no
			// node when the next line is not deeper).
			void ParseEntry(std::uint32_t column, const Piece& line)
			{
				char16_t* keyEnd = findKeySeparator(line);
				char16_t* valueBegin;
				if (keyEnd)
					valueBegin = keyEnd + 2;
				else if (line.end[-1] == u':')
				{
					keyEnd = line.end - 1;
					valueBegin = line.end;
				}
				else
					Fail(line.number, "Expected a key followed by ':'.");
				if (keyEnd > line.text && keyEnd[-1] == u':')
					--keyEnd;
				const sys::WStringView key = ParseKey({line.text, keyEnd, line.number});

				sys::Pointer<BaseNode> value;
				if (valueBegin < line.end)
					value = ParseBlock(column, {valueBegin, line.end, line.number}, true);
				else if (Peek() && m_line.column > column)
				{
					const Line below = Take();
					value = ParseBlock(below.column, below.GetPiece(), false);
				}
				m_vEntryStack.emplace_back(key, std::move(value));
			}

			sys::Pointer<BaseNode> ParseList(std::uint32_t column, const Piece& first)
			{
				const std::size_t base = m_vChildStack.size();
				m_vChildStack.push_back(ParseItem(column, first));
				while (NextLineOfBlock(column))
					m_vChildStack.push_back(ParseItem(column, Take().GetPiece()));

				return MakeList(base, false);
			}

			// "- item"; the item is parsed two columns right of the dash, so a map
			// item's further entries line up after the "- ". A lone "-" is a null item.
			sys::Pointer<BaseNode> ParseItem(std::uint32_t column, const Piece& line)
			{
				const bool isDash = line.Size() >= 1 && line.text[0] == u'-';
				if (!isDash || (line.Size() >= 2 && line.text[1] != u' '))
					Fail(line.number, "Expected a list item ('- ').");
				if (line.Size() <= 2)
					return m_nodes.Make<NullNode>();
				return ParseBlock(column + 2, {line.text + 2, line.end, line.number}, false);
			}

			// The lines after a "|" line at `column` that lie deeper than it. Each
			// keeps its indentation beyond the block's base column (the next multiple
			// of four) as tabs and spaces and ends with a line feed. Blank lines are
			// lines of the text as long as a deeper line follows them.
			sys::Pointer<BaseNode> ParseLiteral(std::uint32_t column)
			{
				const std::uint32_t baseColumn = (column + 4) & ~3u;
				char16_t* const textBegin = m_pPos;
				char16_t* out = textBegin;
				std::uint32_t pendingBlankLines = 0;
				char16_t* pos = m_pPos;
				std::uint32_t number = m_lineNumber;
				while (pos < m_pEnd)
				{
					const Line line = ReadLine(pos, number);
					const bool isBlank = line.text == line.textEnd;
					if (line.column <= column)
					{
						if (!isBlank)
							break;
						++pendingBlankLines;
						pos = line.next;
						++number;
						continue;
					}
					if (line.column < baseColumn && !isBlank)
						Fail(number, "Bad indentation in a literal text.");
					for (; pendingBlankLines > 0; --pendingBlankLines)
						*out++ = u'\n';
					// The output never overtakes the input: the rebuilt indentation is at
					// least one character shorter than the line's own.
					const std::uint32_t relative = line.column > baseColumn ? line.column - baseColumn : 0;
					for (std::uint32_t i = 0; i < (relative >> 2); ++i)
						*out++ = u'\t';
					for (std::uint32_t i = 0; i < (relative & 3u); ++i)
						*out++ = u' ';
					const std::size_t length = static_cast<std::size_t>(line.textEnd - line.text);
					std::memmove(out, line.text, length * sizeof(char16_t));
					out += length;
					*out++ = u'\n';
					pos = line.next;
					++number;
					m_pPos = pos;
					m_lineNumber = number;
				}
				m_hasLine = false;
				return m_nodes.Make<LiteralTextNode>(sys::WStringView(textBegin, static_cast<std::size_t>(out - textBegin)));
			}

			// ---- scalars ----

			// A key with its quotes stripped; it lies within one line.
			sys::WStringView ParseKey(const Piece& key)
			{
				if (key.IsEmpty() || (*key.text != u'\'' && *key.text != u'"'))
					return {key.text, key.Size()};
				const char16_t quote = *key.text;
				if (key.Size() < 2 || key.end[-1] != quote)
					Fail(key.number, MissingSingleQuote);
				char16_t* p = key.text;
				std::uint32_t lineNumber = key.number;
				sys::Pointer<BaseNode> node = quote == u'\'' ? ParseSingleQuoted(p, lineNumber) : ParseDoubleQuotedBlock(key, p);
				if (p != key.end)
					Fail(key.number, "Unexpected text after the end-quote of a quoted string.");
				return static_cast<ValueNode&>(*node).GetValue();
			}

			// A single-quoted scalar at `p`: two quotes in a row stand for one, the
			// next single quote ends it. It may run over line ends (a text with line
			// feeds); a CR before such a line feed is dropped as at every line end.
			// Leaves `p` after the closing quote and `lineNumber` at its line.
			sys::Pointer<BaseNode> ParseSingleQuoted(char16_t*& p, std::uint32_t& lineNumber)
			{
				const std::uint32_t openingLine = lineNumber;
				char16_t* const valueBegin = p + 1;
				char16_t* in = valueBegin;
				// Null while the text is unchanged; once a quote is undoubled or a CR
				// dropped, the rest of the text is moved down to here.
				char16_t* out = nullptr;
				for (;;)
				{
					if (in == m_pEnd)
						Fail(openingLine, MissingSingleQuote);
					const char16_t ch = *in;
					if (ch == u'\'')
					{
						if (in + 1 == m_pEnd || in[1] != u'\'')
							break;
						if (out)
							*out++ = u'\'';
						else
							out = in + 1;
						in += 2;
						continue;
					}
					if (ch == u'\n')
					{
						++lineNumber;
						if (out)
						{
							if (out > valueBegin && out[-1] == u'\r')
								--out;
						}
						else if (in > valueBegin && in[-1] == u'\r')
							out = in - 1;
					}
					if (out)
						*out++ = ch;
					++in;
				}
				char16_t* const valueEnd = out ? out : in;
				p = in + 1;
				return m_nodes.Make<ValueNode>(sys::WStringView(valueBegin, static_cast<std::size_t>(valueEnd - valueBegin)), Quotation::Single);
			}

			// A double-quoted scalar filling the whole piece: it ends with its line,
			// and "\"" inside stands for a double quote (the writer's only escape;
			// every other backslash is text). Leaves `p` at the end of the piece.
			sys::Pointer<BaseNode> ParseDoubleQuotedBlock(const Piece& piece, char16_t*& p)
			{
				if (piece.Size() < 2 || piece.end[-1] != u'"')
					Fail(piece.number, MissingSingleQuote);
				p = piece.end;
				return MakeDoubleQuoted(piece.text + 1, piece.end - 1);
			}

			sys::Pointer<BaseNode> MakeDoubleQuoted(char16_t* begin, char16_t* end)
			{
				char16_t* out = begin;
				for (char16_t* in = begin; in < end; ++in)
				{
					if (*in == u'\\' && in + 1 < end && in[1] == u'"')
						++in;
					*out++ = *in;
				}
				return m_nodes.Make<ValueNode>(sys::WStringView(begin, static_cast<std::size_t>(out - begin)), Quotation::Double);
			}

			// ---- flow collections ----

			void SkipSpaces(char16_t*& p) const noexcept
			{
				while (p < m_pEnd && *p == u' ')
					++p;
			}

			[[noreturn]] static void FailUnclosed(std::uint32_t lineNumber, char16_t closer)
			{
				Fail(lineNumber, closer == u']' ? "Didn't find the closing ']' of a flow list." : "Didn't find the closing '}' of a flow map.");
			}

			// One value inside a flow collection closed by `closer`: a nested
			// collection, a quoted scalar, or plain text up to the next comma or the
			// closer with trailing spaces removed (empty text is a null node).
			sys::Pointer<BaseNode> ParseFlowValue(char16_t*& p, std::uint32_t& lineNumber, char16_t closer)
			{
				switch (*p)
				{
				case u'[': return ParseFlowList(p, lineNumber);
				case u'{': return ParseFlowMap(p, lineNumber);
				case u'\'': return ParseSingleQuoted(p, lineNumber);
				case u'"':
				{
					char16_t* const begin = p + 1;
					char16_t* in = begin;
					for (; !IsLineEnd(in) && *in != u'"'; ++in)
						if (*in == u'\\' && in + 1 < m_pEnd && in[1] == u'"')
							++in;
					if (IsLineEnd(in))
						Fail(lineNumber, MissingSingleQuote);
					p = in + 1;
					return MakeDoubleQuoted(begin, in);
				}
				default:
				{
					char16_t* const begin = p;
					while (!IsLineEnd(p) && *p != u',' && *p != closer)
						++p;
					if (IsLineEnd(p))
						FailUnclosed(lineNumber, closer);
					char16_t* end = p;
					while (end > begin && end[-1] == u' ')
						--end;
					if (end == begin)
						return m_nodes.Make<NullNode>();
					return m_nodes.Make<ValueNode>(sys::WStringView(begin, static_cast<std::size_t>(end - begin)), Quotation::Plain);
				}
				}
			}

			// After an item: spaces, then "," (more follows) or the closer (false).
			bool ContinueFlow(char16_t*& p, std::uint32_t lineNumber, char16_t closer)
			{
				SkipSpaces(p);
				if (IsLineEnd(p))
					FailUnclosed(lineNumber, closer);
				if (*p == u',' || *p == closer)
					return *p++ == u',';
				Fail(lineNumber, closer == u']' ? "Expected ',' or ']' after an item of a flow list." : "Expected ',' or '}' after an entry of a flow map.");
			}

			// "[a, b]". Pieces between commas are trimmed of spaces; an empty piece
			// is skipped, a piece of spaces only is a null node.
			sys::Pointer<BaseNode> ParseFlowList(char16_t*& p, std::uint32_t& lineNumber)
			{
				DepthGuard guard(*this, lineNumber);
				++p;
				const std::size_t base = m_vChildStack.size();
				for (;;)
				{
					char16_t* const pieceStart = p;
					SkipSpaces(p);
					if (IsLineEnd(p))
						FailUnclosed(lineNumber, u']');
					if (*p == u',' || *p == u']')
					{
						if (p > pieceStart)
							m_vChildStack.push_back(m_nodes.Make<NullNode>());
						if (*p++ == u']')
							break;
						continue;
					}
					m_vChildStack.push_back(ParseFlowValue(p, lineNumber, u']'));
					if (!ContinueFlow(p, lineNumber, u']'))
						break;
				}
				return MakeList(base, true);
			}

			// "{k: v, k2}". A piece is split at its first ": " into key and value
			// (the value keeps leading spaces); without one the whole trimmed piece
			// is the key of a null node. A trailing ":" of a key is dropped.
			sys::Pointer<BaseNode> ParseFlowMap(char16_t*& p, std::uint32_t& lineNumber)
			{
				DepthGuard guard(*this, lineNumber);
				++p;
				const std::size_t base = m_vEntryStack.size();
				for (;;)
				{
					char16_t* const pieceStart = p;
					SkipSpaces(p);
					if (IsLineEnd(p))
						FailUnclosed(lineNumber, u'}');
					if (*p == u',' || *p == u'}')
					{
						if (p > pieceStart)
							m_vEntryStack.emplace_back(sys::WStringView(), m_nodes.Make<NullNode>());
						if (*p++ == u'}')
							break;
						continue;
					}
					char16_t* const keyBegin = p;
					// A quoted key may hold ",", "}" and ": ".
					if (*p == u'\'' || *p == u'"')
					{
						char16_t* lineEnd = p;
						while (!IsLineEnd(lineEnd))
							++lineEnd;
						if (char16_t* quoteEnd = findQuoteEnd(p, lineEnd))
							p = quoteEnd;
					}
					while (!IsLineEnd(p) && *p != u',' && *p != u'}' && !(*p == u':' && p + 1 < m_pEnd && p[1] == u' '))
						++p;
					if (IsLineEnd(p))
						FailUnclosed(lineNumber, u'}');
					char16_t* keyEnd = p;
					sys::Pointer<BaseNode> value;
					if (*p == u':')
					{
						p += 2;
						if (IsLineEnd(p))
							FailUnclosed(lineNumber, u'}');
						value = (*p == u',' || *p == u'}') ? m_nodes.Make<NullNode>() : ParseFlowValue(p, lineNumber, u'}');
					}
					else
					{
						while (keyEnd > keyBegin && keyEnd[-1] == u' ')
							--keyEnd;
						value = m_nodes.Make<NullNode>();
					}
					if (keyEnd > keyBegin && keyEnd[-1] == u':')
						--keyEnd;
					const sys::WStringView key = ParseKey({keyBegin, keyEnd, lineNumber});
					m_vEntryStack.emplace_back(key, std::move(value));
					if (!ContinueFlow(p, lineNumber, u'}'))
						break;
				}
				return MakeMap(base, true);
			}

			char16_t* m_pPos;
			char16_t* const m_pEnd;
			NodeArena& m_nodes;
			// The number of the line at m_pPos, counted from 1.
			std::uint32_t m_lineNumber = 1;
			// The next non-blank line, once Peek found it.
			Line m_line{};
			bool m_hasLine = false;
			std::uint32_t m_depth = 0;
			std::vector<MapNode::Entry> m_vEntryStack;
			std::vector<sys::Pointer<BaseNode>> m_vChildStack;
		};
	}

	IO::LoadResult IO::LoadData(sys::StringView text)
	{
		LoadResult result;
		result.text = SourceText::FromUtf8(text);
		// The parser's stacks hold nodes of the arena: it goes before the result.
		Parser parser(result.text.Data(), result.text.Data() + result.text.Size(), result.nodes);
		result.root = parser.ParseDocument();
		return result;
	}

	IO::LoadResult IO::LoadFile(sys::WStringView path)
	{
		const file::MappedFile mapping(path);
		try
		{
			return LoadData(mapping.GetData());
		}
		catch (const ParseException& error)
		{
			throw ParseException(sys::format("Failed to read YAML-file '{}': {}", path, error.what()), error.GetLine());
		}
	}
}
