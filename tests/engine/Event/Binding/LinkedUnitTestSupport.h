#pragma once
// Writes linked graphs in the block form the runtime readers take, from a
// small description: integer constants, value views, declarations over
// shared pin records, commands and their targets.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableStack.h"
#include "sdk/File/FileStream.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vl::test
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

	inline void writeLinkedRun(file::OutFileStream& out, LinkedRun run)
	{
		out.WriteByte(run.count);
		if (run.count)
			out.WriteUInt(run.start);
	}

	inline void writeLinkedUnit(file::OutFileStream& out, const LinkedUnitSpec& unit)
	{
		const core::TypeId intType(vl::core::VariableType::Int);
		// Command storage.
		out.WriteCustomValueCheck(std::uint32_t(0x04BC2181));
		const auto reserve = static_cast<std::uint32_t>(unit.values.size() * 4);
		out.WriteUInt(reserve);
		if (reserve)
		{
			out.WriteUInt(static_cast<std::uint32_t>(unit.values.size()));
			for (std::size_t i = 0; i < unit.values.size(); ++i)
			{
				const core::Variable value = core::Variable::FromValue(std::int32_t(unit.values[i]));
				core::VariableBinaryIO::ToFileWithTypeBinary(value.ToView(), out, false);
				out.WriteValue(vl::core::StackVariableData{4, 0, static_cast<std::uint32_t>(i * 4)});
			}
		}
		out.WriteUInt(static_cast<std::uint32_t>(unit.views.size()));
		if (reserve)
			for (const std::int64_t position : unit.views)
			{
				out.WriteBool(position >= 0);
				if (position >= 0)
				{
					out.WriteUInt(static_cast<std::uint32_t>(position));
					out.WriteValue(intType);
				}
			}
		out.WriteUInt(static_cast<std::uint32_t>(unit.targets.size()));
		out.WriteUInt(0);
		out.WriteUInt(0);
		// Declaration storage.
		out.WriteUInt(unit.returnCount);
		for (std::uint32_t i = 0; i < unit.returnCount; ++i)
		{
			out.WriteUShort(0xFFFF);
			out.WriteValue(intType);
			out.WriteBool(false);
		}
		out.WriteUInt(static_cast<std::uint32_t>(unit.attributePins.size()));
		for (const std::uint8_t pins : unit.attributePins)
		{
			out.WriteUShort(0xFFFF);
			out.WriteValue(intType);
			out.WriteBool(false);
			out.WriteBool(false);
			out.WriteByte(pins);
		}
		out.WriteUInt(unit.delegateArguments);
		for (std::uint32_t i = 0; i < unit.delegateArguments; ++i)
		{
			out.WriteValue(intType);
			out.WriteBool(true);
		}
		out.WriteUInt(static_cast<std::uint32_t>(unit.delegates.size()));
		for (const LinkedRun run : unit.delegates)
			writeLinkedRun(out, run);
		// Flags, declarations, commands, targets.
		out.WriteBool(unit.contextFlag);
		out.WriteBool(false);
		out.WriteByte(unit.trailing);
		out.WriteUInt(static_cast<std::uint32_t>(unit.declarations.size()));
		for (const LinkedDeclarationSpec& declaration : unit.declarations)
		{
			writeLinkedRun(out, declaration.attributes);
			writeLinkedRun(out, declaration.returns);
			writeLinkedRun(out, declaration.inDelegates);
			writeLinkedRun(out, declaration.outDelegates);
			out.WriteByte(declaration.inputs);
			out.WriteByte(declaration.outputs);
		}
		out.WriteUInt(static_cast<std::uint32_t>(unit.commands.size()));
		for (const LinkedCommandSpec& command : unit.commands)
		{
			out.WriteUInt(command.targetDeclaration);
			out.WriteUInt(command.declaration);
			out.WriteValue(vl::core::TypeId());
			out.WriteBool(!command.entryName.empty());
			if (!command.entryName.empty())
			{
				out.WriteWideString(u"");
				out.WriteWideString(u"Global");
				out.WriteWideString(command.entryName);
			}
			out.WriteUInt(command.dataOffset);
			out.WriteByte(0);
			out.WriteByte(0);
			out.WriteByte(command.intrinsicType);
			out.WriteBool(false);
			out.WriteByte(0);
			out.WriteBool(false);
			out.WriteBool(command.instanceAttribute);
			out.WriteBool(false);
			out.WriteBool(command.checkReturn);
			out.WriteBool(false);
			out.WriteBool(false);
			out.WriteBool(false);
			out.WriteByte(0);
			out.WriteUInt(command.id);
			out.WriteUInt(command.sourceUID);
			out.WriteInt(command.container);
			out.WriteUInt(command.brokenAttributes);
			out.WriteUInt(command.brokenReturns);
			out.WriteBool(false);
			writeLinkedRun(out, command.firstValues);
			writeLinkedRun(out, command.secondValues);
			writeLinkedRun(out, command.outputs);
			writeLinkedRun(out, command.returns);
			writeLinkedRun(out, command.delegates);
		}
		out.WriteCustomValueCheck(static_cast<std::uint32_t>(unit.targets.size()));
		for (const LinkedTargetSpec& target : unit.targets)
		{
			out.WriteUInt(target.command);
			if (target.command != 0xFFFFFFFFu)
			{
				out.WriteByte(target.slot);
				out.WriteByte(target.secondSlot);
			}
		}
	}

	inline std::string writtenLinkedUnit(const LinkedUnitSpec& unit, bool debug)
	{
		std::ostringstream bytes;
		file::OutFileStream out(bytes, debug);
		writeLinkedUnit(out, unit);
		return bytes.str();
	}
}
