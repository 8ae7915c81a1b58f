#include "CoreTestTypes.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Game/Game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::core;
using vl::sys::WStringView;

namespace
{
	// A kind held by plain pointer, with a self object and named instances.
	struct Item
	{
		std::u16string name;
		std::uint16_t subType = NO_SUB_TYPE;
		std::uint16_t GetDynamicSubType() const { return subType; }
	};

	std::vector<Item*> s_items;
	const vl::game::Game* s_changedTo = nullptr;

	class ItemAccessor : public ObjectAccessor<std::u16string, Item, ItemAccessor>
	{
	public:
		void OnChangeGame(const vl::game::Game& game) override { s_changedTo = &game; }

	protected:
		std::u16string OnGetKey(const Item& item) const override { return item.name; }
		Item* OnGetObject(WStringView key, const VariableParseContext&) const override
		{
			for (Item* item : s_items)
				if (WStringView(item->name) == key)
					return item;
			return nullptr;
		}
		std::u16string OnDisplayStringFromObject(const Item& item) const override { return u"Item " + item.name; }
	};

	// The owner kind of accessible objects, and its child kind.
	struct Owner
	{
		std::uint16_t reported = NO_SUB_TYPE;
	};
	struct OwnerPart
	{
	};

	struct Registered
	{
		std::uint8_t item;
		std::uint16_t tool, hammer, food;
	};

	const Registered& registered()
	{
		static const Registered result = []
		{
			ObjectRegistry::RegisterType<Item>(u"ORItem", true, vl::sys::Pointer<Item>(new Item{u"self"}),
											   vl::sys::Pointer<ObjectAccessorBase>(new ItemAccessor()));
			ObjectRegistry::RegisterType<Owner>(u"OROwner");
			ObjectRegistry::RegisterType<OwnerPart>(u"OROwnerPart");
			Registered ids;
			ids.item = ObjectHelper<Item>::GetStaticType();
			ids.tool = ObjectRegistry::RegisterSubType<Item>(u"Tool", u"", ClassUsage::Abstract, u"Tool");
			ids.hammer = ObjectRegistry::RegisterSubType<Item>(u"Hammer", u"Tool", ClassUsage::Final, u"Hammer");
			ids.food = ObjectRegistry::RegisterSubType<Item>(u"Food", u"", ClassUsage::Default, u"Food");
			return ids;
		}();
		return result;
	}

	std::vector<std::u16string> names(vl::sys::Generator<ObjectRegistry::AccessibleObject> objects)
	{
		std::vector<std::u16string> result;
		for (const auto& [object, name] : objects)
			result.push_back(name.ToString());
		return result;
	}
}

TEST(ObjectRegistryTest, TypeIndicesAreHandedOutPerFamilyOnFirstUse)
{
	struct FirstKind
	{
	};
	struct SecondKind
	{
	};
	enum class FreshEnum : std::uint8_t
	{
	};
	const std::uint8_t nextObject = TypeSupplier<Object>::GetNumTypes();
	const std::uint8_t nextEnum = TypeSupplier<Enum>::GetNumTypes();
	EXPECT_EQ(ObjectHelper<SecondKind>::GetStaticType(), nextObject);
	EXPECT_EQ(ObjectHelper<FirstKind>::GetStaticType(), nextObject + 1);
	EXPECT_EQ(ObjectHelper<SecondKind>::GetStaticType(), nextObject);
	EXPECT_EQ(EnumHelper<FreshEnum>::GetStaticType(), nextEnum) << "enums count in their own family";
	EXPECT_EQ(TypeSupplier<Object>::GetNumTypes(), nextObject + 2);
}

TEST(ObjectRegistryTest, ReferencesCompareByKindAndObject)
{
	vl::test::registerCoreTestTypes();
	const std::uint8_t counted = ObjectHelper<vl::test::Counted>::GetStaticType();
	const std::uint8_t item = registered().item;
	vl::test::Counted a, b;
	const Object nullA(SpecificType{counted});
	EXPECT_EQ(nullA, Object(SpecificType{counted, 4}));
	EXPECT_NE(nullA, Object(&a, SpecificType{counted}));
	EXPECT_NE(nullA, Object(SpecificType{item}));
	EXPECT_EQ(Object(&a, SpecificType{counted, 1}), Object(&a, SpecificType{counted, 2}));
	EXPECT_NE(Object(&a, SpecificType{counted}), Object(&b, SpecificType{counted}));
	EXPECT_FALSE(nullA.IsSelf());
	EXPECT_FALSE(Object(SpecificType{item}).IsSelf());
	EXPECT_TRUE(ObjectRegistry::CreateSelfObject(SpecificType{item}).IsSelf());
	EXPECT_TRUE(isPredefinedObject(nullA));
	EXPECT_FALSE(Object(SpecificType{200}).IsValidType()) << "an unregistered kind gives no type";
}

