#pragma once
// The YAML reader and writer frame of a graph kind. It reads and writes what
// every graph shares (unit UID and camera, nodes grouped by scope or in one
// list, the pin connection lists, comments) and calls the graph kind at
// fixed points for what is its own: creating a node by name, its input
// values, its extra keys, and whether a connection is allowed.
//
// Unit must offer Node (the node class, a BaseNode), PinType (a byte enum
// whose value None stands for "no kind"), PinData ({slot, type}) and a node
// table: GetNodes (UID -> owning pointer), FindNode, AddNode. Node must offer
// GetName, GetScope, GetConnections, GetNumConnections, SetConnection,
// SetupConnections and the static PinOutputs.
//
// A change notification is installed only while LoadUnit runs; the graph
// kind calls NotifyChange for every correction it makes while reading.

#include "engine/Core/BaseNodeIO.h"
#include "engine/Core/Log.h"
#include "engine/Core/NodeName.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl::core
{
	template <class Unit, class Declaration>
	class NodeIO : public BaseNodeIO
	{
	public:
		using Node = typename Unit::Node;
		using PinType = typename Unit::PinType;
		using PinData = typename Unit::PinData;
		using Targets = sys::Vector<InputTarget, std::uint8_t>;
		using Elements = yaml::TypeList<yaml::MapNode>;
		// Scope key in the document -> scope name of the node.
		using ScopeMapping = sys::FunctionRef<std::u16string(sys::WStringView)>;
		// Node -> scope key to file it under.
		using ScopeKey = sys::FunctionRef<sys::WStringView(const Node&)>;

		// The connection-owning pin kinds in the order they are written.
		static constexpr PinType CONNECTION_KINDS[] = {PinType(0), PinType(2), PinType(5)};

		NodeIO() = default;
		NodeIO(const NodeIO&) = delete;
		NodeIO& operator=(const NodeIO&) = delete;
		virtual ~NodeIO() = default;

		// Reads a unit body into the (empty) unit; true when a node could not
		// be created or a connection had to be corrected. A malformed body
		// throws vl::file::FileException. Of two nodes with one UID the first
		// is kept; the other is dropped with an error before any pin is read.
		bool LoadUnit(Unit& unit, const yaml::MapNode& body, std::uint32_t connectionFormat, sys::FunctionRef<void()> notifyChange,
			ScopeMapping scopeMapping)
		{
			struct ChangeScope
			{
				NodeIO& io;
				sys::FunctionRef<void()> previous;
				~ChangeScope() { io.m_notifyChange = previous; }
			} changeScope{*this, m_notifyChange};
			m_notifyChange = notifyChange;

			LoadBaseUnit(unit, body);
			bool errors = false;
			std::vector<std::pair<Node*, const yaml::MapNode*>> loaded;
			auto loadList = [&](const yaml::ListNode& list, sys::WStringView scope) {
				for (const yaml::MapNode& element : Elements(&list))
				{
					if (element.IsEmpty())
						throw file::FileException("A node entry holds no node.");
					const yaml::MapNode::Entry& entry = *element.begin();
					const yaml::MapNode* nodeMap = entry.second ? entry.second->template As<yaml::MapNode>() : nullptr;
					if (!nodeMap)
						throw file::FileException(sys::format("The node '{}' is not a map.", sys::toUtf8(entry.first)));
					if (LoadNode(unit, entry.first, scope, *nodeMap, loaded))
						errors = true;
				}
			};
			if (scopeMapping)
			{
				if (const yaml::BaseNode* scopesNode = body.GetNodeSafe(u"Scopes"))
				{
					const yaml::MapNode* scopes = scopesNode->As<yaml::MapNode>();
					if (!scopes)
						throw file::FileException("The YAML node under the key 'Scopes' is not a map.");
					for (const yaml::MapNode::Entry& entry : *scopes)
					{
						const yaml::ListNode* list = entry.second ? entry.second->template As<yaml::ListNode>() : nullptr;
						if (!list)
							throw file::FileException(sys::format("The scope '{}' does not hold a list.", sys::toUtf8(entry.first)));
						const std::u16string scope = scopeMapping(entry.first);
						loadList(*list, scope);
					}
				}
			}
			else if (const yaml::BaseNode* nodesNode = body.GetNodeSafe(u"Nodes"))
			{
				const yaml::ListNode* list = nodesNode->As<yaml::ListNode>();
				if (!list)
					throw file::FileException("The YAML node under the key 'Nodes' is not a list.");
				loadList(*list, {});
			}

			for (const auto& [node, map] : loaded)
				for (PinType kind : CONNECTION_KINDS)
					ReadInputNodes(*node, *map, kind, connectionFormat);
			OnPreLoadUnit(unit);
			for (const auto& [node, map] : loaded)
				OnLoadNode(*node, *map);
			if (ValidateConnections(unit))
				errors = true;
			OnLoadUnit(unit, body);
			LoadComments(unit, body);
			return errors;
		}

		// Connection checks of every node; true when one had to be reported.
		bool ValidateConnections(Unit& unit)
		{
			bool changed = OnPreValidateConnections(unit);
			for (const auto& [uid, node] : unit.GetNodes())
				for (PinType kind : CONNECTION_KINDS)
					if (CheckOutput(unit, *node, kind))
						changed = true;
			return changed;
		}

		// Nodes in increasing UID order; with a scope key each goes into the
		// list of its key under "Scopes", else into "Nodes".
		void SaveUnit(const Unit& unit, yaml::MapNode& body, ScopeKey scopeKey) const
		{
			SaveBaseUnit(unit, body);
			std::vector<std::pair<std::uint32_t, const Node*>> nodes;
			nodes.reserve(unit.GetNodes().size());
			for (const auto& [uid, node] : unit.GetNodes())
				nodes.emplace_back(uid, node.Get());
			std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
			if (scopeKey)
			{
				yaml::MapNode& scopes = body.AddMap(u"Scopes");
				for (const auto& [uid, node] : nodes)
				{
					const sys::WStringView key = scopeKey(*node);
					yaml::ListNode* list = scopes.GetNodeSafe(key) ? scopes.GetNodeSafe(key)->template As<yaml::ListNode>() : nullptr;
					if (!list)
						list = &scopes.AddList(key.ToString());
					SaveNode(*node, *list);
				}
			}
			else
			{
				yaml::ListNode& list = body.AddList(u"Nodes");
				for (const auto& [uid, node] : nodes)
					SaveNode(*node, list);
			}
			OnSaveUnit(unit, body);
			SaveComments(unit, body);
		}

		void NotifyChange() const
		{
			if (m_notifyChange)
				m_notifyChange();
		}

	protected:
		virtual bool CheckConnection(Node& node, PinData pin, Node& target, PinData targetPin) = 0;
		virtual sys::SharedPtr<sys::BaseLogContextObject> MakeLogContext(const Node& node) const = 0;
		virtual void OnPreLoadUnit(Unit&) {}
		virtual void OnLoadUnit(Unit&, const yaml::MapNode&) {}
		// True when the graph's shared state could not be settled.
		virtual bool OnPreValidateConnections(const Unit&) { return false; }
		virtual void OnSaveUnit(const Unit&, yaml::MapNode&) const {}
		// The list key of a connection-owning kind; empty for the others.
		virtual sys::WStringView GetPinName(PinType type) const = 0;
		virtual sys::Pointer<Node> OnCreateNode(sys::WStringView typeName, sys::WStringView scope, const yaml::MapNode& map) = 0;
		virtual void OnLoadNode(Node&, const yaml::MapNode&) {}
		// The stored targets of one kind with their list elements, before the
		// node takes the targets.
		virtual void OnReadInputPins(Node&, PinType, Targets&, const Elements&) {}
		virtual void OnWriteInputPins(const Node&, PinType, sys::ArrayView<const InputTarget, std::uint8_t>,
			sys::ArrayView<yaml::MapNode* const, std::uint8_t>) const
		{
		}
		virtual void OnSaveNode(const Node&, yaml::MapNode&) const {}

	private:
		bool LoadNode(Unit& unit, sys::WStringView typeName, sys::WStringView scope, const yaml::MapNode& map,
			std::vector<std::pair<Node*, const yaml::MapNode*>>& loaded)
		{
			const yaml::ValueNode* uidNode = map.GetValueNode(u"UID");
			if (!uidNode)
				throw file::FileException(sys::format("The node '{}' lacks its 'UID'.", sys::toUtf8(typeName)));
			const auto uid = uidNode->GetValue().template ToInteger<std::uint32_t>();
			if (unit.FindNode(uid))
			{
				Log::Error(nullptr, "Dropped node {}: its UID is taken by another node of the unit.",
					createNodeName(typeName, uid, scope));
				return true;
			}
			sys::Pointer<Node> node = OnCreateNode(typeName, scope, map);
			if (!node)
			{
				Log::Warning(nullptr, "Failed to create {}", createNodeName(typeName, uid, scope));
				return true;
			}
			LoadBaseNode(*node, uid, map);
			Node& filed = unit.AddNode(std::move(node));
			loaded.emplace_back(&filed, &map);
			return false;
		}

		void ReadInputNodes(Node& node, const yaml::MapNode& map, PinType kind, std::uint32_t connectionFormat)
		{
			const sys::WStringView key = GetPinName(kind);
			if (key.IsEmpty())
				return;
			Targets targets;
			Elements elements;
			if (map.HasNode(key))
			{
				auto [items, read] = ReadInputSlots(map, key, connectionFormat);
				elements = items;
				targets = std::move(read);
			}
			OnReadInputPins(node, kind, targets, elements);
			node.SetupConnections(kind, std::move(targets));
		}

		// Checks the node's connections of one kind; a target that is gone
		// or lacks the pin is cut, an incompatible one is only reported.
		bool CheckOutput(Unit& unit, Node& node, PinType kind)
		{
			const PinType farKind = Node::PinOutputs(kind);
			bool changed = false;
			const std::uint8_t count = node.GetConnections(kind).Size();
			for (std::uint8_t slot = 0; slot < count; ++slot)
			{
				const InputTarget target = node.GetConnections(kind)[slot];
				if (target == BaseNode::INVALID_TARGET)
					continue;
				Node* targetNode = unit.FindNode(target.m_node);
				const char* detail = nullptr;
				bool cut = true;
				if (!targetNode)
					detail = "Node not found.";
				else if (target.m_pin >= targetNode->GetNumConnections(farKind))
					detail = "Target has not enough pins.";
				else if (!CheckConnection(node, PinData{slot, kind}, *targetNode, PinData{target.m_pin, farKind}))
				{
					detail = "Connection is invalid.";
					cut = false;
				}
				if (!detail)
					continue;
				const std::string targetName =
					targetNode ? createNodeName(targetNode->GetName(), targetNode->GetUID(), targetNode->GetScope()) : std::string("UNKNOWN");
				Log::Warning(MakeLogContext(node), "Invalid connection for node {0} to node {1} (Slot #{2}). {3}",
					createNodeName(node.GetName(), node.GetUID(), node.GetScope()), targetName, target.m_pin, detail);
				if (cut)
					node.SetConnection(PinData{slot, kind}, BaseNode::INVALID_TARGET);
				changed = true;
			}
			return changed;
		}

		void SaveNode(const Node& node, yaml::ListNode& list) const
		{
			yaml::MapNode& map = list.AddMap().AddMap(node.GetName().ToString());
			SaveBaseNode(node, map);
			for (PinType kind : CONNECTION_KINDS)
			{
				const sys::WStringView key = GetPinName(kind);
				if (key.IsEmpty())
					continue;
				const sys::Vector<yaml::MapNode*, std::uint8_t> elements = WriteInputSlots(node.GetConnections(kind), map, key);
				OnWriteInputPins(node, kind, node.GetConnections(kind), sys::ArrayView<yaml::MapNode* const, std::uint8_t>(elements.Data(), elements.Size()));
			}
			OnSaveNode(node, map);
		}

		sys::FunctionRef<void()> m_notifyChange;
	};
}
