#pragma once
// A registry entry whose node-type answers come from a policy type, the
// callback: a plain struct with optional static members named after the
// entry's hooks (OnCreateData, QueryScopedCommand, OnGenerateDynamicDeclaration,
// ...) and optional constants (WatchedAttributeSlot, WatchingData,
// PolymorphicWildcard). A member it lacks keeps the base's answer, and `void`
// is no policy at all. The base is RegistryEntry (intrinsic nodes) or the
// base of bound native functions, whose callbacks let a package shape a
// binding's pins (for example a return that follows an attribute's object
// sub type).

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vl::core
{
	class BaseContext;
}

namespace vl::event
{
	class Command;
	class CompilationErrorContext;
	class DynamicDeclaration;
	class EvaluationContext;
	class RuntimeCommand;

	namespace impl
	{
		// Which members a callback policy has.
		template <class C>
		concept HasWatchedAttributeSlot = requires { std::uint8_t{C::WatchedAttributeSlot}; };
		template <class C>
		concept HasWatchingData = requires { bool{C::WatchingData}; };
		template <class C>
		concept HasPolymorphicWildcard = requires { PolymorphicWildcardType{C::PolymorphicWildcard}; };

		template <class C>
		constexpr std::uint8_t callbackWatchedSlot() noexcept
		{
			if constexpr (HasWatchedAttributeSlot<C>)
				return C::WatchedAttributeSlot;
			else
				return RegistryEntry::NO_WATCHED_SLOT;
		}
		template <class C>
		constexpr bool callbackWatchingData() noexcept
		{
			if constexpr (HasWatchingData<C>)
				return C::WatchingData;
			else
				return false;
		}
	}

	// Forwards the node-type queries of Base to the callback's static members.
	template <class Base, class Callback>
	class BaseCallbackRegistryEntry : public Base
	{
	public:
		static constexpr std::uint8_t GetWatchedAttributeSlot() noexcept { return impl::callbackWatchedSlot<Callback>(); }

	protected:
		BaseCallbackRegistryEntry(TargetType targetType, Declaration&& declaration) requires std::is_same_v<Base, RegistryEntry>
			: Base(targetType, std::move(declaration), GetWatchedAttributeSlot(), impl::callbackWatchingData<Callback>())
		{
			ApplyPolicy();
		}
		// The declaration comes later, from GenerateDeclaration.
		explicit BaseCallbackRegistryEntry(TargetType targetType) requires std::is_same_v<Base, RegistryEntry>
			: Base(targetType, GetWatchedAttributeSlot(), impl::callbackWatchingData<Callback>())
		{
			ApplyPolicy();
		}
		// Any other base (a bound-function base, a delegate entry) with its own constructor arguments.
		template <class... Args>
		explicit BaseCallbackRegistryEntry(std::in_place_t, Args&&... args) : Base(std::forward<Args>(args)...)
		{
			ApplyPolicy();
		}
		BaseCallbackRegistryEntry(const BaseCallbackRegistryEntry&) = default;

		// After the policy's own compile checks; empty here.
		virtual void OnCheckCustomCompileErrorsCallback(CompilationErrorContext&) const {}

