#pragma once
// Reading YAML text into a node tree and writing a tree back to text.
//
// The subset: block maps and block lists nested by indentation (a tab is
// four columns), flow maps and flow lists, single- and double-quoted
// scalars, literal ("|") text blocks and plain scalars. Every scalar is
// text; the typed accessors convert it. There are no comments, anchors,
// tags or multi-document streams: a line starting with "#" is data.

#include "engine/YAML/Node.h"
#include "engine/YAML/NodeArena.h"
#include "engine/YAML/SourceText.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <string>
#include <utility>

namespace vl::yaml
{
	class IO
	{
	public:
		// The wide text that the tree's keys and scalars view, the memory of its
		// nodes, and the root (null for a text without any non-blank line). The
		// members are destroyed in reverse order: the tree before its memory.
		struct LoadResult
		{
			SourceText text;
			NodeArena nodes;
			sys::Pointer<BaseNode> root;
		};

		// Reads UTF-8 text; line ends may be LF or CR LF. Text that is not a
		// document of the subset throws ParseException with the line.
		static LoadResult LoadData(sys::StringView text);
		// The same for a file's content. A file that cannot be opened throws the
		// file layer's exception; a parse error names the file.
		static LoadResult LoadFile(sys::WStringView path);

		// The UTF-8 text of the tree, LF line ends, no line break at the end.
		static std::string SaveData(const BaseNode& root);
		// Writes that text with CR LF line ends. A file that cannot be written
		// logs and throws vl::file::FileException
		// "Failed to save YAML-file at path '{}': {}".
		static void SaveFile(const BaseNode& root, sys::WStringView path);

	private:
		friend class Doc;

		// Writes the text with CR LF line ends (a document without root writes nothing).
		static void SaveText(const std::string& text, sys::WStringView path);
	};
}
