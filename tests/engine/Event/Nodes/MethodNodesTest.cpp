// The node types of script methods and macros: what registering a member
// files where, what removing it takes away, how placed nodes follow the
// member's changes, and where each node may be placed.

#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/LocalVariable.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Nodes/MacroNodes.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "engine/Event/Nodes/MethodNodes.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Model/ClassTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		struct MethodNodesTestData final : CommandData<MethodNodesTestData>
		{
			static CommandDataDeclaration GenerateDeclaration()
			{
				CommandDataDeclaration::Entries entries;
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Speed", &MethodNodesTestData::m_speed, 2.5f));
				entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Count", &MethodNodesTestData::m_count, 3));
				return CommandDataDeclaration(u"MethodNodesTestData", std::move(entries), false, false);
			}
			float m_speed;
			std::int32_t m_count;
		};

		class MethodNodesTest : public ClassWorld
		{
		protected:
			static void SetUpTestSuite()
			{
				ClassWorld::SetUpTestSuite();
				MethodCallData::Register();
				MethodNodesTestData::Register();
			}

			static std::vector<std::u16string> NamesIn(const FullScope& scope)
			{
				std::vector<std::u16string> names;
				if (!Registry::IsScopeRegistered(scope))
					return names;
				Registry::ForEachEntry(scope, [&](const RegistryEntry& entry) { names.push_back(entry.GetName().ToString()); });
				std::sort(names.begin(), names.end());
				return names;
			}

			static const RegistryEntry& EntryIn(const FullScope& scope, const std::u16string& name)
			{
				const RegistryEntry* entry = Registry::GetEntry(scope, name);
				if (!entry)
					throw std::runtime_error("no entry " + sys::toUtf8(name));
				return *entry;
			}

			static std::vector<std::u16string> AttributeNames(const Declaration& declaration)
			{
				std::vector<std::u16string> names;
				for (const AttributeDeclaration& attribute : declaration.GetAttributes())
					names.push_back(attribute.GetName().ToString());
				return names;
			}

			static std::vector<std::u16string> ReturnNames(const Declaration& declaration)
			{
				std::vector<std::u16string> names;
				for (const ReturnDeclaration& returned : declaration.GetReturn())
					names.push_back(returned.GetName().ToString());
				return names;
			}

			static std::vector<std::u16string> OutputNames(const Declaration& declaration)
			{
				std::vector<std::u16string> names;
				for (const OutputDeclaration& output : declaration.GetOutput())
					names.push_back(output.GetName().ToString());
				return names;
			}

			static std::vector<std::u16string> InputNames(const Declaration& declaration)
			{
				std::vector<std::u16string> names;
				for (const InputDeclaration& input : declaration.GetInput())
					names.push_back(input.GetName().ToString());
				return names;
			}
		};

		using Names = std::vector<std::u16string>;

		// Attributes are set without a notification: the next signature change tells the node types.
		void setNodeTestAttribute(BaseMethod& member, const char16_t* name, core::VariableType type)
		{
			AttributeContainer::Attributes attributes;
			for (const AttributeDeclaration& existing : member.GetAttributes())
				attributes.EmplaceBack(existing);
			attributes.EmplaceBack(AttributeContainer::MakeAttributeDeclaration(name, core::Variable(core::TypeId(type)), false, false));
			member.SetAttributes(std::move(attributes));
		}
	}

	TEST_F(MethodNodesTest, MethodsFileTheirNodesAndTakeThemAlongWhenRemoved)
	{
		Instance& base = MakeClass(u"NodeBase");
		Instance& player = MakeClass(u"Player", &base);
		const FullScope classScope = player.GetFullScope();

		Method& jump = player.AddMethod(u"Jump", false, MethodType::Default);
		jump.AddDefaultIO();
		setNodeTestAttribute(jump, u"Height", core::VariableType::Float);
		jump.AddReturnValue(u"Landed", core::TypeId(core::VariableType::Bool));
		EXPECT_EQ(NamesIn(classScope), (Names{u"Base::Jump", u"Jump", u"Player::Jump"}));
		const FullScopeResult jumpScopeText = jump.GetFullScope();
		const FullScope jumpScope = jumpScopeText.GetValue();
		EXPECT_EQ(NamesIn(jumpScope), (Names{u"In", u"Out", u"Super"}));

		// The class form takes its object first; the self form does not.
		EXPECT_EQ(AttributeNames(EntryIn(classScope, u"Player::Jump").GetDeclaration()), (Names{u"instance", u"Height"}));
		EXPECT_EQ(AttributeNames(EntryIn(classScope, u"Jump").GetDeclaration()), (Names{u"Height"}));
		EXPECT_EQ(ReturnNames(EntryIn(classScope, u"Jump").GetDeclaration()), (Names{u"Landed"}));
		EXPECT_EQ(static_cast<const MethodCallEntry&>(EntryIn(classScope, u"Jump")).QueryDisplayName(), u"Call: Jump");
		EXPECT_EQ(static_cast<const MethodCallEntry&>(EntryIn(classScope, u"Player::Jump")).QueryDisplayName(), u"Call: Jump (Class)");
		EXPECT_EQ(EntryIn(classScope, u"Jump").GetTargetType(), TargetType::MethodCall);
		EXPECT_EQ(EntryIn(classScope, u"Base::Jump").GetTargetType(), TargetType::MethodCall);
		EXPECT_EQ(EntryIn(jumpScope, u"Super").GetTargetType(), TargetType::MethodSuper);
		// Call nodes decide per use whether they wait; In and Out never do.
		EXPECT_EQ(EntryIn(classScope, u"Jump").GetYieldMode(), 2);
		EXPECT_EQ(EntryIn(jumpScope, u"In").GetYieldMode(), 0);

		// In and Out mirror the signature.
		const Declaration& in = EntryIn(jumpScope, u"In").GetDeclaration();
		EXPECT_EQ(ReturnNames(in), (Names{u"Height"}));
		EXPECT_EQ(OutputNames(in), (Names{u""}));
		EXPECT_TRUE(InputNames(in).empty());
		const Declaration& out = EntryIn(jumpScope, u"Out").GetDeclaration();
		EXPECT_EQ(AttributeNames(out), (Names{u"Landed"}));
		EXPECT_TRUE(out.GetAttributes()[0].CanBeNull());
		EXPECT_EQ(InputNames(out), (Names{u""}));

		// A method with a finalizer enters through "in" and "finalizer".
		jump.SetFinalizer(true);
		EXPECT_EQ(OutputNames(EntryIn(jumpScope, u"In").GetDeclaration()), (Names{u"in", u"finalizer"}));

		// A static method has only its class form, displayed as static.
		Method& leap = player.AddMethod(u"Leap", false, MethodType::Static);
		EXPECT_EQ(NamesIn(classScope), (Names{u"Base::Jump", u"Jump", u"Player::Jump", u"Player::Leap"}));
		EXPECT_EQ(static_cast<const MethodCallEntry&>(EntryIn(classScope, u"Player::Leap")).QueryDisplayName(), u"Call: Leap (Static)");
		EXPECT_EQ(NamesIn(leap.GetFullScope().GetValue()), (Names{u"In", u"Out", u"Super"}));

		// Locals and used data file their nodes in the method's scope.
		jump.AddLocalVariable(u"Count", core::TypeId(core::VariableType::Int));
		jump.SetUsedData(&MethodNodesTestData::GetStaticDeclaration());
		EXPECT_EQ(NamesIn(jumpScope), (Names{u"GetCount", u"GetDataCount", u"GetDataSpeed", u"In", u"Out", u"SetCount", u"Super"}));
		// Calls of a method with used data carry the fused data.
		EXPECT_EQ(EntryIn(classScope, u"Jump").CreateData()->GetDynamicType(), FusedMethodCallData::FUSED_METHOD_TYPE);
		EXPECT_EQ(EntryIn(classScope, u"Base::Jump").CreateData()->GetDynamicType(), MethodCallData::GetStaticType());

		// Removing the method removes every node and its scope.
		player.RemoveMethod(jump);
		EXPECT_EQ(NamesIn(classScope), (Names{u"Player::Leap"}));
		EXPECT_FALSE(Registry::IsScopeRegistered(jumpScope));
	}

	TEST_F(MethodNodesTest, PlacedNodesFollowTheMethodAndRemovedOnesLetGo)
	{
		Instance& player = MakeClass(u"FollowPlayer");
		Method& jump = player.AddMethod(u"Jump", false, MethodType::Default);
		jump.AddDefaultIO();
		const FullScope classScope = player.GetFullScope();
		const sys::SharedPtr<RegistryEntry> call(const_cast<RegistryEntry*>(&EntryIn(classScope, u"Jump")));
		EXPECT_EQ(call->GetDeclaration().GetInput().Size(), 1u);
		EXPECT_EQ(AttributeNames(call->GetDeclaration()), Names{});

		// A new attribute reaches the declaration on next use; losing the pins makes the node const.
		setNodeTestAttribute(jump, u"Power", core::VariableType::Int);
		jump.AddReturnValue(u"Height", core::TypeId(core::VariableType::Float));
		EXPECT_EQ(AttributeNames(call->GetDeclaration()), (Names{u"Power"}));
		jump.SetCallConst(true);
		EXPECT_TRUE(static_cast<const MethodCallEntry&>(*call).IsCallConst());
		EXPECT_TRUE(call->GetDeclaration().GetInput().IsEmpty());

		// Once removed, the node type no longer listens to the method that outlives it.
		unregisterInstanceMethod(jump);
		EXPECT_TRUE(call->IsRemoved());
		jump.SetCallConst(false);
		EXPECT_TRUE(static_cast<const MethodCallEntry&>(*call).IsCallConst());
		registerInstanceMethod(jump);
	}

	TEST_F(MethodNodesTest, MacrosFileAnImageOfTheirSignature)
	{
		Instance& player = MakeClass(u"MacroPlayer");
		Macro& jump = player.AddMacro(u"Jump", 0, MacroType::Instance);
		jump.AddInput(u"Go");
		jump.AddOutput(u"Done");
		setNodeTestAttribute(jump, u"Height", core::VariableType::Float);
		jump.AddReturnValue(u"Landed", core::TypeId(core::VariableType::Bool), false);
		const FullScope classScope = player.GetFullScope();
		const FullScopeResult jumpScopeText = jump.GetFullScope();
		const FullScope jumpScope = jumpScopeText.GetValue();
		EXPECT_EQ(NamesIn(classScope), (Names{u"MacroPlayer::Jump"}));
		EXPECT_EQ(NamesIn(jumpScope), (Names{u"In", u"Out"}));

		const RegistryEntry& node = EntryIn(classScope, u"MacroPlayer::Jump");
		EXPECT_EQ(node.GetTargetType(), TargetType::MacroNode);
		EXPECT_EQ(InputNames(node.GetDeclaration()), (Names{u"Go"}));
		EXPECT_EQ(OutputNames(node.GetDeclaration()), (Names{u"Done"}));
		EXPECT_EQ(AttributeNames(node.GetDeclaration()), (Names{u"Height"}));
		EXPECT_EQ(ReturnNames(node.GetDeclaration()), (Names{u"Landed"}));

		const RegistryEntry& in = EntryIn(jumpScope, u"In");
		EXPECT_EQ(in.GetTargetType(), TargetType::MacroIn);
		EXPECT_TRUE(InputNames(in.GetDeclaration()).empty());
		EXPECT_EQ(OutputNames(in.GetDeclaration()), (Names{u"Go"}));
		EXPECT_EQ(ReturnNames(in.GetDeclaration()), (Names{u"Height"}));
		EXPECT_TRUE(in.GetDeclaration().GetAttributes().IsEmpty());

		const RegistryEntry& out = EntryIn(jumpScope, u"Out");
		EXPECT_EQ(out.GetTargetType(), TargetType::MacroOut);
		EXPECT_EQ(InputNames(out.GetDeclaration()), (Names{u"Done"}));
		EXPECT_TRUE(OutputNames(out.GetDeclaration()).empty());
		ASSERT_EQ(AttributeNames(out.GetDeclaration()), (Names{u"Landed"}));
		EXPECT_TRUE(out.GetDeclaration().GetAttributes()[0].CanBeNull());
		EXPECT_TRUE(out.GetDeclaration().GetReturn().IsEmpty());

		// A placed Out gets a new result after its declaration is rebuilt.
		jump.AddReturnValue(u"Distance", core::TypeId(core::VariableType::Float), false);
		EXPECT_EQ(AttributeNames(out.GetDeclaration()), (Names{u"Landed", u"Distance"}));

		player.RemoveMacro(jump);
		EXPECT_TRUE(NamesIn(classScope).empty());
		EXPECT_FALSE(Registry::IsScopeRegistered(jumpScope));
	}

	TEST_F(MethodNodesTest, WhereEachNodeMayStand)
	{
		Instance& base = MakeClass(u"PlaceBase");
		Instance& player = MakeClass(u"PlacePlayer", &base);
		Instance& hero = MakeClass(u"PlaceHero", &player);
		Method& baseJump = base.AddMethod(u"Jump", false, MethodType::Virtual);
		Method& jump = player.AddMethod(u"Jump", false, MethodType::Virtual);
		jump.AddDefaultIO();
		jump.MarkOverride();
		Method& heroJump = hero.AddMethod(u"Jump", false, MethodType::Default);
		heroJump.AddDefaultIO();
		heroJump.MarkOverride();
		Method& idle = player.AddMethod(u"Idle", false, MethodType::Default);
		idle.AddDefaultIO();
		Method& look = player.AddMethod(u"Look", true, MethodType::Default);
		Method& secret = base.AddMethod(u"Secret", false, MethodType::Default);
		secret.SetVisibility(Visibility::Private);
		Method& playerSecret = player.AddMethod(u"Secret", false, MethodType::Default);
		(void)playerSecret;
		for (Method* method : {&baseJump, &jump, &heroJump, &idle, &look})
			method->SetVisibility(Visibility::Protected);

		Macro& wave = player.AddMacro(u"Wave", 0, MacroType::Instance);
		wave.AddDefaultIO();
		createDefaultMacroNodes(wave);

		const FullScope playerScope = player.GetFullScope();
		const auto inScope = [](const BaseMethod& member, const char16_t* name) -> const RegistryEntry&
		{ return EntryIn(member.GetFullScope().GetValue(), name); };
		const UnitContext playerMain(player, false);
		const UnitContext heroMain(hero, false);
		const UnitContext inJump(jump);
		const UnitContext inIdle(idle);
		const UnitContext inLook(look);
		const UnitContext inWave(wave);

		struct Row
		{
			const char* what;
			const RegistryEntry& entry;
			const UnitContext& unit;
			bool allowed;
		};
		const Row rows[] = {
			{"self form in its class", EntryIn(playerScope, u"Jump"), playerMain, true},
			{"self form hidden by the derived class's override", EntryIn(playerScope, u"Jump"), heroMain, false},
			{"the override's own self form", EntryIn(hero.GetFullScope(), u"Jump"), heroMain, true},
			{"class form from the derived class", EntryIn(playerScope, u"PlacePlayer::Jump"), heroMain, true},
			{"non-const call in a const method", EntryIn(playerScope, u"Idle"), inLook, false},
			{"const call in a const method", EntryIn(playerScope, u"Look"), inLook, true},
			{"base call of an overriding method", EntryIn(playerScope, u"Base::Jump"), playerMain, true},
			{"base call only in its own class", EntryIn(playerScope, u"Base::Jump"), heroMain, false},
			{"base call of a private base method", EntryIn(playerScope, u"Base::Secret"), playerMain, false},
			{"super in the overriding method", inScope(jump, u"Super"), inJump, true},
			{"super in a method overriding nothing", inScope(idle, u"Super"), inIdle, false},
			{"super outside its method", inScope(jump, u"Super"), inIdle, false},
			{"second In of a method with pins", inScope(jump, u"In"), inJump, false},
			{"In outside its method", inScope(idle, u"In"), inJump, false},
			{"further Out of a method with pins", inScope(jump, u"Out"), inJump, true},
			{"further In of a const method", inScope(look, u"In"), inLook, true},
			{"second Out of a const method", inScope(look, u"Out"), inLook, false},
			{"macro node in its class", EntryIn(playerScope, u"PlacePlayer::Wave"), playerMain, true},
			{"macro node in its own body", EntryIn(playerScope, u"PlacePlayer::Wave"), inWave, false},
			{"second macro In", inScope(wave, u"In"), inWave, false},
			{"macro Out outside its body", inScope(wave, u"Out"), inJump, false},
		};
		// Bodies hold their default nodes: jump its In, look its Out.
		createDefaultMethodNodes(jump);
		createDefaultMethodNodes(look);
		for (const Row& row : rows)
			EXPECT_EQ(row.entry.CanAdd(row.unit), row.allowed) << row.what;
	}
}
