// The array routines of each base element type, run directly on arrays:
// how each operation changes elements, count and capacity, what the searches
// push, and GetSubArray's bounds.

#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vl::event
{
	namespace
	{
		using test::ArrayRoutineState;
		using test::ArraySamples;
		using test::ScriptArray;

		enum class ArrayStep
		{
			Append,
			AppendUnique,
			Reserve,
			Resize,
			RemoveFirst,
			Clear,
			Pop,
			RemoveIndex,
			Make,
		};

		// Element lists are written with the letters a and b for the two samples.
		struct ArrayStepCase
		{
			const char* name;
			const char* before;
			std::uint32_t beforeCapacity;
			ArrayStep step;
			// The element arguments, and the number argument (count, size, index).
			const char* elements;
			std::uint32_t number;
			const char* after;
			std::uint32_t afterCapacity;
			// The stored result: a sample letter, or t/f for a bool; empty for none.
			const char* result = "";
		};

		const ArrayStepCase s_arrayStepCases[] = {
			{"append to no storage", "", 0, ArrayStep::Append, "a", 0, "a", 1},
			{"append past capacity 1", "a", 1, ArrayStep::Append, "b", 0, "ab", 2},
			{"append past capacity 2", "ab", 2, ArrayStep::Append, "a", 0, "aba", 4},
			{"append past capacity 4", "abab", 4, ArrayStep::Append, "b", 0, "ababb", 8},
			{"append after reserving 5", "ababa", 5, ArrayStep::Append, "b", 0, "ababab", 8},
			{"append with spare capacity", "a", 4, ArrayStep::Append, "b", 0, "ab", 4},
			{"reserve exactly", "ab", 2, ArrayStep::Reserve, "", 5, "ab", 5},
			{"reserve never shrinks", "ab", 4, ArrayStep::Reserve, "", 2, "ab", 4},
			{"resize grows with copies", "a", 1, ArrayStep::Resize, "b", 3, "abb", 3},
			{"resize shrinks and keeps capacity", "aba", 4, ArrayStep::Resize, "b", 1, "a", 4},
			{"resize to nothing keeps storage", "ab", 2, ArrayStep::Resize, "a", 0, "", 2},
			{"remove the first match only", "bab", 4, ArrayStep::RemoveFirst, "b", 0, "ab", 4},
			{"remove without a match", "aa", 2, ArrayStep::RemoveFirst, "b", 0, "aa", 2},
			{"clear keeps storage", "abb", 4, ArrayStep::Clear, "", 0, "", 4},
			{"append unique of a present value", "ab", 2, ArrayStep::AppendUnique, "b", 0, "ab", 2, "f"},
			{"append unique of a new value", "aa", 2, ArrayStep::AppendUnique, "b", 0, "aab", 4, "t"},
			{"pop the last", "ab", 2, ArrayStep::Pop, "", 0, "a", 2, "b"},
			{"remove index 0", "baa", 4, ArrayStep::RemoveIndex, "", 0, "aa", 4, "b"},
			{"remove a middle index", "aba", 3, ArrayStep::RemoveIndex, "", 1, "aa", 3, "b"},
			{"make takes the elements in input order", "a", 1, ArrayStep::Make, "bab", 0, "bab", 3},
			{"make into capacity 10 keeps storage", "aa", 10, ArrayStep::Make, "ba", 0, "ba", 10},
			{"make without elements", "", 0, ArrayStep::Make, "", 0, "", 0},
		};

		template <class T>
		class ArrayNativesTest : public ::testing::Test
		{
		protected:
			using Library = ArrayIntrinsicLibrary<T>;

			const T& Sample(char letter) const { return letter == 'a' ? m_a : m_b; }
			std::vector<T> Elements(const char* letters) const
			{
				std::vector<T> elements;
				for (const char* letter = letters; *letter; ++letter)
					elements.push_back(Sample(*letter));
				return elements;
			}
			void PushSample(char letter) { ArraySamples<T>::Push(m_run.GetStack(), Sample(letter)); }

			// Reads the element result of a local target and ends its life.
			T TakeLocalResult(std::int32_t offset)
			{
				T* slot = reinterpret_cast<T*>(m_run.Local(offset));
				T value = *slot;
				std::destroy_at(slot);
				return value;
			}

			void RunStep(const ArrayStepCase& step, ScriptArray<T>& array)
			{
				Stack& stack = m_run.GetStack();
				const ExecutionState& state = m_run.state;
				const ArrayLocalTarget result{32};
				if (step.step != ArrayStep::Make)
					m_run.PushArray(array);
				switch (step.step)
				{
				case ArrayStep::Append:
					PushSample(step.elements[0]);
					Library::AppendElement(state);
					break;
				case ArrayStep::AppendUnique:
					PushSample(step.elements[0]);
					Library::template AppendElementUnique<ArrayLocalTarget, true>(result, state);
					EXPECT_EQ(*reinterpret_cast<const bool*>(m_run.Local(32)), step.result[0] == 't');
					break;
				case ArrayStep::Reserve:
					stack.Push(step.number);
					Library::ReserveArray(state);
					break;
				case ArrayStep::Resize:
					stack.Push(step.number);
					PushSample(step.elements[0]);
					Library::ResizeArray(state);
					break;
				case ArrayStep::RemoveFirst:
					PushSample(step.elements[0]);
					Library::RemoveFirstElement(state);
					break;
				case ArrayStep::Clear:
					Library::ClearArray(state);
					break;
				case ArrayStep::Pop:
					Library::template PopElement<ArrayLocalTarget, true>(result, state);
					EXPECT_EQ(TakeLocalResult(32), Sample(step.result[0]));
					break;
				case ArrayStep::RemoveIndex:
					stack.Push(step.number);
					Library::template RemoveIndex<ArrayLocalTarget, true>(result, state);
					EXPECT_EQ(TakeLocalResult(32), Sample(step.result[0]));
					break;
				case ArrayStep::Make:
				{
					const std::string letters = step.elements;
					for (char letter : letters)
						PushSample(letter);
					m_run.PushArray(array);
					Library::template MakeArray<ArrayIndirectTarget, false>(static_cast<std::uint8_t>(letters.size()), ArrayIndirectTarget{0}, state);
					break;
				}
				}
			}

			ArrayRoutineState m_run;
			const T m_a = ArraySamples<T>::A();
			const T m_b = ArraySamples<T>::B();
		};

		using ArrayBaseElementTypes = ::testing::Types<bool, std::uint8_t, std::int32_t, float, core::String, void*, std::uint64_t, uint128_t>;
		TYPED_TEST_SUITE(ArrayNativesTest, ArrayBaseElementTypes);
	}

	TYPED_TEST(ArrayNativesTest, StepsChangeElementsCountAndCapacity)
	{
		for (const ArrayStepCase& step : s_arrayStepCases)
		{
			SCOPED_TRACE(step.name);
			auto array = test::makeScriptArray(this->Elements(step.before), step.beforeCapacity);
			ASSERT_EQ(array.Capacity(), step.beforeCapacity);
			const void* storage = array.Data();
			this->RunStep(step, array);
			EXPECT_EQ(test::elementsOf(array), this->Elements(step.after));
			EXPECT_EQ(array.Size(), std::strlen(step.after));
			EXPECT_EQ(array.Capacity(), step.afterCapacity);
			if (step.afterCapacity == step.beforeCapacity)
			{
				EXPECT_EQ(array.Data(), storage) << "storage replaced";
			}
			EXPECT_TRUE(this->m_run.IsStackEmpty());
		}
	}

	TYPED_TEST(ArrayNativesTest, SearchesPushInTheOrderOfTheirNames)
	{
		using Library = ArrayIntrinsicLibrary<TypeParam>;
		struct SearchCase
		{
			const char* array;
			char element;
			bool contains;
			std::int32_t index;
		};
		const SearchCase cases[] = {{"bab", 'b', true, 0}, {"bab", 'a', true, 1}, {"aa", 'b', false, -1}, {"", 'a', false, -1}};
		for (const SearchCase& search : cases)
		{
			SCOPED_TRACE(std::string(search.array) + " for " + search.element);
			auto array = test::makeScriptArray(this->Elements(search.array), 4);
			Stack& stack = this->m_run.GetStack();
			const auto run = [&](void (*routine)(const ExecutionState&))
			{
				this->m_run.PushArray(array);
				this->PushSample(search.element);
				routine(this->m_run.state);
			};

			run(&Library::ContainsFull);
			EXPECT_EQ(stack.Pop<std::int32_t>(), search.index);
			EXPECT_EQ(stack.Pop<std::uint32_t>(), search.contains ? 1u : 0u);
			run(&Library::ContainsFullReverse);
			EXPECT_EQ(stack.Pop<std::uint32_t>(), search.contains ? 1u : 0u);
			EXPECT_EQ(stack.Pop<std::int32_t>(), search.index);
			run(&Library::ContainsValid);
			EXPECT_EQ(stack.Pop<std::uint32_t>(), search.contains ? 1u : 0u);
			run(&Library::ContainsIndex);
			EXPECT_EQ(stack.Pop<std::int32_t>(), search.index);
			EXPECT_TRUE(this->m_run.IsStackEmpty());
			EXPECT_EQ(test::elementsOf(array), this->Elements(search.array));
		}
	}

	TYPED_TEST(ArrayNativesTest, SubArrayCopiesBetweenBoundsOrRefuses)
	{
		struct SubArrayCase
		{
			const char* array;
			std::uint32_t first;
			std::uint32_t last;
			const char* result;
			const char* error;
		};
		const SubArrayCase cases[] = {
			{"aba", 0, 3, "aba", nullptr},
			{"aba", 1, 2, "b", nullptr},
			{"aba", 2, 2, "", nullptr},
			// Reversed bounds inside the array give nothing rather than a negative count.
			{"aba", 2, 1, "", nullptr},
			{"aba", 3, 3, nullptr, "FirstIndex 3 is not in range (3)"},
			{"aba", 0, 0, nullptr, "LastIndex 0 is not in range (3)"},
			{"aba", 0, 4, nullptr, "LastIndex 4 is not in range (3)"},
			{"aba", 0xFFFFFFFF, 2, nullptr, "FirstIndex 4294967295 is not in range (3)"},
			{"", 0, 1, nullptr, "FirstIndex 0 is not in range (0)"},
			{"", 0, 0, nullptr, "FirstIndex 0 is not in range (0)"},
		};
		constexpr std::int32_t slot = 48;
		for (const SubArrayCase& sub : cases)
		{
			SCOPED_TRACE(std::string(sub.array) + " " + std::to_string(sub.first) + ".." + std::to_string(sub.last));
			auto array = test::makeScriptArray(this->Elements(sub.array), 8);
			char* result = this->m_run.Local(slot);
			std::memset(result, 0xCD, sizeof(ScriptArray<TypeParam>));
			this->m_run.PushArray(array);
			this->m_run.GetStack().Push(sub.first);
			this->m_run.GetStack().Push(sub.last);
			if (sub.error)
			{
				try
				{
					ArrayIntrinsicLibrary<TypeParam>::GetSubArray(ArrayLocalTarget{slot}, this->m_run.state);
					ADD_FAILURE() << "no error";
				}
				catch (const VLRuntimeError& error)
				{
					EXPECT_STREQ(error.what(), sub.error);
				}
				EXPECT_EQ(static_cast<unsigned char>(result[0]), 0xCD) << "result slot written";
			}
			else
			{
				ArrayIntrinsicLibrary<TypeParam>::GetSubArray(ArrayLocalTarget{slot}, this->m_run.state);
				auto* subArray = reinterpret_cast<ScriptArray<TypeParam>*>(result);
				EXPECT_EQ(test::elementsOf(*subArray), this->Elements(sub.result));
				EXPECT_EQ(subArray->Capacity(), std::strlen(sub.result));
				if (subArray->Capacity() == 0)
				{
					EXPECT_EQ(subArray->Data(), nullptr);
				}
				std::destroy_at(subArray);
			}
			EXPECT_TRUE(this->m_run.IsStackEmpty());
			EXPECT_EQ(test::elementsOf(array), this->Elements(sub.array));
		}
	}
}
