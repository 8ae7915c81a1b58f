#include "engine/Event/Model/EventAsset.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Event/Bytecode/BaseArrayEntries.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	Instance& BaseInstanceAssetComposite::SetupInstance(asset2::BaseAsset& asset, std::uint8_t ownerType)
	{
		sys::Pointer<Instance> instance = Instance::Create(asset, core::SpecificType(ownerType, asset.GetSubType()));
		m_pInstance = std::move(instance);
		return *m_pInstance;
	}

	EventAsset::~EventAsset()
	{
		m_pBase.Clear();
		UnloadInstance();
	}

	asset2::AssetDeclaration EventAsset::GenerateDeclaration()
	{
		using Inner = core::AttributeValueFunctions<core::impl::AttributePointerFunctions<EventAsset, sys::SharedPtr<EventAsset>>>;
		asset2::AssetDeclaration::Entries attributes;
		attributes.EmplaceBack(u"Base",
			asset2::AttributeDeclaration::AttributeTypeParam{core::BaseAttributeEntry::TypeParam(core::TypeId(core::VariableType::Object, GetStaticType())),
				sys::makePointer<core::AttributePolymorphicFunctions<asset2::BaseAsset, Inner>>(Inner(&EventAsset::m_pBase))},
			std::uint8_t(1));
		return asset2::AssetDeclaration(u"Event", std::move(attributes), false, false);
	}

	namespace
	{
		void retainEventAsset(void* asset) { sys::RefCounter<EventAsset>::AddRef(static_cast<EventAsset*>(asset)); }
		void releaseEventAsset(void* asset)
		{
			if (asset)
				sys::RefCounter<EventAsset>::Release(static_cast<EventAsset*>(asset));
		}

		core::TypeId eventAssetArrayType() noexcept { return core::TypeId(core::VariableType::Object, EventAsset::GetStaticType(), true); }

		// The two array functions of the type's array record: an array value
		// ends its life, and one array value is assigned another.
		void destroyEventAssetArray(void* array) noexcept { core::impl::destroyValue(eventAssetArrayType(), array); }
		void assignEventAssetArray(void* target, const void* source) { core::impl::copyValue(eventAssetArrayType(), target, source); }
	}

	void registerEventAssetScriptType()
	{
		static const bool registered = []
		{
			const std::uint8_t type = EventAsset::GetStaticType();
			// Script code names object types (instructions look their functions up by the
			// name, saved code stores it): without the asset registry the kind is named here.
			if (core::TypeRegistry<core::Object>::GetName(type).IsEmpty())
				core::ObjectRegistry::RegisterType<EventAsset>(EventAsset::GetStaticDeclaration().GetName(), true);
			else if (!core::ObjectHelper<EventAsset>::IsRegistered())
				core::ObjectHelper<EventAsset>::Register();
			ObjectBytecodeRegistry::Entry entry;
			entry.m_name = EventAsset::GetStaticDeclaration().GetName();
			registerEventAssetArrayFunctions(sys::narrowString(entry.m_name));
			entry.m_refCountable = 1;
			entry.m_retain = &retainEventAsset;
			entry.m_release = &releaseEventAsset;
			entry.m_releaseVariable = [](void* variable) { releaseEventAsset(*static_cast<void**>(variable)); };
			entry.m_releaseChecked = &releaseEventAsset;
			// The new reference is taken before the old one goes: both may be the same asset.
			entry.m_assign = [](void** destination, void* asset)
			{
				if (asset)
					retainEventAsset(asset);
				void* old = *destination;
				*destination = asset;
				releaseEventAsset(old);
			};
			entry.m_initCopy = [](void** destination, void* asset)
			{
				if (asset)
					retainEventAsset(asset);
				*destination = asset;
			};
			entry.m_copyVariable = [](void** destination, void* const* source)
			{
				if (destination == source)
					return;
				if (*source)
					retainEventAsset(*source);
				void* old = *destination;
				*destination = *source;
				releaseEventAsset(old);
			};
			entry.m_arrayOperations = registerObjectArrayOperations(type, sys::narrowString(entry.m_name));
			entry.m_arrayOperations.destroyArray = &destroyEventAssetArray;
			entry.m_arrayOperations.setArray = &assignEventAssetArray;
			ObjectBytecodeRegistry::Register(type, entry);
			return true;
		}();
		(void)registered;
	}

	void EventAssetIO::OnPreLoad(EventAsset& asset) const
	{
		// The class set up before goes, and its pending load with it.
		DropInstance(asset);
		asset.SetupInstance(asset);
	}

	void EventAssetIO::OnLoad(EventAsset& asset, sys::StringView data) const
	{
		try
		{
			m_io.LoadData(asset.GetInstance(), data);
		}
		catch (...)
		{
			DropInstance(asset);
			throw;
		}
	}

	void EventAssetIO::OnLoadBinary(EventAsset& asset, file::InFileStream& stream) const
	{
		try
		{
			m_io.LoadDataBinary(asset.GetInstance(), stream);
		}
		catch (...)
		{
			DropInstance(asset);
			throw;
		}
	}

	void EventAssetIO::OnUnload(EventAsset& asset) const { DropInstance(asset); }

	std::string EventAssetIO::OnSave(const EventAsset& asset) const
	{
		const Instance* instance = asset.TryGetInstance();
		return instance ? m_io.SaveData(*instance) : std::string();
	}

	void EventAssetIO::OnSaveBinary(const EventAsset& asset, file::OutFileStream& stream) const
	{
		const Instance* instance = asset.TryGetInstance();
		if (!instance)
			throw VLBuildError(sys::format("Event asset '{}' holds no script class to build.", sys::toUtf8(asset.GetPath())));
		m_io.SaveDataBinary(stream, *instance);
	}

	void EventAssetIO::DropInstance(EventAsset& asset) const noexcept
	{
		if (const Instance* instance = asset.TryGetInstance())
			m_io.DropPendingLoad(*instance);
		asset.UnloadInstance();
	}
}
