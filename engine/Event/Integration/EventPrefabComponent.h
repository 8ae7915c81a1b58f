#pragma once
// The script part of a prefab ("Event"): the prefab's script class, which
// every entity made from the prefab runs in its EventData; the attributes
// those entities show (one per reflectable class variable); the packed block
// of the template entity's values of those variables that compiled scripts
// read as the prefab's defaults; the spawn variables the prefab leaves open;
// and the replacement constructors compiled for the prefab's nested
// instances (by child index) and script composites (by child index and
// composite UID).

#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/PrefabComponent.h"
// PrefabComponentIO<EventPrefabComponent> needs the prefab complete.
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Event/Runtime/ReplacementConstructorContainer.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vl::asset2
{
	class IO;
	class Storage;
}

namespace vl::core
{
	class BaseContext;
}

namespace vl::ecs
{
	class EntityPrefabComponent;
}

namespace vl::event
{
	class BaseIntegrationUnit;
	class EventData;
	class IO;
	class Instance;
	class IntegrationUnit;
	class RuntimeInstance;
	class RuntimeInstanceVariable;
	class RuntimeStorage;
	class Variable;

	namespace impl
	{
		// (child index, composite UID); child index -1 is the prefab's template entity.
		using PrefabCompositeIdentity = CompositeConstructorKey;

		// One object a prefab table compiles a constructor for: the unit
		// whose class and values the constructor starts from (null: the
		// object's own class), its key, and the unit whose values it applies.
		template <class K>
		struct PrefabUnitRecord
		{
			const IntegrationUnit* pBaseUnit;
			K key;
			const BaseIntegrationUnit* pUnit;
		};

		template <class K, class Hash = std::hash<K>>
		class BasePrefabReplacementConstructors : public ReplacementConstructorContainer<K, Hash>
		{
		public:
			using SourceEntry = typename ReplacementConstructorContainer<K, Hash>::SourceEntry;

			BasePrefabReplacementConstructors(RuntimeStorage* storage, asset2::IO* assetIO) noexcept
				: ReplacementConstructorContainer<K, Hash>(storage), m_pAssetIO(assetIO)
			{
			}

			void SetPrefab(const ecs::Prefab* prefab) noexcept { m_pPrefab = prefab; }
			const ecs::Prefab* GetPrefab() const noexcept { return m_pPrefab; }
			asset2::IO* GetAssetIO() const noexcept { return m_pAssetIO; }

			// "Prefab_{UID}/{key name}".
			std::u16string MakeConstructorName(const K& key) const;
			virtual std::u16string MakeKeyName(const K& key) const = 0;
			virtual sys::Generator<PrefabUnitRecord<K>> EnumPrefabUnits(const ecs::EntityPrefabComponent& component) const = 0;

			// The prefab's unit records (the table must know its prefab: after OnLoad).
			sys::Generator<SourceEntry> EnumSourceEntries() const override;
			std::u16string GetEntryName(const K& key) const override { return MakeConstructorName(key); }

		private:
			asset2::IO* m_pAssetIO;
			const ecs::Prefab* m_pPrefab = nullptr;
		};

		// Keyed by the position of a nested prefab instance in the entity
		// component's composite list ("ChildComposite_{}").
		class PrefabChildReplacementConstructors final : public BasePrefabReplacementConstructors<std::int32_t>
		{
		public:
			using BasePrefabReplacementConstructors::BasePrefabReplacementConstructors;
			std::u16string MakeKeyName(const std::int32_t& key) const override;
			sys::Generator<PrefabUnitRecord<std::int32_t>> EnumPrefabUnits(const ecs::EntityPrefabComponent& component) const override;
		};

		// Keyed by PrefabCompositeIdentity ("Root::Composite_{}", "Child{}::Composite_{}").
		class PrefabCompositeReplacementConstructors final
			: public BasePrefabReplacementConstructors<PrefabCompositeIdentity, CompositeConstructorKeyHash>
		{
		public:
			using BasePrefabReplacementConstructors::BasePrefabReplacementConstructors;
			std::u16string MakeKeyName(const PrefabCompositeIdentity& key) const override;
			sys::Generator<PrefabUnitRecord<PrefabCompositeIdentity>> EnumPrefabUnits(const ecs::EntityPrefabComponent& component) const override;
		};
	}

	class EventPrefabComponent final : public ecs::PrefabComponent<EventPrefabComponent>
	{
	public:
		using DeclarationEntries = ecs::DataDeclaration::Entries;
		using DeclarationView = ecs::DataDeclaration::EntryView;

		EventPrefabComponent(sys::Pointer<Instance> instance, RuntimeStorage* storage, asset2::IO* assetIO);
		EventPrefabComponent(const EventPrefabComponent&) = delete;
		EventPrefabComponent& operator=(const EventPrefabComponent&) = delete;
		~EventPrefabComponent() override;

		void InitEntity(ecs::Entity& entity) override;
		void ApplyEntity(ecs::Entity& entity) const override;
		void OnLoad(ecs::Prefab& prefab) override;
		void OnUnload(ecs::Prefab& prefab) override;
		void UsageChanged(core::ClassUsage usage) override;
		bool IsAbstract() const override;

