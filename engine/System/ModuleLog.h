#pragma once
// The process log. Every module writes through a small per-namespace front end
// (vl::core::Log, vl::yaml::Log, ...) that stamps its module name on each line:
//
//     vl::yaml::Log::Warning(nullptr, "Unknown key '{}' in line {}.", key, line);
//
// The log opens itself on the first line, keeps an in-memory copy of
// everything written and hands every finished line to its hooks.

#include "engine/Core/Delegate.h"
#include "engine/Core/Signal.h"
#include "engine/Core/TypeSupplier.h"
#include "sdk/System/Format.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::sys
{
	// 0 a plain line, 1 "Info:", 2 "Warning:", every other value "Error:" (the engine passes 3).
	enum class LogType : std::uint8_t
	{
		None = 0,
		Info = 1,
		Warning = 2,
		Error = 3,
	};

	// What a logged line is about (a script, an entity, an asset, a stack
	// trace); handed to the line hook, never written to the file.
	class BaseLogContextObject
	{
	public:
		virtual ~BaseLogContextObject() = default;
		virtual std::uint8_t GetDynamicType() const noexcept = 0;
		StringView GetAdditionalInformation() const { return QueryAdditionalInformation(); }

	private:
		// Shared pointers to every context kind count through the base.
		template <class>
		friend struct RefCounter;

		virtual StringView QueryAdditionalInformation() const { return {}; }

		std::uint32_t m_refCount = 0;
	};

	using LogContext = SharedPtr<BaseLogContextObject>;

	// The typed base of every context kind; the kind is handed out on first use.
	template <class Context>
	class LogContextObject : public BaseLogContextObject
	{
	public:
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BaseLogContextObject>::GenerateNextTypeId();
			return type;
		}
		static void EnsureStaticType() noexcept { (void)GetStaticType(); }
		std::uint8_t GetDynamicType() const noexcept override { return GetStaticType(); }
	};

	// The context of lines that open the output console; no data of its own.
	class OpenOutputLogContext : public LogContextObject<OpenOutputLogContext>
	{
	};

	// A context that hides its line in the editor's console: an empty pointer.
	LogContext hideLogInEditor() noexcept;
	// True for contexts of the kind reserved for hidden lines (on the first
	// call); no context kind of the runtime is of it.
	bool isHideLogContext(const LogContext& context) noexcept;

	struct LogContent;

	class BaseModuleLog
	{
	public:
		using MessageLoggedAction = core::Action<LogContext, StringView, LogType, std::string&&>;

		static void Log(LogContext context, StringView module, LogType type, StringView message);

		// Opens the log once (thread-safe): "..\\Logs\\Output.txt" relative to
		// the working directory of that moment, after moving a previous
		// "Output.txt" aside. The file is closed at process exit.
		static void InitGuard();

		static std::string MakeTimeStamp();
		static std::string MakeLogLine(StringView module, StringView levelWord, StringView message);
		static StringView TypeToString(LogType type) noexcept;

		// Writes to the in-memory copy and to the file (LF becomes CR LF
		// there), then flushes the file.
		static void OutLog(StringView text);
		// Flushes the file, then tells every onLogged action.
		static void Flush();

		// The whole log so far, with LF line ends, widened byte by byte.
		static std::u16string GetLogContent();
		static WStringView GetLogPath();
		// Writes the in-memory copy to the file as a whole.
		static void SaveToFile(WStringView path);
		// Moves the log into the folder's "Logs" subfolder and goes on there:
		// the file so far is copied over (a previous "Output.txt" there is
		// moved aside first). Throws vl::file::FileException when the copy
		// fails; the log then stays where it was.
		static void SetLogPath(WStringView folder);

		static inline MessageLoggedAction onMessageLogged;
		static inline core::Signal<> onLogged;

	private:
		static void Init();
		static void DeInit();

		static Pointer<LogContent> m_pContent;
	};

	// The front end of one module: `Class` supplies `strModule`.
	template <class Class>
	class ModuleLogBase
	{
	public:
		template <class... Args>
		static void Log(LogContext context, LogType type, StringView format, const Args&... args)
		{
			BaseModuleLog::Log(std::move(context), Class::strModule, type, sys::format(format, args...));
		}
		template <class... Args>
		static void Info(LogContext context, StringView format, const Args&... args)
		{
			Log(std::move(context), LogType::Info, format, args...);
		}
		template <class... Args>
		static void Warning(LogContext context, StringView format, const Args&... args)
		{
			Log(std::move(context), LogType::Warning, format, args...);
		}
		template <class... Args>
		static void Error(LogContext context, StringView format, const Args&... args)
		{
			Log(std::move(context), LogType::Error, format, args...);
		}
	};

	namespace impl
	{
		// Logs SDK reports under "SDK": warnings, or errors when the flag is set.
		void logSDKCallback(StringView message, bool isError);
	}
}

// Declares the log front end of a namespace: VL_MODULE_LOG("YAML") inside
// namespace vl::yaml gives vl::yaml::Log.
#define VL_MODULE_LOG(moduleName)                                  \
	class Log : public ::vl::sys::ModuleLogBase<Log>              \
	{                                                              \
		friend class ::vl::sys::ModuleLogBase<Log>;                \
		static constexpr ::vl::sys::StringView strModule = moduleName; \
	}
