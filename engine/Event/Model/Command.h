#pragma once
// One node of a script graph: an instance of a node type placed in a graph
// body. It stores what was set on the node: where its execution outputs
// lead, which return each attribute reads, which out-delegate each
// in-delegate is bound to, the constant values of its attributes, which
// struct pins are shown broken into their members, its wildcard type, its
// repeat count, the call options and its per-node data. Its pins come from
// the node type's declaration as evaluated for this node (CachedDeclaration).

#include "engine/Core/Delegate.h"
#include "engine/Core/NodeGraph.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Compile/CommandStatusData.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/FullScope.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>

namespace vl::event
{
	class BaseCommandData;
	class ExecutionUnit;
	class RegistryEntry;

	// One pin of a node.
	struct PinData
	{
		std::uint8_t slot = 0;
		PinType type = PinType::Output;
	};

	// A slot marked broken: kind 1 and the slot.
	struct BrokenSlot
	{
		std::uint8_t kind = 1;
		std::uint8_t slot = 0;
		friend bool operator==(BrokenSlot, BrokenSlot) = default;
	};

	class Command : public core::BaseNode
	{
	public:
		using Targets = sys::Vector<core::InputTarget, std::uint8_t>;
		using Values = sys::Vector<core::Variable, std::uint8_t>;
		using Flags = sys::Vector<bool, std::uint8_t>;

		// Called when the command becomes dirty; after its status changed.
		core::Action<> onDirty;
		core::Action<const CommandStatusData*> onStatusChanged;

		Command(const RegistryEntry& entry, sys::Pointer<BaseCommandData> data);
		// Dirty exactly when a pin is broken, so that the next update rebuilds
		// the broken declaration; actions and status are not copied.
		Command(const Command& other);
		Command& operator=(const Command&) = delete;
		~Command() override;

		sys::Pointer<Command> Clone() const;

		const RegistryEntry& GetEntry() const noexcept { return m_declaration.GetEntry(); }
		// The node type's own declaration.
		const Declaration& GetDeclaration() const;
		sys::WStringView GetName() const;
		sys::WStringView GetScope() const noexcept;
		const FullScope& GetFullScope() const noexcept;
		std::uint8_t GetTargetType() const noexcept;
		bool IsClassCall() const;
		bool CanBeConstexpr() const noexcept;
		bool CanYield(bool flag) const;

		// The broken declaration when plain is false and it exists, else the cached one.
		const CachedDeclaration& GetCachedDeclaration(bool plain = false) const noexcept;
		const CachedDeclaration* TryGetBrokenDeclaration() const noexcept { return m_pBrokenDeclaration.Get(); }

		// Connections.
		sys::ArrayView<const core::InputTarget, std::uint8_t> GetConnections(PinType type) const noexcept;
		core::InputTarget GetConnection(PinData pin) const noexcept;
		void SetConnection(PinData pin, core::InputTarget target);
		// A slot past the outputs logs a warning and changes nothing.
		void SetOutput(std::uint8_t slot, core::InputTarget target);
		sys::ArrayView<const core::InputTarget, std::uint8_t> GetOutput() const noexcept { return m_vOutputTargets; }
		core::InputTarget GetOutputTarget(std::uint8_t slot) const noexcept { return m_vOutputTargets[slot]; }
		std::uint8_t GetNumOutputs() const noexcept { return m_vOutputTargets.Size(); }
		sys::ArrayView<const core::InputTarget, std::uint8_t> GetAttributes() const noexcept { return m_vAttributeSources; }
		core::InputTarget GetReturnTarget(std::uint8_t slot) const noexcept { return m_vAttributeSources[slot]; }
		void SetReturnTarget(std::uint8_t slot, core::InputTarget target) noexcept { m_vAttributeSources[slot] = target; }
		sys::ArrayView<const core::InputTarget, std::uint8_t> GetDelegates() const noexcept { return m_vDelegateSources; }
		core::InputTarget GetDelegateTarget(std::uint8_t slot) const noexcept { return m_vDelegateSources[slot]; }
		void SetDelegate(std::uint8_t slot, core::InputTarget target) noexcept { m_vDelegateSources[slot] = target; }
		bool IsAttributeConnected(std::uint8_t slot) const noexcept { return !(m_vAttributeSources[slot] == core::BaseNode::INVALID_TARGET); }
		std::uint8_t GetNumConnections(PinType type) const noexcept;
		void SetupConnections(PinType type, Targets&& targets);
		// The pin kind at the other end of a stored connection (None for the rest).
		static PinType PinOutputs(PinType type) noexcept;
		// True for the left-side pins Input, Attribute and InDelegate.
		static bool PinTypeSide(PinType type) noexcept;

		// Attribute values and broken pins.
		void SetupAttributes(Values&& values) noexcept { m_vAttributeValues = std::move(values); }
		sys::ArrayView<const core::Variable, std::uint8_t> GetAttributeValues() const noexcept { return m_vAttributeValues; }
		std::uint8_t GetNumAttributes() const noexcept { return m_vAttributeValues.Size(); }
		// A broken-out member (plain false) is a view into its struct value.
		core::VariableView GetAttributeValue(std::uint8_t slot, bool plain = false);
		core::ConstVariableView GetAttributeValue(std::uint8_t slot, bool plain = false) const;
		void SetAttributeValue(std::uint8_t slot, core::Variable&& value, bool plain = false);
		void ConvertAttributeType(std::uint8_t slot, core::TypeId type);

