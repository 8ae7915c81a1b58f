#include "engine/Event/Bytecode/IntermediateEntryFrame.h"

#include "engine/Event/Bytecode/BytecodeLinkStream.h"

namespace vl::event
{
	const void* IntermediateEntryFrame::TryGetTargetAddress(const BytecodeLinkStream& stream) const noexcept
	{
		return stream.TryGetAddress(this);
	}
}
