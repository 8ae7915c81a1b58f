// Programs of the string, object, struct, delegate and yield-operation value
// instructions, compiled into machine code: values are copied into their
// places, given up and destroyed with every count balanced (the sanitizer
// build sees anything leaked or freed twice).

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/String.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/DelegateEntry.h"
#include "engine/Event/YieldReturn.h"
#include "sdk/System/SharedPtr.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;
		using ObjectProgramWriter = std::function<void(BytecodeGenerator&)>;

		TargetLocation member(std::uint32_t offset)
		{
			return TargetLocation(ThisLocation{offset});
		}

		LocalLocation objectLocal(std::int32_t offset)
		{
			return LocalLocation(offset, 0, LocalLocation::FIXED);
		}

		// Runs the program on `object`; true when it finished with the primary
		// stack where it was.
		void runObjectProgram(const ObjectProgramWriter& write, void* object)
		{
			BytecodeGenerator writer;
			write(writer);
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"ObjectProgram", writer);
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, object));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}

		struct StringObject
		{
			core::String first;
			core::String second;
			std::uint32_t flag = 0xABABABAB;
		};

		constexpr std::uint32_t SecondString = 32;
		constexpr std::uint32_t FlagWord = 64;
		const std::u16string Eleven = u"elevenunits";
		const std::u16string Twelve = u"twelve units";

		struct StringCase
		{
			const char* name;
			ObjectProgramWriter write;
			std::u16string first;
			std::u16string second;
			bool firstInline;
		};
	}

	TEST(JitObjectProgram, StringsAreCopiedIntoTheirPlacesAndDestroyed)
	{
		const std::vector<StringCase> cases = {
			{"init over raw memory leaves the empty string", [](BytecodeGenerator&) {}, u"", u"", true},
			{"eleven units stay inline, twelve need a buffer",
			 [](BytecodeGenerator& w) {
				 w.WritePushStringConst(std::u16string(Eleven)); w.WriteStoreString(member(0), true);
				 w.WritePushStringConst(std::u16string(Twelve)); w.WriteStoreString(member(SecondString), true); },
			 Eleven, Twelve, true},
			{"assigning replaces a heap text",
			 [](BytecodeGenerator& w) {
				 w.WritePushStringConst(std::u16string(Twelve)); w.WriteStoreString(member(0), true);
				 w.WritePushStringConst(u"short"); w.WriteStoreString(member(0), false); },
			 u"short", u"", false},
			{"assigning a string to itself keeps it",
			 [](BytecodeGenerator& w) {
				 w.WritePushStringConst(std::u16string(Twelve)); w.WriteStoreString(member(0), true);
				 w.WriteLoadAsRef(member(0)); w.WriteStoreString(member(0), false); },
			 Twelve, u"", false},
			{"destroy frees the buffer and leaves the empty string",
			 [](BytecodeGenerator& w) {
				 w.WritePushStringConst(std::u16string(Twelve)); w.WriteStoreString(member(0), true);
				 w.WriteDestroyString(ThisLocation{0}); },
			 u"", u"", true},
			{"indirect store: the source on top, the destination under it",
			 [](BytecodeGenerator& w) {
				 w.WriteLoadThis(); w.WritePushStringConst(std::u16string(Twelve));
				 w.WriteStoreString(TargetLocation(IndirectLocation{SecondString}), false); },
			 u"", Twelve, true},
			{"copies through addresses assign and construct",
			 [](BytecodeGenerator& w) {
				 w.WriteLoadAsRef(member(0)); w.WritePushStringConst(std::u16string(Twelve)); w.WriteCopyString(false);
				 w.WriteDestroyString(ThisLocation{SecondString});
				 w.WriteLoadAsRef(member(SecondString)); w.WriteLoadAsRef(member(0)); w.WriteCopyString(true); },
			 Twelve, Twelve, false},
			{"a local string lives from its init to its destroy",
			 [](BytecodeGenerator& w) {
				 w.WriteAddSpace(32); w.WriteInitString(objectLocal(32));
				 w.WritePushStringConst(std::u16string(Twelve)); w.WriteStoreString(TargetLocation(objectLocal(32)), false);
				 w.WriteLoadAsRef(TargetLocation(objectLocal(32))); w.WriteStoreString(member(0), false);
				 w.WriteDestroyString(objectLocal(32)); w.WritePop(32); },
			 Twelve, u"", false},
		};
		for (const StringCase& entry : cases)
		{
			SCOPED_TRACE(entry.name);
			StringObject object;
			// Garbage where the instructions must construct rather than assign.
			std::memset(static_cast<void*>(&object), 0x5A, 64);
			runObjectProgram(
				[&](BytecodeGenerator& w)
				{
					w.WriteInitString(ThisLocation{0});
					w.WriteInitString(ThisLocation{SecondString});
					entry.write(w);
				},
				&object);
			EXPECT_EQ(object.first.ToString(), entry.first);
			EXPECT_EQ(object.second.ToString(), entry.second);
			EXPECT_EQ(object.first.IsInline(), entry.firstInline);
			if (object.first.IsEmpty() && entry.firstInline)
			{
				static const char zeros[32] = {};
				EXPECT_EQ(std::memcmp(&object.first, zeros, 32), 0);
			}
		}
	}

	TEST(JitObjectProgram, StoredStringsCompareByTheirText)
	{
		StringObject object;
		runObjectProgram(
			[](BytecodeGenerator& w)
			{
				w.WritePushStringConst(std::u16string(Twelve));
				w.WriteStoreString(member(0), false);
				w.WriteLoadAsRef(member(0));
				w.WritePushStringConst(std::u16string(Twelve));
				w.WriteEqualsString();
				w.WriteStoreWord(member(FlagWord));
			},
			&object);
		EXPECT_EQ(object.flag, 1u);
	}

	namespace
	{
		// A counted object kind: the script's references keep it alive.
		class JitCountedThing
		{
		public:
			using IsRefCountedObject = std::true_type;
			static inline int s_alive = 0;
			JitCountedThing() { ++s_alive; }
			~JitCountedThing() { --s_alive; }
			std::uint32_t m_refCount = 0;
		};

		std::uint8_t countedThingType()
		{
			static const std::uint8_t type = []
			{
				core::ObjectRegistry::RegisterType<JitCountedThing>(u"JitCountedThing");
				return core::ObjectHelper<JitCountedThing>::GetStaticType();
			}();
			return type;
		}

		struct ReferenceObject
		{
			void* first = nullptr;
			void* second = nullptr;
		};
	}

	TEST(JitObjectProgram, CountedReferencesAreTakenAndGivenUpInBalance)
	{
		const std::uint8_t type = countedThingType();
		auto* kept = new JitCountedThing();
		auto* passing = new JitCountedThing();
		sys::RefCounter<JitCountedThing>::AddRef(kept);
		ReferenceObject object;
		runObjectProgram(
			[&](BytecodeGenerator& w)
			{
				w.WritePushObjectConst(passing, type);
				w.WriteStoreObject(member(0), type, true);
				w.WritePushObjectConst(nullptr, 0xFF);
				w.WriteStoreObject(member(8), type, true);
				// Assigning gives the earlier reference up; the copy through an address takes another.
				w.WritePushObjectConst(kept, type);
				w.WriteStoreObject(member(0), type, false);
				w.WriteLoadAsRef(member(8));
				w.WriteLoadDword(member(0));
				w.WriteCopyObject(type, false);
			},
			&object);
		// `passing` lost its only reference inside the program.
		EXPECT_EQ(JitCountedThing::s_alive, 1);
		EXPECT_EQ(object.first, kept);
		EXPECT_EQ(object.second, kept);
		EXPECT_EQ(kept->m_refCount, 3u);

		runObjectProgram(
			[&](BytecodeGenerator& w)
			{
				w.WriteDestroyObject(ThisLocation{0}, type);
				w.WriteDestroyObject(ThisLocation{8}, type);
			},
			&object);
		EXPECT_EQ(kept->m_refCount, 1u);
		// A null slot releases nothing.
		ReferenceObject empty;
		runObjectProgram([&](BytecodeGenerator& w) { w.WriteDestroyObject(ThisLocation{0}, type); }, &empty);
		sys::RefCounter<JitCountedThing>::Release(kept);
		EXPECT_EQ(JitCountedThing::s_alive, 0);
	}

	TEST(JitObjectProgram, UncountedReferencesAreStoredAsAddresses)
	{
		vl::test::registerInstructionTestTypes();
		vl::test::Thing thing;
		ReferenceObject object;
		runObjectProgram(
			[&](BytecodeGenerator& w)
			{
				w.WritePushObjectConst(&thing, vl::test::thingType());
				w.WriteStoreObject(member(0), vl::test::thingType(), true);
				w.WriteLoadAsRef(member(8));
				w.WriteLoadDword(member(0));
				w.WriteCopyObject(vl::test::thingType(), true);
				w.WriteDestroyObject(ThisLocation{0}, vl::test::thingType());
			},
			&object);
		EXPECT_EQ(object.first, &thing);
		EXPECT_EQ(object.second, &thing);
	}

	TEST(JitObjectProgram, StructsTravelByValueOrByAddress)
	{
		vl::test::registerInstructionTestTypes();
		struct StructObject
		{
			vl::test::Pair8 pair;
			vl::test::Wide24 wide;
			vl::test::Wide24 copy;
		} object;
		const vl::test::Pair8 pair{3, 4};
		const vl::test::Wide24 wide{1, 2, 3, 4, 5, 6};
		auto bytesOf = [](const auto& value)
		{
			sys::Pointer<char[]> bytes(new char[sizeof(value)]);
			std::memcpy(bytes.Get(), &value, sizeof(value));
			return bytes;
		};
		runObjectProgram(
			[&](BytecodeGenerator& w)
			{
				// The 8-byte struct is pushed as its value, the 24-byte one as the address of a constant.
				w.WritePushStructConst(bytesOf(pair), vl::test::pairType());
				w.WriteStoreDword(member(0));
				w.WriteInitStruct(ThisLocation{8}, vl::test::wideType());
				w.WritePushStructConst(bytesOf(wide), vl::test::wideType());
				w.WriteStoreStruct(member(8), vl::test::wideType(), false);
				// A local struct copied out through an address, then destroyed.
				w.WriteAddSpace(24);
				w.WriteInitStruct(objectLocal(24), vl::test::wideType());
				w.WriteLoadAsRef(member(8));
				w.WriteStoreStruct(TargetLocation(objectLocal(24)), vl::test::wideType(), false);
				w.WriteLoadAsRef(member(32));
				w.WriteLoadAsRef(TargetLocation(objectLocal(24)));
				w.WriteCopyStruct(vl::test::wideType(), true);
				w.WriteDestroyStruct(objectLocal(24), vl::test::wideType());
				w.WritePop(24);
			},
			&object);
		EXPECT_EQ(object.pair, pair);
		EXPECT_EQ(object.wide, wide);
		EXPECT_EQ(object.copy, wide);
	}

	namespace
	{
		bool delegateTarget(ExecutionState*)
		{
			return false;
		}

		struct DelegateObject
		{
			DelegateSlot set;
			std::uint64_t words[4] = {};
		};

		DelegateEntry delegateEntry(std::uintptr_t object)
		{
			return DelegateEntry{reinterpret_cast<void*>(object), &delegateTarget};
		}
	}

	TEST(JitObjectProgram, DelegateSetsGiveTheirCountAndEntriesAndAreFreed)
	{
		DelegateObject object;
		object.set.Insert(delegateEntry(0x10));
		object.set.Insert(delegateEntry(0x20));
		object.set.Insert(delegateEntry(0x30));
		runObjectProgram(
			[](BytecodeGenerator& w)
			{
				w.WriteLoadDelegateSize(ThisLocation{0});
				w.WriteStoreWord(member(16));
				// Only the index's low byte counts: 258 reads entry 2, the code entry on top.
				w.WritePushIntConst(258);
				w.WriteLoadDelegateValue(ThisLocation{0});
				w.WriteStoreDword(member(24));
				w.WriteStoreDword(member(32));
				w.WriteLoadThis();
				w.WritePushIntConst(1);
				w.WriteLoadDelegateValue(IndirectLocation{0});
				w.WritePop(8);
				w.WriteStoreDword(member(40));
				w.WriteDestroyDelegate(ThisLocation{0});
			},
			&object);
		EXPECT_EQ(object.words[0] & 0xFF, 3u);
		EXPECT_EQ(object.words[1], reinterpret_cast<std::uint64_t>(&delegateTarget));
		EXPECT_EQ(object.words[2], 0x30u);
		EXPECT_EQ(object.words[3], 0x20u);
		EXPECT_EQ(object.set.Size(), 0);

		// A fresh set has no entries; an index not below the count is a script error.
		DelegateObject fresh;
		fresh.set.Insert(delegateEntry(0x10));
		runObjectProgram(
			[](BytecodeGenerator& w)
			{
				w.WriteDestroyDelegate(ThisLocation{0});
				w.WriteInitDelegate(ThisLocation{0});
				w.WriteLoadDelegateSize(ThisLocation{0});
				w.WriteStoreWord(member(16));
			},
			&fresh);
		EXPECT_EQ(fresh.words[0] & 0xFF, 0u);

		DelegateObject full;
		for (std::uintptr_t object : {0x10, 0x20, 0x30})
			full.set.Insert(delegateEntry(object));
		BytecodeGenerator writer;
		writer.WritePushIntConst(259);
		writer.WriteLoadDelegateValue(ThisLocation{0});
		writer.WritePop(16);
		writer.WriteReturn();
		JitProgram program;
		const IntermediateEntryFrame& frame = program.Add(u"BehindTheSet", writer);
		program.Compile();
		try
		{
			g_interpreter.Start(program.Entry(frame), 0.0f, &full);
			ADD_FAILURE() << "the index behind the set was read";
		}
		catch (const RuntimeException& error)
		{
			EXPECT_NE(std::string(error.what()).find("Delegate entry 3 was out of range (3)."), std::string::npos) << error.what();
		}
	}

	namespace
	{
		class CountedYieldOperation final : public IYieldOperation
		{
		public:
			explicit CountedYieldOperation(int& deleted) : m_deleted(deleted) {}
			~CountedYieldOperation() override { ++m_deleted; }
			bool Poll(const ExecutionState&) override { return true; }

		private:
			int& m_deleted;
		};
	}

	TEST(JitObjectProgram, YieldOperationsDieWithTheirLocal)
	{
		int deleted = 0;
		struct OperationObject
		{
			IYieldOperation* operation;
			IYieldOperation* none = nullptr;
		} object{new CountedYieldOperation(deleted)};
		runObjectProgram(
			[](BytecodeGenerator& w)
			{
				w.WriteAddSpace(16);
				w.WriteLoadDword(member(0));
				w.WriteStoreDword(objectLocal(8));
				w.WriteLoadDword(member(8));
				w.WriteStoreDword(objectLocal(16));
				w.WriteDestroyYieldOperation(objectLocal(8));
				w.WriteDestroyYieldOperation(objectLocal(16));
				w.WritePop(16);
			},
			&object);
		EXPECT_EQ(deleted, 1);
	}
}
