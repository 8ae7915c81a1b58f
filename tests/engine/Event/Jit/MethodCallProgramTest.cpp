// Script methods calling each other, compiled through their node types and
// run as machine code: the bodies are In and Out nodes of the linked
// methods, the callers a call node whose results a keeper stores in the
// object.

#include "engine/Core/String.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/MethodSpecialisations.h"
#include "engine/Event/Compile/PrecompilationContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "engine/Event/Nodes/MethodNodes.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Jit/FibGraphSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"
#include "tests/support/LogCapture.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		constexpr core::TypeId CALL_INT{core::VariableType::Int};
		constexpr core::TypeId CALL_FLOAT{core::VariableType::Float};
		constexpr core::TypeId CALL_BOOL{core::VariableType::Bool};
		constexpr core::TypeId CALL_STRING{core::VariableType::String};

		void writeMethodCallBody(file::OutFileStream& out, std::uint32_t commands)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			for (std::uint32_t i = 0; i < commands; ++i)
				unit.commands.push_back({.id = i});
			vl::test::writeLinkedUnit(out, unit);
		}

		// Pool types: 0 Int, 1 Float, 2 Bool, 3 Float, 4 Int, 5 Int, 6 String.
		vl::test::LinkedMethodSpec callMethodRecord(std::uint8_t nameLength, std::uint32_t nameStart, std::string callable)
		{
			return {.nameLength = nameLength, .nameStart = nameStart, .returnCount = 0, .hasBody = true,
				.addresses = {{0, {std::move(callable), false}}}, .entryNode = 0, .argumentSize = 0, .returnSize = 0};
		}

		// "CallPlayer": virtual Jump(Int) -> Int in slot 0, Mix() -> (Bool, Float), virtual Seal() -> Int in slot 1.
		vl::test::LinkedClassSpec callPlayerRecord()
		{
			vl::test::LinkedMethodSpec jump = callMethodRecord(4, 10, "CallPlayer.Jump");
			jump.methodType = 1;
			jump.virtualSlot = 0;
			jump.argumentCount = 1;
			jump.argumentSize = 4;
			jump.returnCount = 1;
			jump.returnSize = 4;
			vl::test::LinkedMethodSpec mix = callMethodRecord(3, 14, "CallPlayer.Mix");
			mix.returnCount = 2;
			mix.returnStart = 2;
			mix.returnSize = 8;
			vl::test::LinkedMethodSpec seal = callMethodRecord(4, 17, "CallPlayer.Seal");
			seal.methodType = 1;
			seal.virtualSlot = 1;
			seal.returnCount = 1;
			seal.returnSize = 4;
			// Wait() can yield and uses "BlockingData".
			vl::test::LinkedMethodSpec wait = callMethodRecord(4, 21, "CallPlayer.Wait");
			wait.canYield = true;
			wait.hasUsedData = true;
			// Tally(Int) -> (Int, Int) with locals Count = 7 and Step = 3. The
			// records place both locals at one frame location: code that used
			// it in place of the prologue's slots would mix the two up.
			vl::test::LinkedMethodSpec tally = callMethodRecord(5, 25, "CallPlayer.Tally");
			tally.argumentCount = 1;
			tally.argumentSize = 4;
			tally.returnCount = 2;
			tally.returnStart = 4;
			tally.returnSize = 8;
			tally.localCount = 2;
			// Title() -> String: a result that cannot live on the script stack.
			vl::test::LinkedMethodSpec title = callMethodRecord(5, 30, "CallPlayer.Title");
			title.returnCount = 1;
			title.returnStart = 6;
			title.returnSize = 8;
			// Fib(Int) -> Int calls itself.
			const vl::test::LinkedMethodSpec fib = test::fibMethodRecord(35, "CallPlayer.Fib");
			return {.characters = u"CallPlayerJumpMixSealWaitTallyTitleFib",
				.nameLength = 10,
				.typeName = u"CallPlayer",
				.assetUID = 0xC1,
				.values = {7, 3},
				.methodTableSize = 2,
				.locals = {{.value = 0, .offset = 8}, {.value = 1, .offset = 8}},
				.methods = {jump, mix, seal, wait, tally, title, fib},
				.objectSize = 16,
				.extraTypes = {CALL_BOOL, CALL_FLOAT, CALL_INT, CALL_INT, CALL_STRING}};
		}

		// "CallHero" derives from CallPlayer: Jump overrides, Seal overrides and is final.
		vl::test::LinkedClassSpec callHeroRecord()
		{
			vl::test::LinkedMethodSpec jump = callMethodRecord(4, 8, "CallHero.Jump");
			jump.argumentCount = 1;
			jump.argumentSize = 4;
			jump.returnCount = 1;
			jump.returnSize = 4;
			vl::test::LinkedMethodSpec seal = callMethodRecord(4, 12, "CallHero.Seal");
			seal.methodType = 1;
			seal.returnCount = 1;
			seal.returnSize = 4;
			return {.characters = u"CallHeroJumpSeal",
				.nameLength = 8,
				.typeDepth = 1,
				.typeName = u"CallHero",
				.assetUID = 0xC2,
				.methodTableSize = 2,
				.methods = {jump, seal},
				.objectSize = 16,
				.extraTypes = {CALL_BOOL, CALL_FLOAT}};
		}

		// The object calls run on: its class's method table lies in the 8 bytes before it.
		struct alignas(16) CallProgramObject
		{
			const void* const* table = nullptr;
			alignas(8) unsigned char data[64] = {};
		};

		std::int32_t keptInt(const CallProgramObject& object, std::uint32_t offset)
		{
			std::int32_t value;
			std::memcpy(&value, object.data + offset, 4);
			return value;
		}

		float keptFloat(const CallProgramObject& object, std::uint32_t offset)
		{
			float value;
			std::memcpy(&value, object.data + offset, 4);
			return value;
		}

		// One compiled graph: its commands and their declarations.
		struct CallGraph
		{
			test::ContextUnit unit;
			std::deque<RuntimeDeclaration> declarations;
			std::deque<core::Variable> values;
			test::CallbackEntry start;
			test::CallbackEntry keeper;
			test::CallbackEntry producer;
			MethodCallData callData{};

			const RuntimeDeclaration& Declare(std::vector<RuntimeAttributeDeclaration> attributes, std::vector<RuntimeReturnDeclaration> returns,
				std::uint8_t inputs, std::uint8_t outputs)
			{
				return declarations.emplace_back(std::move(attributes), std::move(returns), inputs, outputs);
			}

			core::ConstVariableView Value(core::Variable value) { return values.emplace_back(std::move(value)).ToView(); }
		};

		class MethodCallProgramTest : public test::ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				BytecodeTypeGenerator::Init();
				MethodCallData::Register();
				BlockingCommandData::Register();
			}

			void SetUp() override
			{
				player = &MakeClass(u"CallPlayer");
				Method& jump = player->AddMethod(u"Jump", false, MethodType::Virtual);
				SetSignature(jump, {CALL_INT}, {CALL_INT});
				Method& mix = player->AddMethod(u"Mix", false, MethodType::Default);
				SetSignature(mix, {}, {CALL_BOOL, CALL_FLOAT});
				Method& seal = player->AddMethod(u"Seal", false, MethodType::Virtual);
				SetSignature(seal, {}, {CALL_INT});
				Method& wait = player->AddMethod(u"Wait", false, MethodType::Default);
				SetSignature(wait, {}, {});
				wait.SetCanYield(true);
				wait.SetUsedData(&BlockingCommandData::GetStaticDeclaration());
				Method& tally = player->AddMethod(u"Tally", false, MethodType::Default);
				SetSignature(tally, {CALL_INT}, {CALL_INT, CALL_INT});
				const std::int32_t count = 7, step = 3;
				tally.AddLocalVariable(u"Count", CALL_INT).SetValue({&count, CALL_INT});
				tally.AddLocalVariable(u"Step", CALL_INT).SetValue({&step, CALL_INT});
				Method& title = player->AddMethod(u"Title", false, MethodType::Default);
				SetSignature(title, {}, {CALL_STRING});
				test::declareFibSignature(player->AddMethod(u"Fib", false, MethodType::Default));
				hero = &MakeClass(u"CallHero", player);
				Method& heroJump = hero->AddMethod(u"Jump", false, MethodType::Default);
				heroJump.MarkOverride();
				SetSignature(heroJump, {CALL_INT}, {CALL_INT});
				Method& heroSeal = hero->AddMethod(u"Seal", false, MethodType::Virtual);
				heroSeal.SetFinal(true);
				SetSignature(heroSeal, {}, {CALL_INT});

				playerRuntime = Read(*player, nullptr, callPlayerRecord());
				heroRuntime = Read(*hero, playerRuntime.get(), callHeroRecord());
				player->SetRuntime(*playerRuntime);
				hero->SetRuntime(*heroRuntime);
				Registry::OnRuntimeDataCreated();
			}

			void TearDown() override
			{
				hero->ClearRuntime();
				player->ClearRuntime();
				heroRuntime.reset();
				playerRuntime.reset();
				ClassWorld::TearDown();
			}

			static void SetSignature(Method& method, std::vector<core::TypeId> attributes, std::vector<core::TypeId> returns)
			{
				method.SetVisibility(Visibility::Public);
				method.AddDefaultIO();
				AttributeContainer::Attributes declared;
				for (std::size_t i = 0; i < attributes.size(); ++i)
					declared.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(sys::format(u"A{}", i), core::Variable(attributes[i]), false, false));
				method.SetAttributes(std::move(declared));
				for (std::size_t i = 0; i < returns.size(); ++i)
					method.AddReturnValue(sys::format(u"R{}", i), returns[i]);
			}

			std::unique_ptr<RuntimeInstance> Read(const Instance& instance, const RuntimeInstance* base, const vl::test::LinkedClassSpec& spec)
			{
				m_vBytes.push_back(vl::test::writtenLinkedRecord(
					false, [&](file::OutFileStream& out) { vl::test::writeLinkedClass(out, spec, writeMethodCallBody); }));
				file::InFileStream stream(m_vBytes.back(), false);
				return std::make_unique<RuntimeInstance>(instance, base, section, stream);
			}

			static const RegistryEntry& Entry(const FullScope& scope, const std::u16string& name)
			{
				const RegistryEntry* entry = Registry::GetEntry(scope, name);
				if (!entry)
					throw std::runtime_error("no node type " + sys::toUtf8(name));
				return *entry;
			}

			// The body of the linked method: In, then Out with each result either a
			// constant or (for an index) the In node's return of that index.
			void CompileBody(const Method& method, const RuntimeInstance& owner, std::vector<core::Variable> constants, std::vector<int> fromArguments,
				test::JitProgram& program)
			{
				CallGraph& graph = m_vGraphs.emplace_back(std::make_unique<CallGraph>()).operator*();
				const RuntimeMethod& runtime = *method.TryGetRuntime();
				graph.unit.unitRecord.pInstance = &owner;
				graph.unit.unitRecord.pMethod = &runtime;
				const FullScopeResult scope = method.GetFullScope();
				std::vector<RuntimeReturnDeclaration> arguments;
				for (const core::TypeId& type : runtime.GetAttributes())
					arguments.push_back(test::queryReturn(type));
				std::vector<RuntimeAttributeDeclaration> results;
				for (const core::TypeId& type : runtime.GetReturns())
					results.push_back(test::queryAttribute(type));
				const RegistryEntry& inEntry = Entry(scope.GetValue(), u"In");
				const RuntimeDeclaration& inDeclaration = graph.Declare({}, arguments, 0, 1);
				RuntimeCommand& in = graph.unit.Add({.isIntrinsic = true}, {.entry = &inEntry, .declaration = &inDeclaration});
				RuntimeCommand::Links outLinks{.entry = &Entry(scope.GetValue(), u"Out"), .declaration = &graph.Declare(results, {}, 1, 0)};
				for (std::size_t i = 0; i < results.size(); ++i)
				{
					if (fromArguments[i] >= 0)
					{
						outLinks.vAttributeValues.push_back({});
						outLinks.vReturnTargets.push_back({&in, static_cast<std::uint8_t>(fromArguments[i])});
					}
					else
					{
						outLinks.vAttributeValues.push_back(graph.Value(constants[i]));
						outLinks.vReturnTargets.push_back({});
					}
				}
				outLinks.vFullAttributeValues = outLinks.vAttributeValues;
				RuntimeCommand& out = graph.unit.Add({.isIntrinsic = true}, std::move(outLinks));
				for (std::size_t i = 0; i < arguments.size(); ++i)
					graph.unit.Record(in).returnUsage.SetState(static_cast<std::uint8_t>(i), SlotStateList::USED);
				in.SetLinks({.id = in.GetID(), .entry = &inEntry, .declaration = &inDeclaration, .fullDeclaration = &inDeclaration,
					.vOutputTargets = {{&out, 0}}});
				CompileFrame(graph, in);
				program.AddFunction(method.GetScope(), graph.unit.generator,
					const_cast<RuntimeMethod&>(runtime).GetCallAddress(std::uint64_t{0}).GetAddress());
			}

			// `recordCleanup`: instructions that can fail get their cleanup records, as the unit driver gives them.
			static void CompileFrame(CallGraph& graph, const RuntimeCommand& entry, bool recordCleanup = false)
			{
				std::uint32_t& space = graph.unit.generator.WriteAddSpacePlaceholder();
				CompilationContext context = graph.unit.Context(entry);
				const auto notify = [&](BaseInstruction& instruction) { impl::makeInstructionCleanupRecord(context, instruction); };
				if (recordCleanup)
					graph.unit.generator.m_onAppend = notify;
				entry.GetEntry()->OnCompileEntry(context);
				context.CompileCommand(entry);
				graph.unit.generator.PlaceLabel(std::move(graph.unit.state.GetExitLabel()));
				space = graph.unit.state.AlignFrameSize(0);
				graph.unit.generator.WritePop(static_cast<std::uint8_t>(space));
				graph.unit.generator.WriteReturn();
				graph.unit.generator.m_onAppend = {};
			}

			// A graph of the class's main unit: start, the call node with the given
			// inputs, a keeper storing each result in the object at 4-byte steps.
			// `nullObject`: input 0 is no constant but a producer's result that
			// start sets to null.
			CallGraph& CompileCaller(const RegistryEntry& call, const RuntimeInstance& owner, std::vector<core::Variable> inputs,
				std::vector<core::TypeId> results, RuntimeCommand::Flags flags = {}, bool guarded = false, bool nullObject = false)
			{
				CallGraph& graph = *m_vGraphs.emplace_back(std::make_unique<CallGraph>());
				graph.callData.m_exceptionGuarded = guarded;
				graph.unit.unitRecord.pInstance = &owner;
				std::vector<RuntimeAttributeDeclaration> attributes;
				std::vector<core::ConstVariableView> values;
				for (core::Variable& input : inputs)
				{
					attributes.push_back(test::queryAttribute(input.GetTypeId()));
					values.push_back(graph.Value(std::move(input)));
				}
				std::vector<RuntimeReturnTarget> sources(values.size());
				std::optional<LocalLocation> objectLocal;
				if (nullObject)
				{
					const core::TypeId objectType = attributes[0].type;
					RuntimeCommand& producer = graph.unit.Add({}, {.entry = &graph.producer, .declaration = &graph.Declare({}, {test::queryReturn(objectType)}, 1, 0)});
					objectLocal = graph.unit.state.AllocateLocal(objectType, true);
					graph.unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{objectType, *objectLocal}, 0);
					values[0] = {};
					sources[0] = {&producer, 0};
				}
				std::vector<RuntimeReturnDeclaration> returns;
				std::vector<RuntimeAttributeDeclaration> kept;
				for (const core::TypeId& type : results)
				{
					returns.push_back(test::queryReturn(type));
					kept.push_back(test::queryAttribute(type));
				}
				const RuntimeDeclaration& callDeclaration = graph.Declare(attributes, returns, 1, 1);
				RuntimeCommand& node = graph.unit.Add(flags, {.entry = &call, .data = &graph.callData, .declaration = &callDeclaration,
					.vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources});
				RuntimeCommand::Links keepLinks{.entry = &graph.keeper, .declaration = &graph.Declare(kept, {}, 1, 1)};
				for (std::size_t i = 0; i < results.size(); ++i)
				{
					keepLinks.vFullAttributeValues.push_back({});
					keepLinks.vReturnTargets.push_back({&node, static_cast<std::uint8_t>(i)});
					graph.unit.Record(node).returnUsage.SetState(static_cast<std::uint8_t>(i), SlotStateList::USED);
				}
				keepLinks.vAttributeValues = keepLinks.vFullAttributeValues;
				RuntimeCommand& keeper = graph.unit.Add({}, std::move(keepLinks));
				graph.keeper.compile = [results](CompilationContext& context)
				{
					CallRecord record = context.BeginCall();
					CompilationContext body(context, record);
					for (std::size_t i = 0; i < results.size(); ++i)
					{
						body.AccessAttribute(static_cast<std::uint8_t>(i));
						body.TypeGenerator(results[i]).WriteStoreValue(TargetLocation(ThisLocation{static_cast<std::uint32_t>(4 * i)}), true);
					}
					body.ReleaseLocalList(record.vReleaseList, true);
					body.ExitFrame();
				};
				node.SetLinks({.id = node.GetID(), .entry = &call, .data = &graph.callData, .declaration = &callDeclaration,
					.fullDeclaration = &callDeclaration, .vAttributeValues = values, .vFullAttributeValues = values, .vReturnTargets = sources,
					.vOutputTargets = {{&keeper, 0}}});
				graph.start.compile = [objectLocal](CompilationContext& context)
				{
					if (objectLocal)
					{
						context.Generator().WritePushNullObject();
						context.Generator().WriteStoreDword(TargetLocation(*objectLocal));
					}
					context.CallEntryOutput();
				};
				RuntimeCommand& start = graph.unit.Add({}, {.entry = &graph.start, .vOutputTargets = {{&node, 0}}});
				CompileFrame(graph, start, guarded);
				return graph;
			}

			std::string Run(test::JitProgram& program, const IntermediateEntryFrame& frame, CallProgramObject& object)
			{
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				try
				{
					g_interpreter.Start(program.Entry(frame), 0.5f, object.data);
				}
				catch (const RuntimeException& error)
				{
					g_interpreter.GetPrimaryStack().SetPosition(before);
					return error.what();
				}
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				return {};
			}

			Instance* player = nullptr;
			Instance* hero = nullptr;
			std::unique_ptr<RuntimeInstance> playerRuntime;
			std::unique_ptr<RuntimeInstance> heroRuntime;
			const StaticSectionID section{3, u"Game"};
			std::vector<std::string> m_vBytes;
			std::vector<std::unique_ptr<CallGraph>> m_vGraphs;
		};
	}

	TEST_F(MethodCallProgramTest, DirectVirtualAndFinalCallsReachTheirImplementations)
	{
		test::JitProgram program;
		// Player's Jump returns its argument, Hero's a constant; Seal 5 and 9.
		CompileBody(player->GetMethod(u"Jump"), *playerRuntime, {core::Variable()}, {0}, program);
		CompileBody(hero->GetMethod(u"Jump"), *heroRuntime, {core::Variable::FromValue(std::int32_t(77))}, {-1}, program);
		CompileBody(player->GetMethod(u"Seal"), *playerRuntime, {core::Variable::FromValue(std::int32_t(5))}, {-1}, program);
		CompileBody(hero->GetMethod(u"Seal"), *heroRuntime, {core::Variable::FromValue(std::int32_t(9))}, {-1}, program);

		const FullScope playerScope = player->GetFullScope();
		const FullScope heroScope = hero->GetFullScope();
		const FullScopeResult heroJumpScope = hero->GetMethod(u"Jump").GetFullScope();
		struct Row
		{
			const char* what;
			const RegistryEntry& call;
			const RuntimeInstance& unitClass;
			bool virtualCall;
			std::int32_t expected;
		};
		const Row rows[] = {
			// In Player's unit the object may be a Hero: the call goes through the table.
			{"virtual Jump from Player", Entry(playerScope, u"Jump"), *playerRuntime, true, 77},
			// Hero's implementation is final: called directly.
			{"final Seal from Hero", Entry(heroScope, u"Seal"), *heroRuntime, false, 9},
			{"base Jump from Hero", Entry(heroScope, u"Base::Jump"), *heroRuntime, false, 21},
			// Inside Hero's Jump: the overridden implementation, directly.
			{"super in Hero's Jump", Entry(heroJumpScope.GetValue(), u"Super"), *heroRuntime, false, 21},
		};
		std::vector<const IntermediateEntryFrame*> frames;
		for (const Row& row : rows)
		{
			std::vector<core::Variable> inputs;
			if (!row.call.GetDeclaration().GetAttributes().IsEmpty())
				inputs.push_back(core::Variable::FromValue(std::int32_t(21)));
			CallGraph& graph = CompileCaller(row.call, row.unitClass, std::move(inputs), {CALL_INT});
			bool virtualCall = false;
			for (const std::string& line : graph.unit.Code())
				virtualCall |= line.starts_with("CallVirtual");
			EXPECT_EQ(virtualCall, row.virtualCall) << row.what;
			frames.push_back(&program.Add(sys::fromUtf8(row.what), graph.unit.generator));
		}
		program.Compile();

		const void* table[2] = {heroRuntime->GetMethods()[0].GetCallAddress(std::uint64_t{0}).GetAddress().GetBytecodeAddress(),
			heroRuntime->GetMethods()[1].GetCallAddress(std::uint64_t{0}).GetAddress().GetBytecodeAddress()};
		for (std::size_t i = 0; i < frames.size(); ++i)
		{
			CallProgramObject object;
			object.table = table;
			EXPECT_EQ(Run(program, *frames[i], object), "") << rows[i].what;
			EXPECT_EQ(keptInt(object, 0), rows[i].expected) << rows[i].what;
		}
	}

	TEST_F(MethodCallProgramTest, ReturnsOfDifferentSizesReachTheirTargets)
	{
		test::JitProgram program;
		CompileBody(player->GetMethod(u"Mix"), *playerRuntime, {core::Variable::FromValue(true), core::Variable::FromValue(2.5f)}, {-1, -1},
			program);
		CallGraph& graph = CompileCaller(Entry(player->GetFullScope(), u"Mix"), *playerRuntime, {}, {CALL_BOOL, CALL_FLOAT});
		// The bool's word is pushed as a zero, the float's joins the space added at the end.
		const std::vector<std::string> code = graph.unit.Code();
		const auto push = std::find(code.begin(), code.end(), "PushIntConst 0");
		ASSERT_NE(push, code.end());
		EXPECT_EQ(*(push + 1), "AddSpace 4");
		const IntermediateEntryFrame& frame = program.Add(u"MixCaller", graph.unit.generator);
		program.Compile();
		CallProgramObject object;
		EXPECT_EQ(Run(program, frame, object), "");
		EXPECT_EQ(object.data[0], 1);
		EXPECT_EQ(keptFloat(object, 4), 2.5f);
	}

	TEST_F(MethodCallProgramTest, AStringResultReachesTheCallerThroughItsRoom)
	{
		test::JitProgram program;
		// Longer than the string's inline capacity: a lost or doubled release shows under the sanitizer.
		const std::u16string text = u"Keeper of the northern gate";
		CompileBody(player->GetMethod(u"Title"), *playerRuntime, {core::Variable::FromValue(core::String(text))}, {-1}, program);
		CallGraph& graph = CompileCaller(Entry(player->GetFullScope(), u"Title"), *playerRuntime, {}, {CALL_STRING});
		const IntermediateEntryFrame& frame = program.Add(u"TitleCaller", graph.unit.generator);
		program.Compile();
		CallProgramObject object;
		static_assert(sizeof(core::String) <= sizeof(object.data));
		EXPECT_EQ(Run(program, frame, object), "");
		auto* kept = std::launder(reinterpret_cast<core::String*>(object.data));
		EXPECT_EQ(kept->ToString(), text);
		kept->~String();
	}

	TEST_F(MethodCallProgramTest, MethodLocalsStartAtTheirDeclaredValuesAndKeepWhatIsStored)
	{
		const Method& tally = player->GetMethod(u"Tally");
		const RuntimeMethod& runtime = *tally.TryGetRuntime();
		const FullScopeResult tallyScope = tally.GetFullScope();
		const FullScope& scope = tallyScope.GetValue();
		ASSERT_EQ(runtime.GetLocals().Size(), 2);

		// In -> SetStep(argument) -> Out(GetCount, GetStep).
		CallGraph& body = *m_vGraphs.emplace_back(std::make_unique<CallGraph>());
		body.unit.unitRecord.pInstance = playerRuntime.get();
		body.unit.unitRecord.pMethod = &runtime;
		const RegistryEntry& inEntry = Entry(scope, u"In");
		const RuntimeDeclaration& inDeclaration = body.Declare({}, {test::queryReturn(CALL_INT)}, 0, 1);
		RuntimeCommand& in = body.unit.Add({.isIntrinsic = true}, {.entry = &inEntry, .declaration = &inDeclaration});
		const RuntimeDeclaration& localDeclaration = body.Declare({}, {test::queryReturn(CALL_INT, core::NO_SUB_TYPE, true)}, 0, 0);
		RuntimeCommand& getCount = body.unit.Add({.isIntrinsic = true}, {.entry = &Entry(scope, u"GetCount"), .declaration = &localDeclaration});
		RuntimeCommand& getStep = body.unit.Add({.isIntrinsic = true}, {.entry = &Entry(scope, u"GetStep"), .declaration = &localDeclaration});
		const std::vector<core::ConstVariableView> noValues(2);
		RuntimeCommand& out = body.unit.Add({.isIntrinsic = true},
			{.entry = &Entry(scope, u"Out"), .declaration = &body.Declare({test::queryAttribute(CALL_INT), test::queryAttribute(CALL_INT)}, {}, 1, 0),
				.vAttributeValues = noValues, .vFullAttributeValues = noValues, .vReturnTargets = {{&getCount, 0}, {&getStep, 0}}});
		VariableSetterData setterData;
		const std::vector<core::ConstVariableView> noValue(1);
		const RuntimeDeclaration& setDeclaration = body.Declare({test::queryAttribute(CALL_INT)}, {}, 1, 1);
		RuntimeCommand& setStep = body.unit.Add({.isIntrinsic = true},
			{.entry = &Entry(scope, u"SetStep"), .data = &setterData, .declaration = &setDeclaration, .vAttributeValues = noValue,
				.vFullAttributeValues = noValue, .vReturnTargets = {{&in, 0}}, .vOutputTargets = {{&out, 0}}});
		in.SetLinks({.id = in.GetID(), .entry = &inEntry, .declaration = &inDeclaration, .fullDeclaration = &inDeclaration,
			.vOutputTargets = {{&setStep, 0}}});
		// The getters are evaluated where Out reads them, as the unit driver prepares it.
		body.unit.driver.Prepare(in);
		test::JitProgram program;
		CompileFrame(body, in);
		program.AddFunction(tally.GetScope(), body.unit.generator, const_cast<RuntimeMethod&>(runtime).GetCallAddress(std::uint64_t{0}).GetAddress());

		CallGraph& caller = CompileCaller(Entry(player->GetFullScope(), u"Tally"), *playerRuntime, {core::Variable::FromValue(std::int32_t(21))},
			{CALL_INT, CALL_INT});
		const IntermediateEntryFrame& frame = program.Add(u"TallyCaller", caller.unit.generator);
		program.Compile();
		CallProgramObject object;
		EXPECT_EQ(Run(program, frame, object), "");
		// Count was never written: its declared 7. Step holds the argument, not its declared 3.
		EXPECT_EQ(keptInt(object, 0), 7);
		EXPECT_EQ(keptInt(object, 4), 21);
	}

	TEST_F(MethodCallProgramTest, TheUnitDriverCompilesARecursiveMethod)
	{
		// Fib(n) = n < 2 ? n : Fib(n - 1) + Fib(n - 2): In, Condition, two self
		// calls and two Out nodes, and its caller, prepared and compiled by the
		// unit compile driver (the In prologue included), run as generated code.
		const Method& fib = player->GetMethod(u"Fib");
		test::FibGraphUnit body, caller;
		test::JitProgram program;
		IntermediateEntryFrame bodyFrame = test::compileFibBody(body, fib, *playerRuntime);
		ASSERT_TRUE(bodyFrame.IsValid());
		EXPECT_FALSE(body.unit.unitRecord.messages.HasErrors());
		program.Link(program.Adopt(std::move(bodyFrame)),
			const_cast<RuntimeMethod&>(*fib.TryGetRuntime()).GetCallAddress(std::uint64_t{0}).GetAddress());
		const IntermediateEntryFrame& entry = program.Adopt(test::compileFibCaller(caller, fib, *playerRuntime));
		program.Compile();
		const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {10, 55}, {20, 6765}};
		for (const auto& [n, expected] : cases)
		{
			CallProgramObject object;
			std::memcpy(object.data, &n, sizeof(n));
			EXPECT_EQ(Run(program, entry, object), "") << n;
			EXPECT_EQ(keptInt(object, 4), expected) << "Fib(" << n << ")";
		}
	}

	namespace
	{
		void collectMethodCallMessage(void* user, const CompilerMessage& message)
		{
			static_cast<std::vector<std::u16string>*>(user)->push_back(message.GetText().ToString());
		}

		// "Command is not valid in this unit: {detail}" for the placed node.
		std::vector<std::u16string> placementDetails(const std::vector<std::u16string>& texts)
		{
			std::vector<std::u16string> details;
			for (const std::u16string& text : texts)
			{
				const std::u16string marker = u"Command is not valid in this unit: ";
				const std::size_t start = text.find(marker);
				const std::size_t end = text.rfind(u" (at '");
				details.push_back(start == std::u16string::npos ? text : text.substr(start + marker.size(), end - start - marker.size()));
			}
			return details;
		}
	}

	TEST_F(MethodCallProgramTest, ValidityAtAPlaceReportsThePartsTexts)
	{
		player->GetMethod(u"Mix").SetVisibility(Visibility::Private);
		const FullScope playerScope = player->GetFullScope();
		const FullScope heroScope = hero->GetFullScope();
		const FullScopeResult jumpScope = player->GetMethod(u"Jump").GetFullScope();
		const FullScopeResult heroJumpScope = hero->GetMethod(u"Jump").GetFullScope();
		const RuntimeMethod* playerJump = playerRuntime->TryGetMethod(u"Jump");
		const RuntimeMethod* heroJump = heroRuntime->TryGetMethod(u"Jump");
		struct Row
		{
			const char* what;
			const RegistryEntry& entry;
			const RuntimeInstance& unitClass;
			const RuntimeMethod* unitMethod;
			bool unitStatic;
			bool unitConst;
			std::vector<std::u16string> details;
		};
		const Row rows[] = {
			{"self form in its class", Entry(playerScope, u"Jump"), *playerRuntime, nullptr, false, false, {}},
			{"self form hidden by the override", Entry(playerScope, u"Jump"), *heroRuntime, nullptr, false, false,
				{u"Method is hidden due to other method with same name in child-class."}},
			{"private class form from the derived class", Entry(playerScope, u"CallPlayer::Mix"), *heroRuntime, nullptr, false, false,
				{u"Command is not visible."}},
			{"call with pins in a const unit", Entry(playerScope, u"Jump"), *playerRuntime, nullptr, false, true, {u"Command is not const."}},
			{"self form in the static unit", Entry(playerScope, u"Mix"), *playerRuntime, nullptr, true, false, {u"Command is not static."}},
			{"super of the override", Entry(heroJumpScope.GetValue(), u"Super"), *heroRuntime, heroJump, false, false, {}},
			{"super overriding nothing", Entry(jumpScope.GetValue(), u"Super"), *playerRuntime, playerJump, false, false,
				{u"There is not base-method in parent-instance."}},
			{"In outside its method", Entry(jumpScope.GetValue(), u"In"), *heroRuntime, heroJump, false, false,
				{u"Node is only valid in method 'Jump'"}},
			{"base call in its class", Entry(heroScope, u"Base::Jump"), *heroRuntime, nullptr, false, false, {}},
			{"base call in another class", Entry(heroScope, u"Base::Jump"), *playerRuntime, nullptr, false, false, {u"Command is not visible."}},
		};
		for (const Row& row : rows)
		{
			SCOPED_TRACE(row.what);
			std::vector<std::u16string> texts;
			CompilerMessageSink messages(CompilerMessageContext::ForClass(row.unitClass));
			messages.SetCallback(&texts, &collectMethodCallMessage);
			const RuntimeCommand node{{}, u"Placed", 12};
			ValidityContext context(messages, row.unitClass, row.unitMethod, nullptr, node, row.unitStatic, row.unitConst);
			row.entry.CheckIsValidAt(context);
			EXPECT_EQ(placementDetails(texts), row.details);
		}

		// "Out" may not end a finalizer: compiler message 19 while the finalizer is prepared.
		std::vector<std::u16string> texts;
		CompilerMessageSink messages(CompilerMessageContext::ForClass(*playerRuntime));
		messages.SetCallback(&texts, &collectMethodCallMessage);
		const RuntimeCommand out{{}, u"Out", 13};
		test::QueryClass unitOwner;
		std::uint32_t readMask = 0;
		for (const bool finalizer : {false, true})
		{
			PrecompilationContext precompile(out, unitOwner.mainUnit, *playerRuntime, playerJump, nullptr, readMask, messages, finalizer);
			Entry(jumpScope.GetValue(), u"Out").Precompile(precompile);
		}
		ASSERT_EQ(texts.size(), 1u);
		EXPECT_NE(texts[0].find(u"MethodOut cannot be used from finalizer. Use 'Return' instead."), std::u16string::npos);
	}

	TEST_F(MethodCallProgramTest, BlockingDataMakesOneVariantPerValueAndDecidesTheWait)
	{
		const RegistryEntry& call = Entry(player->GetFullScope(), u"Wait");
		const RuntimeMethod& wait = *playerRuntime->TryGetMethod(u"Wait");
		test::QueryClass unitOwner;
		CompilerMessageSink messages(CompilerMessageContext::ForClass(*playerRuntime));
		MethodSpecialisationSet specialisations;
		std::uint32_t readMask = 0;
		std::vector<sys::Pointer<BaseCommandData>> sites;
		for (const bool blocking : {true, true, false})
		{
			sys::Pointer<BaseCommandData> data = call.CreateData();
			data->SetToDefault();
			auto& used = static_cast<BlockingCommandData&>(static_cast<FusedMethodCallData&>(*data).GetUsedData());
			used.m_isBlocking = blocking;
			const RuntimeCommand site(RuntimeCommand::Flags{});
			const_cast<RuntimeCommand&>(site).SetLinks({.entry = &call, .data = data.Get()});
			PrecompilationContext precompile(site, unitOwner.mainUnit, *playerRuntime, nullptr, nullptr, readMask, messages, false);
			precompile.SetSpecialisations(&specialisations);
			call.Precompile(precompile);
			// A method that can wait makes its call wait only when the data blocks.
			EXPECT_EQ(call.CanYield({data.Get(), 1}), blocking);
			EXPECT_EQ(call.CanYield({data.Get(), 0}), blocking);
			sites.push_back(std::move(data));
		}
		// Two equal data values share a variant; the third adds one.
		ASSERT_EQ(specialisations.GetRequests().size(), 2u);
		EXPECT_EQ(specialisations.GetRequests()[0].method, &wait);
		// Keyed by the used data's hash, as the method's variants are.
		const auto usedOf = [&](std::size_t site) -> const BaseCommandData& { return static_cast<FusedMethodCallData&>(*sites[site]).GetUsedData(); };
		EXPECT_EQ(specialisations.GetRequests()[0].hash, usedOf(0).Hash());
		EXPECT_EQ(specialisations.GetRequests()[1].hash, usedOf(2).Hash());
		EXPECT_NE(usedOf(0).Hash(), usedOf(2).Hash());
		EXPECT_TRUE(specialisations.GetRequests()[1].data->IsEqual(usedOf(2)));

		// A method that cannot wait never makes its call wait.
		EXPECT_FALSE(Entry(player->GetFullScope(), u"Mix").CanYield({sites[0].Get(), 1}));
	}
}

