#pragma once
// Hash map and set with text keys for the indexes that hold one entry per
// asset, file or symbol (up to hundreds of thousands of keys). Open
// addressing with linear probing: the slots lie in one array and the keys
// (length, then characters) in a few large blocks, so an insertion allocates
// nothing but an occasional key block, and a lookup reads one slot line plus,
// when the stored hash matches, the key. A slot is a 32-bit hash and a 32-bit
// key reference before the value (8 bytes in a set), so that the slot array
// of a large table stays within few pages. The node tables of HashMap.h read
// a bucket, a node and a heap string per step instead, which stops fitting the
// caches at that size.
//
// Values move when the table grows or an entry is erased: keep no pointer to a
// value across an insertion or an erasure. Keys are compared exactly.

#include "sdk/System/StringView.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vl::sys
{
	// A key with its hash, made once for a key that is prefetched and then
	// looked up, or used in more than one table of the same kind.
	template <class CharT>
	struct HashedText
	{
		explicit HashedText(BaseStringView<CharT> key) noexcept : text(key), hash(fold(hashText(key))) {}

		BaseStringView<CharT> text;
		std::uint32_t hash;

	private:
		static constexpr std::uint32_t fold(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash ^ (hash >> 32)); }
	};

	template <class CharT, class V>
	class TextHashMap
	{
	public:
		using View = BaseStringView<CharT>;
		using Key = HashedText<CharT>;

		TextHashMap() noexcept = default;
		TextHashMap(const TextHashMap& other)
		{
			Reserve(other.m_size);
			for (const Slot& slot : other.m_vSlots)
				if (slot.key != NoKey)
					TryEmplace(other.keyOf(slot.key), slot.value);
		}
		TextHashMap& operator=(const TextHashMap& other)
		{
			if (this != &other)
			{
				TextHashMap copy(other);
				swap(copy);
			}
			return *this;
		}
		TextHashMap(TextHashMap&& other) noexcept { swap(other); }
		TextHashMap& operator=(TextHashMap&& other) noexcept
		{
			TextHashMap moved(std::move(other));
			swap(moved);
			return *this;
		}

		std::size_t Size() const noexcept { return m_size; }
		bool IsEmpty() const noexcept { return m_size == 0; }

		// Room for `count` entries in all, so that filling the table up to
		// there moves no slot.
		void Reserve(std::size_t count)
		{
			const std::size_t capacity = capacityFor(count);
			if (capacity > m_vSlots.size())
				rehash(capacity);
		}

		// Starts loading the key's slot, so that a later lookup of the key
		// finds it in the cache; the work between hides the memory latency.
		void Prefetch(const Key& key) const noexcept
		{
			if (!m_vSlots.empty())
				__builtin_prefetch(&m_vSlots[homeOf(key.hash)]);
		}

		V* Find(const Key& key) noexcept
		{
			if (m_size == 0)
				return nullptr;
			const std::size_t index = findIndex(key);
			return index != NotFound ? &m_vSlots[index].value : nullptr;
		}
		const V* Find(const Key& key) const noexcept { return const_cast<TextHashMap*>(this)->Find(key); }
		V* Find(View key) noexcept { return Find(Key(key)); }
		const V* Find(View key) const noexcept { return Find(Key(key)); }
		bool Contains(const Key& key) const noexcept { return Find(key) != nullptr; }
		bool Contains(View key) const noexcept { return Find(Key(key)) != nullptr; }

		// The key's value and false when the key is present (`args` unused);
		// otherwise the value made from `args` and true.
		template <class... Args>
		std::pair<V*, bool> TryEmplace(const Key& key, Args&&... args)
		{
			if (m_size > 0)
				if (const std::size_t found = findIndex(key); found != NotFound)
					return {&m_vSlots[found].value, false};
			if (capacityFor(m_size + 1) > m_vSlots.size())
				rehash(capacityFor(m_size + 1));

			std::size_t index = homeOf(key.hash);
			while (m_vSlots[index].key != NoKey)
				index = (index + 1) & (m_vSlots.size() - 1);
			Slot& slot = m_vSlots[index];
			const std::uint32_t stored = storeKey(key.text);
			try
			{
				slot.value = V(std::forward<Args>(args)...);
			}
			catch (...)
			{
				unstoreLastKey(key.text.Size());
				throw;
			}
			slot.hash = key.hash;
			slot.key = stored;
			++m_size;
			return {&slot.value, true};
		}
		template <class... Args>
		std::pair<V*, bool> TryEmplace(View key, Args&&... args)
		{
			return TryEmplace(Key(key), std::forward<Args>(args)...);
		}

		// False when the key has no entry.
		bool Erase(const Key& key)
		{
			if (m_size == 0)
				return false;
			std::size_t hole = findIndex(key);
			if (hole == NotFound)
				return false;
			m_garbage += PrefixChars + keyOf(m_vSlots[hole].key).Size();
			// Backward shift: each entry after the hole whose home does not lie
			// between the hole and itself moves into the hole, so that no probe
			// sequence breaks and no tombstone is left.
			const std::size_t mask = m_vSlots.size() - 1;
			for (std::size_t next = (hole + 1) & mask; m_vSlots[next].key != NoKey; next = (next + 1) & mask)
			{
				const std::size_t home = homeOf(m_vSlots[next].hash);
				const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
				if (stays)
					continue;
				m_vSlots[hole] = std::move(m_vSlots[next]);
				hole = next;
			}
			m_vSlots[hole] = Slot();
			--m_size;
			// The characters of erased keys stay in their blocks until they are
			// the larger part of what the blocks hold.
			if (m_garbage > MinGarbage && m_garbage * 2 > m_stored)
				compact();
			return true;
		}
		bool Erase(View key) { return Erase(Key(key)); }

		void Clear() noexcept
		{
			for (Slot& slot : m_vSlots)
				slot = Slot();
			m_vKeyBlocks.clear();
			m_size = 0;
			m_stored = 0;
			m_garbage = 0;
		}

	private:
		// A key reference: the key block in the high bits, the key's start in
		// the block in the low bits. All bits set marks an empty slot.
		static constexpr std::uint32_t NoKey = std::numeric_limits<std::uint32_t>::max();
		static constexpr unsigned StartBits = 16;
		static constexpr std::size_t KeyBlockChars = std::size_t(1) << StartBits;
		static constexpr std::size_t MaxKeyBlocks = (std::size_t(1) << (32 - StartBits)) - 1;
		// The key's length precedes its characters, in as many characters as a 32-bit count takes.
		static constexpr std::size_t PrefixChars = (sizeof(std::uint32_t) + sizeof(CharT) - 1) / sizeof(CharT);
		static constexpr std::size_t NotFound = std::numeric_limits<std::size_t>::max();
		static constexpr std::size_t MinCapacity = 16;
		static constexpr std::size_t MinGarbage = 4096;

		struct Slot
		{
			std::uint32_t hash = 0;
			std::uint32_t key = NoKey;
			[[no_unique_address]] V value{};
		};

		// Keys are appended to the last block; a block is never moved, so
		// growing the table copies no characters. A key starts within the
		// first KeyBlockChars of its block; a longer key gets a block sized
		// for it.
		struct KeyBlock
		{
			std::unique_ptr<CharT[]> chars;
			std::size_t used = 0;
			std::size_t capacity = 0;
		};

		// At most half the slots are used, so that a probe ends after a few slots.
		static std::size_t capacityFor(std::size_t count) noexcept
		{
			std::size_t capacity = MinCapacity;
			while (capacity < count * 2)
				capacity *= 2;
			return capacity;
		}

		// The top bits of the hash times 2^32 / golden ratio: every bit of the
		// hash shapes the slot, not only its low bits.
		std::size_t homeOf(std::uint32_t hash) const noexcept { return static_cast<std::size_t>((hash * 0x9E3779B9u) >> m_shift); }

		static View keyIn(const std::vector<KeyBlock>& blocks, std::uint32_t key) noexcept
		{
			const CharT* stored = blocks[key >> StartBits].chars.get() + (key & (KeyBlockChars - 1));
			std::uint32_t length = 0;
			std::memcpy(&length, stored, sizeof(length));
			return View(stored + PrefixChars, length);
		}
		View keyOf(std::uint32_t key) const noexcept { return keyIn(m_vKeyBlocks, key); }

		std::size_t findIndex(const Key& key) const noexcept
		{
			const std::size_t mask = m_vSlots.size() - 1;
			for (std::size_t index = homeOf(key.hash);; index = (index + 1) & mask)
			{
				const Slot& slot = m_vSlots[index];
				if (slot.key == NoKey)
					return NotFound;
				if (slot.hash == key.hash && keyOf(slot.key) == key.text)
					return index;
			}
		}

		std::uint32_t storeKey(View key)
		{
			if (key.Size() > std::numeric_limits<std::uint32_t>::max() - PrefixChars)
				throw std::length_error("A key of a text hash table is longer than 4 Gi characters.");
			const std::size_t needed = PrefixChars + key.Size();
			if (m_vKeyBlocks.empty() || m_vKeyBlocks.back().used >= KeyBlockChars ||
				m_vKeyBlocks.back().capacity - m_vKeyBlocks.back().used < needed)
			{
				if (m_vKeyBlocks.size() == MaxKeyBlocks)
					throw std::length_error("The keys of a text hash table fill all its key blocks.");
				// The unused end of the block it leaves counts as dead characters.
				if (!m_vKeyBlocks.empty())
				{
					m_garbage += m_vKeyBlocks.back().capacity - m_vKeyBlocks.back().used;
					m_stored += m_vKeyBlocks.back().capacity - m_vKeyBlocks.back().used;
					m_vKeyBlocks.back().used = m_vKeyBlocks.back().capacity;
				}
				const std::size_t capacity = needed > KeyBlockChars ? needed : KeyBlockChars;
				m_vKeyBlocks.push_back(KeyBlock{std::make_unique_for_overwrite<CharT[]>(capacity), 0, capacity});
			}
			KeyBlock& block = m_vKeyBlocks.back();
			CharT* stored = block.chars.get() + block.used;
			const auto length = static_cast<std::uint32_t>(key.Size());
			std::memcpy(stored, &length, sizeof(length));
			std::char_traits<CharT>::copy(stored + PrefixChars, key.Data(), key.Size());
			const auto reference = static_cast<std::uint32_t>(((m_vKeyBlocks.size() - 1) << StartBits) | block.used);
			block.used += needed;
			m_stored += needed;
			return reference;
		}

		// Takes back the key that `storeKey` stored last.
		void unstoreLastKey(std::size_t length) noexcept
		{
			m_vKeyBlocks.back().used -= PrefixChars + length;
			m_stored -= PrefixChars + length;
		}

		void rehash(std::size_t capacity)
		{
			if (capacity > (std::size_t(1) << 32))
				throw std::length_error("A text hash table cannot hold more than 2 Gi keys.");
			std::vector<Slot> slots(capacity);
			unsigned bits = 0;
			while ((std::size_t(1) << bits) < capacity)
				++bits;
			const unsigned shift = 32 - bits;
			for (Slot& slot : m_vSlots)
			{
				if (slot.key == NoKey)
					continue;
				std::size_t index = static_cast<std::size_t>((slot.hash * 0x9E3779B9u) >> shift);
				while (slots[index].key != NoKey)
					index = (index + 1) & (capacity - 1);
				slots[index] = std::move(slot);
			}
			m_vSlots.swap(slots);
			m_shift = shift;
		}

		// Stores the live keys anew and frees the old blocks. Without memory
		// for the new blocks the old ones stay as they are.
		void compact() noexcept
		{
			std::vector<KeyBlock> blocks;
			blocks.swap(m_vKeyBlocks);
			const std::size_t stored = m_stored;
			const std::size_t garbage = m_garbage;
			m_stored = 0;
			m_garbage = 0;
			try
			{
				std::vector<std::uint32_t> keys;
				keys.reserve(m_size);
				for (const Slot& slot : m_vSlots)
					if (slot.key != NoKey)
						keys.push_back(storeKey(keyIn(blocks, slot.key)));
				std::size_t next = 0;
				for (Slot& slot : m_vSlots)
					if (slot.key != NoKey)
						slot.key = keys[next++];
			}
			catch (...)
			{
				m_vKeyBlocks.swap(blocks);
				m_stored = stored;
				m_garbage = garbage;
			}
		}

		void swap(TextHashMap& other) noexcept
		{
			m_vSlots.swap(other.m_vSlots);
			m_vKeyBlocks.swap(other.m_vKeyBlocks);
			std::swap(m_size, other.m_size);
			std::swap(m_stored, other.m_stored);
			std::swap(m_garbage, other.m_garbage);
			std::swap(m_shift, other.m_shift);
		}

		std::vector<Slot> m_vSlots;
		std::vector<KeyBlock> m_vKeyBlocks;
		std::size_t m_size = 0;
		// Characters in the key blocks, and of those the ones of erased keys.
		std::size_t m_stored = 0;
		std::size_t m_garbage = 0;
		unsigned m_shift = 32;
	};

	namespace impl
	{
		struct NoMappedValue
		{
		};
	}

	template <class CharT>
	class TextHashSet
	{
	public:
		using View = BaseStringView<CharT>;
		using Key = HashedText<CharT>;

		std::size_t Size() const noexcept { return m_map.Size(); }
		bool IsEmpty() const noexcept { return m_map.IsEmpty(); }
		void Reserve(std::size_t count) { m_map.Reserve(count); }
		void Prefetch(const Key& key) const noexcept { m_map.Prefetch(key); }
		bool Contains(const Key& key) const noexcept { return m_map.Contains(key); }
		bool Contains(View key) const noexcept { return m_map.Contains(key); }
		// False when the key was present.
		bool Insert(const Key& key) { return m_map.TryEmplace(key).second; }
		bool Insert(View key) { return m_map.TryEmplace(key).second; }
		bool Erase(const Key& key) { return m_map.Erase(key); }
		bool Erase(View key) { return m_map.Erase(key); }
		void Clear() noexcept { m_map.Clear(); }

	private:
		TextHashMap<CharT, impl::NoMappedValue> m_map;
	};
}
