// A runtime block's script classes read with their code, compiled into one
// code segment by the generation driver and linked to their entry
// addresses; the driver's segment handling on blocks filled here.

#include "tests/engine/Event/Binding/LinkedUnitTestSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"
#include "tests/support/LogCapture.h"

#include "engine/Core/Object.h"
#include "engine/Event/Binding/BaseIntegrationUnit.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeLinkStream.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/EntryFrameVerifier.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StackTraceInformation.h"
#include "engine/Event/Compile/CleanupHandlerInformation.h"
#include "engine/Event/Jit/JitGenerationDriver.h"
#include "engine/Event/Jit/JitResumeStub.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Bytecode/GenericCall.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeCustomTrigger.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/Event/Jit/JitSegment.h"
#include "engine/Event/Jit/JitSourceAddresses.h"
#include "engine/Game/SceneContext.h"
#include "engine/System/StackTrace.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		void writeDriverClassUnit(file::OutFileStream& out, std::uint32_t commands)
		{
			vl::test::LinkedUnitSpec unit;
			unit.declarations = {{}};
			for (std::uint32_t i = 0; i < commands; ++i)
				unit.commands.push_back({.id = i});
			vl::test::writeLinkedUnit(out, unit);
		}

		// The code section of one class, written through a serialize stream.
		class DriverClassCode
		{
		public:
			explicit DriverClassCode(bool debug) : m_out(m_bytes, debug), m_serial(m_out, false) {}

			file::OutFileStream& Out() noexcept { return m_out; }
			// A frame that stores `value` into the object's first word; `yieldMark` marks its store.
			void Frame(const char16_t* name, std::int32_t value, bool yieldMark = false)
			{
				BytecodeGenerator writer;
				writer.WritePushIntConst(value);
				writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
				if (yieldMark)
					writer.GetInstructions()[1]->MarkAsYield(true);
				writer.WriteReturn();
				writer.Fixup(BytecodeFixupStream());
				IntermediateBytecode bytecode = std::move(writer).Generate();
				IntermediateEntryFrame(name, std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false, EntryFrameCallType::None, false)
					.Serialize(m_serial);
			}
			// A frame whose division by zero raises a script error.
			void DividingFrame(const char16_t* name)
			{
				BytecodeGenerator writer;
				writer.WritePushIntConst(7);
				writer.WritePushIntConst(0);
				writer.WriteDivInt();
				writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
				writer.WriteReturn();
				writer.Fixup(BytecodeFixupStream());
				IntermediateBytecode bytecode = std::move(writer).Generate();
				IntermediateEntryFrame(name, std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false, EntryFrameCallType::None, false)
					.Serialize(m_serial);
				m_out.WriteBool(false);
			}
			// A frame that pops a value it never pushed.
			void UnbalancedFrame(const char16_t* name)
			{
				BytecodeGenerator writer;
				writer.WritePop(4);
				writer.WriteReturn();
				writer.Fixup(BytecodeFixupStream());
				IntermediateBytecode bytecode = std::move(writer).Generate();
				IntermediateEntryFrame(name, std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false, EntryFrameCallType::None, false)
					.Serialize(m_serial);
			}
			// A frame of the given kind written by `write`; `yieldMark` marks
			// the instruction written last by `write` as a resume point.
			void Code(const char16_t* name, EntryFrameType type, bool canYield, bool yieldMark, const std::function<std::uint32_t(BytecodeGenerator&)>& write)
			{
				BytecodeGenerator writer;
				const std::uint32_t marked = write(writer);
				if (yieldMark)
					writer.GetInstructions()[marked]->MarkAsYield(true);
				writer.Fixup(BytecodeFixupStream());
				IntermediateBytecode bytecode = std::move(writer).Generate();
				// The stream names labels by their address: a frame's labels live until the stream is finished.
				m_vKept.push_back(std::make_unique<IntermediateEntryFrame>(name, std::move(bytecode.GetInstructions()), 0, type, false,
					EntryFrameCallType::None, canYield));
				m_vKept.back()->Serialize(m_serial);
			}
			// A trigger or method entry: the frame and no finalizer.
			void Entry(const char16_t* name, std::int32_t value)
			{
				Frame(name, value);
				m_out.WriteBool(false);
			}
			std::string Finish()
			{
				m_serial.Finish();
				return m_bytes.str();
			}
		private:
			std::ostringstream m_bytes;
			file::OutFileStream m_out;
			BytecodeSerializeStream m_serial;
			std::vector<std::unique_ptr<IntermediateEntryFrame>> m_vKept;
		};

		// Keeper (owned, inheritable): constructor 11, destructor 22, virtual Step 31, trigger 3 (41), invokable custom trigger Ring (51),
		// static trigger 2 (72).
		vl::test::LinkedClassSpec keeperRecord()
		{
			return {.characters = u"KeeperStepRing",
				.nameLength = 6,
				.typeName = u"Keeper",
				.methodTableSize = 1,
				.methods = {{.nameLength = 4, .nameStart = 6, .methodType = 1, .invokable = true, .virtualSlot = 0, .hasBody = true,
					.addresses = {{0, {"Keeper.Step", false}}}}},
				.instanceUnit = {.customTriggers = {{.nameLength = 4, .nameStart = 10, .entryName = "Keeper.Ring", .location = 1, .invokable = true}},
					.bodyCommands = 1,
					.triggers = {{3, 0}},
					.customTriggerNodes = {0}},
				.staticUnit = {.bodyCommands = 1, .triggers = {{2, 0}}},
				.staticTriggerOffsets = {{u"Keeper.Trigger2", 0}},
				.objectSize = 8,
				.constructors = {"Keeper.Construct"},
				.destructor = "Keeper.Destruct"};
		}

		void writeKeeperCode(DriverClassCode& code)
		{
			code.Out().WriteUInt(0);
			code.Out().WriteUInt(0);
			code.Out().WriteBool(true);
			code.Frame(u"Keeper.Construct", 11);
			code.Out().WriteBool(true);
			code.Frame(u"Keeper.Destruct", 22);
			code.Out().WriteByte(1);
			code.Out().WriteUInt64(1);
			code.Out().WriteUInt64(0);
			code.Entry(u"Keeper.Step", 31);
			code.Out().WriteByte(1);
			code.Out().WriteByte(3);
			code.Entry(u"Keeper.Trigger3", 41);
			code.Out().WriteByte(1);
			code.Entry(u"Keeper.Ring", 51);
			code.Out().WriteByte(1);
			code.Out().WriteByte(2);
			code.Entry(u"Keeper.Trigger2", 72);
			code.Out().WriteByte(0);
		}

		// Guard derives from Keeper: two constructors without code, Step overridden (divides by zero), triggers 3 (43) and 1 (44), a clean-up (55).
		vl::test::LinkedClassSpec guardRecord()
		{
			return {.characters = u"GuardStep",
				.nameLength = 5,
				.typeDepth = 1,
				.typeName = u"Guard",
				.methodTableSize = 1,
				.methods = {{.nameLength = 4, .nameStart = 5, .invokable = true, .hasBody = true, .addresses = {{0, {"Guard.Step", false}}}}},
				.instanceUnit = {.bodyCommands = 1, .triggers = {{3, 0}, {1, 0}}},
				.objectSize = 8,
				.constructors = {"Guard.Construct0", "Guard.Construct1"},
				.destructor = "Guard.Destruct",
				.cleanup = "Guard.Cleanup"};
		}

		void writeGuardCode(DriverClassCode& code)
		{
			code.Out().WriteUInt(0);
			code.Out().WriteUInt(1);
			code.Out().WriteBool(false);
			code.Out().WriteBool(false);
			code.Frame(u"Guard.Cleanup", 55);
			code.Out().WriteByte(1);
			code.Out().WriteUInt64(1);
			code.Out().WriteUInt64(0);
			code.DividingFrame(u"Guard.Step");
			code.Out().WriteByte(2);
			code.Out().WriteByte(3);
			code.Entry(u"Guard.Trigger3", 43);
			code.Out().WriteByte(1);
			code.Frame(u"Guard.Trigger1", 44, true);
			code.Out().WriteBool(false);
			code.Out().WriteByte(0);
			// The resume frame of the yield-marked store.
			code.Frame(u"Guard.Resume", 66);
		}

		// Loner: a root with owner type whose constructor has no code.
		vl::test::LinkedClassSpec lonerRecord()
		{
			return {.characters = u"Loner", .nameLength = 5, .objectSize = 8, .constructors = {"Loner.Construct"}, .destructor = "Loner.Destruct"};
		}

		void writeLonerCode(DriverClassCode& code)
		{
			code.Out().WriteUInt(0);
			code.Out().WriteUInt(0);
			code.Out().WriteBool(false);
			code.Out().WriteBool(false);
			code.Out().WriteByte(0);
		}

		// Drifter: abstract, without owner type, with a virtual Float (81).
		vl::test::LinkedClassSpec drifterRecord()
		{
			return {.characters = u"DrifterFloat",
				.nameLength = 7,
				.typeName = u"Drifter",
				.methodTableSize = 1,
				.methods = {{.nameLength = 5, .nameStart = 7, .methodType = 1, .virtualSlot = 0, .hasBody = true,
					.addresses = {{0, {"Drifter.Float", false}}}}},
				.isAbstract = true};
		}

		void writeDrifterCode(DriverClassCode& code)
		{
			code.Out().WriteUInt(0);
			code.Out().WriteUInt(0);
			code.Out().WriteByte(1);
			code.Out().WriteUInt64(1);
			code.Out().WriteUInt64(0);
			code.Entry(u"Drifter.Float", 81);
		}

		// Caller (owned, constructor and destructor without code): methods Mix(Int a, Float b) -> Int and Wait(Int a,
		// Float b) -> Int, which waits one tick before it answers; invokable custom triggers Ping(Int a, Float b) and
		// Tick, which waits in its entry slot and then divides by zero (every instruction from the node "TickNode" (7)).
		vl::test::LinkedClassSpec callerRecord()
		{
			return {.characters = u"CallerMixWaitPingTick",
				.nameLength = 6,
				.typeName = u"Caller",
				.methods = {{.nameLength = 3, .nameStart = 6, .invokable = true, .argumentCount = 2, .hasBody = true,
								.addresses = {{0, {"Caller.Mix", false}}}},
					{.nameLength = 4, .nameStart = 9, .invokable = true, .argumentCount = 2, .hasBody = true,
						.addresses = {{0, {"Caller.Wait", true}}}}},
				.instanceUnit = {.customTriggers = {{.nameLength = 4, .nameStart = 13, .entryName = "Caller.Ping", .location = 2, .invokable = true,
									 .parameterCount = 2},
									 {.nameLength = 4, .nameStart = 17, .entryName = "Caller.Tick", .location = 1, .invokable = true}},
					.bodyCommands = 1,
					.customTriggerNodes = {0, 0}},
				.objectSize = 16,
				.constructors = {"Caller.Construct"},
				.destructor = "Caller.Destruct"};
		}

		// A script function's frame: the frame link at its base, then the saved
		// frame base, the last argument at +16 and the results above the arguments.
		TargetLocation callerLocal(std::int32_t offset)
		{
			return TargetLocation(LocalLocation(-offset, 0, LocalLocation::FIXED));
		}

		void writeCallerCode(DriverClassCode& code)
		{
			constexpr auto method = static_cast<EntryFrameType>(1);
			code.Out().WriteUInt(0);
			code.Out().WriteUInt(2);
			code.Out().WriteBool(false);
			code.Out().WriteBool(false);
			code.Out().WriteByte(2);
			// Mix: result a - 7 (b at +16, a at +20, the result at +24); object word 1 = b.
			code.Out().WriteUInt64(1);
			code.Out().WriteUInt64(0);
			code.Code(u"Caller.Mix", method, false, false, [](BytecodeGenerator& writer) {
				writer.WriteLoadWord(callerLocal(20));
				writer.WritePushIntConst(7);
				writer.WriteSubInt();
				writer.WriteStoreWord(callerLocal(24));
				writer.WriteLoadWord(callerLocal(16));
				writer.WriteStoreWord(TargetLocation(ThisLocation{4}));
				writer.WriteReturn();
				return 0u;
			});
			code.Out().WriteBool(false);
			// Wait: suspends once, then answers a * 2.
			code.Out().WriteUInt64(1);
			code.Out().WriteUInt64(0);
			code.Code(u"Caller.Wait", method, true, true, [](BytecodeGenerator& writer) {
				sys::Pointer<Label> resume = writer.AddFutureLabel(true);
				writer.WriteYield(*resume);
				writer.PlaceLabel(std::move(resume));
				writer.WriteNoOp();
				const auto resumePoint = writer.GetInstructions().Size() - 1;
				writer.WriteLoadWord(callerLocal(20));
				writer.WritePushIntConst(2);
				writer.WriteMulInt();
				writer.WriteStoreWord(callerLocal(24));
				writer.WriteReturn();
				return static_cast<std::uint32_t>(resumePoint);
			});
			code.Out().WriteBool(false);
			// The instance unit: no triggers; Ping, started as entries are (one frame word: b at +8, a at +12) stores a and b in words 2 and 3.
			code.Out().WriteByte(0);
			code.Out().WriteByte(2);
			code.Code(u"Caller.Ping", EntryFrameType::Custom, false, false, [](BytecodeGenerator& writer) {
				writer.WriteLoadWord(callerLocal(12));
				writer.WriteStoreWord(TargetLocation(ThisLocation{8}));
				writer.WriteLoadWord(callerLocal(8));
				writer.WriteStoreWord(TargetLocation(ThisLocation{12}));
				writer.WriteReturn();
				return 0u;
			});
			code.Out().WriteBool(false);
			code.Code(u"Caller.Tick", EntryFrameType::Custom, false, true, [](BytecodeGenerator& writer) {
				writer.WriteBeginYieldFrame(1, 8);
				sys::Pointer<Label> resume = writer.AddFutureLabel(true);
				writer.WriteYield(*resume);
				writer.PlaceLabel(std::move(resume));
				writer.WriteNoOp();
				const auto resumePoint = writer.GetInstructions().Size() - 1;
				writer.WritePushIntConst(1);
				writer.WritePushIntConst(0);
				writer.WriteDivInt();
				writer.WritePop(4);
				writer.WriteReturn();
				for (const sys::Pointer<BaseInstruction>& instruction : writer.GetInstructions())
					instruction->SetSource(InstructionSourceList{InstructionCommandSourceMapping{u"TickNode", 7, 0}});
				return static_cast<std::uint32_t>(resumePoint);
			});
			code.Out().WriteBool(false);
			// The interrupt routines of the resume points.
			code.Frame(u"Caller.WaitInterrupted", 98);
			code.Frame(u"Caller.TickInterrupted", 99);
		}

		// The first word a program left in a fresh object.
		std::int32_t runDriverEntry(const void* entry)
		{
			std::array<std::int32_t, 16> object{};
			EXPECT_FALSE(g_interpreter.Start(reinterpret_cast<CodeEntry>(const_cast<void*>(entry)), 0.0f, object.data()));
			return object[0];
		}

		class JitGenerationDriverTest : public test::ClassWorld
		{
		protected:
			void SetUp() override
			{
				keeper = &MakeClass(u"Keeper", nullptr, u"Game", u"Scripts", core::SpecificType(12));
				keeper->AddMethod(u"Step", false, MethodType::Virtual);
				keeper->AddCustomTrigger(u"Ring", false, false);
				guard = &MakeClass(u"Guard", keeper, u"Game", u"Scripts", core::SpecificType(12));
				guard->AddMethod(u"Step", false, MethodType::Default);
				loner = &MakeClass(u"Loner", nullptr, u"Game", u"Scripts", core::SpecificType(12));
				drifter = &MakeClass(u"Drifter");
				drifter->AddMethod(u"Float", false, MethodType::Virtual);
			}
			// The fixture's own tables die with it: the interpreter must not keep them.
			void TearDown() override
			{
				static const StackTraceInformation noLines;
				static const CleanupHandlerInformation noHandlers;
				g_interpreter.SetInformation(noLines, noHandlers, noHandlers);
			}
			// Reads the class record, then its code.
			std::unique_ptr<RuntimeInstance> Load(const Instance& model, const RuntimeInstance* base, const vl::test::LinkedClassSpec& spec, bool debug,
				const std::function<void(DriverClassCode&)>& writeCode)
			{
				m_vBytes.push_back(vl::test::writtenLinkedRecord(
					debug, [&](file::OutFileStream& out) { vl::test::writeLinkedClass(out, spec, writeDriverClassUnit); }));
				file::InFileStream record(m_vBytes.back(), debug);
				auto instance = std::make_unique<RuntimeInstance>(model, base, section.GetID(), record);
				DriverClassCode code(debug);
				writeCode(code);
				m_vBytes.push_back(code.Finish());
				file::InFileStream codeStream(m_vBytes.back(), debug);
				BytecodeDeserializeStream stream(codeStream);
				instance->Deserialize(stream);
				return instance;
			}

			// Links every class of the list against the block's link stream.
			void LinkClassesOnLink(RuntimeBlock& block, std::vector<RuntimeInstance*>& classes)
			{
				m_pLinkClasses = &classes;
				block.linkCallback = {this, [](void* context, BytecodeLinkStream& stream)
					{
						auto& test = *static_cast<JitGenerationDriverTest*>(context);
						++test.linkRuns;
						for (RuntimeInstance* instance : *test.m_pLinkClasses)
							instance->Link(stream, test.section);
					}};
			}

			Instance* keeper = nullptr;
			Instance* guard = nullptr;
			Instance* loner = nullptr;
			Instance* drifter = nullptr;
			StaticSectionData section{3, u"Game"};
			CleanupHandlerInformation handlers;
			int linkRuns = 0;

		private:
			std::vector<std::string> m_vBytes;
			std::vector<RuntimeInstance*>* m_pLinkClasses = nullptr;

		protected:
			// Left installed in the interpreter after a test, so they outlive every fixture.
			static inline StackTraceInformation m_noLines;
			static inline CleanupHandlerInformation m_noHandlers;
		};
	}

	TEST_F(JitGenerationDriverTest, BlockOfClassesCompilesAndLinksItsEntryAddresses)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			const auto keeperClass = Load(*keeper, nullptr, keeperRecord(), debug, writeKeeperCode);
			const auto guardClass = Load(*guard, keeperClass.get(), guardRecord(), debug, writeGuardCode);
			const auto lonerClass = Load(*loner, nullptr, lonerRecord(), debug, writeLonerCode);
			const auto drifterClass = Load(*drifter, nullptr, drifterRecord(), debug, writeDrifterCode);
			keeperClass->ComputeTypeInformation(4);
			guardClass->ComputeTypeInformation(9);
			drifterClass->ComputeTypeInformation(5);

			// Entry frames in the shared order: constructors, destructor, clean-up, units, methods, resume frames.
			std::vector<std::u16string> guardFrames;
			for (const IntermediateEntryFrame* frame : guardClass->QueryEntryFrames())
				guardFrames.emplace_back(frame->GetName());
			EXPECT_EQ(guardFrames, (std::vector<std::u16string>{u"Guard.Cleanup", u"Guard.Trigger3", u"Guard.Trigger1", u"Guard.Step", u"Guard.Resume"}));

			section.ResizeStaticTriggers(4);
			RuntimeBlock block(u"Game");
			std::vector<RuntimeInstance*> classes{keeperClass.get(), guardClass.get(), lonerClass.get(), drifterClass.get()};
			LinkClassesOnLink(block, classes);
			const RuntimeInstance* const list[] = {keeperClass.get(), guardClass.get(), lonerClass.get(), drifterClass.get()};
			// The process's first link also logs the shared resume stub's compilation.
			impl::compileSharedResumeStub();
			vl::test::LogCapture log;
			CleanupHandlerInformation blockHandlers;
			generateJitCode(block, {list, 4}, {}, blockHandlers);
			ASSERT_NE(block.pJitSegment, nullptr);
			EXPECT_EQ(linkRuns, 1);

			// Seconds as "%f" without trailing zeros, one digit behind the point kept.
			auto lines = log.Messages("EVENT");
			ASSERT_EQ(lines.size(), 2u);
			EXPECT_TRUE(std::regex_match(lines[0], std::regex("Info: Finished generating JIT-code, took [0-9]+\\.([0-9]*[1-9]|0)s\\."))) << lines[0];
			EXPECT_TRUE(std::regex_match(lines[1], std::regex("Info: Finished compiling JIT, took [0-9]+\\.([0-9]*[1-9]|0)s\\."))) << lines[1];

			// The address rules.
			ASSERT_NE(keeperClass->GetConstructorAddress(0), nullptr);
			EXPECT_EQ(runDriverEntry(reinterpret_cast<const void*>(keeperClass->GetConstructorAddress(0))), 11);
			EXPECT_EQ(runDriverEntry(reinterpret_cast<const void*>(keeperClass->GetDestructorAddress())), 22);
			EXPECT_EQ(keeperClass->GetConstructors()[0].pAddress->GetBytecodeAddress(),
				reinterpret_cast<const char*>(keeperClass->GetConstructorAddress(0)));
			EXPECT_EQ(guardClass->GetConstructorAddress(0), keeperClass->GetConstructorAddress(0));
			EXPECT_EQ(guardClass->GetConstructorAddress(1), keeperClass->GetConstructorAddress(0));
			EXPECT_EQ(guardClass->GetDestructorAddress(), keeperClass->GetDestructorAddress());
			ASSERT_NE(keeperClass->GetDestructor(), nullptr);
			EXPECT_EQ(guardClass->GetDestructor(), keeperClass->GetDestructor());
			EXPECT_EQ(runDriverEntry(reinterpret_cast<const void*>(guardClass->GetCleanupAddress())), 55);
			EXPECT_EQ(lonerClass->GetConstructorAddress(0), nullptr);
			EXPECT_EQ(lonerClass->GetDestructorAddress(), nullptr);
			EXPECT_EQ(lonerClass->GetDestructor(), nullptr);
			EXPECT_EQ(drifterClass->GetConstructorAddress(0), nullptr);
			EXPECT_TRUE(drifterClass->m_vConstructors.empty());

			// Triggers: an id the base handles runs the base's entry; static triggers join the section's lists.
			const char* const* keeperEntries = keeperClass->GetInstanceTriggerEntries();
			const char* const* guardEntries = guardClass->GetInstanceTriggerEntries();
			EXPECT_EQ(runDriverEntry(keeperEntries[3]), 41);
			EXPECT_EQ(guardEntries[3], keeperEntries[3]);
			EXPECT_EQ(runDriverEntry(guardEntries[1]), 44);
			EXPECT_EQ(guardEntries[0], nullptr);
			EXPECT_EQ(guardClass->GetTriggerEntries(), static_cast<const void*>(guardEntries));
			EXPECT_EQ(runDriverEntry(keeperClass->GetStaticTriggerAddress(2)), 72);
			ASSERT_EQ(section.GetStaticTriggers()[2].Size(), 1u);
			EXPECT_EQ(reinterpret_cast<const char*>(section.GetStaticTriggers()[2][0]), keeperClass->GetStaticTriggerAddress(2));

			// Methods and virtual-method lists: the chain first, then one address per slot; none for the abstract class.
			const char* guardStep = guardClass->GetMethods()[0].GetCallAddress(std::uint64_t(0)).GetAddress().GetBytecodeAddress();
			ASSERT_NE(guardStep, nullptr);
			const auto guardVirtuals = guardClass->GetVirtualMethods();
			ASSERT_EQ(guardVirtuals.Size(), 2u);
			EXPECT_EQ(guardVirtuals[0], reinterpret_cast<const char*>(guardClass->GetTypeInfo().Data()));
			EXPECT_EQ(guardVirtuals[1], guardStep);
			EXPECT_EQ(guardClass->GetVTable(), static_cast<const void*>(guardVirtuals.Data() + 1));
			EXPECT_EQ(keeperClass->GetVirtualMethods()[1], keeperClass->GetMethods()[0].GetCallAddress(std::uint64_t(0)).GetAddress().GetBytecodeAddress());
			EXPECT_EQ(drifterClass->GetVirtualMethods().Size(), 1u);
			EXPECT_TRUE(lonerClass->GetVirtualMethods().IsEmpty());
			EXPECT_FALSE(lonerClass->HasVTable());

			// Engine calls of [Invokable] methods run their generated code on a prepared script stack.
			g_interpreter.SetInformation(m_noLines, blockHandlers, m_noHandlers);
			std::array<std::int32_t, 16> fakeObject{};
			auto* object = reinterpret_cast<RuntimeInstanceObject*>(fakeObject.data());
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			const auto noResults = [](core::ConstVariableView, std::uint8_t) {};
			keeperClass->GetMethods()[0].CallDirect(object, 0.0f, sys::ArrayView<void* const, std::uint8_t>(), noResults);
			EXPECT_EQ(fakeObject[0], 31);
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			// A block with generated code gives invokable methods and triggers generated entries and no interpreted stand-in.
			const RuntimeCustomTrigger& ring = keeperClass->GetCustomTrigger(false)[0];
			EXPECT_NE(ring.GetGenericEntry(), nullptr);
			EXPECT_EQ(ring.GetGenericCallable(), nullptr);
			EXPECT_NE(keeperClass->GetMethods()[0].GetGenericEntry(), nullptr);
			EXPECT_EQ(keeperClass->GetMethods()[0].GetGenericCallable(), nullptr);
			EXPECT_FALSE(ring.CallDirect(object, 0.0f, sys::ArrayView<void* const, std::uint8_t>()));
			EXPECT_EQ(fakeObject[0], 51);
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			keeperClass->GetMethods()[0].CallDirect(object, 0.0f, sys::ArrayView<void* const, std::uint8_t>(), noResults);
			EXPECT_ANY_THROW(guardClass->GetMethods()[0].CallDirect(object, 0.0f, sys::ArrayView<void* const, std::uint8_t>(), noResults));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
			EXPECT_EQ(fakeObject[0], 31);
			const auto logged = log.Messages("EVENT");
			ASSERT_EQ(logged.size(), 3u);
			EXPECT_EQ(logged[2].rfind("Error: Exception while calling bind-method 'Step': DivisionByZeroException: Trying to divide 7 by 0.", 0), 0u)
				<< logged[2];
			g_interpreter.SetInformation(m_noLines, m_noHandlers, m_noHandlers);

			// Chains: {1, root}, {2, root, own}; a cast to the root accepts the derived class, not the other way round.
			const auto chain = [](const RuntimeInstance& instance) {
				const auto info = instance.GetTypeInfo();
				return std::vector<int>(info.begin(), info.end());
			};
			EXPECT_EQ(chain(*keeperClass), (std::vector<int>{1, 4}));
			EXPECT_EQ(chain(*guardClass), (std::vector<int>{2, 4, 9}));
			const auto* guardChain = reinterpret_cast<const std::uint8_t*>(guardVirtuals[0]);
			EXPECT_TRUE(RuntimeInstanceObject::IsChildOfImpl(keeperClass->GetTypeInfo().Data(), guardChain));
			EXPECT_FALSE(RuntimeInstanceObject::IsChildOfImpl(drifterClass->GetTypeInfo().Data(), guardChain));
			EXPECT_FALSE(RuntimeInstanceObject::IsChildOfImpl(guardChain, keeperClass->GetTypeInfo().Data()));

			section.ResizeStaticTriggers(0);
			linkRuns = 0;
		}
	}

	TEST_F(JitGenerationDriverTest, DamagedCodeIsRefused)
	{
		struct Case
		{
			const char* what;
			std::function<void(DriverClassCode&)> write;
			bool mapKey;
		};
		const Case cases[] = {
			{"a yield mark beyond the declared count",
				[](DriverClassCode& code)
				{
					code.Out().WriteUInt(0);
					code.Out().WriteUInt(0);
					code.Out().WriteBool(false);
					code.Out().WriteBool(false);
					code.Frame(u"Guard.Cleanup", 55, true);
				},
				false},
			{"code for a method variant the method lacks",
				[](DriverClassCode& code)
				{
					code.Out().WriteUInt(0);
					code.Out().WriteUInt(0);
					code.Out().WriteBool(false);
					code.Out().WriteBool(false);
					code.Frame(u"Guard.Cleanup", 55);
					code.Out().WriteByte(1);
					code.Out().WriteUInt64(1);
					code.Out().WriteUInt64(7);
					code.Entry(u"Guard.Step", 32);
				},
				true},
			{"a trigger past the unit's slots",
				[](DriverClassCode& code)
				{
					code.Out().WriteUInt(0);
					code.Out().WriteUInt(0);
					code.Out().WriteBool(false);
					code.Out().WriteBool(false);
					code.Frame(u"Guard.Cleanup", 55);
					code.Out().WriteByte(1);
					code.Out().WriteUInt64(0);
					code.Out().WriteByte(1);
					code.Out().WriteByte(4);
					code.Entry(u"Guard.Trigger4", 43);
				},
				false},
		};
		const auto keeperClass = Load(*keeper, nullptr, keeperRecord(), false, writeKeeperCode);

		// A frame that pops below its frame link is refused before anything compiles it.
		try
		{
			Load(*guard, keeperClass.get(), guardRecord(), false,
				[](DriverClassCode& code)
				{
					code.Out().WriteUInt(0);
					code.Out().WriteUInt(0);
					code.Out().WriteBool(false);
					code.Out().WriteBool(false);
					code.UnbalancedFrame(u"Guard.Cleanup");
					code.Out().WriteByte(1);
					code.Out().WriteUInt64(0);
					code.Out().WriteByte(0);
					code.Out().WriteByte(0);
				});
			ADD_FAILURE() << "an unbalanced frame was read";
		}
		catch (const EntryFrameRefused& error)
		{
			EXPECT_EQ(error.GetFrameName(), "Guard.Cleanup");
		}

		for (const Case& test : cases)
		{
			try
			{
				Load(*guard, keeperClass.get(), guardRecord(), false, test.write);
				ADD_FAILURE() << test.what << " was read";
			}
			catch (const std::out_of_range& error)
			{
				EXPECT_TRUE(test.mapKey) << test.what;
				EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
			}
			catch (const file::FileException&)
			{
				EXPECT_FALSE(test.mapKey) << test.what;
			}
		}
	}

	TEST_F(JitGenerationDriverTest, RelinkingReplacesTheSegmentAndABlockWithoutCodeGetsNone)
	{
		RuntimeBlock block(u"Game");
		std::vector<RuntimeInstance*> none;
		LinkClassesOnLink(block, none);

		// Nothing to compile: no segment, no handler range, the link callback still runs.
		generateJitCode(block, {}, {}, handlers);
		EXPECT_EQ(block.pJitSegment, nullptr);
		EXPECT_EQ(block.jitHandlerRange.first, nullptr);
		EXPECT_EQ(block.jitHandlerRange.second, nullptr);
		EXPECT_EQ(linkRuns, 1);

		// The block's own frames and the extra frames compile into one segment.
		BytecodeGenerator writer;
		writer.WritePushIntConst(5);
		writer.WriteStoreWord(TargetLocation(ThisLocation{0}));
		writer.WriteReturn();
		writer.Fixup(BytecodeFixupStream());
		IntermediateBytecode bytecode = std::move(writer).Generate();
		const IntermediateEntryFrame own(u"Own", std::move(bytecode.GetInstructions()), 0, EntryFrameType::Custom, false, EntryFrameCallType::None, false);
		const IntermediateEntryFrame extra(u"Extra");
		block.queryEntryFrames = [&own]() -> sys::Generator<const IntermediateEntryFrame*> { co_yield &own; };
		const IntermediateEntryFrame* const extras[] = {&extra};
		generateJitCode(block, {}, {extras, 1}, handlers);
		ASSERT_NE(block.pJitSegment, nullptr);
		EXPECT_EQ(linkRuns, 2);
		const IJitSegment* first = block.pJitSegment.get();
		const char* firstStart = first->GetCodeRange().first;
		// The shared resume stub's segment exists and precedes the block's.
		ASSERT_NE(impl::getSharedResumeEntry(), nullptr);
		EXPECT_LT(static_cast<const char*>(impl::getSharedResumeEntry()), firstStart);
		EXPECT_EQ(block.jitHandlerRange, first->GetHandlerRange());
		EXPECT_NE(block.jitHandlerRange.first, nullptr);

		// Relinking: a new segment behind the old one, which is gone with its handler range.
		generateJitCode(block, {}, {extras, 1}, handlers);
		ASSERT_NE(block.pJitSegment, nullptr);
		EXPECT_GT(block.pJitSegment->GetCodeRange().first, firstStart);
		EXPECT_EQ(block.jitHandlerRange, block.pJitSegment->GetHandlerRange());
		EXPECT_EQ(linkRuns, 3);

		// A second block linked next gets its own segment behind the first block's.
		RuntimeBlock scene(u"Scene_Driver");
		scene.queryEntryFrames = [&own]() -> sys::Generator<const IntermediateEntryFrame*> { co_yield &own; };
		generateJitCode(scene, {}, {}, handlers);
		ASSERT_NE(scene.pJitSegment, nullptr);
		EXPECT_GE(scene.pJitSegment->GetCodeRange().first, block.pJitSegment->GetCodeRange().second);
	}
}

