#pragma once
// One loaded plug-in: its module object, its library, its folder, its name
// and one plug-in extension of every registered kind, in the kinds' order.
// Module object and library are empty when the library could not be loaded
// or has no CreateModule. A storage never frees its library: the module
// instance that holds it does, after every storage is gone.

#include "engine/Core/Module.h"
#include "engine/Core/PluginExtention.h"
#include "platform/library/Library.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	class ModuleStorage
	{
	public:
		using Extentions = sys::Vector<sys::Pointer<BasePluginExtention>, std::uint8_t>;

		ModuleStorage() noexcept = default;
		// The path is the plug-in's folder with a trailing separator; empty for
		// a plug-in of the binary form.
		ModuleStorage(sys::Pointer<IModule> module, platform::LibraryHandle library, Extentions extentions, std::u16string path,
			std::u16string name) noexcept;
		// Takes module, strings and extensions and leaves the source empty; the
		// library handle is copied and stays in the source as well.
		ModuleStorage(ModuleStorage&& other) noexcept;
		// Deletes the own module object first, then takes the source's parts
		// as the move constructor does.
		ModuleStorage& operator=(ModuleStorage&& other) noexcept;
		ModuleStorage(const ModuleStorage&) = delete;
		ModuleStorage& operator=(const ModuleStorage&) = delete;
		// Deletes the extensions from the last to the first, then the module object.
		~ModuleStorage();

		IModule* GetModule() const noexcept { return m_pModule.Get(); }
		platform::LibraryHandle GetLibrary() const noexcept { return m_library; }
		sys::WStringView GetPath() const noexcept { return m_path; }
		sys::WStringView GetName() const noexcept { return m_name; }
		sys::ArrayView<const sys::Pointer<BasePluginExtention>, std::uint8_t> GetExtentions() const noexcept
		{
			return m_vExtentions;
		}

	private:
		// Members are destroyed in reverse order: extensions, strings, then the module.
		sys::Pointer<IModule> m_pModule;
		platform::LibraryHandle m_library = nullptr;
		std::u16string m_path;
		std::u16string m_name;
		Extentions m_vExtentions;
	};
}
