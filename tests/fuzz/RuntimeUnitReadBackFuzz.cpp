// Linked script units read back from arbitrary bytes: the command storage
// (values, value views, command data), the declaration storage, the
// declarations, the commands with their runs of the shared tables, and the
// targets. The first byte picks the stream form (bit 0: debug); the rest is
// the unit. Reading may fail only with FileException, and nothing is read
// outside the data or the tables.
//
// With VL_RUNTIME_UNIT_FUZZ_SEEDS naming a folder, written units are put
// there first, as seeds of the corpus.

#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Registry.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/FileStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
	using namespace vl;

	// Three commands over two values, three views and five targets.
	vl::test::LinkedUnitSpec seedUnit()
	{
		vl::test::LinkedUnitSpec unit;
		unit.values = {7, 11};
		unit.views = {0, 4, -1};
		unit.attributePins = {2, 0};
		unit.returnCount = 2;
		unit.delegateArguments = 1;
		unit.delegates = {{1, 0}};
		unit.declarations = {{.returns = {2, 0}, .inputs = 1, .outputs = 1}, {.attributes = {2, 0}, .outDelegates = {1, 0}, .inputs = 1}, {}};
		unit.commands = {
			{.targetDeclaration = 0, .declaration = 0, .id = 1, .outputs = {1, 0}},
			{.targetDeclaration = 1, .declaration = 1, .id = 2, .brokenAttributes = 1, .firstValues = {2, 0}, .secondValues = {1, 2},
				.outputs = {1, 1}, .returns = {2, 2}},
			{.targetDeclaration = 2, .declaration = 2, .id = 3, .container = 2},
		};
		unit.targets = {{1, 0}, {0xFFFFFFFFu}, {0, 0}, {0, 1, 4}, {2, 0}};
		unit.trailing = 1;
		return unit;
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	event::Registry::RegisterScope(event::GLOBAL_SCOPE);
	event::Registry::RegisterBlock(u"", u"");
	event::Registry::RegisterBlock(u"Game", u"");
	event::BlockingCommandData::Register();
	if (const char* folder = std::getenv("VL_RUNTIME_UNIT_FUZZ_SEEDS"))
		for (const bool debug : {false, true})
		{
			const std::string name = std::string(folder) + "/seed_unit_" + (debug ? "debug" : "plain");
			file::saveFile(sys::StringView(name), sys::StringView(std::string(1, debug ? '\1' : '\0') + vl::test::writtenLinkedUnit(seedUnit(), debug)));
		}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return 0;
	const bool debug = (data[0] & 1) != 0;
	const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
	file::InFileStream stream(bytes, debug);
	try
	{
		const event::RuntimeExecutionUnit unit(stream);
		// Walk what was linked: every run must lie in its table.
		for (const event::RuntimeCommand& command : unit.GetCommands())
		{
			for (std::uint8_t slot = 0; slot < command.GetNumOutputTargets(); ++slot)
				(void)command.GetOutputTarget(slot).slot;
			(void)command.GetID();
		}
	}
	catch (const file::FileException&)
	{
	}
	return 0;
}
