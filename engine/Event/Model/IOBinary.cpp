// The built form of script classes: declarations only, in binary records.
//
// Class record: per kind a count byte and the members: methods (name, method
// record), macros (name, macro record), variables, custom triggers,
// delegates. Owner-less classes store no isStatic for variables and custom
// triggers (they are always static). The reader refuses data that is cut
// short or out of range instead of taking the zeros a stream yields past
// its end.

#include "engine/Event/Model/IO.h"

#include "engine/Asset2/Asset.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/AttributeList.h"
#include "engine/Event/Log.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <unordered_set>

namespace vl::event
{
	namespace
	{
		[[noreturn]] void throwBinaryIOInvalid(sys::StringView field, unsigned value)
		{
			throw file::FileException(sys::format("Invalid value {} in {}.", value, field));
		}

		// An enumerator byte that must lie in [0, count).
		template <class Enum>
		Enum readBinaryIOEnum(file::InFileStream& stream, sys::StringView field, unsigned count)
		{
			const std::uint8_t value = readByteField(stream, field);
			if (value >= count)
				throwBinaryIOInvalid(field, value);
			return static_cast<Enum>(value);
		}

		bool readBinaryIOFlag(file::InFileStream& stream, sys::StringView field) { return readByteField(stream, field) != 0; }

		core::Variable readBinaryIOValue(file::InFileStream& stream, sys::StringView field)
		{
			requireDataField(stream, field);
			return core::VariableBinaryIO::FromFileWithTypeBinary(stream);
		}

		// Own members only: an override shares its name with the base's method.
		bool hasOwnBinaryIOMember(const Instance& instance, ObjectType type, sys::WStringView name)
		{
			switch (type)
			{
			case ObjectType::Variable:
				for (const sys::Pointer<Variable>& variable : instance.GetVariables())
					if (variable->GetName() == name)
						return true;
				return false;
			case ObjectType::Method:
				return instance.GetMethods().contains(name);
			case ObjectType::Macro:
				return instance.GetMacros().contains(name);
			case ObjectType::CustomTrigger:
				return instance.GetCustomTrigger().contains(name);
			case ObjectType::Delegate:
				return instance.GetDelegates().contains(name);
			}
			return false;
		}

		// A member name not yet taken in the class for its kind.
		std::u16string readBinaryIOMemberName(file::InFileStream& stream, const Instance& instance, ObjectType type, sys::StringView field)
		{
			std::u16string name = readWideStringField(stream, field);
			if (hasOwnBinaryIOMember(instance, type, name))
				throw file::FileException(sys::format("The {} '{}' is stored twice.", field, sys::toUtf8(name)));
			return name;
		}

		// A count byte; more than 255 members of one kind cannot be stored.
		void writeBinaryIOCount(file::OutFileStream& stream, std::size_t count, const Instance& instance, sys::StringView kind)
		{
			if (count > 255)
				impl::raiseBuildErrorMessage(nullptr,
					sys::format("Script class '{}' has {} {}; its built form holds at most 255.", sys::toUtf8(instance.GetName()), count, kind));
			stream.WriteByte(static_cast<std::uint8_t>(count));
		}

		void writeBinaryIOSignature(file::OutFileStream& stream, const BaseMethod& method, bool referenceFlags)
		{
			stream.WriteEnum(method.GetVisibility());
			writeAttributeList(method.GetAttributes(), stream, referenceFlags);
			impl::writeReturnDeclarations(method.GetReturns(), stream, referenceFlags);
			stream.WriteByte(method.GetInDelegates().Size());
			for (const DelegateDeclaration& delegate : method.GetInDelegates())
			{
				stream.WriteWideStringView(delegate.GetName());
				stream.WriteByte(delegate.GetArguments().Size());
				for (const DelegateArgument& argument : delegate.GetArguments())
				{
					stream.WriteWideString(argument.name);
					core::VariableBinaryIO::WriteTypeIdBinary(argument.type, stream);
					stream.WriteBool(argument.reference);
				}
			}
			stream.WriteWideStringView(method.GetDecoratorName());
		}

