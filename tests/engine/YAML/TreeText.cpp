#include "tests/engine/YAML/TreeText.h"

#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/System/StringConversion.h"

namespace vl::yaml::test
{
	std::string describe(const BaseNode* node)
	{
		if (!node)
			return "∅";
		if (const auto* map = node->As<MapNode>())
		{
			std::string text = map->IsFlow() ? "f{" : "{";
			bool first = true;
			for (const auto& [key, child] : *map)
			{
				text += first ? "" : ", ";
				first = false;
				text += sys::toUtf8(key) + "=" + describe(child.Get());
			}
			return text + "}";
		}
		if (const auto* list = node->As<ListNode>())
		{
			std::string text = list->IsFlow() ? "f[" : "[";
			bool first = true;
			for (const auto& child : *list)
			{
				text += first ? "" : ", ";
				first = false;
				text += describe(child.Get());
			}
			return text + "]";
		}
		if (const auto* value = node->As<ValueNode>())
		{
			const std::string text = sys::toUtf8(value->GetValue());
			switch (value->GetQuotation())
			{
			case Quotation::Single: return "'" + text + "'";
			case Quotation::Double: return "\"" + text + "\"";
			default: return text;
			}
		}
		if (const auto* literal = node->As<LiteralTextNode>())
		{
			std::string text;
			for (const char ch : sys::toUtf8(literal->GetValue()))
				text += ch == '\n' ? std::string("\\n") : std::string(1, ch);
			return "|" + text + "|";
		}
		if (node->Is<NullNode>())
			return "~";
		return "?";
	}
}
