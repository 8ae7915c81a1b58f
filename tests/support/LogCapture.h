#pragma once
// Captures the process log's lines while the object lives, for tests that
// check what was logged. Only one capture is active at a time; the previous
// line hook is restored when the capture ends.

#include "engine/System/ModuleLog.h"

#include <string>
#include <string_view>
#include <vector>

namespace vl::test
{
	struct LoggedEntry
	{
		std::string module;
		sys::LogType type;
		// The message alone, without time stamp, module, level or line end.
		std::string message;
		// The whole line as the log wrote it.
		std::string line;

		// "Warning: message" ("message" for a plain line).
		std::string LevelAndMessage() const
		{
			const std::string level = sys::BaseModuleLog::TypeToString(type).ToString();
			return level.empty() ? message : level + " " + message;
		}
	};

	class LogCapture
	{
	public:
		LogCapture() : m_previous(sys::BaseModuleLog::onMessageLogged)
		{
			s_entries.clear();
			sys::BaseModuleLog::onMessageLogged = [](sys::LogContext, sys::StringView module, sys::LogType type, std::string&& line)
			{
				// The message follows "MODULE LEVEL " after the time stamp.
				const std::string prefix = module.ToString() + " " + sys::BaseModuleLog::TypeToString(type).ToString() + " ";
				const std::size_t start = line.find(prefix);
				std::string message = start == std::string::npos ? line : line.substr(start + prefix.size());
				while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
					message.pop_back();
				s_entries.push_back({module.ToString(), type, std::move(message), std::move(line)});
			};
		}
		~LogCapture() { sys::BaseModuleLog::onMessageLogged = m_previous; }
		LogCapture(const LogCapture&) = delete;
		LogCapture& operator=(const LogCapture&) = delete;

		const std::vector<LoggedEntry>& Entries() const { return s_entries; }
		void Clear() { s_entries.clear(); }

		// "Level message" of every entry, or of one module's entries.
		std::vector<std::string> Messages(std::string_view module = {}) const
		{
			std::vector<std::string> result;
			for (const LoggedEntry& entry : s_entries)
				if (module.empty() || entry.module == module)
					result.push_back(entry.LevelAndMessage());
			return result;
		}

		// Whether a whole logged line contains the text.
		bool Contains(std::string_view text) const
		{
			for (const LoggedEntry& entry : s_entries)
				if (entry.line.find(text) != std::string::npos)
					return true;
			return false;
		}

	private:
		static inline std::vector<LoggedEntry> s_entries;
		sys::BaseModuleLog::MessageLoggedAction m_previous;
	};
}
