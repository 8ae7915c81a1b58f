#pragma once
// A list node whose children are used as nodes of one class (for example the
// item maps of a list). Reaching a child of another kind throws
// vl::file::FileException instead of misreading it.

#include "engine/YAML/ListNode.h"
#include "sdk/File/FileException.h"

#include <cstdint>

namespace vl::yaml
{
	template <class T>
	class TypeList
	{
	public:
		class Iterator
		{
		public:
			explicit Iterator(const sys::Pointer<BaseNode>* position) noexcept : m_pPosition(position) {}
			const T& operator*() const { return TypeList::Cast(m_pPosition->Get()); }
			Iterator& operator++() noexcept
			{
				++m_pPosition;
				return *this;
			}
			friend bool operator==(const Iterator&, const Iterator&) noexcept = default;

		private:
			const sys::Pointer<BaseNode>* m_pPosition;
		};

		TypeList() noexcept = default;
		explicit TypeList(const ListNode* list) noexcept : m_pList(list) {}

		std::uint32_t Size() const noexcept { return m_pList ? m_pList->Size() : 0; }
		bool IsEmpty() const noexcept { return Size() == 0; }
		const T& operator[](std::uint32_t index) const { return Cast(&m_pList->GetNode(index)); }
		Iterator begin() const noexcept { return Iterator(m_pList ? m_pList->begin() : nullptr); }
		Iterator end() const noexcept { return Iterator(m_pList ? m_pList->end() : nullptr); }

	private:
		static const T& Cast(const BaseNode* node)
		{
			const T* typed = node ? node->template As<T>() : nullptr;
			if (!typed)
				throw file::FileException("A YAML list holds an item of another kind than expected.");
			return *typed;
		}

		const ListNode* m_pList = nullptr;
	};
}
