#include "engine/Event/Binding/LinkedUnitWriter.h"

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableStack.h"
#include "sdk/File/FileStream.h"

namespace vl::event
{
	void writeLinkedRun(file::OutFileStream& out, LinkedRun run)
	{
		out.WriteByte(run.count);
		if (run.count)
			out.WriteUInt(run.start);
	}

	void writeLinkedUnit(file::OutFileStream& out, const LinkedUnitSpec& unit)
	{
		const core::TypeId intType(core::VariableType::Int);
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
				out.WriteValue(core::StackVariableData{4, 0, static_cast<std::uint32_t>(i * 4)});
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
			out.WriteValue(core::TypeId());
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
}
