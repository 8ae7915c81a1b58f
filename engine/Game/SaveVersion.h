#pragma once
// The version of a game as the save system sees it: three numbers and a
// release stage. Saves record the version that wrote them and the oldest
// version that may read them; loading compares those with the project's save
// settings by the order below.
//
// Order: Major, Minor, Revision as signed numbers, then the stage
// (Alpha < Beta < Demo < Release, compared as the stored byte).
//
// Scripts and files know the record as the struct "SaveVersion" and the
// stage as the enum "ReleaseStage"; registerSaveVersionTypes registers both.

#include "engine/Core/StructHelper.h"
#include "sdk/System/StringView.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace vl::game
{
	// From the least to the most finished stage.
	enum class ReleaseStage : std::uint8_t
	{
		Alpha = 0,
		Beta = 1,
		Demo = 2,
		Release = 3,
	};

	struct SaveVersion
	{
		std::int32_t Major = 0;
		std::int32_t Minor = 0;
		std::int32_t Revision = 0;
		ReleaseStage Release = ReleaseStage::Alpha;

		friend bool operator==(const SaveVersion&, const SaveVersion&) noexcept = default;
		// Member by member in declaration order; the stage compares as its byte.
		friend std::strong_ordering operator<=>(const SaveVersion&, const SaveVersion&) noexcept = default;

		// "SaveVersion": "Major", "Minor", "Revision" (Int) and "Release" (the enum).
		static core::StructDeclaration GenerateStructDeclaration();
	};

	// 64-bit FNV-1a of each member's bytes (the stage is one byte), combined
	// in declaration order from seed 0.
	std::uint64_t hashSaveVersion(const SaveVersion& version) noexcept;

	// "Major.Minor.Revision"; the stage is not part of it.
	std::u16string getSaveVersionString(const SaveVersion& version);
	// "alpha", "beta", "demo", and "release" for Release and any other stage byte.
	sys::WStringView getReleaseChannel(const SaveVersion& version) noexcept;

	// Registers the enum "ReleaseStage" with its four values and the struct
	// "SaveVersion" (once; later calls do nothing). The game package calls it
	// while registering its types; code that reads or writes versions before
	// any package ran (tests, tools) calls it first.
	void registerSaveVersionTypes();
}

namespace vl::core
{
	// The struct table entry of SaveVersion hashes with hashSaveVersion, so
	// that the table and std::hash agree.
	template <>
	class StructHelper<game::SaveVersion> : public impl::StructHelperBase<game::SaveVersion>
	{
	public:
		static std::uint64_t Hash(const void* value) noexcept { return game::hashSaveVersion(*static_cast<const game::SaveVersion*>(value)); }

		static void FillMethods(StructMethods& methods)
		{
			StructHelperBase::FillMethods(methods);
			methods.m_hash = &Hash;
		}
		static void Register() { FillMethods(StructMethodTable::AddMethods(GetStaticType())); }
	};
}

template <>
struct std::hash<vl::game::SaveVersion>
{
	std::size_t operator()(const vl::game::SaveVersion& version) const noexcept { return vl::game::hashSaveVersion(version); }
};
