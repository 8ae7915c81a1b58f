#pragma once
// The text form of script classes: one YAML map per class holding its
// variables, main and static unit, methods, macros, custom triggers and
// delegates. Reading runs in two phases: the declarations of a class are
// read at once, its unit bodies only when HandleFinishLoading runs (after a
// whole block is declared), so bodies may refer to any class of the block.

#include "engine/Core/NodeBinaryIO.h"
#include "engine/Core/NodeIO.h"
#include "engine/Core/Signal.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Model/AttributeContainer.h"
#include "engine/Event/Model/InstanceObject.h"
#include "engine/YAML/Doc.h"
#include "sdk/System/Format.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::yaml
{
	class ListNode;
	class MapNode;
	class ValueNode;
}

namespace vl::core
{
	class VariableParseContext;
}

namespace vl::sys
{
	class BaseLogContextObject;
}

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::event
{
	class BaseCommandData;
	class BaseMethod;
	class CommandDataDeclaration;
	class Instance;
	class Macro;
	class Method;
	enum class MethodType : std::uint8_t;

	class IO : public core::NodeIO<ExecutionUnit, Declaration>, public core::NodeBinaryIO<ExecutionUnit, Declaration>
	{
	public:
		// Called with a class whose document had to be changed while it was read.
		struct InstanceChangedHook
		{
			void* user = nullptr;
			void (*function)(void*, Instance&) = nullptr;
		};

		IO() noexcept = default;
		IO(const IO&) = delete;
		IO& operator=(const IO&) = delete;
		~IO() override;

		void SetContext(const core::BaseContext& context) noexcept { m_context = &context; }
		const core::BaseContext* GetContext() const noexcept { return m_context; }
		void SetInstanceChangedHook(InstanceChangedHook hook) noexcept { m_onInstanceChanged = hook; }

		// First phase of a whole document (root key "Event"). A malformed
		// document throws vl::file::FileException naming the class's asset;
		// nothing of it stays pending then.
		void LoadData(Instance& instance, sys::StringView text);
		// First phase of a class map inside a document that is taken over.
		void LoadYAML(Instance& instance, yaml::InDoc&& document, const yaml::MapNode& classMap);
		// Second phase of every pending document, in the order queued.
		void HandleFinishLoading();
		// Drops the class's pending load (the class is going away).
		void DropPendingLoad(const Instance& instance) noexcept;
		bool HasPendingLoad(const Instance& instance) const noexcept;

		std::string SaveData(const Instance& instance) const;
		void SaveYAML(yaml::MapNode& classMap, const Instance& instance) const;

		core::Signal<>& OnFinishLoading() noexcept { return m_onFinishLoading; }

		// The built form of a class: its declarations without graphs. A class
		// with more than 255 members of one kind, or whose base is excluded
		// from the build, throws vl::VLBuildError and writes nothing.
		void SaveDataBinary(file::OutFileStream& stream, const Instance& instance) const;
		// Into an empty class. Data cut short, out-of-range enumerators, a
		// repeated member name or an unknown decorator throw
		// vl::file::FileException naming the class's asset; the class keeps
		// what was read before (its owner drops it).
		void LoadDataBinary(Instance& instance, file::InFileStream& stream);
		// Where a unit's graph would be written in the built form; the
		// graphs come with the compiled blocks, so it writes nothing.
		void SaveUnitBodyBinary(const UnitContext& unit, file::OutFileStream& stream) const;
		// The nodes reached from the unit's entry nodes through connected
		// attributes and outputs, each once; warns about the rest.
		static std::vector<const Command*> QueryNodesToBuild(const UnitContext& unit);

		// One unit body (its map is the method's or macro's entry map, or
		// "Main"/"Static"); a pure virtual method's body is neither read nor
		// written. Errors while reading are summed up in one logged message.
		void ParseMethod(const UnitContext& unit, const yaml::MapNode& body);
		void SaveMethod(yaml::MapNode& body, const UnitContext& unit) const;
		// The unit body being read or written; node creation and scope keys use it.
		static void StoreUnitContext(const UnitContext& unit) { s_unitContext.emplace(unit); }
		static const UnitContext& GetUnitContext() { return *s_unitContext; }

	protected:
		bool CheckConnection(Command& node, PinData pin, Command& target, PinData targetPin) override;
		sys::SharedPtr<sys::BaseLogContextObject> MakeLogContext(const Command& node) const override;
		void OnPreLoadUnit(ExecutionUnit& unit) override;
		bool OnPreValidateConnections(const ExecutionUnit& unit) override;
		sys::WStringView GetPinName(PinType type) const override;
		sys::Pointer<Command> OnCreateNode(sys::WStringView typeName, sys::WStringView scope, const yaml::MapNode& map) override;
		void OnReadInputPins(Command& node, PinType type, Targets& targets, const Elements& elements) override;
		void OnWriteInputPins(const Command& node, PinType type, sys::ArrayView<const core::InputTarget, std::uint8_t> targets,
			sys::ArrayView<yaml::MapNode* const, std::uint8_t> elements) const override;
		void OnSaveNode(const Command& node, yaml::MapNode& map) const override;

		// A unit stored through the binary graph frame (the unit context must
		// be stored). A node's record: its scope reference, the command-data
		// values, the wildcard flag and type, the repeat count, the watched
		// attribute, the broken attributes and returns.
		std::vector<const Command*> OnQueryNodesToBuild(const ExecutionUnit& unit) const override;
		void OnStoreNodeBinary(const Command& node, file::OutFileStream& stream) const override;
		sys::Pointer<Command> OnCreateNodeBinary(sys::WStringView name, file::InFileStream& stream) override;
		void OnWriteInputPinsBinary(const Command& node, PinType type, sys::ArrayView<const core::InputTarget, std::uint8_t> targets,
			file::OutFileStream& stream) const override;
		void OnReadInputPinsBinary(Command& node, PinType type, BinaryTargets& targets, file::InFileStream& stream) override;

	private:
		// Nodes whose document stores more attribute pins than their
		// declaration had when they were read: settled once the graph exists.
		struct DeferredPins
		{
			Targets targets;
			Elements elements;
		};

		const core::BaseContext& EvaluationBase() const;
		// Reads node data into a node created under another name (a retired
		// one) or its own; false when the node has no data.
		void ReadNodeData(Command& node, const yaml::MapNode& map, bool converted);
		void loadDataAttributes(BaseCommandData& data, const yaml::MapNode* attributes) const;
		sys::Pointer<Command> CreateConvertedNode(const FullScope& scope, sys::WStringView typeName, const yaml::MapNode& map);
		// Appends values for the expanded attribute pins [first, count) to values.
		void ReadAttributeValues(Command& node, std::uint8_t first, std::uint8_t count, const Elements& elements,
			Command::Values& values) const;
		bool SettleDeferred(ExecutionUnit& unit, Command& node, std::unordered_set<std::uint32_t>& visited);
		// True when the unit's wildcard state could not be resolved.
		bool ResolveGlobalWildcardState(const ExecutionUnit& unit) const;

		void SaveInstanceBinary(const Instance& instance, file::OutFileStream& stream) const;
		void ParseInstanceDeclarationBinary(Instance& instance, file::InFileStream& stream);
		void SaveMethodDeclarationBinary(const Method& method, file::OutFileStream& stream) const;
		void SaveMacroDeclarationBinary(const Macro& macro, file::OutFileStream& stream) const;
		Method& ParseMethodDeclarationBinary(Instance& instance, file::InFileStream& stream, std::u16string&& name);
		Macro& ParseMacroDeclarationBinary(Instance& instance, file::InFileStream& stream, std::u16string&& name);

		static std::optional<UnitContext> s_unitContext;
		static std::unordered_map<std::uint32_t, DeferredPins> s_mDeferredPins;

		struct PendingLoad
		{
			yaml::InDoc document;
			const yaml::MapNode* classMap = nullptr;
			Instance* instance = nullptr;
			std::vector<std::pair<const yaml::MapNode*, Method*>> methods;
			std::vector<std::pair<const yaml::MapNode*, Macro*>> macros;
		};

		void ParseInstanceDeclaration(Instance& instance, const yaml::MapNode& classMap, PendingLoad& pending) const;
		void ParseInstanceProperties(Instance& instance, const yaml::MapNode& classMap) const;
		void ParseInstance(Instance& instance, const PendingLoad& pending);
		Method& ParseMethodDeclaration(Instance& instance, const yaml::MapNode& map, std::u16string&& name) const;
		static Macro& ParseMacroDeclaration(Instance& instance, const yaml::MapNode& map, std::u16string&& name);
		void SaveMethodWithDeclaration(yaml::MapNode& map, const Method& method) const;
		void SaveMacroWithDeclaration(yaml::MapNode& map, const Macro& macro) const;
		void SaveInstance(yaml::MapNode& classMap, const Instance& instance) const;
		void NotifyChanged(Instance& instance) const;

		core::Signal<> m_onFinishLoading;
		InstanceChangedHook m_onInstanceChanged;
		sys::Vector<sys::Pointer<PendingLoad>, std::uint64_t> m_vPendingLoads;
		const core::BaseContext* m_context = nullptr;
	};

	namespace impl
	{
		Visibility readVisibility(const yaml::MapNode& map, sys::WStringView objectName, bool inheritable);
		void writeVisibility(Visibility visibility, yaml::MapNode& map);
		AttributeContainer::Attributes readAttributes(const yaml::MapNode& map, bool referenceFlag);
		MethodType readMethodType(const yaml::MapNode& map, sys::WStringView methodName, const Instance& instance);
		void writeMethodType(MethodType type, yaml::MapNode& map);
		void readMethodDeclaration(const yaml::MapNode& map, BaseMethod& method, const Instance& instance, bool referenceFlag);
		void writeMethodDeclaration(yaml::MapNode& map, const BaseMethod& method, bool referenceFlag);
		void writeAttributes(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes, yaml::MapNode& map, bool referenceFlag);

		// Single entries of a document. A missing "Name" or "Type", or an
		// entry of another kind, throws vl::file::FileException.
		AttributeDeclaration readAttributeDeclaration(const yaml::MapNode& entry, bool allowReferences);
		AttributeContainer::Attributes readAttributeDeclarations(const yaml::ListNode& list, bool allowReferences);
		DelegateArgument readDelegateArgument(const yaml::MapNode& map);
		// The arguments under the in-delegate entry's "Attributes".
		DelegateDeclaration::Arguments readDelegateArguments(const yaml::MapNode& entry);
		// "Name", "Type", and "IsReference" only for a reference when references are written.
		void writeDeclarationEntry(yaml::MapNode& map, sys::WStringView name, core::TypeId type, bool isReference, bool writeReferences);

		// Every attribute of the data: its own key, a struct's members
		// standing directly in the map, else its default.
		void loadDataAttributes(const CommandDataDeclaration& declaration, const yaml::MapNode* attributes, BaseCommandData& data,
			const core::VariableParseContext& parse);
		// The command's attribute values for its expanded pins [first, count),
		// appended to values: a pin's stored value where `storedValue` gives
		// one (never asked for reference pins or pins of no type), else the
		// attribute's default; the member pins of a broken struct write into
		// one struct value, which starts as the struct's default.
		void collectAttributeValues(const Command& node, std::uint8_t first, std::uint8_t count, Command::Values& values,
			sys::FunctionRef<std::optional<core::Variable>(std::uint8_t, const AttributeDeclaration&, core::TypeId)> storedValue);
		// A command attribute's stored value; a wildcard takes the command's wildcard type with the attribute's array flag.
		core::Variable readAttributeValue(const AttributeDeclaration& attribute, const Command& command, const yaml::BaseNode& value,
			const core::VariableParseContext& parse);
		// The pin slots that attributes [first, last) take (a broken struct one per member), added to start; wraps at 256.
		std::uint8_t countAttributePins(const Command& command, std::uint8_t first, std::uint8_t last, std::uint8_t start);
		// The stored count, raised to the node type's minimum with a warning
		// and the fix-up call. The node's UID is given: it is read before the node has it.
		std::uint8_t readRepeatCount(const yaml::ValueNode& value, const Command& command, std::uint32_t uid, sys::FunctionRef<void()> fixUp);
		// The error line logged when a unit body had errors.
		std::string makeUnitErrorHeader(const UnitContext& unit);
		// A retired node name turned into a command of its current node type
		// (warning logged, data read, the old type's setting applied); null
		// and false when no rule matches or the new node type is not registered.
		std::pair<sys::Pointer<Command>, bool> convertLegacyCommand(const FullScope& scope, sys::WStringView name, const yaml::MapNode& node);

		// Built form. A build error goes to the log ("EVENT", level Error)
		// before it is thrown as vl::VLBuildError, so it is recorded whoever
		// catches it. Wide arguments are narrowed byte by byte.
		[[noreturn]] void raiseBuildErrorMessage(sys::SharedPtr<sys::BaseLogContextObject> context, std::string message);
		template <class... Args>
		[[noreturn]] void raiseBuildError(sys::SharedPtr<sys::BaseLogContextObject> context, sys::StringView format, const Args&... args)
		{
			raiseBuildErrorMessage(std::move(context), sys::format(format, sys::narrowString(sys::WStringView(args))...));
		}
		template <class... Args>
		[[noreturn]] void raiseBuildError(sys::StringView format, const Args&... args)
		{
			raiseBuildError(sys::SharedPtr<sys::BaseLogContextObject>(), format, args...);
		}

		// Count byte, then per value its name, TypeId and (with the switch) reference byte.
		void writeReturnDeclarations(sys::ArrayView<const ReturnDeclaration, std::uint8_t> returns, file::OutFileStream& stream,
			bool referenceFlags);
		// The arguments of one in-delegate: count byte, then name, TypeId and
		// reference byte each. Data cut short throws vl::file::FileException.
		DelegateArgument readDelegateArgument(file::InFileStream& stream);
		DelegateDeclaration::Arguments readDelegateArguments(file::InFileStream& stream);
		// One value per attribute pin: a typed value for an unconnected pin,
		// an empty value (nothing stored) for a connected one.
		sys::Vector<core::Variable, std::uint8_t> readInputPinValues(file::InFileStream& stream,
			sys::ArrayView<const core::InputTarget, std::uint8_t> targets);
		// One value per attribute of the data's declaration, in declaration
		// order, each of the attribute's own type, set into the data.
		void readCommandDataValues(BaseCommandData& data, const CommandDataDeclaration& declaration, file::InFileStream& stream);

		// A node's stored watched attribute: its value, or only its type.
		struct WatchedAttribute
		{
			core::Variable value;
			core::TypeId type;
			bool hasValue = false;
		};
		// A bool, then a typed value (1) or a TypeId alone (0).
		WatchedAttribute readWatchedAttribute(file::InFileStream& stream);
		// The answer to an attribute query while the node is recreated: none
		// for another slot; the stored value, or an empty view of the stored
		// type, for the watched slot.
		std::optional<core::ConstVariableView> answerWatchedAttribute(std::uint8_t watchedSlot, const WatchedAttribute& stored,
			std::uint8_t slot) noexcept;
		// Adds the nodes the targets lead to, each once, and from each newly
		// added node the nodes its attributes and outputs lead to; the
		// unconnected target is never looked up.
		void visitTargets(const ExecutionUnit& unit, std::unordered_set<const Command*>& nodes,
			sys::ArrayView<const core::InputTarget, std::uint8_t> targets);

		// (name, member) pairs sorted by UTF-16 code units, a prefix first.
		template <class Map>
		std::vector<std::pair<sys::WStringView, const typename Map::mapped_type*>> sortedByName(const Map& members)
		{
			std::vector<std::pair<sys::WStringView, const typename Map::mapped_type*>> sorted;
			sorted.reserve(members.size());
			for (const auto& [name, member] : members)
				sorted.emplace_back(sys::WStringView(name), &member);
			std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
				return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
			});
			return sorted;
		}
	}
}
