#include "engine/Event/Bytecode/GenericCall.h"

#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/Stack.h"

#include <cstdint>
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

	GenericCallLayout makeGenericCallLayout(sys::ArrayView<const core::TypeId, std::uint8_t> arguments, std::uint32_t argumentSize,
		sys::ArrayView<const core::TypeId, std::uint8_t> results, bool canYield, bool pointerForm)
	{
		GenericCallLayout layout;
		if (!pointerForm)
			layout.vArgumentHandlers = makeGenericArgumentHandlers(arguments);
		layout.argumentSize = argumentSize;
		layout.canYield = canYield;
		std::uint32_t slots = 0;
		layout.vResults.Reserve(results.Size());
		for (const core::TypeId& type : results)
		{
			const bool indirect = !impl::canStoreOnStack(type);
			slots += indirect ? 8 : impl::getSizeOnStack(type);
			layout.vResults.PushBack({slots, type, indirect, BytecodeTypeGenerator::MakeGenericReturnDestructor(type)});
		}
		std::uint32_t reserved = slots;
		for (const GenericResultDescriptor& result : layout.vResults)
			if (result.indirect)
			{
				reserved += (result.type.SizeOf() + 7u) & ~7u;
				layout.vFixups.PushBack(std::uint64_t(result.offset) << 32 | reserved);
			}
		layout.reservedSize = reserved;
		return layout;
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

	namespace
	{
		char* genericResultAddress(char* resultTop, const GenericResultDescriptor& result) noexcept
		{
			char* address = resultTop - result.offset;
			if (result.indirect)
				std::memcpy(&address, address, sizeof(address));
			return address;
		}
	}

	void deliverGenericResults(char* resultTop, const GenericCallLayout& layout, const GenericResultCallback* onResult)
	{
		for (std::uint8_t i = 0; i < layout.vResults.Size(); ++i)
		{
			const GenericResultDescriptor& result = layout.vResults[i];
			char* const address = genericResultAddress(resultTop, result);
			if (onResult)
			{
				try
				{
					(*onResult)(core::ConstVariableView(address, result.type), i);
				}
				catch (...)
				{
					// The results not yet destroyed would be lost with the stack area.
					for (std::uint8_t rest = i; rest < layout.vResults.Size(); ++rest)
						if (layout.vResults[rest].destructor)
							layout.vResults[rest].destructor(genericResultAddress(resultTop, layout.vResults[rest]));
					throw;
				}
			}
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
		// The arguments go as the handlers pushed them, whatever size the callable declares.
		stack.SetPosition(top - layout.reservedSize);
		try
		{
			deliverGenericResults(top, layout, onResult);
		}
		catch (...)
		{
			stack.SetPosition(top);
			throw;
		}
		stack.SetPosition(top);
	}

	namespace
	{
		// The deepest word of an interpreted yielding call's stack holds its
		// layout's address with the low bit set. A generated entry keeps the
		// current object there, which is null or aligned, so the bit tells the
		// two forms apart.
		constexpr std::uintptr_t genericInterpretedMark = 1;

		const GenericCallLayout& genericInterpretedLayout(const Stack& stack) noexcept
		{
			std::uintptr_t word;
			std::memcpy(&word, stack.GetTop() - sizeof(word), sizeof(word));
			return *reinterpret_cast<const GenericCallLayout*>(word & ~genericInterpretedMark);
		}

		// The results lie below the mark word; the stack is handed back after
		// they were delivered, also when the callback throws.
		void finishGenericInterpreted(YieldState& state, const GenericCallLayout& layout, const GenericResultCallback* onResult)
		{
			try
			{
				deliverGenericResults(state.stack.GetTop() - sizeof(std::uintptr_t), layout, onResult);
			}
			catch (...)
			{
				g_interpreter.HandoverYieldStack(state.stack);
				throw;
			}
			g_interpreter.HandoverYieldStack(state.stack);
		}

		// A run that failed leaves neither stack nor resume address behind
		// (the interpreter hands the stack back for script errors itself).
		void abandonGenericInterpreted(YieldState& state) noexcept
		{
			g_interpreter.HandoverYieldStack(state.stack);
			state.pResume = nullptr;
		}
	}

	void callGenericYieldingInterpreted(CodeEntry entry, YieldState& state, float dt, void* instance, const void* const* arguments,
		const GenericCallLayout& layout, const GenericResultCallback* onResult)
	{
		if (!layout.canYield)
		{
			callGenericInterpreted(entry, dt, instance, arguments, layout, onResult);
			return;
		}
		state.stack = g_interpreter.AquireYieldStack();
		bool suspended;
		try
		{
			state.stack.Push(reinterpret_cast<std::uintptr_t>(&layout) | genericInterpretedMark);
			prepareGenericCall(state.stack, layout, arguments);
			// The interpreter pushes the call's 8-byte slot.
			suspended = g_interpreter.CallGenericYieldingHeld(entry, dt, instance, state);
		}
		catch (...)
		{
			abandonGenericInterpreted(state);
			throw;
		}
		if (!suspended)
			finishGenericInterpreted(state, layout, onResult);
	}

	void resumeGenericInterpreted(YieldState& state, float dt, const GenericResultCallback* onResult)
	{
		const GenericCallLayout& layout = genericInterpretedLayout(state.stack);
		bool suspended;
		try
		{
			suspended = g_interpreter.ResumeHeld(state, dt);
		}
		catch (...)
		{
			abandonGenericInterpreted(state);
			throw;
		}
		if (!suspended)
			finishGenericInterpreted(state, layout, onResult);
	}

	bool isGenericInterpretedState(const YieldState& state) noexcept
	{
		if (!state.stack || !state.pResume)
			return false;
		std::uintptr_t word;
		std::memcpy(&word, state.stack.GetTop() - sizeof(word), sizeof(word));
		return (word & genericInterpretedMark) != 0;
	}
}
