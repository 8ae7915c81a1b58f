#pragma once
// The linked form of a script class as its live objects read it: the size of
// the variable data, the virtual method table, the trigger entries, the
// constructor, destructor and cleanup entries, the number of yielding entries,
// the owner type, its static section, its asset UID, its promoted slots, the name, the base class and the records of its own
// instance variables and delegates.
//
// A class read from its block record (the stream constructor) also carries
// its methods and method table, macros, custom triggers, the two units'
// trigger nodes and linked graphs, its static variables, its type
// information and the pool all these records point into, and binds the
// model's members to their records. Tools and tests may still build the
// least form by setting the fields directly.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Integration/TriggerIdentifier.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/YieldState.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::file
{
	class InFileStream;
}

namespace vl::event
{
	class BytecodeDeserializeStream;
	class BytecodeLinkStream;
	class BytecodeOutputStream;
	class BytecodePreprocessStream;
	class CallableAddress;
	class CleanupHandlerGeneratorFull;
	class Instance;
	class JitGenerator;
	class StackTraceAddressMapping;
	class StackTraceBlockRecorder;
	class StaticSectionData;
	class InstanceDeserializationContext;
	class RuntimeCommand;
	class RuntimeCustomTrigger;
	class RuntimeExecutionUnit;
	class RuntimeMacro;
	class RuntimeMethod;
	class StaticSectionID;
	class TypeInfoData;

	class RuntimeInstance
	{
	public:
		// The trigger node that starts a built-in trigger of a unit.
		struct TriggerCommand
		{
			const RuntimeCommand* pCommand = nullptr;
			sys::WStringView name;
			// Null when the trigger has no finalizer.
			std::unique_ptr<CallableAddress> pFinalizer;
			std::uint32_t value = 0;
		};
		// A constructor, destructor or clean-up entry: its registered address
		// and its code (empty until Deserialize).
		struct Callable
		{
			std::unique_ptr<CallableAddress> pAddress;
			IntermediateEntryFrame frame;
		};
		RuntimeInstance() noexcept;
		// Reads the class record and binds the model's methods (and their
		// locals), macros, variables, delegates and custom triggers to their
		// records; the base class must have been read before. A record whose
		// name the model lacks throws std::out_of_range "invalid
		// unordered_map<K, T> key"; damaged indices throw FileException. On
		// failure nothing of the class stays registered or bound.
		RuntimeInstance(const Instance& instance, const RuntimeInstance* base, const StaticSectionID& section, file::InFileStream& stream);
		RuntimeInstance(const RuntimeInstance&) = delete;
		RuntimeInstance& operator=(const RuntimeInstance&) = delete;
		// Unregisters the promoted statics, the static trigger offsets and
		// the type information; the records unregister themselves.
		~RuntimeInstance();

		// The code steps, in this order per block load: Deserialize once after
		// the class is created, ComputeTypeInformation (base classes first),
		// then per link of the block CompileJIT and, once the block's code
		// exists, Link.

		// Reads the code of every entry: the constructor, destructor and
		// clean-up frames, per method its variants' frames, both units'
		// trigger and custom-trigger frames, and the resume and handler
		// frames of yield-marked and notify-flagged instructions. More such
		// instructions than the code declares, or a method variant the
		// method lacks, refuse the data.
		void Deserialize(BytecodeDeserializeStream& stream);
		// Resolves every entry address from the linked code: constructor
		// table, destructor, clean-up, trigger entries (also the section's
		// static trigger lists), custom triggers, method variants, generic
		// entries and the virtual-method list.
		void Link(const BytecodeLinkStream& stream, StaticSectionData& section);
		// Fills hook slots 1 and 2 of the generator with this class's resume
		// and handler frames (they stay set), then compiles every entry frame
		// and the methods' and custom triggers' generic entries.
		void CompileJIT(JitGenerator& generator) const;
		// Every entry frame in the fixed order the code steps share.
		sys::Generator<const IntermediateEntryFrame*> QueryEntryFrames() const;
		void PrepareLink(BytecodePreprocessStream& stream) const;
		void Generate(BytecodeOutputStream& stream, StackTraceAddressMapping& addresses, CleanupHandlerGeneratorFull& cleanup) const;
		void ProduceSymbols(StackTraceBlockRecorder& recorder, const StackTraceAddressMapping& addresses) const;

		// The queries below need a class read from its record.
		const Instance* GetInstance() const noexcept { return m_pInstance; }
		bool IsAbstract() const noexcept;
		bool IsFinal() const noexcept;
		std::uint8_t GetTypeDepth() const noexcept;
		// Type depth + 1, then the class indices from the root down to this
		// class (255 until ComputeTypeInformation); empty for a type that is
		// not inheritable.
		sys::ArrayView<const std::uint8_t, std::uint8_t> GetTypeInfo() const noexcept;
		// Fills the chain with the base's indices and the class's own; the
		// base must have had its own. Does nothing for a type that is not
		// inheritable.
		void ComputeTypeInformation(std::uint8_t typeIndex) noexcept;
		const TypeInfoData* GetTypeInfoData() const noexcept;
		// True when `other` is this class or derives from it.
		bool IsBaseOf(const RuntimeInstance& other) const noexcept;

