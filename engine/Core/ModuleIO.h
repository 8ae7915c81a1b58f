#pragma once
// Loading and saving a project's plug-ins, in two forms:
//
// Text form (a project under development): the plug-in list is a YAML
// document "Plugins:" with one name per entry, and every plug-in has a
// description NAME.vplugin in its own folder (with its library
// NAME_x64_R.so):
//
//     Plugin:
//         Version: 1
//         Extentions:
//             Assets2:
//                 Data: |
//                     ...
//
// Binary form (a built game): a one-byte count and the names in the
// project's stream, and one compressed data file NAME.vpak per plug-in in
// the plug-in data folder, holding each extension kind's part in kind order.
//
// Each plug-in is loaded, added (with one extension of every kind), asked to
// Register, the queued registrations run, its extensions get their data,
// then OnPostLoad. A plug-in whose library is missing or has no CreateModule
// is kept without module object: no Register, no OnPostLoad, but its
// extensions still get their data. The working directory changes for the
// duration of each step.

#include "engine/Core/BuildTarget.h"
#include "engine/Core/ModuleInstance.h"
#include "platform/library/Library.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <string>
#include <utility>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::core
{
	struct BaseContext;
	class IModule;
	class ModuleManager;

	class ModuleIO
	{
	public:
		explicit ModuleIO(const BaseContext& context) noexcept : m_context(context) {}

		// The text form. The base folder names the project's plug-in folder
		// ("../Plugins/") and ends with a separator. An unreadable list, a list
		// without "Plugins" or with more than 255 names throws; a plug-in whose
		// description cannot be read is reported and left out.
		sys::Pointer<ModuleInstance> LoadFromFileData(sys::StringView text, sys::WStringView baseFolder) const;
		// The binary form, from the project stream at the plug-in data, with
		// the data files in `dataFolder` below the working directory. Any
		// failure ends the whole load with an exception; the plug-ins loaded
		// so far are destroyed without OnUnload and their libraries stay.
		sys::Pointer<ModuleInstance> LoadFromFileDataBinary(file::InFileStream& stream, sys::WStringView dataFolder) const;

		// The text of the plug-in list; writes every plug-in's description.
		std::string SaveData(const ModuleInstance& instance) const;
		// Writes the list into the stream and every plug-in's data file into
		// the folder "Plugins" (created when missing). The target changes nothing.
		void SaveDataBinary(const ModuleInstance& instance, file::OutFileStream& stream, BuildTarget target) const;

	private:
		using Storages = ModuleInstance::Storages;
		using LoadedLibrary = std::pair<platform::LibraryHandle, sys::Pointer<IModule>>;

		ModuleManager& GetManager() const;
		// The folder that holds NAME.vplugin: the base folder, the first
		// additional module path that has it, else the default modules path.
		std::u16string FindPluginFolder(sys::WStringView absoluteBase, sys::WStringView name) const;
		void LoadModule(Storages& storages, sys::WStringView name, std::u16string path) const;
		// Keeps a plug-in whose name is no plain file name, without reading anything of it.
		void KeepRefusedModule(Storages& storages, sys::WStringView name) const;
		// Both parts are empty when the library cannot be loaded or has no CreateModule.
		LoadedLibrary LoadDllFromFile(sys::WStringView path, sys::WStringView name) const;
		void SaveModule(const ModuleStorage& storage) const;

		const BaseContext& m_context;
	};
}
