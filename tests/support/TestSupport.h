#pragma once
// Helpers shared by the test suites.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vl::test
{
	// A fresh folder under the system's temporary folder, removed with its
	// contents when the object goes.
	class TempDir
	{
	public:
		TempDir();
		~TempDir();
		TempDir(const TempDir&) = delete;
		TempDir& operator=(const TempDir&) = delete;

		const std::filesystem::path& Path() const noexcept { return m_path; }
		std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }

	private:
		std::filesystem::path m_path;
	};

	// Whole-file helpers that bypass the engine's own file layer.
	std::string readFileBytes(const std::filesystem::path& path);
	void writeFileBytes(const std::filesystem::path& path, const std::string& bytes);
	// The text with every LF turned into CR LF, as text files are written.
	std::string withCrLf(const std::string& text);
	// The bytes as a string, for comparing binary layouts: bytesOf({0xA1, 0xFC}).
	std::string bytesOf(std::initializer_list<unsigned> bytes);

	// Whether a process that has not ended (no zombie: a zombie's command line
	// is empty) has exactly this argument on its command line, its program
	// included.
	bool isProcessRunningWith(std::string_view argument);
	// Whether a process that has not ended runs the program file (compared
	// as the file, whatever path started it).
	bool isProgramRunning(const std::filesystem::path& program);

	// Sets (or, with null, clears) an environment variable for the life of
	// the object, then puts the previous state back.
	class ScopedEnv
	{
	public:
		ScopedEnv(const char* name, const char* value) : m_name(name)
		{
			if (const char* previous = std::getenv(name))
				m_previous = previous;
			if (value)
				::setenv(name, value, 1);
			else
				::unsetenv(name);
		}
		~ScopedEnv()
		{
			if (m_previous)
				::setenv(m_name, m_previous->c_str(), 1);
			else
				::unsetenv(m_name);
		}
		ScopedEnv(const ScopedEnv&) = delete;
		ScopedEnv& operator=(const ScopedEnv&) = delete;

	private:
		const char* m_name;
		std::optional<std::string> m_previous;
	};
}
