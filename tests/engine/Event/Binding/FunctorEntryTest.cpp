// Functor calls compiled from parameters and rebuilt from block data, shared
// constant payloads, listings, and type references by name.

#include "FunctorTestSupport.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/IntermediateEntryFrame.h"
#include "engine/Event/Jit/JitGenerator.h"
#include "engine/Event/Jit/JitModule.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		using functor_test::callList;
		using functor_test::layOut;
		using functor_test::LaidOutCall;

		// A call that pushes its captured word.
		struct PushWordFunctor
		{
			std::uint64_t word;
			void operator()(const ExecutionState& state) const { state.pStack->Push(word); }
		};

		// Stores 100 (initialising) or 200 (assigning) plus the offset into the frame local.
		struct StoreMarkFunctor
		{
			template <class Init>
			void operator()(const ExecutionState& state, const LocalLocation& local, Init) const noexcept
			{
				const std::int32_t mark = (Init::IsInit ? 100 : 200) + local.GetOffset();
				std::memcpy(state.pFrame - local.GetOffset(), &mark, sizeof(mark));
			}
		};

		// An inline callable made from the call's init flag.
		struct FlagFunctor
		{
			std::uint8_t init;
			void operator()(const ExecutionState& state) const { state.pStack->Push(std::int32_t(init ? 1 : -1)); }
		};

		struct FunctorTestSymbols
		{
			FunctorCDataIdentity<> word;
			FunctorCDataIdentity<> pair;
			FunctorCDataIdentity<LocalLocation, FunctorInitParam> store;
			FunctorCDataIdentity<FunctorInitParam> flag;
			FunctorCDataIdentity<TargetLocationInitParam> target;
		};

		const FunctorTestSymbols& functorTestSymbols()
		{
			static const FunctorTestSymbols symbols{
				registerFunctor<>("FunctorTest_Word", PushWordFunctor{0x1122334455667788}, {0, 8}),
				registerFunctor<>(
					"FunctorTest_Pair",
					[high = std::uint64_t(7), low = std::uint64_t(9)](const ExecutionState& state)
					{
						state.pStack->Push(high);
						state.pStack->Push(low);
					},
					{0, 16}),
				registerFunctor<LocalLocation, FunctorInitParam>("FunctorTest_Store", StoreMarkFunctor{}, {0, 0}),
				registerFunctor<FunctorInitParam>("FunctorTest_Flag", [](FunctorInitParam init) { return FlagFunctor{init.init}; }, {0, 4}),
				// One callable per location form and init flag: pushes the form and the flag.
				registerFunctor<TargetLocationInitParam>(
					"FunctorTest_Target",
					[](const ExecutionState& state, const auto& target)
					{
						using Resolved = std::remove_cvref_t<decltype(target)>;
						const bool isThis = std::is_same_v<decltype(Resolved::location), ThisLocation>;
						state.pStack->Push(std::int32_t((isThis ? 10 : 20) + (Resolved::IsInit ? 1 : 0)));
					},
					{0, 4}),
			};
			return symbols;
		}

		// A script stack and a frame of 32 bytes of locals.
		struct FunctorRun
		{
			Stack stack{256};
			alignas(8) char frame[40] = {};
			ExecutionState state;

			explicit FunctorRun(const LaidOutCall& call)
			{
				state.pStack = &stack;
				state.pFrame = frame + 32;
				call.Run(state);
			}
			std::string Pushed() const { return std::string(stack.GetPosition(), static_cast<std::size_t>(stack.GetTop() - stack.GetPosition())); }
			std::string Locals() const { return std::string(frame, 32); }
		};

		sys::Pointer<IFunctorEntry> storeCall(std::int32_t offset, std::uint8_t init)
		{
			return functorTestSymbols().store.Create(LocalLocation(offset, 0, LocalLocation::FIXED), FunctorInitParam{init});
		}

		std::vector<sys::Pointer<IFunctorEntry>> entries(sys::Pointer<IFunctorEntry> a, sys::Pointer<IFunctorEntry> b = nullptr)
		{
			std::vector<sys::Pointer<IFunctorEntry>> result;
			result.push_back(std::move(a));
			if (b)
				result.push_back(std::move(b));
			return result;
		}
	}

	TEST(FunctorEntry, ACallRebuiltFromBlockDataIsTheCompiledCall)
	{
		const FunctorTestSymbols& symbols = functorTestSymbols();
		const struct
		{
			const char* name;
			std::function<sys::Pointer<IFunctorEntry>()> make;
			std::uint8_t opcode;
			bool canThrow;
		} cases[] = {
			{"FunctorTest_Word", [&] { return symbols.word.Create(); }, 186, true},
			{"FunctorTest_Pair", [&] { return symbols.pair.Create(); }, 187, true},
			{"FunctorTest_Store", [] { return storeCall(8, 1); }, 188, false},
			{"FunctorTest_Flag", [&] { return symbols.flag.Create(FunctorInitParam{1}); }, 186, true},
			{"FunctorTest_Target", [&] { return symbols.target.Create(TargetLocationInitParam{TargetLocation(ThisLocation{12}), 1}); }, 188, true},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			const InstructionList compiled = callList(entries(c.make()), c.name);
			const auto& call = static_cast<const CallFunctorInstruction&>(*compiled[0]);
			EXPECT_EQ(call.GetNotifyFlag(), c.canThrow);
			const InstructionList rebuilt = functor_test::read(functor_test::serialize(compiled));
			ASSERT_EQ(rebuilt.Size(), 1u);
			EXPECT_EQ(static_cast<const CallFunctorInstruction&>(*rebuilt[0]).GetName(), c.name);
			EXPECT_EQ(rebuilt[0]->GetNotifyFlag(), c.canThrow);
			EXPECT_EQ(functor_test::serialize(rebuilt), functor_test::serialize(compiled));

			BytecodeStorage compiledBlock, rebuiltBlock;
			const LaidOutCall first = layOut(compiled, compiledBlock).at(0);
			const LaidOutCall second = layOut(rebuilt, rebuiltBlock).at(0);
			EXPECT_EQ(first.opcode, c.opcode);
			EXPECT_EQ(second.opcode, c.opcode);
			EXPECT_EQ(first.call, second.call);
			const std::size_t dataSize = c.opcode == 187 ? 16 : 8;
			if (c.opcode != 188)
			{
				EXPECT_EQ(std::string(first.data, dataSize), std::string(second.data, dataSize));
			}
			const FunctorRun runFirst(first), runSecond(second);
			EXPECT_EQ(runFirst.Pushed(), runSecond.Pushed());
			EXPECT_EQ(runFirst.Locals(), runSecond.Locals());
			EXPECT_EQ(runFirst.Pushed().size(), SymbolRegistry::GetFunctor(c.name).entry->GetStackEffect().pushed);
		}
	}

	TEST(FunctorEntry, CallsRunWithTheirData)
	{
		const FunctorTestSymbols& symbols = functorTestSymbols();
		BytecodeStorage block;
		const auto calls = layOut(callList(entries(symbols.word.Create(), symbols.pair.Create()), "FunctorTest"), block);
		const FunctorRun word(calls.at(0));
		const std::uint64_t expectedWord = 0x1122334455667788;
		EXPECT_EQ(word.Pushed(), std::string(reinterpret_cast<const char*>(&expectedWord), 8));
		const FunctorRun pair(calls.at(1));
		const std::uint64_t expectedPair[] = {9, 7};
		EXPECT_EQ(pair.Pushed(), std::string(reinterpret_cast<const char*>(expectedPair), 16));

		BytecodeStorage targets;
		const auto forms = layOut(callList(entries(symbols.target.Create(TargetLocationInitParam{TargetLocation(ThisLocation{12}), 1}),
												   symbols.target.Create(TargetLocationInitParam{TargetLocation(IndirectLocation{4}), 0})),
										   "FunctorTest_Target"),
								  targets);
		const std::int32_t thisInit = 11, otherAssign = 20;
		EXPECT_EQ(FunctorRun(forms.at(0)).Pushed(), std::string(reinterpret_cast<const char*>(&thisInit), 4));
		EXPECT_EQ(FunctorRun(forms.at(1)).Pushed(), std::string(reinterpret_cast<const char*>(&otherAssign), 4));

		// The resolved init flag picks the code path: 100 + offset initialises, 200 + offset assigns.
		BytecodeStorage stores;
		const auto marks = layOut(callList(entries(storeCall(8, 1), storeCall(16, 0)), "FunctorTest_Store"), stores);
		const FunctorRun init(marks.at(0)), assign(marks.at(1));
		std::int32_t value;
		std::memcpy(&value, init.frame + 32 - 8, 4);
		EXPECT_EQ(value, 108);
		std::memcpy(&value, assign.frame + 32 - 16, 4);
		EXPECT_EQ(value, 216);
	}

	TEST(FunctorEntry, CompiledCallsRunAsMachineCode)
	{
		const FunctorTestSymbols& symbols = functorTestSymbols();
		const InstructionList list = callList(entries(symbols.word.Create(), symbols.pair.Create()), "FunctorTest");
		const InstructionList stores = callList(entries(storeCall(8, 1), storeCall(16, 0)), "FunctorTest_Store");
		auto module = impl::createJitModule();
		JitGenerator generator(*module);
		IntermediateEntryFrame frame(u"FunctorCalls");
		generator.BeginFunction(&frame, 1, 0, 0, 0, 0);
		for (const InstructionList* calls : {&list, &stores})
			for (const auto& instruction : *calls)
				instruction->CompileJIT(generator);
		generator.GetEmitter().MovImmediate(0, JitRegister::EAX);
		generator.EndFunction();
		BytecodeLinkStream linkStream;
		const impl::JitLinkCallback keepLinks{&linkStream, [](void* context, BytecodeLinkStream& stream)
											  { *static_cast<BytecodeLinkStream*>(context) = stream; }};
		const auto segment = impl::finishJitModule(*module, keepLinks, nullptr, nullptr);
		ASSERT_NE(segment, nullptr);
		const auto entry = reinterpret_cast<bool (*)(ExecutionState*)>(const_cast<void*>(frame.TryGetTargetAddress(linkStream)));
		ASSERT_NE(entry, nullptr);

		Stack stack(256);
		alignas(8) char locals[32] = {};
		ExecutionState state;
		state.pStack = &stack;
		state.pFrame = locals + 32;
		EXPECT_FALSE(entry(&state));
		ASSERT_EQ(stack.GetTop() - stack.GetPosition(), 24);
		std::uint64_t words[3];
		std::memcpy(words, stack.GetPosition(), sizeof(words));
		EXPECT_EQ(words[0], 9u);
		EXPECT_EQ(words[1], 7u);
		EXPECT_EQ(words[2], 0x1122334455667788u);
		std::int32_t value;
		std::memcpy(&value, locals + 32 - 8, 4);
		EXPECT_EQ(value, 108);
		std::memcpy(&value, locals + 32 - 16, 4);
		EXPECT_EQ(value, 216);
	}

	TEST(FunctorEntry, APayloadIsReleasedWithItsBlockAfterItsCallIsGone)
	{
		// The captured owner is copied into every payload written.
		static const auto s_owner = std::make_shared<int>(5);
		static const FunctorCDataIdentity<LocalLocation> owning =
			registerFunctor<LocalLocation>("FunctorTest_Owning", [owner = s_owner](const ExecutionState&, const LocalLocation&) { (void)owner; }, {0, 0});
		const long before = s_owner.use_count();
		{
			BytecodeStorage block;
			{
				std::vector<sys::Pointer<IFunctorEntry>> calls;
				calls.push_back(owning.Create(LocalLocation(4, 0, LocalLocation::FIXED)));
				const InstructionList list = callList(std::move(calls), "FunctorTest_Owning");
				EXPECT_EQ(s_owner.use_count(), before + 1);
				layOut(list, block);
				EXPECT_EQ(s_owner.use_count(), before + 2);
			}
			EXPECT_EQ(s_owner.use_count(), before + 1);
		}
		EXPECT_EQ(s_owner.use_count(), before);
	}

	TEST(FunctorEntry, EqualParametersShareOnePayload)
	{
		const struct
		{
			const char* difference;
			std::int32_t offset;
			std::uint8_t init;
			bool shared;
		} cases[] = {
			{"none", 8, 1, true},
			{"local offset", 12, 1, false},
			{"init flag", 8, 0, false},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.difference);
			BytecodeStorage block;
			const auto calls = layOut(callList(entries(storeCall(8, 1), storeCall(c.offset, c.init)), "FunctorTest_Store"), block);
			EXPECT_EQ(calls.at(0).data == calls.at(1).data, c.shared);
			EXPECT_NE(calls.at(0).data, nullptr);
		}

		// Locations of another form with the same offset are other callables, hence other payloads.
		const FunctorTestSymbols& symbols = functorTestSymbols();
		BytecodeStorage block;
		const auto forms = layOut(callList(entries(symbols.target.Create(TargetLocationInitParam{TargetLocation(ThisLocation{12}), 0}),
												   symbols.target.Create(TargetLocationInitParam{TargetLocation(IndirectLocation{12}), 0})),
										   "FunctorTest_Target"),
								  block);
		EXPECT_NE(forms.at(0).data, forms.at(1).data);
	}

	TEST(FunctorEntry, ListingShowsInlineModesAndConstantParameters)
	{
		const FunctorTestSymbols& symbols = functorTestSymbols();
		std::vector<sys::Pointer<IFunctorEntry>> calls;
		calls.push_back(symbols.word.Create());
		calls.push_back(symbols.pair.Create());
		calls.push_back(symbols.flag.Create(FunctorInitParam{1}));
		calls.push_back(symbols.flag.Create(FunctorInitParam{0}));
		calls.push_back(storeCall(8, 1));
		calls.push_back(storeCall(8, 1));
		calls.push_back(storeCall(12, 0));
		const char* const names[] = {"FunctorTest_Word", "FunctorTest_Pair", "FunctorTest_Flag", "FunctorTest_Flag",
									 "FunctorTest_Store", "FunctorTest_Store", "FunctorTest_Store"};
		InstructionList list;
		for (std::size_t i = 0; i < calls.size(); ++i)
			list.PushBack(impl::makeInstruction<CallFunctorInstruction>(std::move(calls[i]), std::string(names[i])));

		BytecodeFormatStream listing;
		for (const auto& instruction : list)
			instruction->Format(listing);
		EXPECT_EQ(listing.Format(), "\t\tCallFunctor         FunctorTest_Word[Inline]\n"
									"\t\tCallFunctor         FunctorTest_Pair[Inline2]\n"
									"\t\tCallFunctor         FunctorTest_Flag[INIT][Inline]\n"
									"\t\tCallFunctor         FunctorTest_Flag[Inline]\n"
									"\t\tCallFunctor         FunctorTest_Store, .CFUNCTOR0\n"
									"\t\tCallFunctor         FunctorTest_Store, .CFUNCTOR0\n"
									"\t\tCallFunctor         FunctorTest_Store, .CFUNCTOR1\n"
									"CData:\n"
									"\t.CFUNCTOR0:\n"
									"\t\t.Local %rbp-8\n"
									"\t\t.Init True\n"
									"\t.CFUNCTOR1:\n"
									"\t\t.Local %rbp-12\n"
									"\t\t.Init False\n");
	}

	namespace
	{
		struct FunctorTypeA
		{
			std::int32_t value = 0;
			friend bool operator==(const FunctorTypeA&, const FunctorTypeA&) = default;
			static core::StructDeclaration GenerateStructDeclaration()
			{
				core::StructDeclaration::Entries entries;
				entries.EmplaceBack(core::makeStructEntry<&FunctorTypeA::value>(u"Value"));
				return core::StructDeclaration(u"FunctorTypeA", std::move(entries));
			}
		};
		struct FunctorTypeB
		{
			std::int32_t value = 0;
			friend bool operator==(const FunctorTypeB&, const FunctorTypeB&) = default;
			static core::StructDeclaration GenerateStructDeclaration()
			{
				core::StructDeclaration::Entries entries;
				entries.EmplaceBack(core::makeStructEntry<&FunctorTypeB::value>(u"Value"));
				return core::StructDeclaration(u"FunctorTypeB", std::move(entries));
			}
		};
		class FunctorThingA
		{
		};
		class FunctorThingB
		{
		};
		enum class FunctorEnumA : std::uint8_t
		{
			One
		};
		enum class FunctorEnumB : std::uint8_t
		{
			Two
		};

		// Writes one type reference and reads back what the block data holds, with its name.
		template <class Kind>
		TypeReference<Kind> roundTrip(TypeReference<Kind> type, std::u16string* storedName = nullptr)
		{
			std::ostringstream out;
			file::OutFileStream stream(out, false);
			BytecodeSerializeStream serial(stream, false);
			FunctorArgumentHelper<TypeReference<Kind>>::Serialize(serial, type);
			stream.WriteByte(0);
			serial.Finish();
			const std::string bytes = out.str();
			file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), false);
			BytecodeDeserializeStream reader(in);
			if (storedName)
			{
				const std::uint64_t start = in.GetPosition();
				*storedName = in.ReadWideString();
				in.SetPosition(start);
			}
			return FunctorArgumentHelper<TypeReference<Kind>>::Deserialize(reader);
		}

		// Block data holding one type name, as another run with other indices wrote it.
		template <class Kind>
		TypeReference<Kind> readName(const std::u16string& name)
		{
			std::ostringstream out;
			file::OutFileStream stream(out, false);
			BytecodeSerializeStream serial(stream, false);
			stream.WriteWideString(name);
			stream.WriteByte(0);
			serial.Finish();
			const std::string bytes = out.str();
			file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), false);
			BytecodeDeserializeStream reader(in);
			return FunctorArgumentHelper<TypeReference<Kind>>::Deserialize(reader);
		}
	}

	TEST(FunctorArguments, TypeReferencesTravelByName)
	{
		static const bool registered = []
		{
			core::StructRegistry::Register<FunctorTypeA>();
			core::StructRegistry::Register<FunctorTypeB>();
			core::ObjectRegistry::RegisterType<FunctorThingA>(u"FunctorThingA");
			core::ObjectRegistry::RegisterType<FunctorThingB>(u"FunctorThingB");
			core::EnumRegistry::RegisterEnum<FunctorEnumA>(u"FunctorEnumA", {{u"One", FunctorEnumA::One}});
			core::EnumRegistry::RegisterEnum<FunctorEnumB>(u"FunctorEnumB", {{u"Two", FunctorEnumB::Two}});
			return true;
		}();
		(void)registered;
		const StructTypeReference structB{core::StructHelper<FunctorTypeB>::GetStaticType()};
		const ObjectTypeReference objectB{core::ObjectHelper<FunctorThingB>::GetStaticType()};
		const EnumTypeReference enumB{core::EnumHelper<FunctorEnumB>::GetStaticType()};

		// The block data holds the name, so the index it reads back is this run's.
		std::u16string stored;
		EXPECT_EQ(roundTrip(structB, &stored), structB);
		EXPECT_EQ(stored, core::TypeRegistry<core::Struct>::GetName(structB.index));
		EXPECT_EQ(roundTrip(objectB, &stored), objectB);
		EXPECT_EQ(stored, u"FunctorThingB");
		EXPECT_EQ(roundTrip(enumB, &stored), enumB);
		EXPECT_EQ(stored, u"FunctorEnumB");
		EXPECT_EQ(readName<core::Object>(u"FunctorThingB"), objectB);
		EXPECT_EQ(readName<core::Enum>(u"FunctorEnumB"), enumB);
		EXPECT_EQ(readName<core::Struct>(std::u16string(core::TypeRegistry<core::Struct>::GetName(structB.index))), structB);

		// A call naming a type this run does not know cannot be made: the code is refused, naming the type.
		const auto refusal = [](const auto& read)
		{
			try
			{
				read();
			}
			catch (const file::FileException& error)
			{
				return std::string(error.what());
			}
			return std::string("not refused");
		};
		EXPECT_EQ(refusal([] { readName<core::Struct>(u"FunctorUnknown"); }), "Damaged script code: struct type \"FunctorUnknown\" is not registered.");
		EXPECT_EQ(refusal([] { readName<core::Object>(u"FunctorUnknown"); }), "Damaged script code: object type \"FunctorUnknown\" is not registered.");
		EXPECT_EQ(refusal([] { readName<core::Enum>(u"FunctorUnknown"); }), "Damaged script code: enum type \"FunctorUnknown\" is not registered.");
		EXPECT_EQ(refusal([] { roundTrip(ObjectTypeReference{}); }), "Damaged script code: object type \"\" is not registered.");
		EXPECT_EQ(FunctorArgumentHelper<EnumTypeReference>::FormatValue(enumB), "FunctorEnumB");
		EXPECT_EQ(FunctorArgumentHelper<EnumTypeReference>::FormatValue(EnumTypeReference{}), "");
	}
}
