#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/File/FileStreamStore.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vl::event
{
	TEST(LocationTest, LocalTextsArithmeticAndHashes)
	{
		struct Case
		{
			std::int32_t offset;
			const char* text;
		};
		for (const Case& c : {Case{16, "%rbp-16"}, Case{0, "%rbp+0"}, Case{-8, "%rbp+8"}})
			EXPECT_EQ(FunctorArgumentHelper<TargetLocation>::Format(LocalLocation(c.offset, 1, 0)), c.text);

		const LocalLocation slot(16, 3, 0);
		EXPECT_EQ(slot + 8, LocalLocation(8, 3, 0));
		EXPECT_EQ(slot - 8, LocalLocation(24, 3, 0));
		// The segment takes part in equality but not in the hash.
		EXPECT_NE(slot, slot.AsFixed());
		EXPECT_EQ(slot.Hash(), slot.AsFixed().Hash());
		EXPECT_NE(slot.Hash(), LocalLocation(16, 4, 0).Hash());
		EXPECT_LT(LocalLocation(8, 9, 9), slot);

		EXPECT_TRUE(LocalLocation(8, 0, 0).IsValidForSize(8));
		EXPECT_FALSE(LocalLocation(7, 0, 0).IsValidForSize(8));
		EXPECT_FALSE(LocalLocation(0, 0, 0).IsInFrame());
		EXPECT_FALSE(LocalLocation().IsValid());
		EXPECT_EQ(LocalLocation::MakeOutOfFrame(-16), LocalLocation(-16, 0xFFFF, 0));
	}

	TEST(LocationTest, FixupAddsTheSegmentBaseOnce)
	{
		const std::uint64_t bases[] = {0, 0, 100, 0xFFFFFFFF00000040ull};
		const LocationFixups fixups(bases, 4);
		struct Case
		{
			LocalLocation before;
			std::int32_t after;
		};
		for (const Case& c : {Case{LocalLocation(8, 1, 0), 8}, Case{LocalLocation(8, 1, 2), 108}, Case{LocalLocation(8, 1, 3), 72},
				 Case{LocalLocation(8, 1, 255), 8}})
		{
			LocalLocation location = c.before;
			location.Fixup(fixups);
			EXPECT_EQ(location.GetOffset(), c.after) << int(c.before.GetSegment());
			EXPECT_FALSE(location.NeedsFixup());
			location.Fixup(fixups);
			EXPECT_EQ(location.GetOffset(), c.after);
		}
		TargetLocation indirect = IndirectLocation{4};
		indirect.Fixup(fixups);
		EXPECT_EQ(indirect, TargetLocation(IndirectLocation{4}));
	}

	TEST(LocationTest, FormsTextsAndSerialForms)
	{
		const StaticSectionID section(0, u"LocationTestSection");
		SymbolRegistry::RegisterSection(section);
		const StaticVariableOffset score(section, 16, u"Score");
		SymbolRegistry::RegisterStaticVariable(score);

		const TargetLocation statics = StaticLocation{&score, 4};
		EXPECT_EQ(FunctorArgumentHelper<TargetLocation>::Format(statics), "LocationTestSection.Score (%gsp[0]+20)");
		EXPECT_EQ(FunctorArgumentHelper<TargetLocation>::Format(IndirectLocation{12}), "(%rsp)+12");
		EXPECT_EQ(FunctorArgumentHelper<TargetLocation>::Format(ThisLocation{24}), "(%exc)+24");
		EXPECT_EQ(FunctorArgumentHelper<TargetVariableLocation>::Format(ThisLocation{24}), "(%exc)+24");
		EXPECT_EQ(statics.AddOffset(4), TargetLocation(StaticLocation{&score, 8}));
		EXPECT_EQ(TargetLocation(LocalLocation(16, 1, 255)).AddOffset(8), TargetLocation(LocalLocation(8, 1, 255)));
		EXPECT_EQ(TargetLocation(ThisLocation{4}).AddOffset(8).GetType(), LocationType::This);
		EXPECT_THROW(TargetLocation(ThisLocation{4}).GetLocal(), std::bad_variant_access);

		for (const bool debug : {false, true})
		{
			file::OutFileStreamStoreMemory store(debug);
			BytecodeSerializeStream output(store, false);
			const TargetLocation written[] = {LocalLocation(24, 5, 2), IndirectLocation{8}, ThisLocation{16}, statics};
			for (const TargetLocation& location : written)
				location.Serialize(output);
			TargetVariableLocation(ThisLocation{32}).Serialize(output);
			TargetVariableLocation(LocalLocation(40, 1, 0)).Serialize(output);
			store.WriteByte(1);
			store.WriteInt(48);
			output.Finish();

			const std::string bytes = store.TakeData();
			file::InFileStream input{sys::StringView(bytes)};
			BytecodeDeserializeStream reader(input);
			// A local comes back fixed; the static one through the registry.
			EXPECT_EQ(TargetLocation::Deserialize(reader), TargetLocation(LocalLocation(24, 5, 255)));
			EXPECT_EQ(TargetLocation::Deserialize(reader), TargetLocation(IndirectLocation{8}));
			EXPECT_EQ(TargetLocation::Deserialize(reader), TargetLocation(ThisLocation{16}));
			EXPECT_EQ(TargetLocation::Deserialize(reader), statics);
			EXPECT_EQ(TargetVariableLocation::Deserialize(reader), TargetVariableLocation(ThisLocation{32}));
			EXPECT_EQ(TargetVariableLocation::Deserialize(reader), TargetVariableLocation(LocalLocation(40, 1, 255)));
			// Any kind but 0 reads as a this location.
			EXPECT_EQ(TargetVariableLocation::Deserialize(reader), TargetVariableLocation(ThisLocation{48}));
		}
		SymbolRegistry::UnregisterStaticVariable(score);
		SymbolRegistry::UnregisterSection(section);
	}
}
