#include "engine/Event/Integration/SceneExtension.h"

#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Event/Context.h"
#include "engine/Event/Runtime/RuntimeStorage.h"
#include "engine/Game/Scene.h"

namespace vl::event
{
	namespace
	{
		// Engines without the entity area (tools, tests) have scenes without entities.
		const ecs::SceneExtention* findEntityExtension(const game::Scene& scene) noexcept
		{
			const auto extensions = scene.GetExtentions();
			const std::uint8_t type = ecs::SceneExtention::GetStaticType();
			return type < extensions.Size() ? dynamic_cast<const ecs::SceneExtention*>(extensions[type].Get()) : nullptr;
		}
	}

	SceneExtension::SceneExtension(const core::BaseContext& context)
		: m_pStorage(context.event->runtimeStorage), m_entityConstructors(m_pStorage), m_compositeConstructors(m_pStorage)
	{
	}

	SceneExtension::~SceneExtension()
	{
		if (m_pBlock)
			OnUnload();
	}

	game::SceneExtentionDeclaration SceneExtension::GenerateDeclaration() { return game::SceneExtentionDeclaration(u"Event", {}, false); }

	void SceneExtension::MarkDirty() noexcept
	{
		m_entityConstructors.MarkDirty();
		m_compositeConstructors.MarkDirty();
	}

	void SceneExtension::OnBeginLoad()
	{
		m_pBlock = &m_pStorage->AddBlock(game::makeSceneAssetBlockName(*GetScene()));
		const ecs::SceneExtention* entities = findEntityExtension(*GetScene());
		m_entityConstructors.SetSource(entities);
		m_entityConstructors.Attach(*m_pBlock);
		m_compositeConstructors.SetSource(entities);
		m_compositeConstructors.Attach(*m_pBlock);
	}

	void SceneExtension::OnPostLoadBinary(file::InFileStream& stream)
	{
		m_pBlock->LoadBinary(stream);
		m_entityConstructors.LoadBinary(stream);
		m_compositeConstructors.LoadBinary(stream);
	}

	void SceneExtension::OnUnload()
	{
		m_entityConstructors.Unload();
		m_entityConstructors.SetSource(nullptr);
		m_compositeConstructors.Unload();
		m_compositeConstructors.SetSource(nullptr);
		if (m_pBlock)
			m_pStorage->RemoveBlock(*m_pBlock);
		m_pBlock = nullptr;
	}
}
