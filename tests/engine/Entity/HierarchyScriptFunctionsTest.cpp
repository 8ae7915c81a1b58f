// The hierarchy's script functions: what is registered, and the calls run
// as compiled script code on a running scene.

#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneGameSystem.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::EntityGame;

namespace
{
	// A(1) with B(2) holding D(4), and C(3); E(5) is a root of its own.
	const char* const HIERARCHY_WORLD = R"(World:
    UID: 6
    Entities:
        - UID: 1
          Name: A
          Children: [2, 3]
        - UID: 2
          Name: B
          Children: [4]
        - UID: 3
          Name: C
        - UID: 4
          Name: D
        - UID: 5
          Name: E
)";

	std::vector<std::string>& hierarchyMessages()
	{
		static std::vector<std::string> messages;
		return messages;
	}

	const event::RegistryEntry& hierarchyEntry(const char16_t* name)
	{
		const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no entry " + sys::toUtf8(name));
		return *entry;
	}

	core::Variable hierarchyObject(EntityReference* reference)
	{
		return core::Variable(core::ConstVariableView(&reference, core::typeIdOf<EntityReference*>()));
	}

	// The UIDs a result names: one entity (-1 for null), or an array's entities.
	std::vector<int> hierarchyUIDs(const core::Variable& result)
	{
		std::vector<int> uids;
		if (result.GetTypeId().IsArray())
		{
			for (const EntityReference* reference : *static_cast<const sys::Vector<EntityReference*, std::uint32_t>*>(result.GetDataPointer()))
				uids.push_back(reference ? reference->GetUID() : -1);
		}
		else
		{
			const EntityReference* reference = *static_cast<EntityReference* const*>(result.GetDataPointer());
			uids.push_back(reference ? reference->GetUID() : -1);
		}
		return uids;
	}

	class HierarchyScriptFunctionsTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			if (!event::Registry::GetEntry(event::GLOBAL_SCOPE, u"GetEntityParent"))
				ParentData::OnRegister(u"Engine\\Entity");
		}

		HierarchyScriptFunctionsTest()
		{
			m_game.Enter(m_game.AddScene(0xB1, u"Tree", HIERARCHY_WORLD));
			MessageRegistrationContext registration = m_game.World().GetMessages().BeginRegisterDefault();
			registration.RegisterTyped<EntityAction<AttachEntityAction>>([](const Entity& entity, bool keepWorld)
				{ hierarchyMessages().push_back("Attach " + std::to_string(entity.GetUID()) + (keepWorld ? " keep" : "")); });
			registration.Register<EntityAction<DetachEntityAction>>(
				[](const Entity& entity) { hierarchyMessages().push_back("Detach " + std::to_string(entity.GetUID())); });
			hierarchyMessages().clear();
		}

		EntityReference* Ref(int uid) const { return &m_game.Entities().GetReference(uid); }
		ParentData& Record(int uid) const { return ParentData::Get(*m_game.Find(uid)); }
		const game::SceneContext* Context() const { return &m_game.Runtime().GetContext(); }

		core::Variable Call(const char16_t* name, std::vector<core::Variable> inputs) const
		{
			return event::bind_test::runBound(hierarchyEntry(name), std::move(inputs), Context());
		}

		// The script error of a call, empty when it ran.
		std::string ErrorOf(const char16_t* name, std::vector<core::Variable> inputs) const
		{
			try
			{
				Call(name, std::move(inputs));
			}
			catch (const std::exception& error)
			{
				return error.what();
			}
			return {};
		}

		std::vector<int> Children(int uid) const
		{
			std::vector<int> uids;
			for (const EntityHandle& child : Record(uid).GetChildren())
				uids.push_back(child.GetUID());
			return uids;
		}

		EntityGame m_game;
	};
}

