#include "engine/Core/ModuleIO.h"

#include "engine/Core/BaseContext.h"
#include "engine/Core/Context.h"
#include "engine/Core/Log.h"
#include "engine/Core/Module.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Core/RegisterStorage.h"
#include "engine/System/Compression.h"
#include "engine/System/StackTrace.h"
#include "engine/YAML/Doc.h"
#include "engine/YAML/ListNode.h"
#include "engine/YAML/MapNode.h"
#include "engine/YAML/RootDoc.h"
#include "engine/YAML/ValueNode.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/File/FileStreamStore.h"
#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <initializer_list>

namespace vl::core
{
	namespace
	{
		constexpr sys::WStringView PluginListKey = u"Plugins";
		constexpr sys::WStringView PluginKey = u"Plugin";
		constexpr sys::WStringView VersionKey = u"Version";
		constexpr sys::WStringView ExtentionsKey = u"Extentions";
		constexpr sys::WStringView DataKey = u"Data";
		constexpr sys::WStringView DescriptionExtension = u".vplugin";
		constexpr sys::WStringView DataFileExtension = u".vpak";
		constexpr sys::WStringView LibrarySuffix = u"_x64_R.so";
		constexpr std::uint8_t PluginVersion = 1;

		std::u16string concat(std::initializer_list<sys::WStringView> pieces)
		{
			std::u16string result;
			for (const sys::WStringView piece : pieces)
				result.append(piece.Data(), piece.Size());
			return result;
		}

		// Plug-in names come from project data and become file names: only a
		// plain name is accepted, so that no name reaches a library outside
		// the plug-in's folder (or, for a bare name, outside the binaries' folder).
		bool isPlainFileName(sys::WStringView name) noexcept
		{
			if (name.IsEmpty())
				return false;
			for (std::size_t i = 0; i < name.Size(); ++i)
			{
				const char16_t unit = name[i];
				if (unit == u'/' || unit == u'\\' || unit == u'\0')
					return false;
				if (unit == u'.' && i + 1 < name.Size() && name[i + 1] == u'.')
					return false;
			}
			return true;
		}

		const yaml::ListNode& getPluginList(const yaml::InDoc& doc)
		{
			const yaml::MapNode* root = doc.Root() ? doc.Root()->As<yaml::MapNode>() : nullptr;
			if (!root)
				throw file::FileException("The plugin list is no YAML map.");
			const yaml::ListNode* list = root->GetNode(PluginListKey).As<yaml::ListNode>();
			if (!list)
				throw file::FileException("The plugin list has no list under \"Plugins\".");
			return *list;
		}

		// The extension's text in a description's "Extentions" map; empty when
		// the kind's entry or its literal "Data" is missing.
		sys::StringView extentionText(const yaml::MapNode& extentions, sys::WStringView kind, std::string& storage)
		{
			const yaml::MapNode* entry = extentions.GetMapNode(kind);
			const yaml::BaseNode* data = entry ? entry->GetNodeSafe(DataKey) : nullptr;
			const yaml::LiteralTextNode* text = data ? data->As<yaml::LiteralTextNode>() : nullptr;
			storage = text ? sys::narrowString(text->GetValue()) : std::string();
			return storage;
		}

		// A plug-in's data package; a damaged one is named in the error.
		file::InFileStreamStore readPluginData(sys::WStringView path)
		{
			try
			{
				return sys::Compression::UncompressBinaryFile(path);
			}
			catch (const file::FileException& error)
			{
				file::rethrowNamingFile(path, error);
			}
		}
	}

	ModuleManager& ModuleIO::GetManager() const
	{
		return *m_context.core->moduleManager;
	}

	sys::Pointer<ModuleInstance> ModuleIO::LoadFromFileData(sys::StringView text, sys::WStringView baseFolder) const
	{
		const yaml::InDoc doc = yaml::InDoc::LoadData(text);
		const yaml::ListNode& list = getPluginList(doc);
		// A set holds at most 255 plug-ins; a longer list is refused before
		// any library is loaded.
		if (list.Size() > Storages::MaxSize)
			throw file::FileException(
				sys::format("The plugin list names {} plugins; a project holds at most {}.", list.Size(), Storages::MaxSize));

		Storages storages;
		storages.Reserve(list.Size());
		const std::u16string absoluteBase = file::makeFolderPath(file::getAbsolutePath(baseFolder));
		for (const sys::Pointer<yaml::BaseNode>& entry : list)
		{
			const yaml::ValueNode* value = entry->As<yaml::ValueNode>();
			if (!value)
				throw file::FileException("An entry of the plugin list is no plain name.");
			if (!isPlainFileName(value->GetValue()))
			{
				KeepRefusedModule(storages, value->GetValue());
				continue;
			}
			LoadModule(storages, value->GetValue(), FindPluginFolder(absoluteBase, value->GetValue()));
		}
		return sys::makePointer<ModuleInstance>(std::move(storages));
	}

