#include "samples/Builder/EngineDataBuilder.h"

#include "engine/Core/EngineIO.h"
#include "engine/System/Compression.h"
#include "sdk/File/FileStreamStore.h"

#include <cstdint>

namespace vl::sample
{
	void writeEngineData(const core::EngineIO& engineIO, sys::WStringView path, bool debug)
	{
		file::OutFileStreamStoreMemory data(debug);
		data.WriteCustomValueCheck(static_cast<std::uint8_t>(engineIO.GetExtentions().Size()));
		for (const core::EngineIO::Entry& entry : engineIO.GetExtentions())
			entry.second->SaveBinary(data);
		sys::Compression::Compress(data, path);
	}
}
