#include "CoreTestTypes.h"

#include "engine/Core/String.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

using namespace vl::core;
using vl::sys::WStringView;

namespace
{
	// Moves a value to new storage as raw bytes, as arrays and the variable
	// stack do, and forgets the old bytes.
	template <class T>
	T* relocate(T* from, void* to)
	{
		std::memcpy(to, static_cast<void*>(from), sizeof(T));
		std::memset(static_cast<void*>(from), 0xCD, sizeof(T));
		return std::launder(static_cast<T*>(to));
	}
}

TEST(StringTest, ElevenUnitsStayInlineTwelveTakeTheHeap)
{
	const String eleven(u"abcdefghijk");
	EXPECT_TRUE(eleven.IsInline());
	EXPECT_EQ(eleven.Capacity(), String::INLINE_CAPACITY);
	const String twelve(u"abcdefghijkl");
	EXPECT_FALSE(twelve.IsInline());
	EXPECT_EQ(twelve.Size(), 12u);
	EXPECT_EQ(twelve.CStr()[12], u'\0');
	EXPECT_EQ(WStringView(twelve), WStringView(u"abcdefghijkl"));
}

TEST(StringTest, ZeroBytesAreAnEmptyString)
{
	alignas(String) unsigned char storage[sizeof(String)] = {};
	auto* text = std::launder(reinterpret_cast<String*>(storage));
	EXPECT_TRUE(text->IsEmpty());
	EXPECT_EQ(text->CStr()[0], u'\0');
	*text = u"now with a text long enough for a heap block";
	EXPECT_FALSE(text->IsInline());
	text->~String();
}

TEST(StringTest, RawByteMovesKeepInlineAndHeapTexts)
{
	for (const char16_t* value : {u"short", u"a text that certainly needs its own heap block"})
	{
		alignas(String) unsigned char first[sizeof(String)];
		alignas(String) unsigned char second[sizeof(String)];
		String* text = new (first) String(value);
		text = relocate(text, second);
		EXPECT_EQ(text->ToView(), WStringView(value));
		text->Append(u" and more");
		EXPECT_EQ(text->ToString(), std::u16string(value) + u" and more");
		text->~String();
	}
}

TEST(StringTest, AssignmentReusesALargeEnoughBuffer)
{
	String text(u"a text that certainly needs its own heap block");
	const char16_t* block = text.Data();
	text = u"shorter, still heap";
	EXPECT_EQ(text.Data(), block);
	text = String(u"tiny");
	EXPECT_EQ(text.ToView(), WStringView(u"tiny"));

	String moved(std::move(text));
	EXPECT_TRUE(text.IsEmpty());
	EXPECT_TRUE(text.IsInline());
	EXPECT_EQ(moved.ToView(), WStringView(u"tiny"));
}

TEST(StringTest, AssignAndAppendAcceptTheirOwnText)
{
	String text(u"0123456789");
	text.Append(text.ToView());
	EXPECT_EQ(text.ToView(), WStringView(u"01234567890123456789"));
	text.Append(text.ToView().SubView(15));
	EXPECT_EQ(text.ToView(), WStringView(u"0123456789012345678956789"));
	text.Assign(text.ToView().SubView(20));
	EXPECT_EQ(text.ToView(), WStringView(u"56789"));
}

TEST(StringTest, EqualityComparesUnitsNotStorage)
{
	const String a(u"same text, long enough for the heap");
	const String b(std::u16string(u"same text, long enough for the heap"));
	EXPECT_EQ(a, b);
	EXPECT_NE(a.Data(), b.Data());
	EXPECT_FALSE(a == String(u"same text"));
	EXPECT_TRUE(String().IsDefault());
	EXPECT_EQ(String::SizeOf(), 32);
	EXPECT_EQ(String::GetSpecificType(), SpecificType(0xFF, 0xFFFF));
}

TEST(StringTest, ApplyToVariableReplacesTheText)
{
	Variable target(TypeId(VariableType::String));
	String(u"written through a view of the variable").ApplyToVariable(target.ToView());
	EXPECT_EQ(static_cast<const String*>(target.GetDataPointer())->ToView(), WStringView(u"written through a view of the variable"));
}

TEST(StringTest, StructsWithStringsSurviveRawByteMoves)
{
	vl::test::registerCoreTestTypes();
	alignas(vl::test::Named) unsigned char first[sizeof(vl::test::Named)];
	alignas(vl::test::Named) unsigned char second[sizeof(vl::test::Named)];
	auto* record = new (first) vl::test::Named();
	record->name = u"a name that is stored on the heap";
	record = relocate(record, second);
	EXPECT_EQ(record->name.ToView(), WStringView(u"a name that is stored on the heap"));
	EXPECT_EQ(record->tag.ToView(), WStringView(u"none"));
	record->~Named();
}
