#pragma once
// Built-in nodes from a typed signature, a declaration text, a compile action
// and (for nodes folded at compile time) a constant-folding functor:
//
//     impl::registerIntrinsicBind<int(int, int)>(
//         [](IntrinsicConstContext& context) { context.callBase.AccessAttributes(); context.callBase.Generator().WriteAddInt(); },
//         impl::MakeConstexprFunctorHelper<int, int>::MakeFunctor<int>([](int a, int b) { return a + b; }),
//         u"Builtin", u"AddInt");
//
// The signature decides the pins and the form (IntrinsicSignature.h), the
// text names them (BindDeclaration.h), the action writes the node's code and
// the functor computes its value from constant inputs. Empty lambdas and
// NoConstexprFunctor take no room in the entry.

#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Nodes/IntrinsicSignature.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vl::event
{
	// The node is never folded.
	struct NoConstexprFunctor
	{
	};

	namespace impl
	{
		// Compile error 16 with "Error try to evaluate constexpr: {}" and the exception's text.
		void reportConstexprException(ConstexprEvaluationContext& context, const std::exception& error);

		template <class R>
		void returnConstexprValue(ConstexprEvaluationContext& context, const R& value)
		{
			if constexpr (std::is_same_v<R, bool>)
				context.ReturnBool(value);
			else if constexpr (std::is_same_v<R, std::uint8_t>)
				context.ReturnByte(value);
			else if constexpr (std::is_same_v<R, std::int32_t>)
				context.ReturnInt(value);
			else if constexpr (std::is_same_v<R, float>)
				context.ReturnFloat(value);
			else
				static_assert(sizeof(R) == 0, "no typed return for this result");
		}

		// Reads the constants of attributes 0 .. n-1 as Args, calls the function
		// and returns its result; one input without a constant leaves the node unfolded.
		template <class F, class R, class... Args>
		struct ConstexprFunctor
		{
			[[no_unique_address]] F function;

			void operator()(ConstexprEvaluationContext& context) const
			{
				try
				{
					const std::optional<std::tuple<Args...>> values = context.QueryAttributeValuesAs<Args...>();
					if (!values)
						return;
					const R result = std::apply(function, *values);
					returnConstexprValue<R>(context, result);
				}
				catch (const std::exception& error)
				{
					reportConstexprException(context, error);
				}
			}
		};

		template <class... Args>
		struct MakeConstexprFunctorHelper
		{
			template <class R, class F>
			static ConstexprFunctor<F, R, std::remove_cvref_t<Args>...> MakeFunctor(F function)
			{
				return {function};
			}
		};
	}

	template <class Action, class ConstexprFunctorT, class Callback, class Signature>
	class IntrinsicBindRegistryEntry final : public IntrinsicRegistryEntry<impl::IntrinsicSignature<Signature>::FORM, Callback>
	{
		using Traits = impl::IntrinsicSignature<Signature>;
		static constexpr int N = Traits::FORM;
		using Base = IntrinsicRegistryEntry<N, Callback>;
		static constexpr bool FOLDS = !std::is_same_v<ConstexprFunctorT, NoConstexprFunctor>;

	public:
		IntrinsicBindRegistryEntry(Action action, ConstexprFunctorT functor, sys::WStringView text)
			: Base(Traits::TARGET, Traits::MakeDeclaration(text)), m_action(action), m_functor(functor)
		{
			if constexpr (FOLDS)
				this->MarkAsConstexpr();
			if constexpr (Traits::HAS_REPEAT)
				this->SetNumMinRepeatSlots(1);
			if constexpr (Traits::ALWAYS_PROMOTE)
				this->MarkAsAlwaysPromote();
		}

	protected:
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override
		{
			if constexpr (requires { Callback::QueryReturnStorageType(context); })
				return Callback::QueryReturnStorageType(context);
			else if (context.slot >= Traits::NUM_RETURNS)
				return AttributeStorageType::Default;
			else
				return Traits::ReturnStorage(context);
		}

		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override
		{
			if constexpr (FOLDS)
				m_functor(context);
		}

		void OnCompileIntrinsic(IntrinsicCompileContext<N>& context) const override
		{
			if constexpr (N == 1)
			{
				if constexpr (std::is_invocable_v<const Action&, IntrinsicConstContext&>)
					m_action(context);
				else
					m_action(context.callBase);
			}
			else if constexpr (Traits::FLOW == impl::IntrinsicFlow::Continue)
			{
				if (!context.SkipCallDueToConstexpr())
				{
					m_action(context);
					context.ReleaseLocals(PathState());
				}
				context.CallOutputSlot(0);
			}
			else if constexpr (Traits::FLOW == impl::IntrinsicFlow::None)
				m_action(context);
			else if constexpr (std::is_same_v<std::invoke_result_t<const Action&, CompilationCallContext&>, PathState>)
				context.CallOutputSlot(m_action(context), 1);
			else
				m_action(context);
		}

	private:
		[[no_unique_address]] Action m_action;
		[[no_unique_address]] ConstexprFunctorT m_functor;
	};

	namespace impl
	{
		template <class Signature, class Callback = void, class Action, class ConstexprFunctorT = NoConstexprFunctor>
		sys::SharedPtr<IntrinsicBindRegistryEntry<Action, ConstexprFunctorT, Callback, Signature>> makeIntrinsicBindEntry(Action action,
			ConstexprFunctorT functor, sys::WStringView text)
		{
			return sys::SharedPtr<IntrinsicBindRegistryEntry<Action, ConstexprFunctorT, Callback, Signature>>(
				new IntrinsicBindRegistryEntry<Action, ConstexprFunctorT, Callback, Signature>(action, functor, text));
		}

		// Files the entry in the global scope under the category; the registry
		// keeps a reference, the caller gets one to add its marks (the entry
		// outlives them also when the registry refuses a second filing).
		template <class Signature, class Callback = void, class Action, class ConstexprFunctorT>
		sys::SharedPtr<IntrinsicBindRegistryEntry<Action, ConstexprFunctorT, Callback, Signature>> registerIntrinsicBind(Action action,
			ConstexprFunctorT functor, sys::WStringView category, sys::WStringView text)
		{
			auto entry = makeIntrinsicBindEntry<Signature, Callback>(action, functor, text);
			fileIntrinsic(sys::SharedPtr<RegistryEntry>(entry), category);
			return entry;
		}
		template <class Signature, class Callback = void, class Action>
		sys::SharedPtr<IntrinsicBindRegistryEntry<Action, NoConstexprFunctor, Callback, Signature>> registerIntrinsicBind(Action action, sys::WStringView category,
			sys::WStringView text)
		{
			return registerIntrinsicBind<Signature, Callback>(action, NoConstexprFunctor{}, category, text);
		}
	}
}
