// Script functions calling each other as machine code: direct and virtual
// calls with their arguments and results on the script stack, entry
// invocations on an object, the current object and none, and the null
// objects those refuse.

#include "engine/Core/Object.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Game/SceneContext.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Runtime/RuntimeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;

		std::array<std::uint8_t, 64> s_callObject;

		TargetLocation callSelf(std::uint32_t offset)
		{
			return TargetLocation(ThisLocation{offset});
		}

		// Frame base minus the offset: negative offsets reach the caller's pushes.
		TargetLocation callLocal(std::int32_t offset)
		{
			return TargetLocation(LocalLocation(offset, 0, LocalLocation::FIXED));
		}

		std::int32_t callWord(const void* object, std::uint32_t index)
		{
			std::int32_t value;
			std::memcpy(&value, static_cast<const char*>(object) + index * 4, 4);
			return value;
		}

		// A function of one Int argument (frame base + 16) and an Int result
		// (frame base + 20): it records its argument in word `recordWord`,
		// then returns f(argument) where f is `combine` applied to the argument
		// and, when `callee` is given, the callee's result for `argument * 2`.
		void writeChainFunction(BytecodeGenerator& writer, std::uint32_t recordWord, const CallableAddress* callee, std::int32_t addend)
		{
			writer.WriteLoadWord(callLocal(-16));
			writer.WriteStoreWord(callSelf(recordWord * 4));
			if (callee)
			{
				writer.WriteAddSpace(4);
				writer.WriteLoadWord(callLocal(-16));
				writer.WritePushIntConst(2);
				writer.WriteMulInt();
				writer.WriteCall(*callee, CallType::Script);
				writer.WritePop(4);
			}
			else
				writer.WriteLoadWord(callLocal(-16));
			writer.WritePushIntConst(addend);
			writer.WriteAddInt();
			writer.WriteStoreWord(callLocal(-20));
			writer.WriteReturn();
		}

		std::vector<const void*> s_invokedObjects;
		std::vector<std::string> s_callEvents;

		void recordInvokedObject(const ExecutionState& state)
		{
			s_invokedObjects.push_back(state.pThis);
		}

		void appendCallNative(BytecodeGenerator& writer, NativeCallFunction function)
		{
			InstructionList list;
			list.PushBack(sys::Pointer<BaseInstruction>(new CallNativeInstruction(SymbolRegistry::NativeCallEntry{function, false, "CallTestNative"})));
			writer.AppendInstructions(std::move(list));
		}

		// An entry that records the object it runs on.
		IntermediateEntryFrame& addRecordingEntry(JitProgram& program, CallableAddress& callable)
		{
			BytecodeGenerator writer;
			appendCallNative(writer, &recordInvokedObject);
			writer.WriteReturn();
			IntermediateEntryFrame& frame = program.Add(u"Recording", writer);
			program.Link(frame, callable);
			return frame;
		}

		bool callTestWaits(ExecutionState*)
		{
			return true;
		}
		bool callTestInterrupted(ExecutionState* state)
		{
			s_callEvents.push_back("interrupted");
			test::finishStandInEntry(state);
			return false;
		}

		std::string runCallProgram(CodeEntry entry, void* object)
		{
			try
			{
				g_interpreter.Start(entry, 0.25f, object);
			}
			catch (const RuntimeException& error)
			{
				return error.what();
			}
			return {};
		}
	}

	TEST(JitCallProgram, AChainOfDirectCallsReturnsToEachCallerWithItsResult)
	{
		s_callObject = {};
		JitProgram program;
		CallableAddress first("First"), second("Second"), third("Third");
		BytecodeGenerator a, b, c, entry;
		writeChainFunction(a, 1, &second, 100);
		writeChainFunction(b, 2, &third, 10);
		writeChainFunction(c, 3, nullptr, 1);
		program.AddFunction(u"First", a, first);
		program.AddFunction(u"Second", b, second);
		program.AddFunction(u"Third", c, third);
		// The entry leaves a marker under the call to see that its stack comes back as it was.
		entry.WritePushIntConst(77);
		entry.WriteAddSpace(4);
		entry.WritePushIntConst(5);
		entry.WriteCall(first, CallType::Script);
		entry.WritePop(4);
		entry.WriteStoreWord(callSelf(0));
		entry.WriteStoreWord(callSelf(4 * 4));
		entry.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", entry);
		program.Compile();

		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_EQ(runCallProgram(program.Entry(start), s_callObject.data()), "");
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		// Arguments 5, 10, 20; results 21, 31, 131.
		EXPECT_EQ(callWord(s_callObject.data(), 1), 5);
		EXPECT_EQ(callWord(s_callObject.data(), 2), 10);
		EXPECT_EQ(callWord(s_callObject.data(), 3), 20);
		EXPECT_EQ(callWord(s_callObject.data(), 0), 131);
		EXPECT_EQ(callWord(s_callObject.data(), 4), 77);
	}

	TEST(JitCallProgram, AVirtualCallReachesTheMethodOfTheObjectsClassTable)
	{
		// An object whose class table pointer lies in the 8 bytes in front of it.
		struct alignas(8) TabledObject
		{
			const void* const* table;
			std::uint8_t data[16];
		} object{};
		JitProgram program;
		CallableAddress baseMethod("Base"), derivedMethod("Derived");
		BytecodeGenerator base, derived, entry;
		base.WritePushIntConst(1);
		base.WriteStoreWord(callSelf(0));
		base.WriteReturn();
		derived.WritePushIntConst(2);
		derived.WriteStoreWord(callSelf(0));
		derived.WriteReturn();
		program.AddFunction(u"Base", base, baseMethod);
		program.AddFunction(u"Derived", derived, derivedMethod);
		entry.WriteCallVirtual(1, false);
		entry.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", entry);
		program.Compile();

		const void* table[2] = {baseMethod.GetBytecodeAddress(), derivedMethod.GetBytecodeAddress()};
		object.table = table;
		EXPECT_EQ(runCallProgram(program.Entry(start), object.data), "");
		EXPECT_EQ(callWord(object.data, 0), 2);

		// A null current object is a script error before anything is called.
		vl::test::LogCapture log;
		std::memset(object.data, 0, sizeof(object.data));
		EXPECT_NE(runCallProgram(program.Entry(start), nullptr).find("A virtual method was called on a null object."), std::string::npos);
		EXPECT_EQ(callWord(object.data, 0), 0);
	}
}

