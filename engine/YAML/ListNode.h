#pragma once
// A list of nodes, written as a block list ("- " items) or, with the flow
// flag or when empty, as a flow list between brackets.

#include "engine/YAML/Node.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <type_traits>

namespace vl::yaml
{
	class MapNode;

	class ListNode final : public Node<ListNode>
	{
	public:
		using Children = sys::Vector<sys::Pointer<BaseNode>, std::uint32_t>;

		ListNode() noexcept = default;
		explicit ListNode(bool isFlow) noexcept : m_isFlow(isFlow) {}
		ListNode(Children&& children, bool isFlow) noexcept : m_vChildren(std::move(children)), m_isFlow(isFlow) {}

		// Appends the child (which must not be null) and returns it.
		template <class T>
			requires std::is_base_of_v<BaseNode, T>
		T& AddNode(sys::Pointer<T> child)
		{
			CheckChild(child.Get());
			T& added = *child;
			ForwardStringStore(added);
			m_vChildren.EmplaceBack(std::move(child));
			return added;
		}
		// Appends a new empty map.
		MapNode& AddMap(bool isFlow = false);
		// Destroys and removes the last child; the list must not be empty.
		void PopBack() noexcept { m_vChildren.PopBack(); }

		// The child at the index; throws std::out_of_range past the end.
		BaseNode& GetNode(std::uint32_t index) { return *m_vChildren.At(index); }
		const BaseNode& GetNode(std::uint32_t index) const { return *m_vChildren.At(index); }

		sys::ArrayView<sys::Pointer<BaseNode>, std::uint32_t> GetNodes() noexcept { return m_vChildren; }
		sys::ArrayView<const sys::Pointer<BaseNode>, std::uint32_t> GetNodes() const noexcept { return m_vChildren; }
		sys::Pointer<BaseNode>* begin() noexcept { return m_vChildren.begin(); }
		sys::Pointer<BaseNode>* end() noexcept { return m_vChildren.end(); }
		const sys::Pointer<BaseNode>* begin() const noexcept { return m_vChildren.begin(); }
		const sys::Pointer<BaseNode>* end() const noexcept { return m_vChildren.end(); }

		std::uint32_t Size() const noexcept { return m_vChildren.Size(); }
		bool IsEmpty() const noexcept { return m_vChildren.IsEmpty(); }
		void Reserve(std::uint32_t count) { m_vChildren.Reserve(count); }
		void SetFlow(bool isFlow) noexcept { m_isFlow = isFlow; }
		bool IsFlow() const noexcept { return m_isFlow; }
		// Written between brackets: the flow flag is set or there is no child.
		bool IsInline() const noexcept { return m_isFlow || m_vChildren.IsEmpty(); }

	private:
		static void CheckChild(const BaseNode* child);

		void OnSerialize(std::string& output, std::uint32_t indentation) const override;
		void OnSetStringStore(StringStore* pStore) override;

		Children m_vChildren;
		bool m_isFlow = false;
	};
}
