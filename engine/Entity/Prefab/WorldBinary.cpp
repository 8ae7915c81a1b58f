#include "engine/Entity/Prefab/WorldBinary.h"

#include "engine/Core/Object.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "engine/Entity/Data/ComponentDeclaration.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/CompositeData.h"
#include "engine/Entity/Data/CompositeDeclaration.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Data/DataDeclaration.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Log.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityLogContext.h"
#include "engine/Entity/Runtime/EntityState.h"
#include "engine/Entity/Runtime/EntityString.h"
#include "engine/Entity/Runtime/ParentData.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Entity/Runtime/SceneExtention.h"
#include "engine/Entity/Runtime/World.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <unordered_set>
#include <vector>

namespace vl::ecs::impl
{
	namespace
	{
		const ParentData& binaryParentOf(const Entity& entity)
		{
			return entity.GetPool().GetData<ParentData>(entity);
		}

		ParentData& binaryParentOf(Entity& entity)
		{
			return entity.GetPool().GetData<ParentData>(entity);
		}

		std::uint8_t compositesDataType() noexcept
		{
			return DataRegistry::GetDataID(u"Composites");
		}

		const CompositeData* binaryCompositesOf(const Entity* entity)
		{
			const std::uint8_t type = compositesDataType();
			if (!entity || type == BaseData::INVALID_TYPE)
				return nullptr;
			return &static_cast<const CompositeData&>(entity->GetData(type));
		}

		// Counts are one byte, written as 0 and patched once their entries
		// are written; the answer is where the byte itself lies.
		std::uint64_t writeCountPlaceholder(file::OutFileStream& stream)
		{
			const std::uint64_t position = stream.GetPosition() + (stream.IsDebug() ? sizeof(std::uint32_t) : 0);
			stream.WriteByte(0);
			return position;
		}

		void patchCount(file::OutFileStream& stream, std::uint64_t position, unsigned int count)
		{
			if (count > 0xFF)
				throw VLRuntimeError(sys::format("Cannot write {} entries behind a one-byte count.", count));
			stream.WriteAt(position, static_cast<std::uint8_t>(count));
		}

		// Writes (index, value) for every entry whose value differs from the
		// reference object's (or the default without one).
		template <class Entries, class Object>
		void writeAttributeDifferences(file::OutFileStream& stream, const Entries& entries, const Object& object, const Object* reference,
			std::uint8_t compared)
		{
			const std::uint64_t countPosition = writeCountPlaceholder(stream);
			unsigned int count = 0;
			for (std::uint8_t k = 0; k < entries.Size(); ++k)
			{
				const bool same = reference && k < compared ? entries[k].AreEqual(object, *reference) : entries[k].IsDefault(object);
				if (same)
					continue;
				stream.WriteByte(k);
				core::VariableBinaryIO::ToFileBinary(entries[k].GetValue(object).ToView(), stream, true);
				++count;
			}
			patchCount(stream, countPosition, count);
		}

		template <class Entries, class Object>
		void readAttributeValues(file::InFileStream& stream, const Entries& entries, Object& object, sys::WStringView owner)
		{
			const std::uint8_t count = stream.ReadByte();
			for (std::uint8_t i = 0; i < count; ++i)
			{
				const std::uint8_t index = stream.ReadByte();
				if (index >= entries.Size())
					throw file::FileException(sys::format("Built entity record names attribute {} of '{}', which has {} attributes.", index,
						owner, entries.Size()));
				entries[index].SetValue(object, core::VariableBinaryIO::FromFileBinary(entries[index].GetTypeId(), stream).ToView());
			}
		}

		bool compositesEqual(const BaseComposite& composite, const BaseComposite& other)
		{
			if (composite.IsSelfEnabled() != other.IsSelfEnabled())
				return false;
			for (const auto& entry : composite.GetDeclaration().GetEntries())
				if (!entry.AreEqual(composite, other))
					return false;
			return true;
		}

