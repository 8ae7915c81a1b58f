#include "engine/Event/Model/IO.h"

#include "engine/Asset2/Asset.h"
#include "engine/Core/VariableIO.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/Variable.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace vl::event
{
	namespace
	{
		constexpr sys::WStringView VARIABLES_KEY = u"Variables";
		constexpr sys::WStringView MAIN_KEY = u"Main";
		constexpr sys::WStringView STATIC_KEY = u"Static";
		constexpr sys::WStringView METHODS_KEY = u"Methods";
		constexpr sys::WStringView MACROS_KEY = u"Macros";
		constexpr sys::WStringView CUSTOM_TRIGGER_KEY = u"CustomTrigger";
		constexpr sys::WStringView DELEGATES_KEY = u"Delegates";

		// The variable property words in the order they are written and applied.
		enum ScriptIOProperty : std::uint8_t
		{
			PROPERTY_SERIALIZABLE,
			PROPERTY_STATIC,
			PROPERTY_CONST,
			PROPERTY_USE_ON_SPAWN,
			PROPERTY_CONFIGURABLE,
			PROPERTY_REQUIRED,
			PROPERTY_EXPOSED,
			PROPERTY_VOLATILE,
			PROPERTY_COUNT,
		};

		constexpr std::array<sys::WStringView, PROPERTY_COUNT> SCRIPT_IO_PROPERTY_WORDS = {
			u"IsSerializable", u"IsStatic", u"IsConst", u"UseOnSpawn", u"IsConfigurable", u"IsRequired", u"IsExposed", u"IsVolatile"};

		constexpr std::array<sys::WStringView, 4> SCRIPT_IO_GETTER_NAMES = {u"Auto", u"Public", u"Protected", u"Private"};

		std::string scriptIOAssetText(const Instance& instance)
		{
			return sys::toUtf8(instance.GetAsset().GetPath());
		}

		// Inner readers report what is wrong; LoadYAML names the asset once.
		[[noreturn]] void throwScriptIOMalformed(const Instance&, sys::StringView what) { throw file::FileException(what.ToString()); }

		[[noreturn]] void throwScriptIOAssetError(const Instance& instance, sys::StringView what)
		{
			throw file::FileException(sys::format("Failed to load script class '{}': {}", scriptIOAssetText(instance), what));
		}

		// A map the document must hold under the key.
		const yaml::MapNode& requireScriptIOMap(const Instance& instance, const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::BaseNode* node = map.GetNodeSafe(key);
			if (!node)
				throwScriptIOMalformed(instance, sys::format("missing required key '{}'", sys::toUtf8(key)));
			const yaml::MapNode* asMap = node->As<yaml::MapNode>();
			if (!asMap)
				throwScriptIOMalformed(instance, sys::format("key '{}' must hold a map", sys::toUtf8(key)));
			return *asMap;
		}

		// An optional map: absent is null, another kind of node is malformed.
		const yaml::MapNode* optionalScriptIOMap(const Instance& instance, const yaml::MapNode& map, sys::WStringView key)
		{
			const yaml::BaseNode* node = map.GetNodeSafe(key);
			if (!node)
				return nullptr;
			const yaml::MapNode* asMap = node->As<yaml::MapNode>();
			if (!asMap)
				throwScriptIOMalformed(instance, sys::format("key '{}' must hold a map", sys::toUtf8(key)));
			return asMap;
		}

		const yaml::MapNode& scriptIOEntryMap(const Instance& instance, const yaml::MapNode::Entry& entry)
		{
			const yaml::MapNode* map = entry.second ? entry.second->As<yaml::MapNode>() : nullptr;
			if (!map)
				throwScriptIOMalformed(instance, sys::format("entry '{}' must hold a map", sys::toUtf8(entry.first)));
			return *map;
		}

		const yaml::ValueNode& requireScriptIOValue(const Instance& instance, const yaml::MapNode& map, sys::WStringView key,
			sys::WStringView owner)
		{
			const yaml::ValueNode* value = map.GetValueNode(key);
			if (!value)
				throwScriptIOMalformed(instance,
					sys::format("entry '{}' lacks the required value '{}'", sys::toUtf8(owner), sys::toUtf8(key)));
			return *value;
		}

		// The maps of an optional list; any other kind of entry is malformed.
		std::vector<const yaml::MapNode*> scriptIOListMaps(const yaml::MapNode& map, sys::WStringView key)
		{
			std::vector<const yaml::MapNode*> maps;
			const yaml::BaseNode* node = map.GetNodeSafe(key);
			if (!node)
				return maps;
			const yaml::ListNode* list = node->As<yaml::ListNode>();
			if (!list)
				throw file::FileException(sys::format("'{}' must hold a list", sys::toUtf8(key)));
			if (list->Size() > 255)
				throw file::FileException(sys::format("'{}' holds more than 255 entries", sys::toUtf8(key)));
			for (const sys::Pointer<yaml::BaseNode>& item : *list)
			{
				const yaml::MapNode* entry = item ? item->As<yaml::MapNode>() : nullptr;
				if (!entry)
					throw file::FileException(sys::format("an entry of '{}' must be a map", sys::toUtf8(key)));
				maps.push_back(entry);
			}
			return maps;
		}

		std::u16string requireScriptIOName(const yaml::MapNode& entry)
		{
			const yaml::ValueNode* name = entry.GetValueNode(u"Name");
			if (!name)
				throw file::FileException("an entry lacks its 'Name'");
			return name->GetValue().ToString();
		}

		core::TypeId requireScriptIOType(const yaml::MapNode& entry)
		{
			if (!entry.GetValueNode(u"Type"))
				throw file::FileException("an entry lacks its 'Type'");
			return core::VariableIO::TypeIdFromNode(entry);
		}

		constexpr std::array<sys::WStringView, 4> SCRIPT_IO_METHOD_TYPES = {u"Default", u"Virtual", u"PureVirtual", u"Static"};

		bool readScriptIOFlag(const yaml::MapNode& map, sys::WStringView key) { return map.GetValue<bool>(key); }

		template <class Map>
		std::vector<sys::WStringView> sortedScriptIONames(const Map& members)
		{
			std::vector<sys::WStringView> names;
			names.reserve(members.size());
			for (const auto& [name, member] : impl::sortedByName(members))
				names.push_back((*member)->GetName());
			return names;
		}
	}

	// Visibility and attributes.

	Visibility impl::readVisibility(const yaml::MapNode& map, sys::WStringView objectName, bool inheritable)
	{
		const yaml::ValueNode* node = map.GetValueNode(u"Visibility");
		if (!node)
			throw file::FileException(sys::format("Object '{}' lacks the required value 'Visibility'", sys::toUtf8(objectName)));
		const sys::WStringView text = node->GetValue();
		if (text == u"Public")
			return Visibility::Public;
		if (text == u"Protected")
		{
			if (inheritable)
				return Visibility::Protected;
			Log::Warning(nullptr, "Object '{}' cannot be 'protected', as instance is uninheritable. Falling back to public.",
				sys::toUtf8(objectName));
			return Visibility::Public;
		}
		if (text == u"Private")
			return Visibility::Private;
		Log::Warning(nullptr, "Invalid visbility {} for object '{}'. Falling back to public.", sys::toUtf8(text), sys::toUtf8(objectName));
		return Visibility::Public;
	}

	void impl::writeVisibility(Visibility visibility, yaml::MapNode& map)
	{
		map.AddValue(u"Visibility",
			visibility == Visibility::Public ? u"Public" : visibility == Visibility::Protected ? u"Protected" : u"Private");
	}

	AttributeContainer::Attributes impl::readAttributes(const yaml::MapNode& map, bool referenceFlag)
	{
		const yaml::BaseNode* node = map.GetNodeSafe(u"Attributes");
		if (!node)
			return {};
		const yaml::ListNode* list = node->As<yaml::ListNode>();
		if (!list)
			throw file::FileException("'Attributes' must hold a list");
		return readAttributeDeclarations(*list, referenceFlag);
	}

	AttributeDeclaration impl::readAttributeDeclaration(const yaml::MapNode& entry, bool allowReferences)
	{
		const yaml::ValueNode* name = entry.GetValueNode(u"Name");
		if (!name || !entry.GetValueNode(u"Type"))
			throw file::FileException("an attribute entry lacks 'Name' or 'Type'");
		const core::TypeId type = core::VariableIO::TypeIdFromNode(entry);
		core::Variable value = entry.HasNode(u"DefaultValue")
			? core::VariableIO::FromNode(type, entry.GetNode(u"DefaultValue"), core::VariableParseContext(core::makeAllSelfContext()))
			: core::Variable(type);
		const bool notNull = core::canBeNotNull(type) && entry.GetValue<bool>(u"NotNull");
		const bool isReference = allowReferences && entry.GetValue<bool>(u"IsReference");
		return AttributeContainer::MakeAttributeDeclaration(name->GetValue().ToString(), std::move(value), notNull, isReference);
	}

	AttributeContainer::Attributes impl::readAttributeDeclarations(const yaml::ListNode& list, bool allowReferences)
	{
		if (list.Size() > 255)
			throw file::FileException("'Attributes' holds more than 255 entries");
		AttributeContainer::Attributes attributes;
		attributes.Reserve(static_cast<std::uint8_t>(list.Size()));
		for (const sys::Pointer<yaml::BaseNode>& item : list)
		{
			const yaml::MapNode* entry = item ? item->As<yaml::MapNode>() : nullptr;
			if (!entry)
				throw file::FileException("an attribute entry must be a map");
			attributes.EmplaceBack(readAttributeDeclaration(*entry, allowReferences));
		}
		return attributes;
	}

	DelegateArgument impl::readDelegateArgument(const yaml::MapNode& map)
	{
		std::u16string name = requireScriptIOName(map);
		return DelegateArgument{std::move(name), requireScriptIOType(map), map.GetValue<bool>(u"IsReference")};
	}

	DelegateDeclaration::Arguments impl::readDelegateArguments(const yaml::MapNode& entry)
	{
		DelegateDeclaration::Arguments arguments;
		for (const yaml::MapNode* argument : scriptIOListMaps(entry, u"Attributes"))
			arguments.EmplaceBack(readDelegateArgument(*argument));
		return arguments;
	}

	void impl::writeDeclarationEntry(yaml::MapNode& map, sys::WStringView name, core::TypeId type, bool isReference, bool writeReferences)
	{
		map.AddValue(u"Name", name.ToString());
		core::VariableIO::TypeIdToNode(type, map);
		if (writeReferences && isReference)
			map.AddValue(u"IsReference", true);
	}

	void impl::writeAttributes(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes, yaml::MapNode& map, bool referenceFlag)
	{
		yaml::ListNode& list = map.AddList(u"Attributes");
		for (const AttributeDeclaration& attribute : attributes)
		{
			yaml::MapNode& entry = list.AddMap();
			writeDeclarationEntry(entry, attribute.GetName(), attribute.GetTypeId(), attribute.IsReference(), referenceFlag);
			const core::ConstVariableView value = attribute.GetDefault();
			if (!value.IsDefault())
				core::VariableIO::ToNode(value, u"DefaultValue", entry);
			if (core::canBeNotNull(value))
				entry.AddValue(u"NotNull", !attribute.CanBeNull());
		}
	}

	// Methods and macros.

	MethodType impl::readMethodType(const yaml::MapNode& map, sys::WStringView methodName, const Instance& instance)
	{
		const yaml::ValueNode* node = map.GetValueNode(u"Type");
		if (!node)
			throw file::FileException(sys::format("method '{}' lacks its 'Type'", sys::toUtf8(methodName)));
		const auto found = std::find(SCRIPT_IO_METHOD_TYPES.begin(), SCRIPT_IO_METHOD_TYPES.end(), node->GetValue());
		if (found != SCRIPT_IO_METHOD_TYPES.end())
			return static_cast<MethodType>(found - SCRIPT_IO_METHOD_TYPES.begin());
		Log::Warning(nullptr, "Invalid method type '{}' for method '{}' in instance '{}'. Failing back to default.", sys::toUtf8(node->GetValue()),
			sys::toUtf8(methodName), sys::toUtf8(instance.GetName()));
		return MethodType::Default;
	}

	void impl::writeMethodType(MethodType type, yaml::MapNode& map)
	{
		const auto index = static_cast<std::size_t>(type);
		map.AddValue(u"Type", index < 3 ? SCRIPT_IO_METHOD_TYPES[index] : SCRIPT_IO_METHOD_TYPES[3]);
	}

	void impl::readMethodDeclaration(const yaml::MapNode& map, BaseMethod& method, const Instance& instance, bool referenceFlag)
	{
		method.SetVisibility(readVisibility(map, method.GetName(), instance.IsInheritable()));
		method.SetAttributes(readAttributes(map, referenceFlag));
		for (const yaml::MapNode* entry : scriptIOListMaps(map, u"ReturnValues"))
		{
			std::u16string name = requireScriptIOName(*entry);
			method.AddReturnValue(std::move(name), requireScriptIOType(*entry), referenceFlag && entry->GetValue<bool>(u"IsReference"));
		}
		for (const yaml::MapNode* entry : scriptIOListMaps(map, u"InDelegates"))
		{
			DelegateDeclaration::Arguments arguments = readDelegateArguments(*entry);
			method.AddInDelegate(requireScriptIOName(*entry), std::move(arguments));
		}
		const yaml::ValueNode* decorator = map.GetValueNode(u"Decorator");
		if (decorator && !decorator->GetValue().IsEmpty())
		{
			if (const IMethodDecorator* found = Registry::TryGetDecorator(decorator->GetValue()))
				method.SetDecorator(found);
			else
				Log::Error(nullptr, "No decorator '{}' exists for method '{}'", sys::toUtf8(decorator->GetValue()), sys::toUtf8(method.GetScope()));
		}
	}

	void impl::writeMethodDeclaration(yaml::MapNode& map, const BaseMethod& method, bool referenceFlag)
	{
		writeVisibility(method.GetVisibility(), map);
		writeAttributes(method.GetAttributes(), map, referenceFlag);
		yaml::ListNode& returns = map.AddList(u"ReturnValues");
		for (const ReturnDeclaration& value : method.GetReturns())
		{
			writeDeclarationEntry(returns.AddMap(), value.GetName(), value.GetTypeId(), value.IsReference(), referenceFlag);
		}
		yaml::ListNode& delegates = map.AddList(u"InDelegates");
		for (const DelegateDeclaration& delegate : method.GetInDelegates())
		{
			yaml::MapNode& entry = delegates.AddMap();
			entry.AddValue(u"Name", delegate.GetName().ToString());
			yaml::ListNode& arguments = entry.AddList(u"Attributes");
			for (const DelegateArgument& argument : delegate.GetArguments())
			{
				yaml::MapNode& argumentMap = arguments.AddMap();
				argumentMap.AddValue(u"Name", argument.name, yaml::Quotation::Single);
				core::VariableIO::TypeIdToNode(argument.type, argumentMap);
				argumentMap.AddValue(u"IsReference", argument.reference);
			}
		}
		map.AddValue(u"Decorator", method.GetDecoratorName().ToString());
	}

	Method& IO::ParseMethodDeclaration(Instance& instance, const yaml::MapNode& map, std::u16string&& name) const
	{
		MethodType type = impl::readMethodType(map, name, instance);
		if (!instance.HasOwner() && type != MethodType::Static)
		{
			Log::Warning(nullptr, "Method '{0}' in instance '{1}' had non-static type ({2}), even though instance doesn't have an owner type.",
				sys::toUtf8(name), sys::toUtf8(instance.GetName()), static_cast<int>(type));
			NotifyChanged(instance);
			type = MethodType::Static;
		}
		const yaml::ValueNode* isConstNode = map.GetValueNode(u"IsConst");
		const yaml::ValueNode* isFinalNode = map.GetValueNode(u"IsFinal");
		if (!isConstNode || !isFinalNode)
			throw file::FileException(sys::format("method '{}' lacks 'IsConst' or 'IsFinal'", sys::toUtf8(name)));
		const bool isConst = yaml::impl::parseBool(isConstNode->GetValue());
		Method& method = instance.AddMethod(std::move(name), isConst, type, 0);
		if (method.IsVirtual() && !instance.IsInheritable())
		{
			Log::Error(nullptr, "Method '{}' cannot be virtual, as instance is uninheritable. Failing back to default.", sys::toUtf8(method.GetName()));
			NotifyChanged(instance);
			method.SetType(MethodType::Default);
		}
		if (!isConst)
		{
			if (map.GetValue<bool>(u"CallConst"))
				method.SetCallConst(true);
			else if (map.GetValue<bool>(u"CanYield"))
				method.SetCanYield(true);
		}
		if (map.HasNode(u"Overrides"))
			method.MarkOverride();
		if (yaml::impl::parseBool(isFinalNode->GetValue()))
		{
			if (!method.DoesOverride())
			{
				Log::Warning(nullptr, "Method '{0}' was marked final, but not override. Assuming overrides.", sys::toUtf8(method.GetScope()));
				NotifyChanged(instance);
				method.MarkOverride();
			}
			method.SetFinal(true);
		}
		if (const yaml::ValueNode* usedData = map.GetValueNode(u"UsedData"); usedData && !method.IsVirtual())
		{
			const CommandDataDeclaration* declaration = CommandDataRegistry::TryGetDeclaration(usedData->GetValue());
			if (!declaration)
				Log::Error(nullptr, "Method '{}' was trying to use unknown command data '{}'.", sys::toUtf8(method.GetScope()),
					sys::toUtf8(usedData->GetValue()));
			else if (declaration->RefreshDeclaration())
				Log::Error(nullptr,
					"Method '{}' was trying to use command data '{}' which is set to RefreshDeclaration. This is not supported for methods.",
					sys::toUtf8(method.GetScope()), sys::toUtf8(usedData->GetValue()));
			else
				method.SetUsedData(declaration);
		}
		method.SetFinalizer(method.CanHaveFinalizer() && map.GetValue<bool>(u"HasFinalizer"));
		impl::readMethodDeclaration(map, method, instance, false);
		if (method.CanHaveLocalVariables())
			if (const yaml::MapNode* locals = optionalScriptIOMap(instance, map, u"LocalVariables"))
				for (const yaml::MapNode::Entry& entry : *locals)
				{
					const yaml::MapNode& local = scriptIOEntryMap(instance, entry);
					if (!local.GetValueNode(u"Type") || !local.HasNode(u"Value"))
						throw file::FileException(sys::format("local variable '{}' lacks 'Type' or 'Value'", sys::toUtf8(entry.first)));
					core::Variable value = core::VariableIO::FromNodeWithType(local, core::VariableParseContext());
					method.AddLocalVariable(sys::Pointer<LocalVariable>(new LocalVariable(entry.first.ToString(), std::move(value), method)));
				}
		if (method.CanBeInvokable() && map.GetValueNode(u"IsInvokable"))
			method.SetInvokable(map.GetValue<bool>(u"IsInvokable"));
		return method;
	}

	Macro& IO::ParseMacroDeclaration(Instance& instance, const yaml::MapNode& map, std::u16string&& name)
	{
		const std::uint32_t uid = map.GetValue<std::uint32_t>(u"UID");
		const yaml::ValueNode* typeNode = map.GetValueNode(u"Type");
		const MacroType type = !typeNode || typeNode->GetValue() == u"Static" ? MacroType::Static : MacroType::Instance;
		std::vector<std::u16string> inputs;
		std::vector<std::u16string> outputs;
		for (const yaml::MapNode* entry : scriptIOListMaps(map, u"Inputs"))
			inputs.push_back(requireScriptIOName(*entry));
		for (const yaml::MapNode* entry : scriptIOListMaps(map, u"Outputs"))
			outputs.push_back(requireScriptIOName(*entry));
		Macro& macro = instance.AddMacro(std::move(name), uid, type);
		for (std::u16string& input : inputs)
			macro.AddInput(std::move(input));
		for (std::u16string& output : outputs)
			macro.AddOutput(std::move(output));
		impl::readMethodDeclaration(map, macro, instance, true);
		return macro;
	}

	void IO::SaveMethodWithDeclaration(yaml::MapNode& map, const Method& method) const
	{
		const bool isConst = method.IsConst();
		map.AddValue(u"IsConst", isConst);
		if (!isConst)
			map.AddValue(u"CallConst", method.DoCallConst());
		if (!isConst && !method.DoCallConst())
			map.AddValue(u"CanYield", method.CanYield());
		impl::writeMethodDeclaration(map, method, false);
		if (method.CanHaveLocalVariables())
		{
			yaml::MapNode& locals = map.AddMap(u"LocalVariables");
			for (const auto& [localName, local] : method.GetLocalVariables())
				core::VariableIO::ToNodeWithType(local->GetVariable(), locals.AddMap(local->GetName().ToString()));
		}
		impl::writeMethodType(method.GetType(), map);
		if (method.DoesOverride())
			map.AddValue(u"Overrides", true);
		map.AddValue(u"IsFinal", method.IsFinal());
		if (method.HasUsedData())
			map.AddValue(u"UsedData", method.GetUsedDeclaration().GetName().ToString());
		if (method.CanHaveFinalizer())
			map.AddValue(u"HasFinalizer", method.HasFinalizer());
		SaveMethod(map, UnitContext(method));
		if (method.CanBeInvokable())
			map.AddValue(u"IsInvokable", method.IsInvokable());
	}

	void IO::SaveMacroWithDeclaration(yaml::MapNode& map, const Macro& macro) const
	{
		map.AddValue(u"Type", macro.GetType() == MacroType::Static ? u"Static" : u"Instance");
		yaml::ListNode& inputs = map.AddList(u"Inputs");
		for (const InputDeclaration& input : macro.GetInputs())
			inputs.AddMap().AddValue(u"Name", input.GetName().ToString());
		yaml::ListNode& outputs = map.AddList(u"Outputs");
		for (const OutputDeclaration& output : macro.GetOutputs())
			outputs.AddMap().AddValue(u"Name", output.GetName().ToString());
		impl::writeMethodDeclaration(map, macro, true);
		SaveMethod(map, UnitContext(macro));
	}

	// Loading.

	IO::~IO()
	{
		while (!m_vPendingLoads.IsEmpty())
			m_vPendingLoads.PopBack();
	}

	void IO::LoadData(Instance& instance, sys::StringView text)
	{
		yaml::InDoc document = [&] {
			try
			{
				return yaml::InDoc::LoadData(text);
			}
			catch (const std::exception& error)
			{
				throwScriptIOAssetError(instance, error.what());
			}
		}();
		const yaml::MapNode* root = document.Root() ? document.Root()->As<yaml::MapNode>() : nullptr;
		if (!root)
			throwScriptIOAssetError(instance, "the document holds no map");
		const yaml::MapNode* classMap = root->GetMapNode(u"Event");
		if (!classMap)
			throwScriptIOAssetError(instance, "the document holds no map under 'Event'");
		LoadYAML(instance, std::move(document), *classMap);
	}

	void IO::LoadYAML(Instance& instance, yaml::InDoc&& document, const yaml::MapNode& classMap)
	{
		// A class set up anew replaces its older pending document.
		DropPendingLoad(instance);
		auto pending = sys::Pointer<PendingLoad>(new PendingLoad{std::move(document), &classMap, &instance, {}, {}});
		try
		{
			requireScriptIOMap(instance, classMap, MAIN_KEY);
			requireScriptIOMap(instance, classMap, STATIC_KEY);
			ParseInstanceDeclaration(instance, classMap, *pending);
		}
		catch (const std::exception& error)
		{
			throwScriptIOAssetError(instance, error.what());
		}
		m_vPendingLoads.EmplaceBack(std::move(pending));
	}

	void IO::DropPendingLoad(const Instance& instance) noexcept
	{
		for (std::uint64_t i = m_vPendingLoads.Size(); i > 0; --i)
			if (m_vPendingLoads[i - 1]->instance == &instance)
				m_vPendingLoads.Erase(i - 1);
	}

	bool IO::HasPendingLoad(const Instance& instance) const noexcept
	{
		for (const sys::Pointer<PendingLoad>& pending : m_vPendingLoads)
			if (pending->instance == &instance)
				return true;
		return false;
	}

	void IO::HandleFinishLoading()
	{
		// Classes queued while this runs (by the signal's listeners) wait for the next call.
		auto pendingLoads = std::move(m_vPendingLoads);
		m_vPendingLoads = {};
		for (const sys::Pointer<PendingLoad>& pending : pendingLoads)
		{
			try
			{
				ParseInstance(*pending->instance, *pending);
			}
			catch (const std::exception& error)
			{
				Log::Error(nullptr, "Failed to read the bodies of script class '{}': {}", scriptIOAssetText(*pending->instance), error.what());
			}
		}
		m_onFinishLoading.Emit();
		while (!pendingLoads.IsEmpty())
			pendingLoads.PopBack();
	}

	void IO::NotifyChanged(Instance& instance) const
	{
		if (m_onInstanceChanged.function)
			m_onInstanceChanged.function(m_onInstanceChanged.user, instance);
	}

	void IO::ParseInstanceDeclaration(Instance& instance, const yaml::MapNode& classMap, PendingLoad& pending) const
	{
		if (const yaml::MapNode* methods = optionalScriptIOMap(instance, classMap, METHODS_KEY))
			for (const yaml::MapNode::Entry& entry : *methods)
				pending.methods.emplace_back(&scriptIOEntryMap(instance, entry),
					&ParseMethodDeclaration(instance, scriptIOEntryMap(instance, entry), entry.first.ToString()));
		if (const yaml::MapNode* macros = optionalScriptIOMap(instance, classMap, MACROS_KEY))
			for (const yaml::MapNode::Entry& entry : *macros)
				pending.macros.emplace_back(&scriptIOEntryMap(instance, entry),
					&ParseMacroDeclaration(instance, scriptIOEntryMap(instance, entry), entry.first.ToString()));
		ParseInstanceProperties(instance, classMap);
	}

	void IO::ParseInstanceProperties(Instance& instance, const yaml::MapNode& classMap) const
	{
		const bool inheritable = instance.IsInheritable();
		const std::string className = sys::toUtf8(instance.GetName());

		if (const yaml::MapNode* variables = optionalScriptIOMap(instance, classMap, VARIABLES_KEY))
			for (const yaml::MapNode::Entry& entry : *variables)
			{
				const yaml::MapNode& map = scriptIOEntryMap(instance, entry);
				const sys::WStringView name = entry.first;
				const std::string nameText = sys::toUtf8(name);
				const Visibility visibility = impl::readVisibility(map, name, inheritable);

				GetterVisibility getter = GetterVisibility::Auto;
				if (const yaml::ValueNode* getterNode = map.GetValueNode(u"GetterVisibility"))
				{
					const auto found = std::find(SCRIPT_IO_GETTER_NAMES.begin(), SCRIPT_IO_GETTER_NAMES.end(), getterNode->GetValue());
					if (found != SCRIPT_IO_GETTER_NAMES.end())
						getter = static_cast<GetterVisibility>(found - SCRIPT_IO_GETTER_NAMES.begin());
					else
						Log::Error(nullptr, "Invalid value '{}' for enum 'GetterVisibility'", sys::toUtf8(getterNode->GetValue()));
				}
				if (getter == GetterVisibility::Protected && !inheritable)
				{
					Log::Warning(nullptr, "Getter for variable '{}' cannot be 'protected', as instance is uninheritable. Falling back to auto.",
						nameText);
					getter = GetterVisibility::Auto;
				}

				const yaml::BaseNode* propertiesNode = map.GetNodeSafe(u"Properties");
				const yaml::ListNode* properties = propertiesNode ? propertiesNode->As<yaml::ListNode>() : nullptr;
				if (!properties)
					throwScriptIOMalformed(instance, sys::format("variable '{}' needs a 'Properties' list", nameText));
				std::array<bool, PROPERTY_COUNT> present{};
				for (const sys::Pointer<yaml::BaseNode>& item : *properties)
				{
					const yaml::ValueNode* word = item ? item->As<yaml::ValueNode>() : nullptr;
					if (!word)
					{
						Log::Error(nullptr, "Unknown property '{}' for variable '{}'.", "", nameText);
						continue;
					}
					const auto found = std::find(SCRIPT_IO_PROPERTY_WORDS.begin(), SCRIPT_IO_PROPERTY_WORDS.end(), word->GetValue());
					if (found == SCRIPT_IO_PROPERTY_WORDS.end())
						Log::Error(nullptr, "Unknown property '{}' for variable '{}'.", sys::toUtf8(word->GetValue()), nameText);
					else
						present[static_cast<std::size_t>(found - SCRIPT_IO_PROPERTY_WORDS.begin())] = true;
				}

				if (!map.GetValueNode(u"Type") || !map.HasNode(u"Value"))
					throwScriptIOMalformed(instance, sys::format("variable '{}' lacks 'Type' or 'Value'", nameText));
				bool valueChanged = false;
				auto onError = [&](sys::StringView error) {
					Log::Error(nullptr, "Encountered invalid value while parsing event variable '{}' in instance '{}': '{}'", nameText, className,
						error);
					valueChanged = true;
				};
				const core::OwnerContext owner = !instance.HasOwner() || present[PROPERTY_STATIC] ? core::makeGlobalSelfContext()
																								  : makeInstanceOwnerContext(instance);
				core::Variable value = core::VariableIO::FromNodeWithType(map, core::VariableParseContext(onError, owner));
				if (valueChanged)
					NotifyChanged(instance);

				auto variable = sys::Pointer<Variable>(new Variable(name.ToString(), std::move(value), visibility, instance));
				variable->SetGetterVisibility(getter);
				if (present[PROPERTY_SERIALIZABLE])
					variable->SetSerializable(true);
				if (present[PROPERTY_STATIC])
					variable->SetStatic(true);
				if (present[PROPERTY_CONST])
					variable->SetConst(true);
				if (present[PROPERTY_USE_ON_SPAWN])
					variable->SetUseOnSpawn(true);
				if (present[PROPERTY_CONFIGURABLE])
					variable->SetConfigurable(true);
				if (present[PROPERTY_EXPOSED])
					variable->SetIsExposed(true);
				if (present[PROPERTY_VOLATILE])
					variable->SetVolatile(true);
				if (present[PROPERTY_REQUIRED])
				{
					if (variable->CanHaveRequiredAttribute())
						variable->SetRequired(true);
					else
						Log::Warning(nullptr, "Variable '{}' is marked as IsRequired, but its not a valid target.", nameText);
				}
				if (!instance.HasOwner() && !variable->IsStatic())
				{
					variable->SetStatic(true);
					Log::Warning(nullptr, "Variable '{0}' in instance '{1}' was non-static, even though instance doesn't have an owner type.",
						nameText, className);
				}
				instance.AddVariable(std::move(variable));
			}

		if (const yaml::MapNode* triggers = optionalScriptIOMap(instance, classMap, CUSTOM_TRIGGER_KEY))
			for (const yaml::MapNode::Entry& entry : *triggers)
			{
				const yaml::MapNode& map = scriptIOEntryMap(instance, entry);
				bool isStatic = yaml::impl::parseBool(requireScriptIOValue(instance, map, u"IsStatic", entry.first).GetValue());
				if (!instance.HasOwner() && !isStatic)
				{
					Log::Warning(nullptr, "CustomTrigger '{0}' in instance '{1}' was not static, even though instance doesn't have an owner type.",
						sys::toUtf8(entry.first), className);
					isStatic = true;
				}
				const Visibility visibility = impl::readVisibility(map, entry.first, inheritable);
				AttributeContainer::Attributes attributes = impl::readAttributes(map, true);
				CustomTrigger& trigger = instance.AddCustomTrigger(entry.first.ToString(), isStatic, readScriptIOFlag(map, u"IsInterruptible"));
				if (map.GetValueNode(u"IsInvokable"))
					trigger.SetInvokable(readScriptIOFlag(map, u"IsInvokable"));
				trigger.SetVisibility(visibility);
				trigger.SetAttributes(std::move(attributes));
			}

		if (const yaml::MapNode* delegates = optionalScriptIOMap(instance, classMap, DELEGATES_KEY))
			for (const yaml::MapNode::Entry& entry : *delegates)
			{
				const yaml::MapNode& map = scriptIOEntryMap(instance, entry);
				const Visibility visibility = impl::readVisibility(map, entry.first, inheritable);
				AttributeContainer::Attributes attributes = impl::readAttributes(map, true);
				Delegate& delegate = instance.AddDelegate(entry.first.ToString(), readScriptIOFlag(map, u"IsStatic"));
				delegate.SetVisibility(visibility);
				delegate.SetAttributes(std::move(attributes));
			}
	}

	void IO::ParseInstance(Instance& instance, const PendingLoad& pending)
	{
		const yaml::MapNode& classMap = *pending.classMap;
		for (const auto& [map, method] : pending.methods)
		{
			auto base = checkReportOverrideMismatch(*method);
			if (base && base.GetValue() && method->DoesOverride())
				method->HookupWithOverridenBase(*base.GetValue());
			ParseMethod(UnitContext(*method), *map);
		}
		for (const auto& [map, macro] : pending.macros)
			ParseMethod(UnitContext(*macro), *map);
		ParseMethod(UnitContext(instance, false), requireScriptIOMap(instance, classMap, MAIN_KEY));
		ParseMethod(UnitContext(instance, true), requireScriptIOMap(instance, classMap, STATIC_KEY));
	}

	// Saving.

	std::string IO::SaveData(const Instance& instance) const
	{
		auto [document, classMap] = yaml::createRootDoc(u"Event");
		SaveInstance(classMap, instance);
		return document.SaveData();
	}

	void IO::SaveYAML(yaml::MapNode& classMap, const Instance& instance) const { SaveInstance(classMap, instance); }

	void IO::SaveInstance(yaml::MapNode& classMap, const Instance& instance) const
	{
		yaml::MapNode& variables = classMap.AddMap(VARIABLES_KEY);
		for (const sys::Pointer<Variable>& variable : instance.GetVariables())
		{
			yaml::MapNode& map = variables.AddMap(variable->GetName().ToString());
			impl::writeVisibility(variable->GetVisibility(), map);
			const auto getter = static_cast<std::size_t>(variable->GetGetterVisibility());
			map.AddValue(u"GetterVisibility", getter < SCRIPT_IO_GETTER_NAMES.size() ? SCRIPT_IO_GETTER_NAMES[getter] : SCRIPT_IO_GETTER_NAMES[0]);
			core::VariableIO::ToNodeWithType(variable->GetVariable(), map);
			yaml::ListNode& properties = map.AddList(u"Properties");
			properties.SetFlow(true);
			const std::array<bool, PROPERTY_COUNT> written = {variable->IsSerializable(), variable->IsStatic(), variable->IsConst(),
				variable->UseOnSpawn(), variable->IsConfigurable(), variable->CanHaveRequiredAttribute() && variable->IsRequired(),
				variable->CanBeExposed() && variable->IsExposed(),
				variable->IsMarkedVolatile() && variable->CanBeVolatile() && !variable->IsForcedVolatile()};
			for (std::size_t i = 0; i < PROPERTY_COUNT; ++i)
				if (written[i])
					properties.AddNode(sys::Pointer<yaml::ValueNode>(new yaml::ValueNode(SCRIPT_IO_PROPERTY_WORDS[i])));
		}

		SaveMethod(classMap.AddMap(MAIN_KEY), UnitContext(instance, false));
		SaveMethod(classMap.AddMap(STATIC_KEY), UnitContext(instance, true));

		yaml::MapNode& methods = classMap.AddMap(METHODS_KEY);
		for (sys::WStringView name : sortedScriptIONames(instance.GetMethods()))
			SaveMethodWithDeclaration(methods.AddMap(name.ToString()), *instance.GetMethodSafe(name));
		yaml::MapNode& macros = classMap.AddMap(MACROS_KEY);
		for (sys::WStringView name : sortedScriptIONames(instance.GetMacros()))
			SaveMacroWithDeclaration(macros.AddMap(name.ToString()), *instance.GetMacroSafe(name));

		yaml::MapNode& triggers = classMap.AddMap(CUSTOM_TRIGGER_KEY);
		for (sys::WStringView name : sortedScriptIONames(instance.GetCustomTrigger()))
		{
			const CustomTrigger& trigger = *instance.GetCustomTriggerSafe(name);
			yaml::MapNode& map = triggers.AddMap(name.ToString());
			map.AddValue(u"IsStatic", trigger.IsStatic());
			map.AddValue(u"IsInterruptible", trigger.IsInterruptible());
			map.AddValue(u"IsInvokable", trigger.IsInvokable());
			impl::writeVisibility(trigger.GetVisibility(), map);
			impl::writeAttributes(trigger.GetAttributes(), map, true);
		}

		yaml::MapNode& delegates = classMap.AddMap(DELEGATES_KEY);
		for (sys::WStringView name : sortedScriptIONames(instance.GetDelegates()))
		{
			const Delegate* delegate = nullptr;
			for (const auto& [key, member] : instance.GetDelegates())
				if (member->GetName() == name)
					delegate = member.Get();
			yaml::MapNode& map = delegates.AddMap(name.ToString());
			map.AddValue(u"IsStatic", delegate->IsStatic());
			impl::writeVisibility(delegate->GetVisibility(), map);
			impl::writeAttributes(delegate->GetAttributes(), map, true);
		}
	}
}