		void readBinaryIOSignature(file::InFileStream& stream, BaseMethod& method, bool referenceFlags)
		{
			method.SetVisibility(readBinaryIOEnum<Visibility>(stream, "a visibility", 3));
			method.SetAttributes(readAttributeList(stream, referenceFlags));
			const std::uint8_t returnCount = readByteField(stream, "the return count");
			for (std::uint8_t index = 0; index < returnCount; ++index)
			{
				std::u16string name = readWideStringField(stream, "a return name");
				requireDataField(stream, "a return type");
				const core::TypeId type = core::VariableBinaryIO::TypeIdFromFileBinary(stream);
				const bool reference = referenceFlags && readBinaryIOFlag(stream, "a return's reference flag");
				method.AddReturnValue(std::move(name), type, reference);
			}
			const std::uint8_t delegateCount = readByteField(stream, "the in-delegate count");
			for (std::uint8_t index = 0; index < delegateCount; ++index)
			{
				std::u16string name = readWideStringField(stream, "an in-delegate name");
				method.AddInDelegate(std::move(name), impl::readDelegateArguments(stream));
			}
			const std::u16string decorator = readWideStringField(stream, "the decorator name");
			if (!decorator.empty())
			{
				const IMethodDecorator* found = Registry::TryGetDecorator(decorator);
				if (!found)
					throw file::FileException(sys::format("The decorator '{}' is not registered.", sys::toUtf8(decorator)));
				method.SetDecorator(found);
			}
		}
	}

	void IO::SaveDataBinary(file::OutFileStream& stream, const Instance& instance) const { SaveInstanceBinary(instance, stream); }

	void IO::LoadDataBinary(Instance& instance, file::InFileStream& stream)
	{
		try
		{
			ParseInstanceDeclarationBinary(instance, stream);
		}
		catch (const std::exception& error)
		{
			throw file::FileException(
				sys::format("Failed to read the built script class of asset '{}': {}", sys::toUtf8(instance.GetAsset().GetPath()), error.what()));
		}
	}

	void IO::SaveUnitBodyBinary(const UnitContext&, file::OutFileStream&) const {}

	// Writing.

	void IO::SaveInstanceBinary(const Instance& instance, file::OutFileStream& stream) const
	{
		if (const Instance* base = instance.GetBase(); base && base->ExcludeFromBuild())
		{
			impl::raiseBuildError("Instance of asset '{}' (which is excluded from build), is used as base of instance '{}' which is part of build.",
				asset2::makeAssetIdentifier(base->GetAsset()), asset2::makeAssetIdentifier(instance.GetAsset()));
		}
		// Refused before the first byte, so that a refused class leaves nothing behind.
		const std::pair<std::size_t, const char*> counts[] = {{instance.GetMethods().size(), "methods"}, {instance.GetMacros().size(), "macros"},
			{instance.GetVariables().Size(), "variables"}, {instance.GetCustomTrigger().size(), "custom triggers"},
			{instance.GetDelegates().size(), "delegates"}};
		for (const auto& [count, kind] : counts)
			if (count > 255)
				writeBinaryIOCount(stream, count, instance, kind);

		if (instance.HasOwner())
			SaveUnitBodyBinary(UnitContext(instance, false), stream);
		SaveUnitBodyBinary(UnitContext(instance, true), stream);

		writeBinaryIOCount(stream, instance.GetMethods().size(), instance, "methods");
		for (const auto& [name, method] : instance.GetMethods())
		{
			stream.WriteWideStringView(method->GetName());
			SaveMethodDeclarationBinary(*method, stream);
			if (!method->IsPureVirtual())
				SaveUnitBodyBinary(UnitContext(*method), stream);
		}
		writeBinaryIOCount(stream, instance.GetMacros().size(), instance, "macros");
		for (const auto& [name, macro] : instance.GetMacros())
		{
			stream.WriteWideStringView(macro->GetName());
			SaveMacroDeclarationBinary(*macro, stream);
			SaveUnitBodyBinary(UnitContext(*macro), stream);
		}

		const bool hasOwner = instance.HasOwner();
		writeBinaryIOCount(stream, instance.GetVariables().Size(), instance, "variables");
		for (const sys::Pointer<Variable>& variable : instance.GetVariables())
		{
			stream.WriteWideStringView(variable->GetName());
			stream.WriteBool(variable->IsConst());
			if (hasOwner)
				stream.WriteBool(variable->IsStatic());
			stream.WriteBool(variable->IsSerializable());
			stream.WriteEnum(variable->GetVisibility());
			stream.WriteEnum(variable->GetGetterVisibility());
			stream.WriteBool(variable->UseOnSpawn());
			stream.WriteBool(variable->IsExposed());
			stream.WriteBool(variable->IsConfigurable());
			stream.WriteBool(variable->IsMarkedVolatile());
			core::VariableBinaryIO::ToFileWithTypeBinary(variable->GetVariable(), stream, true);
		}
		writeBinaryIOCount(stream, instance.GetCustomTrigger().size(), instance, "custom triggers");
		for (const auto& [name, trigger] : instance.GetCustomTrigger())
		{
			stream.WriteWideStringView(trigger->GetName());
			if (hasOwner)
				stream.WriteBool(trigger->IsStatic());
			stream.WriteBool(trigger->IsInterruptible());
			stream.WriteEnum(trigger->GetVisibility());
			writeAttributeList(trigger->GetAttributes(), stream, true);
		}
		writeBinaryIOCount(stream, instance.GetDelegates().size(), instance, "delegates");
		for (const auto& [name, delegate] : instance.GetDelegates())
		{
			stream.WriteWideStringView(delegate->GetName());
			stream.WriteBool(delegate->IsStatic());
			stream.WriteEnum(delegate->GetVisibility());
			writeAttributeList(delegate->GetAttributes(), stream, true);
		}
	}

