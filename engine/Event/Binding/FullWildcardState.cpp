#include "engine/Event/Binding/FullWildcardState.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Model/UnitContext.h"

#include <algorithm>
#include <unordered_map>

namespace vl::event
{
	namespace
	{
		// Who reads each output of a unit's nodes, built once per resolver run.
		class UnitWildcardConnections
		{
		public:
			explicit UnitWildcardConnections(const ExecutionUnit& unit) : m_unit(unit)
			{
				for (const auto& [uid, node] : unit.GetNodes())
				{
					const auto attributes = node->GetAttributes();
					for (std::uint8_t slot = 0; slot < attributes.Size(); ++slot)
						if (attributes[slot].m_node != core::NO_NODE)
							m_mReaders[outputKey(attributes[slot].m_node, attributes[slot].m_pin)].push_back(
								{node.Get(), {slot, WildcardTargetPin::ATTRIBUTE}});
				}
			}

			sys::Generator<WildcardConnection> Connect(Command& node, WildcardTargetPin pin)
			{
				if (pin.IsAttribute())
				{
					if (pin.slot >= node.GetAttributes().Size())
						co_return;
					const core::InputTarget target = node.GetReturnTarget(pin.slot);
					if (Command* feeder = target.m_node == core::NO_NODE ? nullptr : m_unit.FindNode(target.m_node))
						co_yield WildcardConnection{feeder, {target.m_pin, WildcardTargetPin::RETURN}};
					co_return;
				}
				const auto readers = m_mReaders.find(outputKey(node.GetUID(), pin.slot));
				if (readers == m_mReaders.end())
					co_return;
				for (const WildcardConnection& reader : readers->second)
					co_yield reader;
			}

		private:
			static std::uint64_t outputKey(std::uint32_t uid, std::uint8_t slot) noexcept { return (static_cast<std::uint64_t>(uid) << 8) | slot; }

			const ExecutionUnit& m_unit;
			std::unordered_map<std::uint64_t, std::vector<WildcardConnection>> m_mReaders;
		};

		// The declared type of the pin; nothing for a slot the node does not have.
		std::optional<core::TypeId> declaredWildcardPinType(const Command& node, WildcardTargetPin pin) noexcept
		{
			const CachedDeclaration& declaration = node.GetCachedDeclaration();
			if (pin.IsAttribute())
			{
				if (const AttributeDeclaration* attribute = declaration.GetAttributeSafe(pin.slot))
					return attribute->GetTypeId();
				return std::nullopt;
			}
			if (const ReturnDeclaration* returned = declaration.GetReturnSafe(pin.slot))
				return returned->GetTypeId();
			return std::nullopt;
		}

		void addWildcardConstraint(impl::WildcardConstraints& constraints, core::TypeId type, bool isAttribute, bool declared)
		{
			const core::TypeId single = type.AsSingle();
			impl::WildcardConstraint& constraint = constraints[{single.AsInt(), isAttribute}];
			constraint.type = single;
			constraint.declared = constraint.declared || declared;
		}

		// Calls `visit` with every pin connected to one of the node's wildcard
		// pins: attribute pins first, then return pins, each in slot order.
		template <class Visit>
		void forEachWildcardConnection(Command& node, WildcardConnections connections, Visit&& visit)
		{
			const CachedDeclaration& declaration = node.GetCachedDeclaration();
			for (std::uint8_t slot = 0; slot < declaration.GetNumAttributes(); ++slot)
				if (declaration.GetAttribute(slot).IsWildcard())
					for (const WildcardConnection& connection : connections(node, {slot, WildcardTargetPin::ATTRIBUTE}))
						visit(connection);
			for (std::uint8_t slot = 0; slot < declaration.GetNumReturns(); ++slot)
				if (declaration.GetReturn(slot).IsWildcard())
					for (const WildcardConnection& connection : connections(node, {slot, WildcardTargetPin::RETURN}))
						visit(connection);
		}

