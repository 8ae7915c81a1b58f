#include "sdk/System/Process.h"

#include "sdk/File/SystemPath.h"
#include "sdk/System/CommandLine.h"
#include "sdk/System/ErrorText.h"
#include "sdk/System/Format.h"
#include "sdk/System/LogSDK.h"
#include "sdk/System/StringConversion.h"

#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

extern char** environ;

namespace vl::sys
{
	namespace
	{
		std::int32_t s_comUseCount = 0;

		// The argument strings of one start, kept alive until the spawn.
		struct ArgumentVector
		{
			std::vector<std::string> texts;
			std::vector<char*> pointers;

			char* const* Get()
			{
				pointers.clear();
				for (std::string& text : texts)
					pointers.push_back(text.data());
				pointers.push_back(nullptr);
				return pointers.data();
			}
		};

		// File actions and attributes every child gets: nothing open beyond
		// the standard three, no blocked signals (a crash handler starts
		// programs while crash signals are blocked).
		class SpawnSetup
		{
		public:
			SpawnSetup()
			{
				posix_spawn_file_actions_init(&m_actions);
				posix_spawnattr_init(&m_attributes);
				sigset_t none;
				sigemptyset(&none);
				posix_spawnattr_setsigmask(&m_attributes, &none);
				m_flags = POSIX_SPAWN_SETSIGMASK;
			}
			~SpawnSetup()
			{
				posix_spawn_file_actions_destroy(&m_actions);
				posix_spawnattr_destroy(&m_attributes);
			}
			SpawnSetup(const SpawnSetup&) = delete;
			SpawnSetup& operator=(const SpawnSetup&) = delete;

			void NewProcessGroup()
			{
				posix_spawnattr_setpgroup(&m_attributes, 0);
				m_flags |= POSIX_SPAWN_SETPGROUP;
			}
			posix_spawn_file_actions_t* Actions() { return &m_actions; }
			posix_spawnattr_t* Attributes()
			{
				posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
				posix_spawnattr_setflags(&m_attributes, static_cast<short>(m_flags));
				return &m_attributes;
			}

		private:
			posix_spawn_file_actions_t m_actions;
			posix_spawnattr_t m_attributes;
			int m_flags = 0;
		};

		int waitForExit(pid_t pid)
		{
			int status = 0;
			while (::waitpid(pid, &status, 0) < 0)
				if (errno != EINTR)
					return -1;
			return status;
		}

		// Spawns the program through a short-lived middle process that ends at
		// once: the program is then adopted and reaped by the system, so a
		// child nobody waits for never stays behind as a zombie. Works from a
		// signal handler (no thread, no atfork handlers). Returns 0 or the
		// error number of the start.
		int spawnDetached(const std::string& program, char* const* argv, SpawnSetup& setup)
		{
			posix_spawnattr_t* attributes = setup.Attributes();
			const pid_t middle = ::_Fork();
			if (middle < 0)
				return errno;
			if (middle == 0)
			{
				pid_t child = 0;
				const int error = ::posix_spawn(&child, program.c_str(), setup.Actions(), attributes, argv, environ);
				::_exit(error);
			}
			const int status = waitForExit(middle);
			if (status < 0 || !WIFEXITED(status))
				return EIO;
			return WEXITSTATUS(status);
		}

		std::string quoteForReport(const std::vector<std::u16string>& arguments)
		{
			std::string text;
			for (const std::u16string& argument : arguments)
				formatAppend(text, " \"{}\"", argument);
			return text;
		}
	}

