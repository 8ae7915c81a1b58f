// Script assets as script values: the key accessor, the object bytecode
// entry and the array operations that compiled code calls by name, run on a
// frame and a script stack as byte code runs them.

#include "ClassTestSupport.h"
#include "tests/engine/Event/Binding/FunctorTestSupport.h"

#include "tests/support/LogCapture.h"

#include "engine/Asset2/Registry.h"
#include "engine/Asset2/Storage.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStorage.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Integration/Package.h"
#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/StringConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vl::event::test
{
	namespace
	{
		using EventAssets = sys::Vector<sys::SharedPtr<EventAsset>, std::uint32_t>;

		// A storage whose placeholders of the script asset type are script
		// assets and of any other type class test assets.
		class EventAssetValueTest : public ClassWorld
		{
		protected:
			static sys::SharedPtr<asset2::BaseAsset> CreatePlaceholder(std::uint8_t type)
			{
				if (type == EventAsset::GetStaticType())
					return sys::SharedPtr<asset2::BaseAsset>(new EventAsset());
				return sys::SharedPtr<asset2::BaseAsset>(new ClassTestAsset(u"Other", u"Game\\Other.vasset2", 0));
			}

			void SetUp() override { m_package.OnRegisterAssets2(m_registry); }

			void Run(BytecodeGenerator& generator) { functor_test::runOnlyCall(generator.GetInstructions(), m_state); }

			core::TypeId ArrayType() const { return core::TypeId(core::VariableType::Object, EventAsset::GetStaticType(), true); }

			Package m_package;
			asset2::Storage m_storage{asset2::Storage::CreateDelegate(&EventAssetValueTest::CreatePlaceholder)};
			asset2::Registry m_registry{m_storage};
			alignas(16) unsigned char m_frame[64] = {};
			Stack m_stack{256};
			ExecutionState m_state{[this] {
				ExecutionState state;
				state.pStack = &m_stack;
				state.pFrame = reinterpret_cast<char*>(m_frame) + sizeof(m_frame);
				return state;
			}()};
		};

		sys::SharedPtr<EventAsset> makeEventValue(std::uint64_t uid)
		{
			sys::SharedPtr<EventAsset> asset(new EventAsset());
			asset->SetUID(uid);
			return asset;
		}
	}

	TEST_F(EventAssetValueTest, TheTypeIsACountedScriptObjectWithNamedArrayOperations)
	{
		const std::uint8_t type = EventAsset::GetStaticType();
		const ObjectBytecodeRegistry::Entry& entry = ObjectBytecodeRegistry::GetEntry(type);
		EXPECT_EQ(entry.m_name, u"Event");
		EXPECT_FALSE(ObjectBytecodeRegistry::IsIndirectType(type));
		EXPECT_TRUE(ObjectBytecodeRegistry::IsRefCountable(type));
		const ArrayBytecodeOperations& operations = entry.m_arrayOperations;
		EXPECT_EQ(operations.store, "StoreArray<Event>");
		EXPECT_EQ(operations.copy, "CopyArray<Event>");
		EXPECT_EQ(operations.destroy, "~Array<Event>");
		EXPECT_EQ(operations.equals, "EqualsArray<Event>");
		EXPECT_EQ(operations.notEquals, "NotEqualsArray<Event>");
		for (const sys::StringView functor : {operations.store, operations.copy, operations.destroy})
			EXPECT_TRUE(SymbolRegistry::IsFunctorRegistered(functor)) << functor.ToString();
		for (const sys::StringView native : {operations.equals, operations.notEquals})
			EXPECT_TRUE(SymbolRegistry::IsNativeCallRegistered(native)) << native.ToString();
		EXPECT_NE(operations.first, nullptr);
		EXPECT_NE(operations.second, nullptr);

		// Assigning a slot its own value keeps the asset alive.
		sys::SharedPtr<EventAsset> asset = makeEventValue(0xA1);
		void* slot = nullptr;
		entry.m_initCopy(&slot, asset.Get());
		EXPECT_EQ(asset->NumRefs(), 2u);
		entry.m_copyVariable(&slot, &slot);
		entry.m_assign(&slot, asset.Get());
		EXPECT_EQ(asset->NumRefs(), 2u);
		entry.m_releaseVariable(&slot);
		EXPECT_EQ(asset->NumRefs(), 1u);
	}

	TEST_F(EventAssetValueTest, KeysResolveThroughTheStorage)
	{
		const auto* accessor = dynamic_cast<const core::ObjectAccessorProxy<std::u16string>*>(
			core::ObjectRegistry::GetObjectAccessor(EventAsset::GetStaticType()));
		ASSERT_NE(accessor, nullptr);
		std::vector<std::string> errors;
		const auto record = [&](sys::StringView message) { errors.push_back(message.ToString()); };
		const core::VariableParseContext parse(record, {});

		EXPECT_EQ(accessor->GetObject(u"NULL", core::NO_SUB_TYPE, parse).GetObjectPtr(), nullptr);
		EXPECT_TRUE(errors.empty());
		// Any other text is an asset key, "null" too (a UID of the hex digits it holds).
		const core::Object lower = accessor->GetObject(u"null", core::NO_SUB_TYPE, parse);
		EXPECT_TRUE(errors.empty());
		ASSERT_NE(lower.GetObjectPtr(), nullptr);
		EXPECT_EQ(accessor->GetKey(lower), static_cast<const EventAsset*>(lower.GetObjectPtr())->GetUIDString());
		EXPECT_EQ(accessor->GetKeyPtr(nullptr), u"NULL");

		// A UID held by an asset of another type is no script asset.
		ASSERT_NE(m_storage.AquireAssetByUID(0xB0B, core::NO_SPECIFIC_TYPE), nullptr);
		const std::u16string other = m_storage.GetAsset(0xB0B)->GetUIDString();
		EXPECT_EQ(accessor->GetObject(other, core::NO_SUB_TYPE, parse).GetObjectPtr(), nullptr);
		EXPECT_EQ(errors, (std::vector<std::string>{"Failed to access object with key '" + sys::toUtf8(other) + "', no such object exists."}));
	}

	TEST_F(EventAssetValueTest, ArraysCountTheirAssetsAndCompareByIdentityAndOrder)
	{
		BytecodeTypeGenerator::Init();
		std::vector<sys::SharedPtr<EventAsset>> held{makeEventValue(1), makeEventValue(2), makeEventValue(3)};
		EventAssets source;
		for (const sys::SharedPtr<EventAsset>& asset : held)
			source.EmplaceBack(asset);
		// The third asset lives in the array alone.
		held.pop_back();
		ASSERT_EQ(held[0]->NumRefs(), 2u);

		// Assigned into a frame slot: each asset gains one reference.
		EventAssets* target = std::construct_at(reinterpret_cast<EventAssets*>(m_state.pFrame - 16));
		BytecodeGenerator store;
		BytecodeTypeGenerator(store, ArrayType()).WriteStoreValue(TargetLocation(LocalLocation(16, 0, LocalLocation::FIXED)), false);
		m_stack.Push(&source);
		Run(store);
		ASSERT_EQ(target->Size(), 3u);
		EXPECT_EQ(held[0]->NumRefs(), 3u);
		EXPECT_EQ(held[1]->NumRefs(), 3u);
		EXPECT_EQ(source[2]->NumRefs(), 2u);
		EXPECT_TRUE(m_stack.IsEmpty());

		{
			// Equal with the same assets in the same order only; two empty arrays are equal.
			const EventAssets reversed{source[2], source[1], source[0]};
			const EventAssets empty, otherEmpty;
			const auto& equals = *SymbolRegistry::TryGetNativeCall("EqualsArray<Event>");
			const auto& notEquals = *SymbolRegistry::TryGetNativeCall("NotEqualsArray<Event>");
			struct Case
			{
				const EventAssets* left;
				const EventAssets* right;
				std::uint32_t equal;
			};
			for (const Case& c : {Case{target, &source, 1}, Case{target, &reversed, 0}, Case{&empty, &otherEmpty, 1}, Case{&empty, &source, 0}})
			{
				m_stack.Push(c.left);
				m_stack.Push(c.right);
				equals.function(m_state);
				EXPECT_EQ(m_stack.Pop<std::uint32_t>(), c.equal);
				m_stack.Push(c.left);
				m_stack.Push(c.right);
				notEquals.function(m_state);
				EXPECT_EQ(m_stack.Pop<std::uint32_t>(), 1u - c.equal);
			}

		}
		// Destroyed in its slot: each asset loses the reference again; the
		// third, held by nothing else once the source goes, is deleted.
		source.Clear();
		EXPECT_EQ(held[0]->NumRefs(), 2u);
		BytecodeGenerator destroy;
		BytecodeTypeGenerator(destroy, ArrayType()).WriteDestroyData(TargetVariableLocation(LocalLocation(16, 0, LocalLocation::FIXED)));
		Run(destroy);
		EXPECT_EQ(held[0]->NumRefs(), 1u);
		EXPECT_EQ(held[1]->NumRefs(), 1u);
	}
}