namespace vl::event
{
	// The class form of Jump with its object checked for null: on a null
	// object the call is skipped (Jump would return its argument, 21) and the
	// caller's keeper stores the default result.
	TEST_F(MethodCallProgramTest, ANullCheckedClassCallOnANullObjectLeavesDefaultReturns)
	{
		test::JitProgram program;
		CompileBody(player->GetMethod(u"Jump"), *playerRuntime, {core::Variable()}, {0}, program);
		const RegistryEntry& call = Entry(player->GetFullScope(), u"CallPlayer::Jump");
		// The object comes from another node; its type names no class, so the call's known class stays the unit's.
		const core::TypeId objectType(core::VariableType::Object, 7, false, core::NO_SUB_TYPE);
		CallGraph& graph = CompileCaller(call, *playerRuntime, {core::Variable(objectType), core::Variable::FromValue(std::int32_t(21))}, {CALL_INT},
			{.checkNullCall = true}, false, true);
		const IntermediateEntryFrame& frame = program.Add(u"NullCaller", graph.unit.generator);
		program.Compile();
		const void* table[2] = {playerRuntime->GetMethods()[0].GetCallAddress(std::uint64_t{0}).GetAddress().GetBytecodeAddress(), nullptr};
		CallProgramObject object;
		object.table = table;
		std::memset(object.data, 0xAB, sizeof(object.data));
		EXPECT_EQ(Run(program, frame, object), "");
		EXPECT_EQ(keptInt(object, 0), 0);
	}
}