		sys::ArrayView<const RuntimeMethod, std::uint32_t> GetMethods() const noexcept;
		// Indexed by virtual slot; a slot may be null.
		sys::ArrayView<RuntimeMethod* const, std::uint32_t> GetMethodTable() const noexcept;
		// This class's method of the name, else the nearest base's; null past the root.
		const RuntimeMethod* TryGetMethod(sys::WStringView name) const noexcept;
		// The same where the caller guarantees that the method exists.
		const RuntimeMethod& GetMethod(sys::WStringView name) const noexcept { return *TryGetMethod(name); }
		// Virtual dispatch: the method-table entry at the method's slot.
		RuntimeMethod& ResolveMethod(const RuntimeMethod& method) const noexcept;
		// This class or the base whose type depth is the given one; the caller guarantees it is in the chain.
		const RuntimeInstance& FindSpawnInstance(std::uint8_t typeDepth) const noexcept;
		sys::ArrayView<const RuntimeMacro, std::uint32_t> GetMacros() const noexcept;
		sys::ArrayView<const RuntimeStaticVariable, std::uint32_t> GetStaticVariables() const noexcept;
		sys::ArrayView<const RuntimeInstanceVariable* const, std::uint32_t> GetSpawnVariables() const noexcept;
		sys::ArrayView<const RuntimeInstanceVariable* const, std::uint32_t> GetExposedVariables() const noexcept;
		const RuntimeSerializableData<RuntimeInstanceVariable>& GetSerializableVariables() const noexcept;
		// The model class's variable of the name, then its record; null when the model has none.
		const RuntimeVariable* FindVariable(sys::WStringView name) const noexcept;
		const RuntimeCustomTrigger* FindCustomTrigger(sys::WStringView name) const noexcept;

		const RuntimeExecutionUnit* GetExecutionUnit(bool isStatic) const noexcept;
		sys::ArrayView<const std::pair<std::uint8_t, TriggerCommand>, std::uint32_t> GetTrigger(bool isStatic) const noexcept;
		sys::ArrayView<const RuntimeCustomTrigger, std::uint32_t> GetCustomTrigger(bool isStatic) const noexcept;
		// The unit the identifier's static flag selects, in this class and then each base; null when none has it.
		const TriggerCommand* TryGetTriggerCommand(TriggerIdentifier id) const noexcept;
		bool HasTrigger(TriggerIdentifier id) const noexcept { return TryGetTriggerCommand(id) != nullptr; }
		// Searched in this class and then its bases; null when none has one.
		const StaticVariableOffset* TryGetStaticTriggerOffset(TriggerIdentifier id) const noexcept;
		// The same where the caller guarantees that one exists.
		const StaticVariableOffset& GetStaticTriggerOffset(TriggerIdentifier id) const noexcept { return *TryGetStaticTriggerOffset(id); }
		// The static trigger offset entry at the index (not checked).
		const StaticVariableOffset& GetStaticFrameIdentifierByIndex(std::uint8_t index) const noexcept;
		// The instance unit's trigger entry addresses, one per trigger slot
		// (null until linked); a new object keeps this pointer.
		const char* const* GetInstanceTriggerEntries() const noexcept;
		// The symbol name of the class's own destructor callable; empty when
		// the class has none (a class without owner type).
		sys::StringView GetDestructorName() const noexcept;
		// A default value the class gives an inherited or own variable; the
		// variable is null when the model class has none of the read name.
		struct DefaultValueOverride
		{
			const RuntimeVariable* pVariable = nullptr;
			core::ConstVariableView value;
		};
		sys::ArrayView<const DefaultValueOverride, std::uint32_t> GetDefaultValueOverrides() const noexcept;
		// The static unit's entry address of the trigger; null before linking or for an id past its slots.
		const char* GetStaticTriggerAddress(std::uint8_t id) const noexcept;
		sys::ArrayView<const Callable, std::uint8_t> GetConstructors() const noexcept;
		// The destructor callable of this class or of the nearest base whose destructor has code; null when none.
		const CallableAddress* GetDestructor() const noexcept;
		// After Link: the type information, then one address per method-table
		// slot (only the first for an abstract class); empty for a type that is
		// not inheritable.
		sys::ArrayView<const char* const, std::uint8_t> GetVirtualMethods() const noexcept;
		// The clean-up callable of this class or the nearest base that has one; null when none has.
		const CallableAddress* GetCleanup() const noexcept;
		// This class's own static clean-up callable; null when it has none.
		const CallableAddress* GetStaticCleanupAddress() const noexcept;