namespace vl::event
{
	TEST(JitCallProgram, EntriesRunOnAnObjectTheCurrentObjectOrNoneAndTheirErrorsStayInside)
	{
		s_invokedObjects.clear();
		std::array<std::uint8_t, 16> current{}, other{};
		JitProgram program;
		CallableAddress recording("Recording"), failing("Failing");
		addRecordingEntry(program, recording);
		BytecodeGenerator failingWriter, entry;
		failingWriter.WritePushIntConst(1);
		failingWriter.WritePushIntConst(0);
		failingWriter.WriteDivInt();
		failingWriter.WritePop(4);
		failingWriter.WriteReturn();
		program.Link(program.Add(u"Failing", failingWriter), failing);
		entry.WritePushIntConst(11);
		entry.WritePushDwordConst(reinterpret_cast<std::uint64_t>(other.data()));
		entry.WriteCall(recording, CallType::Object);
		entry.WriteCall(recording, CallType::This);
		entry.WriteCall(recording, CallType::Static);
		entry.WriteCall(failing, CallType::Static);
		entry.WriteStoreWord(callSelf(0));
		entry.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", entry);
		program.Compile();

		vl::test::LogCapture log;
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_EQ(runCallProgram(program.Entry(start), current.data()), "");
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_EQ(s_invokedObjects, (std::vector<const void*>{other.data(), current.data(), nullptr}));
		// The failing entry logged once; the caller went on with its marker where it left it.
		EXPECT_EQ(callWord(current.data(), 0), 11);
		const std::vector<std::string> messages = log.Messages("EVENT");
		ASSERT_EQ(messages.size(), 1u);
		EXPECT_EQ(messages[0].rfind("Error: Exception while invoking entry for object '<UNKNOWN>': DivisionByZeroException: Trying to divide 1 by 0.", 0), 0u)
			<< messages[0];
	}

