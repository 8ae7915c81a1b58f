#include "engine/Core/BasePackage.h"

namespace vl::core
{
	BasePackage::~BasePackage() = default;

	void BasePackage::OnRegisterAssets2(asset2::Registry&) {}

	sys::Pointer<UserMessageHandler> BasePackage::OnCreateMessageHandler()
	{
		return nullptr;
	}
}
