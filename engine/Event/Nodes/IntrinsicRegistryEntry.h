#pragma once
// Intrinsic nodes: entries whose code is written by a compile routine of
// their own instead of a native call, and whose validation answers (slots
// that are conditional or scoped, allowed wildcard types, command data,
// warnings) come from a policy type, the callback. A callback is a plain
// struct with optional static members named after the entry's hooks
// (OnCreateData, QueryScopedCommand, ...) and optional constants
// (WatchedAttributeSlot, WatchingData, PolymorphicWildcard); a member it
// lacks keeps the registry entry's default, and `void` is no policy at all.
//
//     struct LoopCallback { static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { ... } };
//     class SwitchInt final : public IntrinsicCommand<SwitchInt, SwitchCallback> { ... };
//
// N = 0 makes a command (execution pins; compiled inside a call), N = 1 a
// pure function compiled through the constant-capable intrinsic context.
// The yielding kind suspends the script until a condition holds and is built
// from four compile functors (the yield scheme of CompileYield.h).

#include "engine/Core/Delegate.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/CompileYield.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Jit/IntrinsicChecks.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Nodes/IntrinsicSignature.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace vl::event
{
	class EvaluationContext;

	namespace impl
	{
		// Files an intrinsic node in the global scope under the category (the
		// registry keeps the reference) and tells the base set's watcher.
		void fileIntrinsic(sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView category);
		// Tells the base set's watcher, while one listens, that the entry got its error-check handler.
		void noteErrorCheckHandler(const RegistryEntry& entry) noexcept;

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

	// The error-check handler of an intrinsic: node-specific warnings registered beside the entry.
	using IntrinsicErrorCheckHandler = core::Action<CompilationErrorContext&>;

	// What an intrinsic's compile routine receives: a call context for a command, the intrinsic context for a pure function.
	template <int N>
	using IntrinsicCompileContext = std::conditional_t<N == 0, CompilationCallContext, IntrinsicConstContext>;

	template <int N, class Callback>
	class IntrinsicRegistryEntry : public BaseCallbackRegistryEntry<RegistryEntry, Callback>
	{
		static_assert(N == 0 || N == 1, "an intrinsic is a command (0) or a pure function (1)");
		using CallbackBase = BaseCallbackRegistryEntry<RegistryEntry, Callback>;

	public:
		IntrinsicRegistryEntry(TargetType targetType, Declaration&& declaration) : CallbackBase(targetType, std::move(declaration))
		{
			this->MarkAsIntrinsic();
		}

		// A later call replaces the handler.
		void RegisterErrorCheckHandler(IntrinsicErrorCheckHandler handler) noexcept
		{
			m_errorCheckHandler = handler;
			impl::noteErrorCheckHandler(*this);
		}
		const IntrinsicErrorCheckHandler& GetErrorCheckHandler() const noexcept { return m_errorCheckHandler; }

		bool CanAdd(const UnitContext& unit) const override { return impl::canAddIntrinsic(unit, N == 1); }
		void CheckIsValidAt(ValidityContext& context) const override
		{
			impl::checkIsValidAtIntrinsic(context, N == 1);
			if constexpr (requires { Callback::OnCheckIsValidAt(context); })
				Callback::OnCheckIsValidAt(context);
		}

	protected:
		// The declaration is produced later through GenerateDeclaration, which the derived class replaces.
		explicit IntrinsicRegistryEntry(TargetType targetType) : CallbackBase(targetType) { this->MarkAsIntrinsic(); }
		IntrinsicRegistryEntry(const IntrinsicRegistryEntry&) = default;

		// The declaration was given at construction.
		Declaration GenerateDeclaration() const override { return Declaration(); }

		void OnCompile(CompilationContext& context) const override
		{
			if constexpr (N == 0)
			{
				CompilationCallContext call(context, context.BeginCall());
				OnCompileIntrinsic(call);
			}
			else if (context.IsPinnedCall())
			{
				CompilationCallContext call(context, context.BeginCall());
				IntrinsicConstContext intrinsic(call);
				intrinsic.Execute([&] { OnCompileIntrinsic(intrinsic); });
			}
			else
			{
				// A call of its own, so that the producers the node reads are evaluated inside it.
				CallRecord call = context.BeginCall();
				// What the reader takes of the node, and where, is the reader's state of it.
				CallRecord* const reader = context.GetCallTable();
				if (reader)
					if (const auto state = reader->mCommandStates.find(&context.GetCommand()); state != reader->mCommandStates.end())
						call.mCommandStates.insert_or_assign(state->first, state->second);
				CompilationContext body(context, call);
				{
					CompilationConstCallContext constCall(body);
					IntrinsicConstContext intrinsic(constCall);
					intrinsic.Execute([&] { OnCompileIntrinsic(intrinsic); });
				}
				// The reader reads the results after the node's code (a result's
				// address is left on the stack), so the node's locals end with the
				// reader's call; released here they would be destroyed unread.
				if (reader)
					for (const SlotLocal& local : call.vReleaseList)
						reader->vReleaseList.PushBack(local);
				else
					body.ReleaseLocalList(call.vReleaseList, true);
			}
		}

		void OnCheckCustomCompileErrorsCallback(CompilationErrorContext& context) const override
		{
			if (m_errorCheckHandler)
				m_errorCheckHandler(context);
			OnCheckCustomCompileErrorsIntrinsic(context);
		}

		// Hand-written intrinsics add their own checks here.
		virtual void OnCheckCustomCompileErrorsIntrinsic(CompilationErrorContext&) const {}
		virtual void OnCompileIntrinsic(IntrinsicCompileContext<N>& context) const = 0;

	private:
		IntrinsicErrorCheckHandler m_errorCheckHandler;
	};

	// The base of a hand-written intrinsic class (Intrinsic is the class itself).
	template <int N, class Intrinsic, class Callback>
	class UserIntrinsicEntry : public IntrinsicRegistryEntry<N, Callback>
	{
	protected:
		explicit UserIntrinsicEntry(Declaration&& declaration) : UserIntrinsicEntry(TargetType::Default, std::move(declaration)) {}
		UserIntrinsicEntry(TargetType targetType, Declaration&& declaration) : IntrinsicRegistryEntry<N, Callback>(targetType, std::move(declaration)) {}
	};

	template <class Intrinsic, class Callback = void>
	class IntrinsicCommand : public UserIntrinsicEntry<0, Intrinsic, Callback>
	{
	public:
		// Default execution pins, no delegates.
		static Declaration CreateCommandDeclaration(std::u16string&& name, Declaration::Attributes&& attributes, Declaration::Returns&& returns)
		{
			return Declaration::CreateNonConst(std::move(name), std::move(attributes), std::move(returns));
		}
		static Declaration CreateCommandDeclaration(std::u16string&& name, Declaration::Inputs&& inputs, Declaration::Outputs&& outputs,
			Declaration::Attributes&& attributes, Declaration::Returns&& returns)
		{
			return Declaration(std::move(name), std::move(inputs), std::move(outputs), std::move(attributes), std::move(returns));
		}

	protected:
		using UserIntrinsicEntry<0, Intrinsic, Callback>::UserIntrinsicEntry;
	};

	template <class Intrinsic, class Callback = void>
	class IntrinsicFunction : public UserIntrinsicEntry<1, Intrinsic, Callback>
	{
	protected:
		using UserIntrinsicEntry<1, Intrinsic, Callback>::UserIntrinsicEntry;
	};

	// Any registry-entry base compiled as an intrinsic call (delegate, local
	// variable and instance-member entries of other areas).
	template <int N, class Base>
	class BaseIntrinsicRegistryEntry : public Base
	{
	protected:
		using Base::Base;

		void OnCompile(CompilationContext& context) const override
		{
			CompilationCallContext call(context, context.BeginCall());
			OnCompileIntrinsic(call);
		}
		virtual void OnCompileIntrinsic(CompilationCallContext& context) const = 0;
	};

	// "None" in a functor position of a yield entry.
	struct NoYieldFunctorT
	{
	};

	namespace impl
	{
		// The finish of a yield entry without one: the call's locals go, then output 0.
		void finishYieldDefault(CompilationCallContext& context, YieldCompileState& state);

		// The compile functors of a yield entry are stateless (empty lambdas or
		// structs): they are called through default-constructed instances.
		template <class F, class R, class... Args>
		R callYieldFunctor(Args... args)
		{
			static_assert(std::is_empty_v<F> && std::is_default_constructible_v<F>, "yield functors keep no state");
			return F{}(std::forward<Args>(args)...);
		}

		template <class Prepare, class WriteCondition, class Finish, class StaticCheck>
		constexpr YieldCallbacks makeYieldCallbacks() noexcept
		{
			YieldCallbacks callbacks;
			if constexpr (!std::is_same_v<Prepare, NoYieldFunctorT>)
				callbacks.begin = &callYieldFunctor<Prepare, void, CompilationCallContext&, YieldCompileState&>;
			if constexpr (!std::is_same_v<WriteCondition, NoYieldFunctorT>)
				callbacks.condition = &callYieldFunctor<WriteCondition, bool, CompilationCallContext&, YieldCompileState&>;
			if constexpr (!std::is_same_v<Finish, NoYieldFunctorT>)
				callbacks.end = &callYieldFunctor<Finish, void, CompilationCallContext&, YieldCompileState&>;
			else
				callbacks.end = &finishYieldDefault;
			if constexpr (!std::is_same_v<StaticCheck, NoYieldFunctorT>)
				callbacks.staticTest = &callYieldFunctor<StaticCheck, StaticYieldResult, const CompilationCallContext&>;
			return callbacks;
		}

		template <class Prepare, class WriteCondition, class Finish, class StaticCheck>
		constexpr YieldScopedCallbacks makeYieldScopedCallbacks() noexcept
		{
			YieldScopedCallbacks callbacks;
			if constexpr (!std::is_same_v<Prepare, NoYieldFunctorT>)
				callbacks.begin = &callYieldFunctor<Prepare, sys::Pointer<CompilationScopeContext>, CompilationCallContext&, YieldCompileState&>;
			if constexpr (!std::is_same_v<WriteCondition, NoYieldFunctorT>)
				callbacks.condition =
					&callYieldFunctor<WriteCondition, bool, CompilationCallContext&, CompilationScopeContext*, YieldCompileState&>;
			if constexpr (!std::is_same_v<Finish, NoYieldFunctorT>)
				callbacks.end = &callYieldFunctor<Finish, void, CompilationCallContext&, YieldCompileState&>;
			else
				callbacks.end = &finishYieldDefault;
			if constexpr (!std::is_same_v<StaticCheck, NoYieldFunctorT>)
				callbacks.staticTest = &callYieldFunctor<StaticCheck, StaticYieldResult, const CompilationCallContext&>;
			return callbacks;
		}
	}

	// A command that suspends the script until a condition holds; its pins
	// come from the declaration text typed by Signature (a function type).
	// `functor` names a functor symbol the compile functors call (empty for none).
	template <class Prepare, class WriteCondition, class Finish, class StaticCheck, class Callback, int Scoped, class Signature>
	class YieldIntrinsicRegistryEntry final : public IntrinsicRegistryEntry<0, Callback>
	{
		static_assert(Scoped == 0 || Scoped == 1);
		using Traits = impl::IntrinsicSignature<Signature>;

	public:
		explicit YieldIntrinsicRegistryEntry(sys::WStringView text, sys::StringView functor = {})
			: IntrinsicRegistryEntry<0, Callback>(TargetType::Default, Traits::MakeDeclaration(text, false)), m_functor(functor)
		{
			this->MarkCanYield(true);
		}

		sys::StringView GetFunctor() const noexcept { return m_functor; }

	protected:
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override
		{
			if (context.slot >= Traits::NUM_RETURNS)
				return AttributeStorageType::Default;
			return Traits::ReturnStorage(context);
		}

		void OnCompileIntrinsic(CompilationCallContext& context) const override
		{
			YieldCompileState state;
			state.functor = m_functor;
			if constexpr (Scoped == 0)
			{
				static constexpr YieldCallbacks s_callbacks = impl::makeYieldCallbacks<Prepare, WriteCondition, Finish, StaticCheck>();
				impl::compileYield(context, s_callbacks, state);
			}
			else
			{
				static constexpr YieldScopedCallbacks s_callbacks = impl::makeYieldScopedCallbacks<Prepare, WriteCondition, Finish, StaticCheck>();
				impl::compileYieldScoped(context, s_callbacks, state);
			}
		}

	private:
		sys::StringView m_functor;
	};
}
