#pragma once
// The registry entry of one bound native function: a free function, or a
// member function of a game or player system (found through the execution's
// game context by the class's GetSafe). The declaration text names the pins;
// their types come from the function's parameters and result.
//
//     registerEntry(GLOBAL_SCOPE, makeBindEntry<false>(&Random::Int, u"RandomInt(min, max)"), u"Application\\System");
//
// Parameters of type DeltaTimeStep are supplied by the execution and are no
// input of the node. Wide string views stand for script strings: parameters
// read them, results (views, std::u16string) become strings, and a result
// that is a generator of views is run to its end during the call and its
// elements copied, in order, into a string array.
//
// A function that makes its script wait returns a YieldReturn; its entry
// (makeYieldBindEntry, with the types of the outputs it writes) stores the
// returned operation in the caller's yield slot instead of returning a value.

#include "engine/Core/NativeType.h"
#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/BindDeclaration.h"
#include "engine/Event/DeltaTimeStep.h"
#include "engine/Event/YieldReturn.h"
#include "engine/Game/GameContext.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Generator.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vl::event
{
	namespace impl
	{
		// A parameter that the execution supplies instead of a node input.
		template <class T>
		inline constexpr bool isSuppliedParameter = std::is_same_v<std::remove_cvref_t<T>, DeltaTimeStep>;

		// The script value that holds a native parameter or result.
		template <class T>
		struct ScriptValue
		{
			using Type = T;
		};
		template <>
		struct ScriptValue<sys::WStringView>
		{
			using Type = core::String;
		};
		template <>
		struct ScriptValue<std::u16string>
		{
			using Type = core::String;
		};
		template <>
		struct ScriptValue<sys::Generator<sys::WStringView>>
		{
			using Type = sys::Vector<core::String, std::uint32_t>;
		};
		template <class T>
		using ScriptValueOf = typename ScriptValue<std::remove_cvref_t<T>>::Type;

		// The result as a script value.
		template <class R>
		core::Variable toScriptValue(R&& result)
		{
			using Native = std::remove_cvref_t<R>;
			if constexpr (std::is_same_v<Native, sys::Generator<sys::WStringView>>)
			{
				sys::Vector<core::String, std::uint32_t> texts;
				for (const sys::WStringView text : result)
					texts.EmplaceBack(text);
				return core::Variable::FromValue(std::move(texts));
			}
			else if constexpr (std::is_same_v<Native, sys::WStringView> || std::is_same_v<Native, std::u16string>)
				return core::Variable::FromValue(core::String(sys::WStringView(result)));
			else
				return core::Variable::FromValue(std::forward<R>(result));
		}

		template <class T>
		BindTypeEntry makeBindTypeEntry() noexcept
		{
			// A parameter written through (non-const reference) must be connected by reference.
			constexpr bool reference = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
			return BindTypeEntry{core::typeIdOf<ScriptValueOf<T>>(), false, reference, true};
		}

		// Appends the entry of a parameter that is a node input.
		template <class T>
		void appendBindTypeEntry(BindTypeEntry* types, std::size_t& next) noexcept
		{
			if constexpr (!isSuppliedParameter<T>)
				types[next++] = makeBindTypeEntry<T>();
		}

		template <class... Args>
		constexpr std::size_t countInputs() noexcept
		{
			return (std::size_t(0) + ... + (isSuppliedParameter<Args> ? 0u : 1u));
		}

		// The node input that parameter k reads (the inputs skip supplied parameters).
		template <class... Args>
		constexpr std::array<std::uint8_t, sizeof...(Args) + 1> inputIndices() noexcept
		{
			std::array<std::uint8_t, sizeof...(Args) + 1> indices{};
			constexpr bool supplied[] = {isSuppliedParameter<Args>..., false};
			std::uint8_t next = 0;
			for (std::size_t k = 0; k < sizeof...(Args); ++k)
				indices[k] = supplied[k] ? 0 : next++;
			return indices;
		}

		template <class Fn>
		struct FunctionTraits;

		template <class R, bool NoExcept, class... Args>
		struct FunctionTraits<R (*)(Args...) noexcept(NoExcept)>
		{
			using Result = R;
			using Owner = void;
			using Parameters = std::tuple<Args...>;
		};
		template <class R, class C, bool NoExcept, class... Args>
		struct FunctionTraits<R (C::*)(Args...) noexcept(NoExcept)>
		{
			using Result = R;
			using Owner = C;
			using Parameters = std::tuple<Args...>;
		};
		template <class R, class C, bool NoExcept, class... Args>
		struct FunctionTraits<R (C::*)(Args...) const noexcept(NoExcept)>
		{
			using Result = R;
			using Owner = const C;
			using Parameters = std::tuple<Args...>;
		};

		[[noreturn]] void throwNoGameSystem(sys::WStringView node);
		[[noreturn]] void throwNoYieldSlot(sys::WStringView node);

		// The native signature as the declaration's type entries.
		template <class... Args>
		struct BindInputTypes
		{
			BindInputTypes() noexcept
			{
				[[maybe_unused]] std::size_t next = 0;
				(appendBindTypeEntry<Args>(types.data(), next), ...);
			}
			sys::ArrayView<const BindTypeEntry, std::uint8_t> View() const noexcept { return {types.data(), std::uint8_t(types.size())}; }

			std::array<BindTypeEntry, countInputs<Args...>()> types;
		};
	}

	// What the entries of bound functions share: reading the node's inputs
	// as the function's parameters and calling it on its owner.
	template <class Fn>
	class BindInvoker : public BaseBindRegistryEntry
	{
	protected:
		using Traits = impl::FunctionTraits<Fn>;
		using Result = typename Traits::Result;
		using Owner = typename Traits::Owner;

		BindInvoker(Fn function, TargetType targetType, SourceDefinition&& source, Declaration&& declaration)
			: BaseBindRegistryEntry(targetType, NO_WATCHED_SLOT, false, std::move(source), std::move(declaration)), m_function(function)
		{
			MarkAsBind();
		}

		template <class... Args>
		static impl::BindInputTypes<Args...> InputTypes(std::tuple<Args...>*)
		{
			return {};
		}

		// Calls the function with the inputs; returns what it returns.
		decltype(auto) Call(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const
		{
			return CallWith(state, inputs, static_cast<typename Traits::Parameters*>(nullptr));
		}

	private:
		template <class Arg>
		decltype(auto) Argument(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs,
			std::uint8_t index) const
		{
			using Value = std::remove_cvref_t<Arg>;
			if constexpr (impl::isSuppliedParameter<Arg>)
				return DeltaTimeStep{state.deltaTime};
			else
			{
				const auto& value = *static_cast<const impl::ScriptValueOf<Arg>*>(GetInput(inputs, index).GetData());
				if constexpr (std::is_same_v<Value, sys::WStringView>)
					return value.ToView();
				else
					return value;
			}
		}

		template <class... Args>
		decltype(auto) CallWith(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs,
			std::tuple<Args...>*) const
		{
			static constexpr auto indices = impl::inputIndices<Args...>();
			return CallIndexed<Args...>(state, inputs, std::index_sequence_for<Args...>(), indices);
		}

		template <class... Args, std::size_t... K>
		decltype(auto) CallIndexed(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs,
			std::index_sequence<K...>, const std::array<std::uint8_t, sizeof...(Args) + 1>& indices) const
		{
			// Functions without inputs read nothing.
			(void)inputs;
			// Arguments are read before the call, each as its parameter's type
			// (a string view looks into the input's string).
			std::tuple<std::remove_cvref_t<Args>...> arguments{Argument<Args>(state, inputs, indices[K])...};
			if constexpr (std::is_void_v<Owner>)
				return m_function(std::get<K>(arguments)...);
			else
			{
				Owner* owner = std::remove_const_t<Owner>::GetSafe(state.context);
				if (!owner)
					impl::throwNoGameSystem(GetName());
				return std::invoke(m_function, *owner, std::get<K>(arguments)...);
			}
		}

		Fn m_function;
	};

	template <class Fn, bool Pure>
	class BytecodeBindEntry final : public BindInvoker<Fn>
	{
		using Base = BindInvoker<Fn>;
		using typename Base::Result;
		using typename Base::Traits;

	public:
		BytecodeBindEntry(Fn function, sys::WStringView text, SourceDefinition&& source)
			: Base(function, Pure ? TargetType::Const : TargetType::Default, std::move(source), MakeDeclaration(text))
		{
		}

		core::Variable Invoke(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const override
		{
			if constexpr (std::is_void_v<Result>)
			{
				this->Call(state, inputs);
				return core::Variable();
			}
			else
				return impl::toScriptValue(this->Call(state, inputs));
		}

	private:
		static Declaration MakeDeclaration(sys::WStringView text)
		{
			const auto inputs = Base::InputTypes(static_cast<typename Traits::Parameters*>(nullptr));
			if constexpr (std::is_void_v<Result>)
				return impl::makeBindDeclaration(text, {}, inputs.View(), {}, Pure);
			else
			{
				const ReturnBindTypeEntry result{core::typeIdOf<impl::ScriptValueOf<Result>>(), std::is_reference_v<Result>};
				return impl::makeBindDeclaration(text, {}, inputs.View(), {&result, 1}, Pure);
			}
		}
	};

	// The entry of a function that makes its script wait: it returns a
	// YieldReturn, and Outputs are the types of the outputs that the returned
	// operation writes when it finishes. A call stores the operation in the
	// state's yield slot (replacing an earlier one) and has no value.
	template <class Fn, class... Outputs>
	class BytecodeYieldBindEntry final : public BindInvoker<Fn>
	{
		using Base = BindInvoker<Fn>;
		using typename Base::Result;
		using typename Base::Traits;
		static_assert(std::is_same_v<Result, YieldReturn>, "a waiting function returns a YieldReturn");

	public:
		BytecodeYieldBindEntry(Fn function, sys::WStringView text, SourceDefinition&& source)
			: Base(function, TargetType::Default, std::move(source), MakeDeclaration(text))
		{
			this->MarkCanYield(true);
		}

		core::Variable Invoke(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const override
		{
			if (!state.yieldSlot)
				impl::throwNoYieldSlot(this->GetName());
			*state.yieldSlot = this->Call(state, inputs);
			return core::Variable();
		}

	private:
		static Declaration MakeDeclaration(sys::WStringView text)
		{
			const auto inputs = Base::InputTypes(static_cast<typename Traits::Parameters*>(nullptr));
			const ReturnBindTypeEntry outputs[] = {ReturnBindTypeEntry{core::typeIdOf<Outputs>(), false}..., {}};
			return impl::makeBindDeclaration(text, {}, inputs.View(), {outputs, std::uint8_t(sizeof...(Outputs))}, false);
		}
	};

	// A new entry for the function, for registerEntry.
	// Pure: a node without execution pins.
	template <bool Pure, class Fn>
	sys::SharedPtr<RegistryEntry> makeBindEntry(Fn function, sys::WStringView text)
	{
		return sys::SharedPtr<RegistryEntry>(new BytecodeBindEntry<Fn, Pure>(function, text, recordSourceDefinition()));
	}

	// A new entry for a function that returns a YieldReturn, for registerEntry.
	template <class... Outputs, class Fn>
	sys::SharedPtr<RegistryEntry> makeYieldBindEntry(Fn function, sys::WStringView text)
	{
		return sys::SharedPtr<RegistryEntry>(new BytecodeYieldBindEntry<Fn, Outputs...>(function, text, recordSourceDefinition()));
	}
}
