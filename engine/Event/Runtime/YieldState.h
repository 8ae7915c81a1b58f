#pragma once
// One suspended script frame: where it continues and its own stack. A state
// is active while its stack owns a buffer.

#include "engine/Event/Runtime/Stack.h"

#include <bitset>
#include <cstdint>

namespace vl::event
{
	struct MultiplexYieldState;
	struct ExecutionState;

	using CodeEntry = bool (*)(ExecutionState* state);

	struct YieldState
	{
		YieldState() noexcept = default;
		YieldState(const YieldState&) = delete;
		YieldState& operator=(const YieldState&) = delete;
		~YieldState();

		// Interrupts a suspended frame; an inactive state is left as is.
		void Clear() noexcept;

		CodeEntry pResume = nullptr;
		void* pThis = nullptr;
		char* pFrame = nullptr;
		MultiplexYieldState* pMultiplexState = nullptr;
		Stack stack;
		char* pEntryFrame = nullptr;
	};
	static_assert(offsetof(YieldState, stack) == 32);
	static_assert(offsetof(YieldState, pEntryFrame) == 56);

	// The frames of one runtime object, one slot per yielding entry of its class.
	class YieldStateStorage
	{
	public:
		explicit YieldStateStorage(std::uint8_t count);
		YieldStateStorage(const YieldStateStorage&) = delete;
		YieldStateStorage& operator=(const YieldStateStorage&) = delete;
		~YieldStateStorage();

		YieldState& StoreNewFrame(std::uint8_t slot, Stack&& stack);
		void RemoveNewFrame(YieldState& state);
		bool IsActive(std::uint8_t slot) const { return m_active.test(slot); }
		void Interrupt(std::uint8_t slot);
		void InterruptAll() noexcept;
		void Run(float dt);

	private:
		YieldState* m_pStates = nullptr;
		std::uint8_t m_count = 0;
		std::uint8_t m_capacity = 0;
		std::bitset<64> m_active;
	};

	// The frames of one static section, any number of slots.
	class LargeYieldStateStorage
	{
	public:
		explicit LargeYieldStateStorage(std::uint32_t count);
		LargeYieldStateStorage(const LargeYieldStateStorage&) = delete;
		LargeYieldStateStorage& operator=(const LargeYieldStateStorage&) = delete;
		~LargeYieldStateStorage();

		YieldState& StoreNewFrame(std::uint32_t slot, Stack&& stack);
		void RemoveNewFrame(YieldState& state) noexcept;
		bool IsActive(std::uint32_t slot) const noexcept;
		void Interrupt(std::uint32_t slot) noexcept;
		void InterruptAll() noexcept;
		bool IsAnyActive() const noexcept;
		void Run(float dt);

	private:
		std::uint32_t WordCount() const noexcept { return (m_count + 63) / 64; }

		YieldState* m_pStates = nullptr;
		std::uint32_t m_count = 0;
		std::uint32_t m_capacity = 0;
		std::uint64_t* m_pWords = nullptr;
		std::uint64_t m_bitCount = 0;
		// Snapshots of the bit words for Run; nested passes take further rows.
		std::uint64_t* m_pSnapshots = nullptr;
		std::uint32_t m_snapshotRows = 0;
		std::uint32_t m_runDepth = 0;
	};
}
