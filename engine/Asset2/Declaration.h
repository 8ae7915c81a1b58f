#pragma once
// What an asset type is and what travels with its assets:
//     AssetDeclaration           name, reflected attributes and build flags of an asset class
//     UserDataDeclaration        a plain record another area attaches to every asset of a type,
//                                packed into the asset's user-data bytes (UserData<A, D>)
//     ImporterDataDeclaration    per-asset import settings of types whose sources are converted
//                                on load (ImporterData<A, D>), kept by the storage

#include "engine/Asset2/Asset.h"
#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/Delegate.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::core
{
	struct BaseContext;
}

namespace vl::asset2
{
	// An attribute of an asset class with one flag byte; asset types set it
	// for their base, parent, profile and view references.
	class AttributeDeclaration : public core::ReferenceAttributeEntry<BaseAsset>
	{
	public:
		using Entry = core::ReferenceAttributeEntry<BaseAsset>;

		AttributeDeclaration(std::u16string name, AttributeTypeParam param, std::uint8_t flags = 0,
			const core::BaseMetaData& metaData = core::BaseMetaData())
			: Entry(std::move(name), std::move(param), metaData), m_flags(flags)
		{
		}

		std::uint8_t GetFlags() const noexcept { return m_flags; }

	private:
		std::uint8_t m_flags;
	};

	class AssetDeclaration : public core::BaseReferenceDeclaration<AttributeDeclaration>
	{
	public:
		AssetDeclaration(std::u16string name, Entries attributes, bool excludeFromBuild, bool implicitelyIncluded) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(attributes)), m_excludeFromBuild(excludeFromBuild),
			  m_implicitelyIncluded(implicitelyIncluded)
		{
		}
		AssetDeclaration(AssetDeclaration&&) noexcept = default;
		AssetDeclaration& operator=(AssetDeclaration&&) noexcept = default;

		bool ExcludeFromBuild() const noexcept { return m_excludeFromBuild; }
		bool IsImplicitelyIncluded() const noexcept { return m_implicitelyIncluded; }

