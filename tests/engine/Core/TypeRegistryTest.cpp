#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/NodeName.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/TypeRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vl::core;
using vl::sys::WStringView;

TEST(TypeRegistryTest, ArrayFormsAreRegisteredWithEveryName)
{
	const TypeId vector2(VariableType::Struct, 0x71);
	BaseTypeRegistry::RegisterType(u"TRVector2", vector2);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"TRVector2"), vector2);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"TRVector2|Array"), vector2.AsArray());
	EXPECT_EQ(BaseTypeRegistry::TypeIdToString(vector2.AsArray()), WStringView(u"TRVector2|Array"));

	BaseTypeRegistry::UnregisterType(vector2);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"TRVector2"), TypeId());
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"TRVector2|Array"), TypeId());
	EXPECT_EQ(BaseTypeRegistry::TypeIdToString(vector2), WStringView(u"<UNKNOWN_TYPE>"));
}

TEST(TypeRegistryTest, ANameKeepsItsFirstType)
{
	const TypeId first(VariableType::Enum, 0x72);
	const TypeId second(VariableType::Enum, 0x73);
	BaseTypeRegistry::RegisterType(u"TRTwice", first);
	BaseTypeRegistry::RegisterType(u"TRTwice", second);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"TRTwice"), first);
	EXPECT_EQ(BaseTypeRegistry::TypeIdToString(second), WStringView(u"TRTwice"));

	// Removing the second type leaves the first one's name in place.
	BaseTypeRegistry::UnregisterType(second);
	EXPECT_EQ(BaseTypeRegistry::TypeIdToString(first), WStringView(u"TRTwice"));
	EXPECT_EQ(BaseTypeRegistry::TypeIdToString(second), WStringView(u"<UNKNOWN_TYPE>"));
	// Removing the first one takes the name, and nothing keeps a view of it.
	BaseTypeRegistry::RegisterType(u"TRTwice", second);
	BaseTypeRegistry::UnregisterType(first);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"TRTwice"), TypeId());
	EXPECT_EQ(BaseTypeRegistry::TypeIdToString(second), WStringView(u"<UNKNOWN_TYPE>"));
	BaseTypeRegistry::UnregisterType(TypeId(VariableType::Enum, 0x74));
}

TEST(TypeRegistryTest, RegistryPicksTheKindsTable)
{
	const Registry ints = Registry::QueryRegistry(VariableType::Int);
	EXPECT_FALSE(ints);
	EXPECT_EQ(ints.GetIdentifier(), vl::sys::StringView("struct"));
	EXPECT_EQ(&ints.GetRegisteredTypes(), &TypeRegistry<Struct>::GetRegisteredTypes());
	EXPECT_THROW(ints.GetName(253), std::out_of_range);

	const Registry objects = Registry::QueryRegistry(TypeId(VariableType::Object, 3, true));
	EXPECT_TRUE(objects);
	EXPECT_EQ(objects.GetIdentifier(), vl::sys::StringView("object"));
	EXPECT_EQ(objects.GetType(u"TRNoSuchObject"), 255);
	EXPECT_TRUE(objects.GetName(253).IsEmpty());
	EXPECT_EQ(Registry::QueryRegistry(VariableType::Enum).GetIdentifier(), vl::sys::StringView("enum"));
}

TEST(TypeRegistryTest, DeferredRegistrationsRunOnceInQueueOrder)
{
	static std::vector<std::u16string> s_calls;
	s_calls.clear();
	RegisterStorage::Register(u"Application\\Core", [](WStringView path) { s_calls.push_back(u"core 1 " + path.ToString()); });
	RegisterStorage::Register(u"Plugin\\Plavin", [](WStringView path) { s_calls.push_back(u"plugin " + path.ToString()); });
	RegisterStorage::Register(u"Application\\Core", [](WStringView) { s_calls.push_back(u"core 2"); });
	// A registration that queues more work: it waits for the next run.
	RegisterStorage::Register(u"Application\\Core", [](WStringView)
							  { RegisterStorage::Register(u"Application\\Core", [](WStringView) { s_calls.push_back(u"later"); }); });

	RegisterStorage::ExecuteRegister();
	ASSERT_EQ(s_calls.size(), 3u);
	const auto core1 = std::find(s_calls.begin(), s_calls.end(), u"core 1 Application\\Core");
	const auto core2 = std::find(s_calls.begin(), s_calls.end(), u"core 2");
	ASSERT_NE(core1, s_calls.end());
	EXPECT_LT(core1, core2);
	EXPECT_NE(std::find(s_calls.begin(), s_calls.end(), u"plugin Plugin\\Plavin"), s_calls.end());

	s_calls.clear();
	RegisterStorage::ExecuteRegister();
	EXPECT_EQ(s_calls, std::vector<std::u16string>{u"later"});
	s_calls.clear();
	RegisterStorage::ExecuteRegister();
	EXPECT_TRUE(s_calls.empty()) << "the queue is empty";
}

TEST(TypeRegistryTest, AFailingRegistrationKeepsTheRestQueued)
{
	static std::vector<std::u16string> s_calls;
	s_calls.clear();
	RegisterStorage::Register(u"Fail", [](WStringView) { s_calls.push_back(u"before"); });
	RegisterStorage::Register(u"Fail", [](WStringView) { throw std::runtime_error("broken registration"); });
	RegisterStorage::Register(u"Fail", [](WStringView) { s_calls.push_back(u"after"); });
	EXPECT_THROW(RegisterStorage::ExecuteRegister(), std::runtime_error);
	EXPECT_EQ(s_calls, std::vector<std::u16string>{u"before"});
	RegisterStorage::ExecuteRegister();
	EXPECT_EQ(s_calls, (std::vector<std::u16string>{u"before", u"after"}));
}

TEST(TypeRegistryTest, NodeNames)
{
	EXPECT_EQ(createNodeName(u"Add", 12, u"Main"), "'Add' in scope Main (UID: 12)");
	EXPECT_EQ(createNodeName(u"Add", 12, u""), "'Add' (UID: 12)");
	EXPECT_EQ(createNodeName(u"", 4294967295u, u""), "'' (UID: 4294967295)");
}
