#pragma once
// Shared ownership through a count kept inside the object (no control block).
// Counts are plain integers: counted objects live on the engine's main thread.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vl::sys
{
	// How a type is counted and freed. The default uses a member `m_refCount`
	// of the width the type chooses; a new object starts at 0 and the first
	// SharedPtr raises it to 1. Types whose count lives elsewhere, or whose
	// validity means more than "not null", specialise it.
	template <class T>
	struct RefCounter
	{
		static void AddRef(const T* object) noexcept
		{
			if (object)
				AddRefRequired(*object);
		}
		static void AddRefRequired(const T& object) noexcept { ++const_cast<T&>(object).m_refCount; }

		static void Release(const T* object) noexcept
		{
			if (object)
				ReleaseRequired(*object);
		}
		static void ReleaseRequired(const T& object) noexcept
		{
			T& counted = const_cast<T&>(object);
			if (--counted.m_refCount == 0)
				delete &counted;
		}

		static bool IsValid(const T* object) noexcept { return object != nullptr; }
		static bool IsValidRequired(const T&) noexcept { return true; }
	};

	template <class T>
	class SharedPtr
	{
	public:
		// Holds no pointer into itself.
		using IsTriviallyRelocatable = std::true_type;
		using element_type = T;
		using Counter = RefCounter<std::remove_const_t<T>>;

		constexpr SharedPtr() noexcept = default;
		constexpr SharedPtr(std::nullptr_t) noexcept {}
		SharedPtr(T* object) noexcept : m_pObject(object) { Counter::AddRef(m_pObject); }
		SharedPtr(const SharedPtr& other) noexcept : m_pObject(other.m_pObject) { Counter::AddRef(m_pObject); }
		SharedPtr(SharedPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }

		template <class U>
			requires(std::is_convertible_v<U*, T*>)
		SharedPtr(const SharedPtr<U>& other) noexcept : SharedPtr(static_cast<T*>(other.Get()))
		{
		}
		template <class U>
			requires(std::is_convertible_v<U*, T*>)
		SharedPtr(SharedPtr<U>&& other) noexcept : m_pObject(other.Extract())
		{
		}

		~SharedPtr() { Counter::Release(m_pObject); }

		SharedPtr& operator=(const SharedPtr& other) noexcept
		{
			if (this != &other)
			{
				// Add first: the old and the new object may be the same.
				Counter::AddRef(other.m_pObject);
				T* old = m_pObject;
				m_pObject = other.m_pObject;
				Counter::Release(old);
			}
			return *this;
		}

		SharedPtr& operator=(SharedPtr&& other) noexcept
		{
			if (m_pObject != other.m_pObject)
			{
				T* old = m_pObject;
				m_pObject = other.m_pObject;
				other.m_pObject = nullptr;
				Counter::Release(old);
			}
			return *this;
		}

		SharedPtr& operator=(std::nullptr_t) noexcept
		{
			Clear();
			return *this;
		}

		void Clear() noexcept
		{
			T* old = m_pObject;
			m_pObject = nullptr;
			Counter::Release(old);
		}

		// Hands the reference to the caller, who must release it later.
		[[nodiscard]] T* Extract() noexcept
		{
			T* object = m_pObject;
			m_pObject = nullptr;
			return object;
		}

		T* Get() const noexcept { return m_pObject; }
		T* operator->() const noexcept { return m_pObject; }
		T& operator*() const noexcept { return *m_pObject; }
		operator T*() const noexcept { return m_pObject; }
		bool IsValid() const noexcept { return Counter::IsValid(m_pObject); }
		explicit operator bool() const noexcept { return m_pObject != nullptr; }

		friend bool operator==(const SharedPtr& a, const SharedPtr& b) noexcept { return a.m_pObject == b.m_pObject; }
		friend bool operator==(const SharedPtr& a, std::nullptr_t) noexcept { return a.m_pObject == nullptr; }

	private:
		T* m_pObject = nullptr;
	};

	template <class T, class... Args>
	SharedPtr<T> makeShared(Args&&... args)
	{
		return SharedPtr<T>(new T(std::forward<Args>(args)...));
	}
}
