#include "CoreTestTypes.h"
#include "ValueTestTypes.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/String.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/SharedPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vl::core;

namespace
{
	using Ints = vl::sys::Vector<std::int32_t, std::uint32_t>;
	using Strings = vl::sys::Vector<String, std::uint32_t>;

	template <class T>
	Variable arrayValue(vl::sys::Vector<T, std::uint32_t> elements)
	{
		return Variable::FromValue(std::move(elements));
	}

	std::vector<std::int32_t> intsOf(ConstVariableView array)
	{
		std::vector<std::int32_t> result;
		for (const ConstVariableView element : ConstArrayView(array))
			result.push_back(*element.TryGetValue<std::int32_t>());
		return result;
	}

	std::vector<std::u16string> textsOf(ConstVariableView array)
	{
		std::vector<std::u16string> result;
		for (const ConstVariableView element : ConstArrayView(array))
			result.push_back(element.TryGetValue<String>()->ToString());
		return result;
	}

	// A full array of four Ints (capacity 4).
	Variable fullOfFour()
	{
		Variable array(TypeId(VariableType::Int).AsArray());
		const ArrayView view(array.ToView());
		view.Reserve(4);
		for (std::int32_t i = 1; i <= 4; ++i)
			view.PushBack(Variable::FromValue(i));
		return array;
	}
}

TEST(ArrayViewTest, AppendingGrowsByOneAndInsertingToAPowerOfTwo)
{
	Variable appended = fullOfFour();
	ArrayView view(appended.ToView());
	ASSERT_EQ(view.GetArray()->m_capacity, 4u);
	view.PushBack(Variable::FromValue(5));
	EXPECT_EQ(view.GetArray()->m_capacity, 5u);
	view.PushBackDefault();
	EXPECT_EQ(view.GetArray()->m_capacity, 6u);
	EXPECT_EQ(intsOf(appended), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 0}));

	Variable inserted = fullOfFour();
	view = ArrayView(inserted.ToView());
	view.InsertDefault(0);
	EXPECT_EQ(view.GetArray()->m_capacity, 8u);
	view.InsertValue(5, Variable::FromValue(9));
	view.InsertValue(2, Variable::FromValue(7));
	EXPECT_EQ(intsOf(inserted), (std::vector<std::int32_t>{0, 1, 7, 2, 3, 4, 9}));
	EXPECT_EQ(view.GetArray()->m_capacity, 8u) << "inserting into free room keeps the storage";

	view.Reserve(3);
	EXPECT_EQ(view.GetArray()->m_capacity, 8u) << "reserving less keeps the storage";
	view.Reserve(20);
	EXPECT_EQ(view.GetArray()->m_capacity, 20u);
	EXPECT_EQ(intsOf(inserted), (std::vector<std::int32_t>{0, 1, 7, 2, 3, 4, 9}));
}

TEST(ArrayViewTest, ElementsOfTheArrayItselfCanBeAppendedAndInserted)
{
	// The strings need the heap, so that a moved-away source would be caught.
	Variable array = arrayValue(Strings{u"first string on the heap", u"second string on the heap"});
	const ArrayView view(array.ToView());
	view.PushBack(view.GetElement(0));
	view.InsertValue(0, view.GetElement(2));
	view.InsertValue(1, view.Back());
	view.SetElement(3, view.GetElement(3));
	EXPECT_EQ(textsOf(array), (std::vector<std::u16string>{u"first string on the heap", u"first string on the heap", u"first string on the heap",
															u"second string on the heap", u"first string on the heap"}));
}

TEST(ArrayViewTest, ContainsUsesOrderedFloatEquality)
{
	Variable array = arrayValue(vl::sys::Vector<float, std::uint32_t>{1.0f, NAN, 0.0f});
	const ConstArrayView view(array.ToView());
	EXPECT_FALSE(view.Contains(Variable::FromValue(NAN))) << "NaN is never found";
	EXPECT_EQ(view.Contains(Variable::FromValue(-0.0f)).Get(), 2u) << "-0 finds 0";
	EXPECT_EQ(view.Contains(Variable::FromValue(1.0f)).Get(), 0u);
}

TEST(ArrayViewTest, SubArraysNeedTheLastIndexBelowTheCount)
{
	struct SubArrayCase
	{
		std::uint32_t first, last;
		std::vector<std::int32_t> expected;
	};
	const Variable array = arrayValue(Ints{10, 11, 12, 13, 14});
	const ConstArrayView view(array.ToView());
	for (const SubArrayCase& test : {SubArrayCase{1, 3, {11, 12}}, SubArrayCase{0, 5, {}}, SubArrayCase{3, 1, {}}, SubArrayCase{0, 4, {10, 11, 12, 13}},
									 SubArrayCase{2, 2, {}}})
	{
		const Variable sub = view.GetSubArray(test.first, test.last);
		EXPECT_EQ(sub.GetTypeId(), array.GetTypeId());
		EXPECT_EQ(intsOf(sub), test.expected) << test.first << ".." << test.last;
	}
}

TEST(ArrayViewTest, SafeElementAccessStopsAtTheCount)
{
	const Variable array = arrayValue(Ints{1, 2});
	const ConstArrayView view(array.ToView());
	EXPECT_TRUE(view.GetElementSafe(1).IsValid());
	EXPECT_FALSE(view.GetElementSafe(2).IsValid());
	EXPECT_EQ(view.GetElement(1).GetTypeId(), TypeId(VariableType::Int));
}

