// The read-back routines of linked units: command runs of the shared
// tables, the values of a unit's value stack and the views into it, and the
// refusal of damaged records before anything of the unit is linked.

#include "LinkedUnitTestSupport.h"

#include "engine/Core/String.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace vl::event
{
	namespace
	{
		template <class Write>
		std::string readBackBytes(bool debug, Write&& write)
		{
			std::ostringstream bytes;
			file::OutFileStream out(bytes, debug);
			write(out);
			return bytes.str();
		}

		void writeReadBackValue(file::OutFileStream& out, const core::Variable& value, std::uint32_t offset)
		{
			core::VariableBinaryIO::ToFileWithTypeBinary(value.ToView(), out, false);
			out.WriteValue(core::StackVariableData{value.GetTypeId().SizeOf(), 0, offset});
		}

		const core::TypeId READ_BACK_INT(core::VariableType::Int);
	}

	TEST(RuntimeReadBackTest, CommandRunsOfTheSharedTables)
	{
		for (const bool debug : {false, true})
		{
			RuntimeCommandStorage storage;
			storage.vTargets.Resize(10);
			const std::string bytes = readBackBytes(debug, [](file::OutFileStream& out) {
				out.WriteByte(0);
				out.WriteByte(3);
				out.WriteUInt(5);
				out.WriteByte(3);
				out.WriteUInt(8);
			});
			file::InFileStream stream(bytes, debug);
			RuntimeCommandDeserializationContext context{stream, storage};
			std::uint8_t count = 9;
			EXPECT_EQ(context.ReadTargets(storage.vTargets, count, "output targets"), nullptr);
			EXPECT_EQ(count, 0u);
			EXPECT_EQ(stream.GetPosition(), debug ? 5u : 1u);
			EXPECT_EQ(context.ReadTargets(storage.vTargets, count, "output targets"), storage.vTargets.Data() + 5);
			EXPECT_EQ(count, 3u);
			// Records 8, 9 and 10 of a table of ten.
			try
			{
				(void)context.ReadTargets(storage.vTargets, count, "output targets");
				ADD_FAILURE() << "not refused";
			}
			catch (const file::FileException& error)
			{
				EXPECT_EQ(std::string(error.what()), "Damaged script block: 3 output targets from 8 lie outside the 10 of the table.");
			}
		}
	}

	TEST(RuntimeReadBackTest, ValuesAndViewsOfTheValueStack)
	{
		for (const bool debug : {false, true})
		{
			RuntimeCommandStorage storage;
			storage.values.Reserve(40);
			const std::string bytes = readBackBytes(debug, [](file::OutFileStream& out) {
				out.WriteUInt(2);
				writeReadBackValue(out, core::Variable::FromValue(std::int32_t(7)), 0);
				writeReadBackValue(out, core::Variable::FromValue(core::String(u"Basket")), 8);
				out.WriteUInt(3);
				out.WriteBool(true);
				out.WriteUInt(8);
				out.WriteValue(core::TypeId(core::VariableType::String));
				// An absent view takes its flag only.
				out.WriteBool(false);
				out.WriteBool(true);
				out.WriteUInt(0);
				out.WriteValue(READ_BACK_INT);
			});
			file::InFileStream stream(bytes, debug);
			impl::readStackVariables(stream, storage.vValueTable, storage, 40);
			impl::readAttributeValueViews(stream, storage.vValueViews, storage);
			EXPECT_FALSE(stream.HasData());
			ASSERT_EQ(storage.vValueTable.Size(), 2u);
			ASSERT_EQ(storage.vValueViews.Size(), 3u);
			ASSERT_NE(storage.vValueViews[0].TryGetValue<core::String>(), nullptr);
			EXPECT_EQ(storage.vValueViews[0].TryGetValue<core::String>()->ToView(), sys::WStringView(u"Basket"));
			EXPECT_EQ(storage.vValueViews[1].GetData(), nullptr);
			ASSERT_NE(storage.vValueViews[2].TryGetValue<std::int32_t>(), nullptr);
			EXPECT_EQ(*storage.vValueViews[2].TryGetValue<std::int32_t>(), 7);
		}
	}

	// Each damage is refused by a file error naming the field and its values,
	// before the value or view is placed; the storage's own destruction then
	// releases what was placed before.
	TEST(RuntimeReadBackTest, DamagedValueStacksAreRefused)
	{
		struct Case
		{
			std::string message;
			std::function<void(file::OutFileStream&)> write;
		};
		const Case cases[] = {
			{"Damaged script block: 1000 values run past the end of the block.", [](file::OutFileStream& out) { out.WriteUInt(1000); }},
			{"Damaged script block: value 0 at 38 lies outside its value stack of 40 bytes.",
				[](file::OutFileStream& out) {
					out.WriteUInt(1);
					writeReadBackValue(out, core::Variable::FromValue(std::int32_t(1)), 38);
				}},
			{"Damaged script block: value 0 at 2 is not aligned for its type.",
				[](file::OutFileStream& out) {
					out.WriteUInt(1);
					writeReadBackValue(out, core::Variable::FromValue(std::int32_t(1)), 2);
				}},
			{"Damaged script block: value 1 at 8 overlaps another value of its stack.",
				[](file::OutFileStream& out) {
					out.WriteUInt(2);
					writeReadBackValue(out, core::Variable::FromValue(core::String(u"Kept")), 0);
					writeReadBackValue(out, core::Variable::FromValue(std::int32_t(1)), 8);
				}},
			{"Damaged script block: 500 value views run past the end of the block.",
				[](file::OutFileStream& out) {
					out.WriteUInt(0);
					out.WriteUInt(500);
				}},
			{"Damaged script block: value view 0 at 0 of type " + std::to_string(core::TypeId(core::VariableType::Float).AsInt()) +
					" names no value of its stack.",
				[](file::OutFileStream& out) {
					out.WriteUInt(1);
					writeReadBackValue(out, core::Variable::FromValue(std::int32_t(1)), 0);
					out.WriteUInt(1);
					out.WriteBool(true);
					out.WriteUInt(0);
					out.WriteValue(core::TypeId(core::VariableType::Float));
				}},
		};
		for (const bool debug : {false, true})
			for (const Case& test : cases)
			{
				RuntimeCommandStorage storage;
				storage.values.Reserve(40);
				const std::string bytes = readBackBytes(debug, test.write);
				file::InFileStream stream(bytes, debug);
				try
				{
					impl::readStackVariables(stream, storage.vValueTable, storage, 40);
					impl::readAttributeValueViews(stream, storage.vValueViews, storage);
					ADD_FAILURE() << "not refused: " << test.message;
				}
				catch (const file::FileException& error)
				{
					EXPECT_EQ(std::string(error.what()), test.message);
				}
				EXPECT_TRUE(storage.vValueViews.IsEmpty()) << test.message;
			}
	}

	// The storage refuses a damaged view after it placed a text: the text is
	// deleted again (the sanitizer build reports the leak otherwise).
	TEST(RuntimeReadBackTest, ARefusedStorageDeletesWhatItPlaced)
	{
		for (const bool debug : {false, true})
		{
			const std::string bytes = readBackBytes(debug, [](file::OutFileStream& out) {
				out.WriteCustomValueCheck(std::uint32_t(0x04BC2181));
				out.WriteUInt(32);
				out.WriteUInt(1);
				writeReadBackValue(out, core::Variable::FromValue(core::String(u"A text long enough to live on the heap")), 0);
				out.WriteUInt(1);
				out.WriteBool(true);
				out.WriteUInt(0);
				out.WriteValue(READ_BACK_INT);
			});
			file::InFileStream stream(bytes, debug);
			EXPECT_THROW(RuntimeCommandStorage{stream}, file::FileException);
		}
	}
}
