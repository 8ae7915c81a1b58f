// A plug-in that registers an asset type of its own (its declaration, IO
// and accessor are this library's code) and brings assets of it. The closing
// of its library is written to the log as a "TRACE" line.

#include "engine/Asset2/AssetIO.h"
#include "engine/Asset2/Declaration.h"
#include "engine/Asset2/Registry.h"
#include "engine/Core/Log.h"
#include "engine/Core/Module.h"

#include <string>

namespace
{
	using namespace vl;

	struct LibraryLifetime
	{
		~LibraryLifetime() { core::Log::Info(nullptr, "TRACE VlTestAssets library closed"); }
	} s_lifetime;

	class ShellAsset final : public asset2::Asset<ShellAsset>
	{
	public:
		static asset2::AssetDeclaration GenerateDeclaration() { return asset2::AssetDeclaration(u"TestPluginShell", {}, false, false); }
		std::string text;
	};

	class ShellIO final : public asset2::AssetIO<ShellAsset>
	{
		void OnLoad(ShellAsset& asset, sys::StringView data) const override { asset.text = data.ToString(); }
	};

	constexpr sys::WStringLiteral ShellExtensions[] = {u"shell"};

	class AssetModule final : public core::IModule
	{
	public:
		void Register(const core::BaseContext& context) override
		{
			asset2::impl::getRegistryFromContext(context).RegisterAsset<ShellAsset, ShellIO>(u"Shells", ShellExtensions);
		}
	};
}

extern "C" core::IModule* CreateModule()
{
	return new AssetModule();
}
