// The getter and setter nodes of a script variable compiled through their
// entries and run as generated code: the variable is word 4 of the object
// the program runs on. Setters in each unapply mode: what the nodes on
// output 0 see, what "done" sees, and what the variable holds at the end.

#include "tests/engine/Event/Compile/CompilationContextTestSupport.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Model/VariableEntries.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/VariableBindEntry.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeVariable.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Game/SceneContext.h"
#include "tests/engine/Event/Runtime/LinkedRecordTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		const core::TypeId variableProgramInt(core::VariableType::Int);
		constexpr std::uint32_t VARIABLE_PROGRAM_OFFSET = 16;

		// Word 0: the variable as the nodes on output 0 see it; word 5: as "done" sees it.
		CallbackEntry variableProgramCopy(std::uint32_t word)
		{
			return CallbackEntry([word](CompilationContext& context)
			{
				context.Generator().WriteLoadWord(JitTestObject::Self(VARIABLE_PROGRAM_OFFSET));
				context.Generator().WriteStoreWord(JitTestObject::Self(word * 4));
			});
		}

		// Word 0 or 5: the other object's variable, reached through the context pointer.
		CallbackEntry variableProgramCopyOther(std::uint32_t word)
		{
			return CallbackEntry([word](CompilationContext& context)
			{
				context.WriteLoadContext();
				context.Generator().WriteLoadWord(TargetLocation(IndirectLocation{VARIABLE_PROGRAM_OFFSET}));
				context.Generator().WriteStoreWord(JitTestObject::Self(word * 4));
			});
		}

		// Word 0 or 5: the static variable as the nodes see it in its section.
		CallbackEntry variableProgramCopyStatic(std::uint32_t word, const StaticVariableOffset& symbol)
		{
			return CallbackEntry([word, &symbol](CompilationContext& context)
			{
				context.Generator().WriteLoadWord(TargetLocation(StaticLocation{&symbol, 0}));
				context.Generator().WriteStoreWord(JitTestObject::Self(word * 4));
			});
		}

		struct VariableProgramRun
		{
			std::uint32_t inScope = 0;
			std::uint32_t done = 0;
			std::uint32_t variable = 0;
		};

		// The section of the static variable's class: its first word lies right behind the section object.
		constexpr std::uint32_t VARIABLE_PROGRAM_SECTION = 6;
		constexpr std::uint32_t VARIABLE_PROGRAM_STATIC_OFFSET = 64;

		class VariableEntriesProgramTest : public ClassWorld
		{
		protected:
			void SetUp() override
			{
				Instance& hero = MakeClass(u"Hero");
				sys::Pointer<Variable> health(new Variable(u"Health", variableProgramInt, Visibility::Public, hero));
				m_pHealth = &hero.AddVariable(std::move(health));
				m_pHealth->SetRuntime(&m_record);
				m_pScope = &hero;
			}

			void TearDown() override
			{
				if (m_pVault)
				{
					g_interpreter.RemoveStaticSection(VARIABLE_PROGRAM_SECTION);
					m_pSection = nullptr;
					m_pVault->ClearRuntime();
					m_pVaultRuntime.reset();
				}
				ClassWorld::TearDown();
			}

			const RegistryEntry& Entry(sys::WStringView name) const { return *Registry::GetEntry(m_pScope->GetFullScope(), name); }

			// A class Vault with the static Int Gold, its record read through the
			// class reader (which registers the variable's symbol), and a live
			// section for it in the interpreter's table; returns the symbol.
			const StaticVariableOffset& LinkVault()
			{
				m_pVault = &MakeClass(u"Vault");
				addNewVariable(*m_pVault, sys::Pointer<Variable>(new Variable(u"Gold", variableProgramInt, Visibility::Public, *m_pVault)), false,
					true, false);
				const vl::test::LinkedClassSpec spec{.characters = u"VaultGold", .nameLength = 5, .typeName = u"Vault", .assetUID = 0x5A,
					.values = {0}, .statics = {{.nameLength = 4, .nameStart = 5, .offset = VARIABLE_PROGRAM_STATIC_OFFSET, .symbol = u"Gold"}}};
				m_vaultBytes = vl::test::writtenLinkedRecord(false, [&](file::OutFileStream& out)
					{ vl::test::writeLinkedClass(out, spec, [](file::OutFileStream&, std::uint32_t) {}); });
				file::InFileStream stream(m_vaultBytes, false);
				m_pVaultRuntime = std::make_unique<RuntimeInstance>(*m_pVault, nullptr, m_section.GetID(), stream);
				m_pVault->SetRuntime(*m_pVaultRuntime);
				Registry::OnRuntimeDataCreated();
				m_section.m_staticMemorySize = 4;
				m_pSection = StaticSectionObject::CreateSection(m_section, m_sceneContext);
				if (g_interpreter.GetStaticSections().Size() <= VARIABLE_PROGRAM_SECTION)
					g_interpreter.ResizeStaticSections(VARIABLE_PROGRAM_SECTION + 1);
				g_interpreter.SetStaticSection(*m_pSection);
				const StaticVariableOffset* symbol = m_pVaultRuntime->GetStaticVariables()[0].GetStaticOffset();
				if (!symbol)
					throw std::logic_error("the class reader registered no symbol");
				return *symbol;
			}

			const RegistryEntry& VaultEntry(sys::WStringView name) const { return *Registry::GetEntry(m_pVault->GetFullScope(), name); }

			std::int32_t SectionWord() const
			{
				std::int32_t value;
				std::memcpy(&value, m_pSection->GetMemory(), 4);
				return value;
			}

			// The command compiled in a frame of its locals and run on an object whose variable holds 41.
			VariableProgramRun Run(ContextUnit& unit, const RuntimeCommand& command)
			{
				std::uint32_t& space = unit.generator.WriteAddSpacePlaceholder();
				unit.Context(command).CompileCommand(command);
				unit.generator.PlaceLabelIf(std::move(unit.state.GetExitLabel()));
				space = unit.state.AlignFrameSize(0);
				unit.generator.WritePop(static_cast<std::uint8_t>(space));
				unit.generator.WriteReturn();
				JitProgram program;
				const IntermediateEntryFrame& frame = program.Add(u"VariableProgram", unit.generator);
				program.Compile();
				JitTestObject object;
				object.fill(0);
				m_other.fill(0);
				const std::int32_t initial = 41;
				std::memcpy(object.data() + VARIABLE_PROGRAM_OFFSET, &initial, 4);
				std::memcpy(m_other.data() + VARIABLE_PROGRAM_OFFSET, &m_otherInitial, 4);
				// The object's context pointer addresses the other object.
				std::uint8_t* const other = m_other.data();
				std::memcpy(object.data() + 8, &other, 8);
				if (m_pSection)
				{
					const std::int32_t staticInitial = 63;
					std::memcpy(m_pSection->GetMemory(), &staticInitial, 4);
				}
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				EXPECT_EQ(object.Start(program.Entry(frame)), "");
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				return {object.Word(0), object.Word(5), object.Word(VARIABLE_PROGRAM_OFFSET / 4)};
			}

			JitTestObject m_other;
			std::int32_t m_otherInitial = 52;
			RuntimeInstanceVariable m_record{core::Variable::FromValue(std::int32_t(0)), VARIABLE_PROGRAM_OFFSET};
			Variable* m_pHealth = nullptr;
			Instance* m_pScope = nullptr;
			Instance* m_pVault = nullptr;
			std::string m_vaultBytes;
			std::unique_ptr<RuntimeInstance> m_pVaultRuntime;
			StaticSectionData m_section{VARIABLE_PROGRAM_SECTION, u"Game"};
			game::SceneContext m_sceneContext;
			StaticSectionObject::Pointer m_pSection;
		};
	}

	TEST_F(VariableEntriesProgramTest, TheGetterPushesTheMemberOfTheCurrentObject)
	{
		ContextUnit unit;
		const RuntimeDeclaration declaration({}, {queryReturn(variableProgramInt)}, 0, 0);
		CallbackEntry reader([](CompilationContext& context) { context.Generator().WriteStoreWord(JitTestObject::Self(0)); });
		RuntimeCommand& getter = unit.Add({}, {.entry = &Entry(u"GetHealth"), .declaration = &declaration}, true);
		RuntimeCommand& entry = unit.Add({}, {.entry = &reader});
		reader.compile = [&](CompilationContext& context)
		{
			context.CompileCommand(getter);
			context.Generator().WriteStoreWord(JitTestObject::Self(0));
		};
		EXPECT_EQ(Run(unit, entry).inScope, 41u);
	}

	TEST_F(VariableEntriesProgramTest, SettersStoreAndUndoWhereTheScopeOfOutputZeroEnds)
	{
		const struct
		{
			const char* name;
			VariableUnapplyMode mode;
			bool bodyConnected;
			std::uint32_t inScope;
			std::uint32_t done;
			std::uint32_t variable;
		} cases[] = {
			{"plain", VariableUnapplyMode::None, true, 77, 0, 77},
			{"restore", VariableUnapplyMode::Restore, true, 77, 41, 41},
			{"set", VariableUnapplyMode::Set, true, 77, 99, 99},
			// Nothing to run in the scope: no store at all, straight on to "done".
			{"restore without a body", VariableUnapplyMode::Restore, false, 0, 41, 41},
			{"set without a body", VariableUnapplyMode::Set, false, 0, 41, 41},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			VariableSetterData data;
			data.m_unapplyMode = c.mode;
			const bool scoped = c.mode != VariableUnapplyMode::None;
			const std::int32_t value = 77, unapply = 99;
			std::vector<core::ConstVariableView> values{{&value, variableProgramInt}};
			if (c.mode == VariableUnapplyMode::Set)
				values.emplace_back(&unapply, variableProgramInt);
			const RuntimeDeclaration declaration(std::vector<RuntimeAttributeDeclaration>(values.size(), queryAttribute(variableProgramInt)), {}, 1,
				scoped ? 2 : 1);
			CallbackEntry body = variableProgramCopy(0);
			CallbackEntry done = variableProgramCopy(5);
			std::vector<RuntimeInputTarget> outputs(scoped ? 2 : 1);
			if (c.bodyConnected)
				outputs[0] = {&unit.Add({}, {.entry = &body}), 0};
			if (scoped)
				outputs[1] = {&unit.Add({}, {.entry = &done}), 0};
			RuntimeCommand& setter = unit.Add({.isIntrinsic = true},
				{.entry = &Entry(u"SetHealth"), .data = &data, .declaration = &declaration, .vAttributeValues = values,
					.vFullAttributeValues = values, .vOutputTargets = outputs});
			CommandScopeData scope;
			if (scoped)
				unit.Record(setter).pScopeData = &scope;
			const VariableProgramRun run = Run(unit, setter);
			EXPECT_EQ(run.inScope, c.inScope);
			EXPECT_EQ(run.done, c.done);
			EXPECT_EQ(run.variable, c.variable);
		}
	}

	TEST_F(VariableEntriesProgramTest, ClassSettersWriteAnotherObjectBehindItsNullCheck)
	{
		const struct
		{
			const char* name;
			VariableUnapplyMode mode;
			bool null;
			std::uint32_t inScope;
			std::uint32_t done;
			std::uint32_t other;
		} cases[] = {
			{"plain", VariableUnapplyMode::None, false, 77, 0, 77},
			{"restore", VariableUnapplyMode::Restore, false, 77, 52, 52},
			{"set", VariableUnapplyMode::Set, false, 77, 99, 99},
			// A null object: nothing is stored or put back, the nodes still run.
			{"plain on null", VariableUnapplyMode::None, true, 52, 0, 52},
			{"restore on null", VariableUnapplyMode::Restore, true, 52, 52, 52},
		};
		const core::TypeId objectType(core::VariableType::Object, 7, false, 3);
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			VariableSetterData data;
			data.m_unapplyMode = c.mode;
			const bool scoped = c.mode != VariableUnapplyMode::None;
			const std::int32_t value = 77, unapply = 99;
			std::vector<core::ConstVariableView> values{{}, {&value, variableProgramInt}};
			if (c.mode == VariableUnapplyMode::Set)
				values.emplace_back(&unapply, variableProgramInt);
			std::vector<RuntimeAttributeDeclaration> pins(values.size(), queryAttribute(variableProgramInt));
			pins[0] = queryAttribute(objectType);
			const RuntimeDeclaration declaration(std::move(pins), {}, 1, scoped ? 2 : 1);
			// The target object comes from another node, whose result the frame keeps in a local.
			CallbackEntry producerEntry;
			const RuntimeDeclaration produced({}, {queryReturn(objectType)}, 1);
			RuntimeCommand& producer = unit.Add({}, {.entry = &producerEntry, .declaration = &produced});
			const LocalLocation object = unit.state.AllocateLocal(objectType, true);
			unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{objectType, object}, 0);

			CallbackEntry body = variableProgramCopyOther(0);
			CallbackEntry done = variableProgramCopyOther(5);
			std::vector<RuntimeInputTarget> outputs(scoped ? 2 : 1);
			outputs[0] = {&unit.Add({}, {.entry = &body}), 0};
			if (scoped)
				outputs[1] = {&unit.Add({}, {.entry = &done}), 0};
			std::vector<RuntimeReturnTarget> sources(values.size());
			sources[0] = {&producer, 0};
			RuntimeCommand& setter = unit.Add({.checkNullCall = true, .isIntrinsic = true},
				{.entry = &Entry(u"Hero::SetHealth"), .data = &data, .declaration = &declaration, .vAttributeValues = values,
					.vFullAttributeValues = values, .vReturnTargets = sources, .vOutputTargets = outputs});
			CommandScopeData scope;
			if (scoped)
				unit.Record(setter).pScopeData = &scope;
			CallbackEntry start([&](CompilationContext& context)
			{
				if (c.null)
					context.Generator().WritePushNullObject();
				else
					context.WriteLoadContext();
				context.Generator().WriteStoreDword(TargetLocation(object));
				context.CompileCommand(setter);
			});
			const VariableProgramRun run = Run(unit, unit.Add({}, {.entry = &start}));
			EXPECT_EQ(run.inScope, c.inScope);
			EXPECT_EQ(run.done, c.done);
			EXPECT_EQ(m_other.Word(VARIABLE_PROGRAM_OFFSET / 4), c.other);
			EXPECT_EQ(run.variable, 41u) << "the calling object's own variable is left alone";
		}
	}
}

