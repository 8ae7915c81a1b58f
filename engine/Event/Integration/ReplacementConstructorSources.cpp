// The sources of the scene's replacement constructors: the entities and
// composites of the scene's entity extension.

#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Event/Runtime/ReplacementConstructorContainer.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	namespace impl
	{
		sys::Generator<EntityReplacementConstructors::SourceEntry> EntityReplacementConstructors::EnumSourceEntries() const
		{
			if (!GetSource())
				co_return;
			for (const ecs::Entity& entity : GetSource()->GetEntities().GetEntities())
				if (const ecs::Prefab* prefab = entity.GetPrefab())
					co_yield SourceEntry{entity.GetUID(), prefab, &entity};
		}

		std::u16string EntityReplacementConstructors::GetEntryName(const std::int32_t& key) const
		{
			return sys::fromUtf8(sys::format("Entity_{}", key));
		}

		sys::Generator<CompositeReplacementConstructors::SourceEntry> CompositeReplacementConstructors::EnumSourceEntries() const
		{
			if (!GetSource())
				co_return;
			for (const ecs::Entity& entity : GetSource()->GetEntities().GetEntities())
				for (const auto& [compositeId, composite] : entity.GetPool().GetData<ecs::CompositeData>(entity).GetComposites())
					co_yield SourceEntry{{entity.GetUID(), compositeId}, nullptr, composite.Get()};
		}

		std::u16string CompositeReplacementConstructors::GetEntryName(const CompositeConstructorKey& key) const
		{
			return sys::fromUtf8(sys::format("Entity_{}/Composite_{}", key.first, key.second));
		}
	}
}
