#pragma once
// The linked-graph writer under the names the suites use, and the written
// bytes of one unit.

#include "engine/Event/Binding/LinkedUnitWriter.h"
#include "sdk/File/FileStream.h"

#include <sstream>
#include <string>

namespace vl::test
{
	using event::LinkedCommandSpec;
	using event::LinkedDeclarationSpec;
	using event::LinkedRun;
	using event::LinkedTargetSpec;
	using event::LinkedUnitSpec;
	using event::writeLinkedRun;
	using event::writeLinkedUnit;

	inline std::string writtenLinkedUnit(const LinkedUnitSpec& unit, bool debug)
	{
		std::ostringstream bytes;
		file::OutFileStream out(bytes, debug);
		writeLinkedUnit(out, unit);
		return bytes.str();
	}
}
