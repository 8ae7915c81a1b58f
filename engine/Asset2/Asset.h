#pragma once
// Asset objects: the identity record every asset owns (AssetData), the
// counted base of every asset class (BaseAsset) with its typed base Asset<T>,
// the 64-bit asset UIDs with their text forms and the small helpers that turn
// an asset into texts, log contexts and core objects.
//
// An asset that is referenced before it loads exists as a placeholder: UID and
// type only, empty name. Loading fills the record; unloading clears it again,
// so references made before and after stay valid.

#include "engine/Core/Object.h"
#include "engine/Core/Scope.h"
#include "engine/System/Function.h"
#include "engine/System/ModuleLog.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>
#include <type_traits>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::asset2
{
	class AssetDeclaration;
	class BaseAsset;
	class Registry;
	class Storage;
	struct Context;
	class UserDataDeclaration;

	inline constexpr std::uint64_t NO_UID = ~std::uint64_t(0);
	inline constexpr std::uint8_t NO_ASSET_TYPE = 0xFF;

	// System-clock time in the 100-ns ticks of the file layer's time stamps.
	using AssetTimeDuration = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
	using AssetTime = std::chrono::time_point<std::chrono::system_clock, AssetTimeDuration>;

	using LoadedCallback = sys::Function<void(BaseAsset&)>;
	// At most 255 bytes of user data per asset.
	using UserDataBuffer = sys::Vector<char, std::uint8_t>;
	using UserDataView = sys::ArrayView<char, std::uint8_t>;
	using ConstUserDataView = sys::ArrayView<const char, std::uint8_t>;

	class AssetData
	{
	public:
		AssetData() noexcept = default;
		AssetData(const AssetData&) = delete;
		AssetData& operator=(const AssetData&) = delete;

		void Setup(std::u16string name, std::u16string file, std::u16string path) noexcept;
		void Move(std::u16string path) noexcept { m_path = std::move(path); }
		// The file keeps its extension under the new name ("Hero.png" to "Villain.png").
		void Rename(std::u16string name);
		void Clear() noexcept;

		std::uint64_t GetUID() const noexcept { return m_uid; }
		void SetUID(std::uint64_t uid) noexcept { m_uid = uid; }
		sys::WStringView GetName() const noexcept { return m_name; }
		sys::WStringView GetFile() const noexcept { return m_file; }
		sys::WStringView GetPath() const noexcept { return m_path; }
		// The path up to its first backslash; the whole path without one.
		sys::WStringView GetBlock() const noexcept;

		AssetTime GetLastChangedTime() const noexcept { return m_lastChange; }
		void SetLastChangedTime(AssetTime time) noexcept { m_lastChange = time; }

		// Throws VLRuntimeError when 255 callbacks already wait.
		void StoreLoadedCallback(LoadedCallback callback);
		// Runs the callbacks stored so far, in order, then drops them. Those
		// stored while they run wait for the next transition to loaded.
		void ExecuteLoadCallbacks(BaseAsset& asset);

	private:
		std::uint64_t m_uid = NO_UID;
		std::u16string m_name;
		std::u16string m_file;
		std::u16string m_path;
		AssetTime m_lastChange{};
		sys::Vector<LoadedCallback, std::uint8_t> m_vLoadCallbacks;
	};

	struct AssetIdentity
	{
		std::uint64_t uid = NO_UID;
		std::u16string block;
	};

	// Names one asset on a log line; adds no text of its own.
	class AssetLogContext : public sys::LogContextObject<AssetLogContext>
	{
	public:
		explicit AssetLogContext(AssetIdentity identity) noexcept : m_identity(std::move(identity)) {}
		explicit AssetLogContext(const BaseAsset& asset);
		AssetLogContext(std::uint64_t uid, sys::WStringView block) : m_identity{uid, block.ToString()} {}

		std::uint64_t GetUID() const noexcept { return m_identity.uid; }
		sys::WStringView GetBlock() const noexcept { return m_identity.block; }

	private:
		AssetIdentity m_identity;
	};

	sys::LogContext makeAssetLogContext(const BaseAsset& asset);

	class BaseAsset
	{
	public:
		using IsRefCountedObject = std::true_type;
		static constexpr std::uint16_t MaxRefs = 0xFFFF;

		BaseAsset(const BaseAsset&) = delete;
		BaseAsset& operator=(const BaseAsset&) = delete;
		virtual ~BaseAsset() = 0;
		virtual const AssetDeclaration& GetDeclaration() const = 0;

		// The count stays 16 bits: one holder too many is refused with
		// VLRuntimeError instead of wrapping to 0.
		void AddRef() const;
		void Release() const noexcept;
		std::uint16_t NumRefs() const noexcept { return m_refCount; }

		std::uint64_t GetUID() const noexcept { return m_data.GetUID(); }
		void SetUID(std::uint64_t uid) noexcept { m_data.SetUID(uid); }
		std::u16string GetUIDString() const;
		sys::WStringView GetName() const noexcept { return m_data.GetName(); }
		sys::WStringView GetFile() const noexcept { return m_data.GetFile(); }
		sys::WStringView GetPath() const noexcept { return m_data.GetPath(); }
		sys::WStringView GetBlock() const noexcept { return m_data.GetBlock(); }
		sys::WStringView GetFolderPath() const noexcept;
		// The path followed directly by the name.
		std::u16string AssetPath() const;
		AssetTime GetLastChangeTime() const noexcept { return m_data.GetLastChangedTime(); }
		AssetData& GetAssetData() noexcept { return m_data; }
		const AssetData& GetAssetData() const noexcept { return m_data; }

		std::uint8_t GetDynamicType() const noexcept { return m_type; }
		bool IsOfType(std::uint8_t type) const noexcept { return m_type == type; }
		std::uint16_t GetSubType() const;

		bool IsLoaded() const noexcept { return m_loaded; }
		void SetIsLoaded(bool loaded);
		// Set up from a file (a placeholder has no name).
		bool IsAssetLoaded() const noexcept { return !m_data.GetName().IsEmpty(); }

		bool ExcludeFromBuild() const noexcept { return m_excludeFromBuild; }
		void SetExcludeFromBuild(bool exclude) noexcept { m_excludeFromBuild = exclude; }
		bool IsAddressableInBuild() const noexcept { return m_addressableInBuild; }
		void SetAddressableInBuild(bool addressable) noexcept { m_addressableInBuild = addressable; }
		bool CanAddressInBuild() const;
		bool IsEditor() const noexcept { return m_editor; }
		void SetIsEditor(bool editor) noexcept { m_editor = editor; }
		core::Scope GetScope() const noexcept { return m_scope; }
		void SetScope(core::Scope scope) noexcept { m_scope = scope; }

		void StoreLoadedFunction(LoadedCallback callback) const;
		AssetIdentity MakeIdentity() const;

		bool HasAnyUserData() const noexcept { return !m_vUserData.IsEmpty(); }
		void SetUserData(UserDataBuffer data) noexcept { m_vUserData = std::move(data); }
		ConstUserDataView GetUserDataBytes() const noexcept { return {m_vUserData.Data(), m_vUserData.Size()}; }
		// The record of the declaration in the buffer; no length check.
		void* GetUserData(const UserDataDeclaration& declaration) noexcept;
		const void* GetUserData(const UserDataDeclaration& declaration) const noexcept;
		// Null when the buffer is too short for the record.
		void* TryGetUserData(const UserDataDeclaration& declaration) noexcept;
		const void* TryGetUserData(const UserDataDeclaration& declaration) const noexcept;

	protected:
		explicit BaseAsset(std::uint8_t type) noexcept : m_type(type) {}

	private:
		mutable std::uint16_t m_refCount = 0;
		const std::uint8_t m_type;
		bool m_loaded = false;
		bool m_excludeFromBuild = false;
		// A placeholder that no block has received counts as a game asset.
		core::Scope m_scope = core::Scope::Game;
		bool m_addressableInBuild = false;
		bool m_editor = false;
		UserDataBuffer m_vUserData;
		// Load callbacks may be stored on const assets.
		mutable AssetData m_data;
	};

	// The typed base of every asset class T; T supplies
	//     static AssetDeclaration GenerateDeclaration();
	template <class T>
	class Asset : public BaseAsset
	{
	public:
		static std::uint8_t GetStaticType() noexcept { return core::ObjectHelper<T>::GetStaticType(); }

		// Defined in Declaration.h, where the declaration is complete.
		static const AssetDeclaration& GetStaticDeclaration();
		const AssetDeclaration& GetDeclaration() const override;

	protected:
		Asset() noexcept : BaseAsset(GetStaticType()) {}
	};

	std::u16string uidToString(std::uint64_t uid);
	// Hex digits of either case; another character counts as 0. The weights
	// repeat every 16 characters, so a longer text folds into 64 bits.
	std::uint64_t uidFromString(sys::WStringView text) noexcept;
	std::uint64_t createUID(sys::WStringView name) noexcept;
	// NO_UID for a type without sub-type.
	std::uint64_t uidFromSubType(core::SpecificType type);
	// "{name} (UID: {uid})"
	std::u16string makeAssetIdentifier(const BaseAsset& asset);
	// The part after the first backslash; empty without one.
	sys::WStringView makeFolderPath(sys::WStringView path) noexcept;
	core::Object makeObject(const BaseAsset& asset);

	namespace impl
	{
		std::u16string displayStringFromAsset(const BaseAsset& asset);
		std::u16string keyFromAsset(const BaseAsset& asset);
		Registry& getRegistryFromContext(const core::BaseContext& context);
		Storage& getStorageFromContext(const core::BaseContext& context);
		Storage& getStorageFromContext(const Context& context);
	}
}

namespace vl::sys
{
	// Assets count through BaseAsset, whose AddRef refuses a 65,536th holder.
	template <class T>
		requires std::is_base_of_v<asset2::BaseAsset, T>
	struct RefCounter<T>
	{
		static void AddRef(const T* object) noexcept
		{
			if (object)
				object->AddRef();
		}
		static void AddRefRequired(const T& object) noexcept { object.AddRef(); }
		static void Release(const T* object) noexcept
		{
			if (object)
				object->Release();
		}
		static void ReleaseRequired(const T& object) noexcept { object.Release(); }
		static bool IsValid(const T* object) noexcept { return object != nullptr; }
		static bool IsValidRequired(const T&) noexcept { return true; }
	};
}