		// The prefab's template composite entities in creation order: each
		// pair followed by the template entities of its own prefab.
		void flattenTemplates(const Prefab* prefab, std::vector<const Entity*>& templates)
		{
			const EntityPrefabComponent* component = getEntityPrefabComponent(prefab);
			if (!component)
				return;
			for (const auto& [composite, parent] : component->GetComposites())
			{
				const Entity* entity = composite.Get();
				templates.push_back(entity);
				if (entity)
					flattenTemplates(entity->GetPrefab(), templates);
			}
		}

		std::vector<const Entity*> compositesOf(const Entity& entity)
		{
			std::vector<const Entity*> composites;
			for (const EntityHandle& handle : binaryParentOf(entity).GetAllComposites())
				composites.push_back(handle.Get());
			return composites;
		}

		[[noreturn]] void throwBuildError(const SceneExtention* extension, const Entity& entity, const std::string& message)
		{
			sys::LogContext context;
			if (extension)
				if (const EntityReference* reference = extension->GetReferenceSafe(entity.GetUID()))
					context = sys::LogContext(new EntityLogContext(*reference));
			Log::Error(context, "{}", message);
			throw VLBuildError(message);
		}

		void saveRecordOrFail(const SceneExtention* extension, const Entity& entity, file::OutFileStream& stream, const Entity* templateEntity)
		{
			try
			{
				saveEntityBinary(entity, stream, templateEntity);
			}
			catch (const VLBuildError&)
			{
				throw;
			}
			catch (const std::exception& error)
			{
				throwBuildError(extension, entity,
					sys::format("Error while trying to build world-entity '{}':\n{}", entityToString(entity), error.what()));
			}
		}

		// Enough bytes left for `count` entries of at least `size` bytes:
		// a damaged count must not make the reader reserve or loop for
		// entries that cannot be there.
		void checkCount(const file::InFileStream& stream, std::uint64_t count, std::uint64_t size, const char* what)
		{
			const std::uint64_t left = stream.GetSize() - stream.GetPosition();
			if (count > left / size)
				throw file::FileException(sys::format("Built scene world states {} {}, more than its data can hold.", count, what));
		}

		// Room for that many 32-bit scalars (with their debug sizes).
		void requireScalars(const file::InFileStream& stream, unsigned int count, const char* what)
		{
			const std::uint64_t size = stream.IsDebug() ? 2 * sizeof(std::uint32_t) : sizeof(std::uint32_t);
			if (stream.GetSize() - stream.GetPosition() < count * size)
				throw file::FileException(sys::format("Built scene world ends before its {}.", what));
		}
	}

	void writePrefabBinary(file::OutFileStream& stream, const Prefab* prefab)
	{
		const core::Object object =
			prefab ? asset2::makeObject(*prefab) : core::Object(core::SpecificType(Prefab::GetStaticType(), core::NO_SUB_TYPE));
		core::VariableBinaryIO::ToFileBinary(core::Variable::FromObject(object).ToView(), stream, true);
	}

	Prefab* readPrefabBinary(file::InFileStream& stream)
	{
		const core::Variable value = core::VariableBinaryIO::FromFileBinary(core::TypeId(core::VariableType::Object, Prefab::GetStaticType()), stream);
		if (value.GetType() != core::VariableType::Object)
			return nullptr;
		return static_cast<Prefab*>(static_cast<asset2::BaseAsset*>(value.ToView().ToObject().GetObjectPtr()));
	}

