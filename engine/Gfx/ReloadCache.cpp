#include "engine/Gfx/ReloadCache.h"

#include "sdk/System/HashMap.h"

#include <string>

namespace vl::gfx
{
	namespace
	{
		sys::HashMap<std::u16string, file::InFileStreamStore>& streams() noexcept
		{
			static sys::HashMap<std::u16string, file::InFileStreamStore> cache;
			return cache;
		}
	}

	void ReloadCache::Add(sys::WStringView blockName, sys::FunctionRef<file::InFileStreamStore()> load)
	{
		if (Find(blockName))
			return;
		file::InFileStreamStore stream = load();
		streams().emplace(blockName.ToString(), std::move(stream));
	}

	file::InFileStreamStore* ReloadCache::Find(sys::WStringView blockName) noexcept
	{
		auto found = streams().find(blockName);
		return found != streams().end() ? &found->second : nullptr;
	}

	bool ReloadCache::IsEmpty() noexcept
	{
		return streams().empty();
	}

	void ReloadCache::Clear() noexcept
	{
		streams().clear();
	}
}
