// The base node library as it is filed: its order, the marks of every node,
// which nodes carry an error-check handler, and a second filing after the
// registry was cleared (as at engine shutdown and the next set-up).

#include "engine/Core/TypeId.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		// One node of the library: kind (0 with execution pins, 1 pure) and marks.
		struct BaseCatalogueRow
		{
			const char* name;
			int kind;
			bool folds;
			std::uint8_t minRepeat;
			bool alwaysPromote;
			bool explicitPromotion;
			bool canYield;
			bool handler;
		};

		// clang-format off
		const BaseCatalogueRow BASE_CATALOGUE[] = {
			//  name                 kind fold rep  promote explicit yield handler
			{"Throw",                0, false, 0, false, false, false, false},
			{"BoolInvert",           1, true,  0, false, false, false, false},
			{"BoolToggle",           0, false, 0, false, false, false, false},
			{"IsEqual",              1, true,  0, false, false, false, false},
			{"IsEqualToAny",         1, false, 1, false, false, false, false},
			{"IsNotEqual",           1, true,  0, false, false, false, false},
			{"IsDefault",            1, true,  0, false, false, false, false},
			{"IsNotDefault",         1, true,  0, false, false, false, false},
			{"BoolXor",              1, true,  0, false, false, false, false},
			{"BoolAnd",              1, true,  1, false, false, false, false},
			{"BoolOr",               1, true,  1, false, false, false, false},
			{"IntToFloat",           1, true,  0, false, false, false, false},
			{"FloatToInt",           1, true,  0, false, false, false, false},
			{"BoolToInt",            1, true,  0, false, false, false, false},
			{"ByteToInt",            1, true,  0, false, false, false, false},
			{"LocalVariable",        0, true,  0, false, false, false, true},
			{"TemporaryVariable",    0, true,  0, false, false, false, true},
			{"Literal",              1, true,  0, true,  false, false, false},
			{"SetReferenceValue",    0, false, 0, false, false, false, false},
			{"Break",                0, false, 0, false, false, false, false},
			{"Return",               0, false, 0, false, false, false, false},
			{"NoOp",                 0, false, 0, false, false, false, false},
			{"Condition",            0, false, 0, false, false, false, false},
			{"Sequence",             0, false, 0, false, false, false, false},
			{"WhileLoop",            0, false, 0, false, false, false, true},
			{"DoWhileLoop",          0, false, 0, false, false, false, true},
			{"ForLoop",              0, false, 0, false, false, false, true},
			{"ParallelForLoop",      0, false, 0, false, false, false, true},
			{"Conditional",          1, true,  0, true,  true,  false, false},
			{"SelectInt",            1, true,  1, true,  true,  false, false},
			{"SelectString",         1, true,  0, true,  true,  false, false},
			{"SwitchInt",            0, false, 0, false, false, false, false},
			{"IsValid",              1, true,  0, false, false, false, false},
			{"IsNull",               1, true,  0, false, false, false, false},
			{"ToString",             1, true,  0, true,  true,  false, false},
			{"ToDisplayString",      1, true,  0, true,  true,  false, false},
			{"ConcatStrings",        1, true,  1, true,  true,  false, false},
			{"BlockUntil",           0, false, 0, false, false, true,  false},
			{"BlockWhile",           0, false, 0, false, false, true,  false},
			{"WaitForDestruction",   0, false, 0, false, false, true,  false},
			{"Parallel",             0, false, 0, false, false, false, false},
			{"InterpolateValue",     0, false, 0, false, false, true,  false},
		};
		// clang-format on

		struct BaseCatalogueFiling
		{
			std::vector<std::string> names;
			std::set<std::string> handlers;
			// Handlers installed on an entry that was not the last one filed.
			std::vector<std::string> lateHandlers;
		};

		BaseCatalogueFiling fileBaseCatalogue()
		{
			BaseCatalogueFiling filing;
			impl::registerBaseIntrinsics(
				[&](const RegistryEntry& entry, impl::BaseNodeEvent event)
				{
					const std::string name = sys::narrowString(entry.GetName());
					if (event == impl::BaseNodeEvent::Filed)
						filing.names.push_back(name);
					else if (filing.names.empty() || filing.names.back() != name)
						filing.lateHandlers.push_back(name);
					else
						filing.handlers.insert(name);
				});
			return filing;
		}

		std::string baseConversion(core::TypeId from, core::TypeId to)
		{
			const RegistryEntry* entry = Registry::TryGetConversionCommand(from, to);
			return entry ? sys::narrowString(entry->GetName()) : "";
		}
	}

	TEST(BaseCatalogue, FiledInOrderWithTheMarksOfEveryNode)
	{
		Registry::Clear();
		const BaseCatalogueFiling filing = fileBaseCatalogue();

		std::vector<std::string> expected;
		std::set<std::string> expectedHandlers;
		for (const BaseCatalogueRow& row : BASE_CATALOGUE)
		{
			expected.push_back(row.name);
			if (row.handler)
				expectedHandlers.insert(row.name);
		}
		EXPECT_EQ(filing.names, expected);
		// Each handler is installed right after its node is filed.
		EXPECT_EQ(filing.handlers, expectedHandlers);
		EXPECT_TRUE(filing.lateHandlers.empty());

		for (const BaseCatalogueRow& row : BASE_CATALOGUE)
		{
			SCOPED_TRACE(row.name);
			const RegistryEntry* entry = Registry::GetEntry(GLOBAL_SCOPE, sys::widenString(row.name));
			ASSERT_NE(entry, nullptr);
			EXPECT_EQ(entry->GetFilter(), sys::WStringView(u"Builtin"));
			EXPECT_EQ(entry->GetIntrinsicType(), IntrinsicType::Intrinsic);
			EXPECT_EQ(entry->GetTargetType(), row.kind == 0 ? TargetType::Default : TargetType::Const);
			EXPECT_EQ(entry->CanBeConstexpr(), row.folds);
			EXPECT_EQ(entry->GetNumMinRepeatSlots(), row.minRepeat);
			EXPECT_EQ(entry->AlwaysPromote(), row.alwaysPromote);
			EXPECT_EQ(entry->ImplicitPromotion(), !row.explicitPromotion);
			EXPECT_EQ(entry->CanYield(), row.canYield);
		}
	}

	TEST(BaseCatalogue, FiledAgainAfterTheRegistryIsCleared)
	{
		Registry::Clear();
		registerBaseIntrinsics();
		Registry::Clear();
		EXPECT_EQ(Registry::GetEntry(GLOBAL_SCOPE, u"Throw"), nullptr);
		EXPECT_EQ(Registry::TryGetConversionCommand(core::TypeId(core::VariableType::Int), core::TypeId(core::VariableType::Float)), nullptr);

		const BaseCatalogueFiling filing = fileBaseCatalogue();
		EXPECT_EQ(filing.names.size(), std::size(BASE_CATALOGUE));
		EXPECT_EQ(filing.handlers.size(), 6u);
		using core::TypeId;
		using core::VariableType;
		EXPECT_EQ(baseConversion(TypeId(VariableType::Int), TypeId(VariableType::Float)), "IntToFloat");
		EXPECT_EQ(baseConversion(TypeId(VariableType::Byte), TypeId(VariableType::Int)), "ByteToInt");
		EXPECT_EQ(baseConversion(TypeId(), TypeId(VariableType::String)), "ToString");
	}
}