	void IO::SaveMethodDeclarationBinary(const Method& method, file::OutFileStream& stream) const
	{
		const bool isConst = method.IsConst();
		stream.WriteBool(isConst);
		stream.WriteEnum(method.GetType());
		stream.WriteEnum(method.GetOverrideState());
		if (!isConst)
		{
			stream.WriteBool(method.DoCallConst());
			if (!method.DoCallConst())
				stream.WriteBool(method.CanYield());
		}
		if (method.CanHaveFinalizer())
			stream.WriteBool(method.HasFinalizer());
		writeBinaryIOSignature(stream, method, false);
		if (!method.IsVirtual())
			stream.WriteWideStringView(method.HasUsedData() ? method.GetUsedDeclaration().GetName() : sys::WStringView());
		if (method.CanHaveLocalVariables())
		{
			writeBinaryIOCount(stream, method.GetLocalVariables().Size(), method.GetInstance(), "local variables of one method");
			for (const auto& [localName, local] : method.GetLocalVariables())
			{
				stream.WriteWideStringView(local->GetName());
				core::VariableBinaryIO::ToFileWithTypeBinary(local->GetVariable(), stream, true);
			}
		}
		if (method.CanBeInvokable())
			stream.WriteBool(method.IsInvokable());
	}

	void IO::SaveMacroDeclarationBinary(const Macro& macro, file::OutFileStream& stream) const
	{
		stream.WriteEnum(macro.GetType());
		writeBinaryIOSignature(stream, macro, true);
		stream.WriteByte(macro.GetInputs().Size());
		for (const InputDeclaration& input : macro.GetInputs())
			stream.WriteWideStringView(input.GetName());
		stream.WriteByte(macro.GetOutputs().Size());
		for (const OutputDeclaration& output : macro.GetOutputs())
			stream.WriteWideStringView(output.GetName());
	}

	// Reading.

