#include "engine/Core/ModuleInstance.h"

#include "engine/Core/Log.h"
#include "sdk/File/WorkingDirectory.h"

#include <array>
#include <string>
#include <utility>

namespace vl::core
{
	ModuleInstance::ModuleInstance(Storages storages) noexcept : m_vModules(std::move(storages)) {}

	ModuleInstance::~ModuleInstance()
	{
		for (const ModuleStorage& storage : m_vModules)
			for (const sys::Pointer<BasePluginExtention>& extention : storage.GetExtentions())
				extention->OnUnload(storage.GetName());

		std::array<platform::LibraryHandle, Storages::MaxSize> libraries{};
		const std::uint8_t count = m_vModules.Size();
		for (std::uint8_t i = 0; i < count; ++i)
			libraries[i] = m_vModules[i].GetLibrary();

		// Last to first: extensions and module objects still need their code.
		m_vModules.Clear();

		for (std::uint8_t i = 0; i < count; ++i)
		{
			std::string error;
			if (!platform::freeLibrary(libraries[i], error))
				Log::Error(nullptr, "Failed to unload a plugin library: {}", error);
		}
	}

	void ModuleInstance::InitModules(const BaseContext& context)
	{
		for (const ModuleStorage& storage : m_vModules)
		{
			if (!storage.GetModule())
				continue;
			// A plug-in of the binary form has no folder of its own.
			file::WorkingDirectory folder(storage.GetPath(), !storage.GetPath().IsEmpty());
			storage.GetModule()->Register(context);
		}
	}
}
