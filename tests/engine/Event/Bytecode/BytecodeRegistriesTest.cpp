#include "engine/Core/NativeType.h"
#include "engine/Core/Object.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeValues.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "engine/Math/MathTypes.h"
#include "engine/Math/Vector2.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/System/Vector.h"

#include <gtest/gtest.h>

#include <string>

namespace vl::event
{
	namespace
	{
		struct Counted
		{
		};
		struct Plain
		{
		};
		struct Named
		{
			std::u16string name;
		};

		// Every object of the kind is known by name.
		class NamedAccessor final : public core::ObjectAccessor<std::u16string, Named, NamedAccessor>
		{
		public:
			bool CheckIsNamedObject(const core::Object& object) const override { return object.HasObject(); }

		protected:
			std::u16string OnGetKey(const Named& named) const override { return named.name; }
			Named* OnGetObject(sys::WStringView, const core::VariableParseContext&) const override { return nullptr; }
			std::u16string OnDisplayStringFromObject(const Named& named) const override { return named.name; }
		};

		void retain(void*) {}
		void release(void*) {}

		struct Sample
		{
			std::int32_t a = 0;
			float b = 0.0f;

			friend bool operator==(const Sample&, const Sample&) = default;
			static core::StructDeclaration GenerateStructDeclaration()
			{
				core::StructDeclaration::Entries entries;
				entries.EmplaceBack(core::makeStructEntry<&Sample::a>(u"A"));
				entries.EmplaceBack(core::makeStructEntry<&Sample::b>(u"B"));
				return core::StructDeclaration(u"BytecodeRegistriesSample", std::move(entries));
			}
		};
	}

	TEST(BytecodeRegistriesTest, ObjectEntriesAsRegistered)
	{
		core::ObjectRegistry::RegisterType<Counted>(u"BRCounted");
		core::ObjectRegistry::RegisterType<Plain>(u"BRPlain");
		core::ObjectRegistry::RegisterType<Named>(u"BRNamed", false, {}, sys::makePointer<NamedAccessor>());
		const std::uint8_t counted = core::ObjectHelper<Counted>::GetStaticType();
		const std::uint8_t plain = core::ObjectHelper<Plain>::GetStaticType();
		const std::uint8_t named = core::ObjectHelper<Named>::GetStaticType();

		ObjectBytecodeRegistry::Entry countedEntry;
		countedEntry.m_name = u"BRCounted";
		countedEntry.m_refCountable = 1;
		countedEntry.m_indirectType = 1;
		countedEntry.m_retain = &retain;
		countedEntry.m_release = &release;
		countedEntry.m_arrayOperations.store = "StoreArray<BRCounted>";
		ObjectBytecodeRegistry::Register(counted, countedEntry);
		ObjectBytecodeRegistry::Entry plainEntry;
		plainEntry.m_name = u"BRPlain";
		ObjectBytecodeRegistry::Register(plain, plainEntry);
		ObjectBytecodeRegistry::Register(named, plainEntry);

		EXPECT_EQ(ObjectBytecodeRegistry::GetObjectName(counted), sys::WStringView(u"BRCounted"));
		EXPECT_TRUE(ObjectBytecodeRegistry::IsRefCountable(counted));
		EXPECT_EQ(ObjectBytecodeRegistry::GetEntry(counted).m_release, &release);
		ASSERT_NE(ObjectBytecodeRegistry::GetArrayOperations(counted), nullptr);
		EXPECT_EQ(ObjectBytecodeRegistry::GetArrayOperations(counted)->store, sys::StringView("StoreArray<BRCounted>"));
		EXPECT_EQ(ObjectBytecodeRegistry::GetArrayOperations(plain), nullptr);
		EXPECT_EQ(ObjectBytecodeRegistry::GetEntry(plain).m_retain, nullptr);

		Counted countedObject;
		Plain plainObject;
		Named namedObject{u"known"};
		EXPECT_TRUE(ObjectBytecodeRegistry::IsIndirectObject(core::Object(&countedObject, core::SpecificType(counted))));
		EXPECT_FALSE(ObjectBytecodeRegistry::IsIndirectObject(core::Object(&plainObject, core::SpecificType(plain))));
		EXPECT_TRUE(ObjectBytecodeRegistry::IsIndirectObject(core::Object(&namedObject, core::SpecificType(named))));
		EXPECT_EQ(impl::objectToString(nullptr, plain), "NULL");

		// An index that was never registered reads as an empty entry.
		EXPECT_TRUE(ObjectBytecodeRegistry::GetObjectName(255).IsEmpty());
		EXPECT_FALSE(ObjectBytecodeRegistry::IsRefCountable(255));
		EXPECT_EQ(formatTemplateCall("CopyArray", "Scene"), "CopyArray<Scene>");
	}

	TEST(BytecodeRegistriesTest, StructEntriesFromTheStructRegistry)
	{
		math::registerMathTypes();
		core::StructRegistry::Register<Sample>();
		const std::uint8_t vector = core::StructHelper<math::Vector2<int>>::GetStaticType();
		EXPECT_EQ(StructBytecodeRegistry::GetStructName(vector), sys::WStringView(u"Vector2i"));
		EXPECT_EQ(StructBytecodeRegistry::GetStructSize(vector), 8u);
		EXPECT_TRUE(StructBytecodeRegistry::CanStoreOnStack(vector));
		EXPECT_FALSE(StructBytecodeRegistry::RequiresDestruction(vector));
		EXPECT_NE(StructBytecodeRegistry::GetEntry(vector).m_equals, nullptr);
		EXPECT_EQ(StructBytecodeRegistry::Find(255), nullptr);
		EXPECT_TRUE(StructBytecodeRegistry::GetStructName(255).IsEmpty());

		const std::uint8_t sample = core::StructHelper<Sample>::GetStaticType();
		const Sample value{3, 1.5f};
		EXPECT_EQ(impl::formatStruct(&value, sample).empty(), false);
	}

	TEST(BytecodeRegistriesTest, StructArraysRoundTrip)
	{
		core::StructRegistry::Register<Sample>();
		const std::uint8_t sample = core::StructHelper<Sample>::GetStaticType();
		const sys::Vector<Sample, std::uint32_t> written{Sample{1, 2.0f}, Sample{-3, 0.25f}};
		for (const bool debug : {false, true})
		{
			file::OutFileStreamStoreMemory store(debug);
			BytecodeSerializeStream output(store, false);
			impl::serializeStructArray(output, &written, sample);
			output.Finish();
			const std::string bytes = store.TakeData();
			file::InFileStream input{sys::StringView(bytes)};
			BytecodeDeserializeStream reader(input);
			bool called = false;
			impl::deserializeStructArray(reader, sample,
				[&](const void* data)
				{
					called = true;
					using Samples = sys::Vector<Sample, std::uint32_t>;
					EXPECT_TRUE(*static_cast<const Samples*>(data) == written);
				});
			EXPECT_TRUE(called);
		}
	}
}
