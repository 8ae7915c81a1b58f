// The results of PopArrayElement, RemoveArrayIndex, AppendArrayElementUnique
// and MakeArray stored into each target form, constructed or assigned, and
// dropped when there is no target.

#include "tests/engine/Event/Nodes/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace vl::event
{
	namespace
	{
		using test::ArrayRoutineState;
		using test::ScriptArray;
		using StringArrays = ArrayIntrinsicLibrary<core::String>;
		using IntArrays = ArrayIntrinsicLibrary<std::int32_t>;

		constexpr std::uint32_t kArrayTargetOffset = 40;

		// The target of each form that reaches the place kArrayTargetOffset into
		// the frame's slot, the object, the indirect object or the section.
		template <class Target>
		Target arrayTargetOfForm()
		{
			if constexpr (std::is_same_v<Target, ArrayLocalTarget>)
				return ArrayLocalTarget{static_cast<std::int32_t>(kArrayTargetOffset)};
			else if constexpr (std::is_same_v<Target, ArrayStaticTarget>)
				return ArrayStaticTarget{1, kArrayTargetOffset};
			else
				return Target{kArrayTargetOffset};
		}

		template <class Target>
		char* arrayPlaceOfForm(ArrayRoutineState& run)
		{
			if constexpr (std::is_same_v<Target, ArrayLocalTarget>)
				return run.Local(kArrayTargetOffset);
			else if constexpr (std::is_same_v<Target, ArrayStaticTarget>)
				return run.Section(kArrayTargetOffset);
			else
				return run.Object(kArrayTargetOffset);
		}

		template <class Target>
		void pushArrayIndirectObject(ArrayRoutineState& run)
		{
			if constexpr (std::is_same_v<Target, ArrayIndirectTarget>)
				run.GetStack().Push(static_cast<void*>(run.Object(0)));
		}

		// A live value for assigning targets (long enough to live on the heap,
		// so an assignment that does not release it leaks), bytes of garbage
		// for constructing ones.
		template <class V, bool Init>
		void prepareArrayTarget(char* place)
		{
			std::memset(place, 0xAB, sizeof(V));
			if constexpr (!Init)
				std::construct_at(reinterpret_cast<V*>(place), V(u"an old text on the heap, to be released"));
		}

		core::String takeArrayString(char* place)
		{
			auto* text = reinterpret_cast<core::String*>(place);
			core::String value = std::move(*text);
			std::destroy_at(text);
			return value;
		}

		template <class Target, bool Init>
		void checkArrayResultForm()
		{
			SCOPED_TRACE(std::string(typeid(Target).name()) + (Init ? " constructed" : " assigned"));
			ArrayRoutineState run;
			Stack& stack = run.GetStack();
			const Target target = arrayTargetOfForm<Target>();
			char* place = arrayPlaceOfForm<Target>(run);
			auto strings = test::makeScriptArray<core::String>({u"zero", u"one is a longer text", u"two"}, 4);

			prepareArrayTarget<core::String, Init>(place);
			pushArrayIndirectObject<Target>(run);
			run.PushArray(strings);
			StringArrays::PopElement<Target, Init>(target, run.state);
			EXPECT_EQ(takeArrayString(place), core::String(u"two"));

			prepareArrayTarget<core::String, Init>(place);
			pushArrayIndirectObject<Target>(run);
			run.PushArray(strings);
			stack.Push(1);
			StringArrays::RemoveIndex<Target, Init>(target, run.state);
			EXPECT_EQ(takeArrayString(place), core::String(u"one is a longer text"));
			EXPECT_EQ(test::elementsOf(strings), (std::vector<core::String>{u"zero"}));

			const core::String added(u"added");
			place[0] = 0x55;
			pushArrayIndirectObject<Target>(run);
			run.PushArray(strings);
			stack.Push(&added);
			StringArrays::AppendElementUnique<Target, Init>(target, run.state);
			EXPECT_EQ(place[0], 1);
			pushArrayIndirectObject<Target>(run);
			run.PushArray(strings);
			stack.Push(&added);
			StringArrays::AppendElementUnique<Target, Init>(target, run.state);
			EXPECT_EQ(place[0], 0);
			EXPECT_EQ(test::elementsOf(strings), (std::vector<core::String>{u"zero", u"added"}));
			EXPECT_EQ(strings.Capacity(), 4u);

			// MakeArray: an initialising target starts empty; an assigned one keeps its storage.
			auto* array = reinterpret_cast<ScriptArray<core::String>*>(place);
			std::memset(place, 0xAB, sizeof(*array));
			const void* kept = nullptr;
			if constexpr (!Init)
			{
				std::construct_at(array);
				array->Reserve(10);
				array->PushBack(u"an old element text on the heap");
				kept = array->Data();
			}
			const core::String first(u"first"), second(u"second text, on the heap");
			stack.Push(&first);
			stack.Push(&second);
			pushArrayIndirectObject<Target>(run);
			StringArrays::MakeArray<Target, Init>(2, target, run.state);
			EXPECT_EQ(test::elementsOf(*array), (std::vector<core::String>{u"first", u"second text, on the heap"}));
			EXPECT_EQ(array->Capacity(), Init ? 2u : 10u);
			if (kept)
			{
				EXPECT_EQ(array->Data(), kept);
			}
			std::destroy_at(array);
			EXPECT_TRUE(run.IsStackEmpty());
		}
	}

	TEST(ArrayResultTarget, EveryFormConstructsOrAssigns)
	{
		checkArrayResultForm<ArrayLocalTarget, true>();
		checkArrayResultForm<ArrayLocalTarget, false>();
		checkArrayResultForm<ArrayThisTarget, true>();
		checkArrayResultForm<ArrayThisTarget, false>();
		checkArrayResultForm<ArrayIndirectTarget, true>();
		checkArrayResultForm<ArrayIndirectTarget, false>();
		checkArrayResultForm<ArrayStaticTarget, true>();
		checkArrayResultForm<ArrayStaticTarget, false>();
	}

	TEST(ArrayResultTarget, WithoutTargetTheArrayStillChanges)
	{
		ArrayRoutineState run;
		Stack& stack = run.GetStack();
		auto strings = test::makeScriptArray<core::String>({u"zero", u"one is a longer text", u"two"}, 4);
		run.PushArray(strings);
		StringArrays::PopElement<ArrayNoTarget, false>(ArrayNoTarget{}, run.state);
		run.PushArray(strings);
		stack.Push(0);
		StringArrays::RemoveIndex<ArrayNoTarget, false>(ArrayNoTarget{}, run.state);
		const core::String added(u"added");
		run.PushArray(strings);
		stack.Push(&added);
		StringArrays::AppendElementUnique<ArrayNoTarget, false>(ArrayNoTarget{}, run.state);
		EXPECT_EQ(test::elementsOf(strings), (std::vector<core::String>{u"one is a longer text", u"added"}));
		EXPECT_TRUE(run.IsStackEmpty());
	}

	TEST(ArrayResultTarget, MakeArrayOfNothingAllocatesNothing)
	{
		ArrayRoutineState run;
		std::memset(run.Local(kArrayTargetOffset), 0xAB, sizeof(ScriptArray<std::int32_t>));
		auto* array = reinterpret_cast<ScriptArray<std::int32_t>*>(run.Local(kArrayTargetOffset));
		IntArrays::MakeArray<ArrayLocalTarget, true>(0, arrayTargetOfForm<ArrayLocalTarget>(), run.state);
		EXPECT_EQ(array->Data(), nullptr);
		EXPECT_EQ(array->Size(), 0u);
		EXPECT_EQ(array->Capacity(), 0u);
	}

	TEST(ArrayResultTarget, StaticTargetOfAnUnloadedSectionIsAnError)
	{
		ArrayRoutineState run;
		auto ints = test::makeScriptArray<std::int32_t>({3}, 1);
		run.PushArray(ints);
		EXPECT_THROW((IntArrays::PopElement<ArrayStaticTarget, true>(ArrayStaticTarget{0, 8}, run.state)), std::exception);
	}

	TEST(ArrayResultTarget, InlineDataSizes)
	{
		using Pop = ArrayResultOperation;
		EXPECT_EQ((sizeof(ArrayResultCall<std::int32_t, Pop::PopElement, ArrayNoTarget, false>)), 1u);
		EXPECT_EQ((sizeof(ArrayResultCall<std::int32_t, Pop::PopElement, ArrayLocalTarget, true>)), 8u);
		EXPECT_EQ((sizeof(ArrayResultCall<std::int32_t, Pop::RemoveIndex, ArrayIndirectTarget, false>)), 8u);
		EXPECT_EQ((sizeof(ArrayResultCall<core::String, Pop::AppendElementUnique, ArrayThisTarget, true>)), 8u);
		EXPECT_EQ((sizeof(ArrayResultCall<std::int32_t, Pop::PopElement, ArrayStaticTarget, true>)), 12u);
		EXPECT_EQ((sizeof(ArrayMakeCall<std::int32_t, ArrayLocalTarget, true>)), 8u);
		EXPECT_EQ((sizeof(ArrayMakeCall<std::int32_t, ArrayStaticTarget, false>)), 12u);
		EXPECT_EQ((sizeof(ArrayLocalCall<std::int32_t, true>)), 4u);

		// A record runs its body: the MakeArray count sits in byte 0, the target from byte 4.
		ArrayRoutineState run;
		run.GetStack().Push(5);
		run.GetStack().Push(6);
		const ArrayMakeCall<std::int32_t, ArrayLocalTarget, true> make{2, {static_cast<std::int32_t>(kArrayTargetOffset)}};
		std::int32_t offset;
		std::memcpy(&offset, reinterpret_cast<const char*>(&make) + 4, 4);
		EXPECT_EQ(offset, static_cast<std::int32_t>(kArrayTargetOffset));
		make(run.state);
		auto* array = reinterpret_cast<ScriptArray<std::int32_t>*>(run.Local(kArrayTargetOffset));
		EXPECT_EQ(test::elementsOf(*array), (std::vector<std::int32_t>{5, 6}));
		std::destroy_at(array);
	}
}