	void IO::ParseInstanceDeclarationBinary(Instance& instance, file::InFileStream& stream)
	{
		const bool hasOwner = instance.HasOwner();
		const std::uint8_t methodCount = readByteField(stream, "the method count");
		for (std::uint8_t index = 0; index < methodCount; ++index)
			ParseMethodDeclarationBinary(instance, stream, readBinaryIOMemberName(stream, instance, ObjectType::Method, "method name"));
		const std::uint8_t macroCount = readByteField(stream, "the macro count");
		for (std::uint8_t index = 0; index < macroCount; ++index)
			ParseMacroDeclarationBinary(instance, stream, readBinaryIOMemberName(stream, instance, ObjectType::Macro, "macro name"));

		const std::uint8_t variableCount = readByteField(stream, "the variable count");
		for (std::uint8_t index = 0; index < variableCount; ++index)
		{
			std::u16string name = readBinaryIOMemberName(stream, instance, ObjectType::Variable, "variable name");
			const bool isConst = readBinaryIOFlag(stream, "a variable's const flag");
			const bool isStatic = !hasOwner || readBinaryIOFlag(stream, "a variable's static flag");
			const bool isSerializable = readBinaryIOFlag(stream, "a variable's serializable flag");
			const auto visibility = readBinaryIOEnum<Visibility>(stream, "a variable's visibility", 3);
			const auto getter = readBinaryIOEnum<GetterVisibility>(stream, "a variable's getter visibility", 4);
			const bool useOnSpawn = readBinaryIOFlag(stream, "a variable's use-on-spawn flag");
			const bool isExposed = readBinaryIOFlag(stream, "a variable's exposed flag");
			const bool isConfigurable = readBinaryIOFlag(stream, "a variable's configurable flag");
			const bool isVolatile = readBinaryIOFlag(stream, "a variable's volatile flag");
			core::Variable value = readBinaryIOValue(stream, "a variable's value");
			auto variable = sys::makePointer<Variable>(std::move(name), std::move(value), visibility, instance);
			variable->SetGetterVisibility(getter);
			variable->SetUseOnSpawn(useOnSpawn);
			variable->SetIsExposed(isExposed);
			variable->SetConfigurable(isConfigurable);
			variable->SetVolatile(isVolatile);
			addNewVariable(instance, std::move(variable), isConst, isStatic, isSerializable);
		}

		const std::uint8_t triggerCount = readByteField(stream, "the custom trigger count");
		for (std::uint8_t index = 0; index < triggerCount; ++index)
		{
			std::u16string name = readBinaryIOMemberName(stream, instance, ObjectType::CustomTrigger, "custom trigger name");
			const bool isStatic = !hasOwner || readBinaryIOFlag(stream, "a custom trigger's static flag");
			const bool isInterruptible = readBinaryIOFlag(stream, "a custom trigger's interruptible flag");
			const auto visibility = readBinaryIOEnum<Visibility>(stream, "a custom trigger's visibility", 3);
			AttributeContainer::Attributes attributes = readAttributeList(stream, true);
			CustomTrigger& trigger = instance.AddCustomTrigger(std::move(name), isStatic, isInterruptible);
			trigger.SetVisibility(visibility);
			trigger.SetAttributes(std::move(attributes));
		}

		const std::uint8_t delegateCount = readByteField(stream, "the delegate count");
		for (std::uint8_t index = 0; index < delegateCount; ++index)
		{
			std::u16string name = readBinaryIOMemberName(stream, instance, ObjectType::Delegate, "delegate name");
			const bool isStatic = readBinaryIOFlag(stream, "a delegate's static flag");
			const auto visibility = readBinaryIOEnum<Visibility>(stream, "a delegate's visibility", 3);
			AttributeContainer::Attributes attributes = readAttributeList(stream, true);
			Delegate& delegate = instance.AddDelegate(std::move(name), isStatic);
			delegate.SetVisibility(visibility);
			delegate.SetAttributes(std::move(attributes));
		}
	}

