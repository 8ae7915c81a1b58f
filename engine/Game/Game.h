#pragma once
// A loaded project: its name and one instance of every registered game
// extension, kept in the order of the extensions' type indices so that the
// extension of type index i stands at position i once every creation pass
// has added its extensions.

#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::game
{
	class BaseGameExtention;

	class Game
	{
	public:
		using Extentions = sys::Vector<sys::Pointer<BaseGameExtention>, std::uint8_t>;

		explicit Game(std::u16string name) noexcept;
		Game(const Game&) = delete;
		Game& operator=(const Game&) = delete;
		// Calls OnUnload on every extension in list order, then destroys them
		// from the last to the first.
		~Game();

		sys::WStringView GetName() const noexcept { return m_name; }

		// Takes the extensions over: each gets its game order (the number of
		// extensions the game held before it), then the whole list is sorted
		// by type index.
		void AddExtentions(Extentions extentions);
		sys::ArrayView<const sys::Pointer<BaseGameExtention>, std::uint8_t> GetExtentions() const noexcept { return m_vExtentions; }

	private:
		Extentions m_vExtentions;
		std::u16string m_name;
	};
}
