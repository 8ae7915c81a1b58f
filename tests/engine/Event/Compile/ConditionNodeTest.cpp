// The Condition node: its "Then" output exists only as a sequence, a known
// condition compiles only its branch, which branches are connected and
// whether they leave the frame decide whether "Then" follows, and the
// warnings of a condition without branches or with an unreachable "Then".

#include "../Model/EventModelTestSupport.h"
#include "CompilationContextTestSupport.h"

#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/SequenceCommandData.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/DynamicDeclaration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using ConditionLines = std::vector<std::string>;

		class ConditionModelEntry final : public RegistryEntry
		{
		public:
			ConditionModelEntry()
				: RegistryEntry(TargetType::Default,
					  Declaration(u"Condition", {}, conditionOutputs(), attributes(attribute(u"condition", BOOL)), {}), NO_WATCHED_SLOT, false)
			{
			}

			bool CanAdd(const UnitContext&) const override { return true; }
			void CheckIsValidAt(ValidityContext&) const override {}

		private:
			static Declaration::Outputs conditionOutputs()
			{
				Declaration::Outputs outputs;
				outputs.EmplaceBack(u"True", false);
				outputs.EmplaceBack(u"False", false);
				return outputs;
			}
			Declaration GenerateDeclaration() const override { return GetDeclaration(); }
			void OnCompile(CompilationContext&) const override {}
			sys::Pointer<BaseCommandData> OnCreateData() const override { return sys::Pointer<BaseCommandData>(new SequenceCommandData()); }
			void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const override
			{
				ConditionCallback::OnGenerateDynamicDeclaration(context, declaration);
			}
		};

		CallbackEntry conditionPushes(std::int32_t value)
		{
			return CallbackEntry([value](CompilationContext& context) { context.Generator().WritePushIntConst(value); });
		}

		// A Condition whose outputs lead to commands pushing 1 (True), 2
		// (False) and 3 (Then), or to commands leaving the frame; its
		// condition is a constant or read from another command's slot local.
		struct ConditionUnit
		{
			enum Branch
			{
				None,
				Pushes,
				Exits,
			};

			ConditionUnit(Branch onTrue, Branch onFalse, bool sequence, const bool* constant = nullptr)
			{
				data.m_isSequence = sequence;
				const RuntimeCommand& producer = unit.Add({}, {.entry = &none, .declaration = &produced});
				const LocalLocation flag = unit.state.AllocateLocal(BOOL, true);
				unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{BOOL, flag}, 0);
				std::vector<RuntimeInputTarget> outputs{Target(onTrue, pushes1), Target(onFalse, pushes2)};
				if (sequence)
					outputs.push_back({&unit.Add({}, {.entry = &pushes3}), 0});
				declaration = RuntimeDeclaration({queryAttribute(BOOL)}, {}, 1, static_cast<std::uint8_t>(outputs.size()));
				RuntimeCommand::Links links{.entry = &condition, .data = &data, .declaration = &declaration, .vOutputTargets = outputs};
				if (constant)
					links.vAttributeValues = {{constant, BOOL}};
				else
				{
					links.vAttributeValues = {{}};
					links.vReturnTargets = {{&producer, 0}};
				}
				command = &unit.Add({}, std::move(links));
			}

			RuntimeInputTarget Target(Branch branch, CallbackEntry& pushes)
			{
				if (branch == None)
					return {};
				return {&unit.Add({}, {.entry = branch == Exits ? &exits : &pushes}), 0};
			}

			ConditionLines Compile()
			{
				unit.state.CountVisit(*command);
				unit.Context(*command).CompileCommand(*command);
				return unit.Code();
			}

			ContextUnit unit;
			SequenceCommandData data;
			CallbackEntry condition{[](CompilationContext& context) { ConditionCallback::OnCompile(context); }};
			CallbackEntry none;
			CallbackEntry pushes1 = conditionPushes(1), pushes2 = conditionPushes(2), pushes3 = conditionPushes(3);
			CallbackEntry exits{[](CompilationContext& context) { context.ExitFrame(); }};
			const RuntimeDeclaration produced{{}, {queryReturn(BOOL)}, 1};
			RuntimeDeclaration declaration;
			RuntimeCommand* command = nullptr;
		};

		bool conditionWrote(const ConditionLines& code, const std::string& line) { return std::find(code.begin(), code.end(), line) != code.end(); }
	}

	TEST(ConditionNodeTest, ThenIsAddedOnlyAsASequence)
	{
		const sys::SharedPtr<ConditionModelEntry> entry(new ConditionModelEntry());
		for (const bool sequence : {false, true})
		{
			sys::Pointer<Command> command(new Command(*entry, entry->CreateData()));
			command->SetupDefault();
			static_cast<SequenceCommandData&>(command->GetData()).m_isSequence = sequence;
			update(*command);
			const auto outputs = command->GetCachedDeclaration().GetOutputs();
			ASSERT_EQ(outputs.Size(), sequence ? 3u : 2u);
			if (sequence)
			{
				EXPECT_EQ(outputs[2].GetName(), sys::WStringView(u"Then"));
			}
		}
		EXPECT_EQ(SequenceCommandData::GetStaticDeclaration().GetName(), sys::WStringView(u"SequenceData"));
		EXPECT_EQ(SequenceCommandData::GetStaticDeclaration().GetEntries()[0].GetName(), sys::WStringView(u"IsSequence"));
	}

	TEST(ConditionNodeTest, BranchesAndTheSequencePoint)
	{
		using B = ConditionUnit::Branch;
		const struct
		{
			const char* name;
			B onTrue;
			B onFalse;
			bool thenFollows;
		} cases[] = {
			{"only false, going on", B::None, B::Pushes, true},
			{"only false, leaving: the branch may be skipped", B::None, B::Exits, true},
			{"only true, going on", B::Pushes, B::None, true},
			{"only true, leaving: the false path still reaches Then", B::Exits, B::None, true},
			{"both going on", B::Pushes, B::Pushes, true},
			{"true leaves, false goes on", B::Exits, B::Pushes, true},
			{"false leaves, true goes on", B::Pushes, B::Exits, true},
			{"both leave", B::Exits, B::Exits, false},
			{"neither", B::None, B::None, true},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ConditionUnit condition(c.onTrue, c.onFalse, true);
			const ConditionLines code = condition.Compile();
			EXPECT_EQ(conditionWrote(code, "PushIntConst 3"), c.thenFollows);
			EXPECT_EQ(conditionWrote(code, "LoadByte %rbp-1"), c.onTrue != B::None || c.onFalse != B::None) << "the check only with a branch";
		}

		ConditionUnit both(ConditionUnit::Pushes, ConditionUnit::Pushes, true);
		EXPECT_EQ(both.Compile(), (ConditionLines{"LoadByte %rbp-1", "JumpIfNot .L0", "PushIntConst 1", "Jump .L1", ".L0:", "PushIntConst 2", ".L1:",
									  "PushIntConst 3"}));
	}

	TEST(ConditionNodeTest, AKnownConditionCompilesOnlyItsBranch)
	{
		for (const bool value : {true, false})
		{
			ConditionUnit condition(ConditionUnit::Pushes, ConditionUnit::Pushes, false, &value);
			EXPECT_EQ(condition.Compile(), (ConditionLines{value ? "PushIntConst 1" : "PushIntConst 2"})) << value;
		}
	}

	TEST(ConditionNodeTest, WarningsOfMissingBranchesAndAnUnreachableThen)
	{
		using B = ConditionUnit::Branch;
		const struct
		{
			const char* name;
			B onTrue;
			B onFalse;
			bool sequence;
			const char16_t* number;
			const char16_t* text;
		} cases[] = {
			{"no branch", B::None, B::None, true, u"W0008", u"Condition has no code associated with eigther 'true' or 'false' branch."},
			{"both leave before Then", B::Exits, B::Exits, true, u"W0004",
				u"Sequence-point post-condition is unreachable, as both true/false branches exit the current frame."},
			{"both leave, no sequence", B::Exits, B::Exits, false, nullptr, nullptr},
			{"only true leaves", B::Exits, B::Pushes, true, nullptr, nullptr},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ConditionUnit condition(c.onTrue, c.onFalse, c.sequence);
			std::vector<CompilerMessage> received;
			condition.unit.unitRecord.messages.SetCallback(&received,
				[](void* user, const CompilerMessage& message) { static_cast<std::vector<CompilerMessage>*>(user)->push_back(message); });
			condition.unit.unitRecord.mAnalysis[condition.command].vOutputStates = {
				std::uint16_t(c.onTrue == B::Exits ? 2 : 0), std::uint16_t(c.onFalse == B::Exits ? 2 : 0), 0};
			const impl::BaseCommandState state;
			CompilationErrorContext context(*condition.command, condition.unit.unitRecord, state);
			ConditionCallback::OnCheckCustomCompileErrors(context);
			ASSERT_EQ(received.size(), c.text ? 1u : 0u);
			if (!c.text)
				continue;
			EXPECT_NE(std::u16string(received[0].GetText().Data(), received[0].GetText().Size()).find(c.text), std::u16string::npos);
			EXPECT_EQ(formatMessageNumber(received[0]), c.number);
		}
	}
}
