#pragma once
// The context a value text is parsed in: which game object names are looked
// up in, which object owns the value (so that "SELF" may stand for it) and
// where parse errors go.

#include "engine/Core/Object.h"
#include "engine/Game/GameContext.h"
#include "engine/System/ModuleLog.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::core
{
	// Which "SELF" and predefined objects a context accepts; compared numerically.
	enum class AllowedSelfState : std::uint8_t
	{
		None = 0,
		Global = 1,
		Owner = 2,
		All = 3,
	};

	class OwnerContext
	{
	public:
		constexpr OwnerContext() noexcept = default;
		constexpr explicit OwnerContext(AllowedSelfState state) noexcept : m_state(state) {}
		OwnerContext(AllowedSelfState state, const Object& owner) noexcept : m_state(state), m_owner(owner) {}

		OwnerContext ChangeAllowSelf(AllowedSelfState state) const noexcept
		{
			OwnerContext copy = *this;
			copy.m_state = state;
			return copy;
		}

		AllowedSelfState GetState() const noexcept { return m_state; }
		const Object& GetOwner() const noexcept { return m_owner; }

		bool CanBeGlobalSelf() const noexcept { return m_state >= AllowedSelfState::Global; }
		bool CanBeAnySelf() const noexcept { return m_state >= AllowedSelfState::Owner; }
		bool CanBeSelf(SpecificType type) const;

		// Whether the owner is of `type` or its kind owns `type`'s kind, with
		// compatible sub-types.
		bool IsOfType(SpecificType type) const;
		bool HasOwnerType() const noexcept { return m_owner.IsValidType(); }
		bool CanHavePredefinedObject(const Object& object, std::uint16_t subIndex) const;

	private:
		AllowedSelfState m_state = AllowedSelfState::None;
		Object m_owner;
	};

	inline OwnerContext makeNoneSelfContext() noexcept { return OwnerContext(AllowedSelfState::None); }
	inline OwnerContext makeGlobalSelfContext() noexcept { return OwnerContext(AllowedSelfState::Global); }
	inline OwnerContext makeAllSelfContext() noexcept { return OwnerContext(AllowedSelfState::All); }
	// An owner of which only the type is known.
	inline OwnerContext makeOwnerSelfContext(SpecificType type) noexcept { return OwnerContext(AllowedSelfState::Owner, Object(type)); }

	class VariableParseContext
	{
	public:
		using ErrorCallback = sys::FunctionRef<void(sys::StringView)>;

		VariableParseContext(const game::GameContext& game, ErrorCallback onError, OwnerContext owner) noexcept
			: m_game(game), m_owner(owner), m_onError(onError)
		{
		}
		VariableParseContext(const game::GameContext& game, OwnerContext owner) noexcept : m_game(game), m_owner(owner) {}
		VariableParseContext(ErrorCallback onError, OwnerContext owner) noexcept
			: m_game(game::GameContext::GetEmpty()), m_owner(owner), m_onError(onError)
		{
		}
		explicit VariableParseContext(OwnerContext owner) noexcept : m_game(game::GameContext::GetEmpty()), m_owner(owner) {}
		VariableParseContext() noexcept : m_game(game::GameContext::GetEmpty()) {}

		// A copy with another self state; game and error callback are kept.
		VariableParseContext ChangeAllowSelf(AllowedSelfState state) const noexcept
		{
			return VariableParseContext(m_game, m_onError, m_owner.ChangeAllowSelf(state));
		}

		const game::GameContext& GetGameContext() const noexcept { return m_game; }
		const OwnerContext& GetOwnerContext() const noexcept { return m_owner; }

		// To the error callback when one is set, else to the log.
		void LogError(sys::StringView message) const;
		// Whether errors go to a callback; callers that log under a module
		// of their own ask first.
		bool HasErrorCallback() const noexcept { return static_cast<bool>(m_onError); }
		// Writes the message to the log under "CORE" at the error level.
		static void DefaultLogError(sys::StringView message);
		// Parse errors carry no log context.
		static sys::LogContext CreateLogContext(std::uint8_t) noexcept { return {}; }

	private:
		const game::GameContext& m_game;
		OwnerContext m_owner;
		ErrorCallback m_onError;
	};
}
