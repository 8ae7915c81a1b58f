#pragma once
// The script area's package. Its construction makes the runtime storage,
// registers the global scope and the root of the script block tree and hands
// the storage's tables to the interpreter. Its passes register, in this
// order: the script IO's context and the block-loaded hook, the four enums
// of the class model and the nine command-data types (types); the asset type
// "Event" (assets); the base, primitive and array node libraries and the
// built-in triggers (events); the script game and scene extensions (both
// "Event"), the script game and scene systems (both "Events") and the script
// player system ("Event") (extensions). Everything under "Engine\Event".

#include "engine/Core/BasePackage.h"
#include "engine/Event/Context.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

namespace vl::asset2
{
	class IO;
	class Registry;
	class Storage;
}

namespace vl::event
{
	class Instance;
	class RuntimeStorage;

	class Package : public core::BasePackage
	{
	public:
		Package();
		~Package() override;

		Context& GetContext() noexcept { return m_context; }
		// Empties the script registry; the engine's teardown calls it before anything else goes.
		void ClearRegistry() noexcept;

		void OnRegisterTypes(const core::BaseContext&) override;
		void OnRegisterEvents() override;
		// Adds the extensions and the game, scene and player systems.
		void OnAddExtentions(const core::BaseContext&) override;
		// The "Event" asset type (files "*.event") on this package's script IO.
		void OnRegisterAssets2(asset2::Registry& registry) override;

		IO& GetIO() noexcept { return *m_pIO; }
		RuntimeStorage& GetRuntimeStorage() noexcept { return *m_pRuntimeStorage; }

	private:
		void HandleBlockLoaded(sys::WStringView block);
		static void ReportInstanceChanged(void* package, Instance& instance);

		Context m_context;
		sys::Pointer<IO> m_pIO;
		sys::Pointer<RuntimeStorage> m_pRuntimeStorage;
		asset2::IO* m_pAssetIO = nullptr;
		// Its prefabs take their compiled script classes when the registry makes its runtime data.
		asset2::Storage* m_pAssetStorage = nullptr;
	};

	// "EventVisibility", "GetterVisibility" and "MethodType"; registered once per process.
	void registerScriptClassEnums();
}
