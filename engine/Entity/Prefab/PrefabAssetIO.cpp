#include "engine/Entity/Prefab/PrefabAssetIO.h"

#include "sdk/File/FileException.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	void PrefabAssetIO::OnLoad(Prefab& prefab, sys::StringView) const
	{
		throw file::FileException(sys::format("Cannot read prefab '{}': prefab files cannot be read yet.", prefab.GetName()));
	}

	void PrefabAssetIO::OnLoadBinary(Prefab& prefab, file::InFileStream&) const
	{
		throw file::FileException(sys::format("Cannot read prefab '{}': prefab files cannot be read yet.", prefab.GetName()));
	}

	std::string PrefabAssetIO::OnSave(const Prefab& prefab) const
	{
		throw VLRuntimeError(sys::format("Cannot save prefab '{}': prefab files cannot be written yet.", prefab.GetName()));
	}

	void PrefabAssetIO::OnSaveBinary(const Prefab& prefab, file::OutFileStream&) const
	{
		throw VLRuntimeError(sys::format("Cannot save prefab '{}': prefab files cannot be written yet.", prefab.GetName()));
	}
}
