#pragma once
// The base of every node type a script graph can contain: its declaration
// (pins, given once or generated on demand), the flags that the graph model,
// the compilers and the script reader consult, its place in the registry, an
// intrusive 16-bit reference count (vl::sys::SharedPtr shares entries) and,
// for generated declarations, the live commands built from it.
//
// Derived kinds implement CanAdd, CheckIsValidAt, GenerateDeclaration and
// OnCompile; every other hook has a neutral base behaviour. The public,
// non-virtual operations add the common logic around the hooks.

#include "engine/Core/Signal.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/FullScope.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Optional.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vl::core
{
	struct BaseContext;
	class ConstVariableView;
}

namespace vl::event
{
	class BaseCommandData;
	class Command;
	class CompilationContext;
	class CompilationErrorContext;
	class ConstexprEvaluationContext;
	class DynamicDeclaration;
	class EvaluationContext;
	class PrecompilationContext;
	class RuntimeCommand;
	class UnitContext;
	class ValidityContext;
	struct DynamicDeclarationResult;

	// The kind of node an entry makes; the compilers and the class model
	// recognise member nodes by it.
	enum class TargetType : std::uint8_t
	{
		// One unnamed execution input and one unnamed execution output (unless declared otherwise).
		Default = 1,
		Trigger = 2,
		CompositeGetter = 3,
		// A pure node without execution pins.
		Const = 4,
		MethodIn = 6,
		MethodOut = 7,
		MethodSuper = 8,
		MethodCall = 9,
		CustomTrigger = 10,
		MacroIn = 12,
		MacroOut = 13,
		// The node that expands a macro in place.
		MacroNode = 14,
	};

	enum class IntrinsicType : std::uint8_t
	{
		// Compiled by the entry's own compile operation.
		Intrinsic = 0,
		None = 1,
		// A native function called by compiled scripts.
		Bind = 2,
	};

	// Whether a wildcard return may become a reference (1), an array (2) or either (3).
	enum class PolymorphicWildcardType : std::uint8_t
	{
		None = 0,
		Reference = 1,
		Array = 2,
		Both = 3,
	};

	enum class ClassCallMode : std::uint8_t
	{
		// Decided by CheckHasInstanceAttribute.
		Auto = 0,
		Always = 1,
		Never = 2,
	};

	// 2: a call of a non-static member that takes its object through a leading Object attribute.
	enum class InstanceOperationType : std::uint8_t
	{
		None = 0,
		Static = 1,
		LeadingObject = 2,
	};

	enum class AttributeStorageType : std::uint8_t
	{
		Default = 0,
		// The attribute is handed over by address.
		Reference = 1,
		// The attribute's value itself travels on the script stack.
		Value = 2,
	};

	enum class ScopedCommandType : std::uint8_t
	{
		None = 0,
		Scoped = 1,
	};

