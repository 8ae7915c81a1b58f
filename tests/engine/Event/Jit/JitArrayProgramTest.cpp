// Array elements, array constants and constant tables as machine code:
// element loads and stores of every width by value and by reference, the
// out-of-range texts, the range test of tables and the string search.

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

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

		// The vector record an array address points at.
		struct ArrayTestRecord
		{
			void* data;
			std::uint32_t count;
			std::uint32_t capacity;
		};

		struct ArrayTestData
		{
			std::array<std::int32_t, 3> words{10, 20, 30};
			std::array<std::uint8_t, 3> bytes{1, 0xFE, 3};
			std::array<std::uint64_t, 2> dwords{0x1111111122222222, 0x3333333344444444};
			std::array<std::uint64_t, 4> qwords{1, 2, 3, 4};
			std::array<char, 72> wide{};
			std::array<core::String, 2> strings{core::String(u"first"), core::String(u"second")};
			ArrayTestRecord wordArray{words.data(), 3, 3};
			ArrayTestRecord byteArray{bytes.data(), 3, 3};
			ArrayTestRecord dwordArray{dwords.data(), 2, 2};
			ArrayTestRecord qwordArray{qwords.data(), 2, 2};
			ArrayTestRecord wideArray{wide.data(), 3, 3};
			ArrayTestRecord stringArray{strings.data(), 2, 2};
			ArrayTestRecord emptyArray{nullptr, 0, 0};
			core::String text{u"a much longer replacement text"};
		};

		// Results land in the current object.
		std::array<std::uint8_t, 32> s_arrayResult;

		TargetLocation arrayResult(std::uint32_t offset)
		{
			return TargetLocation(ThisLocation{offset});
		}

		template <class T>
		T arrayResultAt(std::uint32_t offset)
		{
			T value;
			std::memcpy(&value, s_arrayResult.data() + offset, sizeof(T));
			return value;
		}

		void pushArray(BytecodeGenerator& writer, const ArrayTestRecord& array)
		{
			writer.WritePushDwordConst(reinterpret_cast<std::uint64_t>(&array));
		}

		std::string runArrayProgram(const std::function<void(BytecodeGenerator&)>& write)
		{
			JitProgram program;
			BytecodeGenerator writer;
			write(writer);
			writer.WriteReturn();
			const IntermediateEntryFrame& frame = program.Add(u"Arrays", writer);
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			std::string error;
			try
			{
				g_interpreter.Start(program.Entry(frame), 0.5f, s_arrayResult.data());
			}
			catch (const RuntimeException& thrown)
			{
				error = thrown.what();
				error = error.substr(0, error.find('\n'));
			}
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			return error;
		}

		// The text of the string whose address is on top (popped); the table lives only while its program does.
		std::u16string s_arrayTopText;
		void recordTopString(const ExecutionState& state)
		{
			s_arrayTopText = std::u16string(state.pStack->Pop<const core::String*>()->ToView());
		}

		sys::Vector<std::u16string, std::uint8_t> searchTable()
		{
			sys::Vector<std::u16string, std::uint8_t> table;
			table.PushBack(u"a");
			table.PushBack(u"bc");
			table.PushBack(u"a");
			return table;
		}
	}

	TEST(JitArrayProgram, ElementsAreReadByValueAndByReference)
	{
		ArrayTestData data;
		const struct
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> write;
			std::function<void()> check;
		} cases[] = {
			{"word", [&](BytecodeGenerator& w) { pushArray(w, data.wordArray); w.WritePushIntConst(2); w.WriteLoadArrayWord(); w.WriteStoreWord(arrayResult(0)); },
			 [] { EXPECT_EQ(arrayResultAt<std::int32_t>(0), 30); }},
			{"byte zero-extended",
			 [&](BytecodeGenerator& w) { pushArray(w, data.byteArray); w.WritePushIntConst(1); w.WriteLoadArrayByte(); w.WriteStoreWord(arrayResult(0)); },
			 [] { EXPECT_EQ(arrayResultAt<std::uint32_t>(0), 0xFEu); }},
			{"dword", [&](BytecodeGenerator& w) { pushArray(w, data.dwordArray); w.WritePushIntConst(1); w.WriteLoadArrayDword(); w.WriteStoreDword(arrayResult(0)); },
			 [] { EXPECT_EQ(arrayResultAt<std::uint64_t>(0), 0x3333333344444444u); }},
			{"qword", [&](BytecodeGenerator& w) { pushArray(w, data.qwordArray); w.WritePushIntConst(1); w.WriteLoadArrayQword(); w.WriteStoreQword(arrayResult(0)); },
			 [] { EXPECT_EQ(arrayResultAt<std::uint64_t>(0), 3u); EXPECT_EQ(arrayResultAt<std::uint64_t>(8), 4u); }},
			{"address of a 24-byte element",
			 [&](BytecodeGenerator& w) { pushArray(w, data.wideArray); w.WritePushIntConst(2); w.WriteLoadArrayAsRef(24); w.WriteStoreDword(arrayResult(0)); },
			 [&] { EXPECT_EQ(arrayResultAt<const char*>(0), data.wide.data() + 48); }},
			{"size of an empty array", [&](BytecodeGenerator& w) { pushArray(w, data.emptyArray); w.WriteLoadArraySize(); w.WriteStoreWord(arrayResult(0)); },
			 [] { EXPECT_EQ(arrayResultAt<std::int32_t>(0), 0); }},
			{"maximum index", [&](BytecodeGenerator& w) { pushArray(w, data.dwordArray); w.WriteLoadArrayMaxIndex(); w.WriteStoreWord(arrayResult(0)); },
			 [] { EXPECT_EQ(arrayResultAt<std::int32_t>(0), 1); }},
			{"array constant",
			 [](BytecodeGenerator& w)
			 {
				 sys::Vector<std::int32_t, std::uint32_t> values;
				 values.PushBack(4);
				 values.PushBack(5);
				 w.WritePushIntArrayConst(std::move(values));
				 w.WritePushIntConst(1);
				 w.WriteLoadArrayWord();
				 w.WriteStoreWord(arrayResult(0));
			 },
			 [] { EXPECT_EQ(arrayResultAt<std::int32_t>(0), 5); }},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			s_arrayResult.fill(0xAB);
			EXPECT_EQ(runArrayProgram(c.write), "");
			c.check();
		}
	}

	TEST(JitArrayProgram, ElementsAreWrittenInPlace)
	{
		ArrayTestData data;
		EXPECT_EQ(runArrayProgram(
					  [&](BytecodeGenerator& w)
					  {
						  pushArray(w, data.wordArray);
						  w.WritePushIntConst(1);
						  w.WritePushIntConst(-5);
						  w.WriteStoreArrayWord();
						  // Only the slot's lowest byte is written.
						  pushArray(w, data.byteArray);
						  w.WritePushIntConst(0);
						  w.WritePushIntConst(0x1FF);
						  w.WriteStoreArrayByte();
						  pushArray(w, data.dwordArray);
						  w.WritePushIntConst(0);
						  w.WritePushDwordConst(0x5555666677778888);
						  w.WriteStoreArrayDword();
						  pushArray(w, data.qwordArray);
						  w.WritePushIntConst(1);
						  w.WritePushQwordConst(uint128_t{7, 8});
						  w.WriteStoreArrayQword();
						  pushArray(w, data.stringArray);
						  w.WritePushIntConst(0);
						  w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(&data.text));
						  w.WriteStoreArrayString();
						  // A raw reference (no type) is stored as it is.
						  pushArray(w, data.dwordArray);
						  w.WritePushIntConst(1);
						  w.WritePushDwordConst(0x99);
						  w.WriteStoreArrayObject(0xFF);
					  }),
				  "");
		EXPECT_EQ(data.words, (std::array<std::int32_t, 3>{10, -5, 30}));
		EXPECT_EQ(data.bytes, (std::array<std::uint8_t, 3>{0xFF, 0xFE, 3}));
		EXPECT_EQ(data.dwords, (std::array<std::uint64_t, 2>{0x5555666677778888, 0x99}));
		EXPECT_EQ(data.qwords, (std::array<std::uint64_t, 4>{1, 2, 7, 8}));
		EXPECT_TRUE(data.strings[0] == data.text);
		EXPECT_TRUE(data.strings[1] == core::String(u"second"));
	}

	TEST(JitArrayProgram, IndicesOutsideTheArrayAreScriptErrors)
	{
		ArrayTestData data;
		const struct
		{
			const char* name;
			std::function<void(BytecodeGenerator&)> write;
			const char* error;
		} cases[] = {
			{"load behind the end", [&](BytecodeGenerator& w) { pushArray(w, data.wordArray); w.WritePushIntConst(3); w.WriteLoadArrayWord(); w.WritePop(4); },
			 "Element at index 3 was out of range (3)."},
			{"negative load", [&](BytecodeGenerator& w) { pushArray(w, data.qwordArray); w.WritePushIntConst(-1); w.WriteLoadArrayQword(); w.WritePop(16); },
			 "Element at index 4294967295 was out of range (2)."},
			{"address behind the end",
			 [&](BytecodeGenerator& w) { pushArray(w, data.emptyArray); w.WritePushIntConst(0); w.WriteLoadArrayAsRef(24); w.WritePop(8); },
			 "Element at index 0 was out of range (0)."},
			{"store behind the end",
			 [&](BytecodeGenerator& w) { pushArray(w, data.wordArray); w.WritePushIntConst(3); w.WritePushIntConst(1); w.WriteStoreArrayWord(); },
			 "Element at index 3 was out of range (3)."},
			{"negative string store",
			 [&](BytecodeGenerator& w)
			 {
				 pushArray(w, data.stringArray);
				 w.WritePushIntConst(-1);
				 w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(&data.text));
				 w.WriteStoreArrayString();
			 },
			 "Element at index 4294967295 was out of range (2)."},
			{"maximum index of an empty array", [&](BytecodeGenerator& w) { pushArray(w, data.emptyArray); w.WriteLoadArrayMaxIndex(); w.WritePop(4); },
			 "MaxIndex called on an empty array."},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			EXPECT_EQ(runArrayProgram(c.write), c.error);
		}
		// Nothing was written by the failed stores.
		EXPECT_EQ(data.words, (std::array<std::int32_t, 3>{10, 20, 30}));
		EXPECT_TRUE(data.strings[1] == core::String(u"second"));
	}

	TEST(JitArrayProgram, TablesAreReadBehindTheirRangeTest)
	{
		const auto intTable = []
		{
			sys::Vector<std::int32_t, std::uint8_t> table;
			for (std::int32_t value : {5, 6, 7})
				table.PushBack(value);
			return table;
		};
		for (const std::int32_t index : {0, 1, 2, 3, -1})
		{
			SCOPED_TRACE(index);
			s_arrayResult.fill(0);
			const std::string error = runArrayProgram(
				[&](BytecodeGenerator& w)
				{
					w.WritePushIntConst(index);
					w.WriteInspectInRange(3);
					w.WriteLoadTableInt(intTable());
					w.WriteStoreWord(arrayResult(0));
				});
			if (index >= 0 && index < 3)
			{
				EXPECT_EQ(error, "");
				EXPECT_EQ(arrayResultAt<std::int32_t>(0), 5 + index);
			}
			else
			{
				EXPECT_EQ(error, "Index " + std::to_string(index) + " was out of range for table of size 3");
				EXPECT_EQ(arrayResultAt<std::int32_t>(0), 0);
			}
		}

		s_arrayResult.fill(0xAB);
		s_arrayTopText.clear();
		EXPECT_EQ(runArrayProgram(
					  [](BytecodeGenerator& w)
					  {
						  sys::Vector<std::uint8_t, std::uint8_t> bytes;
						  bytes.PushBack(3);
						  bytes.PushBack(0xF0);
						  w.WritePushIntConst(1);
						  w.WriteLoadTableByte(std::move(bytes));
						  w.WriteStoreWord(arrayResult(0));
						  sys::Vector<float, std::uint8_t> floats;
						  floats.PushBack(0.5f);
						  floats.PushBack(-2.25f);
						  w.WritePushIntConst(1);
						  w.WriteLoadTableFloat(std::move(floats));
						  w.WriteStoreWord(arrayResult(4));
						  w.WritePushIntConst(1);
						  w.WriteLoadTableString(searchTable());
						  InstructionList native;
						  native.PushBack(sys::Pointer<BaseInstruction>(
							  new CallNativeInstruction(SymbolRegistry::NativeCallEntry{&recordTopString, true, "ArrayTopString"})));
						  w.AppendInstructions(std::move(native));
					  }),
				  "");
		EXPECT_EQ(arrayResultAt<std::uint32_t>(0), 0xF0u);
		EXPECT_EQ(arrayResultAt<float>(4), -2.25f);
		EXPECT_EQ(s_arrayTopText, u"bc");
	}

	TEST(JitArrayProgram, StringSearchGivesTheFirstExactMatchOrTheCount)
	{
		const struct
		{
			const char16_t* text;
			std::uint32_t position;
		} cases[] = {{u"a", 0}, {u"bc", 1}, {u"x", 3}, {u"A", 3}};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(sys::toUtf8(c.text));
			const core::String text(c.text);
			s_arrayResult.fill(0xAB);
			EXPECT_EQ(runArrayProgram(
						  [&](BytecodeGenerator& w)
						  {
							  w.WritePushDwordConst(reinterpret_cast<std::uint64_t>(&text));
							  w.WriteSearchTableString(searchTable());
							  w.WriteStoreWord(arrayResult(0));
						  }),
					  "");
			EXPECT_EQ(arrayResultAt<std::uint32_t>(0), c.position);
		}
	}
}
