// Instruction lists laid out into one block of code and constant data.

#include "InstructionTestSupport.h"

#include "engine/Event/Bytecode/BytecodeStorage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vl::event
{
	namespace
	{
		using vl::test::TestSymbols;

		// Lays the list out into the storage; returns the output stream's block start.
		char* layOut(const InstructionList& list, BytecodeStorage& storage, BytecodePreprocessStream& preprocess)
		{
			BytecodeProcessStream sizing(preprocess);
			processInstructionList(list, sizing);
			BytecodeOutputStream output(preprocess, storage);
			BytecodeProcessStream writing(output);
			processInstructionList(list, writing);
			EXPECT_EQ(output.GetCurrentAddress(), storage.GetData() + preprocess.GetCodeSize());
			return storage.GetData();
		}

		template <class T>
		T readAt(const char* address)
		{
			T value;
			std::memcpy(&value, address, sizeof(T));
			return value;
		}

		TEST(InstructionLayout, OpcodeThenOperands)
		{
			const TestSymbols symbols;
			InstructionList list;
			list.PushBack(impl::makeInstruction<StoreByteInstruction>(TargetLocation(StaticLocation{&symbols.globals, 4})));
			list.PushBack(impl::makeInstruction<LoadDwordInstruction>(TargetLocation(ThisLocation{12})));
			list.PushBack(impl::makeInstruction<StoreWordInstruction>(TargetLocation(LocalLocation{-8, 0, 0xff})));
			list.PushBack(impl::makeInstruction<PopInstruction>(12u));
			list.PushBack(impl::makeInstruction<PopInstruction>(8u));
			BytecodeStorage storage;
			BytecodePreprocessStream preprocess;
			const char* block = layOut(list, storage, preprocess);
			ASSERT_EQ(preprocess.GetCodeSize(), 9u + 5u + 5u + 5u + 1u);
			EXPECT_EQ(static_cast<std::uint8_t>(block[0]), 30);
			EXPECT_EQ(readAt<std::uint32_t>(block + 1), 2u);
			EXPECT_EQ(readAt<std::uint32_t>(block + 5), 20u);
			EXPECT_EQ(static_cast<std::uint8_t>(block[9]), 76);
			EXPECT_EQ(readAt<std::uint32_t>(block + 10), 12u);
			EXPECT_EQ(static_cast<std::uint8_t>(block[14]), 22);
			EXPECT_EQ(readAt<std::int32_t>(block + 15), -8);
			EXPECT_EQ(static_cast<std::uint8_t>(block[19]), 7);
			EXPECT_EQ(readAt<std::uint32_t>(block + 20), 12u);
			EXPECT_EQ(static_cast<std::uint8_t>(block[24]), 5);
		}

		TEST(InstructionLayout, LabelsBecomeAbsoluteAddressesBothWays)
		{
			sys::Pointer<Label> back(new Label());
			sys::Pointer<Label> forward(new Label());
			const Label& backLabel = *back;
			const Label& forwardLabel = *forward;
			InstructionList list;
			list.PushBack(impl::makeInstruction<NoOpInstruction>());
			list.PushBack(impl::makeInstruction<PlaceLabelInstruction>(std::move(back)));
			list.PushBack(impl::makeInstruction<JumpInstruction>(forwardLabel));
			list.PushBack(impl::makeInstruction<JumpIfInstruction>(backLabel));
			list.PushBack(impl::makeInstruction<JumpTableInstruction>(JumpTableCDataEntry({&forwardLabel, &backLabel})));
			list.PushBack(impl::makeInstruction<PlaceLabelInstruction>(std::move(forward)));
			list.PushBack(impl::makeInstruction<ReturnInstruction>());
			BytecodeStorage storage;
			BytecodePreprocessStream preprocess;
			const char* block = layOut(list, storage, preprocess);
			EXPECT_EQ(preprocess.GetLabelOffset(backLabel), 1u);
			EXPECT_EQ(preprocess.GetLabelOffset(forwardLabel), 28u);
			EXPECT_EQ(static_cast<std::uint8_t>(block[1]), 177);
			EXPECT_EQ(readAt<const char*>(block + 2), block + 28);
			EXPECT_EQ(static_cast<std::uint8_t>(block[10]), 179);
			EXPECT_EQ(readAt<const char*>(block + 11), block + 1);
			// The jump table's data holds both addresses.
			const char* table = readAt<const char*>(block + 20);
			EXPECT_EQ(table, block + 32);
			EXPECT_EQ(readAt<const char*>(table), block + 28);
			EXPECT_EQ(readAt<const char*>(table + 8), block + 1);
			EXPECT_EQ(static_cast<std::uint8_t>(block[28]), 208);
		}

		TEST(InstructionLayout, EqualConstantsAreLaidOutOnce)
		{
			InstructionList list;
			const std::u16string text = u"a constant long enough to live on the heap";
			list.PushBack(impl::makeInstruction<PushStringValueInstruction>(StringCDataEntry(text)));
			list.PushBack(impl::makeInstruction<PushStringValueInstruction>(StringCDataEntry(text)));
			list.PushBack(impl::makeInstruction<PushStringValueInstruction>(StringCDataEntry(u"A CONSTANT LONG ENOUGH TO LIVE ON THE HEAP")));
			list.PushBack(impl::makeInstruction<LoadTableIntInstruction>(TableCDataEntry<std::int32_t>({5, 6, 7})));
			list.PushBack(impl::makeInstruction<LoadTableFloatInstruction>(TableCDataEntry<float>({5, 6, 7})));
			BytecodeStorage storage;
			BytecodePreprocessStream preprocess;
			const char* block = layOut(list, storage, preprocess);
			const char* first = readAt<const char*>(block + 1);
			EXPECT_EQ(readAt<const char*>(block + 10), first);
			EXPECT_NE(readAt<const char*>(block + 19), first);
			EXPECT_EQ(reinterpret_cast<const core::String*>(first)->ToView(), sys::WStringView(text));
			// Entries of different kinds never share, even with equal bytes.
			EXPECT_NE(readAt<const char*>(block + 28), readAt<const char*>(block + 37));
			EXPECT_EQ(preprocess.GetCDataCreation().GetSize(), 32u + 32u + 12u + 12u + 4u);
		}

		TEST(InstructionLayout, BlockSizeAndConstantAlignment)
		{
			vl::test::registerInstructionTestTypes();
			const TableCDataEntry<std::int32_t> table({5, 6, 7});
			BytecodePreprocessStream preprocess;
			preprocess.AddCode(5);
			preprocess.GetCDataCreation().AddEntry(table);
			EXPECT_EQ(preprocess.GetTotalSize(), 24u);
			BytecodeStorage storage;
			BytecodeOutputStream output(preprocess, storage);
			EXPECT_EQ(output.GetCDataAddress(table), storage.GetData() + 8);
			EXPECT_EQ(readAt<std::int32_t>(storage.GetData() + 16), 7);

			// A 3-byte struct lies at a multiple of 3, an empty table anywhere.
			CDataCreationStream cdata;
			const TableCDataEntry<std::uint8_t> five({1, 2, 3, 4, 5});
			const StructCDataEntry tiny(core::Variable::FromValue(vl::test::Tiny3{1, 2, 3}));
			const JumpTableCDataEntry empty;
			EXPECT_EQ(cdata.AddEntry(five), 0u);
			EXPECT_EQ(cdata.AddEntry(tiny), 6u);
			EXPECT_EQ(cdata.AddEntry(empty), 9u);
			EXPECT_EQ(cdata.GetSize(), 9u);
		}

		TEST(InstructionLayout, EmptyBlockHoldsNoMemory)
		{
			BytecodePreprocessStream preprocess;
			BytecodeStorage storage;
			BytecodeOutputStream output(preprocess, storage);
			EXPECT_EQ(preprocess.GetTotalSize(), 0u);
			EXPECT_EQ(storage.GetData(), nullptr);
			EXPECT_EQ(output.GetCurrentAddress(), nullptr);
			BytecodeProcessStream stream(output);
			EXPECT_FALSE(stream.IsPreprocess());
			EXPECT_EQ(stream.TryGetPreprocess(), nullptr);
		}

		class CountingEntry final : public BaseCDataEntry
		{
		public:
			std::uint32_t GetSize() const noexcept override { return 8; }
			void Write(const CDataEvaluationContext&, char* target) const override { std::memset(target, 1, 8); }
			bool HasDestroyAction() const noexcept override { return true; }
			void Destroy(char*) const noexcept override { ++destroyed; }
			mutable int destroyed = 0;
		};

		TEST(InstructionLayout, ConstantsAreDestroyedOnceWhenTheBlockIsReleased)
		{
			const CountingEntry entry;
			{
				BytecodeStorage storage;
				BytecodePreprocessStream preprocess;
				preprocess.GetCDataCreation().AddEntry(entry);
				preprocess.GetCDataCreation().AddEntry(entry);
				BytecodeOutputStream output(preprocess, storage);
				EXPECT_EQ(entry.destroyed, 0);
			}
			EXPECT_EQ(entry.destroyed, 1);
		}
	}
}