		void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const override
		{
			if constexpr (requires { Callback::OnGenerateDynamicDeclaration(context, declaration); })
				Callback::OnGenerateDynamicDeclaration(context, declaration);
			else
				Base::OnGenerateDynamicDeclaration(context, declaration);
		}
		sys::Pointer<BaseCommandData> OnCreateData() const override
		{
			if constexpr (requires { Callback::OnCreateData(); })
				return Callback::OnCreateData();
			else
				return Base::OnCreateData();
		}
		bool CheckReturnDeduction(std::uint8_t slot, core::TypeId type, bool reference) const override
		{
			if constexpr (requires { Callback::CheckReturnDeduction(slot, type, reference); })
				return Callback::CheckReturnDeduction(slot, type, reference);
			else
				return Base::CheckReturnDeduction(slot, type, reference);
		}
		std::optional<std::u16string> OnCheckAttribute(const BaseCommandData* data, std::uint8_t slot, core::ConstVariableView value) const override
		{
			if constexpr (requires { Callback::OnCheckAttribute(data, slot, value); })
				return Callback::OnCheckAttribute(data, slot, value);
			else
				return Base::OnCheckAttribute(data, slot, value);
		}
		std::optional<std::u16string> QueryValidAttributeObjectConnection(const BaseCommandData* data, std::uint8_t slot,
			std::uint16_t subType) const override
		{
			if constexpr (requires { Callback::QueryValidAttributeObjectConnection(data, slot, subType); })
				return Callback::QueryValidAttributeObjectConnection(data, slot, subType);
			else
				return Base::QueryValidAttributeObjectConnection(data, slot, subType);
		}
		bool QueryValidWildcardType(core::TypeId type) const override
		{
			if constexpr (requires { Callback::QueryValidWildcardType(type); })
				return Callback::QueryValidWildcardType(type);
			else
				return Base::QueryValidWildcardType(type);
		}
		void OnReturnTypeDeduction(const core::BaseContext& context, Command& command, std::uint8_t slot, core::TypeId type,
			bool reference) const override
		{
			if constexpr (requires { Callback::OnReturnTypeDeduction(context, command, slot, type, reference); })
				Callback::OnReturnTypeDeduction(context, command, slot, type, reference);
			else
				Base::OnReturnTypeDeduction(context, command, slot, type, reference);
		}
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override
		{
			if constexpr (requires { Callback::OnCheckCustomCompileErrors(context); })
				Callback::OnCheckCustomCompileErrors(context);
			OnCheckCustomCompileErrorsCallback(context);
		}
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override
		{
			if constexpr (requires { Callback::QueryReturnStorageType(context); })
				return Callback::QueryReturnStorageType(context);
			else
				return Base::QueryReturnStorageType(context);
		}
		bool QueryConditionalAttributeSlot(ConditionalSlotContext context) const override
		{
			if constexpr (requires { Callback::QueryConditionalAttributeSlot(context); })
				return Callback::QueryConditionalAttributeSlot(context);
			else
				return Base::QueryConditionalAttributeSlot(context);
		}
		bool QueryConditionalOutputSlot(ConditionalSlotContext context) const override
		{
			if constexpr (requires { Callback::QueryConditionalOutputSlot(context); })
				return Callback::QueryConditionalOutputSlot(context);
			else
				return Base::QueryConditionalOutputSlot(context);
		}
		bool QueryConditionalReturnSlot(SlotStateContext context) const override
		{
			if constexpr (requires { Callback::QueryConditionalReturnSlot(context); })
				return Callback::QueryConditionalReturnSlot(context);
			else
				return Base::QueryConditionalReturnSlot(context);
		}
		bool QueryScopedOutputSlot(ConditionalSlotContext context) const override
		{
			if constexpr (requires { Callback::QueryScopedOutputSlot(context); })
				return Callback::QueryScopedOutputSlot(context);
			else
				return Base::QueryScopedOutputSlot(context);
		}
		bool QueryParallelOutputSlot(ConditionalSlotContext context) const override
		{
			if constexpr (requires { Callback::QueryParallelOutputSlot(context); })
				return Callback::QueryParallelOutputSlot(context);
			else
				return Base::QueryParallelOutputSlot(context);
		}
		ScopedCommandType QueryScopedCommand(const RuntimeCommand& command) const override
		{
			if constexpr (requires { Callback::QueryScopedCommand(command); })
				return Callback::QueryScopedCommand(command);
			else
				return Base::QueryScopedCommand(command);
		}
		bool CheckHasInstanceAttribute() const override
		{
			if constexpr (requires { Callback::CheckHasInstanceAttribute(); })
				return Callback::CheckHasInstanceAttribute();
			else
				return Base::CheckHasInstanceAttribute();
		}
		sys::Generator<std::uint8_t> QueryTiedAttributeForReturnSlot(std::uint8_t slot) const override
		{
			if constexpr (requires { Callback::QueryTiedAttributeForReturnSlot(slot); })
				return Callback::QueryTiedAttributeForReturnSlot(slot);
			else
				return Base::QueryTiedAttributeForReturnSlot(slot);
		}
		bool QueryTrivialCommand(const RuntimeCommand& command) const override
		{
			if constexpr (requires { Callback::QueryTrivialCommand(command); })
				return Callback::QueryTrivialCommand(command);
			else
				return Base::QueryTrivialCommand(command);
		}

	private:
		void ApplyPolicy() noexcept
		{
			if constexpr (impl::HasPolymorphicWildcard<Callback>)
				this->SetPolymorphicWildcardType(Callback::PolymorphicWildcard);
		}
	};

}
