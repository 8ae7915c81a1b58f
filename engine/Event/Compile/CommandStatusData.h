#pragma once
// The last compile status of a node, kept by the node and shown by editors.
// The compiler fills it in with its messages; until then it is an empty,
// copyable record.

namespace vl::event
{
	class CommandStatusData
	{
	public:
		friend bool operator==(const CommandStatusData&, const CommandStatusData&) = default;
	};
}
