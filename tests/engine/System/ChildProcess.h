#pragma once
// Starts a helper program of the system suites and waits for it.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace vl::test
{
	// The path of a helper program built beside the test executable.
	inline std::string helperProgram(const char* name)
	{
		return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
	}

	struct ChildResult
	{
		int pid = -1;
		// The exit code, or -1 when the child did not exit normally.
		int exitCode = -1;
	};

	// Runs the program in `folder` with the caller's environment plus
	// `extraEnvironment` ("NAME=value" entries, which win).
	inline ChildResult runChild(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
								const std::vector<std::string>& extraEnvironment = {})
	{
		std::vector<char*> argv;
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		std::vector<std::string> environment(extraEnvironment);
		for (char** entry = environ; *entry; ++entry)
		{
			const std::string text = *entry;
			bool replaced = false;
			for (const std::string& extra : extraEnvironment)
				replaced = replaced || text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
			if (!replaced)
				environment.push_back(text);
		}
		std::vector<char*> envp;
		for (std::string& entry : environment)
			envp.push_back(entry.data());
		envp.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
		ChildResult result;
		pid_t pid = 0;
		const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
		posix_spawn_file_actions_destroy(&actions);
		if (error != 0)
			return result;
		result.pid = pid;
		int status = 0;
		int waited = 0;
		while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR)
		{
		}
		if (waited == pid && WIFEXITED(status))
			result.exitCode = WEXITSTATUS(status);
		return result;
	}
}
