#include "CoreTestTypes.h"

#include "engine/Core/ValueOperations.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vl::core;
using vl::sys::Vector;
using vl::test::Counted;

TEST(ValueOperationsTest, FloatsCompareInOrder)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const TypeId type(VariableType::Float);
	const float zero = 0.0f;
	const float negativeZero = -0.0f;
	EXPECT_FALSE(impl::valuesEqual(type, &nan, &nan));
	EXPECT_TRUE(impl::valuesEqual(type, &zero, &negativeZero));
	EXPECT_EQ(impl::hashValue(type, &zero), impl::hashValue(type, &negativeZero));
	EXPECT_TRUE(impl::isDefaultValue(type, &negativeZero));
	EXPECT_FALSE(impl::isDefaultValue(type, &nan));
}

TEST(ValueOperationsTest, EnumDefaultIsZeroEvenWithoutSuchValue)
{
	vl::test::registerCoreTestTypes();
	const std::uint8_t index = EnumRegistry::RegisterRuntimeEnum(u"ValueOpsNoZero", 4);
	EnumRegistry::RegisterRuntimeEnumValue(u"ValueOpsNoZero", 3, u"Three");
	const Variable value(TypeId(VariableType::Enum, index));
	EXPECT_EQ(value.ToView().ToEnum().ToInt(), 0);
	EXPECT_TRUE(value.IsDefault());

	// The default test reads the stored bytes, not the enum's first value.
	const Variable three = Variable::FromValue(vl::test::Colour::Blue);
	EXPECT_FALSE(three.IsDefault());
	const std::uint32_t number = 5;
	EXPECT_EQ(three.ValueHash(), hashBytes(&number, 4));
}

TEST(ValueOperationsTest, ObjectSlotsKeepOneShareEach)
{
	vl::test::registerCoreTestTypes();
	const TypeId type = NativeType<Counted*>::GetTypeId();
	auto* object = new Counted();
	object->m_refCount = 1;
	void* slot = nullptr;
	impl::initCopyValue(type, &slot, &object);
	EXPECT_EQ(object->m_refCount, 2u);
	impl::copyValue(type, &slot, &object);
	EXPECT_EQ(object->m_refCount, 2u) << "storing the same object keeps its count";

	void* target = nullptr;
	impl::moveValue(type, &target, &slot);
	EXPECT_EQ(slot, nullptr);
	EXPECT_EQ(target, object);
	EXPECT_EQ(object->m_refCount, 2u);

	const int deletedBefore = Counted::s_deleted;
	impl::destroyValue(type, &target);
	EXPECT_EQ(object->m_refCount, 1u);
	void* last = object;
	impl::destroyValue(type, &last);
	EXPECT_EQ(Counted::s_deleted, deletedBefore + 1) << "the last share deletes through the virtual destructor";
}

TEST(ValueOperationsTest, MovingAStringEmptiesTheSource)
{
	const TypeId type(VariableType::String);
	String source(u"moved text that lives on the heap");
	String target(u"old");
	impl::moveValue(type, &target, &source);
	EXPECT_TRUE(source.IsEmpty());
	EXPECT_EQ(target.ToView(), vl::sys::WStringView(u"moved text that lives on the heap"));
}

TEST(ValueOperationsTest, NativeVectorsAndReflectedArraysShareOneAllocationScheme)
{
	vl::test::registerCoreTestTypes();
	// Built natively, copied, grown and freed by the reflected operations; the
	// sanitizer checks that allocation and release match.
	Variable texts = Variable::FromValue(Vector<String, std::uint32_t>{u"one element that is long enough"});
	Variable colours = Variable::FromValue(Vector<vl::test::Colour, std::uint32_t>{vl::test::Colour::Green});
	Variable records = Variable::FromValue(Vector<vl::test::Inline20, std::uint32_t>{vl::test::Inline20{1, 2, 3, 4, 5}});
	const Variable bigger = Variable::FromValue(Vector<String, std::uint32_t>{u"a", u"b", u"c", u"d", u"e"});
	texts.SetValue(bigger);
	EXPECT_TRUE(texts == bigger);

	// Reflected arrays read back as native vectors.
	Variable copy(records);
	auto& native = *static_cast<Vector<vl::test::Inline20, std::uint32_t>*>(copy.GetDataPointer());
	ASSERT_EQ(native.Size(), 1u);
	native.EmplaceBack(vl::test::Inline20{6, 7, 8, 9, 10});
	EXPECT_EQ(native[1].e, 10);
	EXPECT_FALSE(copy == records);
	EXPECT_EQ(impl::valueAlignment(NativeType<vl::test::Colour>::GetTypeId()), 1);
	EXPECT_EQ(impl::valueAlignment(TypeId(VariableType::String)), alignof(String));
}

