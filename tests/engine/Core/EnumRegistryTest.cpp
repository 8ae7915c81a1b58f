#include "CoreTestTypes.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"

#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

using namespace vl::core;
using vl::sys::WStringView;

namespace
{
	// A runtime enumeration with the values A = 0 and B = 5.
	std::uint8_t sparseEnum()
	{
		static const std::uint8_t type = []
		{
			const std::uint8_t index = EnumRegistry::RegisterRuntimeEnum(u"EnumTestSparse", 4);
			EnumRegistry::RegisterRuntimeEnumValue(u"EnumTestSparse", 0, u"A");
			EnumRegistry::RegisterRuntimeEnumValue(u"EnumTestSparse", 5, u"B");
			return index;
		}();
		return type;
	}
}

TEST(EnumRegistryTest, ValuesAreFoundByNameAndByNumber)
{
	const std::uint8_t type = sparseEnum();
	const struct
	{
		const char16_t* text;
		std::int32_t value;
	} cases[] = {
		{u"B", 5}, {u"A", 0}, {u"5", 5}, {u"7", 0}, {u"5.0", 5}, {u"5f", 5}, {u"x", 0}, {u"", 0}, {u"-5", 0}, {u"b", 0},
	};
	for (const auto& c : cases)
	{
		const Enum value = EnumRegistry::GetEnumValue(type, c.text);
		EXPECT_EQ(value.ToInt(), c.value) << vl::sys::narrowString(c.text);
		EXPECT_EQ(value.GetType(), type);
	}
	EXPECT_EQ(EnumRegistry::GetEnumValueName(Enum(5, type)), WStringView(u"B"));
	EXPECT_TRUE(EnumRegistry::GetEnumValueName(Enum(3, type)).IsEmpty());
	EXPECT_TRUE(EnumRegistry::IsValidEnumValue(Enum(0, type)));
	EXPECT_FALSE(EnumRegistry::IsValidEnumValue(Enum(9, type)));
}

TEST(EnumRegistryTest, ARepeatedNameKeepsItsFirstValueButBothValuesAreListed)
{
	const std::uint8_t type = EnumRegistry::RegisterRuntimeEnum(u"EnumTestRepeated", 1);
	EnumRegistry::RegisterRuntimeEnumValue(u"EnumTestRepeated", 2, u"Same");
	EnumRegistry::RegisterRuntimeEnumValue(u"EnumTestRepeated", 3, u"Same");
	EXPECT_EQ(EnumRegistry::GetEnumValue(type, u"Same").ToInt(), 2);
	const auto values = EnumRegistry::GetEnumValues(type);
	ASSERT_EQ(values.Size(), 2);
	EXPECT_EQ(values[0].ToInt(), 2);
	EXPECT_EQ(values[1].ToInt(), 3);
	EXPECT_EQ(EnumRegistry::GetFirstValue(type).ToInt(), 2);
}

TEST(EnumRegistryTest, TypesWithoutValues)
{
	const std::uint8_t type = EnumRegistry::RegisterRuntimeEnum(u"EnumTestEmpty", 2);
	EXPECT_EQ(EnumRegistry::GetFirstValue(type), Enum(0, type));
	EXPECT_THROW(EnumRegistry::GetEnumValues(type), std::out_of_range);
	EXPECT_THROW(EnumRegistry::RegisterRuntimeEnumValue(u"EnumTestUnknown", 1, u"One"), std::out_of_range);
}

TEST(EnumRegistryTest, RuntimeEnumsAreNamedTypesWithTheirWidth)
{
	const std::uint8_t type = sparseEnum();
	EXPECT_EQ(TypeRegistry<Enum>::GetType(u"EnumTestSparse"), type);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"EnumTestSparse"), TypeId(VariableType::Enum, type));
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"EnumTestSparse|Array"), TypeId(VariableType::Enum, type, true));
	EXPECT_EQ(TypeId(VariableType::Enum, type).SizeOf(), 4);
	EXPECT_EQ(Registry::QueryRegistry(VariableType::Enum).GetName(type), WStringView(u"EnumTestSparse"));
	EXPECT_TRUE(EnumMethodTable::IsRegistered(type));
}

TEST(EnumRegistryTest, CompiledInEnumsStoreTheirOwnWidth)
{
	vl::test::registerCoreTestTypes();
	const std::uint8_t type = EnumHelper<vl::test::Colour>::GetStaticType();
	EXPECT_EQ(EnumRegistry::GetEnumValue(type, u"Blue").ToInt(), 5);
	EXPECT_EQ(Enum(5, type).SizeOf(), 1);

	Variable stored = Variable::FromValue(vl::test::Colour::Red);
	Enum(5, type).ApplyToVariable(stored.ToView());
	EXPECT_EQ(*static_cast<const vl::test::Colour*>(stored.GetDataPointer()), vl::test::Colour::Blue);
	EXPECT_EQ(stored.ToView().ToEnum(), Enum(5, type));

	const Enum green(1, type);
	EXPECT_TRUE(green.ToView() == Variable::FromValue(vl::test::Colour::Green).ToView());
	EXPECT_TRUE(Enum(0, type).IsDefault());
	EXPECT_FALSE(green.IsDefault());
	EXPECT_NE(green, Enum(1, sparseEnum()));
}
