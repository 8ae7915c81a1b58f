#pragma once
// A script class's asset that carries only its identity (name, path, UID).

#include "engine/Asset2/Asset.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vl::event::test
{
	class ClassTestAsset final : public asset2::BaseAsset
	{
	public:
		ClassTestAsset(std::u16string name, std::u16string path, std::uint64_t uid) : BaseAsset(core::NO_SPECIFIC_TYPE)
		{
			GetAssetData().Setup(name, name + u".vasset2", std::move(path));
			SetUID(uid);
		}

		const asset2::AssetDeclaration& GetDeclaration() const override { throw std::logic_error("class test assets have no declaration"); }
	};
}
