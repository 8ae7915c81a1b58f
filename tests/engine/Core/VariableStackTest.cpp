#include "ValueTestTypes.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/String.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableStack.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vl::core;

namespace
{
	// A 12-byte and a 6-byte struct, for the alignment rule.
	struct Twelve
	{
		std::int32_t a = 0, b = 0, c = 0;
		friend bool operator==(const Twelve&, const Twelve&) = default;
		static StructDeclaration GenerateStructDeclaration()
		{
			StructDeclaration::Entries entries;
			entries.EmplaceBack(makeStructEntry<&Twelve::a>(u"A"));
			return StructDeclaration(u"VSTwelve", std::move(entries));
		}
	};
	struct Six
	{
		std::uint8_t bytes[6] = {};
		friend bool operator==(const Six&, const Six&) = default;
		static StructDeclaration GenerateStructDeclaration() { return StructDeclaration(u"VSSix", {}); }
	};

	void registerStackTypes()
	{
		static const bool registered = []
		{
			StructRegistry::Register<Twelve>();
			StructRegistry::Register<Six>();
			return true;
		}();
		(void)registered;
	}

	std::vector<StackVariableData> dataOf(vl::sys::ArrayView<const StackVariableType, std::uint32_t> entries)
	{
		std::vector<StackVariableData> result;
		for (const StackVariableType& entry : entries)
			result.push_back(entry.m_data);
		return result;
	}
}

TEST(VariableStackTest, LayoutAlignsEachValueToItsSizeUpToEight)
{
	registerStackTypes();
	VariableStackLayout::Entries entries;
	VariableStackLayout layout(entries);
	layout.AddVariable(TypeId(VariableType::Int));
	layout.AddVariable(TypeId(VariableType::Bool));
	layout.AddVariable(TypeId(VariableType::Float));
	layout.AddVariable(typeIdOf<Twelve>());
	EXPECT_EQ(dataOf(layout.GetAddedEntries()),
			  (std::vector<StackVariableData>{{4, 0, 0}, {1, 0, 4}, {4, 3, 8}, {12, 4, 16}}));
	EXPECT_EQ(layout.GetTotalSize(), 28u);

	VariableStackLayout second(entries);
	second.AddVariable(TypeId(VariableType::Bool));
	second.AddVariable(typeIdOf<Six>());
	second.AddVariable(TypeId(VariableType::String), true);
	second.AddVariable(TypeId(VariableType::String));
	EXPECT_EQ(dataOf(second.GetAddedEntries()), (std::vector<StackVariableData>{{1, 0, 0}, {6, 5, 6}, {0, 0, 0}, {32, 4, 16}}))
		<< "a 6-byte struct aligns to 6; a value without storage takes no room";
	EXPECT_EQ(second.GetTotalSize(), 48u);
	EXPECT_EQ(entries.Size(), 8u) << "both builders append to the one list";
}

TEST(VariableStackTest, ValuesLiveInPlaceAndGoInReverse)
{
	vl::test::registerValueTestTypes();
	VariableStackLayout::Entries entries;
	VariableStackLayout layout(entries);
	layout.AddVariable(TypeId(VariableType::Int));
	layout.AddVariable(TypeId(VariableType::String));
	layout.AddVariable(TypeId(VariableType::Byte));
	layout.AddVariable(typeIdOf<vl::test::Label>());

	VariableStack stack;
	stack.Reserve(layout.GetTotalSize());
	EXPECT_TRUE(stack.IsEmpty());
	const VariableView number = stack.AddVariable(entries[0]);
	EXPECT_EQ(*number.TryGetValue<std::int32_t>(), 0);
	stack.AddVariable(Variable::FromValue(String(u"a text that needs the heap")), entries[1].m_data);
	EXPECT_EQ(stack.Size(), 40u);
	stack.AddVariable(entries[2]);
	stack.AddVariable(Variable::FromValue(vl::test::Label{u"label text on the heap too", 2, true}), entries[3].m_data);
	const std::uint32_t full = stack.Size();
	EXPECT_EQ(full, entries[3].m_data.m_offset + entries[3].m_data.m_size);

	stack.SetVariable(entries[0].m_data.m_offset, Variable::FromValue(17));
	EXPECT_EQ(*stack.GetVariable(TypeId(VariableType::Int), 0).TryGetValue<std::int32_t>(), 17);
	EXPECT_EQ(static_cast<const String*>(stack.GetData(entries[1].m_data.m_offset))->ToString(), u"a text that needs the heap");

	stack.DeleteVariable(entries[3]);
	EXPECT_EQ(stack.Size(), entries[2].m_data.m_offset + entries[2].m_data.m_size) << "back to the end of the value before, padding included";
	stack.DeleteVariable(entries[2]);
	stack.DeleteVariable(entries[1]);
	stack.DeleteVariable(entries[0]);
	EXPECT_EQ(stack.Size(), 0u);
}

