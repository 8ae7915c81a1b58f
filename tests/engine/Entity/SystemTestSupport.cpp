#include "tests/engine/Entity/SystemTestSupport.h"

#include "engine/Entity/Data/EntityAction.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/MessageContext.h"

namespace vl::test::ecs
{
	using vl::ecs::EntityAction;

	namespace
	{
		void recordTrace(const std::string& call)
		{
			systemJournal().push_back("Trace." + call);
		}

		// Each message as "Trace.<Name> <uid>".
		template <class Tag>
		void registerTraceMessage(vl::ecs::MessageRegistrationContext& context, const char* name)
		{
			static const char* s_name = name;
			context.Register<EntityAction<Tag>>(
				[](const vl::ecs::Entity& entity) { recordTrace(std::string(s_name) + " " + std::to_string(entity.GetUID())); });
		}

		// Removal messages with their flag: "Trace.<Name> <uid> true".
		template <class Tag>
		void registerTraceFlagMessage(vl::ecs::MessageRegistrationContext& context, const char* name)
		{
			static const char* s_name = name;
			context.RegisterTyped<EntityAction<Tag>>([](const vl::ecs::Entity& entity, bool flag)
				{ recordTrace(std::string(s_name) + " " + std::to_string(entity.GetUID()) + (flag ? " true" : " false")); });
		}
	}

	std::vector<std::string>& systemJournal()
	{
		static std::vector<std::string> journal;
		return journal;
	}

	std::vector<std::string> journalOf(const std::string& prefix)
	{
		std::vector<std::string> entries;
		for (const std::string& entry : systemJournal())
			if (entry.compare(0, prefix.size(), prefix) == 0)
				entries.push_back(entry);
		return entries;
	}

	vl::ecs::DataDeclaration Trace::GenerateDeclaration()
	{
		return vl::ecs::DataDeclaration(u"Trace", {});
	}

	void TraceSystem::PreUpdate(EntityView entities, float)
	{
		recordTrace("PreUpdate " + std::to_string(entities.Size()));
	}

	void TraceSystem::Update(EntityView entities, float)
	{
		recordTrace("Update " + std::to_string(entities.Size()));
	}

	void TraceSystem::PostUpdate(EntityView entities, float)
	{
		recordTrace("PostUpdate " + std::to_string(entities.Size()));
	}

	void TraceSystem::UpdateParents(ParentView pairs, bool loading)
	{
		std::string text = "Parents";
		for (const vl::ecs::ParentPair& pair : pairs)
			text += " " + std::to_string(pair.entity->GetUID()) + ">" + (pair.parent ? std::to_string(pair.parent->GetUID()) : "-");
		recordTrace(text + (loading ? " true" : " false"));
	}

	void TraceSystem::Spawn(vl::ecs::Entity& entity, const vl::ecs::Entity&)
	{
		recordTrace("Spawn " + std::to_string(entity.GetUID()));
	}

	void TraceSystem::RespawnPool(vl::ecs::Entity& entity, std::uint8_t flags)
	{
		recordTrace("Respawn " + std::to_string(entity.GetUID()) + " " + std::to_string(flags));
	}

	void TraceSystem::OnRegisterMessages(vl::ecs::MessageRegistrationContext& context)
	{
		using namespace vl::ecs;
		registerTraceMessage<PreCreateEntityAction>(context, "PreCreate");
		registerTraceMessage<CreateEntityAction>(context, "Create");
		registerTraceMessage<PostCreateEntityAction>(context, "PostCreate");
		registerTraceMessage<InitializedEntityAction>(context, "Initialized");
		registerTraceMessage<EnableEntityAction>(context, "Enable");
		registerTraceMessage<DisableEntityAction>(context, "Disable");
		registerTraceFlagMessage<RequestRemoveEntityAction>(context, "RequestRemove");
		registerTraceFlagMessage<PreRemoveEntityAction>(context, "PreRemove");
		registerTraceFlagMessage<BeginRemoveEntityAction>(context, "BeginRemove");
		registerTraceFlagMessage<RemoveEntityAction>(context, "Remove");
		registerTraceMessage<PostRemoveEntityAction>(context, "PostRemove");
	}

	void registerSystemTypes()
	{
		Trace::RegisterWithSystem<TraceSystem>(u"Test\\Main");
		Alpha::Register(u"Test\\Main");
		Beta::Register(u"Test\\Main");
		Gamma::Register(u"Test\\Main");
		SpriteDrawer::Register();
		LabelDrawer::Register();
	}
}
