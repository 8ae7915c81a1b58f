#pragma once
// Plug-in extensions: per loaded plug-in, one object of every kind that an
// engine area registered with the module manager ("Assets2", "Gfx"). Each
// loads and saves its area's share of the plug-in's own data: a text in the
// plug-in's description file, a part of the stream in its data file.
//
//     class AssetPluginExtention final : public PluginExtention<AssetPluginExtention> { ... };
//     moduleManager.AddPluginExtention<AssetPluginExtention>(u"Assets2");

#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::file
{
	class InFileStream;
	class OutFileStream;
}

namespace vl::core
{
	struct BaseContext;

	class BasePluginExtention
	{
	public:
		virtual ~BasePluginExtention() = default;
		// The text this kind saved in the plug-in's description; possibly empty.
		virtual void OnLoad(sys::WStringView pluginName, sys::StringView text) = 0;
		// Reads this kind's part of the plug-in's data stream.
		virtual void OnLoadBinary(sys::WStringView pluginName, file::InFileStream& stream) = 0;
		// Releases what was loaded; called before any plug-in is destroyed.
		virtual void OnUnload(sys::WStringView pluginName) = 0;
		virtual std::string OnSave() = 0;
		virtual void OnSaveBinary(file::OutFileStream& stream) = 0;

	protected:
		BasePluginExtention() noexcept = default;
		BasePluginExtention(const BasePluginExtention&) noexcept = default;
		BasePluginExtention& operator=(const BasePluginExtention&) noexcept = default;
	};

	template <class T>
	class PluginExtention : public BasePluginExtention
	{
	public:
		// The kind's factory. The flag is handed to the kind as it is: plug-ins
		// loaded by the module loader get false.
		static sys::Pointer<BasePluginExtention> Create(const BaseContext& context, bool flag)
		{
			return sys::makePointer<T>(context, flag);
		}
	};
}
