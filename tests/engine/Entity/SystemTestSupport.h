#pragma once
// Systems of every kind for the suite, each recording what it is asked to
// do into one journal, in call order:
//
//     "Alpha.Update", "Beta.Start", "Trace.Update 3" (data system, with the
//     number of entities), "Trace.PreCreate 5" (messages with the UID),
//     "Trace.Parents 1>-,2>1 false" (child>parent, "-" for a root)
//
// Alpha, Beta and Gamma are entity systems registered in this order, so
// their type ids are 0, 1 and 2; Trace is a data type with a data system.
// Two render data types, Sprites and Labels, have one render system each
// (SpriteDrawer, LabelDrawer).

#include "engine/Entity/Data/Data.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/DataSystem.h"
#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/RenderSystem.h"
#include "engine/Entity/Runtime/System.h"

#include <string>
#include <vector>

namespace vl::test::ecs
{
	std::vector<std::string>& systemJournal();
	// The journal's entries that start with the prefix; the journal is kept.
	std::vector<std::string> journalOf(const std::string& prefix);

	class Trace final : public vl::ecs::Data<Trace>
	{
	public:
		int spawned = 0;
		static vl::ecs::DataDeclaration GenerateDeclaration();
	};

	class TraceSystem final : public vl::ecs::DataSystem<Trace, TraceSystem>
	{
	public:
		explicit TraceSystem(const game::SceneContext&) noexcept {}
		void PreUpdate(EntityView entities, float dt) override;
		void Update(EntityView entities, float dt) override;
		void PostUpdate(EntityView entities, float dt) override;
		void UpdateParents(ParentView pairs, bool loading) override;
		void Spawn(vl::ecs::Entity& entity, const vl::ecs::Entity& source) override;
		void RespawnPool(vl::ecs::Entity& entity, std::uint8_t flags) override;
		void OnRegisterMessages(vl::ecs::MessageRegistrationContext& context);
	};

	// An entity system that records its name with every call.
	template <class T>
	class JournalSystem : public vl::ecs::System<T>
	{
	public:
		void PrepareUpdate(float) override { Record("PrepareUpdate"); }
		void PreUpdate(float) override { Record("PreUpdate"); }
		void Update(float) override { Record("Update"); }
		void PostUpdate(float) override { Record("PostUpdate"); }

	protected:
		void Record(const char* call) const { systemJournal().push_back(std::string(T::NAME) + "." + call); }

	private:
		void OnInit(const game::SceneContext&) override { Record("Init"); }
		void OnStart(const game::SceneContext&) override { Record("Start"); }
		void OnEnd() override { Record("End"); }
	};

	class Alpha final : public JournalSystem<Alpha>
	{
	public:
		static constexpr const char* NAME = "Alpha";
	};
	class Beta final : public JournalSystem<Beta>
	{
	public:
		static constexpr const char* NAME = "Beta";
	};
	class Gamma final : public JournalSystem<Gamma>
	{
	public:
		static constexpr const char* NAME = "Gamma";
	};

	struct Sprites;
	struct Labels;

	// Counts the entity messages it hears and records its pass stages.
	template <class T, class S>
	class DrawerSystem : public vl::ecs::RenderSystem<T, S>
	{
	public:
		int messages = 0;
		std::vector<int> passes;
		void SetPassStage(std::uint8_t pass, render::Stage*) override { passes.push_back(pass); }

	private:
		void Count(const vl::ecs::Entity&) { ++messages; }
		void OnRegisterMessages(vl::ecs::MessageRegistrationContext context) override
		{
			using namespace vl::ecs;
			const core::Action<const Entity&> count = core::bind<&DrawerSystem::Count>(this);
			context.Register<EntityAction<PreCreateEntityAction>>(count);
			context.Register<EntityAction<CreateEntityAction>>(count);
			context.Register<EntityAction<PostCreateEntityAction>>(count);
			context.Register<EntityAction<InitializedEntityAction>>(count);
			context.Register<EntityAction<EnableEntityAction>>(count);
			context.Register<EntityAction<DisableEntityAction>>(count);
		}
	};

	class SpriteDrawer final : public DrawerSystem<Sprites, SpriteDrawer>
	{
	};
	class LabelDrawer final : public DrawerSystem<Labels, LabelDrawer>
	{
	};

	// Registers everything above; called with the suite's other types.
	void registerSystemTypes();
}
