#include "engine/YAML/MapNode.h"

#include "engine/YAML/WriteText.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <stdexcept>

namespace vl::yaml
{
	namespace
	{
		// Scalars and inline containers follow their key after a space; every
		// other node starts on a new line below the key.
		bool staysOnKeyLine(const BaseNode& child) noexcept
		{
			if (child.Is<ValueNode>() || child.Is<LiteralTextNode>())
				return true;
			if (const auto* map = child.As<MapNode>())
				return map->IsInline();
			if (const auto* list = child.As<ListNode>())
				return list->IsInline();
			return false;
		}
	}

	void MapNode::CheckChild(const BaseNode* child)
	{
		if (!child)
			throw std::invalid_argument("A YAML map entry added by a writer cannot hold a null node.");
	}

	void MapNode::AddEntry(Key key, sys::Pointer<BaseNode> child)
	{
		const sys::WStringView keyText = key.IsStored() ? StoreString(key.GetText()) : key.GetText();
		if (child)
			ForwardStringStore(*child);
		m_vEntries.EmplaceBack(keyText, std::move(child));
	}

	BaseNode* MapNode::FindChild(sys::WStringView key) const noexcept
	{
		const std::uint32_t size = m_vEntries.Size();
		const std::uint32_t cursor = m_cursor;
		for (std::uint32_t i = cursor; i < size; ++i)
		{
			if (m_vEntries[i].first == key)
			{
				m_cursor = cursor + 1;
				return m_vEntries[i].second.Get();
			}
		}
		const std::uint32_t wrapped = std::min(cursor, size);
		for (std::uint32_t i = 0; i < wrapped; ++i)
			if (m_vEntries[i].first == key)
				return m_vEntries[i].second.Get();
		return nullptr;
	}

	BaseNode& MapNode::GetNode(sys::WStringView key)
	{
		BaseNode* child = FindChild(key);
		if (!child)
			throw file::FileException(sys::format("The YAML map has no node under the key '{}'.", key));
		return *child;
	}

	const BaseNode& MapNode::GetNode(sys::WStringView key) const
	{
		return const_cast<MapNode*>(this)->GetNode(key);
	}

	void MapNode::RemoveNode(const BaseNode& node) noexcept
	{
		for (std::uint32_t i = 0; i < m_vEntries.Size(); ++i)
		{
			if (m_vEntries[i].second.Get() == &node)
			{
				m_vEntries.Erase(i);
				return;
			}
		}
	}

	MapNode& MapNode::AddMap(Key key)
	{
		return AddNode(key, sys::makePointer<MapNode>());
	}

	ListNode& MapNode::AddList(Key key)
	{
		return AddNode(key, sys::makePointer<ListNode>());
	}

	ValueNode& MapNode::AddValue(Key key, std::u16string text, Quotation quotation)
	{
		return AddNode(key, sys::makePointer<ValueNode>(std::move(text), quotation));
	}

	void MapNode::OnSetStringStore(StringStore* pStore)
	{
		for (auto& entry : m_vEntries)
			if (entry.second)
				entry.second->SetStringStore(pStore);
	}

	void MapNode::OnSerialize(std::string& output, std::uint32_t indentation) const
	{
		if (IsInline())
		{
			output.push_back('{');
			for (std::uint32_t i = 0; i < m_vEntries.Size(); ++i)
			{
				if (i > 0)
					output += ", ";
				impl::appendKey(output, m_vEntries[i].first, true);
				output.push_back(':');
				if (const BaseNode* child = m_vEntries[i].second.Get())
				{
					output.push_back(' ');
					if (const auto* value = child->As<ValueNode>())
						value->WriteScalar(output, true);
					else
						child->Serialize(output, indentation);
				}
			}
			output.push_back('}');
			return;
		}
		const std::uint32_t childIndentation = impl::childIndentation(indentation);
		for (std::uint32_t i = 0; i < m_vEntries.Size(); ++i)
		{
			if (i > 0)
				impl::appendLineBreak(output, indentation);
			impl::appendKey(output, m_vEntries[i].first, false);
			output.push_back(':');
			// An entry read without a node writes its key alone, which reads back the same.
			const BaseNode* child = m_vEntries[i].second.Get();
			if (!child)
				continue;
			if (staysOnKeyLine(*child))
				output.push_back(' ');
			else
				impl::appendLineBreak(output, childIndentation);
			child->Serialize(output, childIndentation);
		}
	}
}
