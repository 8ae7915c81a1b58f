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

	inline void writeLinkedCallable(vl::file::OutFileStream& out, const std::string& name)
	{
		out.WriteString(name);
		out.WriteUInt(16);
		out.WriteUInt(0);
		out.WriteByte(255);
		out.WriteByte(0);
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
	};

	inline void writeLinkedTrigger(vl::file::OutFileStream& out, const LinkedTriggerSpec& trigger)
	{
		writeLinkedHeader(out, trigger.isStatic, trigger.nameLength, trigger.nameStart);
		writeLinkedCallable(out, trigger.entryName);
		if (trigger.isStatic)
		{
			out.WriteWideString(trigger.symbol);
			out.WriteUInt(trigger.location);
		}
		else
			out.WriteByte(static_cast<std::uint8_t>(trigger.location));
		out.WriteBool(true);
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
		// Without body no call addresses follow.
		bool hasBody = false;
		// Per call address its key, callable name and yielding flag.
		std::vector<std::pair<std::uint64_t, std::pair<std::string, bool>>> addresses{};
		std::uint32_t entryNode = 0xFFFFFFFFu;
	};

	// `writeBody` writes the linked unit of a method with a body.
	template <class WriteBody>
	void writeLinkedMethod(vl::file::OutFileStream& out, const LinkedMethodSpec& method, WriteBody&& writeBody)
	{
		writeLinkedHeader(out, method.methodType == 3, method.nameLength, method.nameStart);
		out.WriteBool(false);
		out.WriteByte(method.methodType);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(false);
		out.WriteBool(method.invokable);
		out.WriteUInt(8);
		out.WriteUInt(4);
		out.WriteByte(method.virtualSlot);
		out.WriteByte(0);
		out.WriteByte(method.argumentCount);
		if (method.argumentCount)
			out.WriteUInt(method.argumentStart);
		out.WriteByte(1);
		out.WriteUInt(0);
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
			writeLinkedCallable(out, address.first);
			out.WriteBool(address.second);
			out.WriteWideString(u"");
			out.WriteWideString(u"");
		}
		out.WriteUInt(method.entryNode);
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
