// The script functions every component type gets when it registers: its
// nodes, attribute context and enum value as registered, and the nodes run
// as compiled scripts on a running scene (attach, set, get, prefab
// defaults) with their errors. The suite's types: Position (X, Y) and
// Health (Value) under "Test\Main", Sprite (no attributes) under "Test\Extra".

#include "engine/Core/DynamicEnum.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/NativeType.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/SceneContext.h"
#include "engine/Game/SceneRuntime.h"
#include "sdk/File/FileException.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"
#include "tests/engine/Event/Binding/FunctorTestSupport.h"
#include "engine/Event/Bytecode/CompilerMessage.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;
using vl::test::ecs::Health;
using vl::test::ecs::Position;

namespace
{
	const event::RegistryEntry& componentNode(const char16_t* name)
	{
		const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
		if (!entry)
			throw std::runtime_error("no node " + sys::toUtf8(name));
		return *entry;
	}

	std::vector<std::string> componentPins(const event::RegistryEntry& entry)
	{
		std::vector<std::string> names;
		for (const event::AttributeDeclaration& attribute : entry.GetDeclaration().GetAttributes())
			names.push_back(sys::toUtf8(attribute.GetName()));
		for (const event::ReturnDeclaration& returned : entry.GetDeclaration().GetReturn())
			names.push_back("-> " + sys::toUtf8(returned.GetName()));
		return names;
	}

	core::Variable componentEntityInput(const EntityReference* reference)
	{
		return core::Variable(core::ConstVariableView(&reference, core::typeIdOf<EntityReference*>()));
	}

	core::Variable componentPrefabInput(const Prefab* prefab)
	{
		return core::Variable(core::ConstVariableView(&prefab, core::typeIdOf<Prefab*>()));
	}

	// The script error a compiled run of the node ended in; empty when it finished.
	std::string componentRunError(const event::RegistryEntry& entry, std::vector<core::Variable> inputs, const game::SceneContext& context)
	{
		try
		{
			event::bind_test::runBound(entry, std::move(inputs), &context);
		}
		catch (const std::exception& error)
		{
			// The script's stack trace follows the message.
			const std::string text = error.what();
			return text.substr(0, text.find('\n'));
		}
		return {};
	}

	const char* const COMPONENT_WORLD = R"(World:
    UID: 4
    Entities:
        - UID: 1
          Name: Well
          Components:
              Health:
                  Attributes:
                      Value: 100
        - UID: 2
          Name: Bucket
        - UID: 3
          Name: Rope
)";

	class ComponentScriptScene
	{
	public:
		ComponentScriptScene() { game.Enter(game.AddScene(0xC5, u"Well", COMPONENT_WORLD)); }

		const game::SceneContext& Context() const { return game.Runtime().GetContext(); }
		EntityReference& Reference(int uid) const { return game.Entities().GetReference(uid); }
		Entity& Find(int uid) const { return *game.Find(uid); }
		Health* HealthOf(int uid) const { return static_cast<Health*>(Find(uid).GetComponent(Health::GetStaticType())); }

		test::ecs::EntityGame game;
	};
}

