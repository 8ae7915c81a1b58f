#pragma once
// What a plug-in library offers the engine: one module object, created by
// the function the library exports as
//
//     extern "C" vl::core::IModule* CreateModule() { return new PlavinModule(); }
//
// The engine owns the object and deletes it through the virtual destructor
// before it unloads the library.

namespace vl::core
{
	struct BaseContext;

	class IModule
	{
	public:
		virtual ~IModule() = default;
		// Registers everything the plug-in brings, directly or by queuing
		// registration actions under the plug-in's source path
		// ("Plugin\NAME") in RegisterStorage. Called once, after the plug-in
		// was added and before the queued registrations run.
		virtual void Register(const BaseContext& context) = 0;
		// Called after the plug-in's extensions received their data.
		virtual void OnPostLoad(const BaseContext& context) {}

	protected:
		IModule() noexcept = default;
		IModule(const IModule&) noexcept = default;
		IModule& operator=(const IModule&) noexcept = default;
	};

	// The exported entry point: a new module on the heap; ownership passes to the caller.
	using CreateModuleFunction = IModule* (*)();
	inline constexpr const char* CreateModuleName = "CreateModule";
}