namespace vl::event
{
	// The Caller class compiled into a block of its own, its handlers and stack-trace lines installed while it lives.
	class CallerBlockTest : public JitGenerationDriverTest
	{
	protected:
		void SetUp() override
		{
			JitGenerationDriverTest::SetUp();
			caller = &MakeClass(u"Caller", nullptr, u"Game", u"Scripts", core::SpecificType(12));
			caller->AddMethod(u"Mix", false, MethodType::Default);
			caller->AddMethod(u"Wait", false, MethodType::Default);
			caller->AddCustomTrigger(u"Ping", false, false);
			caller->AddCustomTrigger(u"Tick", false, false);
			callerClass = Load(*caller, nullptr, callerRecord(), false, writeCallerCode);
			callerClass->ComputeTypeInformation(6);
			caller->SetRuntime(*callerClass);
			m_classes = {callerClass.get()};
			LinkClassesOnLink(block, m_classes);
			const RuntimeInstance* const list[] = {callerClass.get()};
			const JitSourceAddresses sources = generateJitCode(block, {list, 1}, {}, blockHandlers);
			ASSERT_NE(block.pJitSegment, nullptr);

			// Stack-trace lines as a linked block records them.
			StackTraceAddressMapping addresses;
			for (const IntermediateEntryFrame* frame : callerClass->QueryEntryFrames())
				for (const sys::Pointer<BaseInstruction>& instruction : frame->GetInstructions())
					if (instruction->HasSourceMapping())
						if (const void* address = sources.Find(instruction.Get()))
							addresses.AddAddress(instruction.Get(), static_cast<const char*>(address));
			const auto [begin, end] = block.pJitSegment->GetCodeRange();
			StackTraceBlockRecorder recorder(lines, u"Game", begin, end);
			callerClass->ProduceSymbols(recorder, addresses);
			for (const void* codeEnd : sources.GetCodeEnds())
				lines.AddBlankLine(codeEnd);
			g_interpreter.SetInformation(lines, blockHandlers, m_noHandlers);
			sys::impl::setStackEntryResolver(&resolveStackTraceEntry, &lines);
		}