TEST(ComponentScriptFunctionsTest, EveryTypeFilesItsNodesContextAndEnumValue)
{
	struct Row
	{
		const char16_t* name;
		const char16_t* folder;
		std::vector<std::string> pins;
	};
	const Row rows[] = {
		{u"AttachEntityPositionComponent", u"Test\\Main", {"entity", "X", "Y"}},
		{u"GetPrefabPositionDefaults", u"Test\\Main", {"Prefab", "-> X", "-> Y"}},
		{u"GetEntityPositionX", u"Test\\Main\\Position", {"entity", "-> Position::X"}},
		{u"SetEntityPositionX", u"Test\\Main\\Position", {"entity", "X"}},
		{u"GetEntityPositionY", u"Test\\Main\\Position", {"entity", "-> Position::Y"}},
		{u"SetEntityPositionY", u"Test\\Main\\Position", {"entity", "Y"}},
		{u"GetEntityHealthValue", u"Test\\Main\\Health", {"entity", "-> Health::Value"}},
		// A type without attributes: the two nodes, no folder of its own.
		{u"AttachEntitySpriteComponent", u"Test\\Extra", {"entity"}},
		{u"GetPrefabSpriteDefaults", u"Test\\Extra", {"Prefab"}},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(sys::toUtf8(row.name));
		const event::RegistryEntry& entry = componentNode(row.name);
		EXPECT_EQ(entry.GetFilter(), sys::WStringView(row.folder));
		EXPECT_EQ(componentPins(entry), row.pins);
	}
	for (const event::RegistryEntry* entry : event::Registry::GetRegistered())
		EXPECT_NE(entry->GetFilter(), sys::WStringView(u"Test\\Extra\\Sprite")) << sys::toUtf8(entry->GetName());

	const event::RegistryEntry& attach = componentNode(u"AttachEntityPositionComponent");
	EXPECT_EQ(attach.GetTargetType(), event::TargetType::Default);
	EXPECT_FALSE(attach.GetDeclaration().GetAttributes()[0].CanBeNull());
	EXPECT_TRUE(attach.GetDeclaration().GetAttributes()[1].CanBeNull());
	const event::RegistryEntry& defaults = componentNode(u"GetPrefabPositionDefaults");
	EXPECT_EQ(defaults.GetTargetType(), event::TargetType::Const);
	EXPECT_TRUE(defaults.CanBeConstexpr());
	EXPECT_EQ(componentNode(u"GetEntityPositionX").GetTargetType(), event::TargetType::Const);
	EXPECT_TRUE(componentNode(u"GetEntityPositionX").IsClassCall());
	EXPECT_EQ(componentNode(u"SetEntityHealthValue").GetDeclaration().GetAttributes()[1].GetDefault(), core::Variable::FromValue(100));
	EXPECT_NE(componentNode(u"SetEntityHealthValue").CreateData(), nullptr) << "the setter's data";

	// The attributes under the type's context; the type's name as a value of "ComponentType".
	EXPECT_EQ(event::SymbolRegistry::GetAttributeContext(u"Component_Position"), sys::WStringView(u"Component_Position"));
	EXPECT_EQ(event::SymbolRegistry::GetAttribute(u"Component_Position", u"Y").name, sys::StringView("Component_Position::Y"));
	const std::uint8_t componentEnum = core::DynamicEnum<BaseComponent>::GetStaticType();
	EXPECT_EQ(core::TypeRegistry<core::Enum>::GetType(u"ComponentType"), componentEnum);
	EXPECT_EQ(core::EnumRegistry::GetEnumValueName(core::Enum(Health::GetStaticType(), componentEnum)), sys::WStringView(u"Health"));
	EXPECT_EQ(core::EnumRegistry::GetEnumValue(componentEnum, u"Sprite").ToInt(), test::ecs::Sprite::GetStaticType());

	// The four calls came with the first type, one after another, and only then.
	std::vector<std::uint64_t> orders;
	for (const char* name : {"AccessComponent", "AccessComponent_Checked", "AttachComponent", "AccessPrefabComponent"})
		orders.push_back(event::SymbolRegistry::GetFunctor(name).order);
	for (std::size_t index = 1; index < orders.size(); ++index)
		EXPECT_EQ(orders[index], orders[0] + index);
	EXPECT_EQ(event::SymbolRegistry::GetFunctor("AttachComponent").entry->GetStackEffect(), (event::FunctorStackEffect{16, 0}));
}

TEST(ComponentScriptFunctionsTest, CompiledScriptAttachesSetsAndReadsAComponent)
{
	ComponentScriptScene scene;
	// Rope has no Health: the attach gives it one with the script's value.
	event::bind_test::runBound(componentNode(u"AttachEntityHealthComponent"), {componentEntityInput(&scene.Reference(3)), core::Variable::FromValue(42)},
		&scene.Context());
	ASSERT_NE(scene.HealthOf(3), nullptr);
	EXPECT_EQ(scene.HealthOf(3)->value, 42);

	event::bind_test::runBound(componentNode(u"SetEntityHealthValue"), {componentEntityInput(&scene.Reference(1)), core::Variable::FromValue(7)},
		&scene.Context());
	EXPECT_EQ(scene.HealthOf(1)->value, 7);
	EXPECT_EQ(event::bind_test::runBound(componentNode(u"GetEntityHealthValue"), {componentEntityInput(&scene.Reference(1))}, &scene.Context()),
		core::Variable::FromValue(7));
	EXPECT_EQ(event::bind_test::runBound(componentNode(u"GetEntityHealthValue"), {componentEntityInput(&scene.Reference(3))}, &scene.Context()),
		core::Variable::FromValue(42));

	// Attaching what the entity has gives it back with the script's values.
	event::bind_test::runBound(componentNode(u"AttachEntityHealthComponent"), {componentEntityInput(&scene.Reference(1)), core::Variable::FromValue(9)},
		&scene.Context());
	EXPECT_EQ(scene.HealthOf(1)->value, 9);
}

