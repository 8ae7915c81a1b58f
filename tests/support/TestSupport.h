#pragma once
// Helpers shared by the test suites.

#include <filesystem>
#include <string>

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
}
