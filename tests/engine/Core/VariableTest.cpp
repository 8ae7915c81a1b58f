#include "CoreTestTypes.h"

#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace vl::core;
using vl::sys::Vector;
using vl::test::Colour;
using vl::test::Counted;
using vl::test::Heap21;
using vl::test::Inline20;
using vl::test::Named;

namespace
{
	class VariableTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			vl::test::registerCoreTestTypes();
			m_object = new Counted(7);
			m_object->m_refCount = 1;
		}
		void TearDown() override
		{
			EXPECT_EQ(m_object->m_refCount, 1u) << "every share taken was given back";
			delete m_object;
		}

		Counted* m_object = nullptr;
	};

	struct KindCase
	{
		const char* name;
		// A non-default value of the kind.
		std::function<Variable(Counted*)> make;
	};

	Named named(const char16_t* name, int count)
	{
		Named value;
		value.name = name;
		value.count = count;
		value.tag = u"a tag that is longer than the inline buffer";
		return value;
	}

	const KindCase kindCases[] = {
		{"Bool", [](Counted*) { return Variable::FromValue(true); }},
		{"Float", [](Counted*) { return Variable::FromValue(2.5f); }},
		{"Int", [](Counted*) { return Variable::FromValue(-17); }},
		{"Byte", [](Counted*) { return Variable::FromValue(std::uint8_t(200)); }},
		{"String", [](Counted*) { return Variable::FromValue(String(u"a text that does not fit inline")); }},
		{"Object", [](Counted* object) { return Variable::FromObject(ObjectHelper<Counted>::MakeObject(object)); }},
		{"Enum", [](Counted*) { return Variable::FromValue(Colour::Blue); }},
		{"StructInline", [](Counted*) { return Variable::FromValue(Inline20{1, 2, 3, 4, 5}); }},
		{"StructHeap", [](Counted*) { return Variable::FromValue(named(u"hero", 3)); }},
		{"BoolArray", [](Counted*) { return Variable::FromValue(Vector<bool, std::uint32_t>{true, false, true}); }},
		{"FloatArray", [](Counted*) { return Variable::FromValue(Vector<float, std::uint32_t>{1.0f, -0.5f}); }},
		{"IntArray", [](Counted*) { return Variable::FromValue(Vector<std::int32_t, std::uint32_t>{1, 2, 3}); }},
		{"ByteArray", [](Counted*) { return Variable::FromValue(Vector<std::uint8_t, std::uint32_t>{9}); }},
		{"StringArray", [](Counted*) { return Variable::FromValue(Vector<String, std::uint32_t>{u"short", u"a much longer text than eleven units"}); }},
		{"ObjectArray", [](Counted*) { return Variable(NativeType<Vector<Counted*, std::uint32_t>>::GetTypeId()); }},
		{"EnumArray", [](Counted*) { return Variable::FromValue(Vector<Colour, std::uint32_t>{Colour::Green, Colour::Blue}); }},
		{"StructArray", [](Counted*) { return Variable::FromValue(Vector<Named, std::uint32_t>{named(u"a", 1), named(u"b", 2)}); }},
	};

	// Adds a shared reference to `object` to an object array variable.
	void appendObject(Variable& array, Counted* object)
	{
		auto& record = *static_cast<ArrayRecord*>(array.GetDataPointer());
		ASSERT_EQ(record.m_count, 0u);
		record.m_pElements = impl::allocateArrayElements(array.GetTypeId().AsSingle(), 2);
		record.m_capacity = 2;
		ObjectHelper<Counted>::Init(object, record.m_pElements);
		ObjectHelper<Counted>::Init(nullptr, static_cast<void**>(record.m_pElements) + 1);
		record.m_count = 2;
	}
}

TEST_F(VariableTest, EveryKindIsConstructedCopiedMovedComparedAndDestroyed)
{
	for (const KindCase& kind : kindCases)
	{
		SCOPED_TRACE(kind.name);
		Variable value = kind.make(m_object);
		if (std::string(kind.name) == "ObjectArray")
			appendObject(value, m_object);
		const TypeId type = value.GetTypeId();
		ASSERT_TRUE(value.IsValid());
		EXPECT_FALSE(value.IsDefault());

		const Variable byDefault(type);
		EXPECT_EQ(byDefault.GetTypeId(), type);
		EXPECT_TRUE(byDefault.IsDefault());
		EXPECT_FALSE(value == byDefault);

		Variable copy(value);
		EXPECT_TRUE(copy == value);
		EXPECT_EQ(copy.ValueHash(), value.ValueHash());
		EXPECT_NE(copy.GetDataPointer(), value.GetDataPointer());

		Variable assigned(type);
		assigned = value;
		EXPECT_TRUE(assigned == value);
		assigned.SetValue(byDefault);
		EXPECT_TRUE(assigned.IsDefault());

		Variable moved(std::move(copy));
		EXPECT_TRUE(moved == value);
		EXPECT_FALSE(copy.IsValid());
		EXPECT_EQ(copy.GetTypeId(), TypeId());
		EXPECT_TRUE(copy.IsInplace());

		Variable moveAssigned;
		moveAssigned = std::move(moved);
		EXPECT_TRUE(moveAssigned == value);
		EXPECT_FALSE(moved.IsValid());

		const Variable fromView(value.ToView());
		EXPECT_TRUE(fromView == value);
		EXPECT_TRUE(value.ToView() == fromView.ToView());
		EXPECT_FALSE(value.ToView().IsSame(fromView.ToView()));
	}
}