TEST(ObjectRegistryTest, RegistrationFillsTheMethodRecord)
{
	vl::test::registerCoreTestTypes();
	const ObjectMethods& counted = ObjectMethodTable::GetMethods(ObjectHelper<vl::test::Counted>::GetStaticType());
	EXPECT_TRUE(counted.m_isRefCounted);
	EXPECT_EQ(counted.m_type, ObjectHelper<vl::test::Counted>::GetStaticType());
	const ObjectMethods& item = ObjectMethodTable::GetMethods(registered().item);
	EXPECT_FALSE(item.m_isRefCounted);
	EXPECT_EQ(item.m_pSelfObject, ObjectHelper<Item>::GetSelfObject());
	EXPECT_EQ(ObjectRegistry::GetSelfObject(registered().item), ObjectHelper<Item>::GetSelfObject());

	Item hammer{u"h", registered().hammer};
	EXPECT_EQ(Object(&hammer, SpecificType{registered().item}).GetDynamicSubType(), registered().hammer);
	EXPECT_EQ(Object(SpecificType{registered().item}).GetDynamicSubType(), NO_SUB_TYPE);
	EXPECT_EQ(TypeRegistry<Object>::GetType(u"ORItem"), registered().item);
}

TEST(ObjectRegistryTest, SubTypesFormATreePerKind)
{
	const Registered& ids = registered();
	EXPECT_TRUE(ObjectRegistry::SupportsSubType(TypeId(VariableType::Object, ids.item)));
	EXPECT_FALSE(ObjectRegistry::SupportsSubType(VariableType::Enum, ids.item));
	EXPECT_EQ(ObjectRegistry::GetSubTypeId(ids.item, u"Hammer"), ids.hammer);
	EXPECT_EQ(ObjectRegistry::GetSubTypeId(ids.item, u"Nothing"), NO_SUB_TYPE);
	EXPECT_EQ(ObjectRegistry::GetSubTypeName({ids.item, ids.hammer}), WStringView(u"Hammer"));
	EXPECT_TRUE(ObjectRegistry::IsSubTypeFinal({ids.item, ids.hammer}));
	EXPECT_TRUE(ObjectRegistry::IsSubBaseOf(ids.item, ids.tool, ids.hammer));
	EXPECT_TRUE(ObjectRegistry::IsSubBaseOf(ids.item, ids.hammer, ids.hammer));
	EXPECT_FALSE(ObjectRegistry::IsSubBaseOf(ids.item, ids.hammer, ids.tool));
	EXPECT_FALSE(ObjectRegistry::IsSubBaseOf(ids.item, ids.food, ids.hammer));
	EXPECT_THROW(ObjectRegistry::IsSubBaseOf(ids.item, ids.food, 999), std::out_of_range);
	EXPECT_THROW(ObjectRegistry::RegisterSubType<Item>(u"Orphan", u"NoParent", ClassUsage::Default, u""), std::out_of_range);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"ORItem.Hammer"), TypeId(VariableType::Object, ids.item, false, ids.hammer));
	EXPECT_EQ(Registry::QueryRegistry(VariableType::Object).GetDisplayName({ids.item, ids.hammer}), u"ORItem (Hammer)");
	EXPECT_EQ(Registry::QueryRegistry(VariableType::Object).GetDisplayName({255, ids.hammer}), u"Object");
}

TEST(ObjectRegistryTest, CommonAncestorAndDenominator)
{
	const Registered& ids = registered();
	using List = std::vector<std::uint16_t>;
	const auto ancestor = [&](const List& list) { return ObjectRegistry::GetCommonAncestor(ids.item, {list.data(), std::uint32_t(list.size())}); };
	const auto denominator = [&](const List& list)
	{ return ObjectRegistry::GetCommonDenominator(ids.item, {list.data(), std::uint32_t(list.size())}); };

	EXPECT_EQ(ancestor({ids.tool, ids.hammer}), ids.tool);
	EXPECT_EQ(denominator({ids.tool, ids.hammer}), ids.hammer);
	EXPECT_EQ(ancestor({ids.tool}), ids.tool);
	EXPECT_EQ(denominator({ids.tool}), ids.tool);
	EXPECT_EQ(ancestor({}), std::nullopt);
	EXPECT_EQ(denominator({}), std::nullopt);
	EXPECT_EQ(ancestor({ids.tool, ids.food}), NO_SUB_TYPE);
	EXPECT_EQ(denominator({ids.hammer, ids.food}), NO_SUB_TYPE);
}

