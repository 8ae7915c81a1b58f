#include "ValueTestTypes.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace vl::core;
using vl::test::itemVariable;
using vl::test::value;
using vl::file::FileException;

namespace
{
	using vl::test::bytesOf;

	std::string written(bool debug, const std::function<void(vl::file::OutFileStream&)>& write)
	{
		std::ostringstream bytes;
		vl::file::OutFileStream stream(bytes, debug);
		write(stream);
		return bytes.str();
	}

	std::string toFile(ConstVariableView variable, bool debug)
	{
		return written(debug, [&](vl::file::OutFileStream& stream) { VariableBinaryIO::ToFileBinary(variable, stream, true); });
	}

	Variable fromFile(TypeId type, const std::string& bytes, bool debug)
	{
		vl::file::InFileStream stream(bytes, debug);
		return VariableBinaryIO::FromFileBinary(type, stream);
	}

	std::string messageOf(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch (const std::exception& error)
		{
			return error.what();
		}
		return "no error";
	}

}

TEST(VariableBinaryIOTest, PlainValuesAreBareAndDebugValuesCarryTheirType)
{
	const Variable seven = value(7);
	EXPECT_EQ(toFile(seven, false), bytesOf({7, 0, 0, 0}));
	EXPECT_EQ(written(false, [&](auto& stream) { VariableBinaryIO::ToFileWithTypeBinary(seven, stream, false); }), bytesOf({0, 2, 7, 0, 0, 0}));
	const std::string debug = toFile(seven, true);
	EXPECT_EQ(debug, bytesOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 4, 0, 0, 0, 7, 0, 0, 0}));
	EXPECT_EQ(fromFile(TypeId(VariableType::Int), debug, true), seven);
	EXPECT_EQ(messageOf([&] { fromFile(TypeId(VariableType::Float), debug, true); }), "Invalid type-id when trying to load variable.");

	const Variable bools = value(vl::sys::Vector<bool, std::uint32_t>{true, false, true});
	EXPECT_EQ(toFile(bools, false), bytesOf({3, 0, 0, 0, 1, 0, 1}));
	EXPECT_EQ(toFile(bools, true), bytesOf({1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
	EXPECT_EQ(fromFile(TypeId(VariableType::Bool), bytesOf({2}), false), value(true)) << "any non-zero byte is true";
}

TEST(VariableBinaryIOTest, ObjectsAreTaggedAndKeyed)
{
	const auto& types = vl::test::registerValueTestTypes();
	const TypeId itemType(VariableType::Object, types.item);
	EXPECT_EQ(toFile(itemVariable(u""), false), bytesOf({0}));
	EXPECT_EQ(toFile(itemVariable(u"SELF"), false), bytesOf({1}));
	EXPECT_EQ(toFile(itemVariable(u""), true).substr(toFile(itemVariable(u""), true).size() - 5), bytesOf({1, 0, 0, 0, 0}));
	EXPECT_EQ(toFile(itemVariable(u"Potion"), false),
			  bytesOf({2, 6, 0, 0, 0, 'P', 0, 'o', 0, 't', 0, 'i', 0, 'o', 0, 'n', 0}));
	EXPECT_EQ(fromFile(itemType, bytesOf({2, 6, 0, 0, 0, 'P', 0, 'o', 0, 't', 0, 'i', 0, 'o', 0, 'n', 0}), false),
			  itemVariable(u"Potion"));
	EXPECT_EQ(fromFile(TypeId(VariableType::Object, types.anonymous), bytesOf({2}), false), Variable(TypeId(VariableType::Object, types.anonymous)))
		<< "a kind without accessor reads no key";
}

TEST(VariableBinaryIOTest, TypeFormsNameTheirTypes)
{
	const auto& types = vl::test::registerValueTestTypes();
	const TypeId sword(VariableType::Object, types.item, true, types.sword);
	const std::string form = written(false, [&](auto& stream) { VariableBinaryIO::WriteTypeIdBinary(sword, stream); });
	EXPECT_EQ(form, bytesOf({1, 5, 6, 0, 0, 0, 'V', 0, 'T', 0, 'I', 0, 't', 0, 'e', 0, 'm', 0, 5, 0, 0, 0, 'S', 0, 'w', 0, 'o', 0, 'r', 0, 'd', 0}));
	for (const bool debug : {false, true})
	{
		for (const TypeId type : {sword, sword.AsSubType(NO_SUB_TYPE), typeIdOf<vl::test::Mood>(), typeIdOf<vl::test::Record>().AsArray(),
								  TypeId(VariableType::String), TypeId::Empty()})
		{
			const std::string bytes = written(debug, [&](auto& stream) { VariableBinaryIO::WriteTypeIdBinary(type, stream); });
			vl::file::InFileStream stream(bytes, debug);
			EXPECT_EQ(VariableBinaryIO::TypeIdFromFileBinary(stream), type);
			EXPECT_FALSE(stream.HasData());
		}
		const std::string container = written(debug, [&](auto& stream) { VariableBinaryIO::TypeToFileBinaryContainer(sword, stream); });
		vl::file::InFileStream stream(container, debug);
		EXPECT_EQ(VariableBinaryIO::TypeFromFileBinaryContainer(stream, TypeId(VariableType::Object, 0, true)), sword.AsSingle());
	}
}

TEST(VariableBinaryIOTest, UnknownTypeNamesFailOrReadAsNoIndex)
{
	vl::test::registerValueTestTypes();
	auto typeForm = [](std::uint8_t kind, std::u16string name)
	{
		return written(false,
					   [&](auto& stream)
					   {
						   stream.WriteBool(false);
						   stream.WriteByte(kind);
						   stream.WriteWideString(name);
						   stream.WriteWideString(u"SubTypeName");
					   });
	};
	// After an unknown object type it cannot be told whether a sub-type name follows.
	const std::string unknownObject = typeForm(5, u"NoSuchKind");
	vl::file::InFileStream objectStream(unknownObject, false);
	EXPECT_EQ(messageOf([&] { (void)VariableBinaryIO::TypeIdFromFileBinary(objectStream); }),
			  "Unknown object type 'NoSuchKind' when trying to load variable.");

	const std::string unknownStruct = typeForm(7, u"NoSuchStruct");
	vl::file::InFileStream structStream(unknownStruct, false);
	EXPECT_EQ(VariableBinaryIO::TypeIdFromFileBinary(structStream), TypeId(VariableType::Struct, NO_SPECIFIC_TYPE));
	vl::file::InFileStream valueStream(unknownStruct, false);
	EXPECT_EQ(messageOf([&] { (void)VariableBinaryIO::FromFileWithTypeBinary(valueStream); }), "Unknown struct type when trying to load variable.");
	const std::string unknownEnum = typeForm(6, u"NoSuchEnum");
	vl::file::InFileStream enumStream(unknownEnum, false);
	EXPECT_EQ(messageOf([&] { (void)VariableBinaryIO::FromFileWithTypeBinary(enumStream); }), "Unknown enum type when trying to load variable.");
	const std::string badKind = bytesOf({0, 9});
	vl::file::InFileStream kindStream(badKind, false);
	EXPECT_EQ(messageOf([&] { (void)VariableBinaryIO::TypeIdFromFileBinary(kindStream); }), "Invalid variable type 9 when trying to load variable.");
}

TEST(VariableBinaryIOTest, InvalidValuesStopTheBuild)
{
	const auto& types = vl::test::registerValueTestTypes();
	EXPECT_THROW(toFile(value(static_cast<vl::test::Mood>(9)), false), vl::VLBuildError);
	EXPECT_EQ(messageOf([] { toFile(value(static_cast<vl::test::Mood>(9)), false); }), "Invalid value for enum (9)");

	vl::test::LoggedLines log;
	const Variable broken = itemVariable(u"Broken");
	EXPECT_THROW(toFile(broken, false), vl::VLBuildError);
	EXPECT_EQ(log.Lines(), (std::vector<std::string>{"CORE Error: Error: Invalid object 'Broken' of type VTItem included in build."}));

	static vl::test::Anonymous someone;
	Variable anonymous(TypeId(VariableType::Object, types.anonymous));
	Object(&someone, SpecificType(types.anonymous)).CopyToPointer(anonymous.GetDataPointer());
	EXPECT_THROW(toFile(anonymous, false), vl::VLBuildError) << "a reference that no reader could resolve";
}

TEST(VariableBinaryIOTest, TruncatedDataFailsWithAClearError)
{
	vl::test::registerValueTestTypes();
	vl::test::Bag bag;
	bag.counts = {1, 2, 3};
	bag.label = {u"a label text", 4, true};
	bag.tags = {u"tag", u"another longer tag"};
	const std::vector<Variable> values = {
		value(bag),
		value(vl::sys::Vector<String, std::uint32_t>{u"one", u"two, three"}),
		value(vl::test::Record{{1.0f, 2}, vl::test::Mood::Angry, vl::test::findItem(u"Potion"), u"name", true, 3}),
	};
	for (const bool debug : {false, true})
	{
		for (const Variable& variable : values)
		{
			const std::string bytes = toFile(variable, debug);
			ASSERT_EQ(fromFile(variable.GetTypeId(), bytes, debug), variable);
			for (std::size_t length = 0; length < bytes.size(); ++length)
				EXPECT_THROW(fromFile(variable.GetTypeId(), bytes.substr(0, length), debug), FileException)
					<< length << " of " << bytes.size() << " bytes, debug " << debug;
		}
	}
	EXPECT_EQ(messageOf([] { fromFile(TypeId(VariableType::Int), bytesOf({1, 0}), false); }), "Unexpected end of data when trying to load variable.");
	EXPECT_EQ(messageOf([] { fromFile(TypeId(VariableType::Int).AsArray(), bytesOf({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}), false); }),
			  "Array of 2147483647 elements is longer than the data that remains when trying to load variable.");
}
