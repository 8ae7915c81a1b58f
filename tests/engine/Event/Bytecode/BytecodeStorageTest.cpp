#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/AttributeList.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "sdk/File/FileStreamStore.h"

#include "platform/memory/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		struct Destroyed
		{
			std::vector<char*> addresses;
			void Record(char* address) { addresses.push_back(address); }
		};

		// A storage of 64 bytes whose constant section (the last 32 bytes) holds two constants to destroy.
		void fillWithConstants(BytecodeStorage& storage, Destroyed& destroyed)
		{
			char* data = storage.Allocate(64);
			auto list = sys::makePointer<CDataDestroyActionList>(data + 32, 32u);
			list->Add(data + 32, core::Action<char*>::Bind<&Destroyed::Record>(&destroyed));
			list->Add(data + 48, core::Action<char*>::Bind<&Destroyed::Record>(&destroyed));
			storage.SetConstantDestroyList(std::move(list));
		}

		std::string callableBytes(bool debug, const std::string& name)
		{
			file::OutFileStreamStoreMemory store(debug);
			BytecodeSerializeStream block(store, false);
			store.WriteString(name);
			store.WriteUInt(12);
			store.WriteUInt(4);
			store.WriteByte(3);
			store.WriteByte(1);
			block.Finish();
			return store.TakeData();
		}
	}

	TEST(BytecodeStorageTest, ConstantsAreDestroyedOnceInsideTheirSection)
	{
		Destroyed destroyed;
		{
			BytecodeStorage storage;
			fillWithConstants(storage, destroyed);
			char* const data = storage.GetData();
			EXPECT_EQ(storage.GetSize(), 64u);
			// The block is writable and starts zeroed.
			EXPECT_EQ(data[63], 0);
			data[63] = 7;

			storage.Allocate(0);
			EXPECT_TRUE(storage.IsEmpty());
			EXPECT_EQ(storage.GetData(), nullptr);
			EXPECT_EQ(destroyed.addresses, (std::vector<char*>{data + 32, data + 48}));
		}
		EXPECT_EQ(destroyed.addresses.size(), 2u);

		destroyed.addresses.clear();
		{
			BytecodeStorage storage;
			fillWithConstants(storage, destroyed);
			storage.MakeReadOnly();
			const char* const data = storage.GetData();
			// Destroying makes the section writable before the destructors run.
			storage.Release();
			EXPECT_EQ(destroyed.addresses.size(), 2u);
			EXPECT_EQ(destroyed.addresses[1], data + 48);
		}
		EXPECT_EQ(destroyed.addresses.size(), 2u);

		BytecodeStorage plain;
		plain.Allocate(16);
		EXPECT_EQ(plain.GetConstantDestroyList(), nullptr);
	}

	TEST(BytecodeStorageTest, DestructionAfterAnExplicitReleaseFreesNothingAgain)
	{
		char* reused = nullptr;
		{
			BytecodeStorage storage;
			char* const region = storage.Allocate(4096) - 8;
			storage.Release();
			// The pages just given back are the likeliest to be handed out
			// again; freeing them twice would take them from their new owner.
			reused = static_cast<char*>(platform::allocatePages(4096 + 8));
			if (reused != region)
				std::printf("The region was not handed out again: nothing to observe.\n");
		}
		reused[100] = 1;
		EXPECT_EQ(reused[100], 1);
		platform::freePages(reused, 4096 + 8);
	}

	TEST(BytecodeStorageTest, ReadCallablesRegisterForTheirLife)
	{
		for (const bool debug : {false, true})
		{
			const std::string bytes = callableBytes(debug, "BST_Method");
			{
				file::InFileStream input{sys::StringView(bytes)};
				BytecodeDeserializeStream reader(input);
				const CallableAddress address(reader);
				EXPECT_EQ(&SymbolRegistry::GetAddress("BST_Method"), &address);
				EXPECT_EQ(address.GetArgumentSize(), 12u);
				EXPECT_EQ(address.GetResultSize(), 4u);
				EXPECT_EQ(address.GetSlot(), 3u);
				EXPECT_TRUE(address.CanYield());
				EXPECT_EQ(address.GetBytecodeAddress(), nullptr);
				{
					// A second callable of the name is not registered, and its end keeps the first.
					file::InFileStream again{sys::StringView(bytes)};
					BytecodeDeserializeStream duplicateReader(again);
					const CallableAddress duplicate(duplicateReader);
				}
				EXPECT_EQ(&SymbolRegistry::GetAddress("BST_Method"), &address);
			}
			EXPECT_THROW(SymbolRegistry::GetAddress("BST_Method"), std::out_of_range);
		}

		// A callable without a name touches nothing when it ends.
		const CallableAddress registered("BST_Named");
		SymbolRegistry::RegisterCallableAddress(registered);
		{
			const CallableAddress unnamed{std::string()};
		}
		EXPECT_EQ(&SymbolRegistry::GetAddress("BST_Named"), &registered);
		SymbolRegistry::UnregisterCallableAddress(registered);
	}

	TEST(AttributeListTest, RoundTripsWithAndWithoutReferenceFlags)
	{
		Declaration::Attributes attributes;
		attributes.EmplaceBack(u"count", core::BaseAttributeEntry::TypeParam(core::Variable::FromValue(std::int32_t(5))), false, true, false);
		attributes.EmplaceBack(u"label", core::BaseAttributeEntry::TypeParam(core::TypeId(core::VariableType::String)), false, false, true);
		for (const bool debug : {false, true})
			for (const bool withReferences : {false, true})
			{
				file::OutFileStreamStoreMemory store(debug);
				writeAttributeList(attributes, store, withReferences);
				writeAttributeList({}, store, withReferences);
				const std::string bytes = store.TakeData();
				file::InFileStream input{sys::StringView(bytes)};
				const Declaration::Attributes read = readAttributeList(input, withReferences);
				ASSERT_EQ(read.Size(), 2u);
				EXPECT_EQ(read[0].GetName(), sys::WStringView(u"count"));
				EXPECT_EQ(*static_cast<const std::int32_t*>(read[0].GetDefault().GetData()), 5);
				EXPECT_FALSE(read[0].CanBeNull());
				// A method's list keeps no reference flags.
				EXPECT_EQ(read[0].IsReference(), withReferences);
				EXPECT_TRUE(read[1].CanBeNull());
				EXPECT_EQ(read[1].GetTypeId(), core::TypeId(core::VariableType::String));
				EXPECT_EQ(readAttributeList(input, withReferences).Size(), 0u);
				EXPECT_TRUE(input.GetRemaining().IsEmpty());
			}

		// An empty list is one count byte; a nullable attribute writes 0 as its not-null byte.
		file::OutFileStreamStoreMemory empty(false);
		const std::size_t header = empty.GetData().Size();
		writeAttributeList({}, empty, true);
		EXPECT_EQ(empty.GetData().Size(), header + 1);
		EXPECT_EQ(empty.GetData()[header], '\0');
	}
}
