#pragma once
// Intrinsic nodes: entries whose code is written by a compile routine of
// their own instead of a native call, and whose validation answers (slots
// that are conditional or scoped, allowed wildcard types, command data,
// warnings) come from a policy type, the callback (BaseCallbackRegistryEntry.h).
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
#include "engine/Event/Binding/BaseCallbackRegistryEntry.h"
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
	}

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