		bool IsAttributeBroken(std::uint8_t slot) const noexcept { return slot < m_vBrokenAttributes.Size() && m_vBrokenAttributes[slot]; }
		bool IsReturnBroken(std::uint8_t slot) const noexcept { return slot < m_vBrokenReturns.Size() && m_vBrokenReturns[slot]; }
		void SetAttributeBroken(std::uint8_t slot, bool broken) noexcept { m_vBrokenAttributes[slot] = broken; }
		void SetReturnBroken(std::uint8_t slot, bool broken) noexcept { m_vBrokenReturns[slot] = broken; }
		void SetPinBroken(std::uint8_t slot, bool isAttribute, bool broken) noexcept;
		sys::ArrayView<const bool, std::uint8_t> GetBrokenAttributes() const noexcept { return m_vBrokenAttributes; }
		sys::ArrayView<const bool, std::uint8_t> GetBrokenReturns() const noexcept { return m_vBrokenReturns; }
		bool IsAnyAttributeBroken() const noexcept;
		bool IsAnyReturnBroken() const noexcept;
		bool IsAnySlotBroken() const noexcept { return IsAnyReturnBroken() || IsAnyAttributeBroken(); }
		sys::Generator<BrokenSlot> QueryBrokenAttributes() const;
		sys::Generator<BrokenSlot> QueryBrokenReturns() const;
		std::uint8_t GetSourceAttributeSlot(std::uint8_t slot) const noexcept;
		std::uint8_t GetSourceReturnSlot(std::uint8_t slot) const noexcept;
		// The attribute's source with the source command's struct slot.
		core::InputTarget GetSourceReturnTarget(const ExecutionUnit& unit, std::uint8_t slot) const;
		// The index of a pin of the cached declaration in the expanded pin list.
		std::uint8_t GetTargetAttributeSlot(std::uint8_t slot) const;
		std::uint8_t GetTargetReturnSlot(std::uint8_t slot) const;

		// Wildcard, repeat, options.
		core::TypeId GetWildcardType() const noexcept { return m_wildcardType; }
		void SetWildcardType(core::TypeId type) noexcept { m_wildcardType = type; }
		bool IsWildcardArray() const noexcept { return m_wildcardArray; }
		void SetWildcardArray(bool value) noexcept { m_wildcardArray = value; }
		bool IsWildcardReference() const noexcept { return m_wildcardReference; }
		void SetWildcardReference(bool value) noexcept { m_wildcardReference = value; }
		// A wildcard becomes the node's wildcard type with the given type's array flag.
		core::TypeId ResolveWildcardType(core::TypeId type) const noexcept { return impl::resolveWildcard(type, m_wildcardType); }

		std::uint8_t GetRepeatCount() const noexcept { return m_repeatCount; }
		// A count whose repeated pins would pass 255 throws vl::VLRuntimeError
		// naming the node and the count; the node keeps its count.
		void SetRepeatCount(std::uint8_t count);
		void AddRepeatCount();
		void CheckRepeatCount(std::size_t count) const;

		bool IsPinnedCall() const noexcept { return m_pinnedCall; }
		void SetPinCall(bool value) noexcept { m_pinnedCall = value; }
		bool IsNullCheckedCall() const noexcept { return m_checkNullCall; }
		void SetCheckNullCall(bool value) noexcept { m_checkNullCall = value; }
		bool IsReturnChecked() const noexcept { return m_checkReturn; }
		void SetCheckReturn(bool value) noexcept { m_checkReturn = value; }
		bool IsReturnCheckedSequence() const noexcept { return m_checkReturnSequence; }
		void SetCheckReturnSequence(bool value) noexcept { m_checkReturnSequence = value; }
		bool CanBePinnedCall() const;
		bool IsConst() const;
		bool CouldBeReturnChecked() const noexcept { return m_declaration.GetNumReturns() == 1; }
		bool CanBeReturnChecked() const;

		BaseCommandData& GetData() noexcept { return *m_pData; }
		const BaseCommandData& GetData() const noexcept { return *m_pData; }
		BaseCommandData* TryGetData() noexcept { return m_pData.Get(); }
		const BaseCommandData* TryGetData() const noexcept { return m_pData.Get(); }

		const CommandStatusData* GetStatus() const noexcept { return m_status ? &*m_status : nullptr; }
		// Replaces the status (none clears it) and tells the status listener.
		void NotifyStatusChanged(std::optional<CommandStatusData> status);

		void SetupDefault();

		// Dirty state.
		bool IsDirty() const noexcept { return m_dirty; }
		void MarkDirty();
		void OnRefresh() { MarkDirty(); }
		void NotifyDirty() const;
		bool TryUpdate(const EvaluationContext& context);
		void ForceUpdate(const EvaluationContext& context);
		void UpdateBrokenDeclaration(const EvaluationContext& context);
		// True when connections were cut.
		bool RefreshAttributes();

	private:
		void UpdateBrokenSlots();
		std::uint8_t TargetSlot(std::uint8_t slot, bool attributes) const;

		CachedDeclaration m_declaration;
		sys::Pointer<CachedDeclaration> m_pBrokenDeclaration;
		Targets m_vAttributeSources;
		Targets m_vOutputTargets;
		Targets m_vDelegateSources;
		Values m_vAttributeValues;
		Flags m_vBrokenAttributes;
		Flags m_vBrokenReturns;
		sys::Pointer<BaseCommandData> m_pData;
		core::TypeId m_wildcardType;
		bool m_wildcardArray = false;
		bool m_wildcardReference = false;
		std::uint8_t m_repeatCount = 0;
		bool m_dirty = true;
		bool m_checkNullCall = false;
		bool m_checkReturn = false;
		bool m_checkReturnSequence = false;
		bool m_pinnedCall = false;
		std::optional<CommandStatusData> m_status;
	};

	// The reference rule holds and the attribute's resolved type accepts the return's resolved type.
	bool areAttributeReturnWildcardCompatible(const AttributeDeclaration& attribute, const Command& attributeCommand,
		const ReturnDeclaration& returned, const Command& returnCommand);
}