	void saveEntityBinary(const Entity& entity, file::OutFileStream& stream, const Entity* templateEntity)
	{
		stream.WriteBool(entity.IsActiveSelf());
		stream.WriteByte(static_cast<std::uint8_t>(entity.GetSerialization()));

		for (const DataDeclaration* declaration : DataRegistry::GetRegisteredData())
		{
			const std::uint8_t type = declaration->GetID();
			const BaseData& data = entity.GetData(type);
			const DataDeclaration::EntryView entries = declaration->GetEntries(entity);
			// Only the entries both resolve are compared with the template.
			const BaseData* reference = templateEntity ? &templateEntity->GetData(type) : nullptr;
			const std::uint8_t compared = reference ? reference->GetDeclaration().GetEntries(*templateEntity).Size() : 0;
			writeAttributeDifferences(stream, entries, data, reference, compared);
		}

		std::uint64_t countPosition = writeCountPlaceholder(stream);
		unsigned int count = 0;
		for (const BaseComponent& component : entity.GetComponents())
		{
			const std::uint8_t type = component.GetDynamicType();
			const ComponentDeclaration& declaration = component.GetDeclaration();
			const BaseComponent* reference = templateEntity ? templateEntity->GetComponent(type) : nullptr;
			if (reference && entity.IsComponentActive(type) == templateEntity->IsComponentActive(type) && declaration.AreEqual(component, *reference))
				continue;
			stream.WriteWideStringView(declaration.GetName());
			stream.WriteBool(reference == nullptr);
			stream.WriteBool(entity.IsComponentActive(type));
			writeAttributeDifferences(stream, declaration.GetEntries(), component, reference, declaration.GetEntries().Size());
			++count;
		}
		patchCount(stream, countPosition, count);

		countPosition = writeCountPlaceholder(stream);
		count = 0;
		if (templateEntity)
			for (const BaseComponent& component : templateEntity->GetComponents())
				if (!entity.HasComponent(component.GetDynamicType()))
				{
					stream.WriteWideStringView(component.GetDeclaration().GetName());
					++count;
				}
		patchCount(stream, countPosition, count);

		const CompositeData* composites = binaryCompositesOf(&entity);
		const CompositeData* referenceComposites = binaryCompositesOf(templateEntity);
		countPosition = writeCountPlaceholder(stream);
		count = 0;
		if (composites)
			for (const auto& [uid, composite] : composites->GetComposites())
			{
				const BaseComposite* reference = referenceComposites ? referenceComposites->GetComposite(uid) : nullptr;
				if (reference && compositesEqual(*composite, *reference))
					continue;
				stream.WriteUInt(uid);
				stream.WriteBool(reference == nullptr);
				const CompositeDeclaration& declaration = composite->GetDeclaration();
				if (!reference)
					stream.WriteWideStringView(declaration.GetName());
				stream.WriteBool(composite->IsSelfEnabled());
				writeAttributeDifferences(stream, declaration.GetEntries(), *composite, reference, declaration.GetEntries().Size());
				++count;
			}
		patchCount(stream, countPosition, count);

		countPosition = writeCountPlaceholder(stream);
		count = 0;
		if (referenceComposites)
			for (const auto& [uid, composite] : referenceComposites->GetComposites())
				if (!composites || !composites->HasComposite(uid))
				{
					stream.WriteUInt(uid);
					++count;
				}
		patchCount(stream, countPosition, count);
	}