TEST(ComponentScriptFunctionsTest, MissingEntitiesAndComponentsAreScriptErrors)
{
	ComponentScriptScene scene;
	const std::string bucket = sys::toUtf8(entityToString(scene.Find(2)));
	EXPECT_EQ(componentRunError(componentNode(u"GetEntityHealthValue"), {componentEntityInput(&scene.Reference(2))}, scene.Context()),
		"Entity '" + bucket + "' is missing component 'Health'.");
	EXPECT_EQ(componentRunError(componentNode(u"SetEntityHealthValue"), {componentEntityInput(&scene.Reference(2)), core::Variable::FromValue(1)},
				  scene.Context()),
		"Entity '" + bucket + "' is missing component 'Health'.");

	EntityReference& rope = scene.Reference(3);
	scene.game.World().GetEntities().RemoveEntity(scene.Find(3));
	scene.game.Tick();
	ASSERT_EQ(rope.GetOwnedObject(), nullptr);
	EXPECT_EQ(componentRunError(componentNode(u"GetEntityHealthValue"), {componentEntityInput(&rope)}, scene.Context()),
		"Entity with UID 3 does not exist anymore.");
	EXPECT_EQ(componentRunError(componentNode(u"AttachEntityHealthComponent"), {componentEntityInput(&rope), core::Variable::FromValue(1)}, scene.Context()),
		"Entity " + sys::toUtf8(rope.ToKey()) + " doesn't exist.");
}

TEST(ComponentScriptFunctionsTest, NullCheckedGettersAndSettersSkipWhatIsMissing)
{
	ComponentScriptScene scene;
	EntityReference& rope = scene.Reference(3);
	scene.game.World().GetEntities().RemoveEntity(scene.Find(3));
	scene.game.Tick();
	ASSERT_EQ(rope.GetOwnedObject(), nullptr);
	event::RuntimeCommand::Flags checked;
	checked.checkNullCall = true;
	struct Row
	{
		const char* name;
		const EntityReference* entity;
		std::int32_t read;
	};
	const Row rows[] = {
		{"null entity", nullptr, 0},
		{"entity without the component", &scene.Reference(2), 0},
		{"removed entity", &rope, 0},
		{"entity with the component", &scene.Reference(1), 100},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.name);
		event::bind_test::BoundRun getter(componentNode(u"GetEntityHealthValue"), {componentEntityInput(row.entity)}, &scene.Context(), checked);
		ASSERT_NO_THROW(getter.Start());
		EXPECT_EQ(getter.TakeResult(), core::Variable::FromValue(row.read));
		event::bind_test::BoundRun setter(componentNode(u"SetEntityHealthValue"), {componentEntityInput(row.entity), core::Variable::FromValue(5)},
			&scene.Context(), checked);
		ASSERT_NO_THROW(setter.Start());
	}
	EXPECT_EQ(scene.HealthOf(1)->value, 5);
	EXPECT_EQ(scene.Find(2).GetComponent(Health::GetStaticType()), nullptr);

	// Without the check, a null entity is the script's error.
	EXPECT_EQ(componentRunError(componentNode(u"GetEntityHealthValue"), {componentEntityInput(nullptr)}, scene.Context()),
		"Entity reference was null.");
}

TEST(ComponentScriptFunctionsTest, GettersHandOutTheComponentsOwnAttribute)
{
	ComponentScriptScene scene;
	const event::RegistryEntry& getter = componentNode(u"GetEntityHealthValue");
	ASSERT_EQ(getter.GetDeclaration().GetReturn().Size(), 1u);
	EXPECT_TRUE(getter.GetDeclaration().GetReturn()[0].IsReference());

	// A reader whose call keeps the getter's return by reference gets the attribute's address.
	static const void* s_read = nullptr;
	static const sys::StringView keep = event::SymbolRegistry::RegisterOrAccessNativeCall(
		"KeepComponentAttributeAddress", [](const event::ExecutionState& state) { s_read = state.pStack->Pop<const void*>(); });
	event::SymbolRegistry::SetNativeCallStackEffect(keep, 8, 0);
	s_read = nullptr;
	event::bind_test::BoundRun run(getter, {componentEntityInput(&scene.Reference(1))}, &scene.Context());
	run.Keeper().compile = [&run](event::CompilationContext& context)
	{
		event::CallRecord call = context.BeginCall();
		event::CompilationContext body(context, call);
		body.CompileCommand(run.Node());
		body.Generator().WriteCallNative(keep);
		body.ReleaseLocalList(call.vReleaseList, true);
		body.ExitFrame();
	};
	run.Start();
	EXPECT_EQ(s_read, &scene.HealthOf(1)->value);
}

