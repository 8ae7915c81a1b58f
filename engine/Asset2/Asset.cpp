#include "engine/Asset2/Asset.h"

#include "engine/Asset2/Context.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/System/Uuid.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::asset2
{
	namespace
	{
		constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

		int hexValue(char16_t ch) noexcept
		{
			if (ch >= u'0' && ch <= u'9')
				return ch - u'0';
			if (ch >= u'A' && ch <= u'F')
				return ch - u'A' + 10;
			if (ch >= u'a' && ch <= u'f')
				return ch - u'a' + 10;
			return 0;
		}
	}

	void AssetData::Setup(std::u16string name, std::u16string file, std::u16string path) noexcept
	{
		m_name = std::move(name);
		m_file = std::move(file);
		m_path = std::move(path);
	}

	void AssetData::Rename(std::u16string name)
	{
		const sys::WStringView file = m_file;
		const std::size_t dot = file.FindLast(u'.');
		const sys::WStringView extension = dot == sys::WStringView::npos || dot == 0 ? sys::WStringView() : file.SubView(dot + 1);
		std::u16string renamed = sys::format(u"{}.{}", name, extension);
		m_name = std::move(name);
		m_file = std::move(renamed);
	}

	void AssetData::Clear() noexcept
	{
		m_name.clear();
		m_file.clear();
		m_path.clear();
	}

	sys::WStringView AssetData::GetBlock() const noexcept { return sys::WStringView(m_path).SplitFirst(u'\\').before; }

	void AssetData::StoreLoadedCallback(LoadedCallback callback)
	{
		if (m_vLoadCallbacks.Size() == decltype(m_vLoadCallbacks)::MaxSize)
			throw VLRuntimeError(sys::format("Asset {} already waits for 255 load callbacks.", uidToString(m_uid)));
		m_vLoadCallbacks.EmplaceBack(std::move(callback));
	}

	void AssetData::ExecuteLoadCallbacks(BaseAsset& asset)
	{
		// Taken out first: a callback may store another one, which then waits
		// for the next transition instead of changing the list being walked.
		sys::Vector<LoadedCallback, std::uint8_t> callbacks = std::move(m_vLoadCallbacks);
		m_vLoadCallbacks = {};
		for (LoadedCallback& callback : callbacks)
			callback(asset);
		while (!callbacks.IsEmpty())
			callbacks.PopBack();
	}

	AssetLogContext::AssetLogContext(const BaseAsset& asset) : m_identity(asset.MakeIdentity()) {}

	sys::LogContext makeAssetLogContext(const BaseAsset& asset) { return sys::LogContext(new AssetLogContext(asset)); }

	BaseAsset::~BaseAsset() = default;

	void BaseAsset::AddRef() const
	{
		if (m_refCount == MaxRefs)
			throw VLRuntimeError(sys::format("Asset {} already has {} holders; no further reference can be taken.",
				uidToString(GetUID()), MaxRefs));
		++m_refCount;
	}

	void BaseAsset::Release() const noexcept
	{
		if (m_refCount-- == 1)
			delete this;
	}

	std::u16string BaseAsset::GetUIDString() const { return uidToString(GetUID()); }

	sys::WStringView BaseAsset::GetFolderPath() const noexcept { return makeFolderPath(GetPath()); }

	std::u16string BaseAsset::AssetPath() const
	{
		std::u16string path;
		path.reserve(GetPath().Size() + GetName().Size());
		path.append(GetPath().Std());
		path.append(GetName().Std());
		return path;
	}

	std::uint16_t BaseAsset::GetSubType() const
	{
		const std::u16string uid = GetUIDString();
		return core::ObjectRegistry::GetSubTypeId(m_type, uid);
	}

	void BaseAsset::SetIsLoaded(bool loaded)
	{
		if (loaded == m_loaded)
			return;
		m_loaded = loaded;
		if (loaded)
			m_data.ExecuteLoadCallbacks(*this);
	}

	bool BaseAsset::CanAddressInBuild() const { return m_addressableInBuild || GetDeclaration().IsImplicitelyIncluded(); }

	void BaseAsset::StoreLoadedFunction(LoadedCallback callback) const { m_data.StoreLoadedCallback(std::move(callback)); }

	AssetIdentity BaseAsset::MakeIdentity() const { return AssetIdentity{GetUID(), GetBlock().ToString()}; }

	void* BaseAsset::GetUserData(const UserDataDeclaration& declaration) noexcept
	{
		return declaration.ReadData(UserDataView(m_vUserData.Data(), m_vUserData.Size()));
	}
	const void* BaseAsset::GetUserData(const UserDataDeclaration& declaration) const noexcept
	{
		return declaration.ReadData(GetUserDataBytes());
	}
	void* BaseAsset::TryGetUserData(const UserDataDeclaration& declaration) noexcept
	{
		return declaration.ReadDataSafe(UserDataView(m_vUserData.Data(), m_vUserData.Size()));
	}
	const void* BaseAsset::TryGetUserData(const UserDataDeclaration& declaration) const noexcept
	{
		return declaration.ReadDataSafe(GetUserDataBytes());
	}

	std::u16string uidToString(std::uint64_t uid)
	{
		std::u16string text(16, u'0');
		for (int digit = 15; digit >= 0; --digit)
		{
			text[static_cast<std::size_t>(digit)] = HexDigits[uid & 0xF];
			uid >>= 4;
		}
		return text;
	}

	std::uint64_t uidFromString(sys::WStringView text) noexcept
	{
		std::uint64_t uid = 0;
		const std::size_t size = text.Size();
		for (std::size_t fromEnd = 0; fromEnd < size; ++fromEnd)
		{
			const std::uint64_t value = static_cast<std::uint64_t>(hexValue(text[size - 1 - fromEnd]));
			uid += value << (4 * (fromEnd % 16));
		}
		return uid;
	}

	std::uint64_t createUID(sys::WStringView name) noexcept { return sys::generateRandomHashUID64(name); }

	std::uint64_t uidFromSubType(core::SpecificType type)
	{
		if (type.GetSubType() == core::NO_SUB_TYPE)
			return NO_UID;
		return uidFromString(core::ObjectRegistry::GetSubTypeName(type));
	}

	std::u16string makeAssetIdentifier(const BaseAsset& asset)
	{
		return sys::format(u"{} (UID: {})", asset.GetName(), asset.GetUIDString());
	}

	sys::WStringView makeFolderPath(sys::WStringView path) noexcept { return path.SplitFirst(u'\\').after; }

	core::Object makeObject(const BaseAsset& asset)
	{
		return core::Object(const_cast<BaseAsset*>(&asset), core::SpecificType(asset.GetDynamicType(), asset.GetSubType()));
	}

	namespace impl
	{
		std::u16string displayStringFromAsset(const BaseAsset& asset)
		{
			if (asset.IsLoaded())
				return asset.GetName().ToString();
			return sys::format(u"<MISSING> ({})", asset.GetUIDString());
		}

		std::u16string keyFromAsset(const BaseAsset& asset) { return asset.GetUIDString(); }

		Registry& getRegistryFromContext(const core::BaseContext& context) { return *context.asset2->registry; }
		Storage& getStorageFromContext(const core::BaseContext& context) { return *context.asset2->storage; }
		Storage& getStorageFromContext(const Context& context) { return *context.storage; }
	}
}
