#pragma once
// The plug-ins of one project, in load order (at most 255). Destroying the
// instance unloads them: every extension gets OnUnload first, then the
// storages are destroyed from the last to the first (extensions, then module
// objects), and only then are the libraries freed, in load order, so no
// library goes while an object made by it still exists.

#include "engine/Core/ModuleStorage.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	struct BaseContext;

	class ModuleInstance
	{
	public:
		using Storages = sys::Vector<ModuleStorage, std::uint8_t>;

		explicit ModuleInstance(Storages storages) noexcept;
		ModuleInstance(const ModuleInstance&) = delete;
		ModuleInstance& operator=(const ModuleInstance&) = delete;
		~ModuleInstance();

		sys::ArrayView<const ModuleStorage, std::uint8_t> GetModules() const noexcept { return m_vModules; }

		// Calls Register of every plug-in that has a module object, in load
		// order, with the plug-in's folder as working directory. For users of
		// the library that register modules themselves; the loader does its own.
		void InitModules(const BaseContext& context);

	private:
		Storages m_vModules;
	};
}
