#include "engine/Api/GraphicAPI.h"

namespace vl
{
	GraphicAPI getUsedAPI() noexcept
	{
		return GraphicAPI::DX11;
	}
}