	void loadEntityBinary(Entity& entity, file::InFileStream& stream)
	{
		// Past its end a stream reads zeros: a record cut short would read
		// as an unchanged entity instead of failing.
		const std::uint64_t byteSize = stream.IsDebug() ? 5 : 1;
		if (stream.GetSize() - stream.GetPosition() < byteSize * (6 + DataRegistry::GetNumData()))
			throw file::FileException(sys::format("Built entity record of '{}' ({}) is cut short.", entity.GetName(), entity.GetUID()));
		entity.SetActive(stream.ReadBool());
		const std::uint8_t serialization = stream.ReadByte();
		if (serialization > static_cast<std::uint8_t>(Serialization::Global))
			throw file::FileException(sys::format("Built entity record of '{}' holds the unknown serialization {}.", entity.GetName(), serialization));
		entity.SetSerialization(static_cast<Serialization>(serialization));

		for (const DataDeclaration* declaration : DataRegistry::GetRegisteredData())
			readAttributeValues(stream, declaration->GetEntries(entity), entity.GetData(declaration->GetID()), declaration->GetName());

		std::uint8_t count = stream.ReadByte();
		for (std::uint8_t i = 0; i < count; ++i)
		{
			const sys::WStringView name = stream.ReadWideStringView();
			const bool isNew = stream.ReadBool();
			const bool active = stream.ReadBool();
			const std::uint8_t type = ComponentRegistry::GetComponentId(name);
			if (type == BaseComponent::INVALID_TYPE)
				throw file::FileException(sys::format("Built entity record of '{}' names the unknown component '{}'.", entity.GetName(), name));
			BaseComponent* component = entity.GetComponent(type);
			if (isNew)
			{
				if (!component)
					component = &entity.AttachComponent(type);
				for (const auto& entry : component->GetDeclaration().GetEntries())
					entry.SetDefault(*component);
			}
			else if (!component)
				throw file::FileException(
					sys::format("Built entity record of '{}' changes the component '{}', which the entity lacks.", entity.GetName(), name));
			entity.SetComponentActive(type, active);
			readAttributeValues(stream, component->GetDeclaration().GetEntries(), *component, name);
		}

		count = stream.ReadByte();
		for (std::uint8_t i = 0; i < count; ++i)
		{
			const sys::WStringView name = stream.ReadWideStringView();
			const std::uint8_t type = ComponentRegistry::GetComponentId(name);
			if (type == BaseComponent::INVALID_TYPE)
				throw file::FileException(sys::format("Built entity record of '{}' names the unknown component '{}'.", entity.GetName(), name));
			entity.DetachComponent(type);
		}

		const std::uint8_t compositeType = compositesDataType();
		CompositeData* composites =
			compositeType == BaseData::INVALID_TYPE ? nullptr : &static_cast<CompositeData&>(entity.GetData(compositeType));
		count = stream.ReadByte();
		if (count > 0 && !composites)
			throw file::FileException(sys::format("Built entity record of '{}' holds composites, but no composite data exists.", entity.GetName()));
		for (std::uint8_t j = 0; j < count; ++j)
		{
			const std::uint32_t uid = stream.ReadUInt();
			const bool isNew = stream.ReadBool();
			BaseComposite* composite = nullptr;
			if (isNew)
			{
				const sys::WStringView name = stream.ReadWideStringView();
				CompositeRegistry* const* registry = getCompositeRegistry();
				sys::SharedPtr<BaseComposite> created = registry && *registry ? (*registry)->CreateComposite(name) : nullptr;
				if (!created)
					throw file::FileException(
						sys::format("Built entity record of '{}' names the unknown composite '{}'.", entity.GetName(), name));
				if (composites->HasComposite(uid))
					throw file::FileException(sys::format("Built entity record of '{}' adds composite {} twice.", entity.GetName(), uid));
				created->SetUID(uid);
				const std::uint8_t position = std::min<std::uint8_t>(j, composites->GetComposites().Size());
				composite = &composites->AddCompositeAt(std::move(created), position);
				for (const auto& entry : composite->GetDeclaration().GetEntries())
					entry.SetDefault(*composite);
			}
			else
			{
				composite = composites->GetComposite(uid);
				if (!composite)
					throw file::FileException(
						sys::format("Built entity record of '{}' changes composite {}, which the entity lacks.", entity.GetName(), uid));
				composites->SetCompositeOrder(uid, std::min<std::uint8_t>(j, composites->GetComposites().Size() - 1));
			}
			composite->SetEnabled(stream.ReadBool());
			readAttributeValues(stream, composite->GetDeclaration().GetEntries(), *composite, composite->GetDeclaration().GetName());
		}

		count = stream.ReadByte();
		for (std::uint8_t i = 0; i < count; ++i)
		{
			const std::uint32_t uid = stream.ReadUInt();
			if (composites)
				composites->RemoveComposite(uid);
		}
	}

