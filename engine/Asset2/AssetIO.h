#pragma once
// The IO object of an asset type: creates empty assets of the type, reads
// their data (text or binary block) and writes it back, and runs the steps
// around loading, unloading and saving. The registry owns one per type and
// reaches it through the public operations of BaseAssetIO; asset areas derive
// AssetIO<T> and override the typed steps.

#include "engine/Asset2/Asset.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace vl::asset2
{
	class BaseAssetIO;

	// The check value written before every asset's default binary data.
	inline constexpr std::uint32_t AssetDataCheckValue = 0x1F8B70E7;

	// The next data block of the stream; throws file::FileException
	// "Unexpected end of data …" when it runs past the end.
	sys::StringView readAssetDataBlock(file::InFileStream& stream);

	struct AssetLoadData
	{
		BaseAsset* asset = nullptr;
		const BaseImporterData* importerData = nullptr;
		BaseAssetIO* io = nullptr;
	};

	class BaseAssetIO
	{
	public:
		using DirtyDelegate = core::Delegate<void, const BaseAsset&>;
		using AquireDelegate = core::Delegate<sys::StringView, const BaseAsset&>;

		BaseAssetIO() noexcept = default;
		BaseAssetIO(const BaseAssetIO&) noexcept = default;
		BaseAssetIO& operator=(const BaseAssetIO&) noexcept = default;
		// The registry deletes IO objects as their own class.
		virtual ~BaseAssetIO() = default;

		virtual std::uint8_t GetAssetType() const = 0;

		sys::SharedPtr<BaseAsset> CreateDefaultAsset() const { return OnCreateDefaultAsset(); }
		void InitializeAsset(BaseAsset& asset) const { OnInitializeAsset(asset); }
		void PreLoadAsset(BaseAsset& asset, const BaseImporterData* importerData) const { OnPreLoadAsset(asset, importerData); }
		bool LoadAsset(BaseAsset& asset, const BaseImporterData* importerData, sys::StringView data) const
		{
			OnLoadAsset(asset, importerData, data);
			return true;
		}
		void LoadAssetBinary(BaseAsset& asset, const BaseImporterData* importerData, file::InFileStream& stream) const
		{
			OnLoadAssetBinary(asset, importerData, stream);
		}
		void UnloadAsset(BaseAsset& asset) const { OnUnloadAsset(asset); }
		void FinalizeAsset(BaseAsset& asset) const { OnFinalizeAsset(asset); }
		void PostLoadAsset(BaseAsset& asset) const { OnPostLoadAsset(asset); }
		void NotifyBlockLoaded(sys::WStringView block) { OnBlockLoaded(block); }
		std::optional<std::string> SaveAsset(const BaseAsset& asset) const { return OnSaveAsset(asset); }
		void SaveAssetBinary(const BaseAsset& asset, file::OutFileStream& stream) const { OnSaveAssetBinary(asset, stream); }

		void SetAquireDataDelegate(AquireDelegate data, AquireDelegate imported) noexcept
		{
			m_aquireData = data;
			m_aquireImported = imported;
		}
		void SetDirtyDelegate(DirtyDelegate dirty) noexcept { m_dirty = dirty; }

	protected:
		// The data text last loaded or saved; empty when there is none.
		sys::StringView AquireAssetData(const BaseAsset& asset) const { return m_aquireData.CallSafe(asset); }
		sys::StringView AquireImportedData(const BaseAsset& asset) const { return m_aquireImported.CallSafe(asset); }
		void NotifyDirtyAsset(const BaseAsset& asset) const { m_dirty(asset); }

	private:
		virtual sys::SharedPtr<BaseAsset> OnCreateDefaultAsset() const = 0;
		virtual void OnInitializeAsset(BaseAsset& asset) const = 0;
		virtual void OnPreLoadAsset(BaseAsset& asset, const BaseImporterData* importerData) const = 0;
		virtual void OnLoadAsset(BaseAsset& asset, const BaseImporterData* importerData, sys::StringView data) const = 0;
		virtual void OnLoadAssetBinary(BaseAsset& asset, const BaseImporterData* importerData, file::InFileStream& stream) const = 0;
		virtual void OnUnloadAsset(BaseAsset& asset) const = 0;
		virtual void OnFinalizeAsset(BaseAsset& asset) const = 0;
		virtual void OnPostLoadAsset(BaseAsset& asset) const = 0;
		virtual void OnBlockLoaded(sys::WStringView) {}
		virtual std::optional<std::string> OnSaveAsset(const BaseAsset& asset) const = 0;
		virtual void OnSaveAssetBinary(const BaseAsset& asset, file::OutFileStream& stream) const = 0;

		DirtyDelegate m_dirty;
		AquireDelegate m_aquireData;
		AquireDelegate m_aquireImported;
	};

	namespace impl
	{
		// The import settings type of asset class T: T::ImporterDataType, or
		// void for types without import settings.
		template <class T>
		struct ImporterDataTypeOf
		{
			using Type = void;
		};
		template <class T>
			requires requires { typename T::ImporterDataType; }
		struct ImporterDataTypeOf<T>
		{
			using Type = typename T::ImporterDataType;
		};

		// The loading steps that take the import settings (absent for D = void).
		template <class T, class D>
		class ImporterDataIO
		{
		public:
			virtual ~ImporterDataIO() = default;
			virtual void OnPreLoad(T&, const D*) const {}
			virtual void OnLoad(T& asset, const D* importerData, sys::StringView data) const = 0;
			virtual void OnLoadBinary(T& asset, const D* importerData, file::InFileStream& stream) const
			{
				stream.ReadCustomValueCheck(AssetDataCheckValue);
				OnLoad(asset, importerData, readAssetDataBlock(stream));
			}
		};

		template <class T>
		class ImporterDataIO<T, void>
		{
		public:
			virtual ~ImporterDataIO() = default;
			virtual void OnPreLoad(T&) const {}
			virtual void OnLoad(T& asset, sys::StringView data) const = 0;
			virtual void OnLoadBinary(T& asset, file::InFileStream& stream) const
			{
				stream.ReadCustomValueCheck(AssetDataCheckValue);
				OnLoad(asset, readAssetDataBlock(stream));
			}
		};
	}

	template <class T>
	class AssetIO : public BaseAssetIO, public impl::ImporterDataIO<T, typename impl::ImporterDataTypeOf<T>::Type>
	{
	public:
		using AssetType = T;
		using ImporterDataType = typename impl::ImporterDataTypeOf<T>::Type;

		std::uint8_t GetAssetType() const override { return T::GetStaticType(); }

		// Emitted after OnFinalize.
		core::Signal<T&> onAssetFinalized;

	protected:
		virtual sys::SharedPtr<T> OnCreate() const { return sys::SharedPtr<T>(new T()); }
		virtual void OnInitialize(T&) const {}
		virtual void OnUnload(T&) const {}
		virtual void OnFinalize(T&) const {}
		virtual void OnPostLoad(T&) const {}
		virtual std::string OnSave(const T&) const { return {}; }
		virtual void OnSaveBinary(const T& asset, file::OutFileStream& stream) const
		{
			stream.WriteCustomValueCheck(AssetDataCheckValue);
			stream.WriteData(AquireAssetData(asset));
		}

	private:
		using ImporterIO = impl::ImporterDataIO<T, ImporterDataType>;
		static constexpr bool HasImporter = !std::is_void_v<ImporterDataType>;

		static T& typed(BaseAsset& asset) noexcept { return static_cast<T&>(asset); }
		static const T& typed(const BaseAsset& asset) noexcept { return static_cast<const T&>(asset); }

		sys::SharedPtr<BaseAsset> OnCreateDefaultAsset() const final { return OnCreate(); }
		void OnInitializeAsset(BaseAsset& asset) const final { OnInitialize(typed(asset)); }
		void OnPreLoadAsset(BaseAsset& asset, const BaseImporterData* importerData) const final
		{
			if constexpr (HasImporter)
				this->OnPreLoad(typed(asset), static_cast<const ImporterDataType*>(importerData));
			else
				this->OnPreLoad(typed(asset));
		}
		void OnLoadAsset(BaseAsset& asset, const BaseImporterData* importerData, sys::StringView data) const final
		{
			if constexpr (HasImporter)
				this->OnLoad(typed(asset), static_cast<const ImporterDataType*>(importerData), data);
			else
				this->OnLoad(typed(asset), data);
		}
		void OnLoadAssetBinary(BaseAsset& asset, const BaseImporterData* importerData, file::InFileStream& stream) const final
		{
			if constexpr (HasImporter)
				this->OnLoadBinary(typed(asset), static_cast<const ImporterDataType*>(importerData), stream);
			else
				this->OnLoadBinary(typed(asset), stream);
		}
		void OnUnloadAsset(BaseAsset& asset) const final { OnUnload(typed(asset)); }
		void OnFinalizeAsset(BaseAsset& asset) const final
		{
			OnFinalize(typed(asset));
			onAssetFinalized.Emit(typed(asset));
		}
		void OnPostLoadAsset(BaseAsset& asset) const final { OnPostLoad(typed(asset)); }
		std::optional<std::string> OnSaveAsset(const BaseAsset& asset) const final
		{
			std::string text = OnSave(typed(asset));
			if (text.empty())
				return std::nullopt;
			return text;
		}
		void OnSaveAssetBinary(const BaseAsset& asset, file::OutFileStream& stream) const final { OnSaveBinary(typed(asset), stream); }
	};
}
