// The stored forms of an entity difference: a YAML map and a record of the
// engine's binary stream. Both name types by their registered names.

#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityDiff.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"
#include "sdk/System/Process.h"

#include <algorithm>
#include <string>

namespace vl::ecs
{
	namespace
	{
		const char16_t* boolText(EntityDiff::BoolDiff value)
		{
			return value == 1 ? u"1" : u"0";
		}

		// Missing: no change; empty or starting with "0": off; else on.
		EntityDiff::BoolDiff readBool(const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::ValueNode* node = map.GetValueNode(key);
			if (!node)
				return EntityDiff::NO_CHANGE;
			const sys::WStringView text = node->GetValue();
			return text.IsEmpty() || text[0] == u'0' ? 0 : 1;
		}

		template <class Entry>
		void writeAttributes(const EntityDiff::Values<Entry>& values, yaml::MapNode& owner)
		{
			yaml::MapNode& attributes = owner.AddMap(u"Attributes");
			for (const auto& [attribute, value] : values)
				core::VariableIO::ToNode(value.ToView(), attribute->GetName(), attributes);
		}

		std::string entityNote(const Entity* entity)
		{
			return entity ? sys::format(" of entity {}", entity->GetUID()) : std::string();
		}

		// Values in declaration order, whatever order the file has; keys of
		// no attribute are reported and skipped. An entry without its
		// "Attributes" map has no values.
		template <class Entry, class Entries>
		void readAttributes(const yaml::MapNode& owner, const Entries& entries, EntityDiff::Values<Entry>& values,
			const core::VariableParseContext& context, const char* kind, sys::WStringView typeName, const Entity* entity)
		{
			const yaml::MapNode* attributes = owner.GetMapNode(u"Attributes");
			if (!attributes)
				return;
			for (const Entry& attribute : entries)
				if (attributes->HasNode(attribute.GetName()))
					values.EmplaceBack(&attribute, core::VariableIO::FromNode(attribute.GetTypeId(), *attributes, attribute.GetName(), context));
			for (const yaml::MapNode::Entry& node : attributes->GetNodes())
			{
				bool known = false;
				for (const Entry& attribute : entries)
					known = known || attribute.GetName() == node.first;
				if (!known)
					Log::Error(nullptr, "Entity difference{}: {} '{}' has no attribute '{}'; the value is skipped.", entityNote(entity),
						kind, typeName, node.first);
			}
		}

		void reportUnknown(const char* kind, sys::WStringView name, const Entity* entity)
		{
			Log::Error(nullptr, "Entity difference{}: unknown {} '{}'; the entry is skipped.", entityNote(entity), kind, name);
		}

		template <class Entry>
		void writeIndexedValues(file::OutFileStream& stream, const EntityDiff::Values<Entry>& values,
			sys::ArrayView<const Entry, std::uint8_t> entries)
		{
			stream.WriteByte(values.Size());
			for (const auto& [attribute, value] : values)
			{
				stream.WriteByte(static_cast<std::uint8_t>(attribute - entries.Data()));
				core::VariableBinaryIO::ToFileBinary(value.ToView(), stream, true);
			}
		}

		template <class Entry>
		void readIndexedValues(file::InFileStream& stream, EntityDiff::Values<Entry>& values,
			sys::ArrayView<const Entry, std::uint8_t> entries, const char* kind, sys::WStringView typeName)
		{
			const std::uint8_t count = stream.ReadByte();
			for (std::uint8_t i = 0; i < count; ++i)
			{
				const std::uint8_t index = stream.ReadByte();
				if (index >= entries.Size())
					throw file::FileException(sys::format("Entity difference: {} '{}' has no attribute {} (it has {}).", kind, typeName,
						index, entries.Size()));
				const Entry& attribute = entries[index];
				values.EmplaceBack(&attribute, core::VariableBinaryIO::FromFileBinary(attribute.GetTypeId(), stream));
			}
		}
	}

