#pragma once
// Call stacks of the current thread, from the current point or from a signal
// context, frame by frame with function, source file and line.

#include "engine/System/ModuleLog.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::sys
{
	// One frame as handed to a frame callback. The views point into the
	// walker's buffers and are valid only during the callback.
	struct StackEntry
	{
		std::uint64_t address = 0;
		StringView name;
		// Empty when unknown.
		StringView file;
		std::uint32_t line = 0;
		// Filled only by a frame resolver.
		std::string description;
	};

	struct Stacktrace
	{
		std::string text;
		// File and line of the first frame that has a source file.
		std::string file;
		std::uint32_t line = 0;
	};

	using StackEntryCallback = FunctionRef<bool(const StackEntry&)>;

	// Walks the current thread's stack: from the signal context (a ucontext_t)
	// when given, else from the current point. Skips the first `skip` frames
	// (counted from enumStack's own frame for a walk from the current point,
	// from the faulting frame for a context) and calls the callback for each
	// further frame until it returns false or the stack ends. Walks must not
	// overlap.
	void enumStack(StackEntryCallback callback, std::uint32_t skip, const void* context = nullptr);

	// Walks as enumStack from the current point, but hands the callback only
	// the frames that enumStack would give a resolver's description (frames
	// without source file, such as generated code), and passes over the
	// others unnamed: a module's debug information is read only for a frame
	// the resolver describes, so a trace of generated frames reads none. For
	// traces that list described frames alone.
	void enumGeneratedStack(StackEntryCallback callback, std::uint32_t skip);

	// The trace of the current point: from the caller on (the frame found by
	// the call's return address, at every optimisation level), skipping
	// `skip` frames below it.
	Stacktrace getStackTrace(std::uint32_t skip = 0);

	// The module list is read anew by the next walk (after a library load).
	void reloadStacktrace();

	// Reads the symbols of the program's own modules now, so that a walk in
	// a crash handler rarely has to; other modules are read when a frame
	// first lies in them.
	void prepareStacktrace();

	// Appends "\n{name} ({file}: {line})", the description, or "\n<UNKNOWN>".
	void appendStackEntry(std::string& target, const StackEntry& entry);
	void appendStackEntry(std::u16string& target, const StackEntry& entry);

	namespace impl
	{
		// Describes frames without source file (generated code). One slot; a
		// later call replaces the resolver, a null function removes it.
		using StackEntryResolver = void (*)(void* userData, std::uint64_t address, StackEntry& entry);
		void setStackEntryResolver(StackEntryResolver resolver, void* userData);
	}

	class StacktraceLogContext : public LogContextObject<StacktraceLogContext>
	{
	public:
		// Captures the trace of the constructing code (the code that calls the
		// constructor, or makeShared with it), skipping `skip` frames.
		explicit StacktraceLogContext(std::uint32_t skip);
		// No trace, only the inner context.
		explicit StacktraceLogContext(LogContext&& innerContext);

		const Stacktrace& GetStacktrace() const noexcept { return m_stacktrace; }
		const LogContext& GetInnerContext() const noexcept { return m_innerContext; }

	private:
		StringView QueryAdditionalInformation() const override { return m_stacktrace.text; }

		Stacktrace m_stacktrace;
		LogContext m_innerContext;
	};
}