namespace vl::event
{
	// Jump's body fails (a division by zero) before it returns. The guarded
	// call goes on behind the call with the default result; the unguarded one
	// ends the run with the error.
	TEST_F(MethodCallProgramTest, AnExceptionGuardedCallOfAFailingMethodGoesOnWithDefaultReturns)
	{
		const Method& jump = player->GetMethod(u"Jump");
		const RuntimeMethod& runtime = *jump.TryGetRuntime();
		const FullScopeResult jumpScope = jump.GetFullScope();
		test::JitProgram program;
		CallGraph& body = *m_vGraphs.emplace_back(std::make_unique<CallGraph>());
		body.unit.unitRecord.pInstance = playerRuntime.get();
		body.unit.unitRecord.pMethod = &runtime;
		const RegistryEntry& inEntry = Entry(jumpScope.GetValue(), u"In");
		const RuntimeDeclaration& inDeclaration = body.Declare({}, {test::queryReturn(CALL_INT)}, 0, 1);
		RuntimeCommand& in = body.unit.Add({.isIntrinsic = true}, {.entry = &inEntry, .declaration = &inDeclaration});
		const core::Variable result = core::Variable::FromValue(std::int32_t(5));
		const std::vector<core::ConstVariableView> results{result.ToView()};
		RuntimeCommand& out = body.unit.Add({.isIntrinsic = true}, {.entry = &Entry(jumpScope.GetValue(), u"Out"),
			.declaration = &body.Declare({test::queryAttribute(CALL_INT)}, {}, 1, 0), .vAttributeValues = results, .vFullAttributeValues = results,
			.vReturnTargets = {{}}});
		test::CallbackEntry failing([&out](CompilationContext& context)
		{
			context.Generator().WritePushIntConst(3);
			context.Generator().WritePushIntConst(0);
			context.Generator().WriteDivInt();
			context.Generator().WritePop(4);
			context.CompileCommand(out);
		});
		RuntimeCommand& fail = body.unit.Add({}, {.entry = &failing});
		in.SetLinks({.id = in.GetID(), .entry = &inEntry, .declaration = &inDeclaration, .fullDeclaration = &inDeclaration,
			.vOutputTargets = {{&fail, 0}}});
		CompileFrame(body, in);
		program.AddFunction(jump.GetScope(), body.unit.generator, const_cast<RuntimeMethod&>(runtime).GetCallAddress(std::uint64_t{0}).GetAddress());

		const RegistryEntry& call = Entry(player->GetFullScope(), u"Jump");
		std::vector<const IntermediateEntryFrame*> frames;
		for (const bool guarded : {true, false})
		{
			CallGraph& graph = CompileCaller(call, *playerRuntime, {core::Variable::FromValue(std::int32_t(21))}, {CALL_INT}, {}, guarded);
			// The handler code of every instruction that can fail, as a unit's cleanup frames.
			std::vector<const BaseInstruction*> failing;
			for (auto& [instruction, record] : graph.unit.driver.mCleanupRecords)
				failing.push_back(instruction);
			for (const BaseInstruction* instruction : failing)
				program.SetHandler(*instruction, program.Adopt(graph.unit.driver.MakeCleanupFrame(*instruction, false)));
			frames.push_back(&program.Add(guarded ? u"Guarded" : u"Unguarded", graph.unit.generator));
		}
		program.Compile();

		const void* table[2] = {runtime.GetCallAddress(std::uint64_t{0}).GetAddress().GetBytecodeAddress(), nullptr};
		{
			SCOPED_TRACE("guarded");
			vl::test::LogCapture log;
			CallProgramObject object;
			object.table = table;
			std::memset(object.data, 0xAB, sizeof(object.data));
			EXPECT_EQ(Run(program, *frames[0], object), "");
			EXPECT_EQ(keptInt(object, 0), 0);
			EXPECT_TRUE(log.Contains("Guarded against exception: DivisionByZeroException: Trying to divide 3 by 0."));
		}
		{
			SCOPED_TRACE("unguarded");
			CallProgramObject object;
			object.table = table;
			std::memset(object.data, 0xAB, sizeof(object.data));
			EXPECT_EQ(Run(program, *frames[1], object).substr(0, 49), "DivisionByZeroException: Trying to divide 3 by 0.");
			EXPECT_EQ(keptInt(object, 0), std::int32_t(0xABABABAB));
		}
	}
}