		// Object types: the sub-type that the group's providers (declared
		// returns) and consumers (declared attributes) agree on.
		std::optional<core::TypeId> deduceWildcardObjectType(core::TypeId plain, const impl::WildcardConstraints& constraints)
		{
			const std::uint8_t index = plain.GetId();
			std::vector<std::uint16_t> providers;
			std::vector<std::uint16_t> consumers;
			for (const auto& [key, constraint] : constraints)
				if (constraint.declared)
					(key.isAttribute ? consumers : providers).push_back(constraint.type.GetSubType());
			const auto bound = [index](const std::vector<std::uint16_t>& subTypes, bool ancestor) -> std::optional<std::uint16_t>
			{
				const sys::ArrayView<const std::uint16_t, std::uint32_t> view(subTypes.data(), static_cast<std::uint32_t>(subTypes.size()));
				return ancestor ? core::ObjectRegistry::GetCommonAncestor(index, view) : core::ObjectRegistry::GetCommonDenominator(index, view);
			};
			std::optional<std::uint16_t> chosen;
			if (!providers.empty() && !consumers.empty())
			{
				const std::optional<std::uint16_t> ancestor = bound(providers, true);
				const std::optional<std::uint16_t> denominator = bound(consumers, false);
				if (ancestor && denominator && core::isCompatibleDueToSubtype(index, *denominator, *ancestor))
					chosen = ancestor;
			}
			else if (!providers.empty())
			{
				chosen = bound(providers, true);
				if (chosen)
				{
					const auto fitting = std::find_if(providers.begin(), providers.end(), [&](std::uint16_t subType)
						{ return subType != core::NO_SUB_TYPE && core::isCompatibleDueToSubtype(index, subType, *chosen); });
					if (fitting != providers.end())
						chosen = *fitting;
				}
			}
			else
			{
				chosen = bound(consumers, false);
				if (chosen)
				{
					const auto fitting = std::find_if(consumers.begin(), consumers.end(), [&](std::uint16_t subType)
						{ return subType != core::NO_SUB_TYPE && core::isCompatibleDueToSubtype(index, *chosen, subType); });
					if (fitting != consumers.end())
						chosen = *fitting;
				}
			}
			if (!chosen)
				return std::nullopt;
			return plain.AsSubType(*chosen);
		}
	}

	std::optional<core::TypeId> impl::deduceWildcardType(const WildcardConstraints& constraints)
	{
		if (constraints.empty())
			return core::TypeId();
		if (constraints.size() == 1)
			return constraints.begin()->second.type;

		std::optional<core::TypeId> plain;
		for (const auto& [key, constraint] : constraints)
		{
			if (!constraint.declared)
				continue;
			if (plain && *plain != constraint.type.AsPlainType())
				return std::nullopt;
			plain = constraint.type.AsPlainType();
		}
		if (plain)
		{
			if (plain->GetType() != core::VariableType::Object)
				return plain;
			return deduceWildcardObjectType(*plain, constraints);
		}

		// Only the types the nodes hold: the most frequent one wins, a type
		// held on both sides of the group counting twice.
		std::map<std::uint32_t, std::pair<core::TypeId, std::uint32_t>> counts;
		for (const auto& [key, constraint] : constraints)
		{
			auto& count = counts.try_emplace(key.type, constraint.type, 0u).first->second;
			++count.second;
		}
		const auto best = std::max_element(counts.begin(), counts.end(),
			[](const auto& a, const auto& b) { return a.second.second < b.second.second; });
		return best->second.first;
	}

	std::pair<impl::WildcardConstraints, impl::WildcardGroup> evaluateWildcardConnections(Command& node, WildcardTargetPin pin,
		WildcardVisitedSet& visited, WildcardConnections connections)
	{
		std::pair<impl::WildcardConstraints, impl::WildcardGroup> result;
		auto& [constraints, group] = result;
		// Depth first, without recursion: a long chain of wildcard nodes must not exhaust the native stack.
		std::vector<WildcardConnection> stack{{&node, pin}};
		std::vector<WildcardConnection> next;
		while (!stack.empty())
		{
			const WildcardConnection current = stack.back();
			stack.pop_back();
			const std::optional<core::TypeId> declared = declaredWildcardPinType(*current.node, current.pin);
			if (!declared)
				continue;
			if (declared->IsValid())
			{
				addWildcardConstraint(constraints, *declared, current.pin.IsAttribute(), true);
				continue;
			}
			if (std::find(group.begin(), group.end(), current.node) == group.end())
				group.push_back(current.node);
			if (current.node->GetWildcardType().IsValid())
				addWildcardConstraint(constraints, current.node->GetWildcardType(), current.pin.IsAttribute(), false);
			if (!visited.insert(current.node).second)
				continue;
			next.clear();
			forEachWildcardConnection(*current.node, connections, [&next](const WildcardConnection& connection) { next.push_back(connection); });
			stack.insert(stack.end(), next.rbegin(), next.rend());
		}
		return result;
	}

