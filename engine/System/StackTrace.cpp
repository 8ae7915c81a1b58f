#include "engine/System/StackTrace.h"

#include "platform/crash/StackWalk.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::sys
{
	namespace
	{
		struct Resolver
		{
			impl::StackEntryResolver function = nullptr;
			void* userData = nullptr;
		};

		Resolver s_resolver;

		struct Walk
		{
			StackEntryCallback callback;
		};

		bool forwardFrame(void* user, const platform::StackFrame& frame)
		{
			StackEntry entry;
			entry.address = frame.address;
			if (*frame.file == '\0' && s_resolver.function)
				s_resolver.function(s_resolver.userData, frame.address, entry);
			else
			{
				entry.name = frame.function;
				entry.file = frame.file;
				entry.line = frame.line;
			}
			return static_cast<Walk*>(user)->callback(entry);
		}
	}

	void enumStack(StackEntryCallback callback, std::uint32_t skip, const void* context)
	{
		Walk walk{callback};
		platform::walkStack(&forwardFrame, &walk, skip, context);
	}

	Stacktrace getStackTrace(std::uint32_t skip)
	{
		Stacktrace trace;
		bool first = true;
		const auto addFrame = [&](const StackEntry& entry)
		{
			if (first)
			{
				first = false;
				trace.text = "Callstack:";
				trace.text.reserve(2048);
			}
			if (trace.file.empty() && !entry.file.IsEmpty())
			{
				trace.file = entry.file.ToString();
				trace.line = entry.line;
			}
			appendStackEntry(trace.text, entry);
			return true;
		};
		// Skips enumStack's frame and this one.
		enumStack(addFrame, skip + 2);
		return trace;
	}

	void reloadStacktrace()
	{
		platform::reloadStackWalk();
	}

	void prepareStacktrace()
	{
		platform::prepareStackWalk();
	}

	void appendStackEntry(std::string& target, const StackEntry& entry)
	{
		if (!entry.file.IsEmpty())
			formatAppend(target, "\n{} ({}: {})", entry.name, entry.file, entry.line);
		else if (!entry.description.empty())
		{
			target += '\n';
			target += entry.description;
		}
		else
			target += "\n<UNKNOWN>";
	}

	void appendStackEntry(std::u16string& target, const StackEntry& entry)
	{
		if (!entry.file.IsEmpty())
			formatAppend(target, u"\n{} ({}: {})", widenString(entry.name), widenString(entry.file), entry.line);
		else if (!entry.description.empty())
		{
			target += u'\n';
			target += widenString(entry.description);
		}
		else
			target += u"\n<UNKNOWN>";
	}

	namespace impl
	{
		void setStackEntryResolver(StackEntryResolver resolver, void* userData)
		{
			s_resolver = {resolver, userData};
		}
	}

	// Passes over this constructor and makeShared: the trace starts at the
	// code that made the context.
	StacktraceLogContext::StacktraceLogContext(std::uint32_t skip) : m_stacktrace(getStackTrace(skip + 2)) {}

	StacktraceLogContext::StacktraceLogContext(LogContext&& innerContext) : m_innerContext(std::move(innerContext)) {}
}
