// Instruction lists in block data: round trips of every kind, the fix-up
// pass, and refusal of damaged data.

#include "InstructionTestLists.h"

#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace vl::event
{
	namespace
	{
		using namespace instruction_test;

		std::uint32_t sizeOfCode(const InstructionList& list)
		{
			BytecodePreprocessStream preprocess;
			BytecodeProcessStream sizing(preprocess);
			processInstructionList(list, sizing);
			return preprocess.GetCodeSize();
		}

		// The list's code bytes, with every address into its own block made
		// relative to the block, so that two layouts of one list compare equal.
		std::string relativeCode(const InstructionList& list)
		{
			BytecodePreprocessStream preprocess;
			BytecodeProcessStream sizing(preprocess);
			processInstructionList(list, sizing);
			BytecodeStorage storage;
			BytecodeOutputStream output(preprocess, storage);
			BytecodeProcessStream writing(output);
			processInstructionList(list, writing);
			const auto start = reinterpret_cast<std::uintptr_t>(storage.GetData());
			std::string code(storage.GetData(), preprocess.GetCodeSize());
			for (std::size_t i = 0; i + 8 <= code.size();)
			{
				std::uintptr_t word;
				std::memcpy(&word, code.data() + i, 8);
				if (word >= start && word < start + storage.GetSize())
				{
					word -= start;
					std::memcpy(code.data() + i, &word, 8);
					i += 8;
				}
				else
					++i;
			}
			return code;
		}

		// A block whose body `write` writes by hand, with `labelCount` plain labels.
		std::string writeBlock(bool debug, const std::function<void(file::OutFileStream&)>& write, std::uint32_t labelCount = 0)
		{
			std::ostringstream out;
			file::OutFileStream stream(out, debug);
			BytecodeSerializeStream block(stream, false);
			std::vector<Label> labels(labelCount);
			for (const Label& label : labels)
				block.GetLabelNumber(label);
			write(stream);
			block.Finish();
			return out.str();
		}

		std::string rawBytes(std::initializer_list<int> values)
		{
			std::string bytes;
			for (int value : values)
				bytes.push_back(static_cast<char>(value));
			return bytes;
		}

		// A plain block: label count, body length, body, label records (two bytes each).
		std::string plainBlock(const std::string& body, std::initializer_list<int> records = {})
		{
			const auto word = [](std::size_t value) { return rawBytes({int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF), int(value >> 24)}); };
			std::string block = word(records.size() / 2) + word(body.size()) + body + word(records.size() / 2);
			for (int value : records)
				block.push_back(static_cast<char>(value));
			return block;
		}

		class InstructionSerial : public ::testing::TestWithParam<bool>
		{
		};

		TEST_P(InstructionSerial, EveryKindReadsBackAsWritten)
		{
			const bool debug = GetParam();
			const TestSymbols symbols;
			AllKinds all = makeAllKinds(symbols);
			all.list[3]->SetSource({{u"Add", 42, 1}, {u"Loop", 7, 0}});
			all.list[9]->MarkAsYield(false);
			const std::string bytes = vl::test::serializeList(all.list, symbols, debug);

			const InstructionList read = vl::test::readList(bytes, symbols, debug);
			ASSERT_EQ(read.Size(), all.list.Size());
			for (std::uint32_t i = 0; i < read.Size(); ++i)
			{
				SCOPED_TRACE(i);
				EXPECT_EQ(read[i]->GetSerialKind(), all.list[i]->GetSerialKind());
				EXPECT_EQ(opcodeOf(*read[i]), all.expected[i].opcode);
				EXPECT_EQ(read[i]->GetNotifyFlag(), all.expected[i].notify);
				EXPECT_EQ(read[i]->GetYieldMark(), all.list[i]->GetYieldMark());
			}
			EXPECT_EQ(read[3]->GetSource().Size(), 2u);
			EXPECT_EQ(read[3]->GetSource()[0], (InstructionCommandSourceMapping{u"Add", 42, 1}));
			EXPECT_EQ(sizeOfCode(read), sizeOfCode(all.list));
			EXPECT_EQ(relativeCode(read), relativeCode(all.list));
			EXPECT_EQ(vl::test::serializeList(read, symbols, debug), bytes);
			// Read back, a struct array has no name of its own.
			EXPECT_EQ(static_cast<const OpcodeInstruction&>(*read[16]).GetDisplayName(), sys::StringView("<OPCODE: 2>"));
		}

		TEST_P(InstructionSerial, EveryTruncationIsRefused)
		{
			const bool debug = GetParam();
			const TestSymbols symbols;
			const AllKinds all = makeAllKinds(symbols);
			const std::string bytes = vl::test::serializeList(all.list, symbols, debug);
			for (std::size_t size = 0; size < bytes.size(); ++size)
			{
				SCOPED_TRACE(size);
				EXPECT_THROW(vl::test::readList(bytes.substr(0, size), symbols, debug), file::FileException);
			}
		}

		INSTANTIATE_TEST_SUITE_P(PlainAndDebug, InstructionSerial, ::testing::Bool());

		TEST(InstructionSerialForm, TableOperandAndMarker)
		{
			const TestSymbols symbols;
			InstructionList list;
			list.PushBack(impl::makeInstruction<LoadTableIntInstruction>(TableCDataEntry<std::int32_t>({5, 6, 7})));
			const std::string values = rawBytes({5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0});
			EXPECT_EQ(vl::test::serializeList(list, symbols, false), plainBlock(rawBytes({1, 0, 0, 0, 56, 0, 3}) + values + rawBytes({0})));

			const std::string debug = vl::test::serializeList(list, symbols, true);
			const std::string operand = rawBytes({0x6E, 0x1F, 0x0D, 0x4E, 1, 0, 0, 0, 3, 4, 0, 0, 0}) + values;
			EXPECT_NE(debug.find(operand), std::string::npos);
			EXPECT_NE(debug.find(rawBytes({0xDA, 0x06, 0x55, 0x2E})), std::string::npos);

			// An array constant counts in 32 bits, a jump table in one byte.
			sys::Pointer<Label> a(new Label()), b(new Label());
			InstructionList constants;
			constants.PushBack(impl::makeInstruction<PushByteArrayValueInstruction>(ArrayCDataEntry<std::uint8_t>({9, 8})));
			constants.PushBack(impl::makeInstruction<JumpTableInstruction>(JumpTableCDataEntry({a.Get(), b.Get(), a.Get()})));
			EXPECT_EQ(vl::test::serializeList(constants, symbols, false),
					  plainBlock(rawBytes({2, 0, 0, 0, 14, 0, 2, 0, 0, 0, 9, 8, 0, 122, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), {0, 0, 0, 0}));

			EXPECT_EQ(vl::test::serializeList(InstructionList(), symbols, false), plainBlock(rawBytes({0, 0, 0, 0})));
			EXPECT_EQ(vl::test::readList(plainBlock(rawBytes({0, 0, 0, 0})), symbols, false).Size(), 0u);
		}

		TEST(InstructionSerialForm, LabelsAreNumberedByFirstReference)
		{
			const TestSymbols symbols;
			sys::Pointer<Label> label(new Label());
			const Label& target = *label;
			InstructionList list;
			list.PushBack(impl::makeInstruction<JumpInstruction>(target));
			list.PushBack(impl::makeInstruction<JumpIfInstruction>(target));
			list.PushBack(impl::makeInstruction<PlaceLabelInstruction>(std::move(label)));
			const std::string bytes = vl::test::serializeList(list, symbols, false);
			// Jump, JumpIf and the placement all write label number 0.
			EXPECT_EQ(bytes, plainBlock(rawBytes({3, 0, 0, 0, 117, 0, 0, 0, 0, 0, 0, 119, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {0, 0}));
			const InstructionList read = vl::test::readList(bytes, symbols, false);
			const Label& placed = static_cast<const PlaceLabelInstruction&>(*read[2]).GetLabel();
			EXPECT_EQ(&static_cast<const JumpInstruction&>(*read[0]).GetLabel(), &placed);
			EXPECT_TRUE(placed.IsPlaced());
			EXPECT_TRUE(placed.IsReferenced());
			EXPECT_FALSE(read[2]->HasSourceMapping());
		}

		TEST(InstructionFixup, EmptyInstructionsGoAndOffsetsMoveOnce)
		{
			InstructionList list;
			list.PushBack(impl::makeInstruction<PopInstruction>(0u));
			list.PushBack(impl::makeInstruction<DupInstruction>(std::uint8_t(0)));
			list.PushBack(impl::makeInstruction<AddSpaceInstruction>(0u));
			list.PushBack(impl::makeInstruction<CopyDwordToTopInstruction>(std::uint8_t(0)));
			list.PushBack(impl::makeInstruction<MoveDwordToTopInstruction>(std::uint8_t(0)));
			list.PushBack(impl::makeInstruction<PopInstruction>(4u));
			list.PushBack(impl::makeInstruction<LoadByteInstruction>(TargetLocation(LocalLocation{8, 0, 2})));
			list.PushBack(impl::makeInstruction<IncrementLocalIntInstruction>(LocalLocation{4, 0, 0}));
			BytecodeFixupStream fixup;
			fixup.SetBase(2, 100);
			std::uint32_t kept = 0;
			fixupInstructionList(list, fixup, [&](BaseInstruction&) { ++kept; });
			ASSERT_EQ(list.Size(), 3u);
			EXPECT_EQ(kept, 3u);
			const auto& load = static_cast<const LoadByteInstruction&>(*list[1]);
			EXPECT_EQ(std::get<LocalLocation>(load.GetLocation().GetStorage()).GetOffset(), 108);
			fixupInstructionList(list, fixup);
			EXPECT_EQ(std::get<LocalLocation>(load.GetLocation().GetStorage()).GetOffset(), 108);
			EXPECT_EQ(static_cast<const IncrementLocalIntInstruction&>(*list[2]).GetLocation().GetOffset(), 4);
		}

		TEST(InstructionSerialForm, DamagedDataIsRefused)
		{
			const TestSymbols symbols;
			vl::test::registerInstructionTestTypes();
			const auto header = [](file::OutFileStream& out, std::uint8_t kind)
			{
				out.WriteUInt(1);
				out.WriteByte(kind);
				out.WriteByte(0);
			};
			const struct
			{
				const char* problem;
				std::string bytes;
			} cases[] = {
				{"instruction kind 164", writeBlock(false, [&](auto& out) { header(out, 164); out.WriteByte(0); })},
				{"yield mark 3",
				 writeBlock(false,
							[&](auto& out)
							{
								out.WriteUInt(1);
								out.WriteByte(130);
								out.WriteByte(3);
								out.WriteByte(0);
							})},
				{"label number 5", writeBlock(false, [&](auto& out) { header(out, 117); out.WriteUInt(5); out.WriteByte(0); })},
				{"placed twice",
				 writeBlock(
					 false,
					 [&](auto& out)
					 {
						 out.WriteUInt(2);
						 for (int i = 0; i < 2; ++i)
						 {
							 out.WriteByte(0);
							 out.WriteByte(0);
							 out.WriteUInt(0);
							 out.WriteByte(0);
						 }
					 },
					 1)},
				{"never placed", writeBlock(false, [&](auto& out) { header(out, 117); out.WriteUInt(0); out.WriteByte(0); }, 1)},
				{"has no location form 0",
				 writeBlock(false,
							[&](auto& out)
							{
								header(out, 160);
								out.WriteByte(0);
								out.WriteInt(8);
								out.WriteUShort(0);
								out.WriteByte(0);
							})},
				{"location form 7", writeBlock(false, [&](auto& out) { header(out, 41); out.WriteByte(7); out.WriteUInt(0); out.WriteByte(0); })},
				{"\"NoSuchStruct\" is not registered",
				 writeBlock(false,
							[&](auto& out)
							{
								header(out, 23);
								out.WriteWideString(u"NoSuchStruct");
								out.WriteByte(1);
								out.WriteUInt(0);
								out.WriteByte(0);
							})},
				{"\"NoSuchThing\" is not registered",
				 writeBlock(false, [&](auto& out) { header(out, 111); out.WriteWideString(u"NoSuchThing"); out.WriteByte(0); })},
				{"ends inside an array",
				 writeBlock(false,
							[&](auto& out)
							{
								header(out, 56);
								out.WriteByte(200);
								out.WriteInt(1);
								out.WriteByte(0);
							})},
				{"ends inside an array",
				 writeBlock(false,
							[&](auto& out)
							{
								header(out, 12);
								out.WriteUInt(0x40000000);
								out.WriteInt(1);
								out.WriteByte(0);
							})},
				{"longer than the data",
				 writeBlock(false,
							[&](auto& out)
							{
								header(out, 16);
								out.WriteWideString(u"InstrPair8");
								out.WriteUInt(1000);
								out.WriteInt(1);
								out.WriteByte(0);
							})},
				{"unknown callable \"Elsewhere\"", writeBlock(false, [&](auto& out) { header(out, 9); out.WriteString("Elsewhere"); out.WriteByte(0); })},
				{"unknown type information", writeBlock(false, [&](auto& out) { header(out, 124); out.WriteWideString(u"Ghost"); out.WriteByte(0); })},
				{"unknown functor", writeBlock(false, [&](auto& out) { header(out, 135); out.WriteString("Nothing"); out.WriteByte(0); })},
				{"ends inside the instruction list", writeBlock(false, [&](auto& out) { out.WriteUInt(1000); })},
				// A body never reads on into the label records behind it.
				{"ends inside the instruction list", writeBlock(false, [&](auto& out) { header(out, 117); }, 1)},
				// The label records must cover every label and lie inside the data.
				{"1 label records stand for 2 labels", rawBytes({2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0})},
				{"the label records lie past the end", rawBytes({0, 0, 0, 0, 9, 0, 0, 0, 0})},
				{"the data ends inside the label records", rawBytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0})},
			};
			for (const auto& entry : cases)
			{
				SCOPED_TRACE(entry.problem);
				try
				{
					vl::test::readList(entry.bytes, symbols, false);
					ADD_FAILURE() << "accepted";
				}
				catch (const file::FileException& error)
				{
					EXPECT_NE(std::string(error.what()).find(entry.problem), std::string::npos) << error.what();
				}
			}

			// A debug stream whose marker is not the instruction marker.
			const std::string wrongMarker = writeBlock(true,
													   [](auto& out)
													   {
														   out.WriteUInt(1);
														   out.WriteCustomValueCheck(std::uint32_t(0x12345678));
														   out.WriteByte(130);
														   out.WriteByte(0);
														   out.WriteByte(0);
													   });
			EXPECT_THROW(vl::test::readList(wrongMarker, symbols, true), file::FileException);
		}
	}
}