	bool shellOpen(WStringView path)
	{
		const std::string target = file::toSystemPath(path);
		ArgumentVector argv;
		argv.texts = {"xdg-open", target};
		SpawnSetup setup;
		pid_t child = 0;
		if (::posix_spawnp(&child, "xdg-open", setup.Actions(), setup.Attributes(), argv.Get(), environ) != 0)
			return false;
		const int status = waitForExit(child);
		return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	bool runProcess(WStringView program, const std::vector<std::u16string>& arguments, WStringView workingFolder, bool debug)
	{
		(void)debug;
		// A relative program path names a file under the caller's folder, also
		// when the child is to start in another one.
		std::string programPath = file::toSystemPath(program);
		std::error_code ignored;
		if (!programPath.empty() && programPath.front() != '/')
			programPath = std::filesystem::absolute(programPath, ignored).string();

		ArgumentVector argv;
		argv.texts.push_back(programPath);
		for (const std::u16string& argument : arguments)
			argv.texts.push_back(toUtf8(argument));

		SpawnSetup setup;
		setup.NewProcessGroup();
		std::string folder;
		if (!workingFolder.IsEmpty())
		{
			folder = file::toSystemPath(workingFolder);
			posix_spawn_file_actions_addchdir_np(setup.Actions(), folder.c_str());
		}
		const int error = programPath.empty() ? ENOENT : spawnDetached(programPath, argv.Get(), setup);
		if (error == 0)
			return true;
		impl::logSDK(format("Failed to create process '{0}' with command-line '{1}'. Error: {2}", program, quoteForReport(arguments),
							getErrorText(error)),
					 true);
		return false;
	}

	bool runProcess(WStringView program, WStringView commandLine, WStringView workingFolder, bool debug)
	{
		return runProcess(program, splitCommandLine(commandLine), workingFolder, debug);
	}

	bool sysCall(StringView command, SysCallOutput output)
	{
		const std::vector<std::u16string> words = splitCommandLine(fromUtf8(command));
		ArgumentVector argv;
		for (const std::u16string& word : words)
			argv.texts.push_back(toUtf8(word));

		int pipeEnds[2] = {-1, -1};
		if (output && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
			return false;

		SpawnSetup setup;
		posix_spawn_file_actions_addopen(setup.Actions(), 0, "/dev/null", O_RDONLY, 0);
		if (output)
		{
			posix_spawn_file_actions_adddup2(setup.Actions(), pipeEnds[1], 1);
			posix_spawn_file_actions_adddup2(setup.Actions(), pipeEnds[1], 2);
		}
		pid_t child = 0;
		const int error = argv.texts.empty() ? ENOENT
											 : ::posix_spawnp(&child, argv.texts.front().c_str(), setup.Actions(), setup.Attributes(), argv.Get(), environ);
		if (output)
			::close(pipeEnds[1]);
		if (error != 0)
		{
			if (output)
				::close(pipeEnds[0]);
			impl::logSDK(format("Failed to perform sysCall '{}': {}", command, getErrorText(error)), true);
			return false;
		}

		if (output)
		{
			char chunk[1024];
			for (;;)
			{
				const ssize_t count = ::read(pipeEnds[0], chunk, sizeof(chunk));
				if (count < 0 && errno == EINTR)
					continue;
				if (count <= 0)
					break;
				std::size_t kept = 0;
				for (ssize_t i = 0; i < count; ++i)
					if (chunk[i] != '\r')
						chunk[kept++] = chunk[i];
				if (kept > 0)
					output(StringView(chunk, kept));
			}
			::close(pipeEnds[0]);
		}
		const int status = waitForExit(child);
		return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

	Generator<WStringView> iterateLoadedModules()
	{
		std::vector<std::string> paths;
		::dl_iterate_phdr(
			[](dl_phdr_info* info, std::size_t, void* data)
			{
				auto& found = *static_cast<std::vector<std::string>*>(data);
				// The program itself is listed first, without a name.
				if (found.empty() && (!info->dlpi_name || !*info->dlpi_name))
				{
					std::error_code ignored;
					found.push_back(std::filesystem::read_symlink("/proc/self/exe", ignored).string());
				}
				else if (info->dlpi_name && *info->dlpi_name)
					found.push_back(info->dlpi_name);
				return 0;
			},
			&paths);
		for (const std::string& path : paths)
		{
			const std::u16string text = file::fromSystemPath(path);
			co_yield WStringView(text);
		}
	}

	std::int32_t parseInt(WStringView text) noexcept
	{
		return text.ToInteger<std::int32_t>();
	}

	ComGuard::ComGuard() noexcept : m_holdsUnit(true)
	{
		++s_comUseCount;
	}

	ComGuard::ComGuard(ComGuard&& other) noexcept : m_holdsUnit(other.m_holdsUnit)
	{
		other.m_holdsUnit = false;
	}

	ComGuard& ComGuard::operator=(ComGuard&& other) noexcept
	{
		if (this != &other)
		{
			release();
			m_holdsUnit = other.m_holdsUnit;
			other.m_holdsUnit = false;
		}
		return *this;
	}

	ComGuard::~ComGuard()
	{
		release();
	}

	std::int32_t ComGuard::GetUseCount() noexcept
	{
		return s_comUseCount;
	}

	void ComGuard::release() noexcept
	{
		if (m_holdsUnit)
		{
			--s_comUseCount;
			m_holdsUnit = false;
		}
	}
}
