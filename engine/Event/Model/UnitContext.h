#pragma once
// The graph body being read, written, tested or placed into: the main or
// static unit of a script class, or the body of one of its methods or macros.
// Copyable; it refers to the class, unit and member it describes.

#include "engine/Core/TypeId.h"
#include "engine/Event/Model/FullScope.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::event
{
	class BaseMethod;
	class Command;
	class Declaration;
	class EvaluationContext;
	class ExecutionUnit;
	class Instance;
	class Macro;
	class Method;
	enum class Visibility : std::uint8_t;

	enum class ContextType : std::uint8_t
	{
		// The main or the static unit of a class.
		Main = 0,
		Method = 1,
		Macro = 2,
		// No unit.
		Invalid = 3,
	};

	class UnitContext
	{
	public:
		using Type = ContextType;

		// No unit: invalid, both flags clear.
		UnitContext() noexcept = default;
		// The main unit (false) or the static unit (true).
		UnitContext(const Instance& instance, bool isStatic) noexcept;
		explicit UnitContext(const Method& method) noexcept;
		explicit UnitContext(const Macro& macro) noexcept;

		// The method form for a method, the macro form for anything else.
		static UnitContext FromBaseMethod(const BaseMethod& member) noexcept;

		void Clear() noexcept { *this = UnitContext(); }
		// Reads the member's const and static flags again; nothing for main and static units.
		void Refresh() noexcept;

		// Same kind, static flag and unit.
		friend bool operator==(const UnitContext& a, const UnitContext& b) noexcept
		{
			return a.m_type == b.m_type && a.m_isStatic == b.m_isStatic && a.m_pUnit == b.m_pUnit;
		}

		ContextType GetType() const noexcept { return m_type; }
		bool IsStatic() const noexcept { return m_isStatic; }
		bool IsConst() const noexcept { return m_isConst; }
		bool IsMain() const noexcept { return m_type == ContextType::Main; }
		bool IsMethod() const noexcept { return m_type == ContextType::Method; }
		bool IsMacro() const noexcept { return m_type == ContextType::Macro; }
		bool IsBaseMethod() const noexcept { return IsMethod() || IsMacro(); }
		bool IsValid() const noexcept { return m_type != ContextType::Invalid; }

		// The class and unit of a valid context.
		const Instance& GetInstance() const noexcept { return *m_pInstance; }
		const ExecutionUnit& GetUnit() const noexcept { return *m_pUnit; }
		// Null for main and static units.
		const BaseMethod* GetBaseMethodSafe() const noexcept { return m_pMember; }
		// The member of a method or macro unit; the caller knows the kind.
		const BaseMethod& GetBaseMethod() const noexcept { return *m_pMember; }
		const Method& GetMethod() const noexcept;
		const Macro& GetMacro() const noexcept;
		// Null unless the unit is of that kind.
		const Method* GetMethodSafe() const noexcept;
		const Macro* GetMacroSafe() const noexcept;
		bool IsSameBaseMethod(const BaseMethod& member) const noexcept { return m_pMember == &member; }
		bool IsSameMethod(const Method& method) const noexcept;
		bool IsSameMacro(const Macro& macro) const noexcept;

		sys::WStringView GetInstanceName() const noexcept;
		sys::WStringView GetBlockName() const noexcept;
		core::SpecificType GetOwnerType() const noexcept;
		// Empty for main and static units.
		sys::WStringView GetMethodNameSafe() const noexcept;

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
		FullScope MakeFullScope(sys::WStringView name) const noexcept;

		// The context in which the node's pins are evaluated in this unit.
		EvaluationContext MakeEvaluationContext(const Command& command, const core::BaseContext& context) const noexcept;
		EvaluationContext MakeEvaluationContext(const Declaration& declaration, const core::BaseContext& context) const noexcept;

	private:
		const Instance* m_pInstance = nullptr;
		const ExecutionUnit* m_pUnit = nullptr;
		const BaseMethod* m_pMember = nullptr;
		ContextType m_type = ContextType::Invalid;
		bool m_isStatic = false;
		bool m_isConst = false;
	};
}