	void saveWorldBinary(file::OutFileStream& stream, const EntityState& state, const SceneExtention* extension)
	{
		stream.WriteUInt(state.GetUID());
		stream.WriteUInt(state.GetEntities().Size());

		std::vector<const Entity*> topLevel;
		std::unordered_set<int> written;
		for (const Entity& entity : state.GetEntities())
		{
			if (binaryParentOf(entity).IsComposite())
				continue;
			switch (checkEntityExclusion(entity))
			{
			case BuildExclusionState::Excluded:
				continue;
			case BuildExclusionState::Error:
			{
				const std::string message = sys::format(
					"Entity '{}' is being included in build, while prefab is excluded. Eigther include prefab, or set RemoveInstancesIfExcluded to remove all of those entities from final build.",
					entityToString(entity));
				Log::Error(nullptr, "{}", message);
				throw VLBuildError(message);
			}
			default:
				break;
			}
			topLevel.push_back(&entity);
			written.insert(entity.GetUID());
		}

		// An instance whose composite entities no longer match its prefab's
		// templates could not be made again from the prefab.
		std::vector<std::vector<const Entity*>> composites(topLevel.size());
		std::vector<std::vector<const Entity*>> templates(topLevel.size());
		for (std::size_t i = 0; i < topLevel.size(); ++i)
		{
			const Prefab* prefab = topLevel[i]->GetPrefab();
			if (!prefab)
				continue;
			composites[i] = compositesOf(*topLevel[i]);
			flattenTemplates(prefab, templates[i]);
			if (composites[i].size() != templates[i].size())
				throwBuildError(extension, *topLevel[i],
					sys::format("Error while trying to build world-entity '{}':\nit has {} composite entities, its prefab '{}' makes {}.",
						entityToString(*topLevel[i]), composites[i].size(), prefab->GetName(), templates[i].size()));
			for (const Entity* composite : composites[i])
				written.insert(composite->GetUID());
		}

		stream.WriteUInt(static_cast<std::uint32_t>(topLevel.size()));
		for (std::size_t i = 0; i < topLevel.size(); ++i)
		{
			const Entity& entity = *topLevel[i];
			stream.WriteWideStringView(entity.GetName());
			stream.WriteInt(entity.GetUID());
			writePrefabBinary(stream, entity.GetPrefab());
			if (entity.GetPrefab())
			{
				std::vector<int> uids;
				for (const Entity* composite : composites[i])
					uids.push_back(composite->GetUID());
				stream.WriteArraySequence<int>(uids);
			}
		}

		for (std::size_t i = 0; i < topLevel.size(); ++i)
		{
			const Entity& entity = *topLevel[i];
			stream.WriteCustomValueCheck(static_cast<std::uint32_t>(entity.GetUID()));
			saveRecordOrFail(extension, entity, stream, getEntityFromPrefab(entity.GetPrefab()));
			for (std::size_t n = 0; n < composites[i].size(); ++n)
			{
				stream.WriteCustomValueCheck(static_cast<std::uint32_t>(composites[i][n]->GetUID()));
				saveRecordOrFail(extension, *composites[i][n], stream, templates[i][n]);
			}
			stream.WriteCustomValueCheck(static_cast<std::uint32_t>(templates[i].size()));
			// Children left out of the build are not named.
			std::vector<int> children;
			for (const EntityHandle& child : binaryParentOf(entity).GetChildren())
				if (written.contains(child.GetUID()))
					children.push_back(child.GetUID());
			stream.WriteUInt(static_cast<std::uint32_t>(children.size()));
			for (const int child : children)
				stream.WriteInt(child);
		}
	}

