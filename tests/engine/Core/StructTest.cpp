#include "CoreTestTypes.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/StructVariableProxy.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"

#include <gtest/gtest.h>

using namespace vl::core;
using vl::sys::Vector;
using vl::sys::WStringView;
using vl::test::Named;

namespace
{
	struct Point
	{
		float x = 0.0f;
		float y = 0.0f;

		friend bool operator==(const Point&, const Point&) = default;
		static StructDeclaration GenerateStructDeclaration()
		{
			StructDeclaration::Entries entries;
			entries.EmplaceBack(makeStructEntry<&Point::x>(u"X"));
			entries.EmplaceBack(makeStructEntry<&Point::y>(u"Y"));
			return StructDeclaration(u"StructTestPoint", std::move(entries));
		}
	};

	// Same bytes as Point, another type.
	struct OtherPoint
	{
		float x = 0.0f;
		float y = 0.0f;

		friend bool operator==(const OtherPoint&, const OtherPoint&) = default;
		static StructDeclaration GenerateStructDeclaration()
		{
			StructDeclaration::Entries entries;
			entries.EmplaceBack(makeStructEntry<&OtherPoint::x>(u"X"));
			return StructDeclaration(u"StructTestPoint", std::move(entries));
		}
	};

	struct Shape
	{
		using IsTriviallyRelocatable = std::true_type;

		String name;
		Vector<Point, std::uint32_t> corners;
		Point centre;
		Vector<String, std::uint32_t> labels;

		friend bool operator==(const Shape&, const Shape&) = default;
		static StructDeclaration GenerateStructDeclaration()
		{
			StructDeclaration::Entries entries;
			entries.EmplaceBack(makeStructEntry<&Shape::name>(u"Name"));
			entries.EmplaceBack(makeStructEntry<&Shape::corners>(u"Corners"));
			entries.EmplaceBack(makeStructEntry<&Shape::centre>(u"Centre"));
			entries.EmplaceBack(makeStructEntry<&Shape::labels>(u"Labels"));
			return StructDeclaration(u"StructTestShape", std::move(entries));
		}
	};

	class StructTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			vl::test::registerCoreTestTypes();
			static const bool registered = []
			{
				StructRegistry::Register<Point>();
				StructRegistry::Register<OtherPoint>();
				StructRegistry::Register<Shape>();
				return true;
			}();
			(void)registered;
		}
	};

	Shape makeShape()
	{
		Shape shape;
		shape.name = u"a square with a long enough name";
		shape.corners = {Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}};
		shape.centre = Point{0.5f, 0.5f};
		shape.labels = {u"first label, on the heap", u"b"};
		return shape;
	}
}

TEST_F(StructTest, RegistrationFillsEveryTable)
{
	const std::uint8_t index = StructHelper<Point>::GetStaticType();
	EXPECT_EQ(StructRegistry::GetStructSize(index), sizeof(Point));
	EXPECT_EQ(StructRegistry::GetName(index), WStringView(u"StructTestPoint"));
	EXPECT_EQ(&StructRegistry::GetStructDeclaration(index), &StructHelper<Point>::GetStaticDeclaration());
	EXPECT_TRUE(StructMethodTable::IsRegistered(index));
	EXPECT_EQ(TypeId(VariableType::Struct, index).SizeOf(), sizeof(Point));

	const auto* script = vl::event::StructBytecodeRegistry::Find(index);
	ASSERT_NE(script, nullptr);
	EXPECT_EQ(script->m_name, WStringView(u"StructTestPoint"));
	EXPECT_EQ(script->m_size, sizeof(Point));
	EXPECT_NE(script->m_equals, nullptr);
	EXPECT_FALSE(vl::event::StructBytecodeRegistry::RequiresDestruction(index));
	EXPECT_TRUE(vl::event::StructBytecodeRegistry::RequiresDestruction(StructHelper<Shape>::GetStaticType()));

	// The second struct declared under the same name keeps the first index.
	EXPECT_EQ(TypeRegistry<Struct>::GetType(u"StructTestPoint"), index);
	EXPECT_EQ(BaseTypeRegistry::TypeIdFromString(u"StructTestPoint|Array"), TypeId(VariableType::Struct, index, true));
}

TEST_F(StructTest, UnregisteredIndexRaisesTheOutOfRangeError)
{
	try
	{
		(void)StructRegistry::GetStructSize(254);
		FAIL() << "no error";
	}
	catch (const std::out_of_range& error)
	{
		EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
	}
	EXPECT_THROW((void)StructRegistry::GetName(254), std::out_of_range);
}

