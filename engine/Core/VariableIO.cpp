#include "engine/Core/VariableIO.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/Log.h"
#include "engine/Core/String.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/VariableText.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/System/Pointer.h"

#include <string>
#include <utility>

namespace vl::core
{
	namespace
	{
		constexpr sys::WStringView TYPE_KEY = u"Type";
		constexpr sys::WStringView VALUE_KEY = u"Value";

		const StructDeclaration* declarationOf(std::uint8_t index) noexcept { return StructMethodTable::GetMethods(index).m_pDeclaration; }

		// Flow style ({X: 1, Y: 2}) only for flat structs whose strings stay on
		// one piece: the reader splits lines at line feeds, so a string member
		// holding one (or a comma, which flow collections separate items by)
		// goes into block style, where it reads back as written.
		bool isFlowStruct(const void* data, std::uint8_t index) noexcept
		{
			const StructDeclaration* declaration = declarationOf(index);
			if (!declaration)
				return true;
			for (const StructEntry& entry : declaration->GetEntries())
			{
				const TypeId member = entry.GetTypeId();
				if (member.IsArray() || member.GetType() == VariableType::Struct)
					return false;
				if (member.GetType() == VariableType::String)
				{
					const sys::WStringView text = static_cast<const String*>(static_cast<const void*>(static_cast<const unsigned char*>(data) + entry.GetOffset()))->ToView();
					if (text.Find(u',') != sys::WStringView::npos || text.Find(u'\n') != sys::WStringView::npos)
						return false;
				}
			}
			return true;
		}

		yaml::Quotation quotationOf(TypeId type) noexcept
		{
			return type.GetType() == VariableType::String ? yaml::Quotation::Single : yaml::Quotation::Plain;
		}

		// Where a value goes: under a key of a map, or as the next list item.
		struct MapSlot
		{
			yaml::MapNode& map;
			sys::WStringView key;

			yaml::MapNode& AddMap(bool isFlow) const
			{
				yaml::MapNode& added = map.AddMap(yaml::Key(key.ToString()));
				added.SetFlow(isFlow);
				return added;
			}
			yaml::ListNode& AddList() const { return map.AddList(yaml::Key(key.ToString())); }
			void AddScalar(std::u16string text, yaml::Quotation quotation) const { map.AddValue(yaml::Key(key.ToString()), std::move(text), quotation); }
		};

		struct ListSlot
		{
			yaml::ListNode& list;

			yaml::MapNode& AddMap(bool isFlow) const { return list.AddMap(isFlow); }
			yaml::ListNode& AddList() const { return list.AddNode(sys::makePointer<yaml::ListNode>()); }
			void AddScalar(std::u16string text, yaml::Quotation quotation) const
			{
				list.AddNode(sys::makePointer<yaml::ValueNode>(std::move(text), quotation));
			}
		};

		void writeStructMembers(const void* data, std::uint8_t index, yaml::MapNode& map);

		template <class Slot>
		void writeValue(ConstVariableView value, const Slot& slot)
		{
			const TypeId type = value.GetTypeId();
			if (type.GetType() == VariableType::Struct)
			{
				if (!type.IsArray())
				{
					writeStructMembers(value.GetDataPointer(), type.GetId(), slot.AddMap(isFlowStruct(value.GetDataPointer(), type.GetId())));
					return;
				}
				const ConstArrayView array(value);
				yaml::ListNode& list = slot.AddList();
				list.SetFlow(array.IsEmpty());
				for (const ConstVariableView element : array)
					writeStructMembers(element.GetDataPointer(), type.GetId(), list.AddMap(isFlowStruct(element.GetDataPointer(), type.GetId())));
				return;
			}
			if (type.IsArray())
			{
				const ConstArrayView array(value);
				yaml::ListNode& list = slot.AddList();
				list.SetFlow(array.IsEmpty());
				const yaml::Quotation quotation = quotationOf(type);
				for (const ConstVariableView element : array)
				{
					std::u16string text;
					impl::appendStorageText(text, element, false);
					list.AddNode(sys::makePointer<yaml::ValueNode>(std::move(text), quotation));
				}
				return;
			}
			slot.AddScalar(value.ToString(false), quotationOf(type));
		}

		void writeStructMembers(const void* data, std::uint8_t index, yaml::MapNode& map)
		{
			const StructDeclaration* declaration = declarationOf(index);
			if (!declaration)
				return;
			for (const StructEntry& entry : declaration->GetEntries())
			{
				const ConstVariableView member(static_cast<const unsigned char*>(data) + entry.GetOffset(), entry.GetTypeId());
				writeValue(member, MapSlot{map, entry.GetName()});
			}
		}

		// ---- reading ----

		// The first scalar text the node offers: its own, its first item's or
		// its first entry's; empty for anything else.
		sys::WStringView scalarText(const yaml::BaseNode& node) noexcept
		{
			if (const auto* value = node.As<yaml::ValueNode>())
				return value->GetValue();
			const yaml::BaseNode* first = nullptr;
			if (const auto* list = node.As<yaml::ListNode>(); list && !list->IsEmpty())
				first = list->GetNodes()[0].Get();
			else if (const auto* map = node.As<yaml::MapNode>(); map && !map->IsEmpty())
				first = map->GetNodes()[0].second.Get();
			const auto* value = first ? first->As<yaml::ValueNode>() : nullptr;
			return value ? value->GetValue() : sys::WStringView();
		}

