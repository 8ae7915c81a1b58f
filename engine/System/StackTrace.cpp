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

	// Never inlined: callers count its frame among the ones they skip.
	[[gnu::noinline]] void enumStack(StackEntryCallback callback, std::uint32_t skip, const void* context)
	{
		Walk walk{callback};
		platform::walkStack(&forwardFrame, &walk, skip, context);
	}

	namespace
	{
		// The frames enumStack would describe, found the other way round:
		// the resolver is asked first, and only a frame it describes is
		// checked for a source file (which would name it instead).
		bool forwardGeneratedFrame(void* user, const platform::StackFrame& frame)
		{
			if (!s_resolver.function)
				return true;
			StackEntry entry;
			entry.address = frame.address;
			s_resolver.function(s_resolver.userData, frame.address, entry);
			if (entry.description.empty() || platform::hasSourceFile(frame.address))
				return true;
			return static_cast<Walk*>(user)->callback(entry);
		}
	}

	// Never inlined, as enumStack.
	[[gnu::noinline]] void enumGeneratedStack(StackEntryCallback callback, std::uint32_t skip)
	{
		Walk walk{callback};
		platform::walkStack(&forwardGeneratedFrame, &walk, skip, nullptr, platform::FrameNames::None);
	}

	namespace
	{
		// The allocation helper between the code that makes a log context and
		// its constructor: a frame of its own, an inlined frame or none at
		// all, depending on the optimisation and the debug information.
		bool isMakeShared(StringView function) noexcept
		{
			return function.Find("vl::sys::makeShared<") != StringView::npos;
		}

		// The trace from the frame that `returnAddress` returns into: found by
		// the address, not by counting the frames of the walk, which differ
		// with inlining.
		Stacktrace captureTrace(const void* returnAddress, std::uint32_t skip, bool passOverMakeShared)
		{
			Stacktrace trace;
			bool first = true;
			const auto addFrame = [&](const StackEntry& entry)
			{
				if (passOverMakeShared && isMakeShared(entry.name))
					return true;
				passOverMakeShared = false;
				if (skip > 0)
				{
					--skip;
					return true;
				}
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
			Walk walk{addFrame};
			platform::walkStackFrom(&forwardFrame, &walk, returnAddress, 0);
			return trace;
		}
	}

	[[gnu::noinline]] Stacktrace getStackTrace(std::uint32_t skip)
	{
		return captureTrace(__builtin_return_address(0), skip, false);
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

	// The trace starts at the code that made the context, whether makeShared
	// stands between as a frame, as inlined code or not at all.
	[[gnu::noinline]] StacktraceLogContext::StacktraceLogContext(std::uint32_t skip)
		: m_stacktrace(captureTrace(__builtin_return_address(0), skip, true))
	{
	}

	StacktraceLogContext::StacktraceLogContext(LogContext&& innerContext) : m_innerContext(std::move(innerContext)) {}
}
