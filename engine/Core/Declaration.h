#pragma once
// The named base of every declaration (components, systems, commands, nodes ...).

#include "sdk/System/StringView.h"

#include <string>
#include <utility>

namespace vl::core
{
	class BaseDeclaration
	{
	public:
		// What a declaration type carries; derived declarations override them.
		static constexpr bool HasAttributes = false;
		static constexpr bool HasReferences = false;
		static constexpr bool CanBeEmpty = false;

		BaseDeclaration() = default;
		explicit BaseDeclaration(std::u16string name) noexcept : m_name(std::move(name)) {}

		sys::WStringView GetName() const noexcept { return m_name; }

	private:
		std::u16string m_name;
	};
}