TEST(ObjectRegistryTest, FullSubTypeStateOmitsFinalOnRequest)
{
	const Registered& ids = registered();
	const auto all = ObjectRegistry::QueryFullSubTypeState(ids.item, true);
	const auto open = ObjectRegistry::QueryFullSubTypeState(ids.item, false);
	const auto find = [](const auto& results, std::uint16_t id) -> const ObjectRegistry::SubtypeRequestResult*
	{
		for (const auto& result : results)
			if (result.m_pEntry->m_id == id)
				return &result;
		return nullptr;
	};
	ASSERT_NE(find(all, ids.tool), nullptr);
	EXPECT_EQ(find(all, ids.tool)->m_vChildren.Size(), 1u);
	ASSERT_NE(find(open, ids.tool), nullptr);
	EXPECT_EQ(find(open, ids.tool)->m_vChildren.Size(), 0u);
	EXPECT_EQ(find(all, ids.hammer), nullptr) << "children are listed under their parent only";
	EXPECT_TRUE(ObjectRegistry::QueryFullSubTypeState(ObjectHelper<Owner>::GetStaticType(), true).IsEmpty());
}

TEST(ObjectRegistryTest, UnregisteringASubTypeRemovesItsNamesAndLiftsItsChildren)
{
	struct Shelf
	{
	};
	ObjectRegistry::RegisterType<Shelf>(u"ORShelf", true);
	const std::uint8_t shelf = ObjectHelper<Shelf>::GetStaticType();
	const std::uint16_t top = ObjectRegistry::RegisterSubType<Shelf>(u"Top", u"", ClassUsage::Default, u"Top");
	const std::uint16_t middle = ObjectRegistry::RegisterSubType<Shelf>(u"Middle", u"Top", ClassUsage::Default, u"Middle");
	const std::uint16_t bottom = ObjectRegistry::RegisterSubType<Shelf>(u"Bottom", u"Middle", ClassUsage::Default, u"Bottom");

	ObjectRegistry::UnregisterSubType(shelf, u"Middle");
	EXPECT_EQ(ObjectRegistry::GetSubTypeId(shelf, u"Middle"), NO_SUB_TYPE);
	EXPECT_FALSE(BaseTypeRegistry::TypeIdFromString(u"ORShelf.Middle").IsValid());
	EXPECT_FALSE(BaseTypeRegistry::TypeIdFromString(u"ORShelf.Middle|Array").IsValid());
	EXPECT_THROW(ObjectRegistry::IsSubBaseOf(shelf, top, middle), std::out_of_range);
	EXPECT_TRUE(ObjectRegistry::IsSubBaseOf(shelf, top, bottom));
	// Ids are never reused.
	EXPECT_EQ(ObjectRegistry::RegisterSubType<Shelf>(u"Middle", u"", ClassUsage::Default, u"Middle"), bottom + 1);
}

TEST(ObjectRegistryTest, AccessorResolvesKeysAndReportsMissingOnes)
{
	const Registered& ids = registered();
	Item sword{u"Sword", ids.hammer};
	s_items = {&sword};
	const auto* accessor = dynamic_cast<const ObjectAccessorProxy<std::u16string>*>(ObjectRegistry::GetObjectAccessor(ids.item));
	ASSERT_NE(accessor, nullptr);
	EXPECT_EQ(accessor->GetKeyType(), VariableType::String);

	std::vector<std::string> errors;
	const auto onError = [&errors](vl::sys::StringView message) { errors.push_back(message.ToString()); };
	const VariableParseContext context(onError, OwnerContext());

	const Object found = accessor->GetObject(u"Sword", ids.tool, context);
	EXPECT_EQ(found.GetObjectPtr(), &sword);
	EXPECT_EQ(found.GetSubType(), ids.tool);
	EXPECT_TRUE(accessor->GetObject(u"NULL", NO_SUB_TYPE, context).IsNull());
	EXPECT_TRUE(errors.empty());
	EXPECT_TRUE(accessor->GetObject(u"Shield", NO_SUB_TYPE, context).IsNull());
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0], "Failed to access object with key 'Shield', no such object exists.");

	EXPECT_EQ(accessor->GetKey(found), u"Sword");
	EXPECT_EQ(accessor->GetKeyPtr(nullptr), u"NULL");
	EXPECT_EQ(ObjectRegistry::TryGetDisplayString(found), u"Item Sword");

	// A second accessor for the kind is dropped; the first stays.
	ObjectRegistry::RegisterType<Item>(u"ORItem", true, {}, vl::sys::Pointer<ObjectAccessorBase>(new ItemAccessor()));
	EXPECT_EQ(ObjectRegistry::GetObjectAccessor(ids.item), accessor);

	// Objects of a kind with an accessor hash by their key.
	const Variable value = Variable::FromObject(found);
	EXPECT_EQ(value.ValueHash(), hashBytes(u"Sword", 10));

	const vl::game::Game game(u"Test game");
	ObjectRegistry::SetGame(game);
	EXPECT_EQ(s_changedTo, &game);
	EXPECT_EQ(ObjectRegistry::GetGame(), &game);
	s_items.clear();
}