	void EntityDiff::Save(yaml::MapNode& node) const
	{
		if (m_active != NO_CHANGE)
			node.AddValue(u"IsActive", boolText(m_active));
		if (m_parentUID != SAME_PARENT)
			node.AddValue(u"Parent", sys::format(u"{}", m_parentUID));

		yaml::MapNode& data = node.AddMap(u"Data");
		for (std::uint8_t type = 0; type < m_vData.Size(); ++type)
			if (!m_vData[type].IsEmpty())
				writeAttributes(m_vData[type], data.AddMap(std::u16string(DataRegistry::GetName(type))));

		yaml::MapNode& components = node.AddMap(u"Components");
		sys::Vector<std::uint8_t, std::uint8_t> types;
		for (const auto& [type, entry] : m_mComponents)
			types.PushBack(type);
		std::sort(types.begin(), types.end());
		for (std::uint8_t type : types)
		{
			const ComponentEntry& entry = m_mComponents.at(type);
			yaml::MapNode& component = components.AddMap(std::u16string(ComponentRegistry::GetComponentName(type)));
			if (entry.active != NO_CHANGE)
				component.AddValue(u"IsActive", boolText(entry.active));
			writeAttributes(entry.values, component);
		}

		yaml::ListNode& composites = node.AddList(u"Composites");
		for (const auto& [uid, entry] : m_vComposites)
		{
			yaml::MapNode& composite = composites.AddMap();
			composite.AddValue(u"UID", sys::format(u"{}", uid));
			composite.AddValue(u"Type", entry.type);
			if (entry.enabled != NO_CHANGE)
				composite.AddValue(u"IsActive", boolText(entry.enabled));
			writeAttributes(entry.values, composite);
		}
	}

	sys::Pointer<EntityDiff> EntityDiff::Load(const yaml::MapNode& node, const Entity* entity, const game::GameContext& game)
	{
		sys::Pointer<EntityDiff> diff = sys::makePointer<EntityDiff>();
		const core::VariableParseContext context(game, core::OwnerContext());
		diff->m_active = readBool(node, u"IsActive");
		if (const yaml::ValueNode* parent = node.GetValueNode(u"Parent"))
			diff->m_parentUID = sys::parseInt(parent->GetValue());
		diff->SizeDataSlots();

		if (const yaml::MapNode* data = node.GetMapNode(u"Data"))
			for (const yaml::MapNode::Entry& entry : data->GetNodes())
			{
				const std::uint8_t type = DataRegistry::GetDataID(entry.first);
				const yaml::MapNode* map = entry.second->As<yaml::MapNode>();
				if (type == BaseData::INVALID_TYPE)
				{
					reportUnknown("data type", entry.first, entity);
					continue;
				}
				if (!map)
					continue;
				const DataDeclaration& declaration = DataRegistry::GetDeclaration(type);
				const DataDeclaration::EntryView entries = entity ? declaration.GetEntries(*entity) : declaration.GetDefaultEntries();
				readAttributes(*map, entries, diff->m_vData[type], context, "data type", entry.first, entity);
			}

		if (const yaml::MapNode* components = node.GetMapNode(u"Components"))
			for (const yaml::MapNode::Entry& entry : components->GetNodes())
			{
				const ComponentDeclaration* declaration = ComponentRegistry::GetDeclaration(entry.first);
				if (!declaration)
				{
					reportUnknown("component", entry.first, entity);
					continue;
				}
				ComponentEntry& component = diff->m_mComponents[declaration->GetId()];
				if (const yaml::MapNode* map = entry.second->As<yaml::MapNode>())
				{
					component.active = readBool(*map, u"IsActive");
					readAttributes(*map, declaration->GetEntries(), component.values, context, "component", entry.first, entity);
				}
			}

		const yaml::BaseNode* compositesNode = node.GetNodeSafe(u"Composites");
		if (const yaml::ListNode* composites = compositesNode ? compositesNode->As<yaml::ListNode>() : nullptr)
			for (const sys::Pointer<yaml::BaseNode>& element : *composites)
			{
				const yaml::MapNode* map = element->As<yaml::MapNode>();
				if (!map)
					continue;
				const yaml::ValueNode* typeNode = map->GetValueNode(u"Type");
				const sys::WStringView typeName = typeNode ? typeNode->GetValue() : sys::WStringView();
				const CompositeDeclaration* declaration = s_pRegistry ? s_pRegistry->GetDeclaration(typeName) : nullptr;
				if (!declaration)
				{
					reportUnknown("composite type", typeName, entity);
					continue;
				}
				const yaml::ValueNode* uidNode = map->GetValueNode(u"UID");
				CompositeEntry& composite =
					diff->AddCompositeEntry(static_cast<std::uint32_t>(uidNode ? sys::parseInt(uidNode->GetValue()) : 0), typeName.ToString());
				composite.enabled = readBool(*map, u"IsActive");
				readAttributes(*map, declaration->GetEntries(), composite.values, context, "composite type", typeName, entity);
			}
		return diff;
	}

