// How scripts reach entities and composites through their references: the
// natives that read a reference's script instance, the composite's owner and
// the entity's parent, the suppliers behind "OWNER" and "PARENT", the
// resolution errors and the script type names.

#include "engine/Core/AccessibleObjectContainer.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Data/EntityScriptAccess.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/SceneSystem.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Game/Scene.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Entity/EntityTestSupport.h"
#include "tests/engine/Entity/SceneWorldTestSupport.h"
#include "tests/engine/Event/Bytecode/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl;
using namespace vl::ecs;

namespace
{
	using InstanceHelper = event::impl::InstanceObjectOffsetHelper<BaseReference::OBJECT_OFFSET>;

	// What a native left on the stack, or the text of the error it raised.
	struct AccessOutcome
	{
		const void* pushed = nullptr;
		std::string error;
	};

	AccessOutcome callAccessNative(sys::StringView name, const void* reference)
	{
		event::Stack stack(256);
		event::ExecutionState state;
		state.pStack = &stack;
		stack.Push(reference);
		AccessOutcome outcome;
		try
		{
			event::SymbolRegistry::GetNativeCall(name).function(state);
			outcome.pushed = stack.Pop<const void*>();
			EXPECT_TRUE(stack.IsEmpty());
		}
		catch (const event::NullRefException& error)
		{
			outcome.error = error.what();
		}
		return outcome;
	}

	const char* const SCRIPT_ACCESS_WORLD = R"(World:
    UID: 4
    Entities:
        - UID: 1
          Name: Hall
          Children: [2]
        - UID: 2
          Name: Lamp
)";
}

TEST(EntityScriptAccessTest, InstanceNativesReadTheReferencesScriptInstance)
{
	InstanceHelper::Register();
	const sys::StringView names[] = {InstanceHelper::GetThrowName(), InstanceHelper::GetCheckedName(), InstanceHelper::GetCheckedThrowName()};
	// Registering again registers nothing new.
	const std::uint64_t order = event::SymbolRegistry::GetNativeCall(names[0]).order;
	InstanceHelper::Register();
	EXPECT_EQ(InstanceHelper::GetThrowName().Data(), names[0].Data());
	EXPECT_EQ(event::SymbolRegistry::GetNativeCall(names[0]).order, order);
	EXPECT_EQ(names[0], sys::StringView("AccessInstanceObjectOffset0_Throw"));
	EXPECT_EQ(names[1], sys::StringView("AccessInstanceObjectOffset0_Checked"));
	EXPECT_EQ(names[2], sys::StringView("AccessInstanceObjectOffset0_CheckedThrow"));
	EXPECT_FALSE(event::SymbolRegistry::GetNativeCall(names[0]).isNoExcept);
	EXPECT_TRUE(event::SymbolRegistry::GetNativeCall(names[1]).isNoExcept);
	EXPECT_FALSE(event::SymbolRegistry::GetNativeCall(names[2]).isNoExcept);

	const int instanceMarker = 0;
	const auto* instance = reinterpret_cast<const event::RuntimeInstanceObject*>(&instanceMarker);
	EntityReference live;
	live.SetRuntimeObject(instance);
	EntityReference gone;

	enum class Native { Throw, Checked, CheckedThrow };
	struct Row
	{
		Native native;
		const EntityReference* reference;
		const void* pushed;
		std::string error;
	};
	// The throwing native is generated only for references known not to be null.
	const Row rows[] = {
		{Native::Throw, &live, instance, ""},
		{Native::Throw, &gone, nullptr, "Instance was destroyed."},
		{Native::Checked, &live, instance, ""},
		{Native::Checked, &gone, nullptr, ""},
		{Native::Checked, nullptr, nullptr, ""},
		{Native::CheckedThrow, &live, instance, ""},
		{Native::CheckedThrow, &gone, nullptr, "Instance was destroyed."},
		{Native::CheckedThrow, nullptr, nullptr, "Owner was null."},
	};
	for (const Row& row : rows)
	{
		const sys::StringView name = names[static_cast<int>(row.native)];
		SCOPED_TRACE(name.ToString() + (row.reference == &live ? " live" : row.reference ? " gone" : " null"));
		const AccessOutcome outcome = callAccessNative(name, row.reference);
		EXPECT_EQ(outcome.pushed, row.pushed);
		EXPECT_EQ(outcome.error, row.error);
	}
}