TEST_F(VariableTest, ValuesOfUpToTwentyBytesStayInline)
{
	const struct
	{
		const char* name;
		Variable value;
		bool isInline;
	} cases[] = {
		{"Bool", Variable(TypeId(VariableType::Bool)), true},
		{"Object", Variable(TypeId(VariableType::Object, ObjectHelper<Counted>::GetStaticType())), true},
		{"Array", Variable(TypeId(VariableType::String).AsArray()), true},
		{"Enum", Variable(NativeType<Colour>::GetTypeId()), true},
		{"Struct20", Variable(NativeType<Inline20>::GetTypeId()), true},
		{"Struct21", Variable(NativeType<Heap21>::GetTypeId()), false},
		{"String", Variable(TypeId(VariableType::String)), false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.value.IsInplace(), c.isInline) << c.name;
	EXPECT_EQ(NativeType<Inline20>::GetTypeId().SizeOf(), 20);
	EXPECT_EQ(NativeType<Heap21>::GetTypeId().SizeOf(), 21);

	// A heap value is moved by handing the block over.
	Variable text = Variable::FromValue(String(u"text"));
	const void* block = text.GetDataPointer();
	Variable taken(std::move(text));
	EXPECT_EQ(taken.GetDataPointer(), block);
	EXPECT_EQ(text.GetDataPointer(), static_cast<const void*>(reinterpret_cast<const unsigned char*>(&text) + 8));
	EXPECT_FALSE(text.IsValid());

	// An inline value is moved as bytes into the new variable's own buffer.
	Variable record = Variable::FromValue(Inline20{1, 2, 3, 4, 5});
	Variable relocated(std::move(record));
	EXPECT_TRUE(relocated.IsInplace());
	EXPECT_EQ(*static_cast<const Inline20*>(relocated.GetDataPointer()), (Inline20{1, 2, 3, 4, 5}));
}

TEST_F(VariableTest, DefaultConstructedAndEmptyTypedVariablesAreEmpty)
{
	const Variable none;
	EXPECT_FALSE(none.IsValid());
	EXPECT_EQ(none.GetDataPointer(), nullptr);
	const Variable copied(none);
	EXPECT_FALSE(copied.IsValid());
	const Variable typedEmpty{TypeId()};
	EXPECT_TRUE(typedEmpty.IsInplace());
	EXPECT_TRUE(none == copied);
	EXPECT_EQ(none.ValueHash(), 0u);
}

TEST_F(VariableTest, SelfAssignmentKeepsTheValue)
{
	Variable text = Variable::FromValue(String(u"keep this text, it is long"));
	Variable& alias = text;
	text = alias;
	text = std::move(alias);
	text = text.ToView();
	text.SetValue(alias);
	EXPECT_EQ(static_cast<const String*>(text.GetDataPointer())->ToView(), vl::sys::WStringView(u"keep this text, it is long"));
}

TEST_F(VariableTest, AssigningAViewIntoTheOwnValueCopiesItFirst)
{
	Variable list = Variable::FromValue(Vector<String, std::uint32_t>{u"first element, long enough for the heap", u"second"});
	const auto& record = *static_cast<const ArrayRecord*>(list.GetDataPointer());
	const ConstVariableView element(record.m_pElements, TypeId(VariableType::String));
	list = element;
	ASSERT_EQ(list.GetTypeId(), TypeId(VariableType::String));
	EXPECT_EQ(static_cast<const String*>(list.GetDataPointer())->ToView(), vl::sys::WStringView(u"first element, long enough for the heap"));
}

TEST_F(VariableTest, ZeroInitialisedValuesAreZeroBytes)
{
	const Variable text(TypeId(VariableType::String), InitializeToZero);
	EXPECT_TRUE(text.IsDefault());
	const Variable record(NativeType<Named>::GetTypeId(), InitializeToZero);
	const auto* bytes = static_cast<const unsigned char*>(record.GetDataPointer());
	for (std::size_t i = 0; i < sizeof(Named); ++i)
		ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(VariableTest, ObjectValuesHoldOneShareEach)
{
	Variable first = Variable::FromObject(ObjectHelper<Counted>::MakeObject(m_object));
	EXPECT_EQ(m_object->m_refCount, 2u);
	{
		Variable second(first);
		EXPECT_EQ(m_object->m_refCount, 3u);
		second = first;
		EXPECT_EQ(m_object->m_refCount, 3u);
		Variable third(std::move(second));
		EXPECT_EQ(m_object->m_refCount, 3u);
	}
	EXPECT_EQ(m_object->m_refCount, 2u);
	first = Variable(first.GetTypeId());
	EXPECT_EQ(m_object->m_refCount, 1u);
}

TEST_F(VariableTest, IsOfTypeAcceptsDerivedSubTypesWhileEqualityComparesIdentifiers)
{
	struct Asset
	{
	};
	ObjectRegistry::RegisterType<Asset>(u"VariableTestAsset", true);
	const std::uint16_t base = ObjectRegistry::RegisterSubType<Asset>(u"Base", u"", ClassUsage::Default, u"Base");
	const std::uint16_t derived = ObjectRegistry::RegisterSubType<Asset>(u"Derived", u"Base", ClassUsage::Default, u"Derived");
	const TypeId any(VariableType::Object, ObjectHelper<Asset>::GetStaticType());

	const Variable value(any.AsSubType(derived));
	EXPECT_TRUE(value.IsOfType(any.AsSubType(base)));
	EXPECT_TRUE(value.IsOfType(any));
	EXPECT_FALSE(value.IsOfType(any.AsSubType(base).AsArray()));
	EXPECT_FALSE(value == Variable(any.AsSubType(base)));
	EXPECT_TRUE(value.AreValuesEqual(Variable(any.AsSubType(base))));
}

TEST_F(VariableTest, FullHashMixesInTheType)
{
	const Variable green = Variable::FromValue(Colour::Green);
	const Variable one = Variable::FromValue(std::uint8_t(1));
	EXPECT_EQ(green.ValueHash(), Variable::FromValue(Colour::Green).ValueHash());
	EXPECT_NE(green.FullHash(), one.FullHash());

	std::uint64_t expected = green.ValueHash();
	expected ^= green.GetTypeId().AsInt() + 0x9E3779B9ull + (expected << 6) + (expected >> 2);
	EXPECT_EQ(green.FullHash(), expected);

	const Variable emptyInts(TypeId(VariableType::Int).AsArray());
	EXPECT_TRUE(emptyInts == Variable(TypeId(VariableType::Int).AsArray()));
	EXPECT_EQ(emptyInts.ValueHash(), 0u);
}

TEST_F(VariableTest, ArrayValuesCompareAndHashElementWise)
{
	const Variable ints = Variable::FromValue(Vector<std::int32_t, std::uint32_t>{4, 5});
	std::uint64_t seed = 2;
	for (const std::int32_t element : {4, 5})
		vl::sys::hashCombine(seed, hashBytes(&element, 4));
	EXPECT_EQ(ints.ValueHash(), seed);
	EXPECT_FALSE(ints == Variable::FromValue(Vector<std::int32_t, std::uint32_t>{4, 5, 6}));
	EXPECT_FALSE(ints == Variable::FromValue(Vector<std::int32_t, std::uint32_t>{4, 6}));

	// -0.0 and 0.0 are equal and hash alike, also inside arrays.
	const Variable zeros = Variable::FromValue(Vector<float, std::uint32_t>{0.0f});
	const Variable negativeZeros = Variable::FromValue(Vector<float, std::uint32_t>{-0.0f});
	EXPECT_TRUE(zeros == negativeZeros);
	EXPECT_EQ(zeros.ValueHash(), negativeZeros.ValueHash());
}

TEST_F(VariableTest, MoveAssigningArraysHandsTheElementsOver)
{
	Variable target = Variable::FromValue(Vector<String, std::uint32_t>{u"old element that lives on the heap"});
	Variable source = Variable::FromValue(Vector<String, std::uint32_t>{u"new element that lives on the heap", u"x"});
	const void* elements = static_cast<const ArrayRecord*>(source.GetDataPointer())->m_pElements;
	target.SetValue(std::move(source));
	const auto& taken = *static_cast<const ArrayRecord*>(target.GetDataPointer());
	EXPECT_EQ(taken.m_pElements, elements);
	EXPECT_EQ(taken.m_count, 2u);
	const auto& left = *static_cast<const ArrayRecord*>(source.GetDataPointer());
	EXPECT_EQ(left.m_pElements, nullptr);
	EXPECT_EQ(left.m_count, 0u);
	EXPECT_EQ(left.m_capacity, 0u);
	EXPECT_TRUE(source.IsValid());
}

TEST_F(VariableTest, ArrayVariableForwardsToItsVariable)
{
	ArrayVariable list(Variable::FromValue(Vector<std::int32_t, std::uint32_t>{1}));
	ArrayVariable copy(list);
	EXPECT_TRUE(copy.GetVariable() == list.GetVariable());
	ArrayVariable moved(std::move(copy));
	EXPECT_FALSE(copy.GetVariable().IsValid());
	EXPECT_TRUE(moved.GetVariable() == list.GetVariable());
}