	std::u16string ModuleIO::FindPluginFolder(sys::WStringView absoluteBase, sys::WStringView name) const
	{
		const auto descriptionIn = [name](sys::WStringView folder)
		{
			std::u16string pluginFolder = concat({folder, name, u"\\"});
			return file::exists(concat({pluginFolder, name, DescriptionExtension})) ? pluginFolder : std::u16string();
		};
		if (std::u16string folder = descriptionIn(absoluteBase); !folder.empty())
			return folder;
		for (const std::u16string& path : GetManager().GetAdditionalModulePaths())
			if (std::u16string folder = descriptionIn(path); !folder.empty())
				return folder;
		return concat({GetManager().GetDefaultModulesPath(), name, u"\\"});
	}

	void ModuleIO::LoadModule(Storages& storages, sys::WStringView name, std::u16string path) const
	{
		Log::Info(nullptr, "Loading plugin '{}' from config.", name);
		try
		{
			// The extensions may read files relative to the plug-in's folder.
			const file::WorkingDirectory folder(path, false, false);
			const yaml::InDoc doc = yaml::InDoc::LoadFile(concat({path, name, DescriptionExtension}));
			const yaml::MapNode* root = doc.Root() ? doc.Root()->As<yaml::MapNode>() : nullptr;
			const yaml::MapNode* plugin = root ? root->GetMapNode(PluginKey) : nullptr;
			if (!plugin)
				throw file::FileException("The plugin description has no map under \"Plugin\".");

			if (const yaml::ValueNode* version = plugin->GetValueNode(VersionKey))
			{
				const std::int32_t number = version->GetValue().ToInteger<std::int32_t>();
				if (number != PluginVersion)
					Log::Warning(nullptr, "Unknown plugin version {0}. Supported: (1)", number);
			}

			auto [library, module] = LoadDllFromFile(path, name);
			const ModuleStorage& storage =
				GetManager().AddModule(m_context, storages, name.ToString(), std::move(path), std::move(module), library);
			if (storage.GetModule())
				storage.GetModule()->Register(m_context);
			RegisterStorage::ExecuteRegister();

			const yaml::MapNode* extentions = plugin->GetMapNode(ExtentionsKey);
			if (!extentions)
				throw file::FileException("The plugin description has no map under \"Extentions\".");
			std::string text;
			std::uint8_t index = 0;
			for (const sys::WStringView kind : GetManager().EnumExtentionNames())
			{
				if (index == storage.GetExtentions().Size())
					break;
				storage.GetExtentions()[index++]->OnLoad(name, extentionText(*extentions, kind, text));
			}

			if (storage.GetModule())
				storage.GetModule()->OnPostLoad(m_context);
		}
		catch (...)
		{
			// Whatever the description, the module or an extension threw: this
			// plug-in stays as far as it got, the next one loads.
			Log::Warning(nullptr, "Failed to load config file for plugin '{0}'.", name);
		}
	}

	void ModuleIO::KeepRefusedModule(Storages& storages, sys::WStringView name) const
	{
		// The name would lead a file path out of the plug-in folder: neither
		// its description, its data nor its library is read. The plug-in is
		// kept without module object, like one whose library failed to load.
		Log::Error(nullptr, "Refused to load plugin '{}': a plugin is named by a plain file name.", name);
		GetManager().AddModule(m_context, storages, name.ToString(), {}, {}, nullptr);
	}

