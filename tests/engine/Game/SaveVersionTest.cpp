#include "engine/Game/SaveVersion.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/Struct.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/Variable.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <compare>
#include <functional>
#include <string>
#include <vector>

using namespace vl;
using vl::game::ReleaseStage;
using vl::game::SaveVersion;

namespace
{
	constexpr ReleaseStage Alpha = ReleaseStage::Alpha;
	constexpr ReleaseStage Beta = ReleaseStage::Beta;
	constexpr ReleaseStage Demo = ReleaseStage::Demo;
	constexpr ReleaseStage Release = ReleaseStage::Release;
	// A stage byte beyond the named ones, as a damaged or newer file may hold.
	constexpr ReleaseStage Beyond = static_cast<ReleaseStage>(7);

	std::string text(const SaveVersion& version)
	{
		return sys::toUtf8(game::getSaveVersionString(version)) + "/" + std::to_string(int(version.Release));
	}

	struct Comparison
	{
		SaveVersion left;
		SaveVersion right;
		std::strong_ordering expected;
	};

	TEST(SaveVersionTest, ComparesNumbersBeforeTheStage)
	{
		const std::vector<Comparison> table = {
			{{0, 0, 0, Alpha}, {}, std::strong_ordering::equal},
			{{1, 2, 3, Beta}, {1, 2, 3, Beta}, std::strong_ordering::equal},
			// Numbers, not texts: 10 is above 9.
			{{1, 10, 0, Alpha}, {1, 9, 7, Release}, std::strong_ordering::greater},
			{{1, 2, 3, Demo}, {1, 2, 3, Release}, std::strong_ordering::less},
			{{1, 2, 3, Demo}, {1, 2, 3, Beta}, std::strong_ordering::greater},
			{{1, 2, 3, Alpha}, {1, 2, 3, Beta}, std::strong_ordering::less},
			// The numbers decide before the stage.
			{{2, 0, 0, Alpha}, {1, 99, 99, Release}, std::strong_ordering::greater},
			{{1, 2, 4, Alpha}, {1, 2, 3, Release}, std::strong_ordering::greater},
			{{1, 3, 0, Alpha}, {1, 2, 9, Release}, std::strong_ordering::greater},
			// Signed numbers.
			{{-1, 0, 0, Release}, {0, 0, 0, Alpha}, std::strong_ordering::less},
			{{0, -5, 0, Alpha}, {0, 0, 0, Alpha}, std::strong_ordering::less},
			// An unnamed stage byte sorts above Release.
			{{1, 0, 0, Beyond}, {1, 0, 0, Release}, std::strong_ordering::greater},
		};
		for (const Comparison& row : table)
		{
			SCOPED_TRACE(text(row.left) + " vs " + text(row.right));
			EXPECT_EQ(row.left <=> row.right, row.expected);
			EXPECT_EQ(row.right <=> row.left, 0 <=> (row.left <=> row.right));
			EXPECT_EQ(row.left == row.right, row.expected == std::strong_ordering::equal);
			EXPECT_EQ(row.left < row.right, row.expected == std::strong_ordering::less);
		}
	}

	struct Texts
	{
		SaveVersion version;
		std::u16string text;
		std::u16string channel;
	};

	TEST(SaveVersionTest, TextLeavesTheStageOutAndChannelNamesOnlyTheStage)
	{
		const std::vector<Texts> table = {
			{{}, u"0.0.0", u"alpha"},
			{{1, 4, 0, Beta}, u"1.4.0", u"beta"},
			{{1, 4, 0, Demo}, u"1.4.0", u"demo"},
			{{12, 0, 345, Release}, u"12.0.345", u"release"},
			{{-1, 2, -3, Alpha}, u"-1.2.-3", u"alpha"},
			{{1, 0, 0, Beyond}, u"1.0.0", u"release"},
		};
		for (const Texts& row : table)
		{
			EXPECT_EQ(game::getSaveVersionString(row.version), row.text);
			EXPECT_EQ(game::getReleaseChannel(row.version), sys::WStringView(row.channel));
		}
	}

