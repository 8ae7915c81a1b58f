#pragma once
// Shared pieces of the plug-in module tests: the log read back as a list of
// "Level: message" lines, two traced plug-in extension kinds, an engine
// context holding a module manager, and the test plug-in libraries.

#include "engine/Core/BaseContext.h"
#include "engine/Core/Context.h"
#include "engine/Core/Log.h"
#include "engine/Core/ModuleManager.h"
#include "engine/Core/PluginExtention.h"
#include "engine/Game/Context.h"
#include "engine/Game/GameManager.h"
#include "engine/Game/SceneIO.h"
#include "engine/Game/SceneManager.h"
#include "engine/Game/SceneStorage.h"
#include "engine/System/ModuleLog.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/StringConversion.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vl::test::modules
{
	// The log lines written while the object lives, as "Info: message".
	class LogLines : public LogCapture
	{
	public:
		std::vector<std::string> Lines() const { return Messages(); }

		// The lines that contain the text.
		std::vector<std::string> With(const std::string& text) const
		{
			std::vector<std::string> found;
			for (const std::string& line : Messages())
				if (line.find(text) != std::string::npos)
					found.push_back(line);
			return found;
		}
	};

	// Compares the lines; an expected line ending in "..." matches every
	// line that starts with the text before it (for the loader's own texts).
	inline void expectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected)
	{
		const auto matches = [](const std::string& line, const std::string& want)
		{
			if (want.size() >= 3 && want.compare(want.size() - 3, 3, "...") == 0)
				return line.compare(0, want.size() - 3, want, 0, want.size() - 3) == 0;
			return line == want;
		};
		std::size_t same = 0;
		while (same < actual.size() && same < expected.size() && matches(actual[same], expected[same]))
			++same;
		if (same == actual.size() && same == expected.size())
			return;
		std::string text = "first difference at line " + std::to_string(same) + "; expected: " +
			(same < expected.size() ? expected[same] : std::string("(no more lines)")) + "\nactual lines:";
		for (const std::string& line : actual)
			text += "\n  " + line;
		ADD_FAILURE() << text;
	}

	inline void trace(const std::string& event)
	{
		core::Log::Info(nullptr, "TRACE {}", event);
	}

	// A plug-in extension kind that traces its calls and keeps its data as one text.
	template <int Kind>
	class TraceExtention final : public core::PluginExtention<TraceExtention<Kind>>
	{
	public:
		static constexpr const char* Name = Kind == 0 ? "First" : "Second";

		TraceExtention(const core::BaseContext&, bool flag) : m_flag(flag) {}
		~TraceExtention() override { trace(std::string(Name) + " destroyed " + m_plugin); }

		void OnLoad(sys::WStringView pluginName, sys::StringView text) override
		{
			m_plugin = sys::toUtf8(pluginName);
			m_data = text.ToString();
			trace(std::string(Name) + " OnLoad " + m_plugin + " '" + m_data + "'");
		}
		void OnLoadBinary(sys::WStringView pluginName, file::InFileStream& stream) override
		{
			m_plugin = sys::toUtf8(pluginName);
			m_data = stream.ReadString();
			trace(std::string(Name) + " OnLoadBinary " + m_plugin + " '" + m_data + "'");
		}
		void OnUnload(sys::WStringView pluginName) override { trace(std::string(Name) + " OnUnload " + sys::toUtf8(pluginName)); }
		std::string OnSave() override { return m_data; }
		void OnSaveBinary(file::OutFileStream& stream) override { stream.WriteString(m_data); }

		void Set(std::string plugin, std::string data)
		{
			m_plugin = std::move(plugin);
			m_data = std::move(data);
		}
		bool GetFlag() const { return m_flag; }

	private:
		std::string m_plugin;
		std::string m_data;
		bool m_flag;
	};
	using FirstExtention = TraceExtention<0>;
	using SecondExtention = TraceExtention<1>;

	// An engine context whose core entry holds a module manager (with the
	// two traced kinds unless asked otherwise) and whose game entry holds a
	// game manager.
	struct ModuleContext
	{
		explicit ModuleContext(bool withKinds = true)
		{
			core.moduleManager = &moduleManager;
			context.core = &core;
			context.game = &game;
			if (withKinds)
			{
				moduleManager.AddPluginExtention<FirstExtention>(u"First");
				moduleManager.AddPluginExtention<SecondExtention>(u"Second");
			}
		}
		ModuleContext(const ModuleContext&) = delete;
		ModuleContext& operator=(const ModuleContext&) = delete;

		core::ModuleManager moduleManager;
		game::SceneStorage sceneStorage;
		game::SceneManager sceneManager;
		game::SceneIO sceneIO{sceneManager, sceneStorage};
		game::GameManager gameManager;
		core::Context core;
		game::Context game{sceneStorage, sceneManager, sceneIO, gameManager};
		core::BaseContext context;
	};

	// The folder of the test programs, where the test plug-ins are built.
	inline std::filesystem::path binaryFolder()
	{
		return std::filesystem::read_symlink("/proc/self/exe").parent_path();
	}

	inline std::filesystem::path testLibrary(const std::string& plugin)
	{
		return binaryFolder() / (plugin + "_x64_R.so");
	}

	// Whether the library at the path is loaded in the process now.
	inline bool isLoaded(const std::filesystem::path& library)
	{
		void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
		if (!handle)
			return false;
		::dlclose(handle);
		return true;
	}
}