TEST_F(HierarchyScriptFunctionsTest, RegistersElevenFunctionsAndTheVisibleVariable)
{
	struct Row
	{
		const char16_t* name;
		std::vector<std::string> inputs;
		std::vector<std::string> outputs;
		bool pure;
	};
	const std::vector<Row> rows = {
		{u"AttachEntity", {"parent", "child", "keepWorld"}, {}, false},
		{u"DetachEntity", {"entity"}, {}, false},
		{u"GetEntityChildrenWithPrefab", {"Entity", "prefab"}, {"children"}, true},
		{u"GetFirstEntityChildWithPrefab", {"Entity", "prefab"}, {"child"}, true},
		{u"GetEntityParent", {"Entity"}, {"parent"}, true},
		{u"GetEntityRoot", {"Entity"}, {"root"}, true},
		{u"GetEntityRootParent", {"Entity"}, {"root"}, true},
		{u"GetEntityChildren", {"Entity"}, {"children"}, true},
		{u"GetNumEntityChildren", {"Entity"}, {"children"}, true},
		{u"GetAllEntityChildren", {"Entity"}, {"children"}, true},
		{u"IsEntityVisible", {"Entity"}, {"visible"}, true},
		{u"IsEntitySelfVisible", {"Entity"}, {"Visible"}, true},
		{u"SetEntityVisible", {"Entity", "Visible"}, {}, false},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(sys::toUtf8(row.name));
		const event::RegistryEntry& entry = hierarchyEntry(row.name);
		EXPECT_EQ(entry.GetFilter(), sys::WStringView(u"Engine\\Entity"));
		const event::Declaration& declaration = entry.GetDeclaration();
		std::vector<std::string> inputs, outputs;
		for (const event::AttributeDeclaration& attribute : declaration.GetAttributes())
			inputs.push_back(sys::toUtf8(attribute.GetName()));
		for (const event::ReturnDeclaration& returned : declaration.GetReturn())
			outputs.push_back(sys::toUtf8(returned.GetName()));
		EXPECT_EQ(inputs, row.inputs);
		EXPECT_EQ(outputs, row.outputs);
		EXPECT_EQ(declaration.IsConst(), row.pure);
		// The array calls build their arrays at their targets.
		const bool array = !declaration.GetReturn().IsEmpty() && declaration.GetReturn()[0].GetTypeId().IsArray();
		EXPECT_EQ(entry.AlwaysPromote(), array);
	}
	EXPECT_EQ(hierarchyEntry(u"SetEntityVisible").GetDeclaration().GetAttributes()[1].GetDefault(), core::Variable::FromValue(true));
	EXPECT_EQ(hierarchyEntry(u"GetEntityParent").GetDeclaration().GetAttributes()[0].GetTypeId(), core::typeIdOf<EntityReference*>());

	// The record access and the default-returning natives of the class calls.
	for (const char* native : {"AccessNullCheckedAttribute_Entity.Data<Parent>", "AccessMemberClass_ParentData", "GetEntityParent_return_defaults",
			 "GetEntityParent_return_defaults_stack", "GetNumEntityChildren_return_defaults_stack", "GetAllEntityChildren_return_defaults"})
		EXPECT_TRUE(event::SymbolRegistry::IsNativeCallRegistered(native)) << native;
	EXPECT_FALSE(event::SymbolRegistry::IsNativeCallRegistered("GetAllEntityChildren_return_defaults_stack"));
}

TEST_F(HierarchyScriptFunctionsTest, QueriesRunAsCompiledCalls)
{
	struct Row
	{
		const char16_t* name;
		int entity;
		std::vector<int> uids;
	};
	// -1 stands for a null reference.
	const std::vector<Row> rows = {
		{u"GetEntityChildren", 1, {2, 3}},
		{u"GetEntityChildren", 3, {}},
		{u"GetAllEntityChildren", 1, {2, 4, 3}},
		{u"GetAllEntityChildren", 4, {}},
		{u"GetEntityParent", 4, {2}},
		{u"GetEntityParent", 1, {-1}},
		{u"GetEntityRoot", 3, {3}},
		{u"GetEntityRootParent", 4, {2}},
		{u"GetEntityRootParent", 5, {-1}},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(sys::toUtf8(row.name) + " of " + std::to_string(row.entity));
		EXPECT_EQ(hierarchyUIDs(Call(row.name, {hierarchyObject(Ref(row.entity))})), row.uids);
	}
	EXPECT_EQ(Call(u"GetNumEntityChildren", {hierarchyObject(Ref(1))}), core::Variable::FromValue(2));
	EXPECT_EQ(Call(u"GetNumEntityChildren", {hierarchyObject(Ref(4))}), core::Variable::FromValue(0));
}

TEST_F(HierarchyScriptFunctionsTest, AttachAndDetachSendTheirMessagesInOrder)
{
	// E has no parent: only the attach message.
	Call(u"AttachEntity", {hierarchyObject(Ref(1)), hierarchyObject(Ref(5)), core::Variable::FromValue(true)});
	EXPECT_EQ(Children(1), (std::vector<int>{2, 3, 5}));
	// D moves from B to A: detached first, and it ends as A's last child.
	Call(u"AttachEntity", {hierarchyObject(Ref(1)), hierarchyObject(Ref(4)), core::Variable::FromValue(false)});
	EXPECT_EQ(Children(1), (std::vector<int>{2, 3, 5, 4}));
	EXPECT_TRUE(Children(2).empty());
	EXPECT_EQ(Record(4).GetParentUID(), 1);
	// A root: nothing to detach, no message.
	Call(u"DetachEntity", {hierarchyObject(Ref(1))});
	Call(u"DetachEntity", {hierarchyObject(Ref(3))});
	EXPECT_FALSE(Record(3).HasParent());
	EXPECT_EQ(hierarchyMessages(), (std::vector<std::string>{"Attach 5 keep", "Detach 4", "Attach 4", "Detach 3"}));
}

TEST_F(HierarchyScriptFunctionsTest, AttachMakingAnEntityItsOwnAncestorIsAScriptErrorBeforeAnyMessage)
{
	const std::string error = ErrorOf(u"AttachEntity", {hierarchyObject(Ref(4)), hierarchyObject(Ref(1)), core::Variable::FromValue(false)});
	EXPECT_NE(error.find("Cannot attach entity"), std::string::npos) << error;
	EXPECT_NE(error.find("'A (1)'"), std::string::npos) << error;
	EXPECT_NE(error.find("'D (4)'"), std::string::npos) << error;
	EXPECT_FALSE(ErrorOf(u"AttachEntity", {hierarchyObject(Ref(2)), hierarchyObject(Ref(2)), core::Variable::FromValue(false)}).empty());
	EXPECT_TRUE(hierarchyMessages().empty());
	EXPECT_EQ(Children(1), (std::vector<int>{2, 3}));
	EXPECT_EQ(Children(4), std::vector<int>{});
}