TEST(VariableStackTest, RawExtractAndInsertMoveTheValuesWithoutOperations)
{
	VariableStackLayout::Entries entries;
	VariableStackLayout layout(entries);
	layout.AddVariable(TypeId(VariableType::String));
	layout.AddVariable(TypeId(VariableType::Int).AsArray());

	VariableStack stack;
	stack.Reserve(layout.GetTotalSize());
	stack.AddVariable(Variable::FromValue(String(u"moved out and back in as bytes")), entries[0].m_data);
	stack.AddVariable(Variable::FromValue(vl::sys::Vector<std::int32_t, std::uint32_t>{1, 2, 3}), entries[1].m_data);

	std::vector<char> saved(layout.GetTotalSize());
	stack.ExtractValues(saved.data());
	EXPECT_EQ(stack.Size(), 0u);
	// The values now belong to the saved bytes; the stack's own bytes are junk.
	VariableStack other = std::move(stack);
	other.InsertValues(saved.data(), static_cast<std::uint32_t>(saved.size()));
	EXPECT_EQ(other.Size(), layout.GetTotalSize());
	EXPECT_EQ(static_cast<const String*>(other.GetData(0))->ToString(), u"moved out and back in as bytes");
	EXPECT_EQ(other.GetVariable(entries[1].m_type, entries[1].m_data.m_offset).ToString(), u"[1,2,3]");
	other.DestroyCustom({entries.Data(), entries.Size()});
	EXPECT_EQ(other.Size(), 0u);
	EXPECT_EQ(stack.Size(), 0u) << "a moved-from stack is empty";
}

TEST(VariableStackTest, FastAddingBuildsOnlyStrings)
{
	VariableStackLayout::Entries entries;
	VariableStackLayout layout(entries);
	layout.AddVariable(TypeId(VariableType::String).AsArray());
	layout.AddVariable(TypeId(VariableType::String));
	VariableStack stack;
	stack.Reserve(layout.GetTotalSize());
	// Junk first, so that a missing zeroing or construction shows.
	std::vector<char> junk(layout.GetTotalSize(), char(0x5A));
	stack.InsertValues(junk.data(), layout.GetTotalSize());

	VariableStackRef ref{static_cast<char*>(stack.GetReference(0))};
	BaseVariableStack::PostAddFast(ref, layout.GetTotalSize());
	const VariableView strings = BaseVariableStack::AddVariableFast(ref, entries[0]);
	EXPECT_TRUE(ConstArrayView(strings).IsEmpty()) << "zero bytes are an empty array";
	const VariableView text = BaseVariableStack::AddVariableFast(ref, entries[1]);
	*text.TryGetValue<String>() = u"written after a fast add";
	EXPECT_EQ(text.ToString(), u"written after a fast add");
	BaseVariableStack::DeleteVariable(ref, entries[1]);
	BaseVariableStack::DeleteVariable(ref, entries[0]);
}
