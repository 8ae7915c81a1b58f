#pragma once
// The script area's scene extension ("Event"): it ties a scene's compiled
// scripts to the scene's lifetime. When the scene begins loading it adds the
// scene's runtime block; after the scene's binary data it loads the block
// data and the two tables of replacement constructors (entities, then
// composites); unloading removes them again. Nothing is written into scene
// files.

#include "engine/Event/Runtime/ReplacementConstructorContainer.h"
#include "engine/Game/SceneExtention.h"

#include <cstdint>

namespace vl::event
{
	class RuntimeBlock;
	class RuntimeStorage;

	class SceneExtension final : public game::SceneExtention<SceneExtension>
	{
	public:
		// Takes the script area's runtime storage from the context.
		explicit SceneExtension(const core::BaseContext& context);
		~SceneExtension() override;

		static game::SceneExtentionDeclaration GenerateDeclaration();

		// Null while no scene is loaded.
		RuntimeBlock* GetBlock() const noexcept { return m_pBlock; }
		const impl::EntityReplacementConstructors& GetEntityConstructors() const noexcept { return m_entityConstructors; }
		const impl::CompositeReplacementConstructors& GetCompositeConstructors() const noexcept { return m_compositeConstructors; }

		// The code that builds the script object of the scene's entity (or of
		// a composite of it); null when the scene has none or its block is
		// not linked yet.
		const char* TryGetReplacementConstructor(std::int32_t entityId) const noexcept
		{
			return m_entityConstructors.TryGetConstructor(entityId);
		}
		const char* TryGetReplacementConstructor(std::int32_t entityId, std::uint32_t compositeId) const noexcept
		{
			return m_compositeConstructors.TryGetConstructor({entityId, compositeId});
		}
		void MarkDirty() noexcept;

		void OnNew() override {}
		void OnBeginLoad() override;
		void OnLoad(const yaml::MapNode&) override { MarkDirty(); }
		void OnLoadBinary(file::InFileStream&) override {}
		void OnPostLoadBinary(file::InFileStream& stream) override;
		void OnPostLoad() override {}
		void OnUnload() override;
		void OnSave(yaml::MapNode&) const override {}
		void OnSaveBinary(file::OutFileStream&) const override {}
		void OnPostSaveBinary(file::OutFileStream&) const override {}

	private:
		RuntimeStorage* m_pStorage;
		RuntimeBlock* m_pBlock = nullptr;
		impl::EntityReplacementConstructors m_entityConstructors;
		impl::CompositeReplacementConstructors m_compositeConstructors;
	};
}
