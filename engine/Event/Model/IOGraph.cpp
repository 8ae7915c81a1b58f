// The graph side of the script class document: unit bodies and their nodes.

#include "engine/Event/Model/IO.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Event/Binding/FullWildcardState.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <string>

namespace vl::event
{
	std::optional<UnitContext> IO::s_unitContext;
	std::unordered_map<std::uint32_t, IO::DeferredPins> IO::s_mDeferredPins;

	namespace
	{
		constexpr std::uint8_t GRAPH_IO_NO_SLOT = 0xFF;

		// What a retired node name needs after its data was read.
		enum class GraphIOFixUp : std::uint8_t
		{
			None,
			WildcardArray,
			WildcardInt,
			WildcardFloat,
			ForceCast,
			Reverse,
			CheckReturn,
		};

		struct GraphIOConversion
		{
			std::u16string name;
			GraphIOFixUp fixUp = GraphIOFixUp::None;
		};

		// The new name of a retired node name; empty when the name was never retired.
		GraphIOConversion graphIOConvertName(sys::WStringView name)
		{
			struct Fixed
			{
				sys::WStringView stored;
				sys::WStringView renamed;
				GraphIOFixUp fixUp;
			};
			static constexpr Fixed FIRST[] = {
				{u"ConditionalArray", u"Conditional", GraphIOFixUp::WildcardArray},
				{u"TemporaryVariableArray", u"TemporaryVariable", GraphIOFixUp::WildcardArray},
				{u"EqualsInt", u"IsEqual", GraphIOFixUp::WildcardInt},
				{u"EqualsFloat", u"IsEqual", GraphIOFixUp::WildcardFloat},
				{u"IsArrayEqual", u"IsEqual", GraphIOFixUp::WildcardArray},
			};
			static constexpr Fixed LAST[] = {
				{u"Block", u"BlockUntil", GraphIOFixUp::None},
				{u"ForEachReverseLoop", u"ForEachLoop", GraphIOFixUp::Reverse},
				{u"CheckEqual", u"IsEqual", GraphIOFixUp::CheckReturn},
				{u"CheckValid", u"IsValid", GraphIOFixUp::CheckReturn},
				{u"CheckDefault", u"IsDefault", GraphIOFixUp::CheckReturn},
			};
			for (const Fixed& rule : FIRST)
				if (name == rule.stored)
					return {rule.renamed.ToString(), rule.fixUp};
			if (name.Size() >= 6 && name.StartsWith(u"Select") && name.EndsWith(u"Array"))
				return {name.SubView(0, name.Size() - 5).ToString(), GraphIOFixUp::WildcardArray};
			if (name.Size() >= 9 && name.StartsWith(u"ForceCast"))
				return {name.SubView(5).ToString(), GraphIOFixUp::ForceCast};
			for (const Fixed& rule : LAST)
				if (name == rule.stored)
					return {rule.renamed.ToString(), rule.fixUp};
			return {};
		}

		const yaml::MapNode* graphIODataAttributes(const yaml::MapNode& map)
		{
			const yaml::MapNode* data = map.GetMapNode(u"Data");
			return data ? data->GetMapNode(u"Attributes") : nullptr;
		}

		bool graphIODataFlag(const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::MapNode* attributes = graphIODataAttributes(map);
			return attributes && attributes->GetValue<bool>(key);
		}

		// Sets a Bool data attribute that must exist with that type; false when it does not.
		bool graphIOSetDataFlag(Command& node, const CommandDataEntry* entry)
		{
			if (!entry || entry->GetTypeId() != core::TypeId(core::VariableType::Bool))
				return false;
			entry->SetValue(*node.TryGetData(), core::Variable::FromValue(true));
			return true;
		}

		const CommandDataEntry* graphIODataEntry(const Command& node, std::uint8_t index)
		{
			const BaseCommandData* data = node.TryGetData();
			if (!data || index >= data->GetDeclaration().GetEntries().Size())
				return nullptr;
			return &data->GetDeclaration().GetEntries()[index];
		}

