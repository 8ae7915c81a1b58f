#pragma once
// The registry of asset kinds. Packages receive it in their asset pass
// (BasePackage::OnRegisterAssets2) and register their kinds with it; the
// kinds and their lookup come with the asset system.

namespace vl::asset2
{
	class Registry
	{
	public:
		Registry() noexcept = default;
		Registry(const Registry&) = delete;
		Registry& operator=(const Registry&) = delete;
	};
}
