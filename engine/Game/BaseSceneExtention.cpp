#include "engine/Game/BaseSceneExtention.h"

namespace vl::game
{
	void BaseSceneExtention::OnPreLoad(const yaml::MapNode&) {}

	void BaseSceneExtention::OnPreLoadBinary(file::InFileStream&) {}

	void BaseSceneExtention::OnBeginLoad() {}

	void BaseSceneExtention::OnPostLoadBinary(file::InFileStream&) {}

	void BaseSceneExtention::OnPreSaveBinary(file::OutFileStream&) const {}

	void BaseSceneExtention::OnPostSaveBinary(file::OutFileStream&) const {}

	void BaseSceneExtention::OnChangeScene(const Scene&) {}
}
