#include "engine/Event/Runtime/LinkedClassWriter.h"

#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Core/VariableStack.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/ArrayView.h"

namespace vl::event
{
	// Member header: static flag, visibility 0, a name run in the pool.
	void writeLinkedHeader(file::OutFileStream& out, bool isStatic, std::uint8_t nameLength, std::uint32_t nameStart)
	{
		out.WriteBool(isStatic);
		out.WriteByte(0);
		out.WriteByte(nameLength);
		if (nameLength)
			out.WriteUInt(nameStart);
	}

	void writeLinkedCallable(file::OutFileStream& out, const std::string& name, bool canYield, std::uint32_t argumentSize)
	{
		out.WriteString(name);
		out.WriteUInt(argumentSize);
		out.WriteUInt(0);
		out.WriteByte(255);
		out.WriteByte(canYield ? 1 : 0);
	}

	void writeLinkedTrigger(file::OutFileStream& out, const LinkedTriggerSpec& trigger)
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

	// `writeBody` writes the linked unit of a method with a body.
	void writeLinkedMethod(file::OutFileStream& out, const LinkedMethodSpec& method, const std::function<void(file::OutFileStream&)>& writeBody)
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

	void writeLinkedUnitData(file::OutFileStream& out, const LinkedUnitDataSpec& unit, const LinkedUnitWriter& writeUnit)
	{
		out.WriteByte(unit.slotCount);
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

	void writeLinkedClass(file::OutFileStream& out, const LinkedClassSpec& spec, const LinkedUnitWriter& writeUnit)
	{
		const auto header = [&out](std::uint8_t length, std::uint32_t start, bool isStatic) { writeLinkedHeader(out, isStatic, length, start); };
		out.WriteBool(false);
		out.WriteBool(spec.isAbstract);
		out.WriteBool(!spec.typeName.empty());
		out.WriteByte(spec.typeDepth);
		out.WriteUInt64(spec.assetUID);
		std::vector<std::uint16_t> units(spec.characters.begin(), spec.characters.end());
		out.WriteArrayView(sys::ArrayView<const std::uint16_t, std::uint32_t>(units.data(), static_cast<std::uint32_t>(units.size())));
		out.WriteByte(spec.nameLength);
		out.WriteUInt(static_cast<std::uint32_t>(2 + spec.extraTypes.size()));
		out.WriteValue(core::TypeId(core::VariableType::Int));
		out.WriteValue(core::TypeId(core::VariableType::Float));
		for (const core::TypeId& type : spec.extraTypes)
			out.WriteValue(type);
		out.WriteUInt(static_cast<std::uint32_t>(spec.values.size() * 4));
		out.WriteByte(static_cast<std::uint8_t>(spec.values.size()));
		for (std::size_t i = 0; i < spec.values.size(); ++i)
		{
			const core::Variable value = core::Variable::FromValue(std::int32_t(spec.values[i]));
			core::VariableBinaryIO::ToFileWithTypeBinary(value.ToView(), out, false);
			out.WriteValue(core::StackVariableData{4, 0, static_cast<std::uint32_t>(i * 4)});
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
			writeLinkedMethod(out, method, [&](file::OutFileStream& body) { writeUnit(body, 1); });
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
			out.WriteValue(core::TypeId(core::VariableType::Int));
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

	void writeEmptyBlockData(file::OutFileStream& out)
	{
		out.WriteUInt(0);
		out.WriteUInt(0);
		out.WriteByte(0);
		out.WriteUInt(0);
		out.WriteUInt(0);
		BytecodeSerializeStream code(out, false);
		for (int frame = 0; frame < 4; ++frame)
			IntermediateEntryFrame().Serialize(code);
		code.Finish();
	}
}
