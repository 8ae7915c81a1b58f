#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vl::test
{
	TempDir::TempDir()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "vltest-XXXXXX").string();
		if (!::mkdtemp(pattern.data()))
			throw std::runtime_error("mkdtemp failed");
		m_path = pattern;
	}

	TempDir::~TempDir()
	{
		std::error_code ignored;
		std::filesystem::remove_all(m_path, ignored);
	}

	std::string readFileBytes(const std::filesystem::path& path)
	{
		std::ifstream file(path, std::ios::binary);
		if (!file)
			throw std::runtime_error("cannot read " + path.string());
		return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	}

	void writeFileBytes(const std::filesystem::path& path, const std::string& bytes)
	{
		std::filesystem::create_directories(path.parent_path());
		std::ofstream file(path, std::ios::binary | std::ios::trunc);
		file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		if (!file)
			throw std::runtime_error("cannot write " + path.string());
	}

	std::string withCrLf(const std::string& text)
	{
		std::string result;
		result.reserve(text.size());
		for (const char ch : text)
		{
			if (ch == '\n')
				result += '\r';
			result += ch;
		}
		return result;
	}

	std::string bytesOf(std::initializer_list<unsigned> bytes)
	{
		std::string result;
		result.reserve(bytes.size());
		for (const unsigned byte : bytes)
			result.push_back(static_cast<char>(byte));
		return result;
	}

	bool isProcessRunningWith(std::string_view argument)
	{
		std::error_code error;
		for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", error))
		{
			const std::string name = entry.path().filename().string();
			if (name.find_first_not_of("0123456789") != std::string::npos)
				continue;
			// Gone meanwhile, or not ours to read: the file stays empty.
			std::ifstream in(entry.path() / "cmdline", std::ios::binary);
			const std::string commandLine{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
			for (std::size_t start = 0; start < commandLine.size();)
			{
				std::size_t end = commandLine.find('\0', start);
				if (end == std::string::npos)
					end = commandLine.size();
				if (std::string_view(commandLine).substr(start, end - start) == argument)
					return true;
				start = end + 1;
			}
		}
		return false;
	}

	bool isProgramRunning(const std::filesystem::path& program)
	{
		std::error_code error;
		const std::filesystem::path target = std::filesystem::canonical(program, error);
		if (error)
			return false;
		for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", error))
		{
			const std::string name = entry.path().filename().string();
			if (name.find_first_not_of("0123456789") != std::string::npos)
				continue;
			// A zombie has no program any more; a process of another user cannot be read.
			std::error_code unreadable;
			const std::filesystem::path running = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
			if (!unreadable && running == target)
				return true;
		}
		return false;
	}
}