		void readStructInto(void* data, std::uint8_t index, const yaml::MapNode& map, const VariableParseContext& context);

		// Reads a single value into the view, which holds its type's default.
		void readSingleInto(VariableView target, const yaml::BaseNode& node, const VariableParseContext& context)
		{
			switch (target.GetType())
			{
			case VariableType::Struct:
				if (const auto* map = node.As<yaml::MapNode>())
					readStructInto(target.GetDataPointer(), target.GetObjectType(), *map, context.ChangeAllowSelf(AllowedSelfState::None));
				return;
			case VariableType::String:
				// YAML strings are taken as they are: no quote marks are stripped.
				*static_cast<String*>(target.GetDataPointer()) = scalarText(node);
				return;
			default:
			{
				const sys::WStringView text = scalarText(node);
				impl::checkNumberText(target.GetType(), text);
				impl::parseInto(target, text, context);
				return;
			}
			}
		}

		void readInto(VariableView target, const yaml::BaseNode& node, const VariableParseContext& context)
		{
			if (!target.IsArray())
			{
				readSingleInto(target, node, context);
				return;
			}
			const auto* list = node.As<yaml::ListNode>();
			if (!list)
				return;
			const ArrayView array(target);
			array.Reserve(list->Size());
			const VariableParseContext none = context.ChangeAllowSelf(AllowedSelfState::None);
			for (const sys::Pointer<yaml::BaseNode>& item : *list)
			{
				array.PushBackDefault();
				if (item)
					readSingleInto(array.GetMutableElement(array.Size() - 1), *item, none);
			}
		}

		// Members the map names are read over the default the struct holds.
		void readStructInto(void* data, std::uint8_t index, const yaml::MapNode& map, const VariableParseContext& context)
		{
			const StructDeclaration* declaration = declarationOf(index);
			if (!declaration)
				return;
			for (const StructEntry& entry : declaration->GetEntries())
			{
				const yaml::BaseNode* child = map.GetNodeSafe(entry.GetName());
				if (!child)
					continue;
				const VariableView member(static_cast<unsigned char*>(data) + entry.GetOffset(), entry.GetTypeId());
				try
				{
					if (member.GetType() == VariableType::Struct && !member.IsArray())
					{
						if (const auto* childMap = child->As<yaml::MapNode>())
							readStructInto(member.GetDataPointer(), member.GetObjectType(), *childMap, context);
					}
					else
						readInto(member, *child, context);
				}
				catch (const ValueTextError& error)
				{
					throw error.WithField(entry.GetName());
				}
			}
		}
	}

	void VariableIO::ToNode(ConstVariableView value, sys::WStringView key, yaml::MapNode& map) { writeValue(value, MapSlot{map, key}); }

	void VariableIO::ToNode(ConstVariableView value, yaml::ListNode& list) { writeValue(value, ListSlot{list}); }

	void VariableIO::ToNodeWithType(ConstVariableView value, yaml::MapNode& map)
	{
		TypeIdToNode(value.GetTypeId(), map);
		ToNode(value, VALUE_KEY, map);
	}

	void VariableIO::ToNodeWithType(ConstVariableView value, sys::WStringView key, yaml::MapNode& map)
	{
		ToNodeWithType(value, map.AddMap(yaml::Key(key)));
	}

	void VariableIO::TypeIdToNode(TypeId type, yaml::MapNode& map)
	{
		map.AddValue(yaml::Key(TYPE_KEY), BaseTypeRegistry::TypeIdToString(type), yaml::Quotation::Plain);
	}

	TypeId VariableIO::TypeIdFromNode(const yaml::MapNode& map)
	{
		return BaseTypeRegistry::TypeIdFromString(scalarText(map.GetNode(TYPE_KEY)));
	}

	Variable VariableIO::FromNode(TypeId type, const yaml::BaseNode& node, const VariableParseContext& context)
	{
		Variable result(type);
		if (type.IsValid())
			readInto(result.ToView(), node, context);
		return result;
	}

	Variable VariableIO::FromNode(TypeId type, const yaml::MapNode& map, sys::WStringView key, const VariableParseContext& context)
	{
		const yaml::BaseNode* child = map.GetNodeSafe(key);
		try
		{
			return child ? FromNode(type, *child, context) : Variable(type);
		}
		catch (const ValueTextError& error)
		{
			throw error.WithField(key);
		}
	}

	Variable VariableIO::FromNodeWithType(const yaml::MapNode& map, const VariableParseContext& context)
	{
		const sys::WStringView name = scalarText(map.GetNode(TYPE_KEY));
		const TypeId type = BaseTypeRegistry::TypeIdFromString(name);
		if (!type.IsValid())
		{
			Log::Error(nullptr, "Invalid type '{}' when loading from node.", name);
			return Variable();
		}
		try
		{
			return FromNode(type, map.GetNode(VALUE_KEY), context);
		}
		catch (const ValueTextError& error)
		{
			throw error.WithField(VALUE_KEY);
		}
	}

	VariableContainer<Struct> VariableIO::GenerateStruct(const yaml::MapNode& map, std::uint8_t index, const VariableParseContext& context)
	{
		VariableContainer<Struct> result = createStructVariable(index);
		readStructInto(result.GetVariable().GetDataPointer(), index, map, context);
		return result;
	}

	void VariableIO::WriteStruct(const Struct& value, yaml::MapNode& map) { writeStructMembers(value.GetStruct(), value.GetType(), map); }
}