	// A slot of a linked command, for the slot queries.
	struct ConditionalSlotContext
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t slot = 0;
	};
	using SlotStateContext = ConditionalSlotContext;

	// Where a yield question is asked; empty (both zero) when asked of the node type alone.
	struct YieldStateContext
	{
		const void* data = nullptr;
		std::uint8_t flag = 0;

		bool IsEmpty() const noexcept { return data == nullptr && flag == 0; }
	};

	// A slot of a linked command together with its pin in the command's runtime declaration.
	struct AttributeUsageContext
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t slot = 0;
		const AttributeDeclaration* attribute = nullptr;
	};
	struct AttributeStorageContext
	{
		const RuntimeCommand* command = nullptr;
		std::uint8_t slot = 0;
		const ReturnDeclaration* returned = nullptr;
	};

	class RegistryEntry
	{
	public:
		static constexpr std::uint8_t NO_WATCHED_SLOT = 255;
		static constexpr std::uint8_t NO_WILDCARD_SLOT = 255;

		RegistryEntry& operator=(const RegistryEntry&) = delete;
		virtual ~RegistryEntry();

		// Flags.
		TargetType GetTargetType() const noexcept { return m_targetType; }
		IntrinsicType GetIntrinsicType() const noexcept { return m_intrinsicType; }
		PolymorphicWildcardType GetPolymorphicWildcardType() const noexcept { return m_polymorphicWildcardType; }
		bool IsRemoved() const noexcept { return m_removed != 0; }
		bool CanBeConstexpr() const noexcept { return m_canBeConstexpr; }
		bool AlwaysPromote() const noexcept { return m_alwaysPromote; }
		bool ImplicitPromotion() const noexcept { return !m_explicitPromotion; }
		void MarkAsExplicitPromotion() noexcept { m_explicitPromotion = true; }
		std::uint8_t GetNumMinRepeatSlots() const noexcept { return m_minRepeatSlots; }
		std::uint8_t GetWatchedAttributeSlot() const noexcept { return m_watchedAttributeSlot; }
		bool HasWatchedAttributeSlot() const noexcept { return m_watchedAttributeSlot != NO_WATCHED_SLOT; }
		bool ChangesOnAttributeSlot(std::uint8_t slot) const noexcept { return slot == m_watchedAttributeSlot; }
		bool IsWatchingData() const noexcept { return m_watchingData; }
		// 1: may always yield; 2: decided per use; 0: never.
		std::uint8_t GetYieldMode() const noexcept { return m_yieldMode; }
		bool HasFixedDeclaration() const noexcept { return m_fixedDeclaration; }

		// The category path; the registry sets it.
		sys::WStringView GetFilter() const noexcept { return m_filter; }
		void SetFilter(std::u16string filter) noexcept { m_filter = std::move(filter); }
		// The registry's stored scope the entry is filed under; empty before.
		const FullScope& GetFullScope() const noexcept { return m_fullScope; }
		sys::WStringView GetBlock() const noexcept { return m_fullScope.block; }
		sys::WStringView GetScope() const noexcept { return m_fullScope.scope; }

		// The declaration, generated first when it is pending.
		const Declaration& GetDeclaration() const;
		sys::WStringView GetName() const { return GetDeclaration().GetName(); }
		sys::WStringView GetDisplayName() const { return GetDeclaration().GetName(); }
		// The name the registry files the entry under (GetName), told without
		// generating a pending declaration where the entry knows it.
		std::u16string MakeFilingName() const;

		bool IsClassCall() const;
		bool IsInstanceAttributeSlot(std::uint8_t slot) const;
		// The empty context asks whether the entry may yield at all.
		bool CanYield(YieldStateContext context = {}) const;
		bool CanShow() const { return QueryCanShow(); }
		InstanceOperationType GetInstanceOperationType() const { return QueryInstanceOperationType(); }
		sys::Generator<std::uint8_t> EnumTiedAttributesForReturnSlot(std::uint8_t slot) const { return QueryTiedAttributeForReturnSlot(slot); }

		// 255 when no attribute is a wildcard.
		std::uint8_t GetFirstWildcardSlot() const;
		bool HasWildcardType() const;
		bool CheckValidWildcardType(core::TypeId type) const { return QueryValidWildcardType(type); }
		bool TryCheckValidWildcardType(core::TypeId type) const { return !HasWildcardType() || QueryValidWildcardType(type); }

		std::optional<std::u16string> CheckAttribute(const BaseCommandData* data, std::uint8_t slot, core::ConstVariableView value) const;
		// No text when a and b may be connected; "Types are not compatible." otherwise.
		std::optional<std::u16string> CheckValidAttributeConnection(const BaseCommandData* data, std::uint8_t slot, core::TypeId a,
			core::TypeId b) const;

		bool CheckIsConditionalAttributeSlot(ConditionalSlotContext context) const { return QueryConditionalAttributeSlot(context); }
		bool CheckIsConditionalReturnSlot(SlotStateContext context) const { return QueryConditionalReturnSlot(context); }
		bool CheckIsParallelOutputSlot(ConditionalSlotContext context) const { return QueryParallelOutputSlot(context); }
		bool CheckIsConditionalOutputSlot(ConditionalSlotContext context) const;
		bool CheckIsScopedOutputSlot(ConditionalSlotContext context) const;
		bool CheckIsTrivialCommand(const RuntimeCommand& command) const;
		ScopedCommandType CheckScopedCommand(const RuntimeCommand& command) const;
		AttributeStorageType GetAttributeAccessType(const RuntimeCommand& command, std::uint8_t slot) const;
		AttributeStorageType GetReturnStorageType(const RuntimeCommand& command, std::uint8_t slot) const;

		bool CanPerformReturnDeduction(std::uint8_t slot, core::TypeId type, bool reference,
			sys::ArrayView<const ReturnDeclaration, std::uint8_t> returns) const;
		void PerformReturnTypeDeduction(const core::BaseContext& context, Command& command, std::uint8_t slot, core::TypeId type,
			bool reference) const;

		// The node's own pins: the stored declaration adjusted by the hook, the
		// command's wildcard choices and its repeat count.
		DynamicDeclarationResult GenerateDynamicDeclaration(const EvaluationContext& context, bool applyBrokenPins) const;
		// False when the command has that wildcard type already.
		bool SetWildcardType(Command& command, core::TypeId type, bool forceRefresh) const;
		void SetupDefaultDelegates(Command& command) const;

		// Lifecycle.
		void OnRegistered(const FullScope& scope) noexcept { m_fullScope = scope; }
		void Removed();
		void RuntimeDataCreated() { OnRuntimeDataCreated(); }
		void CommandCreated(Command& command) const;
		void CommandDestroyed(Command& command) const noexcept;
		// The number of live commands tracked (always 0 for a fixed declaration).
		std::uint32_t GetNumCommands() const noexcept { return m_vCommands.Size(); }
		sys::Pointer<BaseCommandData> CreateData() const;
		void Compile(CompilationContext& context) const { OnCompile(context); }
		void Precompile(PrecompilationContext& context) const { OnPrecompile(context); }
		void EvaluateConstexpr(ConstexprEvaluationContext& context) const { OnEvaluateConstexpr(context); }
		void CheckCustomCompileErrors(CompilationErrorContext& context) const { OnCheckCustomCompileErrors(context); }

		// Regenerates the declaration on next use and refreshes every live command.
		void BindDirty(core::Signal<>& signal);
		void UnbindDirty(core::Signal<>& signal) noexcept;

		std::uint16_t NumRefs() const noexcept { return m_refCount; }

		// The hooks, in their table order.
		virtual bool CanAdd(const UnitContext& unit) const = 0;
		virtual void CheckIsValidAt(ValidityContext& context) const = 0;
		// Public: the compiler calls it directly.
		virtual void OnCompileEntry(CompilationContext& context) const;

	protected:
		// A declaration generated on first use.
		RegistryEntry(TargetType targetType, std::uint8_t watchedAttributeSlot, bool watchingData) noexcept;
		// A fixed declaration: never regenerated, commands not tracked.
		RegistryEntry(TargetType targetType, Declaration declaration, std::uint8_t watchedAttributeSlot, bool watchingData) noexcept;
		// Every field, the reference count and the tracked commands included.
		RegistryEntry(const RegistryEntry& other);

		// Regenerates the declaration on next use and refreshes every live command.
		void MarkDirty();
		void MarkAsIntrinsic() noexcept { m_intrinsicType = IntrinsicType::Intrinsic; }
		void MarkAsBind() noexcept { m_intrinsicType = IntrinsicType::Bind; }
		void MarkAsConstexpr() noexcept { m_canBeConstexpr = true; }
		void MarkAsAlwaysPromote() noexcept { m_alwaysPromote = true; }
		void MarkCanYield(bool always) noexcept { m_yieldMode = always ? 1 : 2; }
		void SetClassCallMode(ClassCallMode mode) noexcept { m_classCallMode = mode; }
		void SetPolymorphicWildcardType(PolymorphicWildcardType type) noexcept { m_polymorphicWildcardType = type; }
		void SetNumMinRepeatSlots(std::uint8_t count) noexcept { m_minRepeatSlots = count; }
		void SetWatchedAttributeSlot(std::uint8_t slot) noexcept { m_watchedAttributeSlot = slot; }

		virtual void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const;
		virtual sys::Pointer<BaseCommandData> OnCreateData() const;
		virtual Declaration GenerateDeclaration() const = 0;
		// The name GenerateDeclaration would give, or nothing when only generating tells it.
		virtual std::optional<std::u16string> QueryPendingName() const;
		virtual bool CheckReturnDeduction(std::uint8_t slot, core::TypeId type, bool reference) const;
		virtual std::optional<std::u16string> OnCheckAttribute(const BaseCommandData* data, std::uint8_t slot, core::ConstVariableView value) const;
		virtual std::optional<std::u16string> QueryValidAttributeObjectConnection(const BaseCommandData* data, std::uint8_t slot,
			std::uint16_t subType) const;
		virtual void OnRemoved();
		virtual void OnRuntimeDataCreated();
		virtual bool QueryValidWildcardType(core::TypeId type) const;
		virtual void OnReturnTypeDeduction(const core::BaseContext& context, Command& command, std::uint8_t slot, core::TypeId type,
			bool reference) const;
		virtual void OnPrecompile(PrecompilationContext& context) const;
		virtual void OnCompile(CompilationContext& context) const = 0;
		virtual void OnCheckCustomCompileErrors(CompilationErrorContext& context) const;
		virtual AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const;
		virtual AttributeStorageType QueryAttributeAccessType(AttributeUsageContext context) const;
		virtual bool QueryConditionalAttributeSlot(ConditionalSlotContext context) const;
		virtual bool QueryConditionalOutputSlot(ConditionalSlotContext context) const;
		virtual bool QueryConditionalReturnSlot(SlotStateContext context) const;
		virtual bool QueryScopedOutputSlot(ConditionalSlotContext context) const;
		virtual bool QueryParallelOutputSlot(ConditionalSlotContext context) const;
		virtual ScopedCommandType QueryScopedCommand(const RuntimeCommand& command) const;
		virtual void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const;
		virtual bool CheckHasInstanceAttribute() const;
		virtual sys::Generator<std::uint8_t> QueryTiedAttributeForReturnSlot(std::uint8_t slot) const;
		virtual bool QueryTrivialCommand(const RuntimeCommand& command) const;
		virtual InstanceOperationType QueryInstanceOperationType() const;
		virtual bool QueryCanYieldDynamic(YieldStateContext context) const;
		virtual std::u16string QueryDisplayName() const;
		virtual bool QueryCanShow() const;

	private:
		template <class>
		friend struct sys::RefCounter;

		std::u16string m_filter;
		TargetType m_targetType;
		std::uint8_t m_removed = 0;
		PolymorphicWildcardType m_polymorphicWildcardType = PolymorphicWildcardType::None;
		IntrinsicType m_intrinsicType = IntrinsicType::None;
		FullScope m_fullScope{};
		std::uint16_t m_refCount = 0;
		mutable Declaration m_declaration;
		mutable bool m_declarationPending;
		std::uint8_t m_watchedAttributeSlot;
		bool m_watchingData;
		bool m_fixedDeclaration;
		bool m_canBeConstexpr = false;
		bool m_alwaysPromote = false;
		bool m_explicitPromotion = false;
		std::uint8_t m_yieldMode = 0;
		std::uint8_t m_minRepeatSlots = 0;
		ClassCallMode m_classCallMode = ClassCallMode::Auto;
		// The live commands in creation order. Counted with 32 bits: one
		// generated node type (a much-used variable's getter) can have far
		// more than 255 nodes.
		mutable sys::Vector<Command*, std::uint32_t> m_vCommands;
	};
}
