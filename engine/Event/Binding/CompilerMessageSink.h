#pragma once
// The one path by which compile and placement problems of a unit become
// compiler messages: the reporting code names a code, the node and pin and a
// detail text; the sink builds the message with what it knows of the place
// being compiled (class, unit, method or macro) and hands it to the callback
// the compilation was started with, which stores it. Without a callback no
// message is built; an error still marks the compilation as failed.

#include "engine/Event/Bytecode/CompilerMessage.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class RuntimeBaseObject;
	class RuntimeCommand;
	class RuntimeInstance;

	// What is being compiled.
	struct CompilerMessageContext
	{
		static constexpr std::uint8_t NO_UNIT = 0;
		static constexpr std::uint8_t MAIN_UNIT = 1;
		static constexpr std::uint8_t STATIC_UNIT = 2;

		const RuntimeInstance* instance = nullptr;
		std::uint8_t unitKind = NO_UNIT;
		const RuntimeBaseObject* method = nullptr;
		const RuntimeBaseObject* macro = nullptr;

		static CompilerMessageContext ForClass(const RuntimeInstance& instance) noexcept { return {&instance, NO_UNIT, nullptr, nullptr}; }
		static CompilerMessageContext ForUnit(const RuntimeInstance& instance, bool isStatic) noexcept
		{
			return {&instance, isStatic ? STATIC_UNIT : MAIN_UNIT, nullptr, nullptr};
		}
		static CompilerMessageContext ForMethod(const RuntimeInstance& instance, const RuntimeBaseObject& method) noexcept
		{
			return {&instance, NO_UNIT, &method, nullptr};
		}
		static CompilerMessageContext ForMacro(const RuntimeInstance& instance, const RuntimeBaseObject& macro) noexcept
		{
			return {&instance, NO_UNIT, nullptr, &macro};
		}
	};

	class CompilerMessageSink
	{
	public:
		using Callback = void (*)(void* user, const CompilerMessage& message);

		explicit CompilerMessageSink(CompilerMessageContext context) noexcept : m_context(context) {}
		CompilerMessageSink(const CompilerMessageSink&) = delete;
		CompilerMessageSink& operator=(const CompilerMessageSink&) = delete;

		// A null callback stops messages from being built.
		void SetCallback(void* user, Callback callback) noexcept
		{
			m_pUser = user;
			m_callback = callback;
		}
		bool HasCallback() const noexcept { return m_callback != nullptr; }

		bool HasErrors() const noexcept { return m_hasErrors; }
		// The flag, cleared.
		bool TakeErrors() noexcept
		{
			const bool hadErrors = m_hasErrors;
			m_hasErrors = false;
			return hadErrors;
		}
		CompilerMessageContext GetContext() const noexcept { return m_context; }
		// "For method ...", "For main execution unit of instance ..." and so on;
		// empty until the first message is built.
		const std::string& GetDescription() const noexcept { return m_description; }

		// An error marks the compilation failed, also without a callback.
		void QueueError(CompileError error, const RuntimeCommand* node, CompilerMessage::Pin pin, sys::WStringView text);
		void QueueWarning(CompileWarning warning, const RuntimeCommand* node, CompilerMessage::Pin pin, sys::WStringView text);

	private:
		void PrepareDescription();

		void* m_pUser = nullptr;
		Callback m_callback = nullptr;
		CompilerMessageContext m_context;
		std::string m_description;
		bool m_hasErrors = false;
	};

	namespace impl
	{
		// A node's pin as a message names it; the second byte is not read.
		struct CompilerMessagePinTarget
		{
			const RuntimeCommand* node = nullptr;
			std::uint8_t slot = 0xFF;
			std::uint8_t secondSlot = 0xFF;
			std::uint8_t kind = CompilerMessage::Pin::NO_PIN_KIND;
		};

		void reportCommandMessage(CompilerMessageSink& sink, CompileError error, const RuntimeCommand* node, sys::WStringView text);
		void reportPinMessage(CompilerMessageSink& sink, CompileError error, const CompilerMessagePinTarget& pin, sys::WStringView text);
		void reportUnitMessage(CompilerMessageSink& sink, CompileError error, sys::WStringView text);
		void reportCommandWarning(CompilerMessageSink& sink, CompileWarning warning, const RuntimeCommand* node, sys::WStringView text);
		void reportPinWarning(CompilerMessageSink& sink, CompileWarning warning, const CompilerMessagePinTarget& pin, sys::WStringView text);
		void reportUnitWarning(CompilerMessageSink& sink, CompileWarning warning, sys::WStringView text);

		void queueCompileError(CompilerMessageSink& sink, CompileError error, const RuntimeCommand* node, CompilerMessage::Pin pin,
			sys::WStringView text);
		void queueCompileWarning(CompilerMessageSink& sink, CompileWarning warning, const RuntimeCommand* node, CompilerMessage::Pin pin,
			sys::WStringView text);

		CompilerMessage makeCompileErrorMessage(const CompilerMessageContext& context, CompileError error, const RuntimeCommand* node,
			CompilerMessage::Pin pin, sys::WStringView text);
		CompilerMessage makeCompileWarningMessage(const CompilerMessageContext& context, CompileWarning warning, const RuntimeCommand* node,
			CompilerMessage::Pin pin, sys::WStringView text);

		// The description of what is compiled.
		std::string describeCompilerMessageContext(const CompilerMessageContext& context);
	}
}
