#pragma once
// The entity area's package: owns the composite registry, registers the
// area's data types (the hierarchy record first, then the composite list with
// its system) and the object types of entity and composite references and of
// respawn sets, with their accessors (entity keys over the game's scene
// storage).
// Further types, systems and the entity script bindings join it with the
// entity area.

#include "engine/Core/BasePackage.h"
#include "engine/Entity/Context.h"
#include "engine/Entity/Data/CompositeRegistry.h"

namespace vl::asset2
{
	class Storage;
}

namespace vl::game
{
	class SceneStorage;
}

namespace vl::event
{
	class IO;
}

namespace vl::ecs
{
	class Package : public core::BasePackage
	{
	public:
		// Hands its composite registry to entity differences.
		Package() noexcept;
		// The kept entity accessor forgets this package's scene storage.
		~Package() override;

		Context& GetContext() noexcept { return m_context; }
		CompositeRegistry& GetCompositeRegistry() noexcept { return m_compositeRegistry; }

		// The data registry is static: a second engine in the same process
		// finds the types registered and registers nothing again.
		void OnRegisterTypes(const core::BaseContext& context) override;
		// The asset types "Prefab" and, with the script IO of the engine's
		// script package, "CompositeClass".
		void OnRegisterAssets2(asset2::Registry& registry) override;
		void OnRegisterEvents() override {}
		// The scene extension "Entities", the layer extension, the entity scene
		// system and the game systems "Entity" (serializer) and "EntityRespawn".
		void OnAddExtentions(const core::BaseContext& context) override;

	private:
		CompositeRegistry m_compositeRegistry;
		Context m_context{&m_compositeRegistry};
		game::SceneStorage* m_pSceneStorage = nullptr;
		event::IO* m_pScriptIO = nullptr;
		// Its composite classes take their compiled script classes when the script registry makes its runtime data.
		asset2::Storage* m_pAssetStorage = nullptr;
	};
}
