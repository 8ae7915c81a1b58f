// The array entries of the base element types as compiled code calls them:
// each call laid out, then its function run on a frame and a script stack.

#include "GeneratorTestSupport.h"
#include "tests/engine/Event/Binding/FunctorTestSupport.h"

#include "engine/Core/String.h"
#include "engine/Event/Bytecode/BaseArrayEntries.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using Ints = sys::Vector<std::int32_t, std::uint32_t>;
		using Texts = sys::Vector<core::String, std::uint32_t>;
		using core::TypeId;
		using core::VariableType;

		std::vector<char> layOutList(const InstructionList& list)
		{
			BytecodePreprocessStream preprocess;
			BytecodeProcessStream sizing(preprocess);
			processInstructionList(list, sizing);
			BytecodeStorage storage;
			BytecodeOutputStream output(preprocess, storage);
			BytecodeProcessStream writing(output);
			processInstructionList(list, writing);
			return std::vector<char>(storage.GetData(), storage.GetData() + preprocess.GetCodeSize());
		}

		// A frame of 64 bytes, an object of 64 bytes and a script stack.
		struct ArrayCallState
		{
			ArrayCallState()
			{
				BytecodeTypeGenerator::Init();
				state.pStack = &stack;
				state.pFrame = reinterpret_cast<char*>(frame) + sizeof(frame);
				state.pThis = object;
			}

			void Run(BytecodeGenerator& generator) { functor_test::runOnlyCall(generator.GetInstructions(), state); }
			template <class T>
			T* Slot(std::int32_t offset)
			{
				return reinterpret_cast<T*>(state.pFrame - offset);
			}

			alignas(16) unsigned char frame[64] = {};
			alignas(16) unsigned char object[64] = {};
			Stack stack{256};
			ExecutionState state;
		};

		TEST(BaseArrayEntries, StoreCopyAndDestroyArrays)
		{
			ArrayCallState run;
			const TypeId intArray = TypeId(VariableType::Int).AsArray();
			Ints* target = std::construct_at(run.Slot<Ints>(16), Ints{9});
			Ints source{1, 2, 3};

			// Assigned by copy into a local.
			BytecodeGenerator store;
			BytecodeTypeGenerator(store, intArray).WriteStoreValue(TargetLocation(LocalLocation(16, 0, LocalLocation::FIXED)), false);
			run.stack.Push(&source);
			run.Run(store);
			EXPECT_EQ(*target, (Ints{1, 2, 3}));
			EXPECT_EQ(source.Size(), 3u);
			EXPECT_TRUE(run.stack.IsEmpty());

			// Initialises a member that holds no value yet, reached through an address below the source's.
			Ints* member = reinterpret_cast<Ints*>(run.object + 16);
			BytecodeGenerator init;
			BytecodeTypeGenerator(init, intArray).WriteStoreValue(TargetLocation(IndirectLocation{16}), true);
			run.stack.Push(static_cast<void*>(run.object));
			run.stack.Push(&source);
			run.Run(init);
			EXPECT_EQ(*member, (Ints{1, 2, 3}));
			EXPECT_EQ(source.Size(), 3u);
			EXPECT_TRUE(run.stack.IsEmpty());

			// Copied into uninitialised storage, then destroyed there.
			unsigned char* raw = run.object + 32;
			BytecodeGenerator copy;
			BytecodeTypeGenerator(copy, intArray).WriteCopyValue(true);
			run.stack.Push(static_cast<void*>(raw));
			run.stack.Push(member);
			run.Run(copy);
			EXPECT_EQ(*reinterpret_cast<Ints*>(raw), (Ints{1, 2, 3}));
			BytecodeGenerator destroy;
			BytecodeTypeGenerator(destroy, intArray).WriteDestroyData(TargetVariableLocation(ThisLocation{32}));
			run.Run(destroy);

			std::destroy_at(member);
			std::destroy_at(target);
		}

		TEST(BaseArrayEntries, ComparisonsAndDisplayText)
		{
			ArrayCallState run;
			const Texts first{core::String(u"a"), core::String(u"b")};
			const Texts same{core::String(u"a"), core::String(u"b")};
			const Texts other{core::String(u"a")};
			const auto& equals = *SymbolRegistry::TryGetNativeCall("EqualsArray<String>");
			const auto& notEquals = *SymbolRegistry::TryGetNativeCall("NotEqualsArray<String>");
			struct Case
			{
				const SymbolRegistry::NativeCallEntry& native;
				const Texts& right;
				std::uint32_t result;
			};
			for (const Case& c : {Case{equals, same, 1}, Case{equals, other, 0}, Case{notEquals, same, 0}, Case{notEquals, other, 1}})
			{
				run.stack.Push(&first);
				run.stack.Push(&c.right);
				c.native.function(run.state);
				EXPECT_EQ(run.stack.Pop<std::uint32_t>(), c.result);
				EXPECT_TRUE(run.stack.IsEmpty());
			}

			BytecodeGenerator display;
			BytecodeTypeGenerator(display, TypeId(VariableType::Bool)).WriteToDisplayString(LocalLocation(32, 0, LocalLocation::FIXED));
			run.stack.Push(true);
			run.Run(display);
			core::String* text = run.Slot<core::String>(32);
			EXPECT_EQ(text->ToView(), sys::WStringView(u"True"));
			std::destroy_at(text);
		}

		TEST(BaseArrayEntries, CallsReadBackWithTheSameOperands)
		{
			const vl::test::TestSymbols symbols;
			BytecodeTypeGenerator::Init();
			BytecodeGenerator generator;
			const TypeId texts = TypeId(VariableType::String).AsArray();
			BytecodeTypeGenerator(generator, texts).WriteStoreValue(TargetLocation(StaticLocation{&symbols.globals, 8}), true);
			BytecodeTypeGenerator(generator, texts).WriteCopyValue(false);
			BytecodeTypeGenerator(generator, texts).WriteDestroyData(TargetVariableLocation(LocalLocation(24, 0, LocalLocation::FIXED)));
			const InstructionList& written = generator.GetInstructions();
			for (const bool debug : {false, true})
			{
				const InstructionList read = vl::test::readList(vl::test::serializeList(written, symbols, debug), symbols, debug);
				ASSERT_EQ(read.Size(), 3u);
				EXPECT_EQ(static_cast<const CallFunctorInstruction&>(*read[0]).GetName(), "StoreArray<String>");
				// The same parameters: the same block data again, the same code size.
				EXPECT_EQ(vl::test::serializeList(read, symbols, debug), vl::test::serializeList(written, symbols, debug));
				EXPECT_EQ(layOutList(read).size(), layOutList(written).size());
			}
		}
	}
}
