#pragma once
// Vector-backed map and set for the many small tables of the engine (a handful
// of components, attributes, pins or extensions), kept in insertion order.

#include "sdk/System/Vector.h"

#include <utility>

namespace vl::sys
{
	template <class K, class V, SizeType S>
	class SmallMap
	{
	public:
		using Entry = std::pair<K, V>;

		// Linear search by key equality; the value or null.
		template <class Key>
		V* Find(const Key& key) noexcept
		{
			for (Entry& entry : m_vEntries)
				if (entry.first == key)
					return &entry.second;
			return nullptr;
		}
		template <class Key>
		const V* Find(const Key& key) const noexcept { return const_cast<SmallMap*>(this)->Find(key); }
		template <class Key>
		bool Contains(const Key& key) const noexcept { return Find(key) != nullptr; }

		// Appends without looking for the key.
		template <class Key, class Value>
		V& Emplace(Key&& key, Value&& value)
		{
			return m_vEntries.EmplaceBack(std::forward<Key>(key), std::forward<Value>(value)).second;
		}

		// Replaces the value of an existing key or appends the pair.
		template <class Key, class Value>
		V& Set(Key&& key, Value&& value)
		{
			if (V* existing = Find(key))
			{
				*existing = std::forward<Value>(value);
				return *existing;
			}
			return Emplace(std::forward<Key>(key), std::forward<Value>(value));
		}

		template <class Key>
		bool Erase(const Key& key)
		{
			for (S i = 0; i < m_vEntries.Size(); ++i)
				if (m_vEntries[i].first == key)
				{
					m_vEntries.Erase(i);
					return true;
				}
			return false;
		}

		void Clear() noexcept { m_vEntries.Clear(); }
		void Reserve(S count) { m_vEntries.Reserve(count); }
		S Size() const noexcept { return m_vEntries.Size(); }
		bool IsEmpty() const noexcept { return m_vEntries.IsEmpty(); }
		Entry* begin() noexcept { return m_vEntries.begin(); }
		Entry* end() noexcept { return m_vEntries.end(); }
		const Entry* begin() const noexcept { return m_vEntries.begin(); }
		const Entry* end() const noexcept { return m_vEntries.end(); }
		const Vector<Entry, S>& Entries() const noexcept { return m_vEntries; }

		friend bool operator==(const SmallMap&, const SmallMap&) = default;

	private:
		Vector<Entry, S> m_vEntries;
	};

	template <class T, SizeType S>
	class SmallSet
	{
	public:
		template <class U>
		bool Contains(const U& value) const noexcept { return m_vElements.Contains(value); }

		// Adds the value unless it is already there; true when added.
		template <class U>
		bool Insert(U&& value)
		{
			if (Contains(value))
				return false;
			m_vElements.EmplaceBack(std::forward<U>(value));
			return true;
		}

		template <class U>
		bool Erase(const U& value)
		{
			if (const T* found = m_vElements.Find(value))
			{
				m_vElements.Erase(found);
				return true;
			}
			return false;
		}

		void Clear() noexcept { m_vElements.Clear(); }
		S Size() const noexcept { return m_vElements.Size(); }
		bool IsEmpty() const noexcept { return m_vElements.IsEmpty(); }
		const T* begin() const noexcept { return m_vElements.begin(); }
		const T* end() const noexcept { return m_vElements.end(); }
		const Vector<T, S>& Elements() const noexcept { return m_vElements; }

		friend bool operator==(const SmallSet&, const SmallSet&) = default;

	private:
		Vector<T, S> m_vElements;
	};
}
