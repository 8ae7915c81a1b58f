#pragma once
// The table some linked member records carry: the named callable of the
// member's code and the locals its frame holds, each with its type and kind.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/Location.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class BytecodeDeserializeStream;

	struct OptionalLocalTableEntry
	{
		core::TypeId type;
		// Kinds 0 and 1 carry a type; the others stand for the empty type.
		std::uint8_t kind = 0;
		LocalLocation local;
	};

	struct OptionalLocalTable
	{
		explicit OptionalLocalTable(BytecodeDeserializeStream& stream);

		// Registered with the symbol registry by reading it.
		CallableAddress address;
		sys::Vector<OptionalLocalTableEntry, std::uint32_t> entries;
	};

	namespace impl
	{
		// A presence byte, then the record when it is not 0; null without one.
		sys::Pointer<OptionalLocalTable> readOptionalLocalTable(BytecodeDeserializeStream& stream);

		// For members whose header already says that the record is there.
		struct LocalTablePresent
		{
		};
		sys::Pointer<OptionalLocalTable> readOptionalLocalTable(BytecodeDeserializeStream& stream, LocalTablePresent);
	}
}