		const CommandDataEntry* graphIODataEntry(const Command& node, sys::WStringView name)
		{
			const BaseCommandData* data = node.TryGetData();
			if (!data)
				return nullptr;
			for (const CommandDataEntry& entry : data->GetDeclaration().GetEntries())
				if (entry.GetName() == name)
					return &entry;
			return nullptr;
		}

		bool graphIOHasWildcardPins(const Command& node)
		{
			const CachedDeclaration& declaration = node.GetCachedDeclaration();
			for (const AttributeDeclaration& attribute : declaration.GetAttributes())
				if (attribute.IsWildcard())
					return true;
			for (const ReturnDeclaration& value : declaration.GetReturns())
				if (value.IsWildcard())
					return true;
			return false;
		}

		std::string graphIOName(const Command& node) { return sys::toUtf8(node.GetName()); }
	}

	const core::BaseContext& IO::EvaluationBase() const
	{
		static const core::BaseContext s_noContext;
		return m_context ? *m_context : s_noContext;
	}

	// Unit bodies.

	void IO::ParseMethod(const UnitContext& unit, const yaml::MapNode& body)
	{
		if (const Method* method = unit.GetMethodSafe(); method && method->IsPureVirtual())
			return;
		StoreUnitContext(unit);
		s_mDeferredPins.clear();
		// The table points into the document; it must not outlive this load.
		struct DeferredScope
		{
			~DeferredScope() { s_mDeferredPins.clear(); }
		} deferredScope;

		// The unit context refers to the class being loaded, which this IO may change.
		Instance& instance = const_cast<Instance&>(unit.GetInstance());
		ExecutionUnit& target = const_cast<ExecutionUnit&>(unit.GetUnit());
		auto notify = [this, &instance] { NotifyChanged(instance); };
		auto mapping = [](sys::WStringView key) { return calculateScope(key, GetUnitContext()); };
		if (LoadUnit(target, body, 2, notify, mapping))
			Log::Error(nullptr, "{}", impl::makeUnitErrorHeader(unit));
	}

	void IO::SaveMethod(yaml::MapNode& body, const UnitContext& unit) const
	{
		if (const Method* method = unit.GetMethodSafe(); method && method->IsPureVirtual())
			return;
		StoreUnitContext(unit);
		ResolveGlobalWildcardState(unit.GetUnit());
		SaveUnit(unit.GetUnit(), body, [](const Command& node) { return makeScopeReference(node, GetUnitContext()); });
	}

	bool IO::ResolveGlobalWildcardState(const ExecutionUnit& unit) const
	{
		std::vector<Command*> work;
		for (const auto& [uid, node] : unit.GetNodes())
			if (graphIOHasWildcardPins(*node))
				work.push_back(node.Get());
		if (!work.empty() && !evaluateAndUpdateFullState(GetUnitContext(), EvaluationBase(), work))
		{
			Log::Warning(nullptr, "Failed to resolve global wildcard state (at instance '{}').", sys::toUtf8(unit.GetInstance() ? unit.GetInstance()->GetName() : sys::WStringView()));
			return true;
		}
		for (const auto& [uid, node] : unit.GetNodes())
			if (node->IsDirty())
				node->TryUpdate(EvaluationContext(EvaluationBase(), node.Get()));
		return false;
	}

	std::string impl::makeUnitErrorHeader(const UnitContext& unit)
	{
		const std::string instance = sys::toUtf8(unit.GetInstance().GetName());
		switch (unit.GetType())
		{
		case UnitContext::Type::Main:
			return sys::format("Errors while loading main-unit of instance '{0}' (is static: {1}).", instance, unit.IsStatic());
		case UnitContext::Type::Method:
			return sys::format("Errors while loading method '{0}' of instance '{1}'.", sys::toUtf8(unit.GetMember()->GetName()), instance);
		default:
			return sys::format("Errors while loading macro '{0}' of instance '{1}'.", sys::toUtf8(unit.GetMember()->GetName()), instance);
		}
	}

