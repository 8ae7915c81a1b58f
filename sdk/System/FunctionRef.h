#pragma once
// A non-owning reference to a callable, for callbacks that do not outlive the
// call they are passed to: an object pointer and an invoker, no allocation.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vl::sys
{
	template <class Signature>
	class FunctionRef;

	template <class R, class... Args>
	class FunctionRef<R(Args...)>
	{
	public:
		using Invoker = R (*)(void*, Args...);

		constexpr FunctionRef() noexcept = default;
		constexpr FunctionRef(std::nullptr_t) noexcept {}

		// References a callable object; it must outlive this reference.
		template <class F>
			requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
		FunctionRef(F&& callable) noexcept
		{
			using Callable = std::remove_reference_t<F>;
			if constexpr (std::is_pointer_v<std::decay_t<F>> && std::is_function_v<std::remove_pointer_t<std::decay_t<F>>>)
			{
				// A plain function pointer is kept by value.
				if (!callable)
					return;
				m_pObject = reinterpret_cast<void*>(callable);
				m_pInvoker = [](void* object, Args... args) -> R
				{
					return std::invoke(reinterpret_cast<std::decay_t<F>>(object), std::forward<Args>(args)...);
				};
			}
			else
			{
				m_pObject = const_cast<void*>(static_cast<const void*>(std::addressof(callable)));
				m_pInvoker = [](void* object, Args... args) -> R
				{
					return std::invoke(*static_cast<Callable*>(object), std::forward<Args>(args)...);
				};
			}
		}

		// References a member function of an object.
		template <auto Method, class C>
		static FunctionRef Bind(C* object) noexcept
		{
			FunctionRef ref;
			ref.m_pObject = const_cast<void*>(static_cast<const void*>(object));
			ref.m_pInvoker = [](void* target, Args... args) -> R
			{
				return std::invoke(Method, static_cast<C*>(target), std::forward<Args>(args)...);
			};
			return ref;
		}

		R Call(Args... args) const { return m_pInvoker(m_pObject, std::forward<Args>(args)...); }
		R operator()(Args... args) const { return m_pInvoker(m_pObject, std::forward<Args>(args)...); }

		// Calls when bound; otherwise returns a value-initialised result.
		R CallSafe(Args... args) const
		{
			if (m_pInvoker)
				return m_pInvoker(m_pObject, std::forward<Args>(args)...);
			if constexpr (!std::is_void_v<R>)
				return R{};
		}

		bool IsValid() const noexcept { return m_pInvoker != nullptr; }
		explicit operator bool() const noexcept { return m_pInvoker != nullptr; }
		void Clear() noexcept
		{
			m_pObject = nullptr;
			m_pInvoker = nullptr;
		}

		friend bool operator==(const FunctionRef& a, const FunctionRef& b) noexcept
		{
			return a.m_pObject == b.m_pObject && a.m_pInvoker == b.m_pInvoker;
		}

	private:
		void* m_pObject = nullptr;
		Invoker m_pInvoker = nullptr;
	};
}
