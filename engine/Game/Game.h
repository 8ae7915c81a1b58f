#pragma once
// A loaded project. So far only what the core's object registry hands to the
// object accessors: the project's name.

#include "sdk/System/StringView.h"

#include <string>
#include <utility>

namespace vl::game
{
	class Game
	{
	public:
		explicit Game(std::u16string name) : m_name(std::move(name)) {}
		Game(const Game&) = delete;
		Game& operator=(const Game&) = delete;

		sys::WStringView GetName() const noexcept { return m_name; }

	private:
		std::u16string m_name;
	};
}