	// Hooks of the graph frame.

	bool IO::CheckConnection(Command& node, PinData pin, Command& target, PinData targetPin)
	{
		switch (pin.type)
		{
		case PinType::InDelegate:
		{
			const auto inDelegates = node.GetDeclaration().GetInDelegates();
			const auto outDelegates = target.GetDeclaration().GetOutDelegates();
			return pin.slot < inDelegates.Size() && targetPin.slot < outDelegates.Size() &&
				inDelegates[pin.slot].IsCompatible(outDelegates[targetPin.slot]);
		}
		case PinType::Attribute:
		{
			const AttributeDeclaration* attribute = node.GetCachedDeclaration().GetAttributeSafe(pin.slot);
			const ReturnDeclaration* returned = target.GetCachedDeclaration().GetReturnSafe(targetPin.slot);
			return attribute && returned && areAttributeReturnWildcardCompatible(*attribute, node, *returned, target);
		}
		default:
			return true;
		}
	}

	sys::SharedPtr<sys::BaseLogContextObject> IO::MakeLogContext(const Command&) const { return {}; }

	bool IO::OnPreValidateConnections(const ExecutionUnit& unit) { return ResolveGlobalWildcardState(unit); }

	sys::WStringView IO::GetPinName(PinType type) const
	{
		switch (type)
		{
		case PinType::Output:
			return u"Output";
		case PinType::Attribute:
			return u"Attribute";
		case PinType::InDelegate:
			return u"Delegate";
		default:
			return {};
		}
	}

	// Node creation.