	Method& IO::ParseMethodDeclarationBinary(Instance& instance, file::InFileStream& stream, std::u16string&& name)
	{
		const bool isConst = readBinaryIOFlag(stream, "a method's const flag");
		const auto type = readBinaryIOEnum<MethodType>(stream, "a method type", 4);
		const std::uint8_t overrideState = readByteField(stream, "a method's override state");
		Method& method = instance.AddMethod(std::move(name), isConst, type, 0);
		if (overrideState != 0)
			method.MarkOverride();
		if (overrideState > 1)
			method.SetFinal(true);
		if (!isConst)
		{
			if (readBinaryIOFlag(stream, "a method's call-const flag"))
				method.SetCallConst(true);
			else
				method.SetCanYield(readBinaryIOFlag(stream, "a method's can-yield flag"));
		}
		if (method.CanHaveFinalizer())
			method.SetFinalizer(readBinaryIOFlag(stream, "a method's finalizer flag"));
		readBinaryIOSignature(stream, method, false);
		if (!method.IsVirtual())
		{
			const std::u16string usedData = readWideStringField(stream, "a method's used data");
			if (!usedData.empty())
				method.SetUsedData(CommandDataRegistry::TryGetDeclaration(usedData));
		}
		if (method.CanHaveLocalVariables())
		{
			const std::uint8_t localCount = readByteField(stream, "a method's local variable count");
			for (std::uint8_t index = 0; index < localCount; ++index)
			{
				std::u16string localName = readWideStringField(stream, "a local variable name");
				core::Variable value = readBinaryIOValue(stream, "a local variable's value");
				method.AddLocalVariable(sys::makePointer<LocalVariable>(std::move(localName), std::move(value), method));
			}
		}
		if (method.CanBeInvokable())
			method.SetInvokable(readBinaryIOFlag(stream, "a method's invokable flag"));
		return method;
	}

	Macro& IO::ParseMacroDeclarationBinary(Instance& instance, file::InFileStream& stream, std::u16string&& name)
	{
		const auto type = readBinaryIOEnum<MacroType>(stream, "a macro type", 2);
		Macro& macro = instance.AddMacro(std::move(name), 0, type);
		readBinaryIOSignature(stream, macro, true);
		const std::uint8_t inputCount = readByteField(stream, "a macro's input count");
		for (std::uint8_t index = 0; index < inputCount; ++index)
			macro.AddInput(readWideStringField(stream, "a macro input name"));
		const std::uint8_t outputCount = readByteField(stream, "a macro's output count");
		for (std::uint8_t index = 0; index < outputCount; ++index)
			macro.AddOutput(readWideStringField(stream, "a macro output name"));
		return macro;
	}

	// Nodes to build.

	std::vector<const Command*> IO::QueryNodesToBuild(const UnitContext& unit)
	{
		const ExecutionUnit& graph = unit.GetUnit();
		auto isEntry = [&unit](const Command& node) {
			const auto target = static_cast<TargetType>(node.GetTargetType());
			switch (unit.GetType())
			{
			case ContextType::Main:
				return target == TargetType::Trigger || target == TargetType::CustomTrigger;
			case ContextType::Macro:
				return target == TargetType::MacroIn || target == TargetType::MacroOut;
			case ContextType::Method:
				return unit.GetBaseMethodSafe()->IsConst() ? target == TargetType::MethodOut : target == TargetType::MethodIn;
			case ContextType::Invalid:
				break;
			}
			return false;
		};

		std::unordered_set<const Command*> nodes;
		nodes.reserve(graph.GetNodes().size());
		for (const auto& [uid, node] : graph.GetNodes())
			if (isEntry(*node) && nodes.insert(node.Get()).second)
			{
				impl::visitTargets(graph, nodes, node->GetConnections(PinType::Attribute));
				impl::visitTargets(graph, nodes, node->GetConnections(PinType::Output));
			}
		// The set's order differs from run to run; the UIDs give a stable one.
		std::vector<const Command*> reached(nodes.begin(), nodes.end());
		std::sort(reached.begin(), reached.end(), [](const Command* a, const Command* b) { return a->GetUID() < b->GetUID(); });
		if (reached.size() != graph.GetNodes().size())
			Log::Warning(nullptr, "Unused commands detected when building unit in instance '{}'.", sys::toUtf8(unit.GetInstance().GetName()));
		return reached;
	}
}

namespace vl::event
{
	void impl::raiseBuildErrorMessage(sys::SharedPtr<sys::BaseLogContextObject> context, std::string message)
	{
		Log::Error(std::move(context), "{}", message);
		throw VLBuildError(std::move(message));
	}

	void impl::writeReturnDeclarations(sys::ArrayView<const ReturnDeclaration, std::uint8_t> returns, file::OutFileStream& stream,
		bool referenceFlags)
	{
		stream.WriteByte(returns.Size());
		for (const ReturnDeclaration& value : returns)
		{
			stream.WriteWideStringView(value.GetName());
			core::VariableBinaryIO::WriteTypeIdBinary(value.GetTypeId(), stream);
			if (referenceFlags)
				stream.WriteBool(value.IsReference());
		}
	}