	TEST(JitCallProgram, EntrySlotsOfObjectsAreTestedAndInterrupted)
	{
		s_callEvents.clear();
		game::SceneContext context;
		int ownerData = 0;
		core::Object owner{&ownerData, core::TypeId()};
		test::StandInResumePoints points;
		RuntimeInstance definition;
		definition.m_variableSize = 16;
		definition.m_maxYieldingFrames = 2;
		RuntimeInstanceObject::Pointer object = RuntimeInstanceObject::CreateObject(definition, owner, context, CodeEntry());
		YieldState& frame = object->GetFrameStorage().StoreNewFrame(1, g_interpreter.AquireYieldStack());
		frame.stack.Push<std::uint64_t>(0);
		frame.pFrame = frame.pEntryFrame = frame.stack.GetPosition();
		frame.pResume = points.Add(&callTestWaits, &callTestInterrupted);
		frame.pThis = object.Get();

		// Results go to the object's variables, behind its fixed part.
		const std::uint32_t variables = sizeof(RuntimeInstanceObject);
		JitProgram program;
		BytecodeGenerator entry;
		entry.WriteIsEntryActive(1, true);
		entry.WriteStoreWord(callSelf(variables));
		entry.WriteIsEntryActive(0, true);
		entry.WriteStoreWord(callSelf(variables + 4));
		entry.WritePushDwordConst(reinterpret_cast<std::uint64_t>(object.Get()));
		entry.WriteInterruptEntry(1, false);
		entry.WritePushDwordConst(reinterpret_cast<std::uint64_t>(object.Get()));
		entry.WriteIsEntryActive(1, false);
		entry.WriteStoreWord(callSelf(variables + 8));
		entry.WriteInterruptEntry(1, true);
		entry.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", entry);
		program.Compile();

		std::memset(object->GetVariableData(), 0xEE, 12);
		EXPECT_EQ(runCallProgram(program.Entry(start), object.Get()), "");
		EXPECT_EQ(callWord(object->GetVariableData(), 0), 1);
		EXPECT_EQ(callWord(object->GetVariableData(), 1), 0);
		EXPECT_EQ(callWord(object->GetVariableData(), 2), 0);
		// Interrupting an inactive slot does nothing.
		EXPECT_EQ(s_callEvents, (std::vector<std::string>{"interrupted"}));
		EXPECT_FALSE(object->IsTriggerActive(1));
	}

	TEST(JitCallProgram, NullObjectsAndCodeAreRefusedWithAScriptError)
	{
		const struct
		{
			const char* name;
			std::function<void(BytecodeGenerator&, const CallableAddress&)> write;
			bool onObject;
			const char* error;
		} cases[] = {
			{"popped entry object", [](BytecodeGenerator& w, const CallableAddress& c) { w.WritePushDwordConst(0); w.WriteCall(c, CallType::Object); }, true,
			 "NullRefException: An entry was invoked on a null object."},
			{"current entry object", [](BytecodeGenerator& w, const CallableAddress& c) { w.WriteCall(c, CallType::This); }, false,
			 "NullRefException: An entry was invoked on a null object."},
			{"popped slot object", [](BytecodeGenerator& w, const CallableAddress&) { w.WritePushDwordConst(0); w.WriteIsEntryActive(0, false); w.WritePop(4); },
			 true, "NullRefException: The entry slots of a null object were used."},
			{"current slot object", [](BytecodeGenerator& w, const CallableAddress&) { w.WriteInterruptEntry(0, true); }, false,
			 "NullRefException: The entry slots of a null object were used."},
			{"delegate value without code",
			 [](BytecodeGenerator& w, const CallableAddress&) { w.WritePushQwordConst(uint128_t{0, 8}); w.WriteInvokeDelegate(); }, true,
			 "NullRefException: A delegate value without code was invoked."},
		};
		std::array<std::uint8_t, 16> current{};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			s_invokedObjects.clear();
			JitProgram program;
			CallableAddress recording("Recording");
			addRecordingEntry(program, recording);
			BytecodeGenerator entry;
			c.write(entry, recording);
			entry.WriteReturn();
			const IntermediateEntryFrame& start = program.Add(u"Start", entry);
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			const std::string error = runCallProgram(program.Entry(start), c.onObject ? current.data() : nullptr);
			EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
			EXPECT_TRUE(s_invokedObjects.empty());
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}
	}
}

namespace vl::event
{
	namespace
	{
		std::vector<std::string> s_delegateCalls;

		std::string delegateObjectName(const void* object);

		void recordDelegateA(const ExecutionState& state)
		{
			s_delegateCalls.push_back("A" + delegateObjectName(state.pThis));
		}
		void recordDelegateC(const ExecutionState& state)
		{
			s_delegateCalls.push_back("C" + delegateObjectName(state.pThis));
		}

		std::array<std::uint8_t, 8> s_delegateX, s_delegateY, s_delegateZ;

		std::string delegateObjectName(const void* object)
		{
			return object == s_delegateX.data() ? "x" : object == s_delegateY.data() ? "y" : object == s_delegateZ.data() ? "z" : "?";
		}

