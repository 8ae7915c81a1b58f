// The code generator's hooks for functor calls: constant data shared by
// equal entries, a private inline slot per call site filled by its writer
// once the module is finished, and functors called from script programs.

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Jit/JitFunctorHooks.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Jit/JitTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace vl::event
{
	namespace
	{
		// The data address each functor call received, and what its first word held.
		std::vector<const void*> s_hookData;
		std::vector<std::uint64_t> s_hookWords;

		void recordHookData(const void* data, const ExecutionState&)
		{
			s_hookData.push_back(data);
			std::uint64_t word;
			std::memcpy(&word, data, 8);
			s_hookWords.push_back(word);
		}

		// A constant entry compared by its value.
		class HookValueEntry final : public CDataEntry<HookValueEntry>
		{
		public:
			explicit HookValueEntry(std::uint64_t value) noexcept : m_value(value) {}
			std::uint32_t GetSize() const noexcept override { return 8; }
			void Write(const CDataEvaluationContext&, char* target) const override { std::memcpy(target, &m_value, 8); }
			std::uint64_t GetContentHash() const noexcept override { return m_value; }
			bool EqualsTyped(const HookValueEntry& other) const { return m_value == other.m_value; }

		private:
			std::uint64_t m_value;
		};

		// Writes 16 bytes of a pattern and records where and when it wrote them.
		struct HookSlotWriter
		{
			std::uint8_t first = 0;
			std::vector<char*>* slots = nullptr;
			void Write(const CDataEvaluationContext&, char* slot) const
			{
				slots->push_back(slot);
				for (std::uint8_t i = 0; i < 16; ++i)
					slot[i] = static_cast<char>(first + i);
			}
		};
	}

	TEST(JitFunctorHook, ConstantDataIsSharedAndInlineSlotsArePrivate)
	{
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		IntermediateEntryFrame frame(u"Functors");
		const HookValueEntry first(0xA1), equal(0xA1), other(0xB2);
		std::vector<char*> slots;
		const HookSlotWriter writerA{10, &slots}, writerB{10, &slots};

		generator.BeginFunction(&frame, 1, 0, 0, 0, 0);
		impl::compileJITCallFunctor(generator, &recordHookData, first);
		impl::compileJITCallFunctor(generator, &recordHookData, equal);
		impl::compileJITCallFunctor(generator, &recordHookData, other);
		// Two inline sites with the same bytes, 16 of them each.
		impl::compileJITCallFunctorInline(generator, &recordHookData,
										  core::Action<const CDataEvaluationContext&, char*>::Bind<&HookSlotWriter::Write>(&writerA), 16);
		impl::compileJITCallFunctorInline(generator, &recordHookData,
										  core::Action<const CDataEvaluationContext&, char*>::Bind<&HookSlotWriter::Write>(&writerB), 16);
		EXPECT_EQ(&impl::getCDataFromJitGenerator(generator), &generator.GetCDataStream());
		generator.GetEmitter().MovImmediate(0, JitRegister::EAX);
		generator.EndFunction();
		// The writers run only once all code of the module is written.
		EXPECT_TRUE(slots.empty());

		test::Linked linked;
		auto segment = impl::finishJitModule(*module, linked.Callback(), nullptr, nullptr);
		ASSERT_NE(segment, nullptr);
		ASSERT_EQ(slots.size(), 2u);

		test::ScriptStack script;
		s_hookData.clear();
		s_hookWords.clear();
		EXPECT_FALSE(linked.Entry(frame)(&script.state));
		ASSERT_EQ(s_hookData.size(), 5u);
		EXPECT_EQ(s_hookData[0], s_hookData[1]);
		EXPECT_NE(s_hookData[0], s_hookData[2]);
		EXPECT_EQ(s_hookWords[0], 0xA1u);
		EXPECT_EQ(s_hookWords[2], 0xB2u);
		// Each inline site reads its own slot, the very bytes its writer was handed.
		EXPECT_EQ(s_hookData[3], slots[0]);
		EXPECT_EQ(s_hookData[4], slots[1]);
		EXPECT_NE(slots[0], slots[1]);
		for (const char* slot : slots)
			for (std::uint8_t i = 0; i < 16; ++i)
				EXPECT_EQ(slot[i], static_cast<char>(10 + i));
	}

	namespace
	{
		struct HookPushWord
		{
			std::uint32_t word;
			void operator()(const ExecutionState& state) const { state.pStack->Push(word); }
		};

		const FunctorCDataIdentity<>& hookPushFunctor()
		{
			static const FunctorCDataIdentity<> identity = registerFunctor<>("JitFunctorHook_Push", HookPushWord{31}, {0, 4});
			return identity;
		}

		// A constant-data functor: the address of its captured data goes to the stack.
		const FunctorCDataIdentity<FunctorInitParam>& hookAddressFunctor()
		{
			static const FunctorCDataIdentity<FunctorInitParam> identity = registerFunctor<FunctorInitParam>(
				"JitFunctorHook_Address",
				[tag = std::uint64_t(0x5151)](const ExecutionState& state, auto) { state.pStack->Push(reinterpret_cast<std::uint64_t>(&tag)); },
				{0, 8});
			return identity;
		}
	}

	TEST(JitFunctorHook, ProgramsCallInlineAndConstantDataFunctors)
	{
		std::array<std::uint8_t, 32> object{};
		test::JitProgram program;
		BytecodeGenerator writer;
		writer.WriteCallFunctor(hookPushFunctor().Create(), "JitFunctorHook_Push");
		writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
		writer.WriteCallFunctor(hookAddressFunctor().Create(FunctorInitParam{1}), "JitFunctorHook_Address");
		writer.WriteStoreDword(TargetLocation(ThisLocation{8}));
		writer.WriteCallFunctor(hookAddressFunctor().Create(FunctorInitParam{1}), "JitFunctorHook_Address");
		writer.WriteStoreDword(TargetLocation(ThisLocation{16}));
		writer.WriteReturn();
		const IntermediateEntryFrame& frame = program.Add(u"Functors", writer);
		program.Compile();

		EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.5f, object.data()));
		std::uint32_t pushed;
		std::memcpy(&pushed, object.data(), 4);
		EXPECT_EQ(pushed, 31u);
		const std::uint64_t* first;
		const std::uint64_t* second;
		std::memcpy(&first, object.data() + 8, 8);
		std::memcpy(&second, object.data() + 16, 8);
		// Equal calls share one payload in the segment's constant data.
		EXPECT_EQ(first, second);
		EXPECT_EQ(*first, 0x5151u);
	}
}
