#pragma once
// Writes the member records of linked script classes (custom triggers,
// methods) in the form their readers take, over a class pool that holds the
// records' names and types.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "sdk/File/FileStream.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vl::test
{
	// A pool whose characters hold the names it was given, in order.
	struct LinkedRecordPool
	{
		explicit LinkedRecordPool(std::u16string names)
		{
			for (const char16_t unit : names)
				pool.vCharacters.EmplaceBack(unit);
			pool.vTypes.EmplaceBack(vl::core::TypeId(vl::core::VariableType::Int));
			pool.vTypes.EmplaceBack(vl::core::TypeId(vl::core::VariableType::Float));
		}

		vl::event::RuntimeInstancePool pool;
	};

	// Member header: static flag, visibility 0, a name run in the pool.
	inline void writeLinkedHeader(vl::file::OutFileStream& out, bool isStatic, std::uint8_t nameLength, std::uint32_t nameStart)
	{
		out.WriteBool(isStatic);
		out.WriteByte(0);
		out.WriteByte(nameLength);
		if (nameLength)
			out.WriteUInt(nameStart);
	}

	inline void writeLinkedCallable(vl::file::OutFileStream& out, const std::string& name, bool canYield = false, std::uint32_t argumentSize = 16)
	{
		out.WriteString(name);
		out.WriteUInt(argumentSize);
		out.WriteUInt(0);
		out.WriteByte(255);
		out.WriteByte(canYield ? 1 : 0);
	}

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
		std::uint32_t argumentSize = 16;
		bool tracked = true;
	};

	inline void writeLinkedTrigger(vl::file::OutFileStream& out, const LinkedTriggerSpec& trigger)
	{
		writeLinkedHeader(out, trigger.isStatic, trigger.nameLength, trigger.nameStart);
		writeLinkedCallable(out, trigger.entryName, false, trigger.argumentSize);
		if (trigger.isStatic)
		{
			out.WriteWideString(trigger.symbol);
			out.WriteUInt(trigger.location);
		}
		else
			out.WriteByte(static_cast<std::uint8_t>(trigger.location));
		out.WriteBool(trigger.tracked);
		out.WriteBool(trigger.invokable);
		out.WriteBool(false);
		out.WriteByte(trigger.parameterCount);
		if (trigger.parameterCount)
			out.WriteUInt(trigger.parameterStart);
		out.WriteBool(!trigger.finalizerName.empty());
		if (!trigger.finalizerName.empty())
			writeLinkedCallable(out, trigger.finalizerName);
	}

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

	// `writeBody` writes the linked unit of a method with a body.
	template <class WriteBody>
	void writeLinkedMethod(vl::file::OutFileStream& out, const LinkedMethodSpec& method, WriteBody&& writeBody)
	{
		writeLinkedHeader(out, method.methodType == 3, method.nameLength, method.nameStart);
		out.WriteBool(method.hasUsedData);
		out.WriteByte(method.methodType);
		out.WriteBool(false);
		out.WriteBool(method.isConst);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(method.canYield);
		out.WriteBool(false);
		out.WriteBool(method.invokable);
		out.WriteUInt(method.argumentSize);
		out.WriteUInt(method.returnSize);
		out.WriteByte(method.virtualSlot);
		out.WriteByte(method.localCount);
		if (method.localCount)
			out.WriteUInt(method.localStart);
		out.WriteByte(method.argumentCount);
		if (method.argumentCount)
			out.WriteUInt(method.argumentStart);
		out.WriteByte(method.returnCount);
		if (method.returnCount)
			out.WriteUInt(method.returnStart);
		out.WriteByte(0);
		out.WriteByte(0);
		out.WriteBool(method.hasBody);
		if (!method.hasBody)
			return;
		writeBody(out);
		out.WriteUInt64(method.addresses.size());
		for (const auto& [key, address] : method.addresses)
		{
			out.WriteUInt64(key);
			writeLinkedCallable(out, address.first, address.second);
			out.WriteBool(address.second);
			out.WriteWideString(u"");
			out.WriteWideString(u"");
		}
		out.WriteUInt(method.entryNode);
	}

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
		std::vector<vl::core::TypeId> extraTypes{};
	};

	template <class WriteUnit>
	void writeLinkedUnitData(vl::file::OutFileStream& out, const LinkedUnitDataSpec& unit, WriteUnit&& writeUnit)
	{
		out.WriteByte(4);
		out.WriteUInt64(0);
		out.WriteByte(static_cast<std::uint8_t>(unit.customTriggers.size()));
		for (const LinkedTriggerSpec& trigger : unit.customTriggers)
			writeLinkedTrigger(out, trigger);
		out.WriteBool(unit.bodyCommands != 0);
		if (unit.bodyCommands == 0)
			return;
		writeUnit(out, unit.bodyCommands);
		out.WriteByte(static_cast<std::uint8_t>(unit.triggers.size()));
		for (const auto& [id, node] : unit.triggers)
		{
			out.WriteByte(id);
			out.WriteUInt(node);
			out.WriteUInt(0);
			out.WriteBool(false);
		}
		for (const std::uint32_t node : unit.customTriggerNodes)
			out.WriteUInt(node);
	}

	template <class WriteUnit>
	void writeLinkedClass(vl::file::OutFileStream& out, const LinkedClassSpec& spec, WriteUnit&& writeUnit)
	{
		const auto header = [&out](std::uint8_t length, std::uint32_t start, bool isStatic) { writeLinkedHeader(out, isStatic, length, start); };
		out.WriteBool(false);
		out.WriteBool(spec.isAbstract);
		out.WriteBool(!spec.typeName.empty());
		out.WriteByte(spec.typeDepth);
		out.WriteUInt64(spec.assetUID);
		std::vector<std::uint16_t> units(spec.characters.begin(), spec.characters.end());
		out.WriteArrayView(vl::sys::ArrayView<const std::uint16_t, std::uint32_t>(units.data(), static_cast<std::uint32_t>(units.size())));
		out.WriteByte(spec.nameLength);
		out.WriteUInt(static_cast<std::uint32_t>(2 + spec.extraTypes.size()));
		out.WriteValue(vl::core::TypeId(vl::core::VariableType::Int));
		out.WriteValue(vl::core::TypeId(vl::core::VariableType::Float));
		for (const vl::core::TypeId& type : spec.extraTypes)
			out.WriteValue(type);
		out.WriteUInt(static_cast<std::uint32_t>(spec.values.size() * 4));
		out.WriteByte(static_cast<std::uint8_t>(spec.values.size()));
		for (std::size_t i = 0; i < spec.values.size(); ++i)
		{
			const vl::core::Variable value = vl::core::Variable::FromValue(std::int32_t(spec.values[i]));
			vl::core::VariableBinaryIO::ToFileWithTypeBinary(value.ToView(), out, false);
			out.WriteValue(vl::core::StackVariableData{4, 0, static_cast<std::uint32_t>(i * 4)});
		}
		out.WriteUInt(spec.methodTableSize);
		out.WriteByte(4);
		out.WriteByte(4);
		out.WriteUInt(4);
		if (!spec.typeName.empty())
			out.WriteWideString(spec.typeName);
		out.WriteUInt(static_cast<std::uint32_t>(spec.locals.size()));
		for (const LinkedLocalSpec& local : spec.locals)
		{
			out.WriteByte(local.value);
			out.WriteUInt(static_cast<std::uint32_t>(local.offset));
			out.WriteUShort(local.identity);
		}
		out.WriteUInt(static_cast<std::uint32_t>(spec.methods.size()));
		for (const LinkedMethodSpec& method : spec.methods)
			writeLinkedMethod(out, method, [&](vl::file::OutFileStream& body) { writeUnit(body, 1); });
		out.WriteUInt(0);
		// The part of a variable record that instance and static variables share.
		const auto variableHead = [&](const LinkedVariableSpec& variable, bool isStatic)
		{
			header(variable.nameLength, variable.nameStart, isStatic);
			out.WriteByte(variable.value);
			out.WriteBool(false);
			out.WriteBool(variable.serializable);
			out.WriteBool(variable.isVolatile);
			out.WriteBool(false);
			out.WriteByte(0);
		};
		out.WriteUInt(static_cast<std::uint32_t>(spec.variables.size()));
		for (const LinkedVariableSpec& variable : spec.variables)
		{
			variableHead(variable, false);
			out.WriteUInt(variable.offset);
			out.WriteBool(variable.spawn);
			out.WriteBool(false);
		}
		out.WriteByte(4);
		out.WriteUInt(spec.objectSize);
		out.WriteUInt(0);
		out.WriteUInt(0);
		out.WriteByte(2);
		out.WriteUInt(static_cast<std::uint32_t>(spec.statics.size()));
		for (const LinkedVariableSpec& variable : spec.statics)
		{
			variableHead(variable, true);
			out.WriteWideString(variable.symbol);
			out.WriteUInt(variable.offset);
			out.WriteBool(false);
		}
		out.WriteByte(static_cast<std::uint8_t>(spec.defaultOverrides.size()));
		for (const auto& [name, value] : spec.defaultOverrides)
		{
			out.WriteWideString(name);
			out.WriteByte(value);
		}
		out.WriteByte(static_cast<std::uint8_t>(spec.delegates.size()));
		for (const LinkedDelegateSpec& delegate : spec.delegates)
		{
			header(delegate.nameLength, delegate.nameStart, false);
			out.WriteUInt(delegate.argumentSize);
			out.WriteUInt(delegate.offset);
		}
		out.WriteByte(static_cast<std::uint8_t>(spec.staticDelegates.size()));
		for (const LinkedDelegateSpec& delegate : spec.staticDelegates)
		{
			header(delegate.nameLength, delegate.nameStart, true);
			out.WriteUInt(delegate.argumentSize);
			out.WriteWideString(delegate.symbol);
			out.WriteUInt(delegate.offset);
		}
		writeLinkedUnitData(out, spec.instanceUnit, writeUnit);
		out.WriteByte(0);
		writeLinkedUnitData(out, spec.staticUnit, writeUnit);
		for (std::size_t i = 0; i < spec.staticUnit.triggers.size(); ++i)
		{
			out.WriteByte(spec.staticUnit.triggers[i].first);
			out.WriteWideString(spec.staticTriggerOffsets[i].first);
			out.WriteUInt(spec.staticTriggerOffsets[i].second);
		}
		out.WriteUInt(0);
		out.WriteUInt(0);
		out.WriteUInt(static_cast<std::uint32_t>(spec.promotedStatics.size()));
		for (const auto& [symbol, offset] : spec.promotedStatics)
		{
			out.WriteValue(vl::core::TypeId(vl::core::VariableType::Int));
			out.WriteWideString(symbol);
			out.WriteUInt(offset);
		}
		out.WriteUInt(0);
		// Only a class with owner type has constructors and a destructor.
		if (!spec.destructor.empty())
		{
			out.WriteByte(static_cast<std::uint8_t>(spec.constructors.size()));
			for (const std::string& constructor : spec.constructors)
				writeLinkedCallable(out, constructor);
			writeLinkedCallable(out, spec.destructor);
		}
		out.WriteBool(!spec.cleanup.empty());
		if (!spec.cleanup.empty())
			writeLinkedCallable(out, spec.cleanup);
		out.WriteBool(false);
	}

	template <class Write>
	std::string writtenLinkedRecord(bool debug, Write&& write)
	{
		std::ostringstream bytes;
		vl::file::OutFileStream out(bytes, debug);
		write(out);
		return bytes.str();
	}
}
