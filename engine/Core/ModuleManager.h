#pragma once
// The engine-wide registry of plug-in extension kinds and of the folders
// where plug-ins are looked for. Kinds are registered while the engine adds
// its packages' extensions; a plug-in gets one extension of every kind known
// when it is added, in the kinds' order, so position k of EnumExtentionNames
// belongs to position k of every storage's extensions.

#include "engine/Core/ModuleStorage.h"
#include "engine/Core/PluginExtention.h"
#include "platform/library/Library.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	struct BaseContext;
	class IModule;

	class ModuleManager
	{
	public:
		using ExtentionFactory = sys::Pointer<BasePluginExtention> (*)(const BaseContext& context, bool flag);
		using Extentions = ModuleStorage::Extentions;
		using Storages = sys::Vector<ModuleStorage, std::uint8_t>;
		using ModulePaths = sys::Vector<std::u16string, std::uint32_t>;

		ModuleManager() noexcept = default;
		ModuleManager(const ModuleManager&) = delete;
		ModuleManager& operator=(const ModuleManager&) = delete;

		// Appends a kind; T derives from PluginExtention<T>.
		template <class T>
		void AddPluginExtention(std::u16string name)
		{
			m_vExtentionKinds.EmplaceBack(ExtentionKind{&T::Create, std::move(name)});
		}

		// One new extension of every kind, in kind order.
		Extentions CreateExtentions(const BaseContext& context, bool flag) const;
		sys::SizedGenerator<sys::WStringView, std::uint8_t> EnumExtentionNames() const;

		// Appends a storage made of the module, the library, new extensions of
		// every kind, the folder path and the name, and returns it.
		ModuleStorage& AddModule(const BaseContext& context, Storages& storages, std::u16string name, std::u16string path,
			sys::Pointer<IModule> module, platform::LibraryHandle library) const;

		sys::WStringView GetDefaultModulesPath() const noexcept { return m_defaultModulesPath; }
		void SetDefaultModulesPath(std::u16string path) noexcept { m_defaultModulesPath = std::move(path); }
		sys::ArrayView<const std::u16string, std::uint32_t> GetAdditionalModulePaths() const noexcept
		{
			return m_vAdditionalModulePaths;
		}
		void SetAdditionalModulePaths(ModulePaths paths) noexcept { m_vAdditionalModulePaths = std::move(paths); }

	private:
		struct ExtentionKind
		{
			ExtentionFactory factory;
			std::u16string name;
		};

		// Folder forms: each ends with a separator.
		std::u16string m_defaultModulesPath;
		ModulePaths m_vAdditionalModulePaths;
		sys::Vector<ExtentionKind, std::uint8_t> m_vExtentionKinds;
	};
}