TEST(ArrayViewTest, ElementTextsAreStorageTexts)
{
	const Variable floats = arrayValue(vl::sys::Vector<float, std::uint32_t>{3.0f, 0.25f});
	const Variable bools = arrayValue(vl::sys::Vector<bool, std::uint32_t>{false, true});
	const Variable strings = arrayValue(Strings{u"a,b", u""});
	auto texts = [](const Variable& array)
	{
		std::vector<std::u16string> result;
		for (const std::u16string& text : ConstArrayView(array.ToView()).ToStrings())
			result.push_back(text);
		return result;
	};
	EXPECT_EQ(texts(floats), (std::vector<std::u16string>{u"3.0", u"0.25"}));
	EXPECT_EQ(texts(bools), (std::vector<std::u16string>{u"0", u"1"}));
	EXPECT_EQ(texts(strings), (std::vector<std::u16string>{u"a,b", u""})) << "strings are not quoted";
}

TEST(ArrayViewTest, RemovingKeepsTheOrderAndHandsTheElementOut)
{
	Variable array = arrayValue(Strings{u"zero", u"one and a long tail", u"two"});
	const ArrayView view(array.ToView());
	const Variable removed = view.RemoveIndex(1);
	EXPECT_EQ(removed.GetTypeId(), TypeId(VariableType::String));
	EXPECT_EQ(removed.ToView().TryGetValue<String>()->ToString(), u"one and a long tail");
	EXPECT_EQ(textsOf(array), (std::vector<std::u16string>{u"zero", u"two"}));

	view.RemoveFirstElement(Variable::FromValue(String(u"missing")));
	EXPECT_EQ(view.Size(), 2u) << "an element that is not there removes nothing";
	view.RemoveFirstElement(Variable::FromValue(String(u"zero")));
	EXPECT_EQ(textsOf(array), (std::vector<std::u16string>{u"two"}));
	view.PopBack();
	EXPECT_TRUE(view.IsEmpty());
	EXPECT_EQ(view.GetArray()->m_capacity, 3u) << "the storage stays";
}

TEST(ArrayViewTest, ObjectElementsHoldOneReferenceEach)
{
	vl::test::registerCoreTestTypes();
	const std::uint8_t counted = ObjectHelper<vl::test::Counted>::GetStaticType();
	const vl::sys::SharedPtr<vl::test::Counted> first(new vl::test::Counted(1));
	const vl::sys::SharedPtr<vl::test::Counted> second(new vl::test::Counted(2));
	Variable array(TypeId(VariableType::Object, counted, true, 3));
	const ArrayView view(array.ToView());
	EXPECT_EQ(view.GetElementTypeId(), TypeId(VariableType::Object, counted, false, 3)) << "object elements keep the sub-type";
	view.PushBack(Object(first.Get(), SpecificType(counted)).ToView());
	view.PushBack(Object(second.Get(), SpecificType(counted)).ToView());
	view.PushBackDefault();
	view.InsertValue(0, Object(first.Get(), SpecificType(counted)).ToView());
	EXPECT_EQ(first->m_refCount, 3u);
	EXPECT_EQ(second->m_refCount, 2u);

	{
		const Variable removed = view.RemoveIndex(2);
		EXPECT_EQ(second->m_refCount, 2u) << "the removed element keeps its reference";
		EXPECT_EQ(removed.ToView().ToObject().GetObjectPtr(), second.Get());
	}
	EXPECT_EQ(second->m_refCount, 1u);
	view.Clear();
	EXPECT_EQ(first->m_refCount, 1u) << "clearing releases every reference once";
	EXPECT_TRUE(view.IsEmpty());
}

TEST(ArrayViewTest, StructElementsAreCopiedAndCompared)
{
	vl::test::registerValueTestTypes();
	Variable array = arrayValue(vl::sys::Vector<vl::test::Label, std::uint32_t>{{u"first label text", 1, true}});
	const ArrayView view(array.ToView());
	view.PushBackDefault();
	view.InsertValue(1, Variable::FromValue(vl::test::Label{u"inserted", 2, false}));
	EXPECT_EQ(view.Contains(Variable::FromValue(vl::test::Label{u"inserted", 2, false})).Get(), 1u);
	EXPECT_EQ(view.Contains(Variable::FromValue(vl::test::Label{})).Get(), 2u);
	const Variable copy = view.CreateElement(0);
	EXPECT_EQ(*copy.ToView().TryGetValue<vl::test::Label>(), (vl::test::Label{u"first label text", 1, true}));
	EXPECT_EQ(view.ToVariable(), array);
}

TEST(ArrayViewTest, AccessibleLookupViewDropsTheSubType)
{
	vl::test::registerCoreTestTypes();
	const std::uint8_t counted = ObjectHelper<vl::test::Counted>::GetStaticType();
	vl::test::Counted target;
	Object object(&target, SpecificType(counted, 3));
	const ConstVariableView view = impl::createAccessibleLookupView(object);
	EXPECT_EQ(object.GetSubType(), NO_SUB_TYPE);
	EXPECT_EQ(view.GetTypeId(), TypeId(VariableType::Object, counted));
	EXPECT_EQ(view.ToObject().GetObjectPtr(), &target);
}