		std::uint32_t GetVariableSize() const noexcept { return m_variableSize; }
		bool HasVTable() const noexcept { return m_ppVTable != nullptr; }
		// The first method slot; the word before it points at the class's type information.
		void* const* GetVTable() const noexcept { return m_ppVTable; }
		const CodeEntry* GetTriggerEntries() const noexcept { return m_pTriggerEntries; }
		// The number of slots of GetTriggerEntries (0 before linking); a
		// trigger type registered after the class was compiled has no slot.
		std::uint32_t GetNumTriggerEntries() const noexcept { return m_numTriggerEntries; }
		CodeEntry GetConstructorAddress(std::uint8_t index) const noexcept
		{
			return index < m_vConstructors.size() ? m_vConstructors[index] : nullptr;
		}
		CodeEntry GetDestructorAddress() const noexcept { return m_pDestructor; }
		CodeEntry GetCleanupAddress() const noexcept { return m_pCleanup; }
		std::uint8_t GetMaxYieldingFrames() const noexcept { return m_maxYieldingFrames; }
		sys::WStringView GetName() const noexcept { return m_strName; }
		core::TypeId GetOwnerTypeId() const noexcept { return m_ownerType; }
		core::SpecificType GetOwnerType() const noexcept { return m_ownerType.GetSpecificType(); }
		// The section of the class's static variables; null before it is linked.
		const StaticSectionID* GetSectionID() const noexcept { return m_pSectionID; }
		std::uint64_t GetAssetUID() const noexcept { return m_assetUID; }

		// Where a command slot promoted to a script variable or delegate lives:
		// as a member of the object, or (for the static unit) as a static variable.
		struct PromotedSlot
		{
			std::uint32_t memberOffset = 0;
			const StaticVariableOffset* staticVariable = nullptr;

			TargetLocation GetLocation(bool isStatic) const noexcept
			{
				return isStatic ? TargetLocation(StaticLocation{staticVariable, 0}) : TargetLocation(ThisLocation{memberOffset});
			}
		};
		// An index past the promoted slots throws std::out_of_range.
		TargetLocation GetPromotedVariableLocation(std::uint8_t index, bool isStatic) const { return m_vPromotedVariables.at(index).GetLocation(isStatic); }
		TargetLocation GetPromotedDelegateLocation(std::uint8_t index, bool isStatic) const { return m_vPromotedDelegates.at(index).GetLocation(isStatic); }
		const RuntimeInstance* GetBase() const noexcept { return m_pBase; }
		// The class's own records; its base classes hold theirs.
		sys::ArrayView<const RuntimeInstanceVariable, std::uint32_t> GetInstanceVariables() const noexcept
		{
			return {m_vVariables.data(), static_cast<std::uint32_t>(m_vVariables.size())};
		}
		sys::ArrayView<const RuntimeInstanceDelegate, std::uint32_t> GetInstanceDelegates() const noexcept
		{
			return {m_vDelegates.data(), static_cast<std::uint32_t>(m_vDelegates.size())};
		}
		// The class's own static delegates, each registered while the class lives.
		sys::ArrayView<const RuntimeStaticDelegate, std::uint32_t> GetStaticDelegates() const noexcept;

		std::uint32_t m_variableSize = 0;
		void* const* m_ppVTable = nullptr;
		const CodeEntry* m_pTriggerEntries = nullptr;
		std::uint32_t m_numTriggerEntries = 0;
		std::vector<CodeEntry> m_vConstructors;
		CodeEntry m_pDestructor = nullptr;
		CodeEntry m_pCleanup = nullptr;
		std::uint8_t m_maxYieldingFrames = 0;
		std::u16string m_strName;
		core::TypeId m_ownerType;
		const StaticSectionID* m_pSectionID = nullptr;
		std::uint64_t m_assetUID = 0;
		std::vector<PromotedSlot> m_vPromotedVariables;
		std::vector<PromotedSlot> m_vPromotedDelegates;
		const RuntimeInstance* m_pBase = nullptr;
		std::vector<RuntimeInstanceVariable> m_vVariables;
		std::vector<RuntimeInstanceDelegate> m_vDelegates;

	private:
		// Tests set a linked trigger table without generating a class.
		friend struct RuntimeInstanceTestAccess;

		struct LinkedData;
		struct BaseData;

		void ReadBaseData(BaseData& data, InstanceDeserializationContext& context, const StaticSectionID& section);
		void Bind();
		// Both units' entry-address lists back to their slot counts, all null.
		void ResetTrigger() noexcept;
		void LinkBaseData(BaseData& data, const BytecodeLinkStream& stream, StaticSectionData* section);

		const Instance* m_pInstance = nullptr;
		std::unique_ptr<LinkedData> m_pLinked;
	};
}