	void loadWorldBinary(file::InFileStream& stream, EntityState& state, sys::FunctionRef<void(Entity&)> onEntity)
	{
		requireScalars(stream, 3, "counts");
		state.SetUID(stream.ReadUInt());
		const std::uint32_t entityCount = stream.ReadUInt();
		checkCount(stream, entityCount, 1, "entities");
		state.ReserveAdd(entityCount);
		const std::uint32_t topLevelCount = stream.ReadUInt();
		checkCount(stream, topLevelCount, 1, "top-level entities");

		for (std::uint32_t i = 0; i < topLevelCount; ++i)
		{
			const sys::WStringView name = stream.ReadWideStringView();
			const int uid = stream.ReadInt();
			Prefab* prefab = readPrefabBinary(stream);
			if (state.GetEntityByUID(uid))
				throw file::FileException(sys::format("Built scene world holds entity UID {} twice.", uid));
			if (prefab && !prefab->IsLoaded())
				throw file::FileException(sys::format("Prefab '{}' of built entity '{}' ({}) is missing.", prefab->GetUIDString(), name, uid));
			Entity& entity = state.AppendEntityDirect(name, uid);
			const EntityHandle handle = state.GetHandle(entity);
			if (prefab)
			{
				prefab->Init(entity);
				entity.SetPrefab(prefab);
			}
			binaryParentOf(entity).SetSelf(handle);
			if (!prefab)
				continue;
			const sys::ArrayView<const int, std::uint32_t> uids = stream.ReadArrayView<int, std::uint32_t>();
			for (std::uint32_t k = 0; k < uids.Size(); ++k)
			{
				int compositeUid;
				std::memcpy(&compositeUid, uids.Data() + k, sizeof(int));
				if (state.GetEntityByUID(compositeUid))
					throw file::FileException(sys::format("Built scene world holds entity UID {} twice.", compositeUid));
			}
			PrefabEntityCreateDirectParams params{&state, uids};
			prefab->OnCreateDirect(*handle.Get(), params);
			if (!params.uids.IsEmpty())
				throw file::FileException(sys::format("Built entity '{}' ({}) reserves {} more UIDs than its prefab '{}' makes composite entities.",
					name, uid, params.uids.Size(), prefab->GetName()));
		}

		// Records are read in store order, which the top-level entities
		// were appended in; attaching children moves no record.
		const std::uint32_t total = state.GetEntities().Size();
		for (std::uint32_t i = 0; i < total; ++i)
		{
			Entity& entity = state.GetEntities()[i];
			if (onEntity)
				onEntity(entity);
			ParentData& record = binaryParentOf(entity);
			if (record.IsComposite())
				continue;
			stream.ReadCustomValueCheck(static_cast<std::uint32_t>(entity.GetUID()));
			loadEntityBinary(entity, stream);
			std::uint32_t compositeCount = 0;
			for (const EntityHandle& handle : record.GetAllComposites())
			{
				Entity* composite = handle.Get();
				if (!composite)
					continue;
				stream.ReadCustomValueCheck(static_cast<std::uint32_t>(composite->GetUID()));
				loadEntityBinary(*composite, stream);
				++compositeCount;
			}
			stream.ReadCustomValueCheck(compositeCount);
			requireScalars(stream, 1, "count of children");
			const std::uint32_t childCount = stream.ReadUInt();
			checkCount(stream, childCount, sizeof(std::int32_t), "children");
			record.ReserveChildren(childCount);
			for (std::uint32_t c = 0; c < childCount; ++c)
			{
				const int childUid = stream.ReadInt();
				const EntityHandle child = state.GetEntityHandle(childUid);
				if (!child.IsValid())
					throw file::FileException(sys::format("Built entity '{}' ({}) names child {}, which is no entity of the world.",
						entity.GetName(), entity.GetUID(), childUid));
				if (!binaryParentOf(entity).AddChild(child))
					throw file::FileException(sys::format("Cannot make entity {} a child of entity {}: it would make a cycle.", childUid,
						entity.GetUID()));
			}
		}
	}
}
