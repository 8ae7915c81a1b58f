#pragma once
// The graph body being read, written, tested or placed into: the main or
// static unit of a script class, or the body of one of its methods or macros.
// Copyable; it refers to the class, unit and member it describes.

#include "engine/Event/Model/FullScope.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class BaseMethod;
	class ExecutionUnit;
	class Instance;
	class Macro;
	class Method;
	enum class Visibility : std::uint8_t;

	class UnitContext
	{
	public:
		enum class Type : std::uint8_t
		{
			Main = 0,
			Method = 1,
			Macro = 2,
		};

		// The main unit (false) or the static unit (true).
		UnitContext(const Instance& instance, bool isStatic) noexcept;
		explicit UnitContext(const Method& method) noexcept;
		explicit UnitContext(const Macro& macro) noexcept;

		Type GetType() const noexcept { return m_type; }
		const Instance& GetInstance() const noexcept { return *m_pInstance; }
		const ExecutionUnit& GetUnit() const noexcept { return *m_pUnit; }
		const BaseMethod* GetMember() const noexcept { return m_pMember; }
		const Method* GetMethodSafe() const noexcept;
		const Macro* GetMacro() const noexcept;
		bool IsMain() const noexcept { return m_type == Type::Main; }
		bool IsStatic() const noexcept { return m_isStatic; }
		bool IsConst() const noexcept { return m_isConst; }
		// Whether a node of these flags may be placed: const nodes anywhere,
		// others only outside const bodies; static nodes anywhere, others only
		// outside static units.
		bool IsStateCompatible(bool isConst, bool isStatic) const noexcept
		{
			return (isConst || !m_isConst) && (isStatic || !m_isStatic);
		}

		// Whether an entry of that visibility owned by `owner` is visible from
		// the unit's class: always from the owner itself, from a derived
		// class unless Private, from any other class only when `foreign` is
		// set and it is Public.
		bool BelongsToInstance(const Instance& owner, Visibility visibility, bool foreign) const noexcept;
		// Whether a node of the entry may be placed in the unit: the const
		// and static rules, then visibility, and public members of a "Game"
		// class are not offered to "Scene" classes through the foreign path.
		bool CanAdd(bool isConst, bool isStatic, const Instance& owner, Visibility visibility, bool foreign) const noexcept;

		// The unit's own scope name: the class name, or "{class}::{member}".
		std::u16string GetScope() const;
		FullScopeResult GetFullScope() const;

	private:
		const Instance* m_pInstance;
		const ExecutionUnit* m_pUnit;
		const BaseMethod* m_pMember = nullptr;
		Type m_type;
		bool m_isStatic;
		bool m_isConst = false;
	};
}