	void EntityDiff::SaveBinary(file::OutFileStream& stream) const
	{
		stream.WriteByte(m_active);
		stream.WriteInt(m_parentUID);
		// One slot per registered data type, also for a diff that was never
		// filled: the reader reads one per registered type.
		const std::uint8_t slots = std::max(m_vData.Size(), DataRegistry::GetNumData());
		for (std::uint8_t type = 0; type < slots; ++type)
		{
			if (type >= m_vData.Size())
			{
				stream.WriteByte(0);
				continue;
			}
			stream.WriteByte(m_vData[type].Size());
			for (const auto& [attribute, value] : m_vData[type])
			{
				stream.WriteWideStringView(attribute->GetName());
				core::VariableBinaryIO::ToFileBinary(value.ToView(), stream, true);
			}
		}

		stream.WriteByte(static_cast<std::uint8_t>(m_mComponents.size()));
		for (const auto& [type, entry] : m_mComponents)
		{
			const ComponentDeclaration& declaration = *ComponentRegistry::GetDeclaration(ComponentRegistry::GetComponentName(type));
			stream.WriteWideStringView(declaration.GetName());
			stream.WriteByte(entry.active);
			writeIndexedValues(stream, entry.values, declaration.GetEntries());
		}

		stream.WriteByte(m_vComposites.Size());
		for (const auto& [uid, entry] : m_vComposites)
		{
			stream.WriteUInt(uid);
			stream.WriteWideString(entry.type);
			stream.WriteByte(entry.enabled);
			const CompositeDeclaration* declaration = s_pRegistry ? s_pRegistry->GetDeclaration(entry.type) : nullptr;
			writeIndexedValues(stream, entry.values,
				declaration ? declaration->GetEntries() : sys::ArrayView<const CompositeDeclaration::Entry, std::uint8_t>());
		}
	}

	sys::Pointer<EntityDiff> EntityDiff::LoadBinary(file::InFileStream& stream, const Entity* entity)
	{
		sys::Pointer<EntityDiff> diff = sys::makePointer<EntityDiff>();
		diff->m_active = stream.ReadByte();
		diff->m_parentUID = stream.ReadInt();
		diff->SizeDataSlots();
		for (std::uint8_t type = 0; type < DataRegistry::GetNumData(); ++type)
		{
			const DataDeclaration& declaration = DataRegistry::GetDeclaration(type);
			const DataDeclaration::EntryView entries = entity ? declaration.GetEntries(*entity) : declaration.GetDefaultEntries();
			const std::uint8_t count = stream.ReadByte();
			for (std::uint8_t i = 0; i < count; ++i)
			{
				const std::u16string name = stream.ReadWideString();
				const DataDeclaration::Entry* attribute = nullptr;
				for (const DataDeclaration::Entry& candidate : entries)
					if (candidate.GetName() == sys::WStringView(name))
						attribute = &candidate;
				if (!attribute)
					throw file::FileException(
						sys::format("Entity difference: data type '{}' has no attribute '{}'.", declaration.GetName(), name));
				diff->m_vData[type].EmplaceBack(attribute, core::VariableBinaryIO::FromFileBinary(attribute->GetTypeId(), stream));
			}
		}

		const std::uint8_t components = stream.ReadByte();
		for (std::uint8_t i = 0; i < components; ++i)
		{
			const std::u16string name = stream.ReadWideString();
			const ComponentDeclaration* declaration = ComponentRegistry::GetDeclaration(name);
			if (!declaration)
				throw file::FileException(sys::format("Entity difference: unknown component '{}'.", name));
			const BoolDiff active = stream.ReadByte();
			ComponentEntry entry;
			entry.active = active;
			readIndexedValues(stream, entry.values, declaration->GetEntries(), "component", name);
			diff->m_mComponents.emplace(declaration->GetId(), std::move(entry));
		}

		const std::uint8_t composites = stream.ReadByte();
		for (std::uint8_t i = 0; i < composites; ++i)
		{
			const std::uint32_t uid = stream.ReadUInt();
			std::u16string type = stream.ReadWideString();
			const CompositeDeclaration* declaration = s_pRegistry ? s_pRegistry->GetDeclaration(type) : nullptr;
			if (!declaration)
				throw file::FileException(sys::format("Entity difference: unknown composite type '{}'.", type));
			CompositeEntry& entry = diff->AddCompositeEntry(uid, std::move(type));
			entry.enabled = stream.ReadByte();
			readIndexedValues(stream, entry.values, declaration->GetEntries(), "composite type", declaration->GetName());
		}
		return diff;
	}
}
