// The loading routines of linked script classes, on streams written here:
// own variables, static trigger records, entry-frame and handler maps, the
// base class's tables, the base test and delegates in name order.

#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/Instructions.h"
#include "engine/Event/Bytecode/RuntimeInstanceLoading.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		// Writes through a serialize stream and reads the block back.
		class LoadingStreams
		{
		public:
			explicit LoadingStreams(bool debug) : m_debug(debug), m_stream(m_out, debug), m_serialize(m_stream, false) {}

			file::OutFileStream& Out() noexcept { return m_stream; }
			BytecodeSerializeStream& Serial() noexcept { return m_serialize; }
			BytecodeDeserializeStream& Read()
			{
				m_serialize.Finish();
				m_bytes = m_out.str();
				m_pIn = std::make_unique<file::InFileStream>(sys::StringView(m_bytes.data(), m_bytes.size()), m_debug);
				m_pDeserialize = std::make_unique<BytecodeDeserializeStream>(*m_pIn);
				return *m_pDeserialize;
			}

		private:
			bool m_debug;
			std::ostringstream m_out;
			file::OutFileStream m_stream;
			BytecodeSerializeStream m_serialize;
			std::string m_bytes;
			std::unique_ptr<file::InFileStream> m_pIn;
			std::unique_ptr<BytecodeDeserializeStream> m_pDeserialize;
		};

		IntermediateEntryFrame loadingFrame(const char16_t* name)
		{
			InstructionList code;
			code.PushBack(impl::makeInstruction<ReturnInstruction>());
			return IntermediateEntryFrame(name, std::move(code), 4, EntryFrameType(0), false, EntryFrameCallType(3), false);
		}

		struct LoadingBaseChain
		{
			const LoadingBaseChain* base = nullptr;
			const LoadingBaseChain* GetBase() const noexcept { return base; }
		};
	}

	TEST(RuntimeInstanceLoading, OwnVariablesGoIntoTheVariableStack)
	{
		for (const bool debug : {false, true})
		{
			LoadingStreams streams(debug);
			streams.Out().WriteByte(2);
			core::VariableBinaryIO::ToFileWithTypeBinary(core::Variable::FromValue(7), streams.Out(), false);
			streams.Out().WriteUInt64(std::uint64_t(8) << 32 | 4);
			core::VariableBinaryIO::ToFileWithTypeBinary(core::Variable::FromValue(2.5f), streams.Out(), false);
			streams.Out().WriteUInt64(std::uint64_t(12) << 32 | 4);
			streams.Out().WriteByte(0);
			file::InFileStream& in = streams.Read().GetStream();

			core::VariableStack stack;
			stack.Reserve(16);
			RuntimeVariableRecords records;
			readOwnVariables(in, records, stack);
			ASSERT_EQ(records.Size(), 2u);
			EXPECT_EQ(records.Capacity(), 2u);
			EXPECT_EQ(records[0].typeId, core::Variable::FromValue(1).GetTypeId());
			EXPECT_EQ(records[1].data.m_offset, 12u);
			EXPECT_EQ(records[1].data.m_size, 4u);
			EXPECT_EQ(stack.Size(), 16u);
			int integer = 0;
			float real = 0;
			std::memcpy(&integer, stack.GetData(8), 4);
			std::memcpy(&real, stack.GetData(12), 4);
			EXPECT_EQ(integer, 7);
			EXPECT_EQ(real, 2.5f);

			// A class without own variables reads the count byte and nothing more.
			const std::uint64_t before = in.GetPosition();
			readOwnVariables(in, records, stack);
			EXPECT_TRUE(records.IsEmpty());
			EXPECT_EQ(in.GetPosition(), before + (debug ? 5 : 1));
		}
	}

	TEST(RuntimeInstanceLoading, StaticTriggerRecordsStayRegisteredWhereTheyLie)
	{
		const StaticSectionID section(5, u"LoadGlobals");
		LoadingStreams streams(true);
		for (int i = 0; i < 3; ++i)
		{
			streams.Out().WriteByte(static_cast<std::uint8_t>(10 + i));
			streams.Out().WriteWideStringView(sys::WStringView(i == 0 ? u"Start" : i == 1 ? u"Tick" : u"Stop"));
			streams.Out().WriteInt(16 * i);
		}
		streams.Out().WriteByte(20);
		streams.Out().WriteWideStringView(sys::WStringView(u"Late"));
		streams.Out().WriteInt(64);
		file::InFileStream& in = streams.Read().GetStream();

		{
			StaticTriggerRecords records;
			readStaticTriggerRecords(in, records, 3, section);
			ASSERT_EQ(records.Size(), 3u);
			EXPECT_EQ(records.Capacity(), 3u);
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"LoadGlobals.Tick"), &records[1].variable);
			EXPECT_EQ(records[2].variable.GetOffset(), 32u);
			EXPECT_EQ(&records[2].variable.GetSection(), &section);
			EXPECT_EQ(findByTrigger(records, 11, [](const StaticTriggerRecord& r) { return r.trigger; }), &records[1]);
			EXPECT_EQ(findByTrigger(records, 13, [](const StaticTriggerRecord& r) { return r.trigger; }), nullptr);

			// A list that has to grow moves its records; their registrations follow.
			readStaticTriggerRecords(in, records, 1, section);
			ASSERT_EQ(records.Size(), 4u);
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"LoadGlobals.Start"), &records[0].variable);
			EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"LoadGlobals.Late"), &records[3].variable);
			for (const StaticTriggerRecord& record : records)
				SymbolRegistry::UnregisterStaticVariable(record.variable);
		}
		EXPECT_EQ(SymbolRegistry::TryGetStaticVariable(u"LoadGlobals.Tick"), nullptr);
	}

	TEST(RuntimeInstanceLoading, EntryFrameMapsAreKeyedByCallAddress)
	{
		// Call addresses only serve as keys here.
		const char addresses[3] = {};
		const auto callAddress = [&](std::uint64_t index) -> const MethodCallAddress&
		{
			if (index >= 3)
				throw std::out_of_range("no call address");
			return *reinterpret_cast<const MethodCallAddress*>(addresses + index);
		};
		for (const bool debug : {false, true})
		{
			LoadingStreams streams(debug);
			file::OutFileStream& out = streams.Out();
			out.WriteUInt64(3);
			const auto entry = [&](std::uint64_t index, const char16_t* name, const char16_t* second)
			{
				out.WriteUInt64(index);
				loadingFrame(name).Serialize(streams.Serial());
				out.WriteBool(second != nullptr);
				if (second)
					loadingFrame(second).Serialize(streams.Serial());
			};
			entry(2, u"Run", u"RunCleanup");
			entry(0, u"Idle", nullptr);
			entry(2, u"RunAgain", nullptr);
			out.WriteUInt64(0);
			out.WriteByte(0x5A);
			BytecodeDeserializeStream& in = streams.Read();

			const EntryFrameMap map = readEntryFrameMap(in, true, callAddress);
			ASSERT_EQ(map.size(), 2u);
			const EntryFramePair& run = map.at(&callAddress(2));
			EXPECT_EQ(run.frame.GetName(), sys::WStringView(u"Run"));
			ASSERT_TRUE(run.second);
			EXPECT_EQ(run.second->GetName(), sys::WStringView(u"RunCleanup"));
			EXPECT_FALSE(map.at(&callAddress(0)).second);

			// A method whose entry count is 0 reads the count; one without entry frames reads nothing.
			EXPECT_TRUE(readEntryFrameMap(in, true, callAddress).empty());
			EXPECT_TRUE(readEntryFrameMap(in, false, callAddress).empty());
			EXPECT_EQ(in.GetStream().ReadByte(), 0x5A);
		}

		// An index without a call address, and a count the data cannot hold, are errors.
		LoadingStreams bad(false);
		bad.Out().WriteUInt64(1);
		bad.Out().WriteUInt64(7);
		loadingFrame(u"Lost").Serialize(bad.Serial());
		bad.Out().WriteBool(false);
		EXPECT_THROW(readEntryFrameMap(bad.Read(), true, callAddress), std::out_of_range);
		LoadingStreams huge(false);
		huge.Out().WriteUInt64(std::uint64_t(1) << 60);
		EXPECT_THROW(readEntryFrameMap(huge.Read(), true, callAddress), file::FileException);
	}

	TEST(RuntimeInstanceLoading, HandlerMapsReadOneFramePerDistinctInstruction)
	{
		const sys::Pointer<BaseInstruction> a = impl::makeInstruction<NoOpInstruction>();
		const sys::Pointer<BaseInstruction> b = impl::makeInstruction<NoOpInstruction>();
		const BaseInstruction* const list[] = {a.Get(), b.Get(), a.Get()};
		LoadingStreams streams(true);
		loadingFrame(u"ForA").Serialize(streams.Serial());
		loadingFrame(u"ForB").Serialize(streams.Serial());
		streams.Out().WriteByte(0x77);
		BytecodeDeserializeStream& in = streams.Read();

		HandlerFrameMap map;
		map.emplace(nullptr, IntermediateEntryFrame());
		fillHandlerFrameMap(map, {list, 3}, in);
		ASSERT_EQ(map.size(), 2u);
		EXPECT_EQ(map.at(a.Get()).GetName(), sys::WStringView(u"ForA"));
		EXPECT_EQ(map.at(b.Get()).GetName(), sys::WStringView(u"ForB"));
		EXPECT_EQ(in.GetStream().ReadByte(), 0x77);
	}

	TEST(RuntimeInstanceLoading, TriggerEntriesCallablesAndArrays)
	{
		LoadingStreams streams(false);
		loadingFrame(u"OnHit").Serialize(streams.Serial());
		streams.Out().WriteBool(true);
		loadingFrame(u"OnHitEnd").Serialize(streams.Serial());
		streams.Out().WriteString("LoadCtor");
		streams.Out().WriteUInt(8);
		streams.Out().WriteUInt(4);
		streams.Out().WriteByte(2);
		streams.Out().WriteByte(1);
		const std::uint16_t values[] = {1, 0xFFFF, 300};
		streams.Out().WriteArrayView(sys::ArrayView<const std::uint16_t, std::uint32_t>(values, 3));
		BytecodeDeserializeStream& in = streams.Read();

		TriggerEntryRecords records;
		IntermediateEntryFrame& frame = appendTriggerEntry(records, 4, readFramePair(in));
		EXPECT_EQ(&frame, &records[0].frames.frame);
		EXPECT_EQ(frame.GetName(), sys::WStringView(u"OnHit"));
		ASSERT_TRUE(records[0].frames.second);
		EXPECT_EQ(records[0].frames.second->GetName(), sys::WStringView(u"OnHitEnd"));
		EXPECT_EQ(findByTrigger(records, 4, [](const TriggerEntryRecord& r) { return r.trigger; }), &records[0]);

		const sys::Pointer<RuntimeInstanceCallable> callable = makeCallable(in);
		EXPECT_EQ(callable->address.GetAdressName(), sys::StringView("LoadCtor"));
		EXPECT_EQ(callable->address.GetArgumentSize(), 8u);
		EXPECT_EQ(callable->address.GetResultSize(), 4u);
		EXPECT_FALSE(callable->frame.IsValid());
		EXPECT_TRUE(callable->frame.GetName().IsEmpty());

		const sys::Vector<std::uint16_t, std::uint32_t> array = read16BitArray(in.GetStream());
		EXPECT_EQ(array, (sys::Vector<std::uint16_t, std::uint32_t>{1, 0xFFFF, 300}));
		EXPECT_EQ(array.Capacity(), 3u);
	}

	TEST(RuntimeInstanceLoading, BaseTablesBaseTestAndDelegateOrder)
	{
		int methods[3] = {};
		sys::Vector<int*, std::uint32_t> base{&methods[0], &methods[1], &methods[2]};
		sys::Vector<int*, std::uint32_t> table;
		appendAll(table, base);
		resizeWithZeros(table, 5);
		EXPECT_EQ(table, (sys::Vector<int*, std::uint32_t>{&methods[0], &methods[1], &methods[2], nullptr, nullptr}));
		sys::Vector<int*, std::uint32_t> own;
		resizeWithZeros(own, 5);
		EXPECT_EQ(own, (sys::Vector<int*, std::uint32_t>{nullptr, nullptr, nullptr, nullptr, nullptr}));
		sys::Vector<std::uint8_t, std::uint8_t> bytes{1, 2};
		resizeWithFill(bytes, 4, std::uint8_t(255));
		EXPECT_EQ(bytes, (sys::Vector<std::uint8_t, std::uint8_t>{1, 2, 255, 255}));
		EXPECT_EQ(bytes.Capacity(), 4u);

		const LoadingBaseChain root;
		const LoadingBaseChain middle{&root};
		const LoadingBaseChain derived{&middle};
		EXPECT_TRUE(isBaseOf(&derived, &derived));
		EXPECT_TRUE(isBaseOf(&root, &derived));
		EXPECT_FALSE(isBaseOf(&derived, &root));
		EXPECT_FALSE(isBaseOf(&middle, &root));

		std::map<std::u16string, std::unique_ptr<int>> delegates;
		delegates.emplace(u"b", std::make_unique<int>(2));
		delegates.emplace(u"a", std::make_unique<int>(0));
		delegates.emplace(u"ab", std::make_unique<int>(1));
		delegates.emplace(u"\u00e9", std::make_unique<int>(3));
		const auto sorted = delegatesInNameOrder(delegates);
		ASSERT_EQ(sorted.Size(), 4u);
		EXPECT_EQ(sorted.Capacity(), 4u);
		for (std::uint32_t i = 0; i < 4; ++i)
			EXPECT_EQ(*sorted[i].second, static_cast<int>(i));
		EXPECT_EQ(sorted[1].first, sys::WStringView(u"ab"));
	}
}
