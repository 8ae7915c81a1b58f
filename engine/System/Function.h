#pragma once
// An owning, move-only callable of three words: a data word, an invoker and
// a deleter. A plain function is kept in the data word; a callable object that
// fits one word, is trivially copyable and callable as const is kept there
// too, without a deleter; any other callable lives on the heap and the deleter
// frees it.
//
//     vl::sys::Function<void(bool)> apply = [text = std::move(text)](bool undo) { ... };
//     apply(true);

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vl::sys
{
	namespace impl
	{
		template <class Signature>
		class FunctionImpl;

		template <class R, class... Args>
		class FunctionImpl<R(Args...)>
		{
		public:
			using Invoker = R (*)(void*, Args...);
			using Deleter = void (*)(void*);
			using PlainFunction = R (*)(Args...);

			FunctionImpl() noexcept = default;
			FunctionImpl(std::nullptr_t) noexcept {}

			FunctionImpl(PlainFunction function) noexcept
			{
				if (!function)
					return;
				m_pData = reinterpret_cast<void*>(function);
				m_pInvoker = &invokeFunction;
			}

			template <class F>
				requires(!std::is_base_of_v<FunctionImpl, std::remove_cvref_t<F>> && !std::is_pointer_v<std::decay_t<F>> &&
						 !std::is_null_pointer_v<std::remove_cvref_t<F>> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
			FunctionImpl(F&& callable)
			{
				using Callable = std::decay_t<F>;
				if constexpr (fitsDataWord<Callable>())
				{
					std::memcpy(&m_pData, static_cast<const void*>(std::addressof(callable)), sizeof(Callable));
					m_pInvoker = &invokeInline<Callable>;
				}
				else
				{
					m_pData = new Callable(std::forward<F>(callable));
					m_pInvoker = &invokeHeap<Callable>;
					m_pDeleter = &deleteHeap<Callable>;
				}
			}

			FunctionImpl(FunctionImpl&& other) noexcept
				: m_pData(other.m_pData), m_pInvoker(other.m_pInvoker), m_pDeleter(other.m_pDeleter)
			{
				other.Reset();
			}

			FunctionImpl(const FunctionImpl&) = delete;
			FunctionImpl& operator=(const FunctionImpl&) = delete;

			~FunctionImpl() { DeleteData(); }

			FunctionImpl& operator=(FunctionImpl&& other) noexcept
			{
				if (this != &other)
				{
					DeleteData();
					m_pData = other.m_pData;
					m_pInvoker = other.m_pInvoker;
					m_pDeleter = other.m_pDeleter;
					other.Reset();
				}
				return *this;
			}

			bool IsValid() const noexcept { return m_pInvoker != nullptr; }
			explicit operator bool() const noexcept { return m_pInvoker != nullptr; }

			// The function must be valid.
			R Call(Args... args) const { return m_pInvoker(m_pData, std::forward<Args>(args)...); }
			R operator()(Args... args) const { return m_pInvoker(m_pData, std::forward<Args>(args)...); }

			// Calls only a valid function; an empty one yields a value-initialised result.
			R CallSafe(Args... args) const
			{
				if (m_pInvoker)
					return m_pInvoker(m_pData, std::forward<Args>(args)...);
				if constexpr (!std::is_void_v<R>)
					return R{};
			}

			void Clear() noexcept
			{
				DeleteData();
				Reset();
			}

		private:
			template <class Callable>
			static constexpr bool fitsDataWord() noexcept
			{
				// A call works on a copy of the word, so only a callable whose call
				// changes nothing in it (callable as const) may live there.
				return sizeof(Callable) <= sizeof(void*) && alignof(Callable) <= alignof(void*) &&
					std::is_trivially_copyable_v<Callable> && std::is_invocable_r_v<R, const Callable&, Args...>;
			}

			void DeleteData() noexcept
			{
				if (m_pDeleter)
					m_pDeleter(m_pData);
			}

			void Reset() noexcept
			{
				m_pData = nullptr;
				m_pInvoker = nullptr;
				m_pDeleter = nullptr;
			}

			static R invokeFunction(void* data, Args... args)
			{
				return reinterpret_cast<PlainFunction>(data)(std::forward<Args>(args)...);
			}

			template <class Callable>
			static R invokeInline(void* data, Args... args)
			{
				// The callable's bytes are the data word itself; copy them out to
				// call a properly typed object.
				alignas(Callable) unsigned char storage[sizeof(Callable)];
				std::memcpy(storage, &data, sizeof(Callable));
				return (*std::launder(reinterpret_cast<const Callable*>(storage)))(std::forward<Args>(args)...);
			}

			template <class Callable>
			static R invokeHeap(void* data, Args... args)
			{
				return (*static_cast<Callable*>(data))(std::forward<Args>(args)...);
			}

			template <class Callable>
			static void deleteHeap(void* data) noexcept
			{
				delete static_cast<Callable*>(data);
			}

			void* m_pData = nullptr;
			Invoker m_pInvoker = nullptr;
			Deleter m_pDeleter = nullptr;
		};
	}

	template <class Signature>
	class Function : public impl::FunctionImpl<Signature>
	{
	public:
		using impl::FunctionImpl<Signature>::FunctionImpl;

		// Holds no pointer into itself: the heap callable stays where it is.
		using IsTriviallyRelocatable = std::true_type;
	};
}
