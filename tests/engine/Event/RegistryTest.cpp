#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Registry.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::event
{
	namespace
	{
		std::int32_t twice(std::int32_t value) { return value * 2; }
		std::int32_t thrice(std::int32_t value) { return value * 3; }
	}

	TEST(RegistryTest, FilesEntriesByScopeAndNameAndKeepsTheFirst)
	{
		std::u16string scopeName = u"RegistryTestScope";
		const FullScope scope{u"", scopeName};
		sys::SharedPtr<RegistryEntry> first = makeBindEntry<true>(&twice, u"result Multiply(value)");
		const RegistryEntry* firstEntry = first.Get();
		registerEntry(scope, std::move(first), u"Tests\\First");
		registerEntry(scope, makeBindEntry<true>(&thrice, u"Multiply(value)"), u"Tests\\Second");

		// The scope's text may go: the registry keeps its own copy.
		scopeName.assign(u"Something else");
		const FullScope lookup{u"", u"RegistryTestScope"};
		const RegistryEntry* found = Registry::GetEntry(lookup, u"Multiply");
		ASSERT_EQ(found, firstEntry);
		EXPECT_EQ(found->GetFilter(), sys::WStringView(u"Tests\\First"));
		EXPECT_EQ(found->GetFullScope(), lookup);
		EXPECT_EQ(found->GetFullScope().ToString(), u"::RegistryTestScope");
		EXPECT_EQ(found->NumRefs(), 1u);
		EXPECT_EQ(Registry::GetEntry(lookup, u"Missing"), nullptr);
		EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"Multiply"), nullptr);
		int count = 0;
		Registry::ForEachEntry(lookup, [&](const RegistryEntry&) { ++count; });
		EXPECT_EQ(count, 1);
	}
}
