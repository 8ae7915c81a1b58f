#pragma once
// The asset reader and writer of prefabs. Prefabs are made in code for now:
// the prefab file form has no reader or writer yet, so loading or saving a
// prefab's data is refused instead of giving an empty prefab.

#include "engine/Asset2/AssetIO.h"
#include "engine/Entity/Prefab/Prefab.h"

namespace vl::ecs
{
	class PrefabAssetIO final : public asset2::AssetIO<Prefab>
	{
	private:
		void OnLoad(Prefab& prefab, sys::StringView data) const override;
		void OnLoadBinary(Prefab& prefab, file::InFileStream& stream) const override;
		std::string OnSave(const Prefab& prefab) const override;
		void OnSaveBinary(const Prefab& prefab, file::OutFileStream& stream) const override;
	};
}
