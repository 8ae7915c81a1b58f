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
			// A key keeps the flag of its first recording.
			const core::TypeId single = type.AsSingle();
			constraints.try_emplace({single.AsInt(), isAttribute}, impl::WildcardConstraint{single, declared});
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

		// A set of sub-indices that keeps each once, in the order first seen.
		void addSubIndexOnce(std::vector<std::uint16_t>& set, std::uint16_t subIndex)
		{
			if (std::find(set.begin(), set.end(), subIndex) == set.end())
				set.push_back(subIndex);
		}

		std::optional<std::uint16_t> boundOf(std::uint8_t index, const std::vector<std::uint16_t>& subTypes, bool ancestor)
		{
			const sys::ArrayView<const std::uint16_t, std::uint32_t> view(subTypes.data(), static_cast<std::uint32_t>(subTypes.size()));
			return ancestor ? core::ObjectRegistry::GetCommonAncestor(index, view) : core::ObjectRegistry::GetCommonDenominator(index, view);
		}

		// The declared candidates alone decide: one plain type, and for an
		// object kind the sub-type that the sources (declared returns) and the
		// consumers (declared attributes) both allow; a type a node of the
		// group holds already is kept when it fits.
		std::optional<core::TypeId> chooseDeclaredType(const std::vector<impl::WildcardConstraintKey>& declared,
			const std::vector<core::TypeId>& resolved, const impl::WildcardConstraints& constraints)
		{
			const core::TypeId plain = constraints.at(declared.front()).type.AsPlainType();
			for (const impl::WildcardConstraintKey& key : declared)
				if (constraints.at(key).type.AsPlainType() != plain)
					return std::nullopt;
			if (plain.GetType() != core::VariableType::Object)
				return plain;

			const std::uint8_t index = plain.GetId();
			std::vector<std::uint16_t> consumers;
			std::vector<std::uint16_t> sources;
			for (const impl::WildcardConstraintKey& key : declared)
				addSubIndexOnce(key.isAttribute ? consumers : sources, constraints.at(key).type.GetSubType());
			const auto firstResolved = [&](auto fits) -> std::optional<std::uint16_t>
			{
				for (const core::TypeId type : resolved)
					if (type.AsPlainType() == plain && type.GetSubType() != core::NO_SUB_TYPE && fits(type.GetSubType()))
						return type.GetSubType();
				return std::nullopt;
			};

			std::optional<std::uint16_t> ancestor;
			std::optional<std::uint16_t> denominator;
			if (!sources.empty() && !(ancestor = boundOf(index, sources, true)))
				return std::nullopt;
			if (!consumers.empty() && !(denominator = boundOf(index, consumers, false)))
				return std::nullopt;
			std::uint16_t answer = 0;
			if (ancestor && denominator)
			{
				if (!core::isCompatibleDueToSubtype(index, *denominator, *ancestor))
					return std::nullopt;
				answer = *ancestor;
			}
			else if (ancestor)
				answer = firstResolved([&](std::uint16_t held) { return core::isCompatibleDueToSubtype(index, held, *ancestor); }).value_or(*ancestor);
			else
				answer = firstResolved([&](std::uint16_t held) { return core::isCompatibleDueToSubtype(index, *denominator, held); }).value_or(*denominator);
			return plain.AsSubType(answer);
		}
	}

	std::optional<core::TypeId> chooseWildcardType(const impl::WildcardConstraints& constraints)
	{
		if (constraints.empty())
			return core::TypeId();
		if (constraints.size() == 1)
			return constraints.begin()->second.type;

		// The lists hold any number of entries: a large graph is never cut short.
		std::vector<impl::WildcardConstraintKey> declared;
		std::vector<core::TypeId> resolved;
		for (const auto& [key, constraint] : constraints)
		{
			if (constraint.declared)
				declared.push_back(key);
			else
				resolved.push_back(constraint.type);
		}
		if (!declared.empty())
			return chooseDeclaredType(declared, resolved, constraints);

		// Only the types the nodes hold: the most frequent one wins, a type
		// held on both sides of the group counting twice; among equal counts
		// the first in the counts' order.
		std::map<std::uint32_t, std::pair<core::TypeId, std::uint32_t>> counts;
		for (const core::TypeId type : resolved)
			++counts.try_emplace(type.AsInt(), type, 0u).first->second.second;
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
		const std::optional<core::TypeId> type = chooseWildcardType(constraints);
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
