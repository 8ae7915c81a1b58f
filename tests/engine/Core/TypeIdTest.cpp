#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/Enum.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/TypeId.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vl::core;

namespace
{
	TypeId fromWord(std::uint32_t word)
	{
		TypeId type;
		std::memcpy(static_cast<void*>(&type), &word, sizeof(word));
		return type;
	}

	std::uint32_t toWord(TypeId type)
	{
		std::uint32_t word;
		std::memcpy(&word, &type, sizeof(word));
		return word;
	}

	// An object kind with a small sub-type tree: Base <- Derived, and Other.
	struct Widget
	{
	};

	struct WidgetTree
	{
		std::uint16_t base, derived, other;
	};

	const WidgetTree& widgetTree()
	{
		static const WidgetTree tree = []
		{
			ObjectRegistry::RegisterType<Widget>(u"TypeIdWidget", true);
			WidgetTree result;
			result.base = ObjectRegistry::RegisterSubType<Widget>(u"Base", u"", ClassUsage::Default, u"Base");
			result.derived = ObjectRegistry::RegisterSubType<Widget>(u"Derived", u"Base", ClassUsage::Default, u"Derived");
			result.other = ObjectRegistry::RegisterSubType<Widget>(u"Other", u"", ClassUsage::Final, u"Other");
			return result;
		}();
		return tree;
	}
}

TEST(TypeIdTest, BitLayoutPerKind)
{
	struct Case
	{
		VariableType kind;
		bool isArray;
		std::uint8_t firstByte;
		std::uint8_t dispatchKey;
	};
	const Case cases[] = {
		{VariableType::Bool, false, 0x00, 0},   {VariableType::Bool, true, 0x01, 1},    {VariableType::Float, false, 0x02, 2},
		{VariableType::Int, false, 0x04, 4},    {VariableType::Int, true, 0x05, 5},     {VariableType::Byte, false, 0x06, 6},
		{VariableType::String, false, 0x08, 8}, {VariableType::String, true, 0x09, 9},  {VariableType::Object, false, 0x0A, 10},
		{VariableType::Enum, false, 0x0C, 12},  {VariableType::Struct, true, 0x0F, 15}, {VariableType::Empty, false, 0x10, 16},
	};
	for (const Case& c : cases)
	{
		const TypeId type(c.kind, 0x12, c.isArray, 0x3456);
		SCOPED_TRACE(static_cast<int>(c.kind));
		EXPECT_EQ(toWord(type), 0x34561200u | c.firstByte);
		EXPECT_EQ(type.GetType(), c.kind);
		EXPECT_EQ(type.IsArray(), c.isArray);
		EXPECT_EQ(type.GetDispatchKey(), c.dispatchKey);
		EXPECT_EQ(type.GetId(), 0x12);
		EXPECT_EQ(type.GetSubType(), 0x3456);
		EXPECT_EQ(type.IsValid(), c.kind != VariableType::Empty);
	}
	EXPECT_EQ(toWord(TypeId()), 0xFFFFFF10u);
	EXPECT_EQ(TypeId().AsInt(), 0xFFFF1FF0u);
	EXPECT_EQ(TypeId(VariableType::Int).AsArray().AsInt(), 0xFFFF1FE5u);
}

TEST(TypeIdTest, DerivedIdentifiersKeepTheOtherFields)
{
	const TypeId array(VariableType::Object, 7, true, 3);
	EXPECT_EQ(array.AsPlainType(), TypeId(VariableType::Object, 7, true));
	EXPECT_EQ(array.AsSingle(), TypeId(VariableType::Object, 7, false, 3));
	EXPECT_EQ(array.AsSingle().AsArray(), array);
	EXPECT_EQ(array.As(false), array.AsSingle());
	EXPECT_EQ(array.AsSubType(9).GetSubType(), 9);
	EXPECT_TRUE(array.AsSubType(9).IsArray());
	EXPECT_TRUE(array.HasSubtype());
	EXPECT_FALSE(array.AsPlainType().HasSubtype());
	EXPECT_EQ(array.GetSpecificType(), SpecificType(7, 3));
	EXPECT_TRUE(TypeId(VariableType::Int).IsOfSingleType(VariableType::Int));
	EXPECT_FALSE(TypeId(VariableType::Int).AsArray().IsOfSingleType(VariableType::Int));
}

TEST(TypeIdTest, ReservedBitsAreIgnored)
{
	const TypeId plain(VariableType::Float, 4, true, 5);
	const TypeId marked = fromWord(toWord(plain) | 0xE0u);
	EXPECT_EQ(marked, plain);
	EXPECT_EQ(marked.AsInt(), plain.AsInt());
	EXPECT_EQ(marked.Hash(), plain.Hash());
	EXPECT_EQ(std::hash<TypeId>()(marked), std::hash<TypeId>()(plain));
	EXPECT_EQ(marked.GetType(), VariableType::Float);
}