TEST_F(StructTest, ProxiesFollowTheDeclaration)
{
	Shape shape = makeShape();
	const Struct value(&shape, StructHelper<Shape>::GetStaticType());
	const auto proxies = value.GetProxies();
	ASSERT_EQ(proxies.Size(), 4);
	const WStringView names[] = {u"Name", u"Corners", u"Centre", u"Labels"};
	const bool arrays[] = {false, true, false, true};
	for (std::uint8_t i = 0; i < 4; ++i)
	{
		EXPECT_EQ(proxies[i].GetName(), names[i]);
		EXPECT_EQ(proxies[i].IsArray(), arrays[i]);
	}
	EXPECT_EQ(proxies[2].GetTypeId(), NativeType<Point>::GetTypeId());
	EXPECT_EQ(proxies[0].ReadVariable().GetDataPointer(), &shape.name);

	proxies[0].WriteVariable(Variable::FromValue(String(u"renamed")));
	EXPECT_EQ(shape.name.ToView(), WStringView(u"renamed"));
	proxies[2].WriteVariable(Variable::FromValue(Point{2, 3}));
	EXPECT_EQ(shape.centre, (Point{2, 3}));

	VariableView reference(NativeType<Point>::GetTypeId());
	proxies[2].WriteReference(reference);
	EXPECT_EQ(reference.GetDataPointer(), &shape.centre);
}

TEST_F(StructTest, EqualityNeedsTheSameType)
{
	Point point{1, 2};
	OtherPoint other{1, 2};
	const Struct a(&point, StructHelper<Point>::GetStaticType());
	const Struct b(&other, StructHelper<OtherPoint>::GetStaticType());
	EXPECT_FALSE(a == b);
	Point same{1, 2};
	EXPECT_TRUE(a == Struct(&same, StructHelper<Point>::GetStaticType()));
	EXPECT_TRUE(Struct() == Struct());
	EXPECT_FALSE(a.IsDefault());
	EXPECT_TRUE(Struct(StructMethodTable::GetMethods(StructHelper<Point>::GetStaticType())).IsDefault());
}

TEST_F(StructTest, HashFollowsMemberEquality)
{
	const Variable zero = Variable::FromValue(Point{0.0f, 1.0f});
	const Variable negativeZero = Variable::FromValue(Point{-0.0f, 1.0f});
	EXPECT_TRUE(zero == negativeZero);
	EXPECT_EQ(zero.ValueHash(), negativeZero.ValueHash());
	EXPECT_NE(zero.ValueHash(), Variable::FromValue(Point{0.0f, 2.0f}).ValueHash());
}

TEST_F(StructTest, StructVariableHoldsTheDefaultAndFollowsMoves)
{
	VariableContainer<Struct> shape = createStructVariable(StructHelper<Shape>::GetStaticType());
	EXPECT_TRUE(shape.GetValue().IsDefault());
	EXPECT_EQ(shape.GetValue().GetStruct(), shape.GetVariable().GetDataPointer());

	const Shape filled = makeShape();
	shape.GetValue().SetStruct(&filled);
	VariableContainer<Struct> moved(std::move(shape));
	EXPECT_EQ(moved.GetValue().GetStruct(), moved.GetVariable().GetDataPointer());
	EXPECT_EQ(*static_cast<const Shape*>(moved.GetValue().GetStruct()), filled);

	// A 20-byte struct is inline: its handle must follow the bytes.
	VariableContainer<Struct> small = createStructVariable(StructHelper<vl::test::Inline20>::GetStaticType());
	VariableContainer<Struct> relocated(std::move(small));
	EXPECT_TRUE(relocated.GetVariable().IsInplace());
	EXPECT_EQ(relocated.GetValue().GetStruct(), relocated.GetVariable().GetDataPointer());
}

TEST_F(StructTest, StructsWithStringsAndArraysCopyAndDestroyWithoutLeaks)
{
	const Variable shapes = Variable::FromValue(Vector<Shape, std::uint32_t>{makeShape(), makeShape(), Shape()});
	Variable copy(shapes);
	EXPECT_TRUE(copy == shapes);
	Variable assigned(shapes.GetTypeId());
	assigned = copy;
	assigned.SetValue(shapes);
	EXPECT_TRUE(assigned == shapes);

	Variable single = Variable::FromValue(makeShape());
	Variable other(single.GetTypeId());
	other.SetValue(single);
	other.SetValue(Variable(single.GetTypeId()));
	EXPECT_TRUE(other.IsDefault());
	EXPECT_FALSE(single.IsDefault());
	// Leak and double-free checks are AddressSanitizer's, at scope end and exit.
}

TEST_F(StructTest, StructMemberOffsetsAndSizes)
{
	const auto entries = StructHelper<Named>::GetStaticDeclaration().GetEntries();
	ASSERT_EQ(entries.Size(), 3);
	EXPECT_EQ(entries[0].GetOffset(), offsetof(Named, name));
	EXPECT_EQ(entries[1].GetOffset(), offsetof(Named, count));
	EXPECT_EQ(entries[2].GetOffset(), offsetof(Named, tag));
	EXPECT_EQ(entries[1].GetTypeId(), TypeId(VariableType::Int));
	EXPECT_EQ(Struct(nullptr, StructHelper<Named>::GetStaticType()).SizeOf(), sizeof(Named));
}
