#include "engine/Event/Model/EventAsset.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Event/Bytecode/CountedObjectEntry.h"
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
			ObjectBytecodeRegistry::Entry entry = makeCountedObjectEntry<EventAsset>(EventAsset::GetStaticDeclaration().GetName());
			registerEventAssetArrayFunctions(sys::narrowString(entry.m_name));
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
