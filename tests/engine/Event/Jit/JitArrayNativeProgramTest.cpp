// The array natives called by name from generated code: programs written
// with the byte-code generator, compiled to machine code and started through
// the interpreter, working on arrays of the current object.

#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/System/Random.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;
		using test::ScriptArray;

		struct ArrayProgramObject
		{
			ScriptArray<std::int32_t> ints;
			ScriptArray<core::String> strings;
			core::String text{u"a text long enough for the heap"};
			core::String other{u"A TEXT LONG ENOUGH FOR THE HEAP"};
			std::int32_t words[8] = {};
		};
		constexpr std::uint32_t kIntsAt = offsetof(ArrayProgramObject, ints);
		constexpr std::uint32_t kStringsAt = offsetof(ArrayProgramObject, strings);
		constexpr std::uint32_t kTextAt = offsetof(ArrayProgramObject, text);
		constexpr std::uint32_t kOtherAt = offsetof(ArrayProgramObject, other);
		constexpr std::uint32_t kWordsAt = offsetof(ArrayProgramObject, words);

		TargetLocation arrayMember(std::uint32_t offset)
		{
			return TargetLocation(ThisLocation{offset});
		}

		void storeArrayWord(BytecodeGenerator& writer, std::uint32_t index)
		{
			writer.WriteStoreWord(arrayMember(kWordsAt + index * 4));
		}

		// An Int element call on the object's Int array.
		void callOnInts(BytecodeGenerator& writer, const char* native, std::initializer_list<std::int32_t> arguments)
		{
			writer.WriteLoadAsRef(arrayMember(kIntsAt));
			for (std::int32_t argument : arguments)
				writer.WritePushIntConst(argument);
			writer.WriteCallNative(native);
		}

		// Runs the program on `object`; the error text, empty when the run finished.
		std::string runArrayProgram(const std::function<void(BytecodeGenerator&)>& write, ArrayProgramObject& object)
		{
			test::registerArrayBaseTypes();
			BytecodeGenerator writer;
			write(writer);
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"ArrayProgram", writer);
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			std::string error;
			try
			{
				EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, &object));
			}
			catch (const RuntimeException& thrown)
			{
				error = thrown.what();
			}
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			return error;
		}
	}

	TEST(JitArrayNativeProgram, NativesChangeAndSearchArrays)
	{
		sys::Random::InitSeed(31);
		const std::u16string start = sys::Random::ToString();
		ArrayProgramObject object;
		const std::string error = runArrayProgram(
			[](BytecodeGenerator& w)
			{
				for (std::int32_t value : {4, 5, 4, 6, 4})
					callOnInts(w, "AppendArrayElement<Int>", {value});
				callOnInts(w, "ArrayContainsFull<Int>", {5});
				storeArrayWord(w, 0);
				storeArrayWord(w, 1);
				callOnInts(w, "ArrayContainsFullReverse<Int>", {6});
				storeArrayWord(w, 2);
				storeArrayWord(w, 3);
				callOnInts(w, "RemoveFirstArrayElement<Int>", {4});
				callOnInts(w, "ReserveArray<Int>", {10});
				callOnInts(w, "ResizeArray<Int>", {6, 0x1FF});
				// [5, 4, 6, 4, 0x1FF, 0x1FF]: wrap -1 and clamp 9 to its size 6.
				w.WritePushIntConst(-1);
				w.WriteLoadAsRef(arrayMember(kIntsAt));
				w.WriteCallNative("WrapToArrayBounds");
				storeArrayWord(w, 4);
				w.WritePushIntConst(9);
				w.WriteLoadAsRef(arrayMember(kIntsAt));
				w.WriteCallNative("ClampToArrayBounds");
				storeArrayWord(w, 5);
				// The array's size as the node's code passes it.
				w.WritePushIntConst(6);
				w.WriteCallNative("RandomArrayIndex");
				storeArrayWord(w, 6);
				callOnInts(w, "ShuffleArrayInplace<Int>", {});

				// Strings are copied in, compared case-sensitively, and cleared.
				for (std::uint32_t text : {kTextAt, kOtherAt, kTextAt})
				{
					w.WriteLoadAsRef(arrayMember(kStringsAt));
					w.WriteLoadAsRef(arrayMember(text));
					w.WriteCallNative("AppendArrayElement<String>");
				}
				w.WriteLoadAsRef(arrayMember(kStringsAt));
				w.WriteLoadAsRef(arrayMember(kOtherAt));
				w.WriteCallNative("ArrayContainsIndex<String>");
				storeArrayWord(w, 7);
				w.WriteLoadAsRef(arrayMember(kStringsAt));
				w.WriteLoadAsRef(arrayMember(kTextAt));
				w.WriteCallNative("RemoveFirstArrayElement<String>");
			},
			object);
		ASSERT_EQ(error, "");
		EXPECT_EQ(object.words[0], 1) << "index of 5";
		EXPECT_EQ(object.words[1], 1) << "5 found";
		EXPECT_EQ(object.words[2], 1) << "6 found";
		EXPECT_EQ(object.words[3], 3) << "index of 6";
		EXPECT_EQ(object.words[4], 5) << "-1 wrapped";
		EXPECT_EQ(object.words[5], 5) << "9 clamped";
		EXPECT_EQ(object.words[7], 1) << "index of the upper-case text";

		// The same generator state gives the same index and order as a direct run.
		sys::Random::FromString(start);
		test::ArrayRoutineState direct;
		direct.GetStack().Push(6);
		impl::randomArrayIndex(direct.state);
		EXPECT_EQ(object.words[6], direct.GetStack().Pop<std::int32_t>());
		auto expected = test::makeScriptArray<std::int32_t>({5, 4, 6, 4, 0x1FF, 0x1FF}, 10);
		direct.PushArray(expected);
		ArrayIntrinsicLibrary<std::int32_t>::ShuffleArrayInplace(direct.state);
		EXPECT_EQ(test::elementsOf(object.ints), test::elementsOf(expected));
		EXPECT_EQ(object.ints.Capacity(), 10u);

		EXPECT_EQ(test::elementsOf(object.strings), (std::vector<core::String>{object.other, object.text}));
		EXPECT_EQ(object.strings.Capacity(), 4u);
	}

	TEST(JitArrayNativeProgram, NativeErrorsEndTheRun)
	{
		struct NativeErrorCase
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> write;
			std::string message;
		};
		const NativeErrorCase cases[] = {
			{"negative size", [](BytecodeGenerator& w) { callOnInts(w, "ResizeArray<Int>", {-1, 0}); }, "ResizeArray called with negative size -1."},
			{"wrap on an empty array",
			 [](BytecodeGenerator& w)
			 {
				 w.WritePushIntConst(3);
				 w.WriteLoadAsRef(arrayMember(kIntsAt));
				 w.WriteCallNative("WrapToArrayBounds");
				 storeArrayWord(w, 0);
			 },
			 "WrapToArrayBounds called on empty array."},
		};
		for (const NativeErrorCase& errorCase : cases)
		{
			SCOPED_TRACE(errorCase.name);
			ArrayProgramObject object;
			const std::string error = runArrayProgram(errorCase.write, object);
			EXPECT_NE(error.find(errorCase.message), std::string::npos) << error;
			EXPECT_EQ(object.ints.Size(), 0u);
			EXPECT_EQ(object.ints.Data(), nullptr);
		}
	}
}
