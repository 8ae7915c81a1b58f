#include "engine/System/ModuleLog.h"

#include "sdk/File/FileSystem.h"
#include "sdk/File/Path.h"
#include "sdk/File/SystemPath.h"
#include "sdk/File/FileIO.h"
#include "sdk/File/WorkingDirectory.h"
#include "sdk/System/ErrorText.h"
#include "sdk/System/StringConversion.h"
#include "sdk/System/Time.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vl::sys
{
	struct LogContent
	{
		std::ofstream file;
		std::ostringstream memory;
		std::u16string path;
	};

	Pointer<LogContent> BaseModuleLog::m_pContent;

	namespace impl
	{
		// Moves "Output.txt" of the working directory to "Output_{time}.txt",
		// named after its own last-write time. Returns the error text of a
		// failed move, empty otherwise.
		std::string moveOldLogFile()
		{
			try
			{
				if (file::exists(u"Output.txt"))
				{
					const std::u16string stamp = formatTime(file::getLastWriteTime(u"Output.txt"), u"%d_%m_%Y-%H_%M_%S");
					const std::u16string target = format(u"Output_{}.txt", stamp);
					// A rename here would replace an earlier log of that name.
					if (file::exists(target))
						return format("Cannot rename 'Output.txt' to '{}': {}", target, getErrorText(EEXIST));
					file::rename(u"Output.txt", target);
				}
			}
			catch (const std::exception& error)
			{
				return error.what();
			}
			return {};
		}

		// A line without time stamp, module or level.
		void writeLogLine(StringView text)
		{
			BaseModuleLog::OutLog(text);
			BaseModuleLog::OutLog("\n");
		}
	}

	namespace
	{
		void openLogFile(std::ofstream& stream, WStringView path, std::ios::openmode mode)
		{
			// A file that cannot be opened leaves the stream failed: lines then
			// reach only the in-memory copy and the hooks.
			stream.open(file::toFsPath(path), std::ios::out | std::ios::binary | mode);
		}
	}

	void BaseModuleLog::InitGuard()
	{
		static std::once_flag once;
		std::call_once(once,
					   []
					   {
						   Init();
						   std::atexit(&DeInit);
					   });
	}

	void BaseModuleLog::Init()
	{
		file::WorkingDirectory logFolder(u"..\\Logs\\");
		const std::string moveError = impl::moveOldLogFile();
		m_pContent = makePointer<LogContent>();
		m_pContent->path = file::getAbsolutePath(u"Output.txt");
		openLogFile(m_pContent->file, m_pContent->path, std::ios::trunc);
		impl::writeLogLine("Initializing application!");
		if (!moveError.empty())
			impl::writeLogLine(format("Failed to save old log-file: {}", moveError));
	}

	void BaseModuleLog::DeInit()
	{
		if (m_pContent)
			m_pContent->file.close();
	}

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
		return makeLogTimeStamp();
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
		std::ofstream& file = m_pContent->file;
		// The file holds CR LF line ends, as every text file of the system.
		StringView rest = text;
		while (!rest.IsEmpty())
		{
			const auto [line, after] = rest.SplitFirst('\n');
			file.write(line.Data(), static_cast<std::streamsize>(line.Size()));
			if (line.Size() < rest.Size())
				file.write("\r\n", 2);
			rest = after;
		}
		file.flush();
	}

	void BaseModuleLog::Flush()
	{
		if (m_pContent)
			m_pContent->file.flush();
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

	void BaseModuleLog::SaveToFile(WStringView path)
	{
		InitGuard();
		file::saveFile(path, m_pContent->memory.str());
	}

	void BaseModuleLog::SetLogPath(WStringView folder)
	{
		InitGuard();
		const std::u16string oldPath = m_pContent->path;
		file::WorkingDirectory logFolder(file::joinPath(folder, u"Logs"));
		// The log is there already (the same project loaded again): moving the
		// file aside would take away the very file that is to be continued.
		if (file::getAbsolutePath(u"Output.txt") == oldPath)
			return;
		Log(nullptr, "SYSTEM", LogType::Info, format("Switching log-path to '{}' - file will continue there.", logFolder.GetPath()));
		const std::string moveError = impl::moveOldLogFile();
		std::u16string newPath = file::getAbsolutePath(u"Output.txt");
		file::copyFile(oldPath, newPath);
		m_pContent->file.close();
		openLogFile(m_pContent->file, newPath, std::ios::app);
		m_pContent->path = std::move(newPath);
		if (!moveError.empty())
			Log(nullptr, "SYSTEM", LogType::Error, format("Failed to save old log-file: {}", moveError));
	}

	LogContext hideLogInEditor() noexcept
	{
		return nullptr;
	}

	bool isHideLogContext(const LogContext& context) noexcept
	{
		static const std::uint8_t hiddenKind = core::TypeSupplier<BaseLogContextObject>::GenerateNextTypeId();
		return context && context->GetDynamicType() == hiddenKind;
	}

	namespace impl
	{
		void logSDKCallback(StringView message, bool isError)
		{
			BaseModuleLog::Log(nullptr, "SDK", isError ? LogType::Error : LogType::Warning, message);
		}
	}
}
