#include "engine/Game/SaveVersion.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Core/Hash.h"
#include "engine/Core/StructRegistry.h"
#include "sdk/System/Format.h"

namespace vl::game
{
	core::StructDeclaration SaveVersion::GenerateStructDeclaration()
	{
		core::StructDeclaration::Entries entries;
		entries.EmplaceBack(core::makeStructEntry<&SaveVersion::Major>(u"Major"));
		entries.EmplaceBack(core::makeStructEntry<&SaveVersion::Minor>(u"Minor"));
		entries.EmplaceBack(core::makeStructEntry<&SaveVersion::Revision>(u"Revision"));
		entries.EmplaceBack(core::makeStructEntry<&SaveVersion::Release>(u"Release"));
		return core::StructDeclaration(u"SaveVersion", std::move(entries));
	}

	std::uint64_t hashSaveVersion(const SaveVersion& version) noexcept
	{
		const std::uint8_t stage = static_cast<std::uint8_t>(version.Release);
		std::uint64_t seed = 0;
		sys::hashCombine(seed, core::hashBytes(&version.Major, sizeof(version.Major)));
		sys::hashCombine(seed, core::hashBytes(&version.Minor, sizeof(version.Minor)));
		sys::hashCombine(seed, core::hashBytes(&version.Revision, sizeof(version.Revision)));
		sys::hashCombine(seed, core::hashBytes(&stage, sizeof(stage)));
		return seed;
	}

	std::u16string getSaveVersionString(const SaveVersion& version)
	{
		return sys::format(u"{0}.{1}.{2}", version.Major, version.Minor, version.Revision);
	}

	sys::WStringView getReleaseChannel(const SaveVersion& version) noexcept
	{
		switch (version.Release)
		{
		case ReleaseStage::Alpha:
			return u"alpha";
		case ReleaseStage::Beta:
			return u"beta";
		case ReleaseStage::Demo:
			return u"demo";
		default:
			return u"release";
		}
	}

	void registerSaveVersionTypes()
	{
		static const bool registered = []
		{
			// The enum first: the struct's "Release" member takes its default from it.
			core::EnumRegistry::RegisterEnum<ReleaseStage>(u"ReleaseStage", {
				{u"Alpha", ReleaseStage::Alpha},
				{u"Beta", ReleaseStage::Beta},
				{u"Demo", ReleaseStage::Demo},
				{u"Release", ReleaseStage::Release},
			});
			core::StructRegistry::Register<SaveVersion>();
			return true;
		}();
		(void)registered;
	}
}
