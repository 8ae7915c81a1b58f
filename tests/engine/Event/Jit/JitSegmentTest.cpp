#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Jit/JitSourceAddresses.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "tests/engine/Event/Jit/JitTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

struct dwarf_eh_bases
{
	void* tbase;
	void* dbase;
	void* func;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, dwarf_eh_bases* bases);

namespace vl::event
{
	namespace
	{
		using R = JitRegister;
		using test::Linked;
		using test::NativeEntry;
		using test::ScriptStack;

		// Engine routines that generated code calls through the address table.
		void addToTop(ExecutionState* state, std::int32_t value)
		{
			std::int32_t top;
			std::memcpy(&top, state->pStack->GetPosition(), 4);
			top += value;
			std::memcpy(state->pStack->GetPosition(), &top, 4);
		}

		void pushWord(const ExecutionState& state, std::uint64_t value)
		{
			state.pStack->Push(value);
		}

		// Functor members: their constant data comes in the first argument.
		void pushDataWord(const void* data, const ExecutionState& state)
		{
			std::uint64_t word;
			std::memcpy(&word, data, 8);
			pushWord(state, word);
		}

		void writeInlineWord(const CDataEvaluationContext&, char* slot)
		{
			const std::uint64_t word = 0x1122334455667788;
			std::memcpy(slot, &word, 8);
		}

		// A constant entry that records where it was written.
		class AddressEntry : public BaseCDataEntry
		{
		public:
			std::uint32_t GetSize() const noexcept override { return 12; }
			void Write(const CDataEvaluationContext& context, char* target) const override
			{
				const std::uint64_t magic = 0xC0FFEE;
				std::memcpy(target, &magic, 8);
				written = target;
				EXPECT_EQ(context.GetCDataAddress(*this), target);
			}
			mutable char* written = nullptr;
		};

		// The slot address a call [rip + disp32] at `call` goes through.
		const void* tableSlotOf(const char* call)
		{
			std::int32_t displacement;
			std::memcpy(&displacement, call + 2, 4);
			return call + 6 + displacement;
		}
	}

	TEST(JitSegment, FinishedFunctionsRunOnTheScriptStack)
	{
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		impl::JitEmitter& emit = generator.GetEmitter();
		IntermediateEntryFrame sum(u"Sum"), bump(u"Bump"), caller(u"Caller");
		CallableAddress sumCallable("Sum");
		AddressEntry entry;

		// Sum: pops two ints, pushes their sum, adds 1000 through a routine,
		// pushes the address of a constant entry and the word of an inline slot.
		generator.BeginFunction(&sum, 1, 0, 0, 0, 0);
		generator.WritePopToRegister(4);
		emit.Mov(R::RAX, R::R12);
		generator.WritePopToRegister(4);
		emit.Add(R::R12D, R::EAX);
		emit.Mov(R::RAX, R::RDX);
		generator.WritePushFromRegister(4);
		generator.CopyExecutionState(R::RDI);
		emit.MovImmediate(1000, R::ESI);
		// The routine moves the stack through the Stack object.
		generator.SyncStackTop();
		const std::uint32_t firstCall = emit.GetCodeOffset();
		emit.CallAddress(reinterpret_cast<const void*>(&addToTop));
		emit.MovCDataAddress(entry, R::RDX);
		emit.Mov(R::RDX, R::RDX);
		generator.WritePushFromRegister(8);
		generator.CompileCallFunctorInline(&pushDataWord, &writeInlineWord, 8);
		emit.MovImmediate(0, R::EAX);
		generator.EndFunction();
		const std::uint32_t sumStart = module->GetFunctions()[0].start;
		const std::uint32_t firstCallOffset = firstCall + (module->GetFunctions()[0].prologueSize + 3);

		// Bump: the same routine (one shared table slot) and a functor on the constant entry.
		generator.BeginFunction(&bump, 1, 0, 0, 0, 0);
		generator.CopyExecutionState(R::RDI);
		emit.MovImmediate(-5, R::ESI);
		const std::uint32_t secondCall = emit.GetCodeOffset();
		emit.CallAddress(reinterpret_cast<const void*>(&addToTop));
		generator.CompileCallFunctor(&pushDataWord, entry);
		emit.MovImmediate(1, R::EAX);
		generator.EndFunction();
		const std::uint32_t secondCallOffset = secondCall + module->GetFunctions()[1].entryAdjustment;

		// Caller: calls Sum natively through its callable address.
		generator.BeginFunction(&caller, 1, 0, 0, 0, 0);
		generator.CopyExecutionState(R::RDI);
		emit.CallEntry(sumCallable, false, false);
		generator.EndFunction();

		Linked linked;
		linked.callables.push_back({&sum, &sumCallable});
		JitSourceAddresses sourceMap;
		auto segment = impl::finishJitModule(*module, linked.Callback(), nullptr, &sourceMap);
		ASSERT_NE(segment, nullptr);
		EXPECT_EQ(linked.calls, 1);
		EXPECT_EQ(module->GetBlock(), nullptr);
		const char* base = segment->GetCodeRange().first;
		EXPECT_EQ(linked.stream.TryGetAddress(&sum), base + sumStart);
		// push r12; push rbx; sub rsp, 40; mov rbx, rdi.
		EXPECT_EQ(linked.stream.GetEntryAdjustment(base + sumStart), 10);
		EXPECT_EQ(tableSlotOf(base + firstCallOffset), tableSlotOf(base + secondCallOffset));
		EXPECT_EQ(sourceMap.GetCodeEnds().size(), 1u);

		ScriptStack script;
		script.Push<std::int32_t>(30);
		script.Push<std::int32_t>(12);
		EXPECT_FALSE(linked.Entry(sum)(&script.state));
		ASSERT_EQ(script.Depth(), 20u);
		EXPECT_EQ(script.At<std::uint64_t>(0), 0x1122334455667788u);
		ASSERT_NE(entry.written, nullptr);
		EXPECT_EQ(script.At<const char*>(8), entry.written);
		EXPECT_EQ(script.At<std::int32_t>(16), 1042);
		// Constant data lies in the segment's read-only part.
		EXPECT_TRUE(entry.written > segment->GetCodeRange().first && entry.written < segment->GetCodeRange().second);

		script.stack.Clear();
		script.Push<std::int32_t>(8);
		EXPECT_TRUE(linked.Entry(bump)(&script.state));
		ASSERT_EQ(script.Depth(), 12u);
		EXPECT_EQ(script.At<std::uint64_t>(0), 0xC0FFEEu);
		EXPECT_EQ(script.At<std::int32_t>(8), 3);

		script.stack.Clear();
		script.Push<std::int32_t>(2);
		script.Push<std::int32_t>(3);
		linked.Entry(caller)(&script.state);
		EXPECT_EQ(script.At<std::int32_t>(16), 1005);
	}

