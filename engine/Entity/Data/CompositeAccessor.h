#pragma once
// The key of a composite reference is its owner entity's key, "|" and the
// composite's UID in decimal ("SCENE_UID::7|3"); the last "|" of a key
// separates the UID. The entity part is resolved by the entity reference
// accessor, for entities of any prefab or of none. A composite shows as
// "Door (3)" while its scene is loaded and it still exists, else as its key.

#include "engine/Core/ObjectAccessor.h"

#include <string>

namespace vl::ecs
{
	class CompositeReference;

	class CompositeAccessor final : public core::ObjectAccessor<std::u16string, CompositeReference, CompositeAccessor>
	{
	public:
		CompositeAccessor() noexcept = default;

	protected:
		std::u16string OnGetKey(const CompositeReference& reference) const override;
		// For an entity whose scene is not loaded, a new reference that the
		// caller owns; otherwise the one the scene (or, for a temporary
		// entity, its running scene) keeps, null when there is none.
		CompositeReference* OnGetObject(sys::WStringView key, const core::VariableParseContext& context) const override;
		std::u16string OnDisplayStringFromObject(const CompositeReference& reference) const override;
	};
}
