#pragma once
// Writes the member records of linked script classes (custom triggers,
// methods) in the form their readers take, over a class pool that holds the
// records' names and types.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Runtime/LinkedClassWriter.h"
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

	using event::LinkedClassSpec;
	using event::LinkedDelegateSpec;
	using event::LinkedLocalSpec;
	using event::LinkedMethodSpec;
	using event::LinkedTriggerSpec;
	using event::LinkedUnitDataSpec;
	using event::LinkedVariableSpec;
	using event::writeLinkedCallable;
	using event::writeLinkedClass;
	using event::writeLinkedHeader;
	using event::writeLinkedMethod;
	using event::writeLinkedTrigger;
	using event::writeLinkedUnitData;

	template <class Write>
	std::string writtenLinkedRecord(bool debug, Write&& write)
	{
		std::ostringstream bytes;
		vl::file::OutFileStream out(bytes, debug);
		write(out);
		return bytes.str();
	}
}
