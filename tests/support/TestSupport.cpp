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
}
