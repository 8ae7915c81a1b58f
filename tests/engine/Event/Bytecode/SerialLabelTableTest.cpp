// The label table of serialised blocks: numbers in the body, records behind
// it, labels made from the records before the body is read.

#include "engine/Event/Bytecode/BytecodeStream.h"
#include "sdk/File/FileStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace vl::event
{
	namespace
	{
		std::string labelTableBytes(std::initializer_list<int> values)
		{
			std::string bytes;
			for (int value : values)
				bytes.push_back(static_cast<char>(value));
			return bytes;
		}
	}

	TEST(SerialLabelTable, OneRecordPerLabelAndLabelsBeforeTheBody)
	{
		for (const bool debug : {false, true})
		{
			SCOPED_TRACE(debug ? "debug" : "plain");
			Label resume{1, 0, 0, 1};
			Label plain;
			std::ostringstream out;
			file::OutFileStream stream(out, debug);
			BytecodeSerializeStream writer(stream, false);
			for (const Label* label : {&resume, &resume, &plain, &resume})
				writer.WriteLabelReference(*label);
			EXPECT_EQ(writer.GetLabelCount(), 2u);
			writer.Finish();
			const std::string bytes = out.str();
			if (!debug)
			{
				// Count 2, body of 16 bytes (numbers 0, 0, 1, 0), 2 records {kind, keep}.
				EXPECT_EQ(bytes, labelTableBytes({2, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0}));
			}

			file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), debug);
			BytecodeDeserializeStream reader(in);
			// The labels exist before anything of the body is read.
			ASSERT_EQ(reader.GetLabelCount(), 2u);
			const Label& first = reader.ReferenceLabel(0);
			EXPECT_EQ(first.kind, 1);
			EXPECT_EQ(first.keep, 1);
			EXPECT_EQ(reader.ReferenceLabel(1).kind, 0);
			EXPECT_EQ(reader.ReferenceLabel(1).keep, 0);
			const std::uint32_t numbers[] = {0, 0, 1, 0};
			for (const std::uint32_t number : numbers)
			{
				const std::uint32_t read = reader.Read<std::uint32_t>();
				EXPECT_EQ(read, number);
				EXPECT_EQ(&reader.ReferenceLabel(read), number == 0 ? &first : &reader.ReferenceLabel(1));
			}
		}
	}

	TEST(SerialLabelTable, ABlockWithoutLabels)
	{
		std::ostringstream out;
		file::OutFileStream stream(out, false);
		BytecodeSerializeStream writer(stream, false);
		stream.WriteUInt(77);
		writer.Finish();
		const std::string bytes = out.str();
		EXPECT_EQ(bytes, labelTableBytes({0, 0, 0, 0, 4, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0}));

		file::InFileStream in(sys::StringView(bytes.data(), bytes.size()), false);
		BytecodeDeserializeStream reader(in);
		EXPECT_EQ(reader.GetLabelCount(), 0u);
		EXPECT_EQ(reader.Read<std::uint32_t>(), 77u);
	}
}