	sys::Pointer<Command> IO::OnCreateNode(sys::WStringView typeName, sys::WStringView scope, const yaml::MapNode& map)
	{
		const UnitContext& unit = GetUnitContext();
		Instance& instance = const_cast<Instance&>(unit.GetInstance());
		const FullScope fullScope = instance.MakeFullScope(scope);

		bool converted = false;
		sys::Pointer<Command> node = Registry::TryCreateCommandAlways(fullScope, typeName);
		if (node)
		{
			if (!node->GetEntry().CanAdd(unit))
				Log::Warning(nullptr, "Loaded event-command '{}' in a scope where it cannot normally be added.", graphIOName(*node));
			ReadNodeData(*node, map, false);
		}
		else
		{
			node = CreateConvertedNode(fullScope, typeName, map);
			if (!node)
				return node;
			converted = true;
		}

		const PolymorphicWildcardType polymorphic = node->GetEntry().GetPolymorphicWildcardType();
		const bool arrayAllowed = polymorphic == PolymorphicWildcardType::Array || polymorphic == PolymorphicWildcardType::Both;
		const bool referenceAllowed = polymorphic == PolymorphicWildcardType::Reference || polymorphic == PolymorphicWildcardType::Both;
		if (const yaml::MapNode* state = map.GetMapNode(u"WildcardState"))
		{
			if (state->GetValueNode(u"Type"))
				node->SetWildcardType(core::VariableIO::TypeIdFromNode(*state));
			if (arrayAllowed && state->GetValueNode(u"IsArray"))
				node->SetWildcardArray(state->GetValue<bool>(u"IsArray"));
			if (referenceAllowed && state->GetValueNode(u"IsReference"))
				node->SetWildcardReference(state->GetValue<bool>(u"IsReference"));
		}
		else if (const yaml::MapNode* old = map.GetMapNode(u"Wildcard"))
		{
			if (!converted)
				NotifyChanged(instance);
			if (old->GetValueNode(u"Type"))
				node->SetWildcardType(core::VariableIO::TypeIdFromNode(*old));
			if (polymorphic != PolymorphicWildcardType::None && map.HasNode(u"Data"))
			{
				if (arrayAllowed && graphIODataFlag(map, u"IsArray"))
					node->SetWildcardArray(true);
				if (referenceAllowed && graphIODataFlag(map, u"IsReference"))
					node->SetWildcardReference(true);
			}
		}

		if (const yaml::ValueNode* repeat = map.GetValueNode(u"Repeat"))
		{
			const std::uint8_t count =
				impl::readRepeatCount(*repeat, *node, map.GetValue<std::uint32_t>(u"UID"), [this, &instance] { NotifyChanged(instance); });
			try
			{
				node->SetRepeatCount(count);
			}
			catch (const VLRuntimeError& error)
			{
				// The node keeps the count it was created with.
				Log::Error(nullptr, "{}", error.what());
				NotifyChanged(instance);
			}
		}

		if (node->CanBePinnedCall() && map.GetValueNode(u"IsPinnedCall"))
		{
			node->SetPinCall(map.GetValue<bool>(u"IsPinnedCall"));
			node->MarkDirty();
		}
		if (node->CanBeReturnChecked() && map.GetValueNode(u"CheckReturn"))
		{
			node->SetCheckReturn(map.GetValue<bool>(u"CheckReturn"));
			node->MarkDirty();
			if (node->IsReturnChecked() && map.GetValueNode(u"CheckReturnSequence"))
				node->SetCheckReturnSequence(map.GetValue<bool>(u"CheckReturnSequence"));
		}

		const EvaluationContext context(EvaluationBase(), node.Get());
		node->TryUpdate(context);

		if (const yaml::MapNode* broken = map.GetMapNode(u"BrokenAttributes"))
			for (const yaml::MapNode::Entry& entry : *broken)
			{
				const auto slot = entry.first.ToInteger<std::uint8_t>();
				if (slot < node->GetCachedDeclaration().GetNumAttributes() && slot < node->GetBrokenAttributes().Size())
				{
					node->SetAttributeBroken(slot, true);
					node->MarkDirty();
				}
			}
		if (const yaml::MapNode* broken = map.GetMapNode(u"BrokenReturns"))
		{
			for (const yaml::MapNode::Entry& entry : *broken)
			{
				const auto slot = entry.first.ToInteger<std::uint8_t>();
				if (slot < node->GetCachedDeclaration().GetNumReturns() && slot < node->GetBrokenReturns().Size())
				{
					node->SetReturnBroken(slot, true);
					node->MarkDirty();
				}
			}
		}
		else if (map.HasNode(u"BrokenReturn") && node->GetCachedDeclaration().GetNumReturns() > 0 && !node->GetBrokenReturns().IsEmpty())
		{
			node->SetReturnBroken(0, true);
			node->MarkDirty();
		}
		node->TryUpdate(context);

		if (node->IsClassCall() && map.GetValueNode(u"CheckNullCall"))
			node->SetCheckNullCall(map.GetValue<bool>(u"CheckNullCall"));
		return node;
	}

	std::uint8_t impl::readRepeatCount(const yaml::ValueNode& value, const Command& command, std::uint32_t uid, sys::FunctionRef<void()> fixUp)
	{
		const auto stored = value.GetValue().ToInteger<std::uint8_t>();
		const std::uint8_t minimum = command.GetEntry().GetNumMinRepeatSlots();
		if (stored >= minimum)
			return stored;
		Log::Warning(nullptr, "Command '{}' (uid: {}) had too little repeat-slots (requires {}, had {})", graphIOName(command), uid, minimum, stored);
		if (fixUp)
			fixUp();
		return minimum;
	}

	sys::Pointer<Command> IO::CreateConvertedNode(const FullScope& scope, sys::WStringView typeName, const yaml::MapNode& map)
	{
		auto [node, converted] = impl::convertLegacyCommand(scope, typeName, map);
		if (!converted)
		{
			const GraphIOConversion conversion = graphIOConvertName(typeName);
			Log::Error(nullptr, "Failed to load event command '{}'. Command does not exist (in event '{}').",
				sys::toUtf8(conversion.name.empty() ? typeName : sys::WStringView(conversion.name)), sys::toUtf8(GetUnitContext().GetInstance().GetName()));
		}
		return std::move(node);
	}