	TEST(SaveVersionTest, HashIsFnvOfEachMemberCombinedInOrder)
	{
		// Worked by hand: FNV-1a of each member's little-endian bytes (the stage
		// one byte), combined from seed 0 with the 0x9e3779b9 mix.
		const auto fnv = [](const std::vector<unsigned char>& bytes)
		{
			std::uint64_t hash = 0xcbf29ce484222325ull;
			for (const unsigned char byte : bytes)
				hash = (hash ^ byte) * 0x100000001b3ull;
			return hash;
		};
		const auto combine = [](std::uint64_t seed, std::uint64_t hash) { return seed ^ (hash + 0x9e3779b9ull + (seed << 6) + (seed >> 2)); };
		std::uint64_t expected = 0;
		expected = combine(expected, fnv({1, 0, 0, 0}));
		expected = combine(expected, fnv({2, 0, 0, 0}));
		expected = combine(expected, fnv({0xFF, 0xFF, 0xFF, 0xFF}));
		expected = combine(expected, fnv({2}));

		const SaveVersion version{1, 2, -1, Demo};
		EXPECT_EQ(game::hashSaveVersion(version), expected);
		EXPECT_EQ(std::hash<SaveVersion>()(version), expected);
		// Only the stage differs: the same text, another value and hash.
		const SaveVersion beta{1, 2, -1, Beta};
		EXPECT_NE(beta, version);
		EXPECT_NE(std::hash<SaveVersion>()(beta), expected);
	}

	TEST(SaveVersionTest, RegisteredStructAndEnumMatchTheRecord)
	{
		game::registerSaveVersionTypes();
		const std::uint8_t index = core::StructHelper<SaveVersion>::GetStaticType();
		EXPECT_EQ(core::StructRegistry::GetName(index), u"SaveVersion");
		EXPECT_EQ(core::StructRegistry::GetStructSize(index), 16u);

		const core::StructDeclaration& declaration = core::StructRegistry::GetStructDeclaration(index);
		ASSERT_EQ(declaration.GetNumEntries(), 4u);
		const char16_t* names[] = {u"Major", u"Minor", u"Revision", u"Release"};
		const std::uint64_t offsets[] = {0, 4, 8, 12};
		for (std::uint8_t i = 0; i < 4; ++i)
		{
			EXPECT_EQ(declaration.GetEntries()[i].GetName(), sys::WStringView(names[i]));
			EXPECT_EQ(declaration.GetEntries()[i].GetOffset(), offsets[i]);
		}
		EXPECT_EQ(declaration.GetEntries()[0].GetTypeId(), core::TypeId(core::VariableType::Int));
		EXPECT_EQ(declaration.GetEntries()[3].GetTypeId(), core::EnumHelper<ReleaseStage>::GetTypeId());

		const std::uint8_t stage = core::EnumHelper<ReleaseStage>::GetStaticType();
		const auto values = core::EnumRegistry::GetEnumValues(stage);
		ASSERT_EQ(values.Size(), 4u);
		EXPECT_EQ(core::EnumRegistry::GetEnumValueName(values[0]), u"Alpha");
		EXPECT_EQ(core::EnumRegistry::GetEnumValueName(values[3]), u"Release");
		EXPECT_EQ(values[3].ToInt(), 3);

		// The method table hashes as std::hash does, and the zero version is its default.
		const core::StructMethods& methods = core::StructMethodTable::GetMethods(index);
		const SaveVersion version{3, 1, 4, Release};
		EXPECT_EQ(methods.m_hash(&version), std::hash<SaveVersion>()(version));
		const SaveVersion zero{};
		EXPECT_TRUE(methods.m_isDefault(&zero));
		EXPECT_FALSE(methods.m_isDefault(&version));
		const core::Variable value = core::Variable::FromValue(version);
		EXPECT_EQ(value.ValueHash(), std::hash<SaveVersion>()(version));
	}
}
