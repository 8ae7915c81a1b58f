#include "engine/Core/AttributeEntry.h"
#include "engine/Core/Object.h"
#include "engine/Core/String.h"
#include "engine/Core/VariableView.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vl::core;

namespace
{
	struct NeverRegistered
	{
	};

	const String& textOf(const BaseAttributeEntry& entry) { return *static_cast<const String*>(entry.GetDefault().GetDataPointer()); }
}

TEST(AttributeEntryTest, DefaultsComeFromTheType)
{
	const BaseAttributeEntry count(u"Count", TypeId(VariableType::Int));
	EXPECT_EQ(count.GetTypeId(), TypeId(VariableType::Int));
	EXPECT_TRUE(count.GetDefault().IsDefault());

	// An object kind without registration has no operations: the default is zero bytes.
	const TypeId unregistered(VariableType::Object, ObjectHelper<NeverRegistered>::GetStaticType());
	const BaseAttributeEntry target(u"Target", unregistered);
	EXPECT_EQ(*static_cast<void* const*>(target.GetDefault().GetDataPointer()), nullptr);
	const BaseAttributeEntry copied(target);
	EXPECT_EQ(copied.GetTypeId(), unregistered);
}

TEST(AttributeEntryTest, CopiesOwnTheirDefault)
{
	BaseAttributeEntry name(u"Name", Variable::FromValue(String(u"a default text that needs the heap")));
	BaseAttributeEntry copy(name);
	EXPECT_NE(textOf(copy).Data(), textOf(name).Data());
	EXPECT_TRUE(copy == name);

	const_cast<String&>(textOf(copy)) = u"changed";
	EXPECT_EQ(textOf(name).ToView(), vl::sys::WStringView(u"a default text that needs the heap"));
	EXPECT_FALSE(copy == name);

	name = copy;
	EXPECT_TRUE(copy == name);
	BaseAttributeEntry moved(std::move(copy));
	EXPECT_EQ(textOf(moved).ToView(), vl::sys::WStringView(u"changed"));
	moved.SetName(u"Renamed");
	EXPECT_EQ(moved.GetName(), vl::sys::WStringView(u"Renamed"));
}

TEST(AttributeEntryTest, EqualityNeedsNameAndTypedDefault)
{
	const BaseAttributeEntry number(u"Value", TypeId(VariableType::Int));
	EXPECT_FALSE(number == BaseAttributeEntry(u"Value", TypeId(VariableType::Float)));
	EXPECT_FALSE(number == BaseAttributeEntry(u"value", TypeId(VariableType::Int)));
	EXPECT_TRUE(number == BaseAttributeEntry(u"Value", TypeId(VariableType::Int)));

	const BaseAttributeEntry speed(u"Speed", TypeId(VariableType::Float));
	const Variable zero = Variable::FromValue(0.0f);
	const Variable nan = Variable::FromValue(std::numeric_limits<float>::quiet_NaN());
	EXPECT_TRUE(speed.IsDefault(zero));
	EXPECT_FALSE(speed.IsDefault(nan));
}