	std::pair<sys::Pointer<Command>, bool> impl::convertLegacyCommand(const FullScope& scope, sys::WStringView typeName, const yaml::MapNode& map)
	{
		const GraphIOConversion conversion = graphIOConvertName(typeName);
		if (conversion.name.empty() || !Registry::GetEntry(scope, conversion.name))
			return {nullptr, false};
		sys::Pointer<Command> node = Registry::CreateCommand(scope, conversion.name);
		Log::Warning(nullptr, "Converting legacy-command '{}' to new version '{}'.", sys::toUtf8(typeName), sys::toUtf8(conversion.name));
		if (BaseCommandData* data = node->TryGetData())
		{
			const yaml::MapNode* dataMap = map.GetMapNode(u"Data");
			if (dataMap)
				loadDataAttributes(data->GetDeclaration(), dataMap->GetMapNode(u"Attributes"), *data,
					core::VariableParseContext(makeInstanceOwnerContextIf(IO::GetUnitContext().GetInstance())));
			else
				data->SetToDefault();
		}

		// A data fix-up applies only where the new node type has that attribute as a Bool.
		auto missingData = [&](sys::StringView what) {
			Log::Warning(nullptr, "Legacy-command '{}' converted to '{}' has no Bool data attribute {}; the node is kept as read.",
				sys::toUtf8(typeName), sys::toUtf8(conversion.name), what);
		};
		switch (conversion.fixUp)
		{
		case GraphIOFixUp::None:
			break;
		case GraphIOFixUp::WildcardArray:
			node->SetWildcardArray(true);
			break;
		case GraphIOFixUp::WildcardInt:
			node->SetWildcardType(core::TypeId(core::VariableType::Int));
			break;
		case GraphIOFixUp::WildcardFloat:
			node->SetWildcardType(core::TypeId(core::VariableType::Float));
			break;
		case GraphIOFixUp::ForceCast:
			if (!graphIOSetDataFlag(*node, graphIODataEntry(*node, std::uint8_t(1))))
				missingData("in second place");
			break;
		case GraphIOFixUp::Reverse:
			if (!graphIOSetDataFlag(*node, graphIODataEntry(*node, sys::WStringView(u"Reverse"))))
				missingData("'Reverse'");
			break;
		case GraphIOFixUp::CheckReturn:
			node->SetPinCall(true);
			node->SetCheckReturn(true);
			node->SetCheckReturnSequence(graphIODataFlag(map, u"IsSequence"));
			break;
		}
		return {std::move(node), true};
	}

	void IO::ReadNodeData(Command& node, const yaml::MapNode& map, bool converted)
	{
		Instance& instance = const_cast<Instance&>(GetUnitContext().GetInstance());
		BaseCommandData* data = node.TryGetData();
		const yaml::MapNode* dataMap = map.GetMapNode(u"Data");
		if (!data)
		{
			if (!dataMap)
				return;
			if (node.GetName() == u"Conditional")
			{
				const bool isArray = graphIODataFlag(map, u"IsArray");
				const bool isReference = graphIODataFlag(map, u"IsReference");
				if (isArray)
					node.SetWildcardArray(true);
				if (isReference)
					node.SetWildcardReference(true);
				if ((isArray || isReference) && !converted)
					NotifyChanged(instance);
			}
			else if (!converted)
				NotifyChanged(instance);
			return;
		}
		if (!dataMap)
		{
			data->SetToDefault();
			return;
		}
		loadDataAttributes(*data, dataMap->GetMapNode(u"Attributes"));
	}

	void IO::loadDataAttributes(BaseCommandData& data, const yaml::MapNode* attributes) const
	{
		impl::loadDataAttributes(data.GetDeclaration(), attributes, data,
			core::VariableParseContext(makeInstanceOwnerContextIf(GetUnitContext().GetInstance())));
	}

