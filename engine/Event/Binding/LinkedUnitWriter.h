#pragma once
// Writes linked graphs in the block form the runtime readers take
// (RuntimeExecutionUnit), from a small description: integer constants,
// value views, declarations over shared pin records, commands and their
// targets. Tools that build script blocks without an editor use it.

#include <cstdint>
#include <string>
#include <vector>

namespace vl::file
{
	class OutFileStream;
}

namespace vl::event
{
	// A count and start index into one of the unit's tables.
	struct LinkedRun
	{
		std::uint8_t count = 0;
		std::uint32_t start = 0;
	};

	struct LinkedDeclarationSpec
	{
		LinkedRun attributes{};
		LinkedRun returns{};
		LinkedRun inDelegates{};
		LinkedRun outDelegates{};
		std::uint8_t inputs = 0;
		std::uint8_t outputs = 0;
	};

	struct LinkedCommandSpec
	{
		std::uint32_t targetDeclaration = 0;
		std::uint32_t declaration = 0;
		// Empty: no registry entry; else the global entry of that name.
		std::u16string entryName{};
		std::uint32_t dataOffset = 0xFFFFFFFFu;
		std::uint8_t intrinsicType = 1;
		bool checkReturn = false;
		bool instanceAttribute = false;
		std::uint32_t id = 0;
		std::uint32_t sourceUID = 0;
		std::int32_t container = -1;
		std::uint32_t brokenAttributes = 0;
		std::uint32_t brokenReturns = 0;
		LinkedRun firstValues{};
		LinkedRun secondValues{};
		LinkedRun outputs{};
		LinkedRun returns{};
		LinkedRun delegates{};
	};

	struct LinkedTargetSpec
	{
		std::uint32_t command = 0xFFFFFFFFu;
		std::uint8_t slot = 0;
		std::uint8_t secondSlot = 0xFF;
	};

	struct LinkedUnitSpec
	{
		// Each an Int at its own 4-byte place on the value stack.
		std::vector<std::int32_t> values;
		// Per view the stack position it reads, or -1 for an empty view.
		std::vector<std::int64_t> views;
		// Per attribute record its broken-pin count.
		std::vector<std::uint8_t> attributePins;
		std::uint32_t returnCount = 0;
		// Per delegate declaration its argument run (one Int argument each is written).
		std::vector<LinkedRun> delegates;
		std::uint32_t delegateArguments = 0;
		std::vector<LinkedDeclarationSpec> declarations;
		std::vector<LinkedCommandSpec> commands;
		std::vector<LinkedTargetSpec> targets;
		bool contextFlag = false;
		std::uint8_t trailing = 0;
	};

	// A run as the unit's tables store it: the count and, when it is not 0, the start.
	void writeLinkedRun(file::OutFileStream& out, LinkedRun run);
	void writeLinkedUnit(file::OutFileStream& out, const LinkedUnitSpec& unit);
}
