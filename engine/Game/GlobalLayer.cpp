#include "engine/Game/GlobalLayer.h"

#include "sdk/System/Format.h"

namespace vl::game
{
	std::u16string GlobalLayer::GetDisplayName() const
	{
		return sys::format(u"{} ({})", m_name, static_cast<unsigned>(m_uid));
	}
}
