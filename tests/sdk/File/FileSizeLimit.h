#pragma once
// Limits the size of files this process may write while the object lives, so
// that writes past the limit fail (EFBIG) the way a full disk would.

#include <csignal>
#include <sys/resource.h>

namespace vl::test
{
	class FileSizeLimit
	{
	public:
		explicit FileSizeLimit(rlim_t bytes) : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN))
		{
			::getrlimit(RLIMIT_FSIZE, &m_previous);
			rlimit limited = m_previous;
			limited.rlim_cur = bytes;
			m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
		}
		~FileSizeLimit()
		{
			::setrlimit(RLIMIT_FSIZE, &m_previous);
			std::signal(SIGXFSZ, m_previousHandler);
		}
		FileSizeLimit(const FileSizeLimit&) = delete;
		FileSizeLimit& operator=(const FileSizeLimit&) = delete;

		bool IsActive() const noexcept { return m_active; }

	private:
		void (*m_previousHandler)(int);
		rlimit m_previous{};
		bool m_active = false;
	};
}
