#pragma once
// The input part of one running game ("Input"). This form keeps the area of
// the window that mouse positions are scaled to; handlers, mapped input and
// the forwarded raw input join it with the input area.

#include "engine/Game/GameSystem.h"
#include "engine/Math/Rect.h"

namespace vl::input
{
	class GameSystem final : public game::GameSystem<GameSystem>
	{
	public:
		// "Input", without attributes.
		static Declaration GenerateDeclaration();

		void Init(const game::GameContext&) override {}
		void Start() override {}

		// The client area, in window pixels, that mouse positions are scaled to.
		void SetOrigin(const math::Rect<int>& origin) noexcept { m_origin = origin; }
		const math::Rect<int>& GetOrigin() const noexcept { return m_origin; }

	private:
		math::Rect<int> m_origin;
	};
}