TEST(TypeIdTest, OrdersBySubTypeThenIndexThenKind)
{
	EXPECT_LT(TypeId(VariableType::Struct, 9, true, 1), TypeId(VariableType::Bool, 0, false, 2));
	EXPECT_LT(TypeId(VariableType::Struct, 1), TypeId(VariableType::Bool, 2));
	EXPECT_LT(TypeId(VariableType::Bool, 2), TypeId(VariableType::Bool, 2, true));
}

TEST(TypeIdTest, HashIsFnvOfTheIntegerForm)
{
	const TypeId type(VariableType::Int, 0xFF, true);
	const std::uint32_t value = type.AsInt();
	EXPECT_EQ(type.Hash(), hashBytes(&value, 4));

	const SpecificType specific(3, 0x0102);
	const unsigned char index = 3;
	const unsigned char sub[2] = {0x02, 0x01};
	const std::uint64_t seed = hashBytes(&index, 1) + 0x9E3779B9ull;
	EXPECT_EQ(specific.Hash(), seed ^ (hashBytes(sub, 2) + 0x9E3779B9ull + (seed << 6) + (seed >> 2)));
}

TEST(TypeIdTest, SizeOfByKind)
{
	const std::uint8_t enumType = EnumRegistry::RegisterRuntimeEnum(u"TypeIdTwoByteEnum", 2);
	const struct
	{
		TypeId type;
		unsigned size;
	} cases[] = {
		{TypeId(VariableType::Bool), 1},
		{TypeId(VariableType::Byte), 1},
		{TypeId(VariableType::Float), 4},
		{TypeId(VariableType::Int), 4},
		{TypeId(VariableType::Object, 3), 8},
		{TypeId(VariableType::String), 32},
		{TypeId(VariableType::Enum, enumType), 2},
		{TypeId(VariableType::Bool, 0xFF, true), 16},
		{TypeId(VariableType::String, 0xFF, true), 16},
		{TypeId(VariableType::Enum, enumType, true), 16},
		{TypeId(), 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.type.SizeOf(), c.size) << c.type.AsInt();
}

TEST(TypeIdTest, CompatibilityIsDirectional)
{
	const WidgetTree& tree = widgetTree();
	const std::uint8_t widget = ObjectHelper<Widget>::GetStaticType();
	const TypeId any(VariableType::Object, widget);
	const TypeId base = any.AsSubType(tree.base);
	const TypeId derived = any.AsSubType(tree.derived);
	const TypeId other = any.AsSubType(tree.other);

	const struct
	{
		TypeId required, actual;
		bool compatible;
	} cases[] = {
		{any, derived, true},
		{any, any, true},
		{base, derived, true},
		{derived, base, false},
		{base, other, false},
		{base, any, false},
		{TypeId(VariableType::Object), derived, true},
		{TypeId(VariableType::Object, widget + 1), any, false},
		{TypeId(VariableType::Int), TypeId(VariableType::Float), false},
		{TypeId(VariableType::Int), TypeId(VariableType::Int).AsArray(), false},
		{TypeId(VariableType::Int).AsArray(), TypeId(VariableType::Int), false},
		{TypeId(VariableType::Int).AsArray(), TypeId(VariableType::Int).AsArray(), true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.required.IsCompatibleWith(c.actual), c.compatible) << c.required.AsInt() << " <- " << c.actual.AsInt();

	EXPECT_TRUE(derived.IsCompatibleWithIgnoreSubtype(base));
	EXPECT_EQ(SpecificType(widget, tree.base).CheckCompatibility(SpecificType(widget, tree.derived)), SpecificType::CompatibilityResult::Compatible);
	EXPECT_EQ(SpecificType(widget, tree.derived).CheckCompatibility(SpecificType(widget, tree.base)),
			  SpecificType::CompatibilityResult::IncompatibleSubType);
	EXPECT_EQ(SpecificType(widget).CheckCompatibility(SpecificType(widget + 1)), SpecificType::CompatibilityResult::DifferentType);
}

TEST(TypeIdTest, RequiredSubTypeRejectsValueWithoutSubTypeWithoutAskingTheRegistry)
{
	// Index 200 has no sub-type table: a registry lookup would throw.
	EXPECT_FALSE(isCompatibleDueToSubtype(200, 4, NO_SUB_TYPE));
	EXPECT_TRUE(isCompatibleDueToSubtype(200, NO_SUB_TYPE, 4));
	EXPECT_THROW(isCompatibleDueToSubtype(200, 4, 4), std::out_of_range);
}

TEST(TypeIdTest, ToStringNamesRegisteredTypes)
{
	BaseTypeRegistry::RegisterType(u"TypeIdTestInt", TypeId(VariableType::Int, 0x42));
	EXPECT_EQ(TypeId(VariableType::Int, 0x42).ToString(), vl::sys::WStringView(u"TypeIdTestInt"));
	EXPECT_EQ(TypeId(VariableType::Int, 0x42, true).ToString(), vl::sys::WStringView(u"TypeIdTestInt|Array"));
	EXPECT_EQ(TypeId(VariableType::Int, 0x43).ToString(), vl::sys::WStringView(u"<UNKNOWN_TYPE>"));
}