	TEST(JitSegment, DestroyActionsRunWithTheDataWritable)
	{
		// Clears its own bytes when the code goes, which needs the data part writable again.
		class ReleasingEntry : public AddressEntry
		{
		public:
			bool HasDestroyAction() const noexcept override { return true; }
			void Destroy(char* address) const noexcept override
			{
				std::memset(address, 0, 8);
				destroyed = address;
			}
			mutable char* destroyed = nullptr;
		};
		ReleasingEntry entry;
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		IntermediateEntryFrame frame(u"Constant");
		generator.BeginFunction(&frame, 1, 0, 0, 0, 0);
		generator.GetEmitter().MovCDataAddress(entry, R::RAX);
		generator.EndFunction();
		Linked linked;
		auto segment = impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr);
		ASSERT_NE(segment, nullptr);
		EXPECT_EQ(entry.destroyed, nullptr);
		segment.reset();
		EXPECT_NE(entry.destroyed, nullptr);
		EXPECT_EQ(entry.destroyed, entry.written);
	}

	TEST(JitSegment, EmptyModuleGivesNoSegmentButLinksOnce)
	{
		auto module = impl::createJitModule();
		Linked linked;
		EXPECT_EQ(impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr), nullptr);
		EXPECT_EQ(linked.calls, 1);
		EXPECT_EQ(linked.stream.GetAddressCount(), 0u);
	}

	TEST(JitSegment, ReplacedSegmentForgetsItsFrames)
	{
		const auto build = [](IntermediateEntryFrame& frame)
		{
			auto module = impl::createJitModule();
			JitGenerator generator(*module);
			generator.BeginFunction(&frame, 1, 1, 0, 0, 0);
			generator.GetEmitter().MovImmediate(0, R::EAX);
			generator.EndFunction();
			Linked linked;
			return impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr);
		};
		IntermediateEntryFrame first(u"First"), second(u"Second");
		std::unique_ptr<IJitSegment> segment = build(first);
		char* const oldCode = const_cast<char*>(segment->GetCodeRange().first) + 8;
		dwarf_eh_bases bases{};
		ASSERT_NE(_Unwind_Find_FDE(oldCode + 1, &bases), nullptr);
		EXPECT_EQ(bases.func, oldCode);

		segment = build(second);
		char* const newCode = const_cast<char*>(segment->GetCodeRange().first) + 8;
		ASSERT_NE(oldCode, newCode);
		EXPECT_EQ(_Unwind_Find_FDE(oldCode + 1, &bases), nullptr);
		EXPECT_NE(_Unwind_Find_FDE(newCode + 1, &bases), nullptr);
		segment.reset();
		EXPECT_EQ(_Unwind_Find_FDE(newCode + 1, &bases), nullptr);
	}
}

namespace vl::event
{
	namespace
	{
		bool objectRestoringFallback(ExecutionState*)
		{
			return false;
		}

		bool largeYieldFallback(ExecutionState*)
		{
			return false;
		}

		bool leaveObjectRestoring(ExecutionState*)
		{
			return false;
		}

		bool leaveLargeYield(ExecutionState*)
		{
			return false;
		}

