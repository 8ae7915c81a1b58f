// Whole programs written only through the generator, fixed up and laid out
// into one block: the code bytes, the label places and the constants.

#include "GeneratorTestSupport.h"

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The bytes a program is expected to lay out to.
		class ExpectedCode
		{
		public:
			ExpectedCode& Op(std::uint8_t opcode)
			{
				m_bytes.push_back(static_cast<char>(opcode));
				return *this;
			}
			template <class T>
			ExpectedCode& Value(const T& value)
			{
				const char* bytes = reinterpret_cast<const char*>(&value);
				m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof(T));
				return *this;
			}
			std::uint32_t Offset() const noexcept { return static_cast<std::uint32_t>(m_bytes.size()); }
			const std::vector<char>& Bytes() const noexcept { return m_bytes; }

		private:
			std::vector<char> m_bytes;
		};

		// Fixes the program up and lays it out; the code starts the block.
		struct LaidOutProgram
		{
			LaidOutProgram(BytecodeGenerator& generator, const BytecodeFixupStream& fixups = BytecodeFixupStream())
			{
				generator.Fixup(fixups);
				bytecode = std::move(generator).Generate();
				BytecodeProcessStream sizing(preprocess);
				processInstructionList(bytecode.GetInstructions(), sizing);
				BytecodeOutputStream output(preprocess, storage);
				BytecodeProcessStream writing(output);
				processInstructionList(bytecode.GetInstructions(), writing);
				EXPECT_EQ(output.GetCurrentAddress(), storage.GetData() + preprocess.GetCodeSize());
			}

			std::vector<char> Code() const { return std::vector<char>(storage.GetData(), storage.GetData() + preprocess.GetCodeSize()); }
			const char* Block() const noexcept { return storage.GetData(); }
			const char* At(const Label& label) const { return storage.GetData() + preprocess.GetLabelOffset(label); }
			template <class T>
			T Read(const char* address) const
			{
				T value;
				std::memcpy(&value, address, sizeof(T));
				return value;
			}

			IntermediateBytecode bytecode;
			BytecodeStorage storage;
			BytecodePreprocessStream preprocess;
		};

		constexpr std::int32_t CounterSlot = 8;
		constexpr std::int32_t ResultSlot = 12;

		TEST(GeneratedProgram, CountedLoopOverLocals)
		{
			BytecodeGenerator generator;
			const LocalLocation counter(CounterSlot, 0, LocalLocation::FIXED);
			const TemplateBytecodeGenerator<int> ints(generator);
			ints.WriteInit(TargetVariableLocation(counter));
			const Label& loop = generator.AddLabel(false);
			ints.WriteLoad(TargetLocation(counter));
			ints.WritePushConst(10);
			ints.WriteLess();
			sys::Pointer<Label> end = generator.BeginWriteJumpIfNot();
			const Label& endLabel = *end;
			ints.WriteIncrementTarget(TargetLocation(counter));
			generator.WriteJump(loop);
			generator.PlaceLabel(std::move(end));
			generator.WriteReturn();

			const LaidOutProgram program(generator);
			ExpectedCode expected;
			expected.Op(8).Value(CounterSlot);
			const std::uint32_t loopOffset = expected.Offset();
			expected.Op(62).Value(CounterSlot).Op(0).Value(std::int32_t(10)).Op(146);
			const std::uint32_t exitJump = expected.Offset();
			expected.Op(178).Value(std::uint64_t(0));
			expected.Op(141).Value(CounterSlot);
			const std::uint32_t backJump = expected.Offset();
			expected.Op(177).Value(std::uint64_t(0));
			const std::uint32_t endOffset = expected.Offset();
			expected.Op(208);

			EXPECT_EQ(program.preprocess.GetLabelOffset(loop), loopOffset);
			EXPECT_EQ(program.preprocess.GetLabelOffset(endLabel), endOffset);
			// Jumps hold absolute addresses, backward and forward alike.
			EXPECT_EQ(program.Read<const char*>(program.Block() + exitJump + 1), program.At(endLabel));
			EXPECT_EQ(program.Read<const char*>(program.Block() + backJump + 1), program.At(loop));
			std::vector<char> code = program.Code();
			std::memset(code.data() + exitJump + 1, 0, 8);
			std::memset(code.data() + backJump + 1, 0, 8);
			EXPECT_EQ(code, expected.Bytes());
		}

		TEST(GeneratedProgram, JumpTableWithSharedConstants)
		{
			BytecodeGenerator generator;
			const TargetLocation counter(LocalLocation(CounterSlot, 0, LocalLocation::FIXED));
			const TargetLocation result(LocalLocation(ResultSlot, 0, LocalLocation::FIXED));
			generator.WriteLoadWord(counter);
			generator.WriteInspectInRange(2);
			BytecodeGenerator::LabelList& targets = generator.BeginWriteJumpTable();
			sys::Pointer<Label> first = generator.AddFutureLabel(false);
			sys::Pointer<Label> second = generator.AddFutureLabel(false);
			sys::Pointer<Label> end = generator.AddFutureLabel(false);
			const Label& firstLabel = *first;
			const Label& secondLabel = *second;
			const Label& endLabel = *end;
			targets.PushBack(&firstLabel);
			targets.PushBack(&secondLabel);
			generator.PlaceLabel(std::move(first));
			generator.WritePushStringConst(u"the same text in both branches of the table");
			generator.WriteJump(endLabel);
			generator.PlaceLabel(std::move(second));
			generator.WritePushStringConst(u"the same text in both branches of the table");
			generator.PlaceLabel(std::move(end));
			generator.WriteStoreString(result, false);
			generator.WriteReturn();

			const LaidOutProgram program(generator);
			ExpectedCode expected;
			expected.Op(62).Value(CounterSlot).Op(183).Value(std::int32_t(2));
			const std::uint32_t table = expected.Offset();
			expected.Op(182).Value(std::uint64_t(0));
			const std::uint32_t firstOffset = expected.Offset();
			expected.Op(2).Value(std::uint64_t(0)).Op(177).Value(std::uint64_t(0));
			const std::uint32_t secondOffset = expected.Offset();
			expected.Op(2).Value(std::uint64_t(0));
			const std::uint32_t endOffset = expected.Offset();
			expected.Op(24).Value(ResultSlot).Op(208);
			ASSERT_EQ(program.preprocess.GetCodeSize(), expected.Offset());
			EXPECT_EQ(program.preprocess.GetLabelOffset(firstLabel), firstOffset);
			EXPECT_EQ(program.preprocess.GetLabelOffset(secondLabel), secondOffset);
			EXPECT_EQ(program.preprocess.GetLabelOffset(endLabel), endOffset);

			// The table's constant holds both targets' addresses.
			const char* targetsData = program.Read<const char*>(program.Block() + table + 1);
			EXPECT_EQ(program.Read<const char*>(targetsData), program.At(firstLabel));
			EXPECT_EQ(program.Read<const char*>(targetsData + 8), program.At(secondLabel));
			// Equal strings are laid out once: both pushes hold one address.
			const char* text = program.Read<const char*>(program.Block() + firstOffset + 1);
			EXPECT_EQ(program.Read<const char*>(program.Block() + secondOffset + 1), text);
			EXPECT_EQ(reinterpret_cast<const core::String*>(text)->ToView(), sys::WStringView(u"the same text in both branches of the table"));
			EXPECT_EQ(program.preprocess.GetCDataCreation().GetSize(), 16u + 32u);
			EXPECT_EQ(program.Read<const char*>(program.Block() + firstOffset + 10), program.At(endLabel));
		}

		TEST(GeneratedProgram, FloatArithmeticWithConversions)
		{
			BytecodeGenerator generator;
			const TargetLocation counter(LocalLocation(CounterSlot, 0, LocalLocation::FIXED));
			const TargetLocation scaled(ThisLocation{24});
			const TemplateBytecodeGenerator<int> ints(generator);
			const TemplateBytecodeGenerator<float> floats(generator);
			ints.WriteLoad(counter);
			ints.WriteToFloat();
			floats.WritePushConst(0.5f);
			floats.WriteMul();
			floats.WritePushConst(1.25f);
			floats.WriteAdd();
			floats.WriteDup();
			floats.WriteStore(scaled);
			floats.WriteToInt();
			ints.WriteStore(counter);
			generator.WriteReturn();

			const LaidOutProgram program(generator);
			ExpectedCode expected;
			expected.Op(62).Value(CounterSlot).Op(164).Op(0).Value(0.5f).Op(133).Op(0).Value(1.25f).Op(129).Op(103);
			expected.Op(50).Value(std::uint32_t(24)).Op(165).Op(22).Value(CounterSlot).Op(208);
			EXPECT_EQ(program.Code(), expected.Bytes());
		}

		TEST(GeneratedProgram, NestedFrameAndLatePlaceholders)
		{
			BytecodeGenerator generator;
			// Locals of the nested frame are relative to its segment until the fix-up.
			const LocalLocation nested(4, 1, 1);
			const LocalLocation outer(CounterSlot, 0, LocalLocation::FIXED);
			std::uint32_t& outerSpace = generator.WriteAddSpacePlaceholder();
			generator.WriteSetFrame();
			std::uint32_t& nestedSpace = generator.WriteAddSpacePlaceholder();
			generator.WriteInitWord(TargetVariableLocation(nested));
			generator.WritePushIntConst(7);
			generator.WriteStoreWord(TargetLocation(nested));
			generator.WriteLoadWord(TargetLocation(nested));
			generator.WriteStoreWord(TargetLocation(outer));
			std::uint32_t& nestedPop = generator.WritePopPlaceholder();
			std::uint32_t& unusedPop = generator.WritePopPlaceholder();
			generator.WriteRestoreFrame();
			generator.WriteReturn();
			// Known only once the code that needed them is written.
			outerSpace = 16;
			nestedSpace = 0;
			nestedPop = 256;
			unusedPop = 0;

			BytecodeFixupStream fixups;
			fixups.SetBase(1, 32);
			const LaidOutProgram program(generator, fixups);
			ExpectedCode expected;
			expected.Op(171).Value(std::uint32_t(16)).Op(226);
			expected.Op(8).Value(std::int32_t(36)).Op(0).Value(std::int32_t(7)).Op(22).Value(std::int32_t(36));
			expected.Op(62).Value(std::int32_t(36)).Op(22).Value(CounterSlot);
			expected.Op(7).Value(std::uint32_t(256)).Op(227).Op(208);
			EXPECT_EQ(program.Code(), expected.Bytes());
			EXPECT_EQ(program.bytecode.GetInstructions().Size(), 10u);
		}
	}
}
