#pragma once
// The node classes of a YAML tree: the abstract base, the per-class kind
// index, the null node and the forwarding node. Maps, lists and scalars have
// their own headers; Doc.h holds the documents that own a tree.
//
// Node kinds are one-byte indices handed out on first use of each class, so
// they differ between runs and are never written to files. Type tests
// compare them: `node.Is<MapNode>()`, `node.As<MapNode>()`.

#include "engine/Core/TypeSupplier.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <new>
#include <string>

namespace vl::yaml
{
	class StringStore;
	class NodeArena;

	class BaseNode
	{
	public:
		BaseNode(const BaseNode&) = delete;
		BaseNode& operator=(const BaseNode&) = delete;
		virtual ~BaseNode() = default;

		// Runs the node's destructor and frees its memory, unless the node lives
		// in a document's NodeArena, which frees it with the document.
		static void operator delete(BaseNode* node, std::destroying_delete_t) noexcept
		{
			const bool isInArena = node->m_isInArena;
			node->~BaseNode();
			if (!isInArena)
				::operator delete(node);
		}

		virtual std::uint8_t GetDynamicType() const noexcept = 0;

		// Appends the node's text at the given indentation (columns: a tab is
		// four, written as indentation / 4 tabs and indentation % 4 spaces).
		void Serialize(std::string& output, std::uint32_t indentation) const { OnSerialize(output, indentation); }

		// Hands the output document's store to this node and its subtree.
		void SetStringStore(StringStore* pStore)
		{
			m_pStringStore = pStore;
			OnSetStringStore(pStore);
		}

		template <class T>
		bool Is() const noexcept
		{
			return GetDynamicType() == T::GetStaticType();
		}
		// The node as T when it is of that kind, else null.
		template <class T>
		T* As() noexcept
		{
			return Is<T>() ? static_cast<T*>(this) : nullptr;
		}
		template <class T>
		const T* As() const noexcept
		{
			return Is<T>() ? static_cast<const T*>(this) : nullptr;
		}

	protected:
		BaseNode() = default;

		virtual void OnSerialize(std::string& output, std::uint32_t indentation) const = 0;
		virtual void OnSetStringStore(StringStore* pStore) {}

		// Gives this node's store (when it has one) to a child about to be added.
		void ForwardStringStore(BaseNode& child) const
		{
			if (m_pStringStore)
				child.SetStringStore(m_pStringStore);
		}

		// Copies the text into the owning output document's store and returns
		// the stored view. Throws std::logic_error when the node belongs to no
		// output document.
		sys::WStringView StoreString(sys::WStringView text) const;

		StringStore* m_pStringStore = nullptr;

	private:
		friend class NodeArena;

		bool m_isInArena = false;
	};

	template <class T>
	class Node : public BaseNode
	{
	public:
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BaseNode>::GenerateNextTypeId();
			return type;
		}
		static void EnsureStaticType() noexcept { (void)GetStaticType(); }
		std::uint8_t GetDynamicType() const noexcept override { return GetStaticType(); }
	};

	// Written as "null". Reading "null" gives a value node with that text, not this node.
	class NullNode final : public Node<NullNode>
	{
	public:
		NullNode() = default;

	private:
		void OnSerialize(std::string& output, std::uint32_t indentation) const override;
	};

	// Writes another node in its place without copying it: it lets a writer put
	// a node of another tree into its output. The target must outlive the write.
	// Under a key it counts by its own kind: it always starts on a new line.
	class ForwardNode final : public Node<ForwardNode>
	{
	public:
		explicit ForwardNode(const BaseNode& target) noexcept : m_pTarget(&target) {}

		const BaseNode& GetTarget() const noexcept { return *m_pTarget; }

	private:
		void OnSerialize(std::string& output, std::uint32_t indentation) const override;

		const BaseNode* m_pTarget;
	};
}