namespace vl::event::test
{
	TEST_F(VariableEntriesProgramTest, StaticFormsReadAndWriteTheSectionSlot)
	{
		const StaticVariableOffset& gold = LinkVault();
		EXPECT_EQ(VaultEntry(u"Vault::GetGold").GetDeclaration().GetAttributes().Size(), 0);

		{
			SCOPED_TRACE("getter");
			ContextUnit unit;
			const RuntimeDeclaration declaration({}, {queryReturn(variableProgramInt)}, 0, 0);
			RuntimeCommand& getter = unit.Add({}, {.entry = &VaultEntry(u"Vault::GetGold"), .declaration = &declaration}, true);
			CallbackEntry reader([&](CompilationContext& context)
			{
				context.CompileCommand(getter);
				context.Generator().WriteStoreWord(JitTestObject::Self(0));
			});
			EXPECT_EQ(Run(unit, unit.Add({}, {.entry = &reader})).inScope, 63u);
		}

		const struct
		{
			const char* name;
			VariableUnapplyMode mode;
			std::uint32_t inScope;
			std::uint32_t done;
			std::int32_t section;
		} cases[] = {
			{"set", VariableUnapplyMode::None, 77, 0, 77},
			{"scoped set with restore", VariableUnapplyMode::Restore, 77, 63, 63},
			{"scoped set with an unapply value", VariableUnapplyMode::Set, 77, 99, 99},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			VariableSetterData data;
			data.m_unapplyMode = c.mode;
			const bool scoped = c.mode != VariableUnapplyMode::None;
			const std::int32_t value = 77, unapply = 99;
			std::vector<core::ConstVariableView> values{{&value, variableProgramInt}};
			if (c.mode == VariableUnapplyMode::Set)
				values.emplace_back(&unapply, variableProgramInt);
			const RuntimeDeclaration declaration(std::vector<RuntimeAttributeDeclaration>(values.size(), queryAttribute(variableProgramInt)), {}, 1,
				scoped ? 2 : 1);
			CallbackEntry body = variableProgramCopyStatic(0, gold);
			CallbackEntry done = variableProgramCopyStatic(5, gold);
			std::vector<RuntimeInputTarget> outputs(scoped ? 2 : 1);
			outputs[0] = {&unit.Add({}, {.entry = &body}), 0};
			if (scoped)
				outputs[1] = {&unit.Add({}, {.entry = &done}), 0};
			RuntimeCommand& setter = unit.Add({.isIntrinsic = true},
				{.entry = &VaultEntry(u"Vault::SetGold"), .data = &data, .declaration = &declaration, .vAttributeValues = values,
					.vFullAttributeValues = values, .vOutputTargets = outputs});
			CommandScopeData scope;
			if (scoped)
				unit.Record(setter).pScopeData = &scope;
			const VariableProgramRun run = Run(unit, setter);
			EXPECT_EQ(run.inScope, c.inScope);
			EXPECT_EQ(run.done, c.done);
			EXPECT_EQ(SectionWord(), c.section);
			EXPECT_EQ(run.variable, 41u) << "the object's own variable is left alone";
		}
	}
}

