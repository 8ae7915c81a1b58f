#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Integration/TriggerIdentifier.h"
#include "engine/Event/Model/CustomTriggerIdentifier.h"
#include "engine/Event/Runtime/StaticSectionID.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vl::event
{
	namespace
	{
		void firstNative(const ExecutionState&) {}
		void secondNative(const ExecutionState&) noexcept {}

		class CountingFunctor final : public BaseFunctorSymbolEntry
		{
		public:
			explicit CountingFunctor(int& destroyed) : BaseFunctorSymbolEntry(FunctorStackEffect{}), m_destroyed(destroyed) {}
			~CountingFunctor() override { ++m_destroyed; }
			sys::Pointer<IFunctorEntry> CreateEntry(BytecodeDeserializeStream&) const override { return nullptr; }

		private:
			int& m_destroyed;
		};

		struct Transform
		{
			float position = 0.0f;
		};

		void expectUnknownKey(auto&& lookup)
		{
			try
			{
				lookup();
				ADD_FAILURE() << "expected std::out_of_range";
			}
			catch (const std::out_of_range& error)
			{
				EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
			}
		}
	}

	TEST(SymbolRegistryTest, NativesKeepTheirFirstRegistration)
	{
		const sys::StringView stored = SymbolRegistry::RegisterNativeCall(std::string("SRT_Native"), &firstNative);
		EXPECT_EQ(SymbolRegistry::RegisterNativeCall(std::string("SRT_Native"), &secondNative).Data(), stored.Data());
		const SymbolRegistry::NativeCallEntry entry = SymbolRegistry::GetNativeCall("SRT_Native");
		EXPECT_EQ(entry.function, &firstNative);
		EXPECT_FALSE(entry.isNoExcept);
		EXPECT_EQ(entry.name.Data(), stored.Data());

		SymbolRegistry::RegisterOrAccessNativeCall(std::string("SRT_NoExcept"), &secondNative);
		ASSERT_NE(SymbolRegistry::TryGetNativeCall("SRT_NoExcept"), nullptr);
		EXPECT_TRUE(SymbolRegistry::TryGetNativeCall("SRT_NoExcept")->isNoExcept);
		EXPECT_FALSE(SymbolRegistry::IsNativeCallRegistered("SRT_Missing"));
		expectUnknownKey([] { SymbolRegistry::GetNativeCall("SRT_Missing"); });
		EXPECT_EQ(SymbolRegistry::TryGetNativeCall("SRT_Missing"), nullptr);
	}

	TEST(SymbolRegistryTest, ADuplicateFunctorStaysWithItsCaller)
	{
		int destroyed = 0;
		SymbolRegistry::RegisterFunctorImpl(std::string("SRT_Functor"), sys::makePointer<CountingFunctor>(destroyed));
		sys::Pointer<BaseFunctorSymbolEntry> duplicate = sys::makePointer<CountingFunctor>(destroyed);
		const BaseFunctorSymbolEntry* duplicateAddress = duplicate.Get();
		SymbolRegistry::RegisterFunctorImpl(std::string("SRT_Functor"), std::move(duplicate));
		EXPECT_EQ(duplicate.Get(), duplicateAddress);
		EXPECT_NE(SymbolRegistry::GetFunctor("SRT_Functor").entry.Get(), duplicateAddress);
		EXPECT_EQ(SymbolRegistry::GetFunctor("SRT_Functor").name, sys::StringView("SRT_Functor"));
		duplicate = nullptr;
		EXPECT_EQ(destroyed, 1);
		EXPECT_TRUE(SymbolRegistry::IsFunctorRegistered("SRT_Functor"));
		expectUnknownKey([] { SymbolRegistry::GetFunctor("SRT_NoFunctor"); });
	}

	TEST(SymbolRegistryTest, AttributesByKeyAndByContextAndName)
	{
		using Functions = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<Transform, float>>;
		const Functions functions(&Transform::position);
		const sys::WStringView context = SymbolRegistry::RegisterAttributeContext(u"Transform");
		EXPECT_EQ(SymbolRegistry::GetAttributeContext(u"Transform").Data(), context.Data());
		const sys::StringView key = SymbolRegistry::RegisterAttribute(context, functions, u"Position");
		EXPECT_EQ(key, sys::StringView("Transform::Position"));
		EXPECT_EQ(SymbolRegistry::GetAttribute("Transform::Position").functions, &functions);
		EXPECT_EQ(&SymbolRegistry::GetAttribute(u"Transform", u"Position"), &SymbolRegistry::GetAttribute(key));
		expectUnknownKey([] { SymbolRegistry::GetAttribute("Transform::Rotation"); });
	}

	TEST(SymbolRegistryTest, ReferencedSymbolsComeAndGo)
	{
		const StaticSectionID game(0, u"Game");
		SymbolRegistry::RegisterSection(game);
		EXPECT_EQ(&SymbolRegistry::GetSection(u"Game"), &game);

		const StaticVariableOffset score(game, 16, u"Score");
		SymbolRegistry::RegisterStaticVariable(score);
		EXPECT_EQ(&SymbolRegistry::GetStaticVariable(u"Game.Score"), &score);
		{
			// A duplicate is not stored, and its end leaves the first registration alone.
			const StaticVariableOffset duplicate(game, 32, u"Score");
			SymbolRegistry::RegisterStaticVariable(duplicate);
			SymbolRegistry::UnregisterStaticVariable(duplicate);
		}
		EXPECT_EQ(&SymbolRegistry::GetStaticVariable(u"Game.Score"), &score);
		SymbolRegistry::UnregisterStaticVariable(score);
		expectUnknownKey([] { SymbolRegistry::GetStaticVariable(u"Game.Score"); });

		const CallableAddress address("SRT_Entry");
		SymbolRegistry::RegisterCallableAddress(address);
		{
			const CallableAddress duplicate("SRT_Entry");
			SymbolRegistry::RegisterCallableAddress(duplicate);
			SymbolRegistry::UnregisterCallableAddress(duplicate);
		}
		EXPECT_EQ(&SymbolRegistry::GetAddress("SRT_Entry"), &address);
		SymbolRegistry::UnregisterCallableAddress(address);
		expectUnknownKey([] { SymbolRegistry::GetAddress("SRT_Entry"); });

		const TypeInfoData typeInfo({}, u"SRT_Class");
		SymbolRegistry::RegisterTypeInfo(typeInfo);
		EXPECT_EQ(&SymbolRegistry::GetTypeInfo(u"SRT_Class"), &typeInfo);
		SymbolRegistry::UnregisterTypeInfo(typeInfo);
		expectUnknownKey([] { SymbolRegistry::GetTypeInfo(u"SRT_Class"); });

		SymbolRegistry::UnregisterSection(game);
		expectUnknownKey([] { SymbolRegistry::GetSection(u"Game"); });
	}

	TEST(SymbolRegistryTest, TriggerIdentifierHashes)
	{
		const std::hash<TriggerIdentifier> hash;
		EXPECT_NE(hash({1, 2}), hash({2, 1}));
		EXPECT_EQ(hash({1, 2}), hash({1, 2}));
		// FNV-1a of each byte, then the combination of both.
		const std::uint64_t first = (0xcbf29ce484222325ull ^ 1u) * 0x100000001b3ull;
		const std::uint64_t second = (0xcbf29ce484222325ull ^ 2u) * 0x100000001b3ull;
		const std::uint64_t seed = first + 0x9e3779b9ull;
		EXPECT_EQ(hash({1, 2}), static_cast<std::size_t>(seed ^ (second + 0x9e3779b9ull + (seed << 6) + (seed >> 2))));

		const std::hash<CustomTriggerIdentifier> customHash;
		EXPECT_NE(customHash({u"OnHit", false}), customHash({u"OnHit", true}));
		EXPECT_NE(customHash({u"OnHit", false}), customHash({u"OnHot", false}));
		EXPECT_EQ(customHash({u"OnHit", true}), customHash({u"OnHit", true}));
	}
}
