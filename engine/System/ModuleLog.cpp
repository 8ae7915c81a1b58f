#include "engine/System/ModuleLog.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <sstream>

#include "sdk/System/StringConversion.h"

// The log's first form: lines go to the in-memory copy and the hooks. Opening
// "Output.txt", moving the previous log aside and SetLogPath come with the
// log file itself.
namespace vl::sys
{
	struct LogContent
	{
		std::ostringstream memory;
		std::u16string path;
	};

	Pointer<LogContent> BaseModuleLog::m_pContent;

	void BaseModuleLog::InitGuard()
	{
		static std::once_flag once;
		std::call_once(once, [] { Init(); });
	}

	void BaseModuleLog::Init()
	{
		m_pContent = makePointer<LogContent>();
		OutLog("Initializing application!\n");
	}

	void BaseModuleLog::DeInit() {}

	StringView BaseModuleLog::TypeToString(LogType type) noexcept
	{
		switch (type)
		{
		case LogType::None: return "";
		case LogType::Info: return "Info:";
		case LogType::Warning: return "Warning:";
		default: return "Error:";
		}
	}

	std::string BaseModuleLog::MakeTimeStamp()
	{
		using namespace std::chrono;
		const auto now = system_clock::now();
		const std::time_t seconds = system_clock::to_time_t(now);
		const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
		std::tm local{};
		localtime_r(&seconds, &local);
		char date[32];
		std::strftime(date, sizeof(date), "%d.%m.%Y %H:%M:%S", &local);
		const char* padding = millis < 10 ? "00" : millis < 100 ? "0" : "";
		return format("[{}-{}{}]", date, padding, millis);
	}

	std::string BaseModuleLog::MakeLogLine(StringView module, StringView levelWord, StringView message)
	{
		std::string line = MakeTimeStamp();
		line.reserve(line.size() + module.Size() + levelWord.Size() + message.Size() + 4);
		line += ' ';
		line.append(module.Data(), module.Size());
		line += ' ';
		line.append(levelWord.Data(), levelWord.Size());
		line += ' ';
		line.append(message.Data(), message.Size());
		line += '\n';
		return line;
	}

	void BaseModuleLog::Log(LogContext context, StringView module, LogType type, StringView message)
	{
		InitGuard();
		std::string line = MakeLogLine(module, TypeToString(type), message);
		OutLog(line);
		onMessageLogged.CallSafe(std::move(context), module, type, std::move(line));
		Flush();
	}

	void BaseModuleLog::OutLog(StringView text)
	{
		m_pContent->memory.write(text.Data(), static_cast<std::streamsize>(text.Size()));
	}

	void BaseModuleLog::Flush()
	{
		onLogged.Emit();
	}

	std::u16string BaseModuleLog::GetLogContent()
	{
		InitGuard();
		return widenString(m_pContent->memory.str());
	}

	WStringView BaseModuleLog::GetLogPath()
	{
		InitGuard();
		return m_pContent->path;
	}

	void BaseModuleLog::SaveToFile(WStringView) {}

	void BaseModuleLog::SetLogPath(WStringView) {}

	namespace impl
	{
		void logSDKCallback(StringView message, bool isError)
		{
			BaseModuleLog::Log(nullptr, "SDK", isError ? LogType::Error : LogType::Warning, message);
		}
	}
}