	void impl::loadDataAttributes(const CommandDataDeclaration& declaration, const yaml::MapNode* attributes, BaseCommandData& data,
		const core::VariableParseContext& parse)
	{
		const auto entries = declaration.GetEntries();
		for (const CommandDataEntry& entry : entries)
		{
			const core::TypeId type = entry.GetTypeId();
			if (const yaml::BaseNode* value = attributes ? attributes->GetNodeSafe(entry.GetName()) : nullptr)
			{
				entry.SetValue(data, core::VariableIO::FromNode(type, *value, parse));
				continue;
			}
			// Older documents kept a struct attribute's members directly among the attributes.
			if (attributes && type.GetType() == core::VariableType::Struct && !type.IsArray())
			{
				core::Variable value = entry.GetDefault().ToVariable();
				bool found = false;
				for (const core::StructEntry& member : core::StructRegistry::GetStructDeclaration(type.GetId()).GetEntries())
				{
					const bool declared = std::any_of(entries.begin(), entries.end(),
						[&](const CommandDataEntry& other) { return other.GetName() == member.GetName(); });
					const yaml::BaseNode* memberNode = declared ? nullptr : attributes->GetNodeSafe(member.GetName());
					if (!memberNode)
						continue;
					const core::Variable memberValue = core::VariableIO::FromNode(member.GetTypeId(), *memberNode, parse);
					memberValue.ToView().SetToPointer(static_cast<char*>(value.GetDataPointer()) + member.GetOffset());
					found = true;
				}
				if (found)
				{
					entry.SetValue(data, std::move(value));
					continue;
				}
			}
			entry.SetDefault(data);
		}
	}

	// Attribute pins.

	void IO::ReadAttributeValues(Command& node, std::uint8_t first, std::uint8_t count, const Elements& elements, Command::Values& values) const
	{
		const Instance& instance = GetUnitContext().GetInstance();
		auto onError = [](sys::StringView error) { Log::Error(nullptr, "Error while parsing attribute for command '{}':", error); };
		const core::VariableParseContext parse(onError, makeInstanceOwnerContextIf(instance));
		impl::collectAttributeValues(node, first, count, values,
			[&](std::uint8_t index, const AttributeDeclaration& attribute, core::TypeId) -> std::optional<core::Variable> {
				const yaml::BaseNode* valueNode = index < elements.Size() ? elements[index].GetNodeSafe(u"Value") : nullptr;
				if (!valueNode)
					return std::nullopt;
				return impl::readAttributeValue(attribute, node, *valueNode, parse);
			});
	}

	void impl::collectAttributeValues(const Command& node, std::uint8_t first, std::uint8_t count, Command::Values& values,
		sys::FunctionRef<std::optional<core::Variable>(std::uint8_t, const AttributeDeclaration&, core::TypeId)> storedValue)
	{
		const CachedDeclaration& expanded = node.GetCachedDeclaration(false);
		const CachedDeclaration& plain = node.GetCachedDeclaration(true);
		const core::TypeId wildcard = node.GetWildcardType();

		for (std::uint8_t index = first; index < count && index < expanded.GetNumAttributes(); ++index)
		{
			const AttributeDeclaration& attribute = expanded.GetAttribute(index);
			const auto source = attribute.GetBrokenSource();
			const bool isMember = source.brokenMarker != impl::BrokenDeclarationBase::NONE;
			const AttributeDeclaration* structAttribute = isMember ? plain.GetAttributeSafe(source.sourceSlot) : nullptr;
			if (isMember && !structAttribute)
				continue;
			// The first member pin of a broken struct stands for the whole struct value.
			if (isMember && source.brokenMarker == 0)
				values.EmplaceBack(structAttribute->GetDefault().ToVariable());

			const core::TypeId type = attribute.IsWildcard() ? wildcard.As(attribute.IsArray()) : attribute.GetTypeId();
			std::optional<core::Variable> value;
			if (!attribute.IsReference() && type.IsValid())
				value = storedValue(index, attribute, type);
			if (value)
			{
				if (!isMember)
					values.EmplaceBack(std::move(*value));
				else if (!values.IsEmpty() && values.Back().GetTypeId() == structAttribute->GetTypeId())
					value->ToView().SetToPointer(static_cast<char*>(values.Back().GetDataPointer()) + source.brokenMarker);
				continue;
			}
			if (isMember)
				continue;
			if (attribute.IsWildcard() && wildcard.IsValid())
				values.EmplaceBack(core::Variable(type));
			else
				values.EmplaceBack(attribute.GetDefault().ToVariable());
		}
	}

