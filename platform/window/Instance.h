#pragma once
// A program file as the owner of window classes and of icon resources. The
// running program's instance is its own executable.

#include "platform/window/WindowTypes.h"

#include <string>
#include <utility>

namespace vl::platform
{
	class Instance
	{
	public:
		explicit Instance(std::string programPath) : m_programPath(std::move(programPath)) {}
		Instance(const Instance&) = delete;
		Instance& operator=(const Instance&) = delete;

		const std::string& GetProgramPath() const noexcept { return m_programPath; }

		// The running program (/proc/self/exe); lives for the whole process.
		static InstanceHandle GetCurrent();

	private:
		std::string m_programPath;
	};
}
