#include "engine/Core/BaseContext.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/Game/GameRuntime.h"
#include "engine/Player/Context.h"
#include "engine/Player/PlayerRegistry.h"
#include "engine/Player/PlayerSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::player
{
	namespace
	{
		std::vector<std::u16string> s_registeredUnder;

		class FirstSystem final : public PlayerSystem<FirstSystem>
		{
		public:
			static Declaration GenerateDeclaration() { return Declaration(u"First", {}); }
			static void OnRegister(sys::WStringView path) { s_registeredUnder.push_back(path.ToString()); }

			const PlayerContext& Player() const { return GetPlayer(); }
			int initCount = 0;

		private:
			void OnInit(const PlayerContext& context) override
			{
				++initCount;
				// The context is kept before OnInit runs.
				EXPECT_EQ(&GetPlayer().GetBaseContext(), &context.GetBaseContext());
			}
		};

		class SecondSystem final : public PlayerSystem<SecondSystem>
		{
		public:
			explicit SecondSystem(const core::BaseContext& context) : createdWith(&context) {}
			static Declaration GenerateDeclaration() { return Declaration(u"Second", {}); }

			const core::BaseContext* createdWith;
		};
	}

	TEST(PlayerRegistryTest, RegisteredTypesAreCreatedInOrderWithTheirDeclarations)
	{
		PlayerRegistry registry;
		Context playerContext{&registry};
		core::BaseContext context;
		context.player = &playerContext;
		s_registeredUnder.clear();

		FirstSystem::Register(context, u"Engine\\Player");
		SecondSystem::Register(context, u"Engine\\Player");
		EXPECT_NE(FirstSystem::GetStaticType(), SecondSystem::GetStaticType());
		EXPECT_GE(core::TypeSupplier<BasePlayerSystem>::GetNumTypes(), 2);

		ASSERT_EQ(registry.GetSystemDeclarations().Size(), 2);
		EXPECT_EQ(registry.GetSystemDeclarations()[0], &FirstSystem::GetStaticDeclaration());
		EXPECT_EQ(registry.GetSystemDeclarations()[1]->GetName(), sys::WStringView(u"Second"));

		// Only the type with a script registration queued one.
		core::RegisterStorage::ExecuteRegister();
		EXPECT_EQ(s_registeredUnder, std::vector<std::u16string>{u"Engine\\Player"});

		const PlayerRegistry::Systems systems = registry.CreateSystems(context);
		ASSERT_EQ(systems.Size(), 2);
		EXPECT_EQ(&systems[0]->GetDeclaration(), &FirstSystem::GetStaticDeclaration());
		EXPECT_EQ(dynamic_cast<SecondSystem&>(*systems[1]).createdWith, &context);
	}

	TEST(PlayerRegistryTest, InitKeepsTheContextAndCopiesCarryIt)
	{
		core::BaseContext context;
		FirstSystem system;
		EXPECT_FALSE(system.Player());

		const PlayerContext playerContext(game::GameContext(&context, nullptr), nullptr);
		system.Init(playerContext);
		EXPECT_EQ(system.initCount, 1);
		EXPECT_EQ(&system.Player().GetBaseContext(), &context);
		// Without game runtime and player runtime the context is not valid.
		EXPECT_FALSE(system.Player().IsValid());

		const FirstSystem copy(system);
		EXPECT_EQ(&copy.Player().GetBaseContext(), &context);
		EXPECT_EQ(copy.initCount, 1);
	}
}