TEST(EntityScriptAccessTest, InstanceAccessCompilesTheNativeOfItsFlags)
{
	InstanceHelper::Register();
	struct Row
	{
		bool checked;
		bool throwing;
		const char* expected;
	};
	const Row rows[] = {
		{true, true, "AccessInstanceObjectOffset0_CheckedThrow"},
		{true, false, "AccessInstanceObjectOffset0_Checked"},
		{false, true, "AccessInstanceObjectOffset0_Throw"},
	};
	for (const Row& row : rows)
	{
		event::BytecodeGenerator generator;
		InstanceHelper::Compile(generator, row.checked, row.throwing);
		const std::vector<std::string> code = test::compactCode(generator.GetInstructions());
		ASSERT_EQ(code.size(), 1u);
		EXPECT_NE(code[0].find(row.expected), std::string::npos) << code[0];
	}
	// Entities and composites own script classes, which may derive from one
	// another; their instance is reached through the same natives.
	for (const std::uint8_t owner : {core::ObjectHelper<EntityReference>::GetStaticType(), core::ObjectHelper<CompositeReference>::GetStaticType()})
	{
		SCOPED_TRACE(static_cast<int>(owner));
		const event::BaseInstanceObjectAccessor* accessor = event::Registry::GetInstanceObjectAccessor(owner);
		ASSERT_NE(accessor, nullptr);
		EXPECT_TRUE(accessor->IsInheritable());
		for (const Row& row : rows)
		{
			event::BytecodeGenerator generator;
			accessor->GenerateAccess(event::ObjectAccessContext(generator, nullptr), row.checked, row.throwing);
			const std::vector<std::string> code = test::compactCode(generator.GetInstructions());
			ASSERT_EQ(code.size(), 1u);
			EXPECT_NE(code[0].find(row.expected), std::string::npos) << code[0];
		}
	}
	// Neither flag: the reference's first word is loaded, no native is called.
	event::BytecodeGenerator generator;
	InstanceHelper::Compile(generator, false, false);
	const std::vector<std::string> code = test::compactCode(generator.GetInstructions());
	ASSERT_EQ(code.size(), 1u);
	EXPECT_EQ(code[0].find("AccessInstanceObjectOffset"), std::string::npos) << code[0];
}

TEST(EntityScriptAccessTest, OwnerAndParentNativesAndTheirErrors)
{
	test::ecs::EntityGame game;
	game.Enter(game.AddScene(0xA7, u"Hall", SCRIPT_ACCESS_WORLD));
	SceneSystem& entities = game.Entities();
	EntityReference& hall = entities.GetReference(1);
	EntityReference& lamp = entities.GetReference(2);

	// The composite natives answer from the reference alone.
	int compositeMarker = 0;
	CompositeReference liveComposite(3, hall);
	liveComposite.SetOwnedObject(reinterpret_cast<BaseComposite*>(&compositeMarker));
	CompositeReference goneComposite(4, hall);
	EXPECT_EQ(callAccessNative("AccessCompositeOwner", &liveComposite).pushed, &hall);
	EXPECT_EQ(callAccessNative("AccessCompositeOwner", &goneComposite).pushed, nullptr);
	EXPECT_EQ(callAccessNative("AccessCompositeOwner", nullptr).pushed, nullptr);
	EXPECT_EQ(callAccessNative("AccessCompositeOwnerThrow", &liveComposite).pushed, &hall);
	EXPECT_TRUE(event::SymbolRegistry::GetNativeCall("AccessCompositeOwner").isNoExcept);

	EXPECT_EQ(callAccessNative("AccessEntityParent", &lamp).pushed, &hall);
	EXPECT_EQ(callAccessNative("AccessEntityParentThrow", &lamp).pushed, &hall);
	// A root has no parent: null, or the throwing form's error.
	EXPECT_EQ(callAccessNative("AccessEntityParent", &hall).pushed, nullptr);
	EXPECT_EQ(callAccessNative("AccessEntityParent", &hall).error, "");
	EXPECT_EQ(callAccessNative("AccessEntityParentThrow", &hall).error,
		"Parent of entity '" + sys::toUtf8(entityToString(*game.Find(1))) + "' was null.");

	// A removed entity is the missing-entity error, for both forms.
	game.World().GetEntities().RemoveEntity(*game.Find(2));
	game.Tick();
	ASSERT_EQ(lamp.GetOwnedObject(), nullptr);
	EXPECT_EQ(callAccessNative("AccessEntityParent", &lamp).error, "Entity with UID 2 does not exist anymore.");
	EXPECT_EQ(callAccessNative("AccessEntityParentThrow", &lamp).error, "Entity with UID 2 does not exist anymore.");
	try
	{
		impl::getEntityForEvent(lamp);
		ADD_FAILURE() << "a removed entity resolved";
	}
	catch (const event::NullRefException& error)
	{
		EXPECT_EQ(std::string(error.what()), "Entity " + sys::toUtf8(lamp.ToKey()) + " doesn't exist.");
	}
	EXPECT_EQ(&impl::getEntityForEvent(hall), game.Find(1));
}