#include "engine/Event/Bytecode/LocationInitParam.h"

namespace vl::event
{
	namespace
	{
		TEST(LocationInitParam, ResolvesByFormAndInitAndRoundTrips)
		{
			const instruction_test::TestSymbols symbols;
			const StaticLocation global{&symbols.globals, 8};
			EXPECT_EQ(impl::resolveLocationInitParam(TargetLocation(global), true).index(), 7u);
			EXPECT_EQ(impl::resolveLocationInitParam(TargetLocation(ThisLocation{4}), false).index(), 2u);
			EXPECT_EQ(impl::resolveLocationInitParam(TargetLocation(LocalLocation{}), true).index(), 4u);

			const ReturnTarget target{TargetLocation(global), 3, 1, 9};
			std::ostringstream out;
			file::OutFileStream stream(out, true);
			BytecodeSerializeStream serialize(stream, false);
			target.Serialize(serialize);
			TargetLocationInitParam{TargetLocation(IndirectLocation{12}), 1}.Serialize(serialize);
			serialize.Finish();
			const std::string bytes = out.str();
			file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), true);
			BytecodeDeserializeStream deserialize(in);
			const ReturnTarget read = ReturnTarget::Deserialize(deserialize);
			EXPECT_EQ(read.first, 3);
			EXPECT_EQ(read.init, 1);
			EXPECT_EQ(read.third, 9);
			EXPECT_EQ(std::get<StaticLocation>(read.location.GetStorage()).variable, &symbols.globals);
			const TargetLocationInitParam param = TargetLocationInitParam::Deserialize(deserialize);
			EXPECT_EQ(std::get<IndirectLocation>(param.location.GetStorage()).offset, 12u);
			EXPECT_EQ(param.Resolve().index(), 5u);
		}
	}
}
