#pragma once
// The running script's remaining delta time (seconds) at the point of a call.
// A bound function that takes one gets it from the execution; it is no input
// of the node.

namespace vl::event
{
	struct DeltaTimeStep
	{
		float value = 0.0f;

		operator float() const noexcept { return value; }
	};
}