	DelegateArgument impl::readDelegateArgument(file::InFileStream& stream)
	{
		std::u16string name = readWideStringField(stream, "an in-delegate argument name");
		requireDataField(stream, "an in-delegate argument type");
		const core::TypeId type = core::VariableBinaryIO::TypeIdFromFileBinary(stream);
		const bool reference = readBinaryIOFlag(stream, "an in-delegate argument's reference flag");
		return DelegateArgument{std::move(name), type, reference};
	}

	DelegateDeclaration::Arguments impl::readDelegateArguments(file::InFileStream& stream)
	{
		DelegateDeclaration::Arguments arguments;
		const std::uint8_t count = readByteField(stream, "the in-delegate argument count");
		arguments.Reserve(count);
		for (std::uint8_t index = 0; index < count; ++index)
			arguments.EmplaceBack(readDelegateArgument(stream));
		return arguments;
	}

	sys::Vector<core::Variable, std::uint8_t> impl::readInputPinValues(file::InFileStream& stream,
		sys::ArrayView<const core::InputTarget, std::uint8_t> targets)
	{
		sys::Vector<core::Variable, std::uint8_t> values;
		values.Reserve(targets.Size());
		for (const core::InputTarget& target : targets)
		{
			if (target == core::BaseNode::INVALID_TARGET)
				values.EmplaceBack(readBinaryIOValue(stream, "an attribute pin's value"));
			else
				values.EmplaceBack();
		}
		return values;
	}

	void impl::readCommandDataValues(BaseCommandData& data, const CommandDataDeclaration& declaration, file::InFileStream& stream)
	{
		for (const CommandDataEntry& entry : declaration.GetEntries())
			entry.SetValue(data, core::VariableBinaryIO::FromFileBinary(entry.GetTypeId(), stream));
	}

	impl::WatchedAttribute impl::readWatchedAttribute(file::InFileStream& stream)
	{
		WatchedAttribute stored;
		stored.hasValue = readBinaryIOFlag(stream, "the watched attribute's value flag");
		requireDataField(stream, "the watched attribute");
		if (stored.hasValue)
		{
			stored.value = core::VariableBinaryIO::FromFileWithTypeBinary(stream);
			stored.type = stored.value.GetTypeId();
		}
		else
			stored.type = core::VariableBinaryIO::TypeIdFromFileBinary(stream);
		return stored;
	}

	std::optional<core::ConstVariableView> impl::answerWatchedAttribute(std::uint8_t watchedSlot, const WatchedAttribute& stored,
		std::uint8_t slot) noexcept
	{
		if (slot != watchedSlot)
			return std::nullopt;
		if (stored.hasValue)
			return core::ConstVariableView(stored.value);
		return core::ConstVariableView(stored.type);
	}

	void impl::visitTargets(const ExecutionUnit& unit, std::unordered_set<const Command*>& nodes,
		sys::ArrayView<const core::InputTarget, std::uint8_t> targets)
	{
		// A work list instead of recursion: a long chain of nodes must not run out of stack.
		std::vector<sys::ArrayView<const core::InputTarget, std::uint8_t>> pending{targets};
		while (!pending.empty())
		{
			const auto view = pending.back();
			pending.pop_back();
			for (const core::InputTarget& target : view)
			{
				if (target == core::BaseNode::INVALID_TARGET)
					continue;
				const Command* node = unit.FindNode(target.m_node);
				if (!node || !nodes.insert(node).second)
					continue;
				// Outputs below attributes: the attributes are walked first.
				pending.push_back(node->GetConnections(PinType::Output));
				pending.push_back(node->GetConnections(PinType::Attribute));
			}
		}
	}
}

// Node records of a unit stored through the binary graph frame.

