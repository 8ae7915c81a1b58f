#pragma once
// The audio area's entry of the engine context (BaseContext::audio); it
// gains the area's engine-wide objects with the audio area.

namespace vl::audio
{
	struct Context
	{
	};
}
