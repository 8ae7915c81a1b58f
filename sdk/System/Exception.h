#pragma once
// The engine's base error classes. Their message is a narrow (UTF-8) text,
// which what() returns.

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace vl
{
	// The engine's general error. Without a message, what() is the standard
	// exception's text; copies share the message, so copying never throws.
	class VLException : public std::exception
	{
	public:
		VLException() noexcept = default;
		explicit VLException(std::string message) : m_pMessage(std::make_shared<const std::string>(std::move(message))) {}

		const char* what() const noexcept override { return m_pMessage ? m_pMessage->c_str() : std::exception::what(); }

	private:
		std::shared_ptr<const std::string> m_pMessage;
	};

	// A failure at run time: bad files, failed system calls, broken data.
	class VLRuntimeError : public std::runtime_error
	{
	public:
		using std::runtime_error::runtime_error;
	};

	// A build step refused what it was to write (an invalid reference or
	// value in the data of a built game).
	class VLBuildError : public VLRuntimeError
	{
	public:
		using VLRuntimeError::VLRuntimeError;
	};
}
