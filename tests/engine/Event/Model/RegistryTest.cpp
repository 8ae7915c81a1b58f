#include "EventModelTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Event/Model/Registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		std::int32_t twiceOf(std::int32_t value) { return value * 2; }
		std::int32_t thrice(std::int32_t value) { return value * 3; }

		sys::SharedPtr<RegistryEntry> node(const char16_t* name)
		{
			return TestEntry::MakeFixed(Declaration::CreateConst(name, {}, {}));
		}

		// The block tree as the engine builds it: the root, "Game" below it and two scenes.
		class RegistryScopeTest : public ::testing::Test
		{
		protected:
			static void SetUpTestSuite()
			{
				Registry::RegisterScope(GLOBAL_SCOPE);
				Registry::RegisterBlock(u"", u"");
				Registry::RegisterBlock(u"Game", u"");
				Registry::RegisterBlock(u"Scene_RT1", u"Game");
				Registry::RegisterBlock(u"Scene_RT2", u"Game");
			}
			// The block tree is process-wide: other suites see "Game"'s children.
			static void TearDownTestSuite()
			{
				Registry::UnregisterBlock(u"Scene_RT1");
				Registry::UnregisterBlock(u"Scene_RT2");
			}
		};

		struct Speaker
		{
		};
	}

	TEST(RegistryTest, FilesEntriesByScopeAndNameAndKeepsTheFirst)
	{
		std::u16string scopeName = u"RegistryTestScope";
		const FullScope scope{u"", scopeName};
		sys::SharedPtr<RegistryEntry> first = makeBindEntry<true>(&twiceOf, u"result Multiply(value)");
		const RegistryEntry* firstEntry = first.Get();
		registerEntry(scope, std::move(first), u"Tests\\First");
		sys::SharedPtr<RegistryEntry> second = makeBindEntry<true>(&thrice, u"Multiply(value)");
		const sys::SharedPtr<RegistryEntry> kept = second;
		registerEntry(scope, std::move(second), u"Tests\\Second");
		// The registry dropped its reference to the second entry.
		EXPECT_EQ(kept->NumRefs(), 1u);

		// The scope's text may go: the registry keeps its own copy.
		scopeName.assign(u"Something else");
		const FullScope lookup{u"", u"RegistryTestScope"};
		const RegistryEntry* found = Registry::GetEntry(lookup, u"Multiply");
		ASSERT_EQ(found, firstEntry);
		EXPECT_EQ(found->GetFilter(), sys::WStringView(u"Tests\\First"));
		EXPECT_EQ(found->GetFullScope(), lookup);
		EXPECT_EQ(found->GetFullScope().ToString(), u"::RegistryTestScope");
		EXPECT_EQ(GLOBAL_SCOPE.ToString(), u"::Global");
		EXPECT_EQ(found->NumRefs(), 1u);
		EXPECT_EQ(Registry::GetEntry(lookup, u"Missing"), nullptr);
		EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"Multiply"), nullptr);
		int count = 0;
		Registry::ForEachEntry(lookup, [&](const RegistryEntry&) { ++count; });
		EXPECT_EQ(count, 1);
	}

	// Stored scopes view one registry copy of each name, which outlives the
	// caller's text and later registrations (the name table grows meanwhile).
	TEST(RegistryTest, StoredScopesShareOneCopyOfEachName)
	{
		std::vector<FullScope> stored;
		for (int i = 0; i < 300; ++i)
		{
			std::u16string name = u"RT_Stored" + sys::fromUtf8(std::to_string(i));
			std::u16string parent = u"RT_StoredParent" + sys::fromUtf8(std::to_string(i % 7));
			stored.push_back(Registry::RegisterScope({u"", name}, {u"", parent}));
			name.assign(name.size(), u'x');
			parent.assign(parent.size(), u'x');
		}
		for (int i = 0; i < 300; ++i)
		{
			const std::u16string name = u"RT_Stored" + sys::fromUtf8(std::to_string(i));
			const std::u16string parent = u"RT_StoredParent" + sys::fromUtf8(std::to_string(i % 7));
			ASSERT_EQ(stored[i].scope, sys::WStringView(name));
			EXPECT_EQ(stored[i].block, sys::WStringView(u""));
			const FullScope again = Registry::RegisterScope({u"", name});
			EXPECT_EQ(again.scope.Data(), stored[i].scope.Data());
			const FullScope storedParent = Registry::GetParentScope({u"", name});
			EXPECT_EQ(storedParent.scope, sys::WStringView(parent));
			EXPECT_EQ(storedParent.scope.Data(), Registry::GetParentScope(stored[i % 7]).scope.Data());
		}
	}

	TEST(RegistryTest, ThePackageRegistersTheGlobalScopeAndTheRoot)
	{
		Registry::Clear();
		EXPECT_FALSE(Registry::IsScopeRegistered(GLOBAL_SCOPE));
		const Package package;
		EXPECT_TRUE(Registry::IsScopeRegistered(GLOBAL_SCOPE));
		EXPECT_TRUE(Registry::IsBlockRegistered(u""));
		EXPECT_TRUE(Registry::IsParentBlockOf(u"", u""));
	}

	TEST_F(RegistryScopeTest, NamesResolveAlongScopesThenBlocks)
	{
		registerEntry(GLOBAL_SCOPE, node(u"RT_GlobalNode"), u"Tests");
		registerEntry({u"Game", u"RT_Shared"}, node(u"RT_GameNode"), u"Tests");
		Registry::RegisterScope({u"Scene_RT2", u"RT_Shared"});
		registerEntry({u"Game", u"RT_Base"}, node(u"RT_BaseNode"), u"Tests");
		Registry::RegisterScope({u"Game", u"RT_Derived"}, {u"Game", u"RT_Base"});
		Registry::RegisterScope({u"Game", u"RT_Derived::Run"}, {u"Game", u"RT_Derived"});
		registerEntry({u"Game", u"RT_Derived::Run"}, node(u"RT_Local"), u"Tests");

		struct Case
		{
			FullScope scope;
			const char16_t* name;
			const char16_t* found;
		};
		const Case cases[] = {
			{{u"Scene_RT1", u"Global"}, u"RT_GlobalNode", u"RT_GlobalNode"},
			{{u"Game", u"Global"}, u"RT_GlobalNode", u"RT_GlobalNode"},
			{{u"Scene_RT1", u"RT_Shared"}, u"RT_GameNode", u"RT_GameNode"},
			// A registered scope without the name does not fall back to the block.
			{{u"Scene_RT2", u"RT_Shared"}, u"RT_GameNode", nullptr},
			{{u"Game", u"RT_Derived::Run"}, u"RT_Local", u"RT_Local"},
			{{u"Game", u"RT_Derived::Run"}, u"RT_BaseNode", u"RT_BaseNode"},
			{{u"Game", u"RT_Derived"}, u"RT_BaseNode", u"RT_BaseNode"},
			{{u"Game", u"RT_Derived"}, u"RT_Local", nullptr},
			{{u"", u"RT_Unregistered"}, u"RT_GlobalNode", nullptr},
		};
		for (const Case& c : cases)
		{
			const RegistryEntry* entry = Registry::GetEntry(c.scope, c.name);
			if (c.found)
			{
				ASSERT_NE(entry, nullptr) << sys::toUtf8(c.scope.ToString()) << " " << sys::toUtf8(c.name);
				EXPECT_EQ(entry->GetName(), sys::WStringView(c.found));
			}
			else
				EXPECT_EQ(entry, nullptr) << sys::toUtf8(c.scope.ToString()) << " " << sys::toUtf8(c.name);
		}
		EXPECT_THROW(Registry::GetEntry({u"Scene_Unregistered", u"Global"}, u"RT_GlobalNode"), std::out_of_range);
		EXPECT_TRUE(Registry::IsParentScopeOf({u"Game", u"RT_Derived::Run"}, {u"Game", u"RT_Base"}));
		EXPECT_FALSE(Registry::IsParentScopeOf({u"Game", u"RT_Base"}, {u"Game", u"RT_Derived"}));
		EXPECT_EQ(Registry::GetDeclaration({u"Scene_RT1", u"Global"}, u"RT_GlobalNode").GetName(), sys::WStringView(u"RT_GlobalNode"));
		EXPECT_EQ(Registry::GetDeclarationSafe({u"Game", u"RT_Base"}, u"RT_Local"), nullptr);
		EXPECT_THROW(Registry::GetDeclaration({u"Game", u"RT_Base"}, u"RT_Local"), VLRuntimeError);
	}

	TEST_F(RegistryScopeTest, ParentLoopsAreRefused)
	{
		vl::test::LogCapture log;
		Registry::RegisterScope({u"Game", u"RT_LoopA"}, {u"Game", u"RT_LoopB"});
		Registry::RegisterScope({u"Game", u"RT_LoopB"}, {u"Game", u"RT_LoopA"});
		Registry::RegisterScope({u"Game", u"RT_Self"}, {u"Game", u"RT_Self"});
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{
				"Error: Trying to set parent-scope 'Game\\RT_LoopB' to itself. Likely due to duplicate name of instances. Rename one of those.",
				"Error: Trying to set parent-scope 'Game\\RT_Self' to itself. Likely due to duplicate name of instances. Rename one of those."}));
		EXPECT_EQ(Registry::GetParentScope({u"Game", u"RT_LoopB"}), FullScope{});
		EXPECT_TRUE(Registry::IsScopeRegistered({u"Game", u"RT_Self"}));
		// Lookups end.
		EXPECT_EQ(Registry::GetEntry({u"Game", u"RT_LoopA"}, u"Nothing"), nullptr);

		log.Clear();
		Registry::RegisterBlock(u"Scene_RT_Loop", u"Scene_RT1");
		Registry::RegisterBlock(u"Game", u"Scene_RT_Loop");
		EXPECT_EQ(log.Messages("EVENT").size(), 1u);
		EXPECT_TRUE(Registry::IsParentBlockOf(u"", u"Scene_RT_Loop"));
		Registry::UnregisterBlock(u"Scene_RT_Loop");
		EXPECT_FALSE(Registry::IsBlockRegistered(u"Scene_RT_Loop"));
		EXPECT_EQ(Registry::GetChildBlocks(u"Scene_RT1").Size(), 0u);
	}

	TEST_F(RegistryScopeTest, BlockEnumerationOrders)
	{
		std::vector<std::u16string> visible;
		for (const sys::WStringView block : Registry::EnumAllVisibleBlocks(u"Scene_RT1"))
			visible.push_back(block.ToString());
		EXPECT_EQ(visible, (std::vector<std::u16string>{u"Scene_RT1", u"Game", u""}));

		std::vector<std::u16string> children;
		for (const sys::WStringView block : Registry::EnumAllChildBlocks(u"Game"))
			children.push_back(block.ToString());
		EXPECT_EQ(children, (std::vector<std::u16string>{u"Game", u"Scene_RT1", u"Scene_RT2"}));
		EXPECT_TRUE(Registry::IsParentBlockOf(u"Game", u"Scene_RT2"));
		EXPECT_FALSE(Registry::IsParentBlockOf(u"Scene_RT1", u"Game"));
		EXPECT_TRUE(Registry::IsScopeVisibleFromBlock(GLOBAL_SCOPE, u"Scene_RT1"));
		EXPECT_FALSE(Registry::IsScopeVisibleFromBlock({u"Scene_RT2", u"X"}, u"Scene_RT1"));
		EXPECT_THROW(Registry::GetChildBlocks(u"Scene_Unregistered"), std::out_of_range);
	}

	TEST_F(RegistryScopeTest, RenamesRefileEntriesAndMoveScopes)
	{
		std::u16string name = u"RT_OldName";
		const auto renamed = TestEntry::Make([&name] { return Declaration::CreateConst(name, {}, {}); });
		const FullScope classScope{u"Game", u"RT_Class"};
		Registry::RegisterScope(classScope, {u"Game", u"RT_Base"});
		registerEntry(classScope, renamed, u"Tests");
		core::Signal<> changed;
		renamed->BindDirty(changed);
		name = u"RT_NewName";
		changed.Emit();
		Registry::RefreshScope(classScope);
		EXPECT_EQ(Registry::GetEntry(classScope, u"RT_NewName"), renamed.Get());
		EXPECT_EQ(Registry::GetEntry(classScope, u"RT_OldName"), nullptr);
		EXPECT_THROW(Registry::RefreshScope({u"Game", u"RT_NoScope"}), std::out_of_range);

		std::u16string newScopeName = u"RT_Renamed";
		Registry::RefreshScope(classScope, {u"Game", newScopeName});
		newScopeName = u"gone";
		const FullScope moved{u"Game", u"RT_Renamed"};
		EXPECT_EQ(Registry::GetEntry(moved, u"RT_NewName"), renamed.Get());
		EXPECT_EQ(renamed->GetFullScope(), moved);
		EXPECT_FALSE(Registry::IsScopeRegistered(classScope));
		EXPECT_EQ(Registry::GetParentScope(moved), (FullScope{u"Game", u"RT_Base"}));

		Registry::Unregister(moved, u"RT_NewName");
		EXPECT_TRUE(renamed->IsRemoved());
		EXPECT_EQ(renamed->NumRefs(), 1u);
		EXPECT_THROW(Registry::Unregister({u"Game", u"RT_NoScope"}, u"x"), std::out_of_range);
	}

	TEST_F(RegistryScopeTest, ConversionsAndTriggerRecords)
	{
		const auto toFloat = node(u"RT_IntToFloat");
		const auto anyToString = node(u"RT_AnyArrayToString");
		const auto second = node(u"RT_Second");
		Registry::SetAsConversion(*toFloat, INT, FLOAT);
		Registry::SetAsConversion(*second, INT, FLOAT);
		Registry::SetAsConversion(*anyToString, WILDCARD.AsArray(), STRING);
		// A second filing for a pair replaces the first.
		EXPECT_EQ(Registry::TryGetConversionCommand(INT, FLOAT), second.Get());
		Registry::SetAsConversion(*toFloat, INT, FLOAT);
		EXPECT_EQ(Registry::TryGetConversionCommand(INT, FLOAT), toFloat.Get());
		EXPECT_EQ(Registry::TryGetConversionCommand(INT.AsArray(), STRING), anyToString.Get());
		EXPECT_EQ(Registry::TryGetConversionCommand(INT, STRING), nullptr);
		EXPECT_TRUE(Registry::HasConversion(BOOL.AsArray(), STRING));
		EXPECT_FALSE(Registry::HasConversion(FLOAT, INT));

		// The wildcard source with the array flag clear serves every single
		// source without its own conversion to the target, and no array.
		const auto anyToBool = node(u"RT_AnyToBool");
		const auto floatToBool = node(u"RT_FloatToBool");
		Registry::SetAsConversion(*anyToBool, WILDCARD, BOOL);
		Registry::SetAsConversion(*floatToBool, FLOAT, BOOL);
		for (const core::TypeId source : {INT, STRING, BOOL, core::TypeId(core::VariableType::Byte)})
			EXPECT_EQ(Registry::TryGetConversionCommand(source, BOOL), anyToBool.Get()) << source.AsInt();
		EXPECT_EQ(Registry::TryGetConversionCommand(FLOAT, BOOL), floatToBool.Get());
		for (const core::TypeId source : {INT.AsArray(), FLOAT.AsArray(), STRING.AsArray()})
		{
			EXPECT_EQ(Registry::TryGetConversionCommand(source, BOOL), nullptr) << source.AsInt();
			EXPECT_FALSE(Registry::HasConversion(source, BOOL));
		}

		Registry::RegisterTriggerCanYield(201, 3, true);
		Registry::RegisterTriggerCanYield(201, 3, false);
		EXPECT_TRUE(Registry::CanTriggerYield(201, 3));
		EXPECT_THROW(Registry::CanTriggerYield(201, 4), std::out_of_range);
	}

	TEST(RegistryTest, ScopeKeysCompareCodeUnitsAndHashByTheSeedFormula)
	{
		// Worked out by hand: FNV-1a over the UTF-16LE bytes of "Game" and of
		// "Basket", each folded into the seed with the golden-ratio constant.
		EXPECT_EQ(hashScopeText(u""), 0xCBF29CE484222325ull);
		EXPECT_EQ(hashScopeText(u"Game"), 0x5BED80B5FA91B5EBull);
		EXPECT_EQ(hashFullScope(FullScope{u"Game", u"Basket"}), 0xD15766D6CEAF7565ull);
		EXPECT_EQ(FullScopeHash()(FullScope{u"Game", u"Basket"}), static_cast<std::size_t>(0xD15766D6CEAF7565ull));

		// Letter case makes another key; so does moving text between block and scope.
		EXPECT_FALSE((FullScope{u"Game", u"RT_Case"} == FullScope{u"Game", u"rt_case"}));
		EXPECT_FALSE((FullScope{u"Ga", u"meX"} == FullScope{u"Gam", u"eX"}));
		const auto upper = node(u"RT_Node");
		const auto lower = node(u"RT_Node");
		registerEntry({u"Game", u"RT_Case"}, sys::SharedPtr<RegistryEntry>(upper), u"Tests");
		registerEntry({u"Game", u"rt_case"}, sys::SharedPtr<RegistryEntry>(lower), u"Tests");
		EXPECT_EQ(Registry::GetEntry({u"Game", u"RT_Case"}, u"RT_Node"), upper.Get());
		EXPECT_EQ(Registry::GetEntry({u"Game", u"rt_case"}, u"RT_Node"), lower.Get());
		// A scope without a recorded parent has the empty parent.
		EXPECT_EQ(Registry::GetParentScope({u"Game", u"RT_Case"}), FullScope{});
	}

	TEST_F(RegistryScopeTest, RekeyingOntoAFiledScopeKeepsItsEntriesAndLogs)
	{
		const auto moved = node(u"RT_Moved");
		const auto resident = node(u"RT_Resident");
		const FullScope from{u"Game", u"RT_From"};
		const FullScope onto{u"Game", u"RT_Onto"};
		Registry::RegisterScope(from, {u"Game", u"RT_FromParent"});
		registerEntry(from, sys::SharedPtr<RegistryEntry>(moved), u"Tests");
		registerEntry(onto, sys::SharedPtr<RegistryEntry>(resident), u"Tests");

		vl::test::LogCapture log;
		Registry::RekeyScope(from, onto);
		EXPECT_FALSE(Registry::IsScopeRegistered(from));
		EXPECT_EQ(Registry::GetEntry(onto, u"RT_Resident"), resident.Get());
		EXPECT_EQ(Registry::GetEntry(onto, u"RT_Moved"), nullptr);
		// The dropped element took its reference to the moved entry along.
		EXPECT_EQ(moved->NumRefs(), 1u);
		// The relation had no element under the new key, so it moved.
		EXPECT_EQ(Registry::GetParentScope(onto), (FullScope{u"Game", u"RT_FromParent"}));
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Scope 'Game::RT_From' cannot be renamed to 'Game::RT_Onto', which is filed already: the entries "
									  "filed there stay and those of the renamed scope are dropped."}));

		// A scope with a parent and no entries moves only the parent, silently.
		log.Clear();
		Registry::RegisterScope(onto, {u"Game", u"RT_Other"});
		Registry::UnregisterScope(onto, false);
		Registry::RekeyScope(onto, {u"Game", u"RT_Lone"});
		EXPECT_FALSE(Registry::IsScopeRegistered({u"Game", u"RT_Lone"}));
		EXPECT_EQ(Registry::GetParentScope({u"Game", u"RT_Lone"}), (FullScope{u"Game", u"RT_FromParent"}));
		EXPECT_TRUE(log.Messages().empty());
	}

	TEST_F(RegistryScopeTest, CommandsFromResolvedNames)
	{
		registerEntry({u"Game", u"RT_Commands"}, node(u"RT_Make"), u"Tests");
		EXPECT_EQ(Registry::TryCreateCommandAlways({u"Game", u"RT_Commands"}, u"RT_Missing"), nullptr);
		EXPECT_THROW(Registry::CreateCommand({u"Game", u"RT_Commands"}, u"RT_Missing"), VLRuntimeError);

		struct CountingUnit : ExecutionUnit
		{
			void OnAddNode(Command& command) override { added.push_back(command.GetUID()); }
			std::vector<std::uint32_t> added;
		} unit;
		unit.SetUID(40);
		Command& first = Registry::CreateDefaultCommand({u"Scene_RT1", u"RT_Commands"}, u"RT_Make", unit, {10, 20});
		Command& second = Registry::CreateDefaultCommand({u"Game", u"RT_Commands"}, u"RT_Make", unit, {0, 0});
		EXPECT_EQ(first.GetUID(), 40u);
		EXPECT_EQ(second.GetUID(), 41u);
		EXPECT_EQ(first.GetPosition().y, 20);
		EXPECT_EQ(unit.added, (std::vector<std::uint32_t>{40, 41}));
		EXPECT_EQ(unit.FindNode(41), &second);
		EXPECT_EQ(first.GetFullScope(), (FullScope{u"Game", u"RT_Commands"}));
	}

	TEST_F(RegistryScopeTest, ListingsAndRuntimeData)
	{
		const auto hidden = TestEntry::MakeFixed(Declaration::CreateConst(u"RT_Hidden", {}, {}));
		hidden->hidden = true;
		registerEntry({u"Game", u"RT_Listing"}, hidden, u"Tests");
		registerEntry({u"Game", u"RT_Listing"}, node(u"RT_Shown"), u"Tests");
		bool shown = false;
		for (const RegistryEntry* entry : Registry::GetRegistered())
		{
			EXPECT_NE(entry, hidden.Get());
			shown |= entry->GetName() == sys::WStringView(u"RT_Shown");
		}
		EXPECT_TRUE(shown);

		static int s_signals = 0;
		s_signals = 0;
		Registry::onRuntimeDataCreated.Bind([] { ++s_signals; });
		Registry::OnRuntimeDataCreated();
		EXPECT_EQ(s_signals, 1);
		Registry::onRuntimeDataCreated.Clear();
	}

	TEST_F(RegistryScopeTest, SuppliersAccessorsAndDecorators)
	{
		class Supplier final : public BaseAccessibleObjectSupplier
		{
		public:
			explicit Supplier(std::uint8_t context) : BaseAccessibleObjectSupplier(false, true), m_context(context) {}

		private:
			bool CheckAccessibility(std::uint8_t context) const override { return context == m_context; }
			void OnGenerateAccess(const ObjectAccessContext&, core::SpecificType, bool) const override {}
			std::uint8_t m_context;
		};
		class Accessor final : public BaseInstanceObjectAccessor
		{
		public:
			Accessor() : BaseInstanceObjectAccessor(true) {}
			void GenerateAccess(const ObjectAccessContext&, bool, bool) const override {}
		};
		class Decorator final : public IMethodDecorator
		{
		};

		core::ObjectRegistry::RegisterType<Speaker>(u"RegistryTestSpeaker");
		const core::TypeId speakerType = core::typeIdOf<Speaker*>();
		core::ObjectRegistry::RegisterDisplayStringFormatter(speakerType.GetId(), [](core::Object) { return std::u16string(u"the speaker"); });
		static Speaker s_speaker;
		const core::Object speaker(&s_speaker, speakerType);

		const auto missing = Registry::TryGetAccessibleObjectSupplier(speaker, 255);
		ASSERT_FALSE(missing.HasValue());
		EXPECT_EQ(missing.GetError(), u"No supplier exists for object 'the speaker' of type 'RegistryTestSpeaker'.");

		// Contexts far above the object types a test process registers: the speaker's own type must not be one of them.
		Registry::RegisterAccessibleObjectSupplier(&s_speaker, sys::makePointer<Supplier>(240));
		Registry::RegisterAccessibleObjectSupplier(&s_speaker, sys::makePointer<Supplier>(241));
		const auto inaccessible = Registry::TryGetAccessibleObjectSupplier(speaker, 255);
		ASSERT_FALSE(inaccessible.HasValue());
		EXPECT_EQ(inaccessible.GetError(), u"No supplier for object 'the speaker' of type 'RegistryTestSpeaker' is accessible in context 'STATIC'.");
		const auto byType = Registry::TryGetAccessibleObjectSupplier(speaker, speakerType.GetId());
		ASSERT_FALSE(byType.HasValue());
		EXPECT_EQ(byType.GetError(),
			u"No supplier for object 'the speaker' of type 'RegistryTestSpeaker' is accessible in context 'RegistryTestSpeaker'.");
		const auto found = Registry::TryGetAccessibleObjectSupplier(speaker, 241);
		ASSERT_TRUE(found.HasValue());
		EXPECT_TRUE(found->get().IsAccessible(241));

		Registry::RegisterEventOwner(202, sys::makePointer<Accessor>());
		EXPECT_TRUE(Registry::HasObjectAccessor(202));
		EXPECT_TRUE(Registry::IsInheritable(202));
		EXPECT_FALSE(Registry::IsInheritable(203));

		Registry::RegisterDecorator(u"RT_Decorator", sys::makePointer<Decorator>());
		EXPECT_NE(Registry::TryGetDecorator(u"RT_Decorator"), nullptr);
		EXPECT_EQ(Registry::TryGetDecorator(u"RT_None"), nullptr);
		EXPECT_THROW(Registry::GetDecorator(u"RT_None"), std::out_of_range);
	}
}
