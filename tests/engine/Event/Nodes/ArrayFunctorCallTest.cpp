// The array functors' calls as code holds them: inline records byte for byte,
// one routine per target form and init flag, the listing, block data read
// back, and the laid-out call run against a state.

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Nodes/ArrayFunctors.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "tests/engine/Event/Binding/FunctorTestSupport.h"
#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		template <class Params>
		sys::Pointer<IFunctorEntry> arrayCall(const std::string& name, Params params)
		{
			const auto* symbol = dynamic_cast<const ArrayFunctorSymbol<Params>*>(SymbolRegistry::GetFunctor(name).entry.Get());
			if (!symbol)
				throw std::logic_error("no array functor " + name);
			return symbol->Create(std::move(params));
		}

		ReturnTarget arrayTarget(TargetLocation location, bool init) { return ReturnTarget{location, 0, std::uint8_t(init ? 1 : 0), 0}; }

		LocalLocation arrayFixedLocal(std::int32_t offset) { return LocalLocation(offset, 0, LocalLocation::FIXED); }

		// The instruction's bytes: opcode, block, routine address.
		std::vector<std::uint8_t> arrayCallBytes(sys::Pointer<IFunctorEntry> entry, const std::string& name, JitFunctorMember* routine = nullptr)
		{
			InstructionList list;
			list.PushBack(impl::makeInstruction<CallFunctorInstruction>(std::move(entry), name));
			BytecodeStorage storage;
			const std::uint32_t size = functor_test::layOutCode(list, storage);
			const auto* code = reinterpret_cast<const std::uint8_t*>(storage.GetData());
			std::vector<std::uint8_t> bytes(code, code + size);
			if (routine)
				std::memcpy(routine, code + bytes.size() - 8, 8);
			return bytes;
		}

		// The bytes without the trailing routine address.
		std::vector<std::uint8_t> arrayCallHead(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end() - 8}; }

		std::string arrayCallListing(sys::Pointer<IFunctorEntry> entry, const std::string& name)
		{
			const auto instruction = impl::makeInstruction<CallFunctorInstruction>(std::move(entry), name);
			BytecodeFormatStream listing;
			instruction->Format(listing);
			return listing.Format();
		}
	}

	class ArrayFunctorCall : public ::testing::Test
	{
	protected:
		void SetUp() override { test::registerArrayBaseTypes(); }
	};

	TEST_F(ArrayFunctorCall, SymbolsOfEveryTypeAreRegistered)
	{
		for (const char* type : {"Byte", "Int", "Float", "Object", "Qword", "String", "Dword", "Bool"})
			for (const char* operation : {"MakeArray", "AppendArrayElementUnique", "PopArrayElement", "RemoveArrayIndex", "GetSubArray", "ShuffleArray"})
			{
				const std::string name = std::string(operation) + "<" + type + ">";
				const SymbolRegistry::FunctorEntry* functor = SymbolRegistry::TryGetFunctor(name);
				ASSERT_NE(functor, nullptr) << name;
				EXPECT_NE(functor->entry.Get(), nullptr) << name;
			}
		const BaseArrayInstrinsicLibrary::Functions* functions = BaseArrayInstrinsicLibrary::GetFunctions(core::TypeId(core::VariableType::Int));
		ASSERT_NE(functions, nullptr);
		EXPECT_EQ(functions->popElement, sys::StringView("PopArrayElement<Int>"));
		EXPECT_EQ(functions->popElement.Data(), SymbolRegistry::GetFunctor("PopArrayElement<Int>").name.Data()) << "the registry's own name";
		EXPECT_EQ(functions->makeArray, sys::StringView("MakeArray<Int>"));
		EXPECT_EQ(functions->shuffleArray, sys::StringView("ShuffleArray<Int>"));
	}

	TEST_F(ArrayFunctorCall, InlineRecordsByteForByte)
	{
		// A static variable at 0x20 of section 3: the record holds the section and 0x20 + 8.
		const StaticSectionID section(3, u"Records");
		const StaticVariableOffset variable(section, 0x20, u"Held");
		struct Case
		{
			const char* what;
			sys::Pointer<IFunctorEntry> entry;
			std::string name;
			std::vector<std::uint8_t> head;
		};
		std::vector<Case> cases;
		cases.push_back({"pop into local 24", arrayCall<ArrayResultParams>("PopArrayElement<Int>", arrayTarget(arrayFixedLocal(24), false)),
			"PopArrayElement<Int>", {186, 0x18, 0, 0, 0, 0, 0, 0, 0}});
		cases.push_back({"remove, output unused", arrayCall<ArrayResultParams>("RemoveArrayIndex<Int>", std::nullopt), "RemoveArrayIndex<Int>",
			{186, 0, 0, 0, 0, 0, 0, 0, 0}});
		cases.push_back({"append unique into a static", arrayCall<ArrayResultParams>("AppendArrayElementUnique<String>",
															  arrayTarget(StaticLocation{&variable, 8}, true)),
			"AppendArrayElementUnique<String>", {187, 3, 0, 0, 0, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
		cases.push_back({"make three floats into this 0x40",
			arrayCall("MakeArray<Float>", ArrayMakeParams{arrayTarget(ThisLocation{0x40}, false), 3}), "MakeArray<Float>",
			{186, 3, 0, 0, 0, 0x40, 0, 0, 0}});
		cases.push_back({"make into an indirect", arrayCall("MakeArray<Int>", ArrayMakeParams{arrayTarget(IndirectLocation{12}, true), 2}),
			"MakeArray<Int>", {186, 2, 0, 0, 0, 12, 0, 0, 0}});
		cases.push_back({"sub array into local 32", arrayCall<LocalLocation>("GetSubArray<Int>", arrayFixedLocal(32)), "GetSubArray<Int>",
			{186, 0x20, 0, 0, 0, 0, 0, 0, 0}});
		cases.push_back({"shuffle into a place above the frame", arrayCall<LocalLocation>("ShuffleArray<Qword>", arrayFixedLocal(-16)),
			"ShuffleArray<Qword>", {186, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}});
		for (Case& call : cases)
		{
			SCOPED_TRACE(call.what);
			const std::vector<std::uint8_t> bytes = arrayCallBytes(std::move(call.entry), call.name);
			EXPECT_EQ(arrayCallHead(bytes), call.head);
		}
	}

	TEST_F(ArrayFunctorCall, EachFormAndFlagHasItsOwnRoutine)
	{
		const auto routineOf = [](sys::Pointer<IFunctorEntry> entry, const std::string& name, std::vector<std::uint8_t>* head = nullptr) {
			JitFunctorMember routine = nullptr;
			const std::vector<std::uint8_t> bytes = arrayCallBytes(std::move(entry), name, &routine);
			if (head)
				*head = arrayCallHead(bytes);
			return routine;
		};
		std::vector<std::uint8_t> assigning, initialising;
		const JitFunctorMember assign =
			routineOf(arrayCall<ArrayResultParams>("PopArrayElement<Int>", arrayTarget(ThisLocation{8}, false)), "PopArrayElement<Int>", &assigning);
		const JitFunctorMember init =
			routineOf(arrayCall<ArrayResultParams>("PopArrayElement<Int>", arrayTarget(ThisLocation{8}, true)), "PopArrayElement<Int>", &initialising);
		const JitFunctorMember otherType =
			routineOf(arrayCall<ArrayResultParams>("PopArrayElement<Float>", arrayTarget(ThisLocation{8}, true)), "PopArrayElement<Float>");
		const JitFunctorMember otherForm =
			routineOf(arrayCall<ArrayResultParams>("PopArrayElement<Int>", arrayTarget(IndirectLocation{8}, true)), "PopArrayElement<Int>");
		EXPECT_EQ(assigning, initialising);
		EXPECT_NE(assign, init);
		EXPECT_NE(init, otherType);
		EXPECT_NE(init, otherForm);

	}

	TEST_F(ArrayFunctorCall, ListingAndRaisingByNode)
	{
		struct Case
		{
			sys::Pointer<IFunctorEntry> entry;
			std::string name;
			std::string line;
			bool raises;
		};
		const StaticSectionID section(3, u"Listed");
		const StaticVariableOffset variable(section, 0, u"Held");
		std::vector<Case> cases;
		cases.push_back({arrayCall<ArrayResultParams>("PopArrayElement<Int>", std::nullopt), "PopArrayElement<Int>",
			"\t\tCallFunctor         PopArrayElement<Int>[Inline]\n", true});
		cases.push_back({arrayCall<ArrayResultParams>("RemoveArrayIndex<Int>", arrayTarget(arrayFixedLocal(24), true)), "RemoveArrayIndex<Int>",
			"\t\tCallFunctor         RemoveArrayIndex<Int>, %rbp-24[INIT][Inline]\n", true});
		cases.push_back({arrayCall<ArrayResultParams>("AppendArrayElementUnique<String>", arrayTarget(StaticLocation{&variable, 8}, false)),
			"AppendArrayElementUnique<String>", "", false});
		cases.push_back({arrayCall("MakeArray<Float>", ArrayMakeParams{arrayTarget(ThisLocation{0x40}, true), 3}), "MakeArray<Float>",
			"\t\tCallFunctor         MakeArray<Float>, (%exc)+64[INIT], 3[Inline]\n", false});
		cases.push_back({arrayCall<LocalLocation>("GetSubArray<Int>", arrayFixedLocal(32)), "GetSubArray<Int>",
			"\t\tCallFunctor         GetSubArray<Int>, %rbp-32[Inline]\n", true});
		cases.push_back({arrayCall<LocalLocation>("ShuffleArray<Int>", arrayFixedLocal(32)), "ShuffleArray<Int>",
			"\t\tCallFunctor         ShuffleArray<Int>, %rbp-32[Inline]\n", false});
		for (Case& call : cases)
		{
			SCOPED_TRACE(call.name);
			EXPECT_EQ(call.entry->CanThrow(), call.raises);
			EXPECT_EQ(call.entry->GetInlineMode(), call.line.empty() ? 2 : 1);
			const std::string listing = arrayCallListing(std::move(call.entry), call.name);
			if (call.line.empty())
				EXPECT_NE(listing.find("[Inline2]"), std::string::npos) << listing;
			else
				EXPECT_EQ(listing, call.line);
		}
	}

	TEST_F(ArrayFunctorCall, SavedCallsReadBackAsTheSameForm)
	{
		std::vector<sys::Pointer<IFunctorEntry>> entries;
		entries.push_back(arrayCall<ArrayResultParams>("RemoveArrayIndex<Dword>", std::nullopt));
		entries.push_back(arrayCall<ArrayResultParams>("PopArrayElement<String>", arrayTarget(arrayFixedLocal(40), true)));
		entries.push_back(arrayCall("MakeArray<Bool>", ArrayMakeParams{arrayTarget(IndirectLocation{4}, false), 7}));
		entries.push_back(arrayCall<LocalLocation>("GetSubArray<Byte>", arrayFixedLocal(16)));
		const std::vector<std::string> names = {"RemoveArrayIndex<Dword>", "PopArrayElement<String>", "MakeArray<Bool>", "GetSubArray<Byte>"};
		InstructionList written;
		for (std::size_t index = 0; index < entries.size(); ++index)
			written.PushBack(impl::makeInstruction<CallFunctorInstruction>(std::move(entries[index]), names[index]));

		const std::string block = functor_test::serialize(written);
		const InstructionList read = functor_test::read(block);
		ASSERT_EQ(read.Size(), written.Size());
		BytecodeStorage first, second;
		const auto writtenCalls = functor_test::layOut(written, first);
		const auto readCalls = functor_test::layOut(read, second);
		for (std::size_t index = 0; index < writtenCalls.size(); ++index)
		{
			SCOPED_TRACE(names[index]);
			EXPECT_EQ(readCalls[index].opcode, writtenCalls[index].opcode);
			EXPECT_EQ(readCalls[index].call, writtenCalls[index].call);
			EXPECT_EQ(std::memcmp(readCalls[index].data, writtenCalls[index].data, 8), 0);
		}
		// The presence byte right after the first call's name is 0.
		const std::string firstName = "RemoveArrayIndex<Dword>";
		const std::size_t at = block.find(firstName);
		ASSERT_NE(at, std::string::npos);
		EXPECT_EQ(block[at + firstName.size()], '\0');
	}

	TEST_F(ArrayFunctorCall, LaidOutCallsStoreIntoTheirTargets)
	{
		test::ArrayRoutineState routine;
		// Pop into the local at 24 (initialising) and into the object at 8 (assigning a live string).
		auto numbers = test::makeScriptArray<std::int32_t>({4, 9}, 2);
		routine.PushArray(numbers);
		std::vector<sys::Pointer<IFunctorEntry>> popInt;
		popInt.push_back(arrayCall<ArrayResultParams>("PopArrayElement<Int>", arrayTarget(arrayFixedLocal(24), true)));
		functor_test::runOnlyCall(functor_test::callList(std::move(popInt), "PopArrayElement<Int>"), routine.state);
		std::int32_t popped = 0;
		std::memcpy(&popped, routine.Local(24), 4);
		EXPECT_EQ(popped, 9);
		EXPECT_EQ(numbers.Size(), 1u);

		auto* live = new (routine.Object(8)) core::String(u"old value, long enough for the heap");
		auto texts = test::makeScriptArray<core::String>({u"first", u"the popped text that is long"}, 2);
		routine.PushArray(texts);
		std::vector<sys::Pointer<IFunctorEntry>> popString;
		popString.push_back(arrayCall<ArrayResultParams>("PopArrayElement<String>", arrayTarget(ThisLocation{8}, false)));
		functor_test::runOnlyCall(functor_test::callList(std::move(popString), "PopArrayElement<String>"), routine.state);
		EXPECT_EQ(*live, core::String(u"the popped text that is long"));
		std::destroy_at(live);

		// MakeArray of three Floats into the object at 0x40: the elements in input order.
		for (const float element : {1.5f, -2.0f, 8.25f})
			routine.GetStack().Push(element);
		std::vector<sys::Pointer<IFunctorEntry>> make;
		make.push_back(arrayCall("MakeArray<Float>", ArrayMakeParams{arrayTarget(ThisLocation{0x40}, true), 3}));
		functor_test::runOnlyCall(functor_test::callList(std::move(make), "MakeArray<Float>"), routine.state);
		auto& made = *reinterpret_cast<test::ScriptArray<float>*>(routine.Object(0x40));
		ASSERT_EQ(made.Size(), 3u);
		EXPECT_EQ(made[0], 1.5f);
		EXPECT_EQ(made[2], 8.25f);
		std::destroy_at(&made);
		EXPECT_TRUE(routine.IsStackEmpty());
	}
}
