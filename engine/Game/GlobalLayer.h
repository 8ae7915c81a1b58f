#pragma once
// A layer of the whole project, known by a one-byte key: scene layers that
// follow it are switched together through it. The project's scene settings
// ("Scenes") own the global layers.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::game
{
	class GlobalLayer
	{
	public:
		// The name of a layer whose entry was lost; such a layer is not saved.
		static constexpr sys::WStringView MISSING_NAME = u"<MISSING>";

		GlobalLayer(std::u16string name, std::uint8_t uid) noexcept : m_name(std::move(name)), m_uid(uid) {}

		sys::WStringView GetName() const noexcept { return m_name; }
		void SetName(std::u16string name) noexcept { m_name = std::move(name); }
		std::uint8_t GetUID() const noexcept { return m_uid; }

		bool IsValid() const noexcept { return GetName() != MISSING_NAME; }
		// "NAME (UID)" with the key in decimal.
		std::u16string GetDisplayName() const;

	private:
		std::u16string m_name;
		std::uint8_t m_uid;
	};
}
