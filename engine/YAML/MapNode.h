#pragma once
// A map of keys to nodes, written as a block map (one "key: value" per line)
// or, with the flow flag or when empty, as a flow map between braces.
//
// Keys are views that the map does not own: into the input text for maps
// that were read, into literals, or into the output document's string store
// (see Key). Entries keep insertion order and keys need not be unique.

#include "engine/YAML/ListNode.h"
#include "engine/YAML/Node.h"
#include "engine/YAML/ValueNode.h"
#include "engine/YAML/ValueText.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace vl::yaml
{
	// A key handed to the adding accessors. A view is used unchanged, so it must
	// live as long as the document (a literal or the input text); a string or
	// a zero-terminated C string is copied into the output document's store.
	class Key
	{
	public:
		Key(sys::WStringView view) noexcept : m_text(view), m_isStored(false) {}
		Key(const std::u16string& text) noexcept : m_text(text), m_isStored(true) {}
		Key(std::u16string&& text) noexcept : m_text(text), m_isStored(true) {}
		Key(const char16_t* text) noexcept : m_text(text), m_isStored(true) {}

		sys::WStringView GetText() const noexcept { return m_text; }
		bool IsStored() const noexcept { return m_isStored; }

	private:
		sys::WStringView m_text;
		bool m_isStored;
	};

	class MapNode final : public Node<MapNode>
	{
	public:
		using Entry = std::pair<sys::WStringView, sys::Pointer<BaseNode>>;
		using Entries = sys::Vector<Entry, std::uint32_t>;

		MapNode() noexcept = default;
		explicit MapNode(bool isFlow) noexcept : m_isFlow(isFlow) {}
		MapNode(Entries&& entries, bool isFlow) noexcept : m_vEntries(std::move(entries)), m_isFlow(isFlow) {}

		// Adds the child (which must not be null) under the key and returns it.
		template <class T>
			requires std::is_base_of_v<BaseNode, T>
		T& AddNode(Key key, sys::Pointer<T> child)
		{
			CheckChild(child.Get());
			T& added = *child;
			AddEntry(key, sys::Pointer<BaseNode>(std::move(child)));
			return added;
		}

		// The child under the key, which the caller requires: a missing key, or
		// an entry without a node, throws vl::file::FileException.
		BaseNode& GetNode(sys::WStringView key);
		const BaseNode& GetNode(sys::WStringView key) const;
		// The child under the key, or null when there is none.
		BaseNode* GetNodeSafe(sys::WStringView key) noexcept { return FindChild(key); }
		const BaseNode* GetNodeSafe(sys::WStringView key) const noexcept { return FindChild(key); }
		bool HasNode(sys::WStringView key) const noexcept { return FindChild(key) != nullptr; }

		// The child under the key when it is of the asked kind, else null.
		MapNode* GetMapNode(sys::WStringView key) noexcept { return ChildAs<MapNode>(FindChild(key)); }
		const MapNode* GetMapNode(sys::WStringView key) const noexcept { return ChildAs<MapNode>(FindChild(key)); }
		ValueNode* GetValueNode(sys::WStringView key) noexcept { return ChildAs<ValueNode>(FindChild(key)); }
		const ValueNode* GetValueNode(sys::WStringView key) const noexcept { return ChildAs<ValueNode>(FindChild(key)); }

		// The text of the value under the key read as T: an integer (optional
		// "-", decimal digits up to the first other character, wrapping in T's
		// width) or a bool (impl::parseBool). A missing key, or one that holds
		// no value node, reads as 0 / false.
		template <class T>
			requires(std::is_integral_v<T> && TextValue<T>)
		T GetValue(sys::WStringView key) const noexcept
		{
			const ValueNode* node = GetValueNode(key);
			if constexpr (std::is_same_v<T, bool>)
				return node && impl::parseBool(node->GetValue());
			else
				return node ? node->GetValue().ToInteger<T>() : T(0);
		}

		// Removes the entry that holds this very node, keeping the order of the
		// others; nothing happens when no entry holds it.
		void RemoveNode(const BaseNode& node) noexcept;

		// New empty block containers under the key.
		MapNode& AddMap(Key key);
		ListNode& AddList(Key key);

		// A plain value holding the value's text ("1"/"0", decimal, "%f" trimmed).
		template <TextValue T>
		ValueNode& AddValue(Key key, T value)
		{
			return AddValue(key, impl::toValueText(value), Quotation::Plain);
		}
		// A text value; the node owns the text.
		ValueNode& AddValue(Key key, std::u16string text, Quotation quotation = Quotation::Plain);
		ValueNode& AddValue(Key key, sys::WStringView text, Quotation quotation = Quotation::Plain)
		{
			return AddValue(key, text.ToString(), quotation);
		}
		ValueNode& AddValue(Key key, const char16_t* text, Quotation quotation = Quotation::Plain)
		{
			return AddValue(key, std::u16string(text), quotation);
		}
		// The unsigned 32-bit decimal text: minus one becomes 4294967295.
		ValueNode& AddInt(Key key, std::uint32_t value) { return AddValue(key, value); }

		sys::ArrayView<Entry, std::uint32_t> GetNodes() noexcept { return m_vEntries; }
		sys::ArrayView<const Entry, std::uint32_t> GetNodes() const noexcept { return m_vEntries; }
		Entry* begin() noexcept { return m_vEntries.begin(); }
		Entry* end() noexcept { return m_vEntries.end(); }
		const Entry* begin() const noexcept { return m_vEntries.begin(); }
		const Entry* end() const noexcept { return m_vEntries.end(); }

		std::uint32_t Size() const noexcept { return m_vEntries.Size(); }
		bool IsEmpty() const noexcept { return m_vEntries.IsEmpty(); }
		void Reserve(std::uint32_t count) { m_vEntries.Reserve(count); }
		void SetFlow(bool isFlow) noexcept { m_isFlow = isFlow; }
		bool IsFlow() const noexcept { return m_isFlow; }
		// Written between braces: the flow flag is set or there is no entry.
		bool IsInline() const noexcept { return m_isFlow || m_vEntries.IsEmpty(); }

	private:
		template <class T>
		static T* ChildAs(BaseNode* node) noexcept
		{
			return node ? node->template As<T>() : nullptr;
		}
		static void CheckChild(const BaseNode* child);

		void AddEntry(Key key, sys::Pointer<BaseNode> child);
		BaseNode* FindChild(sys::WStringView key) const noexcept;

		void OnSerialize(std::string& output, std::uint32_t indentation) const override;
		void OnSetStringStore(StringStore* pStore) override;

		Entries m_vEntries;
		bool m_isFlow = false;
		// Where the next lookup starts: reading keys in the order they were
		// written costs one comparison each.
		mutable std::uint32_t m_cursor = 0;
	};

	// The value node under the key of a map that may itself be missing.
	inline const ValueNode* tryGetValueNode(const MapNode* map, sys::WStringView key) noexcept
	{
		return map ? map->GetValueNode(key) : nullptr;
	}
}
