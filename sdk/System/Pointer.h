#pragma once
// Single ownership. The default deleter deletes through the virtual destructor
// (so objects made in a plug-in are freed by the engine on the same heap); an
// array type is deleted with delete[]; a custom deleter names a static
// `Delete(T*)` routine.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vl::sys
{
	template <class T, class Deleter = void>
	class Pointer
	{
	public:
		// Holds no pointer into itself.
		using IsTriviallyRelocatable = std::true_type;
		using element_type = std::remove_extent_t<T>;

		constexpr Pointer() noexcept = default;
		constexpr Pointer(std::nullptr_t) noexcept {}
		explicit Pointer(element_type* object) noexcept : m_pObject(object) {}
		Pointer(Pointer&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }

		// Takes over a pointer to a derived type.
		template <class U, class D2>
			requires(std::is_convertible_v<U*, element_type*> && !std::is_array_v<T>)
		Pointer(Pointer<U, D2>&& other) noexcept : m_pObject(other.Extract())
		{
		}

		Pointer(const Pointer&) = delete;
		Pointer& operator=(const Pointer&) = delete;

		~Pointer() { DeleteObject(); }

		Pointer& operator=(Pointer&& other) noexcept
		{
			if (this != &other)
			{
				DeleteObject();
				m_pObject = other.m_pObject;
				other.m_pObject = nullptr;
			}
			return *this;
		}

		template <class U, class D2>
			requires(std::is_convertible_v<U*, element_type*> && !std::is_array_v<T>)
		Pointer& operator=(Pointer<U, D2>&& other) noexcept
		{
			element_type* taken = other.Extract();
			DeleteObject();
			m_pObject = taken;
			return *this;
		}

		Pointer& operator=(std::nullptr_t) noexcept
		{
			Clear();
			return *this;
		}

		void Clear() noexcept
		{
			DeleteObject();
			m_pObject = nullptr;
		}

		// Gives up ownership.
		[[nodiscard]] element_type* Extract() noexcept
		{
			element_type* object = m_pObject;
			m_pObject = nullptr;
			return object;
		}

		element_type* Get() const noexcept { return m_pObject; }
		element_type* operator->() const noexcept { return m_pObject; }
		element_type& operator*() const noexcept { return *m_pObject; }
		element_type& operator[](std::size_t index) const noexcept
			requires std::is_array_v<T>
		{
			return m_pObject[index];
		}
		bool IsValid() const noexcept { return m_pObject != nullptr; }
		explicit operator bool() const noexcept { return m_pObject != nullptr; }
		// Only on lvalues: a temporary Pointer would free what it hands out.
		operator element_type*() const& noexcept { return m_pObject; }
		operator element_type*() const&& = delete;

		friend bool operator==(const Pointer& a, std::nullptr_t) noexcept { return a.m_pObject == nullptr; }

	private:
		void DeleteObject() noexcept
		{
			// Deleting an incomplete type would skip its destructor.
			static_assert(sizeof(element_type) > 0, "Pointer: the owned type must be complete where the Pointer is destroyed");
			if (!m_pObject)
				return;
			if constexpr (!std::is_void_v<Deleter>)
				Deleter::Delete(m_pObject);
			else if constexpr (std::is_array_v<T>)
				delete[] m_pObject;
			else
				delete m_pObject;
		}

		element_type* m_pObject = nullptr;
	};

	template <class T, class... Args>
	Pointer<T> makePointer(Args&&... args)
	{
		return Pointer<T>(new T(std::forward<Args>(args)...));
	}
}