namespace vl::event::test
{
	// The class getter on another object, held in a producer's slot local:
	// pure (read where its reader stores it) or pinned with a return check
	// (output 0 when the value is set, output 1 otherwise). A null object
	// gives the type's default.
	TEST_F(VariableEntriesProgramTest, ClassGettersReadAnotherObjectBehindItsNullCheck)
	{
		const struct
		{
			const char* name;
			bool pinned;
			bool null;
			std::int32_t other;
			std::uint32_t read;
			std::uint32_t unset;
		} cases[] = {
			{"pure", false, false, 52, 52, 0},
			{"pure on null", false, true, 52, 0, 0},
			{"checked, set", true, false, 52, 52, 0},
			{"checked, default value", true, false, 0, 0xEE, 1},
			{"checked on null", true, true, 52, 0xEE, 1},
		};
		const core::TypeId objectType(core::VariableType::Object, 7, false, 3);
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ContextUnit unit;
			CallbackEntry producerEntry;
			const RuntimeDeclaration produced({}, {queryReturn(objectType)}, 1);
			RuntimeCommand& producer = unit.Add({}, {.entry = &producerEntry, .declaration = &produced});
			const LocalLocation object = unit.state.AllocateLocal(objectType, true);
			unit.state.GetSlotLocals().AddValueSlotLocal({&producer, 0}, SlotLocal{objectType, object}, 0);

			const std::vector<core::ConstVariableView> noValue(1);
			const RuntimeDeclaration declaration({queryAttribute(objectType)}, {queryReturn(variableProgramInt)}, c.pinned ? 1 : 0, c.pinned ? 2 : 0);
			RuntimeCommand& getter = unit.Add({.checkReturn = c.pinned, .pinnedCall = c.pinned, .checkNullCall = true, .isIntrinsic = true},
				{.entry = &Entry(u"Hero::GetHealth"), .declaration = &declaration, .vAttributeValues = noValue, .vFullAttributeValues = noValue,
					.vReturnTargets = {{&producer, 0}}},
				!c.pinned);
			unit.Record(getter).returnUsage.SetState(0, SlotStateList::USED);
			// Word 0: the getter's value as its reader stores it (read where it is
			// used when pure, from the return's slot when pinned); word 5: 1 when
			// the check found it unset.
			CallbackEntry reader([&](CompilationContext& context)
			{
				if (!c.pinned)
				{
					context.CompileCommand(getter);
					context.Generator().WriteStoreWord(JitTestObject::Self(0));
					return;
				}
				CallRecord record = context.BeginCall();
				CompilationContext read(context, record);
				read.AccessAttribute(0);
				read.Generator().WriteStoreWord(JitTestObject::Self(0));
				read.ReleaseLocalList(record.vReleaseList, true);
			});
			CallbackEntry unset([](CompilationContext& context)
			{
				context.Generator().WritePushIntConst(1);
				context.Generator().WriteStoreWord(JitTestObject::Self(20));
			});
			const RuntimeDeclaration reading({queryAttribute(variableProgramInt)}, {}, 1, 0);
			RuntimeCommand& readerNode = unit.Add({}, {.entry = &reader, .declaration = &reading, .vAttributeValues = noValue,
				.vFullAttributeValues = noValue, .vReturnTargets = {{&getter, 0}}});
			if (c.pinned)
				getter.SetLinks({.id = getter.GetID(), .entry = &Entry(u"Hero::GetHealth"), .declaration = &declaration,
					.fullDeclaration = &declaration, .vAttributeValues = noValue, .vFullAttributeValues = noValue,
					.vReturnTargets = {{&producer, 0}}, .vOutputTargets = {{&readerNode, 0}, {&unit.Add({}, {.entry = &unset}), 0}}});
			CallbackEntry start([&](CompilationContext& context)
			{
				if (c.null)
					context.Generator().WritePushNullObject();
				else
					context.WriteLoadContext();
				context.Generator().WriteStoreDword(TargetLocation(object));
				// A marker the reader overwrites: where it stays, the reader did not run.
				context.Generator().WritePushIntConst(0xEE);
				context.Generator().WriteStoreWord(JitTestObject::Self(0));
				context.CompileCommand(c.pinned ? getter : readerNode);
			});
			m_otherInitial = c.other;
			const VariableProgramRun run = Run(unit, unit.Add({}, {.entry = &start}));
			EXPECT_EQ(run.inScope, c.read);
			EXPECT_EQ(run.done, c.unset);
			EXPECT_EQ(m_other.Word(VARIABLE_PROGRAM_OFFSET / 4), static_cast<std::uint32_t>(c.other));
		}
	}
}

