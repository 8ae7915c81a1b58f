// The binary value reader on arbitrary bytes. The first byte picks the form
// (bit 0: debug stream, bit 1: type form first), the second the expected
// type; the rest is the stream. Reading may fail only with FileException; a
// value that was read is written again, and that data must read back to the
// same bytes.

#include "FuzzTypes.h"

#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace
{
	using namespace vl;

	core::Variable read(core::TypeId type, const std::string& bytes, bool debug, bool withType)
	{
		file::InFileStream stream(bytes, debug);
		return withType ? core::VariableBinaryIO::FromFileWithTypeBinary(stream) : core::VariableBinaryIO::FromFileBinary(type, stream);
	}

	// Null when the value cannot go into a build (an undeclared enum value, an
	// object that does not validate).
	bool write(const core::Variable& value, bool debug, bool withType, std::string& bytes)
	{
		std::ostringstream out;
		file::OutFileStream stream(out, debug);
		try
		{
			if (withType)
				core::VariableBinaryIO::ToFileWithTypeBinary(value, stream, true);
			else
				core::VariableBinaryIO::ToFileBinary(value, stream, true);
		}
		catch (const VLBuildError&)
		{
			return false;
		}
		bytes = out.str();
		return true;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size < 2)
		return 0;
	const auto& types = fuzz::fuzzTypes();
	const bool debug = (data[0] & 1) != 0;
	const bool withType = (data[0] & 2) != 0;
	const core::TypeId type = types[data[1] % types.size()];
	const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

	core::Variable value;
	try
	{
		value = read(type, bytes, debug, withType);
	}
	catch (const file::FileException&)
	{
		return 0;
	}
	std::string first;
	if (!write(value, debug, withType, first))
		return 0;
	const core::Variable again = read(value.GetTypeId(), first, debug, withType);
	std::string second;
	if (!write(again, debug, withType, second) || second != first)
		__builtin_trap();
	return 0;
}
