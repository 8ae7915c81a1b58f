#include "engine/Event/Binding/BaseBindRegistryEntry.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/GameContext.h"
#include "engine/System/Random.h"
#include "engine/System/SystemScriptFunctions.h"
#include "tests/engine/Event/Binding/BindRunSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vl::sys
{
	namespace
	{
		const event::BaseBindRegistryEntry& entryNamed(const char16_t* name)
		{
			const event::RegistryEntry* entry = event::Registry::GetEntry(event::GLOBAL_SCOPE, name);
			if (!entry)
				throw std::runtime_error("missing entry");
			return static_cast<const event::BaseBindRegistryEntry&>(*entry);
		}

		// The node run as a compiled script runs it.
		core::Variable call(const char16_t* name, std::initializer_list<core::ConstVariableView> inputs)
		{
			std::vector<core::Variable> values;
			for (const core::ConstVariableView input : inputs)
				values.emplace_back(input);
			return event::bind_test::runBound(entryNamed(name), std::move(values));
		}
	}

	TEST(SystemScriptFunctionsTest, RegistersTheFiveRandomNodes)
	{
		registerSystemScriptFunctions();
		struct Expected
		{
			const char16_t* name;
			bool pure;
			std::uint8_t attributes;
			std::uint8_t returns;
		};
		const Expected nodes[] = {
			{u"SeedRandomize", false, 1, 0},
			{u"RandomInt", true, 2, 1},
			{u"RandomFloat", true, 2, 1},
			{u"RandomBool", true, 0, 1},
			{u"RandomChance", true, 1, 1},
		};
		for (const Expected& node : nodes)
		{
			const event::BaseBindRegistryEntry& entry = entryNamed(node.name);
			EXPECT_EQ(entry.GetFilter(), WStringView(u"Application\\System"));
			EXPECT_EQ(entry.IsConst(), node.pure);
			EXPECT_EQ(entry.GetDeclaration().IsConst(), node.pure);
			EXPECT_EQ(entry.GetIntrinsicType(), event::IntrinsicType::Bind);
			EXPECT_EQ(entry.GetWatchedAttributeSlot(), 255u);
			EXPECT_EQ(entry.GetDeclaration().GetAttributes().Size(), node.attributes);
			EXPECT_EQ(entry.GetDeclaration().GetReturn().Size(), node.returns);
		}
		// The chance's input is unnamed: its text has no parameter list.
		EXPECT_TRUE(entryNamed(u"RandomChance").GetDeclaration().GetAttributes()[0].GetName().IsEmpty());
		EXPECT_EQ(entryNamed(u"RandomInt").GetDeclaration().GetAttributes()[1].GetName(), WStringView(u"max"));
	}

	TEST(SystemScriptFunctionsTest, NodesReachTheGenerator)
	{
		registerSystemScriptFunctions();
		// The seed's bits pass unchanged, negative ones too.
		call(u"SeedRandomize", {core::Variable::FromValue(std::int32_t(5489))});
		EXPECT_EQ(Random::Next(), 3499211612u);
		call(u"SeedRandomize", {core::Variable::FromValue(std::int32_t(-1))});
		const std::uint32_t afterMinusOne = Random::Next();
		Random::InitSeed(0xFFFFFFFFu);
		EXPECT_EQ(afterMinusOne, Random::Next());

		EXPECT_EQ(call(u"RandomInt", {core::Variable::FromValue(std::int32_t(3)), core::Variable::FromValue(std::int32_t(3))}),
			core::Variable::FromValue(std::int32_t(3)));
		EXPECT_EQ(call(u"RandomFloat", {core::Variable::FromValue(2.0f), core::Variable::FromValue(2.0f)}), core::Variable::FromValue(2.0f));
		EXPECT_EQ(call(u"RandomChance", {core::Variable::FromValue(1.0f)}), core::Variable::FromValue(true));
		std::set<bool> seen;
		for (int i = 0; i < 64; ++i)
			seen.insert(*static_cast<const bool*>(call(u"RandomBool", {}).GetDataPointer()));
		EXPECT_EQ(seen.size(), 2u);
	}
}