TEST(ValueOperationsTest, CompatibilityOfTypeLists)
{
	const TypeId required[] = {TypeId(VariableType::Int), TypeId(VariableType::Object)};
	const TypeId actual[] = {TypeId(VariableType::Int), TypeId(VariableType::Object, 3)};
	const TypeId reversed[] = {TypeId(VariableType::Object, 3), TypeId(VariableType::Int)};
	using View = vl::sys::ArrayView<const TypeId, std::uint8_t>;
	EXPECT_TRUE(checkCompatibility(View(required), View(actual)));
	EXPECT_FALSE(checkCompatibility(View(actual), View(required)));
	EXPECT_FALSE(checkCompatibility(View(required), View(reversed)));
	EXPECT_FALSE(checkCompatibility(View(required), View(actual, 1)));
}

TEST(ValueOperationsTest, ViewsWriteThroughTheirType)
{
	vl::test::registerCoreTestTypes();
	Variable text(TypeId(VariableType::String));
	const VariableView view = text.ToView();
	view.SetValue(Variable::FromValue(String(u"copied into the variable")).ToView());
	EXPECT_EQ(static_cast<const String*>(text.GetDataPointer())->ToView(), vl::sys::WStringView(u"copied into the variable"));
	view.SetToDefault();
	EXPECT_TRUE(text.IsDefault());

	Variable source = Variable::FromValue(String(u"moved into the variable by view"));
	view.SetValue(std::move(source));
	EXPECT_TRUE(static_cast<const String*>(source.GetDataPointer())->IsEmpty());

	const VariableView placeholder(TypeId(VariableType::Int));
	EXPECT_FALSE(placeholder.IsValid());
	EXPECT_EQ(placeholder.GetTypeId(), TypeId(VariableType::Int));

	const std::int32_t seven = 7;
	const ConstVariableView sevenView(&seven, TypeId(VariableType::Int));
	EXPECT_EQ(*sevenView.TryGetValue<std::int32_t>(), 7);
	EXPECT_EQ(sevenView.TryGetValue<float>(), nullptr);
	std::int32_t copied;
	sevenView.InitToPointer(&copied);
	EXPECT_EQ(copied, 7);
}

TEST(ValueOperationsTest, NotNullRequirement)
{
	vl::test::registerCoreTestTypes();
	Counted object;
	const TypeId objectType = NativeType<Counted*>::GetTypeId();
	Variable objects = Variable::FromValue(Vector<Counted*, std::uint32_t>{});
	EXPECT_TRUE(checkNotNullRequirementFulfilled(objects));
	Counted* withNull[] = {&object, nullptr};
	auto& record = *static_cast<ArrayRecord*>(objects.GetDataPointer());
	record.m_pElements = withNull;
	record.m_count = 2;
	EXPECT_FALSE(checkNotNullRequirementFulfilled(objects));
	record.m_count = 1;
	EXPECT_TRUE(checkNotNullRequirementFulfilled(objects));
	record = ArrayRecord{nullptr, 0, 0};

	EXPECT_FALSE(checkNotNullRequirementFulfilled(Variable(objectType)));
	EXPECT_FALSE(checkNotNullRequirementFulfilled(Variable(TypeId(VariableType::String))));
	EXPECT_TRUE(checkNotNullRequirementFulfilled(Variable::FromValue(String(u"x"))));
	EXPECT_FALSE(checkNotNullRequirementFulfilled(Variable::FromValue(Vector<String, std::uint32_t>{u"x", u""})));
	EXPECT_TRUE(checkNotNullRequirementFulfilled(Variable(TypeId(VariableType::Int))));
	EXPECT_TRUE(canBeNotNull(objectType.AsArray()));
	EXPECT_FALSE(canBeNotNull(TypeId(VariableType::Int)));
}
