#include "engine/Event/Binding/CompilerMessageSink.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Runtime/RuntimeBaseObject.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "sdk/System/Format.h"

#include <utility>

namespace vl::event
{
	namespace
	{
		// A message about the whole node carries no slot.
		CompilerMessage::Pin normalizedPin(CompilerMessage::Pin pin) noexcept
		{
			return pin.kind == CompilerMessage::Pin::NO_PIN_KIND ? CompilerMessage::Pin{} : pin;
		}

		struct SinkMessageOwner
		{
			std::u16string name;
			bool isMacro = false;
		};

		SinkMessageOwner messageOwnerOf(const CompilerMessageContext& context)
		{
			if (context.macro)
				return {std::u16string(context.macro->GetObjectName()), true};
			if (context.method)
				return {std::u16string(context.method->GetObjectName()), false};
			return {};
		}

		std::uint64_t assetOf(const CompilerMessageContext& context) noexcept { return context.instance ? context.instance->GetAssetUID() : 0; }

		sys::WStringView classNameOf(const CompilerMessageContext& context) noexcept
		{
			return context.instance ? context.instance->GetName() : sys::WStringView();
		}
	}

	void CompilerMessageSink::PrepareDescription()
	{
		if (m_description.empty())
			m_description = impl::describeCompilerMessageContext(m_context);
	}

	void CompilerMessageSink::QueueError(CompileError error, const RuntimeCommand* node, CompilerMessage::Pin pin, sys::WStringView text)
	{
		m_hasErrors = true;
		if (!m_callback)
			return;
		PrepareDescription();
		m_callback(m_pUser, impl::makeCompileErrorMessage(m_context, error, node, normalizedPin(pin), text));
	}

	void CompilerMessageSink::QueueWarning(CompileWarning warning, const RuntimeCommand* node, CompilerMessage::Pin pin, sys::WStringView text)
	{
		if (!m_callback)
			return;
		PrepareDescription();
		m_callback(m_pUser, impl::makeCompileWarningMessage(m_context, warning, node, normalizedPin(pin), text));
	}

	namespace impl
	{
		void reportCommandMessage(CompilerMessageSink& sink, CompileError error, const RuntimeCommand* node, sys::WStringView text)
		{
			queueCompileError(sink, error, node, CompilerMessage::Pin{}, text);
		}

		void reportPinMessage(CompilerMessageSink& sink, CompileError error, const CompilerMessagePinTarget& pin, sys::WStringView text)
		{
			queueCompileError(sink, error, pin.node, CompilerMessage::Pin{pin.kind, pin.slot}, text);
		}

		void reportUnitMessage(CompilerMessageSink& sink, CompileError error, sys::WStringView text)
		{
			queueCompileError(sink, error, nullptr, CompilerMessage::Pin{}, text);
		}

		void reportCommandWarning(CompilerMessageSink& sink, CompileWarning warning, const RuntimeCommand* node, sys::WStringView text)
		{
			queueCompileWarning(sink, warning, node, CompilerMessage::Pin{}, text);
		}

		void reportPinWarning(CompilerMessageSink& sink, CompileWarning warning, const CompilerMessagePinTarget& pin, sys::WStringView text)
		{
			queueCompileWarning(sink, warning, pin.node, CompilerMessage::Pin{pin.kind, pin.slot}, text);
		}

		void reportUnitWarning(CompilerMessageSink& sink, CompileWarning warning, sys::WStringView text)
		{
			queueCompileWarning(sink, warning, nullptr, CompilerMessage::Pin{}, text);
		}

		void queueCompileError(CompilerMessageSink& sink, CompileError error, const RuntimeCommand* node, CompilerMessage::Pin pin,
			sys::WStringView text)
		{
			sink.QueueError(error, node, pin, text);
		}

		void queueCompileWarning(CompilerMessageSink& sink, CompileWarning warning, const RuntimeCommand* node, CompilerMessage::Pin pin,
			sys::WStringView text)
		{
			sink.QueueWarning(warning, node, pin, text);
		}

		CompilerMessage makeCompileErrorMessage(const CompilerMessageContext& context, CompileError error, const RuntimeCommand* node,
			CompilerMessage::Pin pin, sys::WStringView text)
		{
			SinkMessageOwner owner = messageOwnerOf(context);
			return CompilerMessage::MakeError(error, text, node, pin, assetOf(context), std::move(owner.name), owner.isMacro, context.unitKind);
		}

		CompilerMessage makeCompileWarningMessage(const CompilerMessageContext& context, CompileWarning warning, const RuntimeCommand* node,
			CompilerMessage::Pin pin, sys::WStringView text)
		{
			SinkMessageOwner owner = messageOwnerOf(context);
			return CompilerMessage::MakeWarning(warning, text, node, pin, assetOf(context), std::move(owner.name), owner.isMacro, context.unitKind);
		}

		std::string describeCompilerMessageContext(const CompilerMessageContext& context)
		{
			if (context.method)
				return sys::format("For method {}", context.method->GetObjectName());
			if (context.macro)
				return sys::format("For macro {}", context.macro->GetObjectName());
			if (context.unitKind != CompilerMessageContext::NO_UNIT)
				return sys::format("For {} execution unit of instance {}", context.unitKind == CompilerMessageContext::STATIC_UNIT ? "static" : "main",
					classNameOf(context));
			return sys::format("For instance {}", classNameOf(context));
		}
	}
}