namespace vl::event
{
	namespace
	{
		// A stored type without its value answers as the type alone.
		std::optional<EvaluationContext::AttributeAnswer> answerStoredWatchedAttribute(const void* user, std::uint8_t slot)
		{
			const auto& [watchedSlot, stored] = *static_cast<const std::pair<std::uint8_t, const impl::WatchedAttribute*>*>(user);
			const std::optional<core::ConstVariableView> answer = impl::answerWatchedAttribute(watchedSlot, *stored, slot);
			if (!answer)
				return std::nullopt;
			if (!answer->GetData())
				return EvaluationContext::AttributeAnswer(answer->GetTypeId());
			return EvaluationContext::AttributeAnswer(*answer);
		}

		void writeBrokenSlots(sys::ArrayView<const bool, std::uint8_t> broken, file::OutFileStream& stream)
		{
			const auto count = static_cast<std::uint8_t>(std::count(broken.begin(), broken.end(), true));
			stream.WriteByte(count);
			for (std::uint8_t slot = 0; slot < broken.Size(); ++slot)
				if (broken[slot])
					stream.WriteByte(slot);
		}

		template <class Mark>
		void readBrokenSlots(file::InFileStream& stream, std::uint8_t slots, sys::StringView kind, Mark mark)
		{
			const std::uint8_t count = readByteField(stream, kind);
			for (std::uint8_t index = 0; index < count; ++index)
			{
				const std::uint8_t slot = readByteField(stream, kind);
				if (slot >= slots)
					throwBinaryIOInvalid(kind, slot);
				mark(slot);
			}
		}
	}

	std::vector<const Command*> IO::OnQueryNodesToBuild(const ExecutionUnit&) const { return QueryNodesToBuild(GetUnitContext()); }

	void IO::OnStoreNodeBinary(const Command& node, file::OutFileStream& stream) const
	{
		const RegistryEntry& entry = node.GetEntry();
		if (const auto* member = dynamic_cast<const BaseInstanceObjectRegistryEntry*>(&entry); member && member->GetInstance().ExcludeFromBuild())
		{
			impl::raiseBuildError("Instance of asset '{}' is referenced in a builded instance, while being set to ExcludeFromBuild.",
				asset2::makeAssetIdentifier(member->GetInstance().GetAsset()));
		}
		// The scope decides which node type the name stands for: a base
		// class's member seen from the main unit is filed as the class's own.
		stream.WriteWideStringView(makeScopeReference(node, GetUnitContext()));
		if (const BaseCommandData* data = node.TryGetData())
			for (const CommandDataEntry& dataEntry : data->GetDeclaration().GetEntries())
				core::VariableBinaryIO::ToFileBinary(dataEntry.GetReference(*data), stream, true);
		const bool wildcard = entry.HasWildcardType();
		stream.WriteBool(wildcard);
		if (wildcard)
			core::VariableBinaryIO::WriteTypeIdBinaryWithoutArray(node.GetWildcardType(), stream);
		if (node.GetDeclaration().HasRepeatSlots())
			stream.WriteByte(node.GetRepeatCount());
		if (entry.HasWatchedAttributeSlot())
		{
			const EvaluationContext::AttributeAnswer answer =
				EvaluationContext(EvaluationBase(), &node).QueryAttributeValue(entry.GetWatchedAttributeSlot());
			const core::ConstVariableView* value = std::get_if<core::ConstVariableView>(&answer);
			const bool known = value && value->GetData() != nullptr;
			stream.WriteBool(known);
			if (known)
				core::VariableBinaryIO::ToFileWithTypeBinary(*value, stream, true);
			else
				core::VariableBinaryIO::WriteTypeIdBinary(value ? value->GetTypeId() : std::get<core::TypeId>(answer), stream);
		}
		writeBrokenSlots(node.GetBrokenAttributes(), stream);
		writeBrokenSlots(node.GetBrokenReturns(), stream);
	}

