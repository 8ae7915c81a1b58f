#pragma once
// The registry entry of one bound native function: a free function, or a
// member function of a game system (found through the execution's game
// context by the class's GetSafe). The declaration text names the pins; their
// types come from the function's parameters and result.
//
//     registerEntry(GLOBAL_SCOPE, makeBindEntry<false>(&Random::Int, u"RandomInt(min, max)"), u"Application\\System");
//
// Parameters of type DeltaTimeStep are supplied by the execution and are no
// input of the node.

#include "engine/Core/NativeType.h"
#include "engine/Event/BaseBindRegistryEntry.h"
#include "engine/Event/BindDeclaration.h"
#include "engine/Event/DeltaTimeStep.h"
#include "engine/Game/GameContext.h"
#include "sdk/System/Exception.h"
#include "sdk/System/SharedPtr.h"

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

		template <class T>
		BindTypeEntry makeBindTypeEntry() noexcept
		{
			// A parameter written through (non-const reference) must be connected by reference.
			constexpr bool reference = std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>;
			return BindTypeEntry{core::typeIdOf<std::remove_cvref_t<T>>(), false, reference, true};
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
	}

	template <class Fn, bool Pure>
	class BytecodeBindEntry final : public BaseBindRegistryEntry
	{
		using Traits = impl::FunctionTraits<Fn>;
		using Result = typename Traits::Result;
		using Owner = typename Traits::Owner;

	public:
		BytecodeBindEntry(Fn function, sys::WStringView text, SourceDefinition&& source)
			: BaseBindRegistryEntry(Pure ? TargetType::Const : TargetType::Default, NO_WATCHED_SLOT, false, std::move(source),
				  MakeDeclaration(text)),
			  m_function(function)
		{
			MarkAsBind();
		}

		core::Variable Invoke(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs) const override
		{
			return InvokeWith(state, inputs, static_cast<typename Traits::Parameters*>(nullptr));
		}

	private:
		static Declaration MakeDeclaration(sys::WStringView text)
		{
			return MakeDeclarationWith(text, static_cast<typename Traits::Parameters*>(nullptr));
		}

		template <class... Args>
		static Declaration MakeDeclarationWith(sys::WStringView text, std::tuple<Args...>*)
		{
			std::array<BindTypeEntry, impl::countInputs<Args...>()> types;
			[[maybe_unused]] std::size_t next = 0;
			(impl::appendBindTypeEntry<Args>(types.data(), next), ...);
			if constexpr (std::is_void_v<Result>)
				return impl::makeBindDeclaration(text, {}, {types.data(), std::uint8_t(types.size())}, {}, Pure);
			else
			{
				const ReturnBindTypeEntry result{core::typeIdOf<std::remove_cvref_t<Result>>(), std::is_reference_v<Result>};
				return impl::makeBindDeclaration(text, {}, {types.data(), std::uint8_t(types.size())}, {&result, 1}, Pure);
			}
		}

		template <class Arg>
		decltype(auto) Argument(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs,
			std::uint8_t index) const
		{
			using Value = std::remove_cvref_t<Arg>;
			if constexpr (impl::isSuppliedParameter<Arg>)
				return DeltaTimeStep{state.deltaTime};
			else
				return *static_cast<const Value*>(GetInput(inputs, index).GetData());
		}

		template <class... Args>
		core::Variable InvokeWith(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs,
			std::tuple<Args...>*) const
		{
			static constexpr auto indices = impl::inputIndices<Args...>();
			return InvokeIndexed<Args...>(state, inputs, std::index_sequence_for<Args...>(), indices);
		}

		template <class... Args, std::size_t... K>
		core::Variable InvokeIndexed(const BindCallState& state, sys::ArrayView<const core::ConstVariableView, std::uint8_t> inputs,
			std::index_sequence<K...>, const std::array<std::uint8_t, sizeof...(Args) + 1>& indices) const
		{
			// Functions without inputs read nothing.
			(void)inputs;
			// Arguments are read before the call, each as its parameter's type.
			std::tuple<std::remove_cvref_t<Args>...> arguments{Argument<Args>(state, inputs, indices[K])...};
			auto call = [&]() -> decltype(auto)
			{
				if constexpr (std::is_void_v<Owner>)
					return m_function(std::get<K>(arguments)...);
				else
				{
					Owner* owner = std::remove_const_t<Owner>::GetSafe(state.context);
					if (!owner)
						impl::throwNoGameSystem(GetName());
					return std::invoke(m_function, *owner, std::get<K>(arguments)...);
				}
			};
			if constexpr (std::is_void_v<Result>)
			{
				call();
				return core::Variable();
			}
			else
				return core::Variable::FromValue(call());
		}

		Fn m_function;
	};

	// A new entry for the function, for registerEntry.
	// Pure: a node without execution pins.
	template <bool Pure, class Fn>
	sys::SharedPtr<RegistryEntry> makeBindEntry(Fn function, sys::WStringView text)
	{
		return sys::SharedPtr<RegistryEntry>(new BytecodeBindEntry<Fn, Pure>(function, text, recordSourceDefinition()));
	}
}
