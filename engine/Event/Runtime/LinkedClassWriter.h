#pragma once
// Writes the records of linked script classes (the class record of a block,
// its members, its units' trigger tables) in the form the runtime readers
// take, from a small description over a class pool that holds the records'
// names and types. Tools that build script blocks without an editor use it.

#include "engine/Core/TypeId.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vl::file
{
	class OutFileStream;
}

namespace vl::event
{
	// Writes a unit body of the given number of commands.
	using LinkedUnitWriter = std::function<void(file::OutFileStream& out, std::uint32_t commands)>;

	struct LinkedTriggerSpec
	{
		bool isStatic = false;
		std::uint8_t nameLength = 0;
		std::uint32_t nameStart = 0;
		std::string entryName;
		std::u16string symbol{};
		// The entry slot, or the static offset.
		std::uint32_t location = 0;
		bool invokable = false;
		// Parameters: a run of the pool's types.
		std::uint8_t parameterCount = 0;
		std::uint32_t parameterStart = 0;
		std::string finalizerName{};
		// Bytes of the trigger's argument block; whether its activations are tracked.
		std::uint32_t argumentSize = 16;
		bool tracked = true;
	};

	struct LinkedMethodSpec
	{
		std::uint8_t nameLength = 0;
		std::uint32_t nameStart = 0;
		std::uint8_t methodType = 0;
		bool invokable = false;
		std::uint8_t virtualSlot = 255;
		// Arguments: a run of the pool's types.
		std::uint8_t argumentCount = 0;
		std::uint32_t argumentStart = 0;
		// Results: a run of the pool's types.
		std::uint8_t returnCount = 1;
		std::uint32_t returnStart = 0;
		// Locals: a run of the class's local records.
		std::uint8_t localCount = 0;
		std::uint32_t localStart = 0;
		// Without body no call addresses follow.
		bool hasBody = false;
		// Per call address its key, callable name and yielding flag (also its callable's can-yield byte).
		std::vector<std::pair<std::uint64_t, std::pair<std::string, bool>>> addresses{};
		std::uint32_t entryNode = 0xFFFFFFFFu;
		// Stack bytes of the arguments and of the results.
		std::uint32_t argumentSize = 8;
		std::uint32_t returnSize = 4;
		bool isConst = false;
		bool canYield = false;
		bool hasUsedData = false;
	};

	struct LinkedVariableSpec
	{
		std::uint8_t nameLength = 0;
		std::uint32_t nameStart = 0;
		std::uint8_t value = 0;
		bool serializable = false;
		std::uint32_t offset = 0;
		bool spawn = false;
		std::u16string symbol{};
		bool isVolatile = false;
	};

	// A method's local: its declared value (an index in the class's values) and the frame location the record gives it.
	struct LinkedLocalSpec
	{
		std::uint8_t value = 0;
		std::int32_t offset = 0;
		std::uint16_t identity = 0;
	};

	struct LinkedDelegateSpec
	{
		std::uint8_t nameLength = 0;
		std::uint32_t nameStart = 0;
		std::uint32_t offset = 0;
		std::u16string symbol{};
		std::uint32_t argumentSize = 8;
	};

	// One unit: its custom triggers and, with a body of `bodyCommands`
	// commands, its triggers {id, node index} and the custom triggers' nodes.
	struct LinkedUnitDataSpec
	{
		// Trigger slots of the unit: every trigger number lies below it.
		std::uint8_t slotCount = 4;
		std::vector<LinkedTriggerSpec> customTriggers{};
		std::uint32_t bodyCommands = 0;
		std::vector<std::pair<std::uint8_t, std::uint32_t>> triggers{};
		std::vector<std::uint32_t> customTriggerNodes{};
	};

	struct LinkedClassSpec
	{
		std::u16string characters;
		std::uint8_t nameLength = 0;
		std::uint8_t typeDepth = 0;
		std::u16string typeName{};
		std::uint64_t assetUID = 0;
		std::vector<std::int32_t> values{};
		std::uint32_t methodTableSize = 0;
		std::vector<LinkedLocalSpec> locals{};
		std::vector<LinkedMethodSpec> methods{};
		std::vector<LinkedVariableSpec> variables{};
		std::vector<LinkedVariableSpec> statics{};
		std::vector<LinkedDelegateSpec> delegates{};
		std::vector<LinkedDelegateSpec> staticDelegates{};
		LinkedUnitDataSpec instanceUnit{};
		LinkedUnitDataSpec staticUnit{};
		// Per static trigger its symbol and offset.
		std::vector<std::pair<std::u16string, std::uint32_t>> staticTriggerOffsets{};
		std::vector<std::pair<std::u16string, std::uint32_t>> promotedStatics{};
		std::uint32_t objectSize = 0;
		// Per default-value override the variable's name and its value index.
		std::vector<std::pair<std::u16string, std::uint8_t>> defaultOverrides{};
		// Set for a model class with owner type.
		std::vector<std::string> constructors{};
		std::string destructor{};
		bool isAbstract = false;
		// Set for a class with a clean-up entry.
		std::string cleanup{};
		// Pool types after Int (0) and Float (1).
		std::vector<core::TypeId> extraTypes{};
	};

	// Member header: static flag, visibility 0, a name run in the pool.
	void writeLinkedHeader(file::OutFileStream& out, bool isStatic, std::uint8_t nameLength, std::uint32_t nameStart);

	void writeLinkedCallable(file::OutFileStream& out, const std::string& name, bool canYield = false, std::uint32_t argumentSize = 16);

	void writeLinkedTrigger(file::OutFileStream& out, const LinkedTriggerSpec& trigger);

	// `writeBody` writes the linked unit of a method with a body.
	void writeLinkedMethod(file::OutFileStream& out, const LinkedMethodSpec& method, const std::function<void(file::OutFileStream&)>& writeBody);

	void writeLinkedUnitData(file::OutFileStream& out, const LinkedUnitDataSpec& unit, const LinkedUnitWriter& writeUnit);

	void writeLinkedClass(file::OutFileStream& out, const LinkedClassSpec& spec, const LinkedUnitWriter& writeUnit);

	// Block data without static data or script classes: the code section of
	// four empty entry frames (construct, reset, destroy, finalize).
	void writeEmptyBlockData(file::OutFileStream& out);
}
