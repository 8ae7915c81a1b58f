#pragma once
// A named group of entities that the game can respawn together, shared by
// count. Scripts and values name a set by its UID through the respawn
// accessor.

#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace vl::ecs
{
	class RespawnSet
	{
	public:
		using IsRefCountedObject = std::true_type;

		RespawnSet(std::uint32_t uid, std::u16string name) noexcept : m_uid(uid), m_name(std::move(name)) {}
		RespawnSet(const RespawnSet&) = delete;
		RespawnSet& operator=(const RespawnSet&) = delete;

		std::uint32_t GetUID() const noexcept { return m_uid; }
		sys::WStringView GetName() const noexcept { return m_name; }

	private:
		template <class>
		friend struct sys::RefCounter;

		std::uint8_t m_refCount = 0;
		std::uint32_t m_uid;
		std::u16string m_name;
	};
}
