#include "engine/Event/Runtime/YieldState.h"

#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeException.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace vl::event
{
	namespace
	{
		YieldState* allocateYieldStates(std::uint32_t count)
		{
			if (!count)
				return nullptr;
			YieldState* states = static_cast<YieldState*>(::operator new(sizeof(YieldState) * count));
			for (std::uint32_t i = 0; i < count; i++)
				new (states + i) YieldState();
			return states;
		}

		void destroyYieldStates(YieldState* states, std::uint32_t count) noexcept
		{
			if (!states)
				return;
			for (std::uint32_t i = count; i-- > 0;)
				states[i].~YieldState();
			::operator delete(states);
		}

		// Resumes one slot; a failed frame was logged and freed by Resume.
		void resumeYieldSlot(YieldState& state, float dt)
		{
			try
			{
				g_interpreter.Resume(state, dt);
			}
			catch (const RuntimeException&)
			{
			}
		}
	}

	YieldState::~YieldState()
	{
		Clear();
	}

	void YieldState::Clear() noexcept
	{
		if (stack)
			g_interpreter.Interrupt(*this);
	}

	YieldStateStorage::YieldStateStorage(std::uint8_t count) :
		m_pStates(allocateYieldStates(count)), m_count(count), m_capacity(count)
	{
	}

	YieldStateStorage::~YieldStateStorage()
	{
		destroyYieldStates(m_pStates, m_count);
	}

	YieldState& YieldStateStorage::StoreNewFrame(std::uint8_t slot, Stack&& stack)
	{
		m_active.set(slot);
		m_pStates[slot].stack = std::move(stack);
		return m_pStates[slot];
	}

	void YieldStateStorage::RemoveNewFrame(YieldState& state)
	{
		m_active.reset(static_cast<std::size_t>(&state - m_pStates));
	}

	void YieldStateStorage::Interrupt(std::uint8_t slot)
	{
		if (m_active.test(slot))
		{
			m_pStates[slot].Clear();
			m_active.reset(slot);
		}
	}

	void YieldStateStorage::InterruptAll() noexcept
	{
		for (std::uint32_t slot = 0; slot < m_count; slot++)
			if (m_active[slot])
			{
				m_pStates[slot].Clear();
				m_active[slot] = false;
			}
	}

	void YieldStateStorage::Run(float dt)
	{
		std::uint64_t snapshot = m_active.to_ullong();
		while (snapshot)
		{
			const unsigned slot = static_cast<unsigned>(std::countr_zero(snapshot));
			snapshot &= snapshot - 1;
			if (!m_active[slot])
				continue;
			YieldState& state = m_pStates[slot];
			resumeYieldSlot(state, dt);
			if (!state.stack)
				m_active[slot] = false;
		}
	}

	LargeYieldStateStorage::LargeYieldStateStorage(std::uint32_t count) :
		m_pStates(allocateYieldStates(count)), m_count(count), m_capacity(count), m_bitCount(count)
	{
		if (WordCount())
			m_pWords = new std::uint64_t[WordCount()]();
	}

	LargeYieldStateStorage::~LargeYieldStateStorage()
	{
		delete[] m_pWords;
		delete[] m_pSnapshots;
		destroyYieldStates(m_pStates, m_count);
	}

	YieldState& LargeYieldStateStorage::StoreNewFrame(std::uint32_t slot, Stack&& stack)
	{
		m_pWords[slot / 64] |= std::uint64_t(1) << (slot % 64);
		m_pStates[slot].stack = std::move(stack);
		return m_pStates[slot];
	}

	void LargeYieldStateStorage::RemoveNewFrame(YieldState& state) noexcept
	{
		const std::uint32_t slot = static_cast<std::uint32_t>(&state - m_pStates);
		m_pWords[slot / 64] &= ~(std::uint64_t(1) << (slot % 64));
	}

	bool LargeYieldStateStorage::IsActive(std::uint32_t slot) const noexcept
	{
		return slot < m_count && (m_pWords[slot / 64] >> (slot % 64)) & 1;
	}

	void LargeYieldStateStorage::Interrupt(std::uint32_t slot) noexcept
	{
		if (IsActive(slot))
		{
			m_pStates[slot].Clear();
			m_pWords[slot / 64] &= ~(std::uint64_t(1) << (slot % 64));
		}
	}

	void LargeYieldStateStorage::InterruptAll() noexcept
	{
		for (std::uint32_t word = 0; word < WordCount(); word++)
			while (m_pWords[word])
			{
				const std::uint32_t bit = static_cast<std::uint32_t>(std::countr_zero(m_pWords[word]));
				m_pStates[word * 64 + bit].Clear();
				m_pWords[word] &= ~(std::uint64_t(1) << bit);
			}
	}

	bool LargeYieldStateStorage::IsAnyActive() const noexcept
	{
		return std::any_of(m_pWords, m_pWords + WordCount(), [](std::uint64_t word) { return word != 0; });
	}

	void LargeYieldStateStorage::Run(float dt)
	{
		if (!IsAnyActive())
			return;
		const std::uint32_t words = WordCount();
		// Each nesting level of passes over this storage has its own row.
		if (m_runDepth >= m_snapshotRows)
		{
			const std::uint32_t rows = m_snapshotRows ? m_snapshotRows * 2 : 1;
			std::uint64_t* grown = new std::uint64_t[std::size_t(rows) * words];
			if (m_pSnapshots)
				std::memcpy(grown, m_pSnapshots, sizeof(std::uint64_t) * m_snapshotRows * words);
			delete[] m_pSnapshots;
			m_pSnapshots = grown;
			m_snapshotRows = rows;
		}
		const std::size_t row = std::size_t(m_runDepth) * words;
		std::memcpy(m_pSnapshots + row, m_pWords, sizeof(std::uint64_t) * words);
		m_runDepth++;
		struct DepthGuard
		{
			std::uint32_t& depth;
			~DepthGuard() { depth--; }
		} guard{m_runDepth};
		for (std::uint32_t word = 0; word < words; word++)
		{
			// Read through the row index: a nested pass may have moved the rows.
			while (m_pSnapshots[row + word])
			{
				std::uint64_t& snapshot = m_pSnapshots[row + word];
				const std::uint32_t bit = static_cast<std::uint32_t>(std::countr_zero(snapshot));
				snapshot &= snapshot - 1;
				const std::uint64_t mask = std::uint64_t(1) << bit;
				if (!(m_pWords[word] & mask))
					continue;
				YieldState& state = m_pStates[word * 64 + bit];
				resumeYieldSlot(state, dt);
				if (!state.stack)
					m_pWords[word] &= ~mask;
			}
		}
	}
}
