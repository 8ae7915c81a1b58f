#include "engine/Event/Runtime/OptionalLocalTable.h"

#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeStream.h"

namespace vl::event
{
	OptionalLocalTable::OptionalLocalTable(BytecodeDeserializeStream& stream) : address(stream)
	{
		// Entries are read one by one: a count beyond the data fails on the
		// first missing entry instead of reserving room for it.
		const std::uint32_t count = stream.Read<std::uint32_t>();
		for (std::uint32_t i = 0; i < count; i++)
		{
			OptionalLocalTableEntry entry;
			entry.kind = stream.Read<std::uint8_t>();
			if (entry.kind == 0 || entry.kind == 1)
				entry.type = core::VariableBinaryIO::TypeIdFromFileBinary(stream);
			entry.local = LocalLocation::Deserialize(stream);
			entries.EmplaceBack(entry);
		}
	}

	namespace impl
	{
		sys::Pointer<OptionalLocalTable> readOptionalLocalTable(BytecodeDeserializeStream& stream)
		{
			if (stream.Read<std::uint8_t>() == 0)
				return nullptr;
			return readOptionalLocalTable(stream, LocalTablePresent());
		}

		sys::Pointer<OptionalLocalTable> readOptionalLocalTable(BytecodeDeserializeStream& stream, LocalTablePresent)
		{
			return sys::makePointer<OptionalLocalTable>(stream);
		}
	}
}
