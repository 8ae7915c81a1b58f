#pragma once
// The store of loaded assets. Packages and systems look assets up in it by
// path; loading and lookup come with the asset system.

namespace vl::asset2
{
	class Storage
	{
	public:
		Storage() noexcept = default;
		Storage(const Storage&) = delete;
		Storage& operator=(const Storage&) = delete;
	};
}
