#include "engine/Api/BaseEngine.h"

#include "engine/Core/BasePackage.h"

namespace vl::api
{
	BaseEngine::~BaseEngine() = default;

	void BaseEngine::AddPackage(core::BasePackage& package)
	{
		m_vPackages.EmplaceBack(&package);
	}

	void BaseEngine::RunPackagePasses(const core::BaseContext& context, asset2::Registry& assetRegistry,
		core::MessageHandler& messageHandler, sys::FunctionRef<void()> registerSystemScriptFunctions)
	{
		// The count is read anew for every pass.
		auto forEachPackage = [this](auto&& pass)
		{
			const std::uint8_t count = m_vPackages.Size();
			for (std::uint8_t i = 0; i < count; ++i)
				pass(*m_vPackages[i]);
		};
		forEachPackage([&](core::BasePackage& package) { package.OnRegisterTypes(context); });
		forEachPackage([&](core::BasePackage& package) { package.OnRegisterAssets2(assetRegistry); });
		forEachPackage([](core::BasePackage& package) { package.OnRegisterEvents(); });
		registerSystemScriptFunctions.CallSafe();
		forEachPackage([&](core::BasePackage& package) { package.OnAddExtentions(context); });
		// A handler the message handler did not take is deleted here.
		forEachPackage(
			[&](core::BasePackage& package)
			{
				if (sys::Pointer<core::UserMessageHandler> handler = package.OnCreateMessageHandler())
					messageHandler.RegisterUserMessageHandler(std::move(handler));
			});
	}
}
