#include "engine/Event/Bytecode/GenericCall.h"

#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/Stack.h"

#include <cstring>

namespace vl::event
{
	sys::Vector<BytecodeTypeGenerator::ArgumentHandler, std::uint8_t> makeGenericArgumentHandlers(
		sys::ArrayView<const core::TypeId, std::uint8_t> types)
	{
		sys::Vector<BytecodeTypeGenerator::ArgumentHandler, std::uint8_t> handlers;
		handlers.Reserve(types.Size());
		for (const core::TypeId& type : types)
			handlers.PushBack(BytecodeTypeGenerator::MakeGenericArgumentHandler(type));
		return handlers;
	}

	char* prepareGenericCall(Stack& stack, const GenericCallLayout& layout, const void* const* arguments)
	{
		char* const top = stack.GetPosition();
		try
		{
			stack.AddSpace(layout.reservedSize);
		}
		catch (...)
		{
			// The failed reservation moved the top already.
			stack.SetPosition(top);
			throw;
		}
		for (const std::uint64_t fixup : layout.vFixups)
		{
			char* const slot = top - static_cast<std::uint32_t>(fixup);
			std::memcpy(top - static_cast<std::uint32_t>(fixup >> 32), &slot, sizeof(slot));
		}
		try
		{
			for (std::uint8_t i = 0; i < layout.vArgumentHandlers.Size(); ++i)
				layout.vArgumentHandlers[i](arguments[i], stack);
		}
		catch (...)
		{
			// A handler that overflows leaves the stack as it was found.
			stack.SetPosition(top);
			throw;
		}
		return top;
	}

	void deliverGenericResults(char* resultTop, const GenericCallLayout& layout, const GenericResultCallback* onResult)
	{
		for (std::uint8_t i = 0; i < layout.vResults.Size(); ++i)
		{
			const GenericResultDescriptor& result = layout.vResults[i];
			char* address = resultTop - result.offset;
			if (result.indirect)
				std::memcpy(&address, address, sizeof(address));
			if (onResult)
				(*onResult)(core::ConstVariableView(address, result.type), i);
			if (result.destructor)
				result.destructor(address);
		}
	}

	void callGenericInterpreted(CodeEntry entry, float dt, void* instance, const void* const* arguments, const GenericCallLayout& layout,
		const GenericResultCallback* onResult)
	{
		Stack& stack = g_interpreter.GetPrimaryStack();
		char* const top = prepareGenericCall(stack, layout, arguments);
		try
		{
			g_interpreter.CallGeneric(entry, dt, instance, stack);
		}
		catch (...)
		{
			stack.SetPosition(top);
			throw;
		}
		stack.RemoveSpace(layout.argumentSize);
		deliverGenericResults(top, layout, onResult);
		stack.RemoveSpace(layout.reservedSize);
	}
}
