#pragma once
// The nodes of delegates: for a script class's delegate a call node on the
// own instance, a call node through the class, bind, unbind and get-values
// (registerDelegate); for a delegate member of a native object a bind and an
// unbind node (impl::registerBindDelegateImpl). Each node decides which
// delegate operation of the byte code it emits and where the delegate lives.

#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Binding/InstanceObjectEntries.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/System/Function.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vl::event
{
	class CompilationCallContext;
	class DynamicDeclaration;
	class EvaluationContext;

	// "Cleanup": the handler leaves the delegate again when the binding script instance ends.
	struct DelegateCleanupCommandData final : CommandData<DelegateCleanupCommandData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		bool cleanup = false;
	};

	std::u16string makeBindDelegateName(const Delegate& delegate);
	std::u16string makeUnbindDelegateName(const Delegate& delegate);
	std::u16string makeCallDelegateName(const Delegate& delegate, bool qualified);
	std::u16string makeGetDelegateValuesName(const Delegate& delegate);

	class BaseDelegateEntry : public InstanceObjectBaseCallEntry<Delegate>
	{
	public:
		BaseDelegateEntry(TargetType targetType, Delegate& delegate, sys::WStringView word, bool intercom);
	};

	class CallDelegateRegistryEntry final : public InstanceObjectIntrinsicEntry<BaseDelegateEntry>
	{
	public:
		CallDelegateRegistryEntry(Delegate& delegate, bool intercom);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	class BindDelegateRegistryEntry final : public InstanceObjectIntrinsicEntry<BaseDelegateEntry>
	{
	public:
		explicit BindDelegateRegistryEntry(Delegate& delegate);

	private:
		sys::Pointer<BaseCommandData> OnCreateData() const override;
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	class UnbindDelegateRegistryEntry final : public InstanceObjectIntrinsicEntry<BaseDelegateEntry>
	{
	public:
		explicit UnbindDelegateRegistryEntry(Delegate& delegate);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	class GetDelegateValuesEntry final : public InstanceObjectIntrinsicEntry<BaseDelegateEntry>
	{
	public:
		explicit GetDelegateValuesEntry(Delegate& delegate);

	private:
		Declaration GenerateDeclaration() const override;
		std::optional<std::u16string> QueryPendingName() const override;
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override;
		bool QueryConditionalOutputSlot(ConditionalSlotContext context) const override { return context.slot == 0; }
		bool QueryScopedOutputSlot(ConditionalSlotContext context) const override { return context.slot == 0; }
		ScopedCommandType QueryScopedCommand(const RuntimeCommand&) const override { return ScopedCommandType::Scoped; }
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	namespace impl
	{
		// The owner of a native delegate: its attribute (when the node has one) and the code that pushes it.
		struct OwnerData
		{
			std::optional<AttributeDeclaration> attribute;
			std::function<void(CompilationCallContext&)> loadOwner;
		};

		using DelegateDeclarationFunction = std::function<void(const EvaluationContext&, DynamicDeclaration&)>;

		class BaseUserDelegateEntry : public BaseBindRegistryEntry
		{
		protected:
			BaseUserDelegateEntry(std::u16string name, std::uint32_t offset, const OwnerData& owner, DelegateDeclaration::Arguments arguments,
				DelegateDeclarationFunction dynamicDeclaration);

			void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const override;
			void OnCompile(CompilationContext& context) const override;
			virtual void OnCompileDelegate(CompilationCallContext& context, std::uint32_t offset) const = 0;
			void LoadOwner(CompilationCallContext& context) const { m_loadOwner(context); }

		private:
			std::uint32_t m_offset;
			std::function<void(CompilationCallContext&)> m_loadOwner;
			DelegateDeclarationFunction m_dynamicDeclaration;
		};

		class BindUserDelegateEntry final : public BaseUserDelegateEntry
		{
		public:
			// A non-empty bind native is called (with the member's address and the handler) instead of the byte-code add.
			BindUserDelegateEntry(std::u16string name, std::uint32_t offset, const OwnerData& owner, DelegateDeclaration::Arguments arguments,
				DelegateDeclarationFunction dynamicDeclaration, sys::StringView bindNative);

		private:
			sys::Pointer<BaseCommandData> OnCreateData() const override;
			void OnCompileDelegate(CompilationCallContext& context, std::uint32_t offset) const override;

			sys::StringView m_bindNative;
		};

		class UnbindUserDelegateEntry final : public BaseUserDelegateEntry
		{
		public:
			UnbindUserDelegateEntry(std::u16string name, std::uint32_t offset, const OwnerData& owner, DelegateDeclaration::Arguments arguments,
				DelegateDeclarationFunction dynamicDeclaration);

		private:
			void OnCompileDelegate(CompilationCallContext& context, std::uint32_t offset) const override;
		};

		// "BindTo{owner}::{delegate}" and "UnbindFrom{owner}::{delegate}" in the global scope under the category.
		void registerBindDelegateImpl(std::uint32_t offset, const OwnerData& owner, sys::WStringView ownerName, sys::WStringView delegateName,
			sys::WStringView category, DelegateDeclaration::Arguments&& arguments, DelegateDeclarationFunction dynamicDeclaration,
			sys::StringView bindNative);
	}
}
