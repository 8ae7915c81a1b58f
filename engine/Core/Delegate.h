#pragma once
// Single-target callbacks of two words: a target and an invoker. A delegate
// owns nothing; whoever binds an object unbinds it before the object dies.
//
//     Delegate<bool, int> d(&freeFunction);
//     Action<int> a = bind<&Widget::OnResize>(this);
//     Action<> b = [this] { Refresh(); };          // one-word lambda

#include <cassert>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace vl::core
{
	template <class R, class... Args>
	struct Delegate
	{
		using Invoker = R (*)(void*, Args...);
		using Function = R (*)(Args...);
		using IsTriviallyRelocatable = std::true_type;

		void* target = nullptr;
		Invoker invoker = nullptr;

		constexpr Delegate() noexcept = default;
		constexpr Delegate(std::nullptr_t) noexcept {}
		Delegate(Function function) noexcept
		{
			if (function)
			{
				target = reinterpret_cast<void*>(function);
				invoker = &invokeFunction;
			}
		}

		// A callable whose whole state is one word (a lambda capturing only
		// `this`, or nothing): the state is kept in `target`.
		template <class F>
			requires(!std::is_pointer_v<std::remove_cvref_t<F>> && !std::is_base_of_v<Delegate, std::remove_cvref_t<F>> &&
					 std::is_trivially_copyable_v<std::remove_cvref_t<F>> && sizeof(std::remove_cvref_t<F>) <= sizeof(void*) &&
					 std::is_invocable_r_v<R, const std::remove_cvref_t<F>&, Args...>)
		Delegate(F&& callable) noexcept
		{
			using Callable = std::remove_cvref_t<F>;
			// An empty callable (a lambda without captures) has no state to keep.
			if constexpr (!std::is_empty_v<Callable>)
				std::memcpy(&target, &callable, sizeof(Callable));
			invoker = &invokeCallable<Callable>;
		}

		// Binds a member function, fixed at compile time, to an object.
		template <auto Method, class C>
		static Delegate Bind(C* object) noexcept
		{
			Delegate result;
			result.target = const_cast<void*>(static_cast<const void*>(object));
			result.invoker = &invokeMember<C, Method>;
			return result;
		}

		R operator()(Args... args) const { return invoker(target, std::forward<Args>(args)...); }

		R CallSafe(Args... args) const
		{
			if (invoker)
				return invoker(target, std::forward<Args>(args)...);
			if constexpr (!std::is_void_v<R>)
				return R{};
		}

		bool IsValid() const noexcept { return invoker != nullptr; }
		explicit operator bool() const noexcept { return invoker != nullptr; }

		void Clear() noexcept
		{
			target = nullptr;
			invoker = nullptr;
		}

		void BindUnique(const Delegate& other) noexcept
		{
			assert(!IsValid() || *this == other);
			target = other.target;
			invoker = other.invoker;
		}
		Delegate& operator|=(const Delegate& other) noexcept
		{
			BindUnique(other);
			return *this;
		}

		void Unbind(const Delegate& other) noexcept
		{
			assert(other == *this);
			(void)other;
			Clear();
		}
		Delegate& operator-=(const Delegate& other) noexcept
		{
			Unbind(other);
			return *this;
		}

		friend bool operator==(const Delegate& a, const Delegate& b) noexcept { return a.target == b.target && a.invoker == b.invoker; }

		// Orders by the stored bytes (target first), as unsigned bytes from the
		// lowest address: a raw byte comparison, not a numeric one.
		friend bool operator<(const Delegate& a, const Delegate& b) noexcept
		{
			unsigned char left[2 * sizeof(void*)];
			unsigned char right[2 * sizeof(void*)];
			std::memcpy(left, &a.target, sizeof(void*));
			std::memcpy(left + sizeof(void*), &a.invoker, sizeof(void*));
			std::memcpy(right, &b.target, sizeof(void*));
			std::memcpy(right + sizeof(void*), &b.invoker, sizeof(void*));
			return std::memcmp(left, right, sizeof(left)) < 0;
		}

	private:
		static R invokeFunction(void* target, Args... args)
		{
			return reinterpret_cast<Function>(target)(std::forward<Args>(args)...);
		}

		template <class Callable>
		static R invokeCallable(void* target, Args... args)
		{
			alignas(Callable) unsigned char storage[sizeof(Callable)];
			std::memcpy(storage, &target, sizeof(Callable));
			return (*std::launder(reinterpret_cast<const Callable*>(storage)))(std::forward<Args>(args)...);
		}

		template <class C, auto Method>
		static R invokeMember(void* target, Args... args)
		{
			return std::invoke(Method, static_cast<C*>(target), std::forward<Args>(args)...);
		}
	};

	template <class... Args>
	struct Action : Delegate<void, Args...>
	{
		using Base = Delegate<void, Args...>;

		constexpr Action() noexcept = default;
		constexpr Action(std::nullptr_t) noexcept {}
		Action(void (*function)(Args...)) noexcept : Base(function) {}
		Action(const Base& other) noexcept : Base(other) {}
		template <class F>
			requires(!std::is_pointer_v<std::remove_cvref_t<F>> && !std::is_base_of_v<Base, std::remove_cvref_t<F>> &&
					 std::is_constructible_v<Base, F &&>)
		Action(F&& callable) noexcept : Base(std::forward<F>(callable))
		{
		}

		template <auto Method, class C>
		static Action Bind(C* object) noexcept
		{
			return Action(Base::template Bind<Method>(object));
		}
	};

	namespace impl
	{
		// The result of bind<&C::Method>(object): converts to any delegate or
		// action whose signature the member can be called with.
		template <auto Method, class C>
		struct BoundMember
		{
			C* object;

			template <class R, class... Args>
			operator Delegate<R, Args...>() const noexcept
			{
				return Delegate<R, Args...>::template Bind<Method>(object);
			}
			template <class... Args>
			operator Action<Args...>() const noexcept
			{
				return Action<Args...>::template Bind<Method>(object);
			}
		};
	}

	template <auto Method, class C>
	impl::BoundMember<Method, C> bind(C* object) noexcept
	{
		return {object};
	}

	// The instances of the engine's own signals and callbacks are compiled
	// once, in the engine library (Delegate.cpp), and shared with every
	// plug-in; these declarations keep other units from compiling their own.
	extern template struct Delegate<void>;
	extern template struct Delegate<void, bool>;
	extern template struct Delegate<void, int>;
	extern template struct Delegate<void, unsigned int, unsigned char>;
	extern template struct Delegate<void, float>;
	extern template struct Delegate<unsigned int>;
	extern template struct Delegate<bool>;
	extern template struct Action<>;
	extern template struct Action<bool>;
	extern template struct Action<int>;
	extern template struct Action<unsigned int, unsigned char>;
	extern template struct Action<float>;
}