		// Pushes the delegate value {code address, object}: the object first, the code on top.
		void pushDelegateValue(BytecodeGenerator& writer, const CallableAddress& entry, const std::array<std::uint8_t, 8>& object)
		{
			writer.WritePushDwordConst(reinterpret_cast<std::uint64_t>(object.data()));
			writer.WritePushAddress(entry);
		}

		// The delegate set lies at the start of the current object.
		const TargetLocationNoLocal s_ownDelegate{ThisLocation{0}};
	}

	TEST(JitCallProgram, DelegatesAddRemoveAndCallTheirTargetsInOrder)
	{
		s_delegateCalls.clear();
		JitProgram program;
		CallableAddress a("A"), b("B"), c("C");
		BytecodeGenerator aWriter, bWriter, cWriter, entry;
		appendCallNative(aWriter, &recordDelegateA);
		aWriter.WriteReturn();
		bWriter.WritePushIntConst(1);
		bWriter.WritePushIntConst(0);
		bWriter.WriteDivInt();
		bWriter.WritePop(4);
		bWriter.WriteReturn();
		appendCallNative(cWriter, &recordDelegateC);
		cWriter.WriteReturn();
		program.Link(program.Add(u"A", aWriter), a);
		program.Link(program.Add(u"B", bWriter), b);
		program.Link(program.Add(u"C", cWriter), c);

		pushDelegateValue(entry, a, s_delegateX);
		entry.WriteAddDelegate(s_ownDelegate);
		pushDelegateValue(entry, b, s_delegateY);
		entry.WriteAddDelegate(s_ownDelegate);
		pushDelegateValue(entry, c, s_delegateZ);
		entry.WriteAddDelegate(s_ownDelegate);
		// Present already: unchanged. The same code with another object is another target.
		pushDelegateValue(entry, a, s_delegateX);
		entry.WriteAddDelegate(s_ownDelegate);
		pushDelegateValue(entry, a, s_delegateY);
		entry.WriteAddDelegate(s_ownDelegate);
		entry.WriteCallDelegate(s_ownDelegate);
		// Removed through the holder's address on the stack; an absent target changes nothing.
		entry.WriteLoadThis();
		pushDelegateValue(entry, c, s_delegateZ);
		entry.WriteRemoveDelegate(TargetLocationNoLocal(IndirectLocation{0}));
		pushDelegateValue(entry, c, s_delegateX);
		entry.WriteRemoveDelegate(s_ownDelegate);
		entry.WriteLoadThis();
		entry.WriteCallDelegate(TargetLocationNoLocal(IndirectLocation{0}));
		pushDelegateValue(entry, c, s_delegateZ);
		entry.WriteInvokeDelegate();
		entry.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", entry);
		program.Compile();

		DelegateSlot delegate;
		vl::test::LogCapture log;
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();
		EXPECT_EQ(runCallProgram(program.Entry(start), &delegate), "");
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		EXPECT_EQ(s_delegateCalls, (std::vector<std::string>{"Ax", "Cz", "Ay", "Ax", "Ay", "Cz"}));
		// The failing target logged each time and did not stop the others.
		EXPECT_EQ(log.Messages("EVENT").size(), 2u);
		ASSERT_EQ(delegate.Size(), 3u);
		EXPECT_EQ(delegate.begin()[0].pObject, s_delegateX.data());
		EXPECT_EQ(reinterpret_cast<const void*>(delegate.begin()[0].pEntry), a.GetBytecodeAddress());
		EXPECT_EQ(delegate.begin()[1].pObject, s_delegateY.data());
		EXPECT_EQ(delegate.begin()[2].pObject, s_delegateY.data());
	}

	TEST(JitCallProgram, ADelegateRefusesItsTwoHundredFiftySixthTarget)
	{
		JitProgram program;
		CallableAddress a("A");
		BytecodeGenerator aWriter, entry;
		aWriter.WriteReturn();
		program.Link(program.Add(u"A", aWriter), a);
		pushDelegateValue(entry, a, s_delegateX);
		entry.WriteAddDelegate(s_ownDelegate);
		entry.WriteReturn();
		const IntermediateEntryFrame& start = program.Add(u"Start", entry);
		program.Compile();

		std::array<std::uint8_t, 255> objects{};
		DelegateSlot delegate;
		for (std::uint8_t& object : objects)
			delegate.Insert(DelegateEntry{&object, nullptr});
		const DelegateSlot before = delegate;
		EXPECT_EQ(runCallProgram(program.Entry(start), &delegate).rfind("A delegate holds at most 255 targets.\n", 0), 0u);
		EXPECT_TRUE(delegate == before);
	}
}
