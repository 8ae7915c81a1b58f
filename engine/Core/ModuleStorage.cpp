#include "engine/Core/ModuleStorage.h"

#include <utility>

namespace vl::core
{
	ModuleStorage::ModuleStorage(sys::Pointer<IModule> module, platform::LibraryHandle library, Extentions extentions,
		std::u16string path, std::u16string name) noexcept
		: m_pModule(std::move(module)), m_library(library), m_path(std::move(path)), m_name(std::move(name)),
		  m_vExtentions(std::move(extentions))
	{
	}

	ModuleStorage::ModuleStorage(ModuleStorage&& other) noexcept
		: m_pModule(std::move(other.m_pModule)), m_library(other.m_library), m_path(std::exchange(other.m_path, {})),
		  m_name(std::exchange(other.m_name, {})), m_vExtentions(std::move(other.m_vExtentions))
	{
	}

	ModuleStorage& ModuleStorage::operator=(ModuleStorage&& other) noexcept
	{
		if (this == &other)
			return *this;
		m_pModule.Clear();
		m_pModule = std::move(other.m_pModule);
		m_library = other.m_library;
		m_path = std::exchange(other.m_path, {});
		m_name = std::exchange(other.m_name, {});
		m_vExtentions = std::move(other.m_vExtentions);
		return *this;
	}

	ModuleStorage::~ModuleStorage() = default;
}