		// Installs the test's fallback routines for one test.
		class FallbackScope
		{
		public:
			FallbackScope() : m_previous(impl::getJitFallbackRoutines())
			{
				impl::JitFallbackRoutines routines;
				routines.defaultExceptionHandler[0] = reinterpret_cast<const void*>(&objectRestoringFallback);
				routines.defaultExceptionHandler[1] = reinterpret_cast<const void*>(&largeYieldFallback);
				routines.leaveScriptFrame[0] = reinterpret_cast<const void*>(&leaveObjectRestoring);
				routines.leaveScriptFrame[1] = reinterpret_cast<const void*>(&leaveLargeYield);
				impl::setJitFallbackRoutines(routines);
			}
			~FallbackScope() { impl::setJitFallbackRoutines(m_previous); }

		private:
			impl::JitFallbackRoutines m_previous;
		};

		// Handler H, then F (flag b set) and G (flag b clear) with handler ranges and resume records.
		struct HandlerModule
		{
			std::unique_ptr<impl::JitModule> module = impl::createJitModule();
			IntermediateEntryFrame handler{u"Handler"}, large{u"Large"}, restoring{u"Restoring"};

			HandlerModule()
			{
				JitGenerator generator(*module);
				impl::JitEmitter& emit = generator.GetEmitter();
				generator.BeginFunction(&handler, 1, 0, 0, 0, 0);
				generator.EndFunction();

				generator.BeginFunction(&large, 1, 1, 1, 0, 0);
				std::uint32_t start = generator.GetCodeOffset();
				emit.Nop();
				generator.RecordHandlerRange(start, &handler);
				start = generator.GetCodeOffset();
				emit.Nop();
				generator.RecordHandlerRange(start, nullptr);
				generator.PlaceResumeRecord(&handler);
				generator.PlaceResumeRecord(nullptr);
				generator.EndFunction();

				generator.BeginFunction(&restoring, 1, 1, 0, 0, 0);
				start = generator.GetCodeOffset();
				emit.Nop();
				generator.RecordHandlerRange(start, nullptr);
				generator.PlaceResumeRecord(nullptr);
				generator.EndFunction();
			}
		};

		const void* wordAt(const char* address)
		{
			const void* word;
			std::memcpy(&word, address, 8);
			return word;
		}
	}

	TEST(JitSegment, HandlerRangesGoInAsOneRunInCodeOrder)
	{
		FallbackScope fallbacks;
		HandlerModule built;
		CleanupHandlerInformation information;
		const void* const low = reinterpret_cast<const void*>(0x10);
		const void* const high = reinterpret_cast<const void*>(~std::uintptr_t(0));
		std::uint32_t index = 0;
		information.InsertAt(index, low, nullptr);
		information.InsertAt(index, high, nullptr);

		Linked linked;
		auto segment = impl::finishJitModule(*built.module, linked.Callback(), &information, nullptr);
		ASSERT_NE(segment, nullptr);
		const char* const base = segment->GetCodeRange().first;
		const void* const handlerAddress = built.handler.TryGetTargetAddress(linked.stream);

		const auto& entries = information.GetEntries();
		ASSERT_EQ(entries.Size(), 5u);
		EXPECT_EQ(entries[0].address, low);
		EXPECT_EQ(entries[4].address, high);
		const auto& functions = built.module->GetFunctions();
		EXPECT_EQ(entries[1].address, base + functions[1].vHandlerRanges[0].start);
		EXPECT_EQ(entries[2].address, base + functions[1].vHandlerRanges[1].start);
		EXPECT_EQ(entries[3].address, base + functions[2].vHandlerRanges[0].start);
		EXPECT_LT(entries[1].address, entries[2].address);
		EXPECT_LT(entries[2].address, entries[3].address);
		EXPECT_EQ(entries[1].handler, handlerAddress);
		EXPECT_EQ(entries[2].handler, reinterpret_cast<const void*>(&largeYieldFallback));
		EXPECT_EQ(entries[3].handler, reinterpret_cast<const void*>(&objectRestoringFallback));
		EXPECT_EQ(segment->GetHandlerRange(), std::make_pair(entries[1].address, entries[3].address));
		EXPECT_EQ(information.FindHandler(static_cast<const char*>(entries[2].address) + 1), entries[2].handler);

		// Resume records: the linked frame's address, else the fallback of the function's form.
		EXPECT_EQ(wordAt(base + functions[1].vResumeRecords[0].offset), handlerAddress);
		EXPECT_EQ(wordAt(base + functions[1].vResumeRecords[1].offset), reinterpret_cast<const void*>(&leaveLargeYield));
		EXPECT_EQ(wordAt(base + functions[2].vResumeRecords[0].offset), reinterpret_cast<const void*>(&leaveObjectRestoring));
		EXPECT_EQ(wordAt(base + functions[2].vResumeRecords[0].offset + 8), reinterpret_cast<const void*>(~std::uintptr_t(0)));
	}

	TEST(JitSegment, WithoutHandlerInformationNoRangeIsRegistered)
	{
		HandlerModule built;
		Linked linked;
		auto segment = impl::finishJitModule(*built.module, linked.Callback(), nullptr, nullptr);
		ASSERT_NE(segment, nullptr);
		EXPECT_EQ(segment->GetHandlerRange(), std::make_pair(static_cast<const void*>(nullptr), static_cast<const void*>(nullptr)));
	}
}