TEST(ComponentScriptFunctionsTest, PrefabDefaultsAreReadWhenFoldedOrRun)
{
	ComponentScriptScene scene;
	EntityPrefabComponentIO io;
	const auto makePrefab = [&](const char16_t* name)
	{
		sys::SharedPtr<Prefab> prefab = test::ecs::makeTestPrefab(name);
		prefab->SetComponent(EntityPrefabComponent::GetStaticType(), io.CreateDefault(*prefab));
		return prefab;
	};
	const sys::SharedPtr<Prefab> tower = makePrefab(u"Tower");
	auto& corner = static_cast<Position&>(EntityPrefabComponent::Get(*tower).GetEntity()->AttachComponent(Position::GetStaticType()));
	corner.x = 3.0f;
	corner.y = 4.0f;
	const sys::SharedPtr<Prefab> ghost = makePrefab(u"Ghost");
	const event::RegistryEntry& defaults = componentNode(u"GetPrefabPositionDefaults");

	// Run as code: the first return is kept; a prefab without the component is a script error.
	EXPECT_EQ(event::bind_test::runBound(defaults, {componentPrefabInput(tower.Get())}, &scene.Context()), core::Variable::FromValue(3.0f));
	EXPECT_EQ(componentRunError(defaults, {componentPrefabInput(ghost.Get())}, scene.Context()), "Prefab 'Ghost' doesn't have component 'Position'.");

	// Folded at compile time: all returns, or the compile error.
	event::bind_test::BoundRun towerRun(defaults, {componentPrefabInput(tower.Get())}, &scene.Context());
	event::ConstexprEvaluationContext folded(towerRun.Unit().unitRecord, towerRun.Node());
	defaults.EvaluateConstexpr(folded);
	ASSERT_EQ(folded.GetResults().Size(), 2u);
	EXPECT_EQ(folded.GetResults()[0], core::Variable::FromValue(3.0f));
	EXPECT_EQ(folded.GetResults()[1], core::Variable::FromValue(4.0f));
	EXPECT_FALSE(folded.HasError());

	event::bind_test::BoundRun ghostRun(defaults, {componentPrefabInput(ghost.Get())}, &scene.Context());
	std::vector<std::string> messages;
	ghostRun.Unit().unitRecord.messages.SetCallback(&messages, [](void* user, const event::CompilerMessage& message) {
		static_cast<std::vector<std::string>*>(user)->push_back(sys::narrowString(message.GetText()));
	});
	event::ConstexprEvaluationContext refused(ghostRun.Unit().unitRecord, ghostRun.Node());
	defaults.EvaluateConstexpr(refused);
	EXPECT_TRUE(refused.HasError());
	EXPECT_FALSE(refused.HasResults());
	ASSERT_EQ(messages.size(), 1u);
	EXPECT_NE(messages[0].find("Prefab 'Ghost' is missing component 'Position'."), std::string::npos) << messages[0];
}

TEST(ComponentScriptFunctionsTest, CodeNamingAnUnregisteredComponentTypeIsRefused)
{
	ComponentScriptScene scene;
	const sys::SharedPtr<Prefab> barrel = test::ecs::makeTestPrefab(u"Barrel");
	event::bind_test::BoundRun run(componentNode(u"GetPrefabHealthDefaults"), {componentPrefabInput(barrel.Get())}, &scene.Context());
	run.Compile();
	const std::string bytes = event::functor_test::serialize(run.Unit().generator.GetInstructions());
	// The code keeps the type's name and reads back as long as the type is registered.
	EXPECT_NO_THROW(event::functor_test::read(bytes));
	const std::string known("H\0e\0a\0l\0t\0h\0", 12);
	const std::string unknown("W\0e\0a\0l\0t\0h\0", 12);
	std::string renamed = bytes;
	for (std::size_t at = renamed.find(known); at != std::string::npos; at = renamed.find(known, at))
		renamed.replace(at, known.size(), unknown);
	ASSERT_NE(renamed, bytes);
	try
	{
		event::functor_test::read(renamed);
		ADD_FAILURE() << "code of an unknown component type was read";
	}
	catch (const file::FileException& error)
	{
		EXPECT_EQ(std::string(error.what()), "The script code uses the component type 'Wealth', which is not registered.");
	}
}
