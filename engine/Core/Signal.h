#pragma once
// An ordered list of actions without duplicates, all called when the signal
// is emitted. The signal owns its array, not the targets.

#include "engine/Core/Delegate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace vl::core
{
	template <class... Args>
	class Signal
	{
	public:
		using ActionType = Action<Args...>;
		using IsTriviallyRelocatable = std::true_type;

		Signal() noexcept = default;

		Signal(const Signal& other) : m_pActions(allocate(other.m_capacity)), m_size(other.m_size), m_capacity(other.m_capacity)
		{
			copyActions(m_pActions, other.m_pActions, other.m_size);
		}

		Signal(Signal&& other) noexcept
			: m_pActions(std::exchange(other.m_pActions, nullptr)), m_size(std::exchange(other.m_size, 0u)),
			  m_capacity(std::exchange(other.m_capacity, 0u))
		{
		}

		~Signal() { std::free(m_pActions); }

		Signal& operator=(const Signal& other)
		{
			if (this == &other)
				return *this;
			if (m_capacity < other.m_capacity)
			{
				ActionType* storage = allocate(other.m_capacity);
				std::free(m_pActions);
				m_pActions = storage;
				m_capacity = other.m_capacity;
			}
			copyActions(m_pActions, other.m_pActions, other.m_size);
			m_size = other.m_size;
			return *this;
		}

		Signal& operator=(Signal&& other) noexcept
		{
			if (this == &other)
				return *this;
			if (other.m_capacity < m_capacity)
			{
				copyActions(m_pActions, other.m_pActions, other.m_size);
				m_size = other.m_size;
				std::free(other.m_pActions);
			}
			else
			{
				std::free(m_pActions);
				m_pActions = other.m_pActions;
				m_size = other.m_size;
				m_capacity = other.m_capacity;
			}
			other.m_pActions = nullptr;
			other.m_size = 0;
			other.m_capacity = 0;
			return *this;
		}

		// Appends the action unless an equal one is stored.
		void Bind(ActionType action)
		{
			if (IsConnected(action))
				return;
			if (m_size + 1 > m_capacity)
			{
				std::uint32_t capacity = 1;
				while (capacity < m_size + 1)
					capacity <<= 1;
				ActionType* storage = allocate(capacity);
				copyActions(storage, m_pActions, m_size);
				std::free(m_pActions);
				m_pActions = storage;
				m_capacity = capacity;
			}
			m_pActions[m_size++] = action;
		}
		Signal& operator+=(ActionType action)
		{
			Bind(action);
			return *this;
		}

		// Removes the first equal action; the others keep their order.
		void Unbind(ActionType action) noexcept
		{
			for (std::uint32_t i = 0; i < m_size; ++i)
				if (m_pActions[i] == action)
				{
					--m_size;
					std::memmove(static_cast<void*>(m_pActions + i), m_pActions + i + 1, (m_size - i) * sizeof(ActionType));
					return;
				}
		}
		Signal& operator-=(ActionType action) noexcept
		{
			Unbind(action);
			return *this;
		}

		bool IsConnected(ActionType action) const noexcept
		{
			for (std::uint32_t i = 0; i < m_size; ++i)
				if (m_pActions[i] == action)
					return true;
			return false;
		}

		void Clear() noexcept { m_size = 0; }
		bool IsEmpty() const noexcept { return m_size == 0; }
		std::uint32_t Size() const noexcept { return m_size; }
		const ActionType* begin() const noexcept { return m_pActions; }
		const ActionType* end() const noexcept { return m_pActions + m_size; }

		// Calls every action in order. The list must not change meanwhile; an
		// action that binds or unbinds on this signal needs EmitSafe.
		template <class... CallArgs>
		void Emit(CallArgs&&... args) const
		{
			const ActionType* actions = m_pActions;
			const std::uint32_t count = m_size;
			for (std::uint32_t i = 0; i < count; ++i)
				actions[i].invoker(actions[i].target, args...);
		}
		template <class... CallArgs>
		void operator()(CallArgs&&... args) const
		{
			Emit(std::forward<CallArgs>(args)...);
		}

		// Calls the actions of a snapshot, skipping those removed during the
		// emission; actions added meanwhile wait for the next emission.
		template <class... CallArgs>
		void EmitSafe(CallArgs&&... args) const
		{
			const std::uint32_t count = m_size;
			if (count == 0)
				return;
			// Small lists are copied to the stack; larger ones to the heap.
			constexpr std::uint32_t kInline = 8;
			ActionType inlineSnapshot[kInline];
			ActionType* snapshot = inlineSnapshot;
			ActionType* heap = nullptr;
			if (count > kInline)
				snapshot = heap = allocate(m_capacity);
			struct Release
			{
				ActionType* storage;
				~Release() { std::free(storage); }
			} release{heap};
			copyActions(snapshot, m_pActions, count);
			for (std::uint32_t i = 0; i < count; ++i)
			{
				if (m_size == 0)
					continue;
				if (FindActionHint(snapshot[i], i))
					snapshot[i].invoker(snapshot[i].target, args...);
			}
		}

	private:
		// Actions are only appended and removal shifts them down, so an action
		// that was at index `hint` is now at `hint` or below.
		bool FindActionHint(const ActionType& action, std::uint32_t hint) const noexcept
		{
			std::uint32_t index = hint < m_size ? hint : m_size - 1;
			for (;;)
			{
				if (m_pActions[index] == action)
					return true;
				if (index == 0)
					return false;
				--index;
			}
		}

		static ActionType* allocate(std::uint32_t capacity)
		{
			if (capacity == 0)
				return nullptr;
			void* storage = std::malloc(capacity * sizeof(ActionType));
			if (!storage)
				throw std::bad_alloc();
			return static_cast<ActionType*>(storage);
		}

		static void copyActions(ActionType* target, const ActionType* source, std::uint32_t count) noexcept
		{
			if (count)
				std::memcpy(static_cast<void*>(target), source, count * sizeof(ActionType));
		}

		ActionType* m_pActions = nullptr;
		std::uint32_t m_size = 0;
		std::uint32_t m_capacity = 0;
	};
}
