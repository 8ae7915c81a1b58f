#include "engine/Event/Jit/JitGenericEntry.h"

#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/GenericCall.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitRoutines.h"
#include "engine/Event/Jit/JitRoutinesCalls.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/FunctionRef.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vl::event
{
	namespace
	{
		using R = JitRegister;

		constexpr char16_t genericHandlerName[] = u"GenericExceptionHandler";
		constexpr std::int32_t genericStackLimitOffset = 8;
		constexpr std::int32_t genericObjectSlotSize = 8;

		// One handler per module, queued the first time an entry needs it and
		// emitted after every class. It is called by the landing-pad routine
		// with the state in RDI, as a native function.
		const IntermediateEntryFrame* genericHandlerOf(JitGenerator& generator)
		{
			for (const impl::QueuedJitFunction& queued : generator.GetModule().GetQueuedFunctions())
				if (queued.frame->GetName() == genericHandlerName)
					return queued.frame.get();
			return generator.QueueFunction(genericHandlerName, 0, 0,
				[](JitGenerator& handler) { handler.GetEmitter().CallAddress(impl::routineAddress(&impl::releaseGenericFrame)); });
		}

		std::uint32_t genericArgumentSlot(core::TypeId type)
		{
			return impl::getSizeOnStack(type, true);
		}

		// Copies argument i from its data pointer to [RDX - distance]; RSI holds the pointer array.
		void copyGenericArgument(impl::JitEmitter& emitter, core::TypeId type, std::uint8_t index, std::int32_t distance)
		{
			const JitOperand slot = jitMemory(R::RDX, -distance);
			emitter.Mov(jitMemory(R::RSI, static_cast<std::int32_t>(index) * 8), R::R8, 8);
			if (!impl::canStoreOnStack(type, true))
			{
				// Passed by reference: the pointer itself.
				emitter.Mov(R::R8, slot, 8);
				return;
			}
			const std::uint32_t size = type.SizeOf();
			if (size == 1)
			{
				emitter.MovZeroExtend(jitMemory(R::R8), R::EAX);
				emitter.Mov(R::EAX, slot, 4);
				return;
			}
			if (size == 4 || size == 8)
			{
				const JitRegister value = size == 4 ? R::EAX : R::RAX;
				emitter.Mov(jitMemory(R::R8), value, static_cast<std::uint8_t>(size));
				emitter.Mov(value, slot, static_cast<std::uint8_t>(size));
				return;
			}
			// Every other size travels in a 16-byte slot, zero behind the value.
			emitter.Xor(R::EAX, R::EAX, 4);
			emitter.Mov(R::RAX, slot, 8);
			emitter.Mov(R::RAX, jitMemory(R::RDX, 8 - distance), 8);
			const std::uint32_t bytes = std::min<std::uint32_t>(size, 16);
			for (std::uint32_t offset = 0; offset < bytes;)
			{
				const auto at = static_cast<std::int32_t>(offset);
				if (bytes - offset >= 8)
				{
					emitter.Mov(jitMemory(R::R8, at), R::RAX, 8);
					emitter.Mov(R::RAX, jitMemory(R::RDX, at - distance), 8);
					offset += 8;
				}
				else if (bytes - offset >= 4)
				{
					emitter.Mov(jitMemory(R::R8, at), R::EAX, 4);
					emitter.Mov(R::EAX, jitMemory(R::RDX, at - distance), 4);
					offset += 4;
				}
				else
				{
					emitter.MovZeroExtend(jitMemory(R::R8, at), R::EAX);
					emitter.Mov(R::AL, jitMemory(R::RDX, at - distance), 1);
					offset += 1;
				}
			}
		}

		std::uint32_t genericArgumentBlockSize(sys::ArrayView<const core::TypeId, std::uint8_t> arguments)
		{
			std::uint32_t size = 0;
			for (const core::TypeId& type : arguments)
				size += genericArgumentSlot(type);
			return size;
		}

		// With the stack holder in RCX and its top in RDX: RAX = top - size,
		// refused with StackOverflowException (nothing written) below the limit.
		void reserveGenericFrame(JitGenerator& generator, std::uint32_t size)
		{
			impl::JitEmitter& emitter = generator.GetEmitter();
			emitter.Mov(R::RDX, R::RAX);
			if (size)
				emitter.SubImmediate(static_cast<std::int32_t>(size), R::RAX, 8);
			emitter.Compare(jitMemory(R::RCX, genericStackLimitOffset), R::RAX, 8);
			Label* fits = emitter.NewLabel(0);
			emitter.JumpIf(fits, JitCondition::AboveEqual);
			emitter.CallAddress(impl::routineAddress(&impl::raiseStackOverflow));
			emitter.BindLabel(fits);
		}

		// Arguments in order below the `above` bytes under the top in RDX, the first deepest.
		void copyGenericArguments(impl::JitEmitter& emitter, sys::ArrayView<const core::TypeId, std::uint8_t> arguments, std::uint32_t above)
		{
			std::uint32_t distance = above;
			for (std::uint8_t i = 0; i < arguments.Size(); ++i)
			{
				distance += genericArgumentSlot(arguments[i]);
				copyGenericArgument(emitter, arguments[i], i, static_cast<std::int32_t>(distance));
			}
		}

		// `target` = the result's address in the area whose top is in R12.
		void loadGenericResultAddress(impl::JitEmitter& emitter, const GenericResultDescriptor& result, JitRegister target)
		{
			emitter.Lea(jitMemory(R::R12, -static_cast<std::int32_t>(result.offset)), target);
			if (result.indirect)
				emitter.Mov(jitMemory(target), target, 8);
		}
	}

	void emitGenericMethodEntry(JitGenerator& generator, const GenericCallLayout& layout, sys::ArrayView<const core::TypeId, std::uint8_t> arguments,
		const void* key, const CallableAddress& callable, bool isStatic)
	{
		impl::JitEmitter& emitter = generator.GetEmitter();
		const IntermediateEntryFrame* handler = genericHandlerOf(generator);
		// A callee that can suspend returns through the script stack into this
		// function's full frame, which it shares; so does the code it resumes.
		const bool yielding = callable.CanYield();
		generator.BeginFunction(generator.GetPlaceholderEntry(key), 1, yielding ? 1 : 0, isStatic ? 1 : 0, 0, 0);
		const std::uint32_t start = generator.GetCodeOffset();

		const std::uint32_t argumentSize = genericArgumentBlockSize(arguments);
		generator.LoadStackHolder(R::RCX);
		emitter.Mov(jitMemory(R::RCX), R::RDX, 8);
		reserveGenericFrame(generator, genericObjectSlotSize + layout.reservedSize + argumentSize);
		// The top word holds the current object: the unwinding of a failed
		// script call reads the word above the call's frame words as the object
		// to go on with, which is this one when the call has no arguments or results.
		generator.LoadObject(R::R8);
		emitter.Mov(R::R8, jitMemory(R::RDX, -genericObjectSlotSize), 8);
		emitter.SubImmediate(genericObjectSlotSize, R::RDX, 8);
		for (const std::uint64_t fixup : layout.vFixups)
		{
			emitter.Lea(jitMemory(R::RDX, -static_cast<std::int32_t>(static_cast<std::uint32_t>(fixup))), R::R8);
			emitter.Mov(R::R8, jitMemory(R::RDX, -static_cast<std::int32_t>(fixup >> 32)), 8);
		}
		copyGenericArguments(emitter, arguments, layout.reservedSize);
		emitter.Mov(R::RDX, R::RAX);
		emitter.SubImmediate(static_cast<std::int32_t>(layout.reservedSize + argumentSize), R::RAX, 8);
		emitter.Mov(R::RAX, jitMemory(R::RCX), 8);

		// The call as a script caller makes it.
		if (!yielding)
		{
			generator.CopyExecutionState(R::RDI);
			emitter.CallAddress(impl::routineAddress(&impl::pushCallFrameNoReturn));
			generator.CopyExecutionState(R::RDI);
			emitter.CallEntry(callable, false, false);
		}
		else
		{
			generator.CopyExecutionState(R::RDI);
			emitter.LeaPastCode(R::RSI,
				[&]
				{
					emitter.CallAddress(impl::routineAddress(&impl::pushCallFrame));
					generator.CopyExecutionState(R::RDI);
					emitter.CallEntry(callable, true, true);
					// Interrupted while the callee waits, the run just ends.
					emitter.PlaceResumeRecord(nullptr);
				});
		}

		// The result area lies below the object word at the top where the entry
		// found the stack (found again after a resumption, which runs on a new native frame).
		emitter.Mov(jitMemory(R::RBX, offsetof(ExecutionState, pEntryFrame)), R::R12, 8);
		static_assert(genericObjectSlotSize == 8, "the entry frame lies one word below the top");
		for (std::uint8_t i = 0; i < layout.vResults.Size(); ++i)
		{
			const GenericResultDescriptor& result = layout.vResults[i];
			loadGenericResultAddress(emitter, result, R::RSI);
			std::uint32_t type;
			std::memcpy(&type, &result.type, sizeof(type));
			emitter.MovImmediate(static_cast<std::int64_t>(type), R::EDX);
			emitter.MovImmediate(static_cast<std::int64_t>(i), R::ECX);
			generator.CopyExecutionState(R::RDI);
			emitter.CallAddress(impl::routineAddress(&impl::reportGenericResult));
			if (result.destructor)
			{
				loadGenericResultAddress(emitter, result, R::RDI);
				emitter.CallAddress(reinterpret_cast<const void*>(result.destructor));
			}
		}
		// Arguments and results go at once, however the callee left the stack.
		emitter.AddImmediate(genericObjectSlotSize, R::R12, 8);
		generator.LoadStackHolder(R::RCX);
		emitter.Mov(R::R12, jitMemory(R::RCX), 8);
		emitter.Xor(R::EAX, R::EAX, 4);
		generator.RecordHandlerRange(start, handler);
		generator.EndFunction();
	}

	void emitGenericTriggerEntry(JitGenerator& generator, sys::ArrayView<const core::TypeId, std::uint8_t> arguments, const void* key,
		const CallableAddress& entry, bool tracked, bool isStatic)
	{
		impl::JitEmitter& emitter = generator.GetEmitter();
		const IntermediateEntryFrame* handler = genericHandlerOf(generator);
		generator.BeginFunction(generator.GetPlaceholderEntry(key), 1, tracked ? 1 : 0, isStatic ? 1 : 0, 0, 0);
		const std::uint32_t start = generator.GetCodeOffset();

		// The entry may move its frame onto a stack of its own and change the
		// state's stack: the stack and its top stay in R12 and R13.
		const std::uint32_t argumentSize = genericArgumentBlockSize(arguments);
		generator.LoadStackHolder(R::R12);
		emitter.Mov(jitMemory(R::R12), R::R13, 8);
		emitter.Mov(R::R12, R::RCX);
		emitter.Mov(R::R13, R::RDX);
		reserveGenericFrame(generator, argumentSize + 8);
		copyGenericArguments(emitter, arguments, 0);
		emitter.Mov(R::RDX, R::RAX);
		emitter.SubImmediate(static_cast<std::int32_t>(argumentSize + 8), R::RAX, 8);
		// The frame word of a started entry: 0, the frame base at it.
		emitter.MovImmediate(std::int64_t(0), R::R8);
		emitter.Mov(R::R8, jitMemory(R::RAX), 8);
		emitter.Mov(R::RAX, jitMemory(R::R12), 8);
		generator.StoreFrameBase(R::RAX);
		generator.CopyExecutionState(R::RDI);
		emitter.CallEntry(entry, false, false);
		// The entry's answer (suspended or not) stays in AL.
		emitter.Mov(R::R13, jitMemory(R::R12), 8);
		generator.RecordHandlerRange(start, handler);
		generator.EndFunction();
	}

	namespace impl
	{
		void reportGenericResult(const ExecutionState& state, const void* address, std::uint32_t type, std::uint32_t index)
		{
			if (!state.pUserData)
				return;
			core::TypeId id;
			std::memcpy(static_cast<void*>(&id), &type, sizeof(id));
			(*static_cast<const GenericResultCallback*>(state.pUserData))(core::ConstVariableView(address, id), static_cast<std::uint8_t>(index));
		}

		const void* releaseGenericFrame(ExecutionState* state) noexcept
		{
			state->pStack->SetPosition(state->pEntryFrame + 8);
			return nullptr;
		}
	}
}
