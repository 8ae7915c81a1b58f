#pragma once
// Documents own a tree. An input document (read from text) also owns the
// wide text that every key and scalar of its tree views; an output document
// (built by a writer) owns the store for keys made at run time. Views taken
// from a tree stay valid as long as its document lives, also across moves.

#include "engine/YAML/MapNode.h"
#include "engine/YAML/Node.h"
#include "engine/YAML/NodeArena.h"
#include "engine/YAML/SourceText.h"
#include "engine/YAML/StringStore.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <string>
#include <utility>

namespace vl::yaml
{
	class Doc
	{
	public:
		// The root node; null for a document read from a text without content.
		BaseNode* Root() noexcept { return m_pRoot.Get(); }
		const BaseNode* Root() const noexcept { return m_pRoot.Get(); }

		// The document as text (IO::SaveData); empty without a root.
		std::string SaveData() const;
		// Writes the document to a file (IO::SaveFile).
		void SaveFile(sys::WStringView path) const;

	protected:
		Doc() noexcept = default;
		explicit Doc(sys::Pointer<BaseNode> root) noexcept : m_pRoot(std::move(root)) {}
		Doc(Doc&&) noexcept = default;
		Doc& operator=(Doc&&) noexcept = default;
		~Doc() = default;

		sys::Pointer<BaseNode> m_pRoot;
	};

	class InDoc final : public Doc
	{
	public:
		InDoc(InDoc&&) noexcept = default;
		// The old tree goes (with the base) before the old text and memory.
		InDoc& operator=(InDoc&&) noexcept = default;
		// The tree lives in m_nodes: it goes first.
		~InDoc() { m_pRoot.Clear(); }

		// Reads UTF-8 text (IO::LoadData); throws ParseException.
		static InDoc LoadData(sys::StringView text);
		// Reads a file (IO::LoadFile).
		static InDoc LoadFile(sys::WStringView path);

	private:
		InDoc(sys::Pointer<BaseNode> root, SourceText text, NodeArena nodes) noexcept
			: Doc(std::move(root)), m_text(std::move(text)), m_nodes(std::move(nodes))
		{
		}

		SourceText m_text;
		NodeArena m_nodes;
	};

	class OutDoc final : public Doc
	{
	public:
		// Takes over the tree and hands it the document's store. The store lives
		// on the heap, so nodes keep reaching it after the document is moved.
		explicit OutDoc(sys::Pointer<BaseNode> root);
		OutDoc(OutDoc&&) noexcept = default;
		OutDoc& operator=(OutDoc&&) noexcept = default;

	private:
		sys::Pointer<StringStore> m_pStore;
	};

	// An output document whose root map holds one empty map under the key;
	// returns the document and that inner map.
	std::pair<OutDoc, MapNode&> createRootDoc(Key key);
}