	core::Variable impl::readAttributeValue(const AttributeDeclaration& attribute, const Command& command, const yaml::BaseNode& value,
		const core::VariableParseContext& parse)
	{
		const core::TypeId type = attribute.IsWildcard() ? command.GetWildcardType().As(attribute.IsArray()) : attribute.GetTypeId();
		return core::VariableIO::FromNode(type, value, parse);
	}

	std::uint8_t impl::countAttributePins(const Command& command, std::uint8_t first, std::uint8_t last, std::uint8_t start)
	{
		const CachedDeclaration& plain = command.GetCachedDeclaration(true);
		std::uint8_t count = start;
		for (std::uint8_t slot = first; slot < last; ++slot)
		{
			const AttributeDeclaration* attribute = plain.GetAttributeSafe(slot);
			count = static_cast<std::uint8_t>(count +
				(attribute && command.IsAttributeBroken(slot) ? attribute->GetNumBrokenPins(command.GetWildcardType()) : 1));
		}
		return count;
	}

	void IO::OnReadInputPins(Command& node, PinType type, Targets& targets, const Elements& elements)
	{
		if (type != PinType::Attribute)
			return;
		if (node.IsAnyAttributeBroken())
			node.UpdateBrokenDeclaration(EvaluationContext(EvaluationBase(), &node));
		const std::uint8_t attributeCount = node.GetCachedDeclaration(false).GetNumAttributes();
		Command::Values values;
		ReadAttributeValues(node, 0, attributeCount, elements, values);
		if (targets.Size() < attributeCount)
			NotifyChange();
		node.SetupAttributes(std::move(values));
		if (targets.Size() > attributeCount)
			s_mDeferredPins[node.GetUID()] = DeferredPins{targets, elements};
	}

	void IO::OnPreLoadUnit(ExecutionUnit& unit)
	{
		std::unordered_set<std::uint32_t> visited;
		visited.reserve(unit.GetNodes().size());
		for (const auto& [uid, node] : unit.GetNodes())
			if (!visited.contains(uid) && SettleDeferred(unit, *node, visited))
				NotifyChange();
	}

	bool IO::SettleDeferred(ExecutionUnit& unit, Command& node, std::unordered_set<std::uint32_t>& visited)
	{
		visited.insert(node.GetUID());
		const EvaluationContext context(EvaluationBase(), &node);
		if (node.TryUpdate(context))
			return false;
		const std::uint8_t watched = node.GetEntry().GetWatchedAttributeSlot();
		if (watched != GRAPH_IO_NO_SLOT && watched < node.GetNumAttributes() && watched < node.GetAttributes().Size())
		{
			Command* source = unit.FindNode(node.GetReturnTarget(watched).m_node);
			if (source && !visited.contains(source->GetUID()))
				SettleDeferred(unit, *source, visited);
		}
		node.ForceUpdate(context);

		const auto deferred = s_mDeferredPins.find(node.GetUID());
		if (deferred == s_mDeferredPins.end())
			return false;
		const std::uint8_t attributeCount = node.GetCachedDeclaration(false).GetNumAttributes();
		Command::Values values;
		for (const core::Variable& value : node.GetAttributeValues())
			values.EmplaceBack(value);
		const std::uint8_t settled = std::min(attributeCount, deferred->second.targets.Size());
		if (settled > values.Size())
		{
			// Each existing value stands for one pin, a broken struct for one per member.
			const std::uint8_t firstPin = impl::countAttributePins(node, 0, values.Size(), 0);
			ReadAttributeValues(node, firstPin, settled, deferred->second.elements, values);
		}
		node.SetupAttributes(std::move(values));
		node.RefreshAttributes();
		Targets targets = deferred->second.targets;
		node.SetupConnections(PinType::Attribute, std::move(targets));
		return settled != attributeCount;
	}