		void TearDown() override
		{
			sys::impl::setStackEntryResolver(nullptr, nullptr);
			g_interpreter.SetInformation(m_noLines, m_noHandlers, m_noHandlers);
			caller->ClearRuntime();
			JitGenerationDriverTest::TearDown();
		}

		Instance* caller = nullptr;
		std::unique_ptr<RuntimeInstance> callerClass;
		RuntimeBlock block{u"Game"};
		CleanupHandlerInformation blockHandlers;
		StackTraceInformation lines;

	private:
		std::vector<RuntimeInstance*> m_classes;
	};

	TEST_F(CallerBlockTest, EngineCodeCallsScriptMethodsAndTriggersWithNativeValues)
	{

		const RuntimeMethod& mix = callerClass->GetMethods()[0];
		const RuntimeMethod& wait = callerClass->GetMethods()[1];
		const RuntimeCustomTrigger& ping = callerClass->GetCustomTrigger(false)[0];
		ASSERT_NE(mix.GetGenericEntry(), nullptr);
		ASSERT_NE(wait.GetGenericEntry(), nullptr);
		ASSERT_NE(ping.GetGenericEntry(), nullptr);

		std::array<std::int32_t, 4> words{};
		auto* object = reinterpret_cast<RuntimeInstanceObject*>(words.data());
		const auto word = [&](std::size_t index) { return words[index]; };
		const auto floatWord = [&](std::size_t index) { float value; std::memcpy(&value, &words[index], 4); return value; };
		std::vector<std::pair<std::int32_t, int>> results;
		const auto collect = [&](core::ConstVariableView value, std::uint8_t index)
		{
			EXPECT_EQ(value.GetTypeId(), core::TypeId(core::VariableType::Int));
			results.emplace_back(*static_cast<const std::int32_t*>(value.GetData()), index);
		};
		Stack& primary = g_interpreter.GetPrimaryStack();
		char* const before = primary.GetPosition();

		// Pointer and view forms: the arguments in declaration order, the result through the callback.
		const std::int32_t a = 50;
		const float b = 2.5f;
		void* const pointers[] = {const_cast<std::int32_t*>(&a), const_cast<float*>(&b)};
		mix.CallDirect(object, 0.0f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		EXPECT_EQ(results, (std::vector<std::pair<std::int32_t, int>>{{43, 0}}));
		EXPECT_EQ(floatWord(1), 2.5f);
		EXPECT_EQ(primary.GetPosition(), before);
		const std::int32_t c = -3;
		const float d = 0.25f;
		const core::ConstVariableView views[] = {core::ConstVariableView(&c, core::TypeId(core::VariableType::Int)),
			core::ConstVariableView(&d, core::TypeId(core::VariableType::Float))};
		mix.CallDirect(object, 0.0f, sys::ArrayView<const core::ConstVariableView, std::uint8_t>(views, 2), collect);
		EXPECT_EQ(results.back(), (std::pair<std::int32_t, int>{-10, 0}));
		EXPECT_EQ(floatWord(1), 0.25f);
		EXPECT_EQ(primary.GetPosition(), before);

		// A stack too full for the call's frame (Mix takes 20 bytes, its script call 16 more): refused, the top where it was.
		for (const std::uint32_t room : {16u, 24u})
		{
			SCOPED_TRACE(room);
			primary.AddSpace(static_cast<std::uint32_t>(primary.GetPosition() - (primary.GetTop() - Stack::DEFAULT_SIZE)) - room);
			char* const full = primary.GetPosition();
			vl::test::LogCapture log;
			EXPECT_THROW(mix.CallDirect(object, 0.0f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect), RuntimeException);
			EXPECT_EQ(primary.GetPosition(), full);
			ASSERT_EQ(log.Messages("EVENT").size(), 1u);
			EXPECT_EQ(log.Messages("EVENT")[0].rfind("Error: Exception while calling bind-method 'Mix': Stackoverflow during execution of:", 0), 0u)
				<< log.Messages("EVENT")[0];
			primary.SetPosition(before);
		}
		EXPECT_EQ(results.size(), 2u);

		// A custom trigger started from engine code.
		EXPECT_FALSE(ping.CallDirect(object, 0.0f, sys::ArrayView<const core::ConstVariableView, std::uint8_t>(views, 2)));
		EXPECT_EQ(word(2), -3);
		EXPECT_EQ(floatWord(3), 0.25f);
		EXPECT_EQ(primary.GetPosition(), before);

		// A method that waits: started into the state, it answers once resumed; a method that does not wait completes at once.
		results.clear();
		YieldState state;
		wait.ExecuteDirect(state, object, 0.5f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		EXPECT_TRUE(results.empty());
		EXPECT_NE(state.pResume, nullptr);
		EXPECT_EQ(primary.GetPosition(), before);
		RuntimeMethod::ResumeDirect(state, 0.5f, collect);
		EXPECT_EQ(results, (std::vector<std::pair<std::int32_t, int>>{{100, 0}}));
		EXPECT_EQ(state.pResume, nullptr);
		mix.ExecuteDirect(state, object, 0.0f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		EXPECT_EQ(results.back(), (std::pair<std::int32_t, int>{43, 0}));
		EXPECT_EQ(state.pResume, nullptr);
		// Abandoned while it waits: the resume point's interrupt routine runs, nothing is delivered.
		results.clear();
		wait.ExecuteDirect(state, object, 0.5f, sys::ArrayView<void* const, std::uint8_t>(pointers, 2), collect);
		ASSERT_NE(state.pResume, nullptr);
		state.Clear();
		EXPECT_EQ(state.pResume, nullptr);
		EXPECT_EQ(word(0), 98);
		EXPECT_TRUE(results.empty());
		EXPECT_EQ(primary.GetPosition(), before);
	}

	TEST_F(CallerBlockTest, ATriggerErrorThroughAnIntegrationUnitIsLoggedOnceWithItsTrace)
	{
		int ownerData = 0;
		const core::Object owner{&ownerData, core::TypeId()};
		BaseIntegrationUnit unit;
		unit.SetInstance(*caller);
		unit.CreateObject(owner, game::SceneContext());
		ASSERT_TRUE(unit.IsInitialized());
		const RuntimeCustomTrigger* tick = unit.GetCustomTriggerRuntime(u"Tick");
		ASSERT_NE(tick, nullptr);
		char* const before = g_interpreter.GetPrimaryStack().GetPosition();

		// The trigger waits in its slot; the primary stack is left as it was.
		vl::test::LogCapture log;
		unit.FireCustom(*tick);
		EXPECT_TRUE(unit.IsCustomTriggerActive(*tick));
		EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		// Continued by the unit, it fails: one log line with the script frame that failed.
		EXPECT_TRUE(unit.Run(0.5f));
		EXPECT_FALSE(unit.IsCustomTriggerActive(*tick));
		const auto logged = log.Messages("EVENT");
		ASSERT_EQ(logged.size(), 1u);
		EXPECT_EQ(logged[0].rfind("Error: Exception while resuming entry for object '<UNKNOWN>': DivisionByZeroException: Trying to divide 1 by 0.", 0), 0u)
			<< logged[0];
		EXPECT_NE(logged[0].find("\nCaller.Tick TickNode(7) [JIT]"), std::string::npos) << logged[0];
		unit.Run(0.5f);
		EXPECT_EQ(log.Messages("EVENT").size(), 1u);
	}
}
