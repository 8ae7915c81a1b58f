#include "ClassTestSupport.h"
#include "EventModelTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Core/NodeGraph.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/AttributeList.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Method.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		// The bytes the writer produced, without the stream's header.
		template <class Write>
		std::string recordBytes(bool debug, Write&& write)
		{
			file::OutFileStreamStoreMemory store(debug);
			const std::size_t header = store.GetData().Size();
			write(static_cast<file::OutFileStream&>(store));
			return store.TakeData().substr(header);
		}
	}

	TEST(ClassBinaryRecordsTest, EnumsAndBitSetsAreSingleScalarsThatFailPastTheEnd)
	{
		for (const bool debug : {false, true})
		{
			const std::string bytes = recordBytes(debug, [](file::OutFileStream& stream) {
				stream.WriteEnum(OverrideState::Final);
				stream.WriteBitSet32(std::bitset<32>(0x80000005u));
			});
			EXPECT_EQ(bytes.size(), debug ? 13u : 5u);
			file::InFileStream stream(sys::StringView(bytes), debug);
			EXPECT_EQ(stream.ReadEnum<OverrideState>(), OverrideState::Final);
			const std::bitset<32> slots = stream.ReadBitSet32();
			EXPECT_TRUE(slots[0] && slots[2] && slots[31] && !slots[1]);
			EXPECT_FALSE(stream.HasData());
		}
		// Past the end is a file error, as for every value.
		file::InFileStream ended(sys::StringView("\x02", 1), false);
		EXPECT_EQ(ended.ReadEnum<OverrideState>(), OverrideState::Final);
		EXPECT_THROW(ended.ReadEnum<OverrideState>(), file::FileException);
		EXPECT_THROW(ended.ReadBitSet32(), file::FileException);
	}

	TEST(ClassBinaryRecordsTest, AttributeDeclarationsTakeTheReferenceByteOnlyFromListsThatCarryIt)
	{
		for (const bool debug : {false, true})
		{
			const std::string bytes = recordBytes(debug, [](file::OutFileStream& stream) {
				stream.WriteWideString(u"Speed");
				core::VariableBinaryIO::ToFileWithTypeBinary(core::Variable::FromValue(std::int32_t(7)), stream, true);
				stream.WriteBool(true);
				stream.WriteBool(true);
			});
			{
				file::InFileStream stream(sys::StringView(bytes), debug);
				Declaration::Attributes attributes;
				impl::readAttributeDeclarations(stream, true, 0, 1, attributes);
				ASSERT_EQ(attributes.Size(), 1u);
				EXPECT_EQ(attributes[0].GetName(), u"Speed");
				EXPECT_TRUE(attributes[0].IsReference());
				EXPECT_FALSE(attributes[0].CanBeNull());
				ASSERT_NE(attributes[0].GetDefault().TryGetValue<std::int32_t>(), nullptr);
				EXPECT_EQ(*attributes[0].GetDefault().TryGetValue<std::int32_t>(), 7);
				EXPECT_FALSE(stream.HasData());
			}
			file::InFileStream stream(sys::StringView(bytes), debug);
			const AttributeDeclaration plain = impl::readAttributeDeclaration(stream, false);
			EXPECT_FALSE(plain.IsReference());
			// The last byte was not taken: it belongs to the next record.
			EXPECT_EQ(stream.GetSize() - stream.GetPosition(), debug ? 5u : 1u);
		}
	}

	TEST(ClassBinaryRecordsTest, DelegateArgumentsAndReturnDeclarations)
	{
		for (const bool debug : {false, true})
		{
			const std::string empty = recordBytes(debug, [](file::OutFileStream& stream) {
				stream.WriteByte(0);
				stream.WriteByte(42);
			});
			file::InFileStream emptyStream(sys::StringView(empty), debug);
			EXPECT_EQ(impl::readDelegateArguments(emptyStream).Size(), 0u);
			EXPECT_EQ(emptyStream.ReadByte(), 42);

			const std::string two = recordBytes(debug, [](file::OutFileStream& stream) {
				stream.WriteByte(2);
				stream.WriteWideString(u"Target");
				core::VariableBinaryIO::WriteTypeIdBinary(INT, stream);
				stream.WriteBool(true);
				stream.WriteWideString(u"Label");
				core::VariableBinaryIO::WriteTypeIdBinary(STRING, stream);
				stream.WriteBool(false);
			});
			file::InFileStream twoStream(sys::StringView(two), debug);
			const DelegateDeclaration::Arguments arguments = impl::readDelegateArguments(twoStream);
			ASSERT_EQ(arguments.Size(), 2u);
			EXPECT_EQ(arguments[0].name, u"Target");
			EXPECT_EQ(arguments[0].type, INT);
			EXPECT_TRUE(arguments[0].reference);
			EXPECT_EQ(arguments[1].type, STRING);
			EXPECT_FALSE(arguments[1].reference);
			EXPECT_FALSE(twoStream.HasData());

			// The reference byte follows the type only when the switch is on.
			const ReturnDeclaration returns[] = {ReturnDeclaration(u"Out", INT, true)};
			const sys::ArrayView<const ReturnDeclaration, std::uint8_t> view(returns, 1);
			const std::string with = recordBytes(debug, [&](file::OutFileStream& stream) { impl::writeReturnDeclarations(view, stream, true); });
			const std::string without = recordBytes(debug, [&](file::OutFileStream& stream) { impl::writeReturnDeclarations(view, stream, false); });
			EXPECT_EQ(with.size(), without.size() + (debug ? 5u : 1u));
			EXPECT_EQ(with.substr(0, without.size()), without);
			EXPECT_EQ(with.back(), '\x01');
		}
	}

	TEST(ClassBinaryRecordsTest, PinValuesAreStoredForUnconnectedPinsOnlyAndDataValuesByDeclaration)
	{
		const core::InputTarget targets[] = {core::BaseNode::INVALID_TARGET, core::InputTarget(9, 0), core::BaseNode::INVALID_TARGET};
		for (const bool debug : {false, true})
		{
			const std::string bytes = recordBytes(debug, [](file::OutFileStream& stream) {
				core::VariableBinaryIO::ToFileWithTypeBinary(core::Variable::FromValue(std::int32_t(3)), stream, true);
				core::VariableBinaryIO::ToFileWithTypeBinary(core::Variable::FromValue(2.5f), stream, true);
			});
			file::InFileStream stream(sys::StringView(bytes), debug);
			const sys::Vector<core::Variable, std::uint8_t> values = impl::readInputPinValues(stream, {targets, 3});
			ASSERT_EQ(values.Size(), 3u);
			ASSERT_NE(values[0].ToView().TryGetValue<std::int32_t>(), nullptr);
			EXPECT_EQ(*values[0].ToView().TryGetValue<std::int32_t>(), 3);
			EXPECT_FALSE(values[1].IsValid());
			ASSERT_NE(values[2].ToView().TryGetValue<float>(), nullptr);
			EXPECT_EQ(*values[2].ToView().TryGetValue<float>(), 2.5f);
			EXPECT_FALSE(stream.HasData());

			// Command data: the declaration's attributes in order, no type before each in a plain stream.
			BlockingOverwriteCommandData::Register();
			const CommandDataDeclaration& declaration = BlockingOverwriteCommandData::GetStaticDeclaration();
			const std::string data = recordBytes(debug, [](file::OutFileStream& out) {
				core::VariableBinaryIO::ToFileBinary(core::Variable::FromValue(false), out, true);
				core::VariableBinaryIO::ToFileBinary(core::Variable::FromValue(true), out, true);
			});
			if (!debug)
			{
				EXPECT_EQ(data.size(), 2u);
			}
			const sys::Pointer<BaseCommandData> created = CommandDataRegistry::CreateData(declaration);
			auto& flags = static_cast<BlockingOverwriteCommandData&>(*created);
			flags.m_isBlocking = true;
			flags.m_overwrite = false;
			file::InFileStream dataStream(sys::StringView(data), debug);
			impl::readCommandDataValues(*created, declaration, dataStream);
			EXPECT_FALSE(flags.m_isBlocking);
			EXPECT_TRUE(flags.m_overwrite);
			EXPECT_FALSE(dataStream.HasData());
		}
	}

	TEST(ClassBinaryRecordsTest, WatchedAttributeAnswersOnlyItsSlotWithTheValueOrTheType)
	{
		for (const bool debug : {false, true})
		{
			const std::string withValue = recordBytes(debug, [](file::OutFileStream& stream) {
				stream.WriteBool(true);
				core::VariableBinaryIO::ToFileWithTypeBinary(core::Variable::FromValue(std::int32_t(11)), stream, true);
			});
			const std::string typeOnly = recordBytes(debug, [](file::OutFileStream& stream) {
				stream.WriteBool(false);
				core::VariableBinaryIO::WriteTypeIdBinary(STRING.AsArray(), stream);
			});
			file::InFileStream valueStream(sys::StringView(withValue), debug);
			const impl::WatchedAttribute value = impl::readWatchedAttribute(valueStream);
			file::InFileStream typeStream(sys::StringView(typeOnly), debug);
			const impl::WatchedAttribute type = impl::readWatchedAttribute(typeStream);
			EXPECT_FALSE(valueStream.HasData());
			EXPECT_FALSE(typeStream.HasData());

			EXPECT_FALSE(impl::answerWatchedAttribute(2, value, 1).has_value());
			const auto answered = impl::answerWatchedAttribute(2, value, 2);
			ASSERT_TRUE(answered.has_value());
			EXPECT_EQ(answered->GetTypeId(), INT);
			ASSERT_NE(answered->GetData(), nullptr);
			EXPECT_EQ(*static_cast<const std::int32_t*>(answered->GetData()), 11);

			const auto typed = impl::answerWatchedAttribute(0, type, 0);
			ASSERT_TRUE(typed.has_value());
			EXPECT_EQ(typed->GetTypeId(), STRING.AsArray());
			EXPECT_EQ(typed->GetData(), nullptr);
		}
	}

	TEST(ClassBinaryRecordsTest, BuildErrorsAreLoggedBeforeTheyAreThrown)
	{
		vl::test::LogCapture log;
		try
		{
			impl::raiseBuildError("Instance of asset '{}' is referenced in a builded instance, while being set to ExcludeFromBuild.", u"Game\\A.vasset2");
		}
		catch (const VLBuildError& error)
		{
			EXPECT_EQ(std::string(error.what()), "Instance of asset 'Game\\A.vasset2' is referenced in a builded instance, while being set to ExcludeFromBuild.");
		}
		EXPECT_EQ(log.Messages("EVENT"),
			(std::vector<std::string>{"Error: Instance of asset 'Game\\A.vasset2' is referenced in a builded instance, while being set to ExcludeFromBuild."}));
	}
}