TEST_F(HierarchyScriptFunctionsTest, HidingAParentHidesItsDescendantsButNotTheirOwnFlags)
{
	Call(u"SetEntityVisible", {hierarchyObject(Ref(1)), core::Variable::FromValue(false)});
	for (const int uid : {1, 2, 3, 4})
	{
		SCOPED_TRACE(uid);
		EXPECT_EQ(Call(u"IsEntityVisible", {hierarchyObject(Ref(uid))}), core::Variable::FromValue(false));
		EXPECT_EQ(Call(u"IsEntitySelfVisible", {hierarchyObject(Ref(uid))}), core::Variable::FromValue(uid != 1));
	}
	EXPECT_EQ(Call(u"IsEntityVisible", {hierarchyObject(Ref(5))}), core::Variable::FromValue(true));
	Call(u"SetEntityVisible", {hierarchyObject(Ref(1)), core::Variable::FromValue(true)});
	EXPECT_TRUE(Record(4).IsVisible());
}

TEST_F(HierarchyScriptFunctionsTest, AnEntityThatLeftTheWorldIsTheMissingEntityError)
{
	EntityReference* gone = Ref(3);
	gone->AddRef();
	m_game.World().GetEntities().RemoveEntity(*m_game.Find(3));
	m_game.Tick();
	ASSERT_EQ(gone->GetOwnedObject(), nullptr);
	EXPECT_NE(ErrorOf(u"GetEntityParent", {hierarchyObject(gone)}).find("Entity with UID 3 does not exist anymore."), std::string::npos);
	EXPECT_NE(ErrorOf(u"DetachEntity", {hierarchyObject(gone)}).find("Entity with UID 3 does not exist anymore."), std::string::npos);
	gone->Release();
}

TEST_F(HierarchyScriptFunctionsTest, ANullEntityIsAScriptErrorOrTheDefaultsOfANullCheckedCall)
{
	EntityReference* const none = nullptr;
	// Plain calls refuse a null entity as a script error, never reaching a record.
	const std::string refused = "The entity given to an entity function was null.";
	for (const char16_t* name : {u"GetEntityParent", u"GetNumEntityChildren", u"GetEntityChildren", u"DetachEntity"})
	{
		SCOPED_TRACE(sys::toUtf8(name));
		EXPECT_NE(ErrorOf(name, {hierarchyObject(none)}).find(refused), std::string::npos);
	}
	EXPECT_NE(ErrorOf(u"AttachEntity", {hierarchyObject(Ref(1)), hierarchyObject(none), core::Variable::FromValue(false)}).find(refused),
		std::string::npos);
	EXPECT_TRUE(hierarchyMessages().empty());

	// A null-checked class call skips the call and gives the defaults.
	event::RuntimeCommand::Flags checked;
	checked.checkNullCall = true;
	const auto checkedCall = [&](const char16_t* name)
	{
		event::bind_test::BoundRun run(hierarchyEntry(name), {hierarchyObject(none)}, Context(), checked);
		run.Start();
		return run.TakeResult();
	};
	EXPECT_EQ(hierarchyUIDs(checkedCall(u"GetEntityParent")), std::vector<int>{-1});
	EXPECT_EQ(checkedCall(u"GetNumEntityChildren"), core::Variable::FromValue(0));
	EXPECT_EQ(checkedCall(u"IsEntityVisible"), core::Variable::FromValue(false));
	EXPECT_TRUE(hierarchyUIDs(checkedCall(u"GetAllEntityChildren")).empty());
}

TEST_F(HierarchyScriptFunctionsTest, AnEntityResultHoldsOneCountWhereTheScriptKeepsIt)
{
	struct Row
	{
		const char16_t* name;
		int entity;
		int result;
	};
	for (const Row& row : {Row{u"GetEntityParent", 4, 2}, Row{u"GetEntityRoot", 3, 3}, Row{u"GetEntityRootParent", 4, 2}})
	{
		SCOPED_TRACE(sys::toUtf8(row.name));
		EntityReference* result = Ref(row.result);
		event::bind_test::BoundRun run(hierarchyEntry(row.name), {hierarchyObject(Ref(row.entity))}, Context());
		const std::uint32_t before = result->NumRefs();
		// The script keeps the result in its object: one count, the call's own target released.
		run.Start();
		EXPECT_EQ(result->NumRefs(), before + 1);
		{
			const core::Variable taken = run.TakeResult();
			EXPECT_EQ(hierarchyUIDs(taken), std::vector<int>{row.result});
			EXPECT_EQ(result->NumRefs(), before + 1);
		}
		EXPECT_EQ(result->NumRefs(), before);
	}
}