	ModuleIO::LoadedLibrary ModuleIO::LoadDllFromFile(sys::WStringView path, sys::WStringView name) const
	{
		if (!isPlainFileName(name))
		{
			Log::Error(nullptr, "Refused to load plugin '{}': a plugin is named by a plain file name.", name);
			return {};
		}
		const std::u16string fileName = concat({path, name, LibrarySuffix});
		const std::string systemPath = file::toSystemPath(fileName);

		std::string error;
		platform::LibraryHandle library = nullptr;
		try
		{
			library = platform::loadLibrary(systemPath.c_str(), error);
		}
		catch (...)
		{
			// What a library's static constructors throw. A fault in them is
			// no exception here; the crash handler takes it.
			Log::Error(nullptr, "Critical error while loading dll for module '{0}' DLL needs to be recompiled.", name);
			return {};
		}
		if (!library)
		{
			Log::Error(nullptr, "Failed to load dll for module {} from path '{}'. Error: '{}'", name, fileName, error);
			return {};
		}
		Log::Info(nullptr, "Successfully loaded DLL for module '{0}'.", name);
		sys::reloadStacktrace();

		const auto createModule = reinterpret_cast<CreateModuleFunction>(platform::findLibrarySymbol(library, CreateModuleName, error));
		if (!createModule)
		{
			// The library stays loaded for the rest of the process.
			Log::Warning(nullptr,
				"Dll for module '{}' has no game binding. (might be pure editor plugin, or be missing a correct CreateModule-function). Result: {}",
				name, error);
			return {};
		}
		return {library, sys::Pointer<IModule>(createModule())};
	}

	sys::Pointer<ModuleInstance> ModuleIO::LoadFromFileDataBinary(file::InFileStream& stream, sys::WStringView dataFolder) const
	{
		const file::WorkingDirectory folder(dataFolder, false, false);
		const std::uint8_t count = stream.ReadByte();
		Storages storages;
		storages.Reserve(count);
		for (std::uint8_t i = 0; i < count; ++i)
		{
			const std::u16string name = stream.ReadWideString();
			if (!isPlainFileName(name))
			{
				KeepRefusedModule(storages, name);
				continue;
			}
			const std::u16string dataFile = concat({name, DataFileExtension});
			file::InFileStreamStore data = readPluginData(dataFile);
			auto [library, module] = LoadDllFromFile({}, name);
			const ModuleStorage& storage = GetManager().AddModule(m_context, storages, name, {}, std::move(module), library);
			if (storage.GetModule())
				storage.GetModule()->Register(m_context);
			RegisterStorage::ExecuteRegister();
			try
			{
				for (const sys::Pointer<BasePluginExtention>& extention : storage.GetExtentions())
					extention->OnLoadBinary(storage.GetName(), data);
			}
			catch (const file::FileException& error)
			{
				file::rethrowNamingFile(dataFile, error);
			}
			if (storage.GetModule())
				storage.GetModule()->OnPostLoad(m_context);
		}
		return sys::makePointer<ModuleInstance>(std::move(storages));
	}

	std::string ModuleIO::SaveData(const ModuleInstance& instance) const
	{
		yaml::OutDoc doc(sys::makePointer<yaml::MapNode>());
		yaml::ListNode& list = doc.Root()->As<yaml::MapNode>()->AddList(PluginListKey);
		for (const ModuleStorage& storage : instance.GetModules())
		{
			list.AddNode(sys::makePointer<yaml::ValueNode>(storage.GetName().ToString()));
			// A refused name never becomes a file path.
			if (isPlainFileName(storage.GetName()))
				SaveModule(storage);
		}
		return doc.SaveData();
	}

	void ModuleIO::SaveModule(const ModuleStorage& storage) const
	{
		const file::WorkingDirectory folder(storage.GetPath(), !storage.GetPath().IsEmpty());
		auto [doc, plugin] = yaml::createRootDocVersion(PluginKey, PluginVersion);
		yaml::MapNode& extentions = plugin.AddMap(ExtentionsKey);
		std::uint8_t index = 0;
		for (const sys::WStringView kind : GetManager().EnumExtentionNames())
		{
			// Kinds registered after the plug-in was loaded have no extension in it.
			if (index == storage.GetExtentions().Size())
				break;
			const std::string text = storage.GetExtentions()[index++]->OnSave();
			extentions.AddMap(kind.ToString()).AddNode(DataKey, sys::makePointer<yaml::LiteralTextNode>(sys::widenString(text)));
		}
		doc.SaveFile(concat({storage.GetPath(), storage.GetName(), DescriptionExtension}));
	}

	void ModuleIO::SaveDataBinary(const ModuleInstance& instance, file::OutFileStream& stream, BuildTarget) const
	{
		const file::WorkingDirectory folder(u"Plugins");
		const auto modules = instance.GetModules();
		stream.WriteByte(modules.Size());
		for (const ModuleStorage& storage : modules)
		{
			stream.WriteWideStringView(storage.GetName());
			if (!isPlainFileName(storage.GetName()))
				continue;
			file::OutFileStreamStoreMemory data(stream.IsDebug());
			for (const sys::Pointer<BasePluginExtention>& extention : storage.GetExtentions())
				extention->OnSaveBinary(data);
			sys::Compression::Compress(data, concat({storage.GetName(), DataFileExtension}));
		}
	}
}