	private:
		bool m_excludeFromBuild;
		bool m_implicitelyIncluded;
	};

	template <class T>
	const AssetDeclaration& Asset<T>::GetStaticDeclaration()
	{
		static const AssetDeclaration declaration = T::GenerateDeclaration();
		return declaration;
	}

	template <class T>
	const AssetDeclaration& Asset<T>::GetDeclaration() const
	{
		return GetStaticDeclaration();
	}

	// Base of user-data records: plain data written as attribute defaults into
	// raw bytes, never constructed or destroyed as objects.
	struct BaseUserData
	{
	};

	using UserDataEntry = core::ReferenceAttributeEntry<BaseUserData>;

	class UserDataDeclaration : public core::BaseReferenceDeclaration<UserDataEntry>
	{
	public:
		static constexpr std::uint8_t UnplacedOffset = 0xFF;

		UserDataDeclaration(std::u16string name, Entries attributes, std::uint8_t size) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(attributes)), m_size(size)
		{
		}
		UserDataDeclaration(UserDataDeclaration&&) noexcept = default;
		UserDataDeclaration& operator=(UserDataDeclaration&&) noexcept = default;

		std::uint8_t Size() const noexcept { return m_size; }
		std::uint8_t Offset() const noexcept { return m_offset; }
		void SetOffset(std::uint8_t offset) noexcept { m_offset = offset; }
		// Byte arithmetic: wraps past 255 (registration refuses such a layout).
		std::uint8_t EndPos() const noexcept { return static_cast<std::uint8_t>(m_offset + m_size); }
		// The unwrapped end, which registration checks.
		unsigned int FullEndPos() const noexcept { return unsigned(m_offset) + m_size; }

		bool HasData(ConstUserDataView data) const noexcept { return data.Size() >= FullEndPos(); }
		void* ReadData(UserDataView data) const noexcept { return data.Data() + m_offset; }
		const void* ReadData(ConstUserDataView data) const noexcept { return data.Data() + m_offset; }
		void* ReadDataSafe(UserDataView data) const noexcept { return data.Size() >= FullEndPos() ? data.Data() + m_offset : nullptr; }
		const void* ReadDataSafe(ConstUserDataView data) const noexcept
		{
			return data.Size() >= FullEndPos() ? data.Data() + m_offset : nullptr;
		}

		// Writes every attribute's default into the record's slice of the buffer.
		void WriteDefaults(char* buffer) const { SetDefault(*reinterpret_cast<BaseUserData*>(buffer + m_offset)); }

	private:
		std::uint8_t m_size;
		std::uint8_t m_offset = UnplacedOffset;
	};

	class ImporterDataDeclaration;

	// Import settings of one asset; owned through sys::Pointer.
	class BaseImporterData
	{
	public:
		virtual ~BaseImporterData() = 0;
		virtual const ImporterDataDeclaration& GetDeclaration() const = 0;
	};
	inline BaseImporterData::~BaseImporterData() = default;

	using ImporterDataEntry = core::ReferenceAttributeEntry<BaseImporterData>;

	template <class A, class D>
	class ImporterData;

	class ImporterDataDeclaration : public core::BaseReferenceDeclaration<ImporterDataEntry>
	{
	public:
		using Factory = core::Delegate<sys::Pointer<BaseImporterData>>;

		ImporterDataDeclaration(const ImporterDataDeclaration&) = default;
		ImporterDataDeclaration(ImporterDataDeclaration&&) noexcept = default;
		ImporterDataDeclaration& operator=(const ImporterDataDeclaration&) = default;
		ImporterDataDeclaration& operator=(ImporterDataDeclaration&&) noexcept = default;

		[[nodiscard]] sys::Pointer<BaseImporterData> CreateData() const { return m_factory(); }

	private:
		template <class A, class D>
		friend class ImporterData;

		ImporterDataDeclaration(std::u16string name, Entries attributes, Factory factory) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(attributes)), m_factory(factory)
		{
		}

		Factory m_factory;
	};

	// Import settings D of asset class A; D supplies
	//     static std::u16string GetName();
	//     static ImporterDataDeclaration::Entries GenerateAttributes();
	template <class A, class D>
	class ImporterData : public BaseImporterData
	{
	public:
		using AssetType = A;

		static const ImporterDataDeclaration& GetStaticDeclaration()
		{
			static const ImporterDataDeclaration declaration(D::GetName(), D::GenerateAttributes(),
				ImporterDataDeclaration::Factory([]() -> sys::Pointer<BaseImporterData> { return sys::Pointer<BaseImporterData>(new D()); }));
			return declaration;
		}
		const ImporterDataDeclaration& GetDeclaration() const override { return GetStaticDeclaration(); }
	};

	namespace impl
	{
		Registry& registryOf(const core::BaseContext& context);
		// Appends the declaration to the type's list at the end of the last
		// record; throws VLRuntimeError when the record would end past byte 255.
		void registerUserData(Registry& registry, std::uint8_t type, UserDataDeclaration& declaration);
	}

	// User-data record D of asset class A; D derives BaseUserData and supplies
	//     static UserDataDeclaration GenerateDeclaration();
	template <class A, class D>
	class UserData
	{
	public:
		static void Register(Registry& registry) { impl::registerUserData(registry, A::GetStaticType(), _GetStaticDeclaration()); }
		static void Register(const core::BaseContext& context) { Register(impl::registryOf(context)); }

		static const UserDataDeclaration& GetStaticDeclaration() { return _GetStaticDeclaration(); }
		static UserDataDeclaration& _GetStaticDeclaration()
		{
			static UserDataDeclaration declaration = D::GenerateDeclaration();
			return declaration;
		}

		static D& Get(A& asset) { return *static_cast<D*>(asset.GetUserData(GetStaticDeclaration())); }
		static const D& Get(const A& asset) { return *static_cast<const D*>(asset.GetUserData(GetStaticDeclaration())); }
		static const D* GetSafe(const A& asset) { return static_cast<const D*>(asset.TryGetUserData(GetStaticDeclaration())); }
		static const D& GetOrDefault(const A& asset)
		{
			if (const D* record = GetSafe(asset))
				return *record;
			static const D fallback = makeDefault();
			return fallback;
		}
		static bool Has(const A& asset) { return GetStaticDeclaration().HasData(asset.GetUserDataBytes()); }
		static bool BelongsToAsset(std::uint8_t type) noexcept { return type == A::GetStaticType(); }

	private:
		static D makeDefault()
		{
			D record{};
			GetStaticDeclaration().SetDefault(record);
			return record;
		}
	};
}