		// Null after ClearInstance.
		Instance* GetInstance() const noexcept { return m_pInstance.Get(); }
		const RuntimeInstance* GetRuntimeInstance() const noexcept { return m_pRuntime; }
		sys::ArrayView<const RuntimeInstanceVariable* const, std::uint32_t> GetRuntimeExposedVariables() const noexcept;
		void StoreRuntime() noexcept;
		void ClearInstance() noexcept;

		sys::Generator<Variable*> EnumDefaultVariables() const;
		// The spawn variables the data (a template entity's) leaves at their declared default.
		sys::Generator<Variable*> EnumSpawnVariables(const EventData& data) const;
		std::uint8_t CountSpawnVariables(const EventData& data) const;

		// The value the prefab gives the variable, empty when it gives none
		// (the template entity holds the parent prefab's value, or the
		// declared default). Needs the component loaded.
		core::ConstVariableView GetPrefabValue(const Variable& variable) const;

		// Packs the data's values of the default variables; a class without
		// such variables leaves the block as it was.
		void InitDefaults(const EventData& data);
		// Ends the values' lives in place; the buffer stays for the next InitDefaults.
		void ClearDefaults() noexcept;
		const void* GetDefaults() const noexcept { return m_pDefaults.get(); }

		// "CanTick", then one attribute per default variable.
		DeclarationView GetDeclaration() const;

		// Null when the key has no constructor or the prefab's block is not linked.
		const char* GetChildCompositeConstructor(std::uint32_t childIndex) const noexcept;
		const char* GetCompositeConstructor(std::uint32_t childIndex, std::uint32_t compositeUID) const noexcept;

		// The composite table, then the child table. A damaged table fails
		// the read with its file error and is left empty (no frames, no keys).
		void LoadConstructorTables(file::InFileStream& stream);
		void SaveConstructorTables(file::OutFileStream& stream) const;

		impl::PrefabCompositeReplacementConstructors& GetCompositeConstructors() noexcept { return m_compositeConstructors; }
		const impl::PrefabCompositeReplacementConstructors& GetCompositeConstructors() const noexcept { return m_compositeConstructors; }
		impl::PrefabChildReplacementConstructors& GetChildConstructors() noexcept { return m_childConstructors; }
		const impl::PrefabChildReplacementConstructors& GetChildConstructors() const noexcept { return m_childConstructors; }
		const ecs::EntityPrefabComponent* GetEntityComponent() const noexcept { return m_pEntityComponent; }

	private:
		EventData& SetInstance(ecs::Entity& entity) const;

		impl::PrefabCompositeReplacementConstructors m_compositeConstructors;
		impl::PrefabChildReplacementConstructors m_childConstructors;
		sys::Pointer<Instance> m_pInstance;
		const RuntimeInstance* m_pRuntime = nullptr;
		mutable DeclarationEntries m_vDeclaration;
		mutable bool m_declarationDirty = true;
		std::unique_ptr<char[]> m_pDefaults;
		// The block holds constructed values (between InitDefaults and ClearDefaults).
		bool m_defaultsAlive = false;
		const ecs::EntityPrefabComponent* m_pEntityComponent = nullptr;
		RuntimeStorage* m_pStorage;
	};

	class EventPrefabComponentIO final : public ecs::PrefabComponentIO<EventPrefabComponent>
	{
	public:
		EventPrefabComponentIO(IO& scriptIO, RuntimeStorage& storage, asset2::IO* assetIO) noexcept
			: m_pScriptIO(&scriptIO), m_pStorage(&storage), m_pAssetIO(assetIO)
		{
		}

		// The registry keeps the reader for the process; each engine's script package hands it its own objects.
		void SetSources(IO& scriptIO, RuntimeStorage& storage, asset2::IO* assetIO) noexcept
		{
			m_pScriptIO = &scriptIO;
			m_pStorage = &storage;
			m_pAssetIO = assetIO;
		}

	private:
		void OnPreLoadYAML(EventPrefabComponent& component, yaml::InDoc&& doc, const yaml::MapNode& node) override;
		// The class, then the constructor tables.
		void OnPreLoadBinary(EventPrefabComponent& component, file::InFileStream& stream) override;
		sys::Pointer<EventPrefabComponent> OnCreateDefault(const ecs::Prefab& prefab) const override;
		void OnSaveYAML(yaml::MapNode& node, const EventPrefabComponent& component, const ecs::Prefab* parent) const override;
		void OnSaveBinary(file::OutFileStream&, const EventPrefabComponent&, const ecs::Prefab*) const override {}
		void OnPreSaveBinary(file::OutFileStream& stream, const EventPrefabComponent& component, const ecs::Prefab* parent) const override;
		void OnUnload(EventPrefabComponent& component) override { component.ClearInstance(); }

		IO* m_pScriptIO;
		RuntimeStorage* m_pStorage;
		asset2::IO* m_pAssetIO;
	};

	// The prefabs of the asset block (in the context's asset storage) build,
	// or clear, their defaults blocks from their template entities.
	void initPrefabDefaults(const core::BaseContext& context, sys::WStringView block);
	void clearPrefabDefaults(const core::BaseContext& context, sys::WStringView block);
	// Every prefab of the storage that has a script component keeps its class's
	// compiled form; run whenever the script registry has made its runtime data.
	void storePrefabRuntimes(asset2::Storage* storage) noexcept;
}
