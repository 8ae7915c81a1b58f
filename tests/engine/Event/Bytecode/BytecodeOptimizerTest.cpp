// The optimizer's rewrites as lists before and after, its statistics and
// notifications, and programs that compute the same before and after it
// (run by a small model of the instructions' effects on stack and frame).

#include "InstructionTestSupport.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeOptimizer.h"
#include "engine/Event/Compile/LocalVariableLifetimeRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		// An instruction list under construction with labels named by letters.
		struct OptimizerProgram
		{
			// Labels not placed yet; a placement owns its label.
			std::map<char, sys::Pointer<Label>> unplaced;
			std::map<char, Label*> labels;
			std::map<const Label*, char> names;
			InstructionList list;

			const Label& L(char name)
			{
				if (!labels.count(name))
				{
					unplaced[name] = sys::Pointer<Label>(new Label());
					labels[name] = unplaced[name].Get();
					names[labels[name]] = name;
				}
				return *labels[name];
			}
			OptimizerProgram& Place(char name, bool keep = false)
			{
				L(name);
				labels[name]->keep = keep ? 1 : 0;
				list.PushBack(impl::makeInstruction<PlaceLabelInstruction>(std::move(unplaced[name])));
				return *this;
			}
			template <class T, class... Args>
			OptimizerProgram& Add(Args&&... args)
			{
				list.PushBack(impl::makeInstruction<T>(std::forward<Args>(args)...));
				return *this;
			}

			// One line per instruction: its listing with single spaces, labels by letter.
			std::string Summary() const
			{
				std::string text;
				for (const auto& instruction : list)
				{
					if (!text.empty())
						text += "; ";
					const auto description = makeOperationDescription(*instruction);
					if (const Label* placed = description->GetLabel())
					{
						text += std::string(1, names.at(placed)) + ":";
						continue;
					}
					BytecodeFormatStream listing;
					instruction->Format(listing);
					std::string listed = listing.Format();
					// Constants are listed in a section of their own.
					listed = listed.substr(0, listed.find("CData:"));
					std::istringstream words(listed);
					std::string word, line;
					while (words >> word)
						line += (line.empty() ? "" : " ") + word;
					if (const auto* jump = dynamic_cast<const SingleJumpActionOperation*>(description->action.Get()))
						line = line.substr(0, line.find(' ')) + " " + names.at(jump->label);
					text += line;
				}
				return text;
			}
		};

		LocalLocation optimizerLocal(std::int32_t offset, std::uint16_t index) { return LocalLocation(offset, index, LocalLocation::FIXED); }

		// Locals: 0 an int at 4, 1 an int at 8, 2 a float at 12.
		LocalVariableLifetimeRecord optimizerLocals()
		{
			LocalVariableLifetimeRecord record;
			record.vDeclarations.PushBack(LocalDeclaration{optimizerLocal(4, 0), LocalVariableType(core::TypeId(core::VariableType::Int))});
			record.vDeclarations.PushBack(LocalDeclaration{optimizerLocal(8, 1), LocalVariableType(core::TypeId(core::VariableType::Int))});
			record.vDeclarations.PushBack(LocalDeclaration{optimizerLocal(12, 2), LocalVariableType(core::TypeId(core::VariableType::Float))});
			return record;
		}

		void optimizeProgram(OptimizerProgram& program, const LocalVariableLifetimeRecord& locals, OptimizerStats* stats = nullptr,
							 BytecodeOptimizer::Notify notify = {})
		{
			BytecodeOptimizer optimizer(program.list, u"Test.Frame", locals, stats, notify);
			optimizer.Run();
		}

		TargetLocation optimizerSlot(std::int32_t offset, std::uint16_t index) { return TargetLocation(optimizerLocal(offset, index)); }
		TargetVariableLocation optimizerVariable(std::int32_t offset, std::uint16_t index) { return TargetVariableLocation(optimizerLocal(offset, index)); }
	}

	TEST(BytecodeOptimizer, RewritesAsListsBeforeAndAfter)
	{
		const vl::test::TestSymbols symbols;
		const auto& native = symbols.native;
		struct Case
		{
			const char* what;
			std::function<void(OptimizerProgram&)> build;
			const char* before;
			const char* after;
		};
		const std::vector<Case> cases = {
			{"jump to the label right after it",
			 [](OptimizerProgram& p) { p.Add<JumpInstruction>(p.L('A')).Place('A').Add<ReturnInstruction>(); }, "Jump A; A:; Return", "Return"},
			{"conditional jump to the next label pops its condition",
			 [](OptimizerProgram& p) { p.Add<JumpIfInstruction>(p.L('A')).Place('A').Add<ReturnInstruction>(); }, "JumpIf A; A:; Return", "Pop 4; Return"},
			{"unreachable code after a jump goes, kept labels included",
			 [](OptimizerProgram& p)
			 {
				 p.Place('L').Add<LoadDtInstruction>().Add<JumpIfInstruction>(p.L('L')).Add<JumpInstruction>(p.L('E'));
				 p.Add<PushIntConstInstruction>(1).Place('K', true).Add<PopInstruction>(4u).Place('E').Add<ReturnInstruction>();
			 },
			 "L:; LoadDt; JumpIf L; Jump E; PushIntConst 1; K:; Pop 4; E:; Return", "L:; LoadDt; JumpIf L; Return"},
			{"unused labels go unless kept", [](OptimizerProgram& p) { p.Place('U').Place('K', true).Add<ReturnInstruction>(); }, "U:; K:; Return",
			 "K:; Return"},
			{"int constants fold as deeper minus top",
			 [](OptimizerProgram& p) { p.Add<PushIntConstInstruction>(7).Add<PushIntConstInstruction>(2).Add<SubIntInstruction>().Add<ReturnInstruction>(); },
			 "PushIntConst 7; PushIntConst 2; SubInt; Return", "PushIntConst 5; Return"},
			{"remainder and a byte operand",
			 [](OptimizerProgram& p)
			 {
				 p.Add<PushByteConstInstruction>(std::uint8_t{200}).Add<PushIntConstInstruction>(7).Add<ModIntInstruction>().Add<ReturnInstruction>();
			 },
			 "PushByteConst 200; PushIntConst 7; ModInt; Return", "PushIntConst 4; Return"},
			{"float constants fold",
			 [](OptimizerProgram& p)
			 { p.Add<PushFloatConstInstruction>(7.5f).Add<PushFloatConstInstruction>(2.0f).Add<DivFloatInstruction>().Add<ReturnInstruction>(); },
			 "PushFloatConst 7.5; PushFloatConst 2.0; DivFloat; Return", "PushFloatConst 3.75; Return"},
			{"division by zero stays for the running code to report",
			 [](OptimizerProgram& p) { p.Add<PushIntConstInstruction>(7).Add<PushIntConstInstruction>(0).Add<DivIntInstruction>().Add<ReturnInstruction>(); },
			 "PushIntConst 7; PushIntConst 0; DivInt; Return", "PushIntConst 7; PushIntConst 0; DivInt; Return"},
			{"the most negative int divided by -1 stays",
			 [](OptimizerProgram& p)
			 {
				 p.Add<PushIntConstInstruction>(INT32_MIN).Add<PushIntConstInstruction>(-1).Add<ModIntInstruction>().Add<ReturnInstruction>();
			 },
			 "PushIntConst -2147483648; PushIntConst -1; ModInt; Return", "PushIntConst -2147483648; PushIntConst -1; ModInt; Return"},
			{"float arithmetic on int constants stays",
			 [](OptimizerProgram& p) { p.Add<PushIntConstInstruction>(1).Add<PushIntConstInstruction>(2).Add<AddFloatInstruction>().Add<ReturnInstruction>(); },
			 "PushIntConst 1; PushIntConst 2; AddFloat; Return", "PushIntConst 1; PushIntConst 2; AddFloat; Return"},
			{"InitWord 8 then 4 merge",
			 [](OptimizerProgram& p)
			 { p.Add<InitWordInstruction>(optimizerVariable(8, 1)).Add<InitWordInstruction>(optimizerVariable(4, 0)).Add<ReturnInstruction>(); },
			 "InitWord %rbp-8; InitWord %rbp-4; Return", "InitDword %rbp-8; Return"},
			{"InitWord 4 then 8 merge",
			 [](OptimizerProgram& p)
			 { p.Add<InitWordInstruction>(optimizerVariable(4, 0)).Add<InitWordInstruction>(optimizerVariable(8, 1)).Add<ReturnInstruction>(); },
			 "InitWord %rbp-4; InitWord %rbp-8; Return", "InitDword %rbp-8; Return"},
			{"two adjacent InitByte stay",
			 [](OptimizerProgram& p)
			 { p.Add<InitByteInstruction>(optimizerVariable(8, 1)).Add<InitByteInstruction>(optimizerVariable(7, 1)).Add<ReturnInstruction>(); },
			 "InitByte %rbp-8; InitByte %rbp-7; Return", "InitByte %rbp-8; InitByte %rbp-7; Return"},
			{"a string Init is no zero word",
			 [](OptimizerProgram& p)
			 { p.Add<InitStringInstruction>(optimizerVariable(40, 9)).Add<InitDwordInstruction>(optimizerVariable(32, 9)).Add<ReturnInstruction>(); },
			 "InitString %rbp-40; InitDword %rbp-32; Return", "InitString %rbp-40; InitDword %rbp-32; Return"},
			{"a store never read becomes a pop",
			 [&](OptimizerProgram& p) { p.Add<CallNativeInstruction>(native).Add<StoreWordInstruction>(optimizerSlot(8, 1)).Add<ReturnInstruction>(); },
			 "CallNative InstrNative; StoreWord %rbp-8; Return", "CallNative InstrNative; Pop 4; Return"},
			{"a store and its only load go together",
			 [&](OptimizerProgram& p)
			 {
				 p.Add<CallNativeInstruction>(native).Add<StoreWordInstruction>(optimizerSlot(8, 1)).Add<LoadWordInstruction>(optimizerSlot(8, 1));
				 p.Add<CallNativeInstruction>(native);
			 },
			 "CallNative InstrNative; StoreWord %rbp-8; LoadWord %rbp-8; CallNative InstrNative", "CallNative InstrNative; CallNative InstrNative"},
			{"false constant before JumpIf",
			 [&](OptimizerProgram& p)
			 {
				 p.Add<PushByteConstInstruction>(std::uint8_t{0}).Add<JumpIfInstruction>(p.L('A')).Add<CallNativeInstruction>(native);
				 p.Place('A').Add<ReturnInstruction>();
			 },
			 "PushByteConst 0; JumpIf A; CallNative InstrNative; A:; Return", "CallNative InstrNative; Return"},
			{"true constant before JumpIf",
			 [&](OptimizerProgram& p)
			 {
				 p.Place('A').Add<CallNativeInstruction>(native).Add<PushByteConstInstruction>(std::uint8_t{1}).Add<JumpIfInstruction>(p.L('A'));
				 p.Add<ReturnInstruction>();
			 },
			 "A:; CallNative InstrNative; PushByteConst 1; JumpIf A; Return", "A:; CallNative InstrNative; Jump A"},
			{"a taken conditional yield stays",
			 [&](OptimizerProgram& p)
			 { p.Place('A').Add<PushByteConstInstruction>(std::uint8_t{1}).Add<YieldIfInstruction>(p.L('A')).Add<ReturnInstruction>(); },
			 "A:; PushByteConst 1; YieldIf A; Return", "A:; PushByteConst 1; YieldIf A; Return"},
			{"a swap at index 0 stays", [](OptimizerProgram& p) { p.Add<SwapWordInstruction>().Add<ReturnInstruction>(); }, "SwapWord; Return",
			 "SwapWord; Return"},
			{"a swap at index 1 stays", [](OptimizerProgram& p) { p.Add<PushIntConstInstruction>(1).Add<SwapWordInstruction>().Add<ReturnInstruction>(); },
			 "PushIntConst 1; SwapWord; Return", "PushIntConst 1; SwapWord; Return"},
			{"a swap of two plain values exchanges them",
			 [](OptimizerProgram& p) { p.Add<LoadDtInstruction>().Add<PushIntConstInstruction>(1).Add<SwapWordInstruction>().Add<ReturnInstruction>(); },
			 "LoadDt; PushIntConst 1; SwapWord; Return", "PushIntConst 1; LoadDt; Return"},
			{"a swap undone at once",
			 [&](OptimizerProgram& p) { p.Add<CallNativeInstruction>(native).Add<SwapWordInstruction>().Add<SwapWordInstruction>(); },
			 "CallNative InstrNative; SwapWord; SwapWord", "CallNative InstrNative"},
			{"stack traffic cancels",
			 [&](OptimizerProgram& p)
			 {
				 p.Add<CallNativeInstruction>(native).Add<LoadDtInstruction>().Add<PopInstruction>(8u).Add<AddSpaceInstruction>(8u);
				 p.Add<AddSpaceInstruction>(4u).Add<PopInstruction>(4u);
			 },
			 "CallNative InstrNative; LoadDt; Pop 8; AddSpace 8; AddSpace 4; Pop 4", "CallNative InstrNative; AddSpace 4"},
			{"part of a value popped stays",
			 [&](OptimizerProgram& p) { p.Add<PushDwordConstInstruction>(std::uint64_t{9}).Add<PopInstruction>(4u).Add<CallNativeInstruction>(native); },
			 "PushDwordConst 9; Pop 4; CallNative InstrNative", "PushDwordConst 9; Pop 4; CallNative InstrNative"},
			{"a read through a fresh reference is a load",
			 [&](OptimizerProgram& p)
			 {
				 p.Add<LoadAsRefInstruction>(optimizerSlot(16, 7)).Add<LoadWordInstruction>(TargetLocation(IndirectLocation{0}));
				 p.Add<LoadAsRefInstruction>(TargetLocation(ThisLocation{8})).Add<LoadDwordInstruction>(TargetLocation(IndirectLocation{4}));
				 p.Add<LoadAsRefInstruction>(optimizerSlot(20, 7)).Add<IncrementIntInstruction>().Add<CallNativeInstruction>(native);
			 },
			 "LoadAsRef %rbp-16; LoadWord (%rsp)+0; LoadAsRef (%exc)+8; LoadDword (%rsp)+4; LoadAsRef %rbp-20; IncrementInt; CallNative InstrNative",
			 "LoadWord %rbp-16; LoadDword (%exc)+12; IncrementLocalInt %rbp-20; CallNative InstrNative"},
			{"an element read keeps the element's stride",
			 [&](OptimizerProgram& p)
			 {
				 p.Add<LoadArrayAsRefInstruction>(std::uint8_t{4}).Add<ReadWordInstruction>();
				 p.Add<LoadArrayAsRefInstruction>(std::uint8_t{12}).Add<LoadWordInstruction>(TargetLocation(IndirectLocation{0}));
				 p.Add<CallNativeInstruction>(native);
			 },
			 "LoadArrayAsRef 4; ReadWord; LoadArrayAsRef 12; LoadWord (%rsp)+0; CallNative InstrNative",
			 "LoadArrayWord; LoadArrayAsRef 12; ReadWord; CallNative InstrNative"},
			{"inverted conditions",
			 [&](OptimizerProgram& p)
			 {
				 p.Place('A').Add<CallNativeInstruction>(native).Add<InvertBoolInstruction>().Add<JumpIfInstruction>(p.L('A'));
				 p.Add<PushByteConstInstruction>(std::uint8_t{1}).Add<InvertBoolInstruction>().Add<CallNativeInstruction>(native);
			 },
			 "A:; CallNative InstrNative; InvertBool; JumpIf A; PushByteConst 1; InvertBool; CallNative InstrNative",
			 "A:; CallNative InstrNative; JumpIfNot A; PushByteConst 0; CallNative InstrNative"},
			{"a default stored into a fresh variable is an Init",
			 [&](OptimizerProgram& p)
			 {
				 p.Add<PushStringValueInstruction>(StringCDataEntry(u"")).Add<StoreStringInstruction>(TargetLocation(ThisLocation{16}), true);
				 p.Add<PushStringValueInstruction>(StringCDataEntry(u"")).Add<StoreStringInstruction>(TargetLocation(ThisLocation{48}), false);
				 p.Add<CallNativeInstruction>(native);
			 },
			 "PushString .CSTRING0; StoreString (%exc)+16[INIT]; PushString .CSTRING0; StoreString (%exc)+48; CallNative InstrNative",
			 "InitString (%exc)+16; PushString .CSTRING0; StoreString (%exc)+48; CallNative InstrNative"},
			{"a known local value is loaded as a constant",
			 [&](OptimizerProgram& p)
			 {
				 p.Add<InitWordInstruction>(optimizerVariable(12, 2)).Add<LoadWordInstruction>(optimizerSlot(12, 2)).Add<CallNativeInstruction>(native);
				 p.Add<PushIntConstInstruction>(3).Add<StoreWordInstruction>(optimizerSlot(4, 0)).Add<LoadWordInstruction>(optimizerSlot(4, 0));
				 p.Add<LoadWordInstruction>(optimizerSlot(4, 0)).Add<CallNativeInstruction>(native);
			 },
			 "InitWord %rbp-12; LoadWord %rbp-12; CallNative InstrNative; PushIntConst 3; StoreWord %rbp-4; LoadWord %rbp-4; LoadWord %rbp-4; CallNative InstrNative",
			 "InitWord %rbp-12; PushFloatConst 0.0; CallNative InstrNative; PushIntConst 3; PushIntConst 3; CallNative InstrNative"},
			{"an Init followed by the destruction of its local",
			 [&](OptimizerProgram& p) { p.Add<InitStringInstruction>(optimizerVariable(40, 9)).Add<DestroyStringInstruction>(optimizerVariable(40, 9)).Add<ReturnInstruction>(); },
			 "InitString %rbp-40; DestroyString %rbp-40; Return", "Return"},
			{"a frame set and restored at once", [](OptimizerProgram& p) { p.Add<SetFrameInstruction>().Add<RestoreFrameInstruction>().Add<ReturnInstruction>(); },
			 "SetFrame; RestoreFrame; Return", "Return"},
			{"a multiplex whose branches end at once",
			 [](OptimizerProgram& p)
			 {
				 p.Add<BeginMultiplexInstruction>(optimizerLocal(96, 9), p.L('X'), JumpTableCDataEntry({&p.L('A'), &p.L('B')}));
				 p.Place('A').Add<EndMultiplexInstruction>().Place('B').Add<EndMultiplexInstruction>().Place('X').Add<ReturnInstruction>();
			 },
			 "BeginMultiplex %rbp-96, .L0, .JTABLE0; A:; EndMultiplex; B:; EndMultiplex; X:; Return", "Return"},
		};
		const LocalVariableLifetimeRecord locals = optimizerLocals();
		for (const Case& c : cases)
		{
			OptimizerProgram program;
			c.build(program);
			EXPECT_EQ(program.Summary(), c.before) << c.what;
			EXPECT_NO_THROW(optimizeProgram(program, locals)) << c.what;
			EXPECT_EQ(program.Summary(), c.after) << c.what;
		}
	}

	TEST(BytecodeOptimizer, StatisticsAndNotifications)
	{
		OptimizerStats stats;
		stats.seconds = -1.0f;
		OptimizerProgram empty;
		optimizeProgram(empty, optimizerLocals(), &stats);
		EXPECT_EQ(stats.instructionCount, 0);
		EXPECT_EQ(stats.seconds, -1.0f);

		OptimizerProgram program;
		program.Add<PushIntConstInstruction>(7).Add<PushIntConstInstruction>(2).Add<SubIntInstruction>().Add<ReturnInstruction>();
		InstructionSourceList sources;
		sources.PushBack(InstructionCommandSourceMapping{u"Node", 5, 0});
		program.list[0]->SetSource(sources);
		stats.instructionCount = 10;
		std::vector<std::string> calls;
		const auto notify = [&](const BaseInstruction& old, BaseInstruction* other)
		{
			const auto name = [](const BaseInstruction* instruction)
			{ return instruction ? std::string(static_cast<const OpcodeInstruction*>(instruction)->GetDisplayName()) : std::string("none"); };
			calls.push_back(name(&old) + ">" + name(other));
		};
		optimizeProgram(program, optimizerLocals(), &stats, notify);
		EXPECT_EQ(program.Summary(), "PushIntConst 5; Return");
		EXPECT_EQ(stats.instructionCount, 14);
		EXPECT_EQ(stats.removedCount, 2);
		EXPECT_EQ(stats.replacedCount, 1);
		EXPECT_EQ(stats.swappedCount, 0);
		EXPECT_GE(stats.seconds, 0.0f);
		EXPECT_EQ(calls, (std::vector<std::string>{"SubInt>Return", "PushIntConst>Return", "PushIntConst>PushIntConst"}));
		// The replacement keeps the sources of what it replaced.
		EXPECT_EQ(program.list[0]->GetSource().Size(), 1u);
		EXPECT_EQ(program.list[0]->GetSerialKind(), 2);
	}

	TEST(BytecodeOptimizer, JumpToALabelPlacedNowhereFails)
	{
		OptimizerProgram program;
		program.Add<JumpInstruction>(program.L('Z')).Add<ReturnInstruction>();
		EXPECT_THROW(optimizeProgram(program, optimizerLocals()), std::out_of_range);
	}

	TEST(BytecodeOptimizer, GeneratorRunsTheOptimizer)
	{
		BytecodeGenerator generator;
		generator.WritePushIntConst(6);
		generator.WritePushIntConst(7);
		generator.WriteMulInt();
		generator.WriteReturn();
		LocalVariableLifetimeRecord locals;
		OptimizerStats stats;
		generator.Optimize(u"Test.Generated", locals, &stats, {});
		ASSERT_EQ(generator.GetInstructions().Size(), 2u);
		EXPECT_EQ(static_cast<const PushIntConstInstruction&>(*generator.GetInstructions()[0]).GetValue(), 42);
		EXPECT_EQ(stats.instructionCount, 4);
	}
}
