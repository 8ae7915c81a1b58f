#pragma once
// The style layout that widgets draw with: named brushes cut from one
// texture. Colours, cursors, fonts and the layout files join it with the GUI
// area.

#include "engine/Math/Rect.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::gfx
{
	class Texture;
}

namespace vl::gui
{
	// A piece of the layout's texture: the source rectangle and the border
	// that stays unscaled (both in texture pixels), and whether the centre is drawn.
	class SourceBrush
	{
	public:
		SourceBrush(const math::Rect<int>& source, const math::Rect<int>& border, bool drawCenter) noexcept
			: m_source(source), m_border(border), m_drawCenter(drawCenter)
		{
		}

		const math::Rect<int>& GetSource() const noexcept { return m_source; }
		const math::Rect<int>& GetBorder() const noexcept { return m_border; }
		bool DrawsCenter() const noexcept { return m_drawCenter; }

	private:
		math::Rect<int> m_source;
		math::Rect<int> m_border;
		bool m_drawCenter;
	};

	class Layout
	{
	public:
		Layout() noexcept = default;
		Layout(const Layout&) = delete;
		Layout& operator=(const Layout&) = delete;

		// The texture the brushes are cut from; not owned, may be null.
		void SetLayout(const gfx::Texture* texture) noexcept { m_pTexture = texture; }
		const gfx::Texture* GetTexture() const noexcept { return m_pTexture; }

		// A name already present keeps its first brush.
		void AddBrush(std::u16string&& name, const SourceBrush& brush) { m_mBrushes.try_emplace(std::move(name), brush); }
		// Null when the layout has no brush of that name.
		const SourceBrush* FindBrush(sys::WStringView name) const;
		std::size_t GetBrushCount() const noexcept { return m_mBrushes.size(); }

	private:
		const gfx::Texture* m_pTexture = nullptr;
		sys::HashMap<std::u16string, SourceBrush> m_mBrushes;
	};
}
