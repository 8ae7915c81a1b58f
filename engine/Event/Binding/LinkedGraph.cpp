#include "engine/Event/Binding/LinkedGraph.h"

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vl::event
{
	namespace
	{
		[[noreturn]] void refuseLinkedNode(const Command& node, const char* problem)
		{
			throw VLRuntimeError(sys::format("The node '{}' (UID: {}) cannot be linked: {}.", sys::toUtf8(node.GetName()), node.GetUID(), problem));
		}

		// A wildcard pin takes the node's wildcard type, an array when the pin or the node's wildcard is one.
		core::TypeId linkedPinType(const Command& node, core::TypeId pin) noexcept
		{
			if (pin.GetType() != core::VariableType::Empty)
				return pin;
			return node.GetWildcardType().As(pin.IsArray() || node.IsWildcardArray());
		}

		// A return a reference attribute reads: the producer hands out its place, not its value.
		using LinkedReferenceReads = std::unordered_set<std::uint64_t>;

		std::uint64_t linkedReturnKey(std::uint32_t uid, std::uint8_t slot) noexcept { return (std::uint64_t(uid) << 8) | slot; }

		LinkedReferenceReads linkedReferenceReadsOf(const std::vector<const Command*>& nodes)
		{
			LinkedReferenceReads reads;
			for (const Command* node : nodes)
			{
				const auto attributes = node->GetCachedDeclaration().GetAttributes();
				for (std::uint8_t slot = 0; slot < attributes.Size() && slot < node->GetAttributes().Size(); ++slot)
					if (attributes[slot].IsReference() && node->IsAttributeConnected(slot))
					{
						const core::InputTarget source = node->GetReturnTarget(slot);
						reads.insert(linkedReturnKey(source.m_node, source.m_pin));
					}
			}
			return reads;
		}

		// Intrinsic nodes are compiled by their entry's own operation: the
		// entries marked so, and the getter and setter nodes of variables,
		// which compile through the intrinsic contexts whatever their mark.
		bool isLinkedIntrinsic(const RegistryEntry& entry) noexcept
		{
			return entry.GetIntrinsicType() == IntrinsicType::Intrinsic || dynamic_cast<const impl::VariableGetterImpl*>(&entry) ||
				   dynamic_cast<const impl::VariableSetterImpl*>(&entry);
		}

		RuntimeDeclaration linkedDeclaration(const Command& node, const LinkedReferenceReads& referenceReads)
		{
			const CachedDeclaration& declared = node.GetCachedDeclaration();
			std::vector<RuntimeAttributeDeclaration> attributes;
			attributes.reserve(declared.GetNumAttributes());
			for (const AttributeDeclaration& attribute : declared.GetAttributes())
			{
				RuntimeAttributeDeclaration pin;
				pin.type = linkedPinType(node, attribute.GetTypeId());
				pin.isReference = attribute.IsReference() ? 1 : 0;
				pin.canBeNull = attribute.CanBeNull() ? 1 : 0;
				attributes.push_back(pin);
			}
			std::vector<RuntimeReturnDeclaration> returns;
			returns.reserve(declared.GetNumReturns());
			for (const ReturnDeclaration& returned : declared.GetReturns())
			{
				RuntimeReturnDeclaration pin;
				pin.type = linkedPinType(node, returned.GetTypeId());
				const auto slot = static_cast<std::uint8_t>(returns.size());
				pin.isReference = returned.IsReference() && referenceReads.contains(linkedReturnKey(node.GetUID(), slot)) ? 1 : 0;
				returns.push_back(pin);
			}
			return RuntimeDeclaration(std::move(attributes), std::move(returns), declared.GetNumInputs(), declared.GetNumOutputs());
		}
	}

	LinkedGraph::LinkedGraph(const ExecutionUnit& unit)
	{
		std::vector<const Command*> nodes;
		nodes.reserve(unit.GetNodes().size());
		for (const auto& [uid, node] : unit.GetNodes())
			nodes.push_back(node.Get());
		std::sort(nodes.begin(), nodes.end(), [](const Command* a, const Command* b) { return a->GetUID() < b->GetUID(); });

		const LinkedReferenceReads referenceReads = linkedReferenceReadsOf(nodes);
		std::unordered_map<std::uint32_t, std::uint32_t> indices;
		indices.reserve(nodes.size());
		m_vCommands.Reserve(nodes.size());
		for (const Command* node : nodes)
		{
			const CachedDeclaration& declared = node->GetCachedDeclaration();
			if (node->IsAnySlotBroken())
				refuseLinkedNode(*node, "it shows struct pins broken into their members");
			if (declared.GetNumInDelegates() != 0 || declared.GetNumOutDelegates() != 0)
				refuseLinkedNode(*node, "it has delegate pins");
			if (declared.GetRepeatSlots() != 0)
				refuseLinkedNode(*node, "it has repeated pins");
			const RegistryEntry& entry = node->GetEntry();
			const RuntimeCommand::Flags flags{.checkReturn = node->CanBeReturnChecked() && node->IsReturnChecked(),
				.pinnedCall = node->CanBePinnedCall() && node->IsPinnedCall(),
				.checkNullCall = node->IsClassCall() && node->IsNullCheckedCall(),
				.isIntrinsic = isLinkedIntrinsic(entry),
				.isWildcardReference = node->IsWildcardReference(),
				.canYield = node->CanYield(false)};
			if (flags.checkReturn && node->IsReturnCheckedSequence())
				refuseLinkedNode(*node, "its return check is a sequence");
			indices.emplace(node->GetUID(), m_vCommands.Size());
			m_vCommands.EmplaceBack(flags, node->GetName().ToString(), node->GetUID());
		}

		const auto target = [&](const Command& node, core::InputTarget connection) -> RuntimeTarget
		{
			if (connection == core::BaseNode::INVALID_TARGET)
				return RuntimeTarget{};
			const auto found = indices.find(connection.m_node);
			if (found == indices.end())
				refuseLinkedNode(node, "it connects to a node the body does not hold");
			return RuntimeTarget{&m_vCommands[found->second], connection.m_pin};
		};
		for (std::uint32_t index = 0; index < nodes.size(); ++index)
		{
			const Command& node = *nodes[index];
			RuntimeCommand::Links links;
			links.id = index;
			links.entry = &node.GetEntry();
			links.data = node.TryGetData();
			links.declaration = &m_vDeclarations.emplace_back(linkedDeclaration(node, referenceReads));
			links.fullDeclaration = links.declaration;
			links.wildcardType = node.GetWildcardType().As(node.GetWildcardType().IsArray() || node.IsWildcardArray());
			links.targetType = node.GetTargetType();
			const std::uint8_t attributes = links.declaration->GetNumAttributes();
			for (std::uint8_t slot = 0; slot < attributes; ++slot)
			{
				const bool connected = slot < node.GetAttributes().Size() && node.IsAttributeConnected(slot);
				links.vReturnTargets.push_back(connected ? target(node, node.GetReturnTarget(slot)) : RuntimeTarget{});
				// A connected pin reads its producer; its stored value is not a constant of the node.
				const bool constant = !connected && slot < node.GetNumAttributes();
				links.vAttributeValues.push_back(constant ? node.GetAttributeValues()[slot].ToView() : core::ConstVariableView());
			}
			links.vFullAttributeValues = links.vAttributeValues;
			for (const core::InputTarget output : node.GetOutput())
				links.vOutputTargets.push_back(target(node, output));
			// Pins the body stores no connection for lead nowhere.
			links.vOutputTargets.resize(std::max<std::size_t>(links.vOutputTargets.size(), links.declaration->GetNumOutputs()));
			m_vCommands[index].SetLinks(std::move(links));
		}
	}

	LinkedGraph::~LinkedGraph() = default;

	const RuntimeCommand* LinkedGraph::FindCommand(std::uint32_t sourceUID) const noexcept
	{
		for (const RuntimeCommand& command : m_vCommands)
			if (command.GetSourceUID() == sourceUID)
				return &command;
		return nullptr;
	}
}