	sys::Pointer<Command> IO::OnCreateNodeBinary(sys::WStringView name, file::InFileStream& stream)
	{
		const UnitContext& unit = GetUnitContext();
		requireDataField(stream, "a node's scope");
		const std::u16string scope = calculateScope(stream.ReadWideString(), unit);
		sys::Pointer<Command> node = Registry::TryCreateCommandAlways(unit.GetInstance().MakeFullScope(scope), name);
		if (!node)
		{
			throw file::FileException(sys::format("The node '{}' of scope '{}' is not registered.", sys::toUtf8(name), sys::toUtf8(scope)));
		}
		if (BaseCommandData* data = node->TryGetData())
			impl::readCommandDataValues(*data, data->GetDeclaration(), stream);
		if (readBinaryIOFlag(stream, "a node's wildcard flag"))
		{
			requireDataField(stream, "a node's wildcard type");
			node->SetWildcardType(core::VariableBinaryIO::TypeIdFromFileBinaryWithoutArray(stream, false));
		}
		if (node->GetDeclaration().HasRepeatSlots())
		{
			const std::uint8_t count = readByteField(stream, "a node's repeat count");
			try
			{
				node->SetRepeatCount(count);
			}
			catch (const VLRuntimeError& error)
			{
				throw file::FileException(error.what());
			}
		}

		const RegistryEntry& entry = node->GetEntry();
		EvaluationContext context(EvaluationBase(), node.Get());
		std::optional<impl::WatchedAttribute> stored;
		std::pair<std::uint8_t, const impl::WatchedAttribute*> watched{};
		if (entry.HasWatchedAttributeSlot())
		{
			stored = impl::readWatchedAttribute(stream);
			watched = {entry.GetWatchedAttributeSlot(), &*stored};
			context.SetAttributeHook({&watched, &answerStoredWatchedAttribute});
		}
		node->TryUpdate(context);

		Command& command = *node;
		readBrokenSlots(stream, command.GetBrokenAttributes().Size(), "a broken attribute",
			[&command](std::uint8_t slot) { command.SetAttributeBroken(slot, true); });
		readBrokenSlots(stream, command.GetBrokenReturns().Size(), "a broken return",
			[&command](std::uint8_t slot) { command.SetReturnBroken(slot, true); });
		return node;
	}

	void IO::OnWriteInputPinsBinary(const Command& node, PinType type, sys::ArrayView<const core::InputTarget, std::uint8_t> targets,
		file::OutFileStream& stream) const
	{
		if (type != PinType::Attribute)
			return;
		const CachedDeclaration& expanded = node.GetCachedDeclaration(false);
		try
		{
			// Per pin, so that the member pins of a broken struct keep their own values.
			for (std::uint8_t slot = 0; slot < targets.Size(); ++slot)
				if (targets[slot] == core::BaseNode::INVALID_TARGET)
				{
					const core::ConstVariableView value = expanded.GetAttributeSafe(slot) ? node.GetAttributeValue(slot) : core::ConstVariableView();
					core::VariableBinaryIO::ToFileWithTypeBinary(value, stream, true);
				}
		}
		catch (const VLBuildError&)
		{
			Log::Error(nullptr, "Error while building attributes for event-command '{} (UID: {})'", sys::narrowString(node.GetName()),
				node.GetUID());
			throw;
		}
	}

	void IO::OnReadInputPinsBinary(Command& node, PinType type, BinaryTargets& targets, file::InFileStream& stream)
	{
		if (type != PinType::Attribute)
			return;
		Command::Values pins = impl::readInputPinValues(stream, targets);
		if (node.IsAnyAttributeBroken())
			node.UpdateBrokenDeclaration(EvaluationContext(EvaluationBase(), &node));
		Command::Values values;
		impl::collectAttributeValues(node, 0, node.GetCachedDeclaration(false).GetNumAttributes(), values,
			[&pins, &node](std::uint8_t index, const AttributeDeclaration& attribute, core::TypeId type) -> std::optional<core::Variable> {
				if (index >= pins.Size() || pins[index].GetTypeId().GetType() == core::VariableType::Empty)
					return std::nullopt;
				// A member value of another type would be copied into the struct with the wrong size.
				if (!(pins[index].GetTypeId() == type))
				{
					throw file::FileException(sys::format("The stored value of attribute '{}' of node '{}' is not of the attribute's type.",
						sys::toUtf8(attribute.GetName()), sys::toUtf8(node.GetName())));
				}
				return std::move(pins[index]);
			});
		node.SetupAttributes(std::move(values));
	}
}
