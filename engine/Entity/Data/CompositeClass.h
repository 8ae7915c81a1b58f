#pragma once
// A composite class: the asset ("CompositeClass", files "*.composite") that
// makes a script class a composite type. It owns the class, its base
// composite class and usage, the composite declaration made from the class
// on demand, and the compiled form of the class once the script registry
// has made it. Its asset IO registers the class's sub-types of the
// composite-class and composite-reference object types and its declaration
// in the composite registry.

#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/Signal.h"
#include "engine/Event/Model/InstanceAssetComposite.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"

#include <cstdint>
#include <string>

namespace vl::asset2
{
	class Storage;
}

namespace vl::event
{
	class IO;
	class RuntimeInstance;
}

namespace vl::ecs
{
	class CompositeDeclaration;
	class CompositeRegistry;
	class EventComposite;
	class EventCompositeDeclaration;

	class CompositeClass final : public asset2::Asset<CompositeClass>, public event::InstanceAssetComposite<CompositeClass>
	{
	public:
		CompositeClass() noexcept;
		~CompositeClass() override;

		static asset2::AssetDeclaration GenerateDeclaration();
		// The object type of composite references: every class's owner type.
		static std::uint8_t GetOwnerType() noexcept;

		CompositeClass* GetBase() noexcept { return m_pBase.Get(); }
		const CompositeClass* GetBase() const noexcept { return m_pBase.Get(); }
		sys::SharedPtr<CompositeClass> GetBaseShared() const noexcept { return m_pBase; }
		// Binds the base's class now, or when the base is initialised. A
		// base whose chain leads back to this class is refused with an error
		// naming both classes, and the class keeps no base.
		void SetBase(sys::SharedPtr<CompositeClass> base);
		core::ClassUsage GetUsage() const noexcept { return m_usage; }
		void SetUsage(core::ClassUsage usage);
		// Final wins; otherwise abstract by usage or by the script class.
		core::ClassUsage GetActiveUsage() const;
		bool IsAbstract() const;
		bool IsFinal() const noexcept { return m_usage == core::ClassUsage::Final; }

		// Made on the first call after construction or Initialize.
		const CompositeDeclaration& GetCompositeDeclaration();
		// The declaration exists by then (the IO's finalize step makes it).
		sys::SharedPtr<EventComposite> CreateComposite() const;

		const event::RuntimeInstance& GetRuntime() const noexcept { return *m_pRuntime; }
		const event::RuntimeInstance* TryGetRuntime() const noexcept { return m_pRuntime; }
		void StoreRuntime();

		// Drops the declaration, sets up a new script class and tells the
		// classes waiting for this one as their base.
		void Initialize();
		void Unload();

		// Emitted at the end of Initialize.
		core::Signal<> m_onInitialized;

	private:
		void OnBaseChanged();
		void OnInitializeBase();
		void OnUsageChanged();
		static void MarkDeclarationDirty(void* compositeClass);

		sys::SharedPtr<CompositeClass> m_pBase;
		sys::Pointer<EventCompositeDeclaration> m_pDeclaration;
		const event::RuntimeInstance* m_pRuntime = nullptr;
		core::ClassUsage m_usage = core::ClassUsage::Default;
	};

	class CompositeClassAssetIO final : public asset2::AssetIO<CompositeClass>
	{
	public:
		CompositeClassAssetIO(CompositeRegistry& registry, event::IO& io);

		// Registers the class's sub-types (its base's first) and returns the
		// composite-class sub-type; an existing one is returned as it is.
		static std::uint16_t RegisterSubTypes(const CompositeClass& compositeClass);
		static void UnregisterSubTypes(const CompositeClass& compositeClass);
		// Both sub-types take the class's active usage, which reading the
		// class may have changed since they were registered.
		static void UpdateSubTypeUsage(const CompositeClass& compositeClass);

	private:
		void OnInitialize(CompositeClass& compositeClass) const override;
		void OnPreLoad(CompositeClass& compositeClass) const override;
		void OnLoad(CompositeClass& compositeClass, sys::StringView data) const override;
		void OnLoadBinary(CompositeClass& compositeClass, file::InFileStream& stream) const override;
		void OnFinalize(CompositeClass& compositeClass) const override;
		void OnUnload(CompositeClass& compositeClass) const override;
		std::string OnSave(const CompositeClass& compositeClass) const override;
		void OnSaveBinary(const CompositeClass& compositeClass, file::OutFileStream& stream) const override;

		CompositeRegistry& m_registry;
		event::IO& m_io;
	};

	// Every composite class of the storage keeps its class's compiled form;
	// run whenever the script registry has made its runtime data.
	void storeCompositeClassRuntimes(asset2::Storage* storage);
}
