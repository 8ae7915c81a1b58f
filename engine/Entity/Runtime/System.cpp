#include "engine/Entity/Runtime/System.h"

#include "engine/Core/RegisterStorage.h"
#include "engine/Entity/Runtime/MessageContext.h"
#include "engine/Entity/Runtime/SystemManager.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>

namespace vl::ecs
{
	namespace
	{
		// The type's source name for messages ("vl::ecs::Radar").
		std::string readableSystemName(const std::type_info& type)
		{
			int status = 0;
			std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
			return status == 0 && name ? std::string(name.get()) : std::string(type.name());
		}
	}

	void BaseSystem::PrepareUpdate(float) {}

	void BaseSystem::PreUpdate(float) {}

	void BaseSystem::PostUpdate(float) {}

	void BaseSystem::OnInit(const game::SceneContext&) {}

	void BaseSystem::OnStart(const game::SceneContext&) {}

	void BaseSystem::OnEnd() {}

	void BaseSystem::OnRegisterMessages(MessageRegistrationContext) {}

	void BaseSystem::Init(EntityManager& entities, const game::SceneContext& context)
	{
		m_pEntities = &entities;
		OnInit(context);
	}

	void BaseSystem::RegisterMessages(MessageRegistrationContext& context)
	{
		OnRegisterMessages(context);
	}

	namespace impl
	{
		void addSystemCreator(const std::type_info& type, std::uint8_t id, SystemCreator creator)
		{
			const std::uint8_t next = SystemManager::m_systemFactory.GetSize();
			if (id != next)
				throw VLRuntimeError(sys::format(
					"Cannot register system type '{}': its type id {} is not the next free position {} (registered twice, or its id was taken before an earlier type registered).",
					readableSystemName(type), static_cast<unsigned>(id), static_cast<unsigned>(next)));
			SystemManager::m_systemFactory.Add(creator);
		}

		void queueSystemRegistration(sys::WStringView path, void (*onRegister)(sys::WStringView))
		{
			core::RegisterStorage::Register(path, core::RegisterStorage::RegisterAction(onRegister));
		}
	}
}
