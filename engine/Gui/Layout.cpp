#include "engine/Gui/Layout.h"

namespace vl::gui
{
	const SourceBrush* Layout::FindBrush(sys::WStringView name) const
	{
		const auto found = m_mBrushes.find(name);
		return found == m_mBrushes.end() ? nullptr : &found->second;
	}
}