	// Writing nodes.

	void IO::OnWriteInputPins(const Command& node, PinType type, sys::ArrayView<const core::InputTarget, std::uint8_t> targets,
		sys::ArrayView<yaml::MapNode* const, std::uint8_t> elements) const
	{
		if (type != PinType::Attribute)
			return;
		const CachedDeclaration& expanded = node.GetCachedDeclaration(false);
		for (std::uint8_t index = 0; index < targets.Size() && index < elements.Size(); ++index)
		{
			const AttributeDeclaration* attribute = expanded.GetAttributeSafe(index);
			if (!attribute || attribute->IsReference() || node.IsAttributeConnected(index))
				continue;
			const core::ConstVariableView value = node.GetAttributeValue(index, false);
			const bool write = attribute->IsWildcard() ? value.GetTypeId().IsValid() : !value.AreValuesEqual(attribute->GetDefault());
			if (write)
				core::VariableIO::ToNode(value, u"Value", *elements[index]);
		}
	}

	void IO::OnSaveNode(const Command& node, yaml::MapNode& map) const
	{
		if (const BaseCommandData* data = node.TryGetData())
		{
			yaml::MapNode& attributes = map.AddMap(u"Data").AddMap(u"Attributes");
			for (const CommandDataEntry& entry : data->GetDeclaration().GetEntries())
				if (!entry.IsDefault(*data))
					core::VariableIO::ToNode(entry.GetReference(*data), entry.GetName(), attributes);
		}
		if (node.GetWildcardType().GetType() != core::VariableType::Empty)
		{
			const PolymorphicWildcardType polymorphic = node.GetEntry().GetPolymorphicWildcardType();
			yaml::MapNode& state = map.AddMap(u"WildcardState");
			core::VariableIO::TypeIdToNode(node.GetWildcardType().AsSingle(), state);
			if (polymorphic == PolymorphicWildcardType::Array || polymorphic == PolymorphicWildcardType::Both)
				state.AddValue(u"IsArray", node.IsWildcardArray());
			if (polymorphic == PolymorphicWildcardType::Reference || polymorphic == PolymorphicWildcardType::Both)
				state.AddValue(u"IsReference", node.IsWildcardReference());
		}
		if (node.GetDeclaration().HasRepeatSlots())
			map.AddValue(u"Repeat", static_cast<std::uint32_t>(node.GetRepeatCount()));
		if (node.CanBePinnedCall() && node.IsPinnedCall())
			map.AddValue(u"IsPinnedCall", true);
		if (node.CanBeReturnChecked() && node.IsReturnChecked())
		{
			map.AddValue(u"CheckReturn", true);
			if (node.IsReturnCheckedSequence())
				map.AddValue(u"CheckReturnSequence", true);
		}
		auto writeBroken = [&map](sys::WStringView key, sys::Generator<BrokenSlot> slots) {
			yaml::MapNode* broken = nullptr;
			for (const BrokenSlot slot : slots)
			{
				if (!broken)
					broken = &map.AddMap(key);
				const std::string digits = std::to_string(slot.slot);
				broken->AddValue(std::u16string(digits.begin(), digits.end()), 1u);
			}
		};
		writeBroken(u"BrokenAttributes", node.QueryBrokenAttributes());
		writeBroken(u"BrokenReturns", node.QueryBrokenReturns());
		if (node.IsClassCall() && node.IsNullCheckedCall())
			map.AddValue(u"CheckNullCall", true);
	}
}
