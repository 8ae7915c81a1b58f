#pragma once
// A push button: drawn with the style layout's brushes named by its three
// elements (normal, hovered, pressed), tinted with its colour. A completed
// click emits onClick. Labels, icons and the mouse handling join it with the
// GUI widgets.

#include "engine/Gfx/Color.h"
#include "engine/Gui/Widget.h"

#include <string>

namespace vl::gui
{
	class BaseButton : public Widget
	{
	public:
		explicit BaseButton(const Metrics& metrics) noexcept : Widget(metrics) {}

		void SetColor(const gfx::Color8& color) noexcept { m_color = color; }
		const gfx::Color8& GetColor() const noexcept { return m_color; }

		void SetElement(std::u16string&& element) noexcept { m_element = std::move(element); }
		void SetHoverElement(std::u16string&& element) noexcept { m_hoverElement = std::move(element); }
		void SetDownElement(std::u16string&& element) noexcept { m_downElement = std::move(element); }
		const std::u16string& GetElement() const noexcept { return m_element; }
		const std::u16string& GetHoverElement() const noexcept { return m_hoverElement; }
		const std::u16string& GetDownElement() const noexcept { return m_downElement; }

	private:
		gfx::Color8 m_color{255, 255, 255, 255};
		std::u16string m_element;
		std::u16string m_hoverElement;
		std::u16string m_downElement;
	};
}
