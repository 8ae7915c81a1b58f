#include "engine/Core/ModuleManager.h"

#include "engine/Core/Module.h"

#include <utility>

namespace vl::core
{
	namespace
	{
		template <class Kinds>
		sys::Generator<sys::WStringView> enumNames(const Kinds& kinds)
		{
			for (const auto& kind : kinds)
				co_yield sys::WStringView(kind.name);
		}
	}

	ModuleManager::Extentions ModuleManager::CreateExtentions(const BaseContext& context, bool flag) const
	{
		Extentions extentions;
		extentions.Reserve(m_vExtentionKinds.Size());
		for (const ExtentionKind& kind : m_vExtentionKinds)
			extentions.EmplaceBack(kind.factory(context, flag));
		return extentions;
	}

	sys::SizedGenerator<sys::WStringView, std::uint8_t> ModuleManager::EnumExtentionNames() const
	{
		return {enumNames(m_vExtentionKinds), m_vExtentionKinds.Size()};
	}

	ModuleStorage& ModuleManager::AddModule(const BaseContext& context, Storages& storages, std::u16string name,
		std::u16string path, sys::Pointer<IModule> module, platform::LibraryHandle library) const
	{
		return storages.EmplaceBack(std::move(module), library, CreateExtentions(context, false), std::move(path), std::move(name));
	}
}