TEST(ObjectRegistryTest, DisplayFormatterServesKindsWithoutAccessor)
{
	registered();
	const std::uint8_t owner = ObjectHelper<Owner>::GetStaticType();
	Owner someone;
	EXPECT_EQ(ObjectRegistry::TryGetDisplayString(Object(&someone, SpecificType{owner})), std::nullopt);
	ObjectRegistry::RegisterDisplayStringFormatter(owner, [](Object) { return std::u16string(u"an owner"); });
	EXPECT_EQ(ObjectRegistry::TryGetDisplayString(Object(&someone, SpecificType{owner})), u"an owner");
}

TEST(ObjectRegistryTest, AccessibleObjectsFollowOwnerRelationsAndSubTypeTests)
{
	const Registered& ids = registered();
	const std::uint8_t owner = ObjectHelper<Owner>::GetStaticType();
	const std::uint8_t part = ObjectHelper<OwnerPart>::GetStaticType();
	static Item hammer{u"Hammer1"}, bread{u"Bread"}, ghost{u"Ghost"};
	const auto reported = [](const void* ownerObject) { return static_cast<const Owner*>(ownerObject)->reported; };

	// Entries are kept under the child kind; owners reach them through the relation.
	ObjectRegistry::RegisterOwnerRelation(owner, part);
	ObjectRegistry::RegisterAccessibleObject(part, Object(&hammer, SpecificType{ids.item, ids.hammer}), u"HAMMER", reported, false);
	ObjectRegistry::RegisterAccessibleObject(part, Object(&bread, SpecificType{ids.item}), u"BREAD", nullptr, false);
	ObjectRegistry::RegisterAccessibleObject(part, Object(&ghost, SpecificType{ids.item}), u"GHOST", reported, true);
	EXPECT_TRUE(ObjectRegistry::IsOwnerOf(owner, part));
	EXPECT_EQ(ObjectRegistry::GetOwnerType(part), owner);

	Owner holder;
	holder.reported = ids.hammer;
	const Object holderObject(&holder, SpecificType{owner});
	using Names = std::vector<std::u16string>;
	EXPECT_EQ(names(ObjectRegistry::EnumAccessibleObjects(holderObject, SpecificType{ids.item}, false)), (Names{u"HAMMER", u"BREAD"}));
	// Asking for tools: the holder reports a hammer, bread reports nothing.
	EXPECT_EQ(names(ObjectRegistry::EnumAccessibleObjects(holderObject, SpecificType{ids.item, ids.tool}, false)), (Names{u"HAMMER"}));
	// The inverted entry passes exactly when its plain test fails.
	EXPECT_EQ(names(ObjectRegistry::EnumAccessibleObjects(holderObject, SpecificType{ids.item, ids.tool}, true)), (Names{u"HAMMER"}));
	EXPECT_EQ(names(ObjectRegistry::EnumAccessibleObjects(holderObject, SpecificType{ids.item, ids.food}, true)), (Names{u"GHOST"}));

	const auto first = ObjectRegistry::TryGetFirstAccessibleObject(holderObject, SpecificType{ids.item, ids.tool});
	ASSERT_TRUE(first.has_value());
	EXPECT_EQ(first->first.GetObjectPtr(), &hammer);
	EXPECT_EQ(first->first.GetSubType(), ids.tool);

	EXPECT_TRUE(ObjectRegistry::CanHaveAccessibleObject(holderObject, Object(&bread, SpecificType{ids.item, 7}), NO_SUB_TYPE));
	EXPECT_FALSE(ObjectRegistry::CanHaveAccessibleObject(holderObject, Object(&bread, SpecificType{ids.item}), ids.tool));
	EXPECT_FALSE(ObjectRegistry::CanHaveAccessibleObject(holderObject, Object(&holder, SpecificType{ids.item}), NO_SUB_TYPE));

	static Item sun{u"Sun"};
	ObjectRegistry::RegisterGlobalAccessibleObject(Object(&sun, SpecificType{ids.item}), u"SUN", nullptr, false);
	EXPECT_TRUE(ObjectRegistry::IsGlobalAccessibleObject(Object(&sun, SpecificType{ids.item, ids.food})));
	EXPECT_TRUE(ObjectRegistry::CanHaveAccessibleObject(holderObject, Object(&sun, SpecificType{ids.item}), ids.tool));
	EXPECT_EQ(names(ObjectRegistry::EnumGlobalAccessibleObjects(SpecificType{ids.item})), (Names{u"SUN"}));
	EXPECT_FALSE(ObjectRegistry::IsGlobalAccessibleObject(Object(&bread, SpecificType{ids.item})));
}