namespace vl::event::test
{
	namespace
	{
		struct BindProgramOwner
		{
			std::int32_t level = 41;
		};
		BindProgramOwner g_bindProgramOwner;
		bool g_bindProgramOwnerPresent = true;
		void* accessBindProgramOwner(const game::GameContext&) { return g_bindProgramOwnerPresent ? &g_bindProgramOwner : nullptr; }

		// Word 0 or 5: the bound member as the nodes see it.
		CallbackEntry bindProgramCopy(std::uint32_t word)
		{
			return CallbackEntry([word](CompilationContext& context)
			{
				context.Generator().WritePushDwordConst(reinterpret_cast<std::uint64_t>(&g_bindProgramOwner));
				context.Generator().WriteLoadWord(TargetLocation(IndirectLocation{0}));
				context.Generator().WriteStoreWord(JitTestObject::Self(word * 4));
			});
		}
	}

	// A bound member's setter gets the scoped forms of every setter: "Restore"
	// puts the old value back where output 0's path ends. A missing owner
	// stores nothing and the nodes still run.
	TEST_F(VariableEntriesProgramTest, BoundMemberSettersRestoreWhereTheScopeEnds)
	{
		using Attribute = core::ReferenceAttributeEntry<BindProgramOwner>;
		static const Attribute level(u"Level", Attribute::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(0)),
			sys::makePointer<core::AttributeValueFunctions<core::impl::AttributePointerFunctions<BindProgramOwner, std::int32_t>>>(
				&BindProgramOwner::level)});
		const impl::VariableBindSetterEntry<BindProgramOwner> setter(u"SetLevel", level, {&accessBindProgramOwner}, "BindProgramOwner");
		const struct
		{
			const char* name;
			bool present;
			std::uint32_t inScope;
			std::uint32_t done;
		} cases[] = {
			{"owner", true, 77, 41},
			{"no owner", false, 41, 41},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			g_bindProgramOwner.level = 41;
			g_bindProgramOwnerPresent = c.present;
			ContextUnit unit;
			VariableSetterData data;
			data.m_unapplyMode = VariableUnapplyMode::Restore;
			const std::int32_t value = 77;
			const std::vector<core::ConstVariableView> values{{&value, variableProgramInt}};
			const RuntimeDeclaration declaration({queryAttribute(variableProgramInt)}, {}, 1, 2);
			CallbackEntry body = bindProgramCopy(0);
			CallbackEntry done = bindProgramCopy(5);
			const std::vector<RuntimeInputTarget> outputs{{&unit.Add({}, {.entry = &body}), 0}, {&unit.Add({}, {.entry = &done}), 0}};
			RuntimeCommand& node = unit.Add({.isIntrinsic = true}, {.entry = &setter, .data = &data, .declaration = &declaration,
				.vAttributeValues = values, .vFullAttributeValues = values, .vOutputTargets = outputs});
			CommandScopeData scope;
			unit.Record(node).pScopeData = &scope;
			const VariableProgramRun run = Run(unit, node);
			EXPECT_EQ(run.inScope, c.inScope);
			EXPECT_EQ(run.done, c.done);
			EXPECT_EQ(g_bindProgramOwner.level, 41);
		}
		g_bindProgramOwnerPresent = true;
	}
}