	std::optional<std::pair<impl::WildcardGroup, core::TypeId>> evaluateWildcardType(Command& node, WildcardTargetPin pin,
		WildcardVisitedSet& visited, WildcardConnections connections, core::TypeId preferred)
	{
		auto [constraints, group] = evaluateWildcardConnections(node, pin, visited, connections);
		if (preferred.IsValid())
			return std::pair(std::move(group), preferred);
		const std::optional<core::TypeId> type = impl::deduceWildcardType(constraints);
		if (!type)
			return std::nullopt;
		return std::pair(std::move(group), *type);
	}

	bool startResolveWildcard(Command& node, WildcardTargetPin pin, WildcardVisitedSet& visited, WildcardConnections connections,
		WildcardChanged onChanged, core::TypeId preferred)
	{
		if (visited.contains(&node))
			return true;
		const auto resolved = evaluateWildcardType(node, pin, visited, connections, preferred);
		if (!resolved)
			return false;
		for (Command* member : resolved->first)
		{
			if (member->GetEntry().SetWildcardType(*member, resolved->second, false) && onChanged)
				onChanged(*member);
			visited.insert(member);
		}
		return true;
	}

	bool resolveFullWildcardState(Command& node, WildcardVisitedSet& visited, WildcardConnections connections, WildcardChanged onChanged,
		core::TypeId preferred)
	{
		bool resolved = true;
		const CachedDeclaration& declaration = node.GetCachedDeclaration();
		for (std::uint8_t slot = 0; slot < declaration.GetNumAttributes(); ++slot)
			if (declaration.GetAttribute(slot).IsWildcard())
				resolved &= startResolveWildcard(node, {slot, WildcardTargetPin::ATTRIBUTE}, visited, connections, onChanged, preferred);
		for (std::uint8_t slot = 0; slot < declaration.GetNumReturns(); ++slot)
			if (declaration.GetReturn(slot).IsWildcard())
				resolved &= startResolveWildcard(node, {slot, WildcardTargetPin::RETURN}, visited, connections, onChanged, preferred);
		return resolved;
	}

	bool evaluateAndUpdateFullState(const UnitContext& unit, const core::BaseContext& context, std::vector<Command*>& pending,
		WildcardConnections connections, WildcardChanged onChanged, core::TypeId preferred)
	{
		WildcardVisitedSet visited;
		bool resolved = true;
		// A changed node dirties the readers whose pins follow the changed
		// attribute and queues them; one that is dirty already is queued already.
		const auto propagate = [&](Command& changed)
		{
			const std::uint8_t returnCount = changed.GetCachedDeclaration().GetNumReturns();
			for (std::uint8_t slot = 0; slot < returnCount; ++slot)
				for (const WildcardConnection& reader : connections(changed, {slot, WildcardTargetPin::RETURN}))
					if (reader.node->GetEntry().ChangesOnAttributeSlot(reader.pin.slot) && !reader.node->IsDirty())
					{
						reader.node->MarkDirty();
						pending.push_back(reader.node);
					}
			if (onChanged)
				onChanged(changed);
		};
		const WildcardChanged propagateRef(propagate);

		while (!pending.empty())
		{
			Command& node = *pending.front();
			pending.erase(pending.begin());
			node.TryUpdate(unit.MakeEvaluationContext(node, context));

			resolved &= resolveFullWildcardState(node, visited, connections, propagateRef, preferred);
			const auto settleNeighbour = [&](const WildcardConnection& connection)
			{ resolved &= resolveFullWildcardState(*connection.node, visited, connections, propagateRef, core::TypeId()); };
			const CachedDeclaration& declaration = node.GetCachedDeclaration();
			for (std::uint8_t slot = 0; slot < declaration.GetNumAttributes(); ++slot)
				for (const WildcardConnection& connection : connections(node, {slot, WildcardTargetPin::ATTRIBUTE}))
					settleNeighbour(connection);
			for (std::uint8_t slot = 0; slot < declaration.GetNumReturns(); ++slot)
				for (const WildcardConnection& connection : connections(node, {slot, WildcardTargetPin::RETURN}))
					settleNeighbour(connection);

			if (!visited.contains(&node))
				propagate(node);
		}
		return resolved;
	}

	bool evaluateAndUpdateFullState(const UnitContext& unit, const core::BaseContext& context, std::vector<Command*>& pending,
		WildcardChanged onChanged)
	{
		if (pending.empty())
			return true;
		UnitWildcardConnections connections(unit.GetUnit());
		return evaluateAndUpdateFullState(unit, context, pending,
			WildcardConnections::Bind<&UnitWildcardConnections::Connect>(&connections), onChanged, core::TypeId());
	}
}
