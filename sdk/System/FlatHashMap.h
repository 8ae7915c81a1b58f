#pragma once
// Hash tables with integer keys for the engine's hot lookups (entity UIDs to
// records and components): one flat array of slots, open addressing with
// linear probing in Robin Hood order and no per-entry allocation. An erase
// moves the following entries of its run back (no tombstones), so lookups
// never slow down with churn. Values are small and trivially copyable
// (pointers, counts).
//
// Any value of the key type is a valid key. Inserting, erasing and growing
// invalidate pointers to values and iterators.

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vl::sys
{
	template <class Key, class Value>
	class FlatHashMap
	{
		static_assert(std::is_integral_v<Key>, "keys are integers");
		static_assert(std::is_trivially_copyable_v<Value>, "values are moved as bytes when the table grows");

	public:
		struct Slot
		{
			Key key;
			// 0 for a free slot, else the distance from the key's home slot plus one.
			std::uint32_t distance;
			Value value;

			bool IsUsed() const noexcept { return distance != 0; }
		};

		class Iterator
		{
		public:
			Iterator(const Slot* slot, const Slot* end) noexcept : m_pSlot(slot), m_pEnd(end) { SkipFree(); }
			const Slot& operator*() const noexcept { return *m_pSlot; }
			const Slot* operator->() const noexcept { return m_pSlot; }
			Iterator& operator++() noexcept
			{
				++m_pSlot;
				SkipFree();
				return *this;
			}
			bool operator==(const Iterator& other) const noexcept { return m_pSlot == other.m_pSlot; }

		private:
			void SkipFree() noexcept
			{
				while (m_pSlot != m_pEnd && !m_pSlot->IsUsed())
					++m_pSlot;
			}

			const Slot* m_pSlot;
			const Slot* m_pEnd;
		};

		FlatHashMap() noexcept = default;
		FlatHashMap(const FlatHashMap&) = default;
		FlatHashMap& operator=(const FlatHashMap&) = default;
		// A moved-from table is empty.
		FlatHashMap(FlatHashMap&& other) noexcept
			: m_vSlots(std::move(other.m_vSlots)), m_size(std::exchange(other.m_size, 0)), m_indexBits(std::exchange(other.m_indexBits, 0))
		{
			other.m_vSlots.clear();
		}
		FlatHashMap& operator=(FlatHashMap&& other) noexcept
		{
			if (this != &other)
			{
				m_vSlots = std::move(other.m_vSlots);
				other.m_vSlots.clear();
				m_size = std::exchange(other.m_size, 0);
				m_indexBits = std::exchange(other.m_indexBits, 0);
			}
			return *this;
		}

		std::uint32_t Size() const noexcept { return m_size; }
		bool IsEmpty() const noexcept { return m_size == 0; }

		Iterator begin() const noexcept { return Iterator(m_vSlots.data(), m_vSlots.data() + m_vSlots.size()); }
		Iterator end() const noexcept { return Iterator(m_vSlots.data() + m_vSlots.size(), m_vSlots.data() + m_vSlots.size()); }

		Value* Find(Key key) noexcept
		{
			const std::uint32_t index = Locate(key);
			return index == NOT_FOUND ? nullptr : &m_vSlots[index].value;
		}
		const Value* Find(Key key) const noexcept { return const_cast<FlatHashMap*>(this)->Find(key); }
		bool Contains(Key key) const noexcept { return Locate(key) != NOT_FOUND; }

		// Inserts when the key is absent; false (and nothing changed) when present.
		bool Insert(Key key, Value value)
		{
			if (Locate(key) != NOT_FOUND)
				return false;
			Place(key, value);
			return true;
		}

		void InsertOrAssign(Key key, Value value)
		{
			if (const std::uint32_t index = Locate(key); index != NOT_FOUND)
				m_vSlots[index].value = value;
			else
				Place(key, value);
		}

		// The value of the key, made value-initialised when absent.
		Value& operator[](Key key)
		{
			if (const std::uint32_t index = Locate(key); index != NOT_FOUND)
				return m_vSlots[index].value;
			return m_vSlots[Place(key, Value())].value;
		}

		bool Erase(Key key) noexcept
		{
			std::uint32_t hole = Locate(key);
			if (hole == NOT_FOUND)
				return false;
			// The rest of the run moves back one slot, up to a free slot or
			// an entry that sits in its home slot (nothing behind it can
			// belong before it).
			const std::uint32_t mask = Mask();
			for (std::uint32_t next = (hole + 1) & mask; m_vSlots[next].distance > 1; next = (next + 1) & mask)
			{
				m_vSlots[hole] = m_vSlots[next];
				--m_vSlots[hole].distance;
				hole = next;
			}
			m_vSlots[hole].distance = 0;
			--m_size;
			return true;
		}

		// Room for `count` entries without growing.
		void Reserve(std::size_t count)
		{
			if (count > Limit(m_vSlots.size()))
				Rehash(CapacityFor(count));
		}

		// Empties the table; its room stays.
		void Clear() noexcept
		{
			if (m_size == 0)
				return;
			for (Slot& slot : m_vSlots)
				slot.distance = 0;
			m_size = 0;
		}

	private:
		static constexpr std::uint32_t NOT_FOUND = 0xFFFFFFFFu;
		static constexpr std::size_t MIN_CAPACITY = 16;

		// At most three quarters of the slots are used.
		static std::size_t Limit(std::size_t capacity) noexcept { return capacity - capacity / 4; }
		static std::size_t CapacityFor(std::size_t count) noexcept
		{
			std::size_t capacity = MIN_CAPACITY;
			while (Limit(capacity) < count)
				capacity *= 2;
			return capacity;
		}

		std::uint32_t Mask() const noexcept { return static_cast<std::uint32_t>(m_vSlots.size() - 1); }

		// The key's bits above the table's index width are folded into the
		// index with XOR. Runs of consecutive keys (UIDs are handed out in
		// runs) land in consecutive slots, so that walking entities in UID
		// order walks the table in order instead of missing the cache on
		// every key; keys that differ only in high bits are still spread.
		std::uint32_t HomeOf(Key key) const noexcept
		{
			auto bits = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Key>>(key));
			std::uint64_t folded = bits;
			while ((bits >>= m_indexBits) != 0)
				folded ^= bits;
			return static_cast<std::uint32_t>(folded) & Mask();
		}

		// Robin Hood order: along a run, entries sit no closer to their home
		// than the entries before them to theirs. A search stops at the first
		// entry nearer its home than the searched key would be: the key is
		// not stored beyond it.
		std::uint32_t Locate(Key key) const noexcept
		{
			if (m_size == 0)
				return NOT_FOUND;
			const std::uint32_t mask = Mask();
			std::uint32_t distance = 1;
			for (std::uint32_t index = HomeOf(key);; index = (index + 1) & mask, ++distance)
			{
				const Slot& slot = m_vSlots[index];
				if (slot.distance < distance)
					return NOT_FOUND;
				if (slot.key == key)
					return index;
			}
		}

		// Stores an absent key; returns its slot. An entry farther from its
		// home takes over a slot from entries nearer theirs, which move on.
		std::uint32_t Place(Key key, Value value)
		{
			if (m_size + 1 > Limit(m_vSlots.size()))
				Rehash(m_vSlots.empty() ? MIN_CAPACITY : m_vSlots.size() * 2);
			++m_size;
			return PlaceInto(Slot{key, 1, value});
		}

		std::uint32_t PlaceInto(Slot placing) noexcept
		{
			const std::uint32_t mask = Mask();
			std::uint32_t placed = NOT_FOUND;
			for (std::uint32_t index = HomeOf(placing.key);; index = (index + 1) & mask, ++placing.distance)
			{
				Slot& slot = m_vSlots[index];
				if (!slot.IsUsed())
				{
					slot = placing;
					return placed == NOT_FOUND ? index : placed;
				}
				if (slot.distance < placing.distance)
				{
					std::swap(slot, placing);
					if (placed == NOT_FOUND)
						placed = index;
				}
			}
		}

		void Rehash(std::size_t capacity)
		{
			std::vector<Slot> previous(capacity, Slot{Key(), 0, Value()});
			previous.swap(m_vSlots);
			m_indexBits = std::countr_zero(capacity);
			for (Slot slot : previous)
				if (slot.IsUsed())
				{
					slot.distance = 1;
					PlaceInto(slot);
				}
		}

		std::vector<Slot> m_vSlots;
		std::uint32_t m_size = 0;
		int m_indexBits = 0;
	};

	// A set of integers on the same table.
	template <class Key>
	class FlatHashSet
	{
	public:
		std::uint32_t Size() const noexcept { return m_map.Size(); }
		bool IsEmpty() const noexcept { return m_map.IsEmpty(); }
		bool Contains(Key key) const noexcept { return m_map.Contains(key); }
		bool Insert(Key key) { return m_map.Insert(key, true); }
		bool Erase(Key key) noexcept { return m_map.Erase(key); }
		void Reserve(std::size_t count) { m_map.Reserve(count); }
		void Clear() noexcept { m_map.Clear(); }

		// Calls the function with every key, in no particular order.
		template <class Function>
		void ForEach(Function function) const
		{
			for (const auto& slot : m_map)
				function(slot.key);
		}

	private:
		FlatHashMap<Key, bool> m_map;
	};
}
