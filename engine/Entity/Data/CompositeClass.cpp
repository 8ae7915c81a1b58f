#include "engine/Entity/Data/CompositeClass.h"

#include "engine/Asset2/Storage.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/Object.h"
#include "engine/Core/Variable.h"
#include "engine/Entity/Data/CompositeReference.h"
#include "engine/Entity/Data/CompositeRegistry.h"
#include "engine/Entity/Data/EventComposite.h"
#include "engine/Entity/Log.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Instance.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::ecs
{
	namespace
	{
		using ClassAttributeParam = asset2::AttributeDeclaration::AttributeTypeParam;

		template <class Inner>
		ClassAttributeParam classAttribute(core::BaseAttributeEntry::TypeParam type, Inner inner)
		{
			return {std::move(type), sys::makePointer<core::AttributePolymorphicFunctions<asset2::BaseAsset, core::AttributeValueFunctions<Inner>>>(
										 core::AttributeValueFunctions<Inner>(std::move(inner)))};
		}

		std::uint8_t compositeClassType() noexcept { return core::ObjectHelper<CompositeClass>::GetStaticType(); }
		std::uint8_t compositeReferenceType() noexcept { return core::ObjectHelper<CompositeReference>::GetStaticType(); }
	}

	CompositeClass::CompositeClass() noexcept = default;

	// The base share goes before the class, as the class may still name the base's class.
	CompositeClass::~CompositeClass()
	{
		if (m_pBase)
			m_pBase->m_onInitialized -= core::bind<&CompositeClass::OnInitializeBase>(this);
		m_pBase.Clear();
		UnloadInstance();
	}

	asset2::AssetDeclaration CompositeClass::GenerateDeclaration()
	{
		asset2::AssetDeclaration::Entries attributes;
		// Writes go through the setter, which takes the base's share and binds it.
		using BaseFunctions = core::impl::AttributeAccessorFunctions<CompositeClass, sys::SharedPtr<CompositeClass>,
			sys::SharedPtr<CompositeClass> (CompositeClass::*)() const, void (CompositeClass::*)(sys::SharedPtr<CompositeClass>)>;
		attributes.EmplaceBack(u"Base",
			classAttribute(core::TypeId(core::VariableType::Object, GetStaticType()),
				BaseFunctions(&CompositeClass::GetBaseShared, &CompositeClass::SetBase)),
			std::uint8_t(1));
		attributes.EmplaceBack(u"Usage",
			classAttribute(core::Variable::FromValue(core::ClassUsage::Default),
				core::impl::AttributePointerDirtyFunctions<CompositeClass, core::ClassUsage>(&CompositeClass::m_usage, &CompositeClass::OnUsageChanged)),
			std::uint8_t(0));
		return asset2::AssetDeclaration(u"CompositeClass", std::move(attributes), false, false);
	}

	std::uint8_t CompositeClass::GetOwnerType() noexcept { return compositeReferenceType(); }

	void CompositeClass::SetBase(sys::SharedPtr<CompositeClass> base)
	{
		if (m_pBase)
			m_pBase->m_onInitialized -= core::bind<&CompositeClass::OnInitializeBase>(this);
		m_pBase = std::move(base);
		OnBaseChanged();
	}

	void CompositeClass::SetUsage(core::ClassUsage usage)
	{
		m_usage = usage;
		OnUsageChanged();
	}

	core::ClassUsage CompositeClass::GetActiveUsage() const
	{
		if (m_usage == core::ClassUsage::Final)
			return core::ClassUsage::Final;
		return IsAbstract() ? core::ClassUsage::Abstract : core::ClassUsage::Default;
	}

	bool CompositeClass::IsAbstract() const
	{
		const event::Instance* instance = TryGetInstance();
		return m_usage == core::ClassUsage::Abstract || (instance && instance->IsAbstract());
	}

	const CompositeDeclaration& CompositeClass::GetCompositeDeclaration()
	{
		if (!m_pDeclaration)
		{
			if (event::Instance* instance = TryGetInstance())
				instance->SetReflectionHook({this, &CompositeClass::MarkDeclarationDirty});
			m_pDeclaration = sys::makePointer<EventCompositeDeclaration>(*this);
		}
		return *m_pDeclaration;
	}

	void CompositeClass::MarkDeclarationDirty(void* compositeClass)
	{
		if (EventCompositeDeclaration* declaration = static_cast<CompositeClass*>(compositeClass)->m_pDeclaration.Get())
			declaration->MarkDirty();
	}

	sys::SharedPtr<EventComposite> CompositeClass::CreateComposite() const
	{
		return sys::SharedPtr<EventComposite>(new EventComposite(GetInstance(), *m_pDeclaration));
	}

	void CompositeClass::StoreRuntime()
	{
		const event::Instance* instance = TryGetInstance();
		m_pRuntime = instance ? instance->TryGetRuntime() : nullptr;
	}

	void CompositeClass::Initialize()
	{
		m_pDeclaration = nullptr;
		SetupInstance(*this);
		// The new class takes the base that is set, when it exists already.
		OnBaseChanged();
		m_onInitialized.EmitSafe();
	}

	void CompositeClass::Unload()
	{
		UnloadInstance();
		if (m_pDeclaration)
			m_pDeclaration->ClearEntries();
	}

	void CompositeClass::OnBaseChanged()
	{
		if (!m_pBase)
		{
			SetInstanceBase(nullptr);
			return;
		}
		// Binding such a base would never end: the class keeps none.
		for (const CompositeClass* ancestor = m_pBase.Get(); ancestor; ancestor = ancestor->GetBase())
			if (ancestor == this)
			{
				Log::Error(nullptr, "Composite class '{}' cannot have '{}' as its base: the base derives from it.", sys::toUtf8(GetName()),
					sys::toUtf8(m_pBase->GetName()));
				m_pBase.Clear();
				SetInstanceBase(nullptr);
				return;
			}
		if (event::Instance* baseInstance = m_pBase->TryGetInstance())
		{
			SetInstanceBase(baseInstance);
			return;
		}
		const core::Action<> bound = core::bind<&CompositeClass::OnInitializeBase>(this);
		if (!m_pBase->m_onInitialized.IsConnected(bound))
			m_pBase->m_onInitialized += bound;
		SetInstanceBase(nullptr);
	}

	void CompositeClass::OnInitializeBase()
	{
		if (!m_pBase)
			return;
		SetInstanceBase(m_pBase->TryGetInstance());
		m_pBase->m_onInitialized -= core::bind<&CompositeClass::OnInitializeBase>(this);
	}

	void CompositeClass::OnUsageChanged()
	{
		if (event::Instance* instance = TryGetInstance())
			instance->SetUsage(m_usage);
	}

	// ---- asset IO ----

	CompositeClassAssetIO::CompositeClassAssetIO(CompositeRegistry& registry, event::IO& io) : m_registry(registry), m_io(io)
	{
		// Composite references get sub-types per class.
		core::ObjectRegistry::RegisterType<CompositeReference>({}, true);
	}

	std::uint16_t CompositeClassAssetIO::RegisterSubTypes(const CompositeClass& compositeClass)
	{
		const std::u16string key = compositeClass.GetUIDString();
		const std::uint16_t existing = core::ObjectRegistry::GetSubTypeId(compositeClassType(), key);
		if (existing != core::NO_SUB_TYPE)
			return existing;
		std::u16string parent;
		if (const CompositeClass* base = compositeClass.GetBase())
		{
			RegisterSubTypes(*base);
			parent = base->GetUIDString();
		}
		const core::ClassUsage usage = compositeClass.GetActiveUsage();
		const std::uint16_t id = core::ObjectRegistry::RegisterSubType(compositeClassType(), key, parent, usage, compositeClass.GetName());
		core::ObjectRegistry::RegisterSubType(compositeReferenceType(), key, parent, usage, compositeClass.GetName());
		return id;
	}

	void CompositeClassAssetIO::UnregisterSubTypes(const CompositeClass& compositeClass)
	{
		const std::u16string key = compositeClass.GetUIDString();
		core::ObjectRegistry::UnregisterSubType(compositeClassType(), key);
		core::ObjectRegistry::UnregisterSubType(compositeReferenceType(), key);
	}

	void CompositeClassAssetIO::UpdateSubTypeUsage(const CompositeClass& compositeClass)
	{
		const std::u16string key = compositeClass.GetUIDString();
		const core::ClassUsage usage = compositeClass.GetActiveUsage();
		core::ObjectRegistry::SetSubTypeUsage(compositeClassType(), key, usage);
		core::ObjectRegistry::SetSubTypeUsage(compositeReferenceType(), key, usage);
	}

	void CompositeClassAssetIO::OnInitialize(CompositeClass& compositeClass) const { compositeClass.Initialize(); }

	void CompositeClassAssetIO::OnPreLoad(CompositeClass& compositeClass) const
	{
		const std::uint16_t subType = RegisterSubTypes(compositeClass);
		if (event::Instance* instance = compositeClass.TryGetInstance())
			instance->UpdateSubType(subType);
	}

	void CompositeClassAssetIO::OnLoad(CompositeClass& compositeClass, sys::StringView data) const
	{
		m_io.LoadData(compositeClass.GetInstance(), data);
		UpdateSubTypeUsage(compositeClass);
	}

	void CompositeClassAssetIO::OnLoadBinary(CompositeClass& compositeClass, file::InFileStream& stream) const
	{
		m_io.LoadDataBinary(compositeClass.GetInstance(), stream);
		UpdateSubTypeUsage(compositeClass);
	}

	void CompositeClassAssetIO::OnFinalize(CompositeClass& compositeClass) const
	{
		m_registry.RegisterComposite(compositeClass.GetCompositeDeclaration());
	}

	void CompositeClassAssetIO::OnUnload(CompositeClass& compositeClass) const
	{
		m_registry.UnregisterComposite(compositeClass.GetCompositeDeclaration());
		UnregisterSubTypes(compositeClass);
		compositeClass.Unload();
	}

	std::string CompositeClassAssetIO::OnSave(const CompositeClass& compositeClass) const
	{
		const event::Instance* instance = compositeClass.TryGetInstance();
		return instance ? m_io.SaveData(*instance) : std::string();
	}

	void CompositeClassAssetIO::OnSaveBinary(const CompositeClass& compositeClass, file::OutFileStream& stream) const
	{
		const event::Instance* instance = compositeClass.TryGetInstance();
		if (!instance)
			throw VLBuildError(sys::format("Composite class '{}' holds no script class to build.", sys::toUtf8(compositeClass.GetName())));
		m_io.SaveDataBinary(stream, *instance);
	}

	void storeCompositeClassRuntimes(asset2::Storage* storage)
	{
		for (asset2::BaseAsset* asset : storage->AllAssetsOfType(CompositeClass::GetStaticType()))
			static_cast<CompositeClass*>(asset)->StoreRuntime();
	}
}
