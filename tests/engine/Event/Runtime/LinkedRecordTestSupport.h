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

	template <class Write>
	std::string writtenLinkedRecord(bool debug, Write&& write)
	{
		std::ostringstream bytes;
		vl::file::OutFileStream out(bytes, debug);
		write(out);
		return bytes.str();
	}
}
