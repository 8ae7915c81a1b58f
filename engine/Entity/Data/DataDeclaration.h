#pragma once
// The description of one data type: its name (the key of the record in world
// and save-state files), its attributes and the attributes that spawning
// offers for it. One static instance per type, built on first use (Data<T>).

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Entity/Data/BaseData.h"

#include <cstdint>
#include <string>

namespace vl::ecs
{
	class Entity;

	class DataDeclaration
		: public core::BaseReferenceDynamicDeclaration<core::ReferenceAttributeEntry<BaseData>, const Entity&>
	{
	public:
		using Entry = core::ReferenceAttributeEntry<BaseData>;
		using Base = core::BaseReferenceDynamicDeclaration<Entry, const Entity&>;

		DataDeclaration(std::u16string name, Entries defaultEntries, Entries spawnEntries = {}) noexcept
			: Base(std::move(name), std::move(defaultEntries)), m_vSpawnEntries(std::move(spawnEntries))
		{
		}
		DataDeclaration(DataDeclaration&&) noexcept = default;

		// Looked up by name on every call: 255 while not registered.
		std::uint8_t GetID() const;
		BaseData& Get(Entity& entity) const;
		const BaseData& Get(const Entity& entity) const;
		// As Get: a registered type's record always exists.
		BaseData* TryGet(Entity& entity) const;
		const BaseData* TryGet(const Entity& entity) const;

		EntryView GetSpawnEntries() const noexcept { return EntryView(m_vSpawnEntries.Data(), m_vSpawnEntries.Size()); }

		// Every entity has all default entries; derived declarations choose.
		EntryView ResolveEntries(EntryView defaults, const Entity&) const override { return defaults; }

	private:
		Entries m_vSpawnEntries;
	};
}
