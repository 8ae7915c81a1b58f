#pragma once
// The "Attributes" map of a project or scene document: the declared
// attributes of one extension (game, scene or layer extension alike).
//
// Writing puts down only the attributes that differ from their defaults, in
// declaration order. Reading takes, for each declared attribute in order,
// the value under its name; failing that, for a structure attribute, the
// members stored as keys of their own beside the attributes (files written
// before the members were grouped); failing that, the default.

#include "engine/Core/Struct.h"
#include "engine/Core/StructVariableProxy.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/YAML/MapNode.h"
#include "sdk/System/StringView.h"

#include <algorithm>
#include <utility>

namespace vl::game::impl
{
	template <class Entries>
	bool isAttributeName(const Entries& entries, sys::WStringView name) noexcept
	{
		return std::any_of(entries.begin(), entries.end(), [name](const auto& entry) { return entry.GetName() == name; });
	}

	// The attribute's default with the members found beside the attributes;
	// false (nothing assigned) when none was found or it is no structure.
	template <class Owner, class Entry, class Entries>
	bool loadStructFromMembers(Owner& object, const Entry& entry, const Entries& entries, const yaml::MapNode& map,
		const core::VariableParseContext& parse)
	{
		const core::TypeId type = entry.GetTypeId();
		if (!type.IsOfSingleType(core::VariableType::Struct))
			return false;
		core::Variable value(entry.GetDefault());
		const core::Struct structure(value.GetDataPointer(), type.GetId());
		bool found = false;
		for (const core::StructVariableProxy& member : structure.GetProxies())
		{
			if (isAttributeName(entries, member.GetName()))
				continue;
			if (const yaml::BaseNode* node = map.GetNodeSafe(member.GetName()))
			{
				member.WriteVariable(core::VariableIO::FromNode(member.GetTypeId(), *node, parse));
				found = true;
			}
		}
		if (found)
			entry.SetValue(object, std::move(value));
		return found;
	}

	template <class Owner, class Declaration>
	void loadAttributes(Owner& object, const Declaration& declaration, const yaml::MapNode& map, const core::VariableParseContext& parse)
	{
		const auto entries = declaration.GetEntries();
		for (const auto& entry : entries)
		{
			if (const yaml::BaseNode* node = map.GetNodeSafe(entry.GetName()))
				entry.SetValue(object, core::VariableIO::FromNode(entry.GetTypeId(), *node, parse));
			else if (!loadStructFromMembers(object, entry, entries, map, parse))
				entry.SetDefault(object);
		}
	}

	template <class Owner, class Declaration>
	void saveAttributes(const Owner& object, const Declaration& declaration, yaml::MapNode& map)
	{
		for (const auto& entry : declaration.GetEntries())
			if (!entry.IsDefault(object))
				core::VariableIO::ToNode(entry.GetValue(object), entry.GetName(), map);
	}
}
