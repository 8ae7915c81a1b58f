#pragma once
// The base of every node type a script graph can contain: its declaration
// (pins), the flags that the compilers and the script reader consult, its
// place in the registry and an intrusive 16-bit reference count
// (vl::sys::SharedPtr shares entries).
//
// This form carries what the registered engine functions need: the node's
// fixed declaration, target and intrinsic kind, yield mode, watched slot,
// category filter and full scope. Declarations generated on demand, command
// tracking and the compile hooks join it with the script compiler.

#include "engine/Event/Declaration.h"
#include "engine/Event/FullScope.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	// The kind of node an entry makes.
	enum class TargetType : std::uint8_t
	{
		// One unnamed execution input and one unnamed execution output (unless declared otherwise).
		Default = 1,
		Trigger = 2,
		CompositeGetter = 3,
		// A pure node without execution pins.
		Const = 4,
	};

	enum class IntrinsicType : std::uint8_t
	{
		// Compiled by the entry's own compile operation.
		Intrinsic = 0,
		None = 1,
		// A native function called by compiled scripts.
		Bind = 2,
	};

	class RegistryEntry
	{
	public:
		static constexpr std::uint8_t NO_WATCHED_SLOT = 255;

		RegistryEntry(const RegistryEntry&) = delete;
		RegistryEntry& operator=(const RegistryEntry&) = delete;
		virtual ~RegistryEntry() = default;

		TargetType GetTargetType() const noexcept { return m_targetType; }
		IntrinsicType GetIntrinsicType() const noexcept { return m_intrinsicType; }
		// True for entries marked as able to suspend the script (either yield mode).
		bool CanYield() const noexcept { return m_yieldMode != 0; }
		// 1: may always yield; 2: decided per use; 0: never.
		std::uint8_t GetYieldMode() const noexcept { return m_yieldMode; }
		std::uint8_t GetWatchedAttributeSlot() const noexcept { return m_watchedAttributeSlot; }
		bool IsWatchingData() const noexcept { return m_watchingData; }

		const Declaration& GetDeclaration() const noexcept { return m_declaration; }
		sys::WStringView GetName() const noexcept { return m_declaration.GetName(); }

		// The category path; the registry sets it.
		sys::WStringView GetFilter() const noexcept { return m_filter; }
		void SetFilter(std::u16string filter) noexcept { m_filter = std::move(filter); }
		// The registry's stored scope the entry is filed under; empty before.
		const FullScope& GetFullScope() const noexcept { return m_fullScope; }
		void OnRegistered(const FullScope& scope) noexcept { m_fullScope = scope; }

		std::uint16_t NumRefs() const noexcept { return m_refCount; }

	protected:
		RegistryEntry(TargetType targetType, Declaration declaration, std::uint8_t watchedAttributeSlot, bool watchingData) noexcept
			: m_targetType(targetType), m_declaration(std::move(declaration)), m_watchedAttributeSlot(watchedAttributeSlot),
			  m_watchingData(watchingData)
		{
		}

		void MarkAsIntrinsic() noexcept { m_intrinsicType = IntrinsicType::Intrinsic; }
		void MarkAsBind() noexcept { m_intrinsicType = IntrinsicType::Bind; }
		void MarkCanYield(bool always) noexcept { m_yieldMode = always ? 1 : 2; }

	private:
		template <class>
		friend struct sys::RefCounter;

		std::u16string m_filter;
		TargetType m_targetType;
		IntrinsicType m_intrinsicType = IntrinsicType::None;
		FullScope m_fullScope{};
		std::uint16_t m_refCount = 0;
		Declaration m_declaration;
		std::uint8_t m_watchedAttributeSlot;
		bool m_watchingData;
		std::uint8_t m_yieldMode = 0;
	};
}