TEST(EntityScriptAccessTest, OwnerAndParentAreAccessibleObjectsOfTheirOwnerKinds)
{
	const std::uint8_t entityType = core::ObjectHelper<EntityReference>::GetStaticType();
	const std::uint8_t compositeType = core::ObjectHelper<CompositeReference>::GetStaticType();
	struct Row
	{
		std::uint8_t owner;
		const char16_t* name;
		const char* native;
		const char* throwingNative;
	};
	const Row rows[] = {
		{compositeType, u"OWNER", "AccessCompositeOwner", "AccessCompositeOwnerThrow"},
		{entityType, u"PARENT", "AccessEntityParent", "AccessEntityParentThrow"},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(sys::toUtf8(row.name));
		const core::Object owner(nullptr, core::SpecificType(row.owner, 0xFFFF));
		const std::u16string castName = std::u16string(row.name) + u" (Cast)";
		// The plain form is listed for an entity of any class; the cast form
		// only where cast forms are asked for and a script class is wanted.
		const auto listed = [&](std::uint16_t subType, bool withCasts)
		{
			std::vector<core::ObjectRegistry::AccessibleObject> found;
			for (const core::ObjectRegistry::AccessibleObject& object :
				core::ObjectRegistry::EnumAccessibleObjects(owner, core::SpecificType(entityType, subType), withCasts))
				if (object.second == sys::WStringView(row.name) || object.second == sys::WStringView(castName))
					found.push_back(object);
			return found;
		};
		const std::vector<core::ObjectRegistry::AccessibleObject> plain = listed(0xFFFF, true);
		const std::vector<core::ObjectRegistry::AccessibleObject> cast = listed(0, true);
		EXPECT_TRUE(listed(0, false).empty());
		ASSERT_EQ(plain.size(), 1u) << "registered once, however often the package registers";
		ASSERT_EQ(cast.size(), 1u);
		EXPECT_EQ(plain[0].second, sys::WStringView(row.name));
		EXPECT_EQ(cast[0].second, sys::WStringView(castName));

		// Only code of the owner kind may use them; they may give null; only the cast form casts.
		const auto supplier = event::Registry::TryGetAccessibleObjectSupplier(plain[0].first, row.owner);
		ASSERT_TRUE(supplier.HasValue());
		const event::BaseAccessibleObjectSupplier& access = supplier->get();
		EXPECT_FALSE(event::Registry::TryGetAccessibleObjectSupplier(plain[0].first, 255).HasValue());
		EXPECT_TRUE(access.CanReturnNull());
		EXPECT_FALSE(access.IsCast());
		const auto castSupplier = event::Registry::TryGetAccessibleObjectSupplier(cast[0].first, row.owner);
		ASSERT_TRUE(castSupplier.HasValue());
		EXPECT_TRUE(castSupplier->get().IsCast());
		EXPECT_TRUE(castSupplier->get().CanReturnNull());
		EXPECT_FALSE(event::Registry::TryGetAccessibleObjectSupplier(cast[0].first, 255).HasValue());

		for (const bool throwing : {false, true})
		{
			event::BytecodeGenerator generator;
			access.GenerateAccess(event::ObjectAccessContext(generator, nullptr), core::SpecificType(entityType, 0xFFFF), throwing);
			const std::vector<std::string> code = test::compactCode(generator.GetInstructions());
			ASSERT_EQ(code.size(), 2u);
			EXPECT_NE(code[1].find(throwing ? row.throwingNative : row.native), std::string::npos) << code[1];
			EXPECT_EQ(code[1].find(row.throwingNative) != std::string::npos, throwing) << code[1];
		}
	}
}

TEST(EntityScriptAccessTest, ScriptTypeNamesOfComponentAndDataTypes)
{
	EXPECT_EQ(sys::toUtf8(event::formatComponentTypeName(test::ecs::Sprite::GetStaticType())), "Entity.Component<Sprite>");
	EXPECT_EQ(sys::toUtf8(event::formatDataTypeName(DataRegistry::GetDataID(u"Parent"))), "Entity.Data<Parent>");
	EXPECT_EQ(event::TriggerBase<CompositeReference>::GetOwnerType(), core::ObjectHelper<CompositeReference>::GetStaticType());
	EXPECT_FALSE(event::TriggerBase<CompositeReference>::IsStatic());
}
