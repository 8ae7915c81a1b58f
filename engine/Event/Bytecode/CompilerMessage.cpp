#include "engine/Event/Bytecode/CompilerMessage.h"

#include "engine/Event/Binding/RuntimeCommand.h"

#include "sdk/System/Format.h"

#include <array>

namespace vl::event
{
	namespace
	{
		constexpr std::array<const char16_t*, 27> ERROR_TITLES{
			u"Missing attribute connection",
			u"Invalid attribute value",
			u"Invalid attribute type",
			u"Attribute connection type mismatch",
			u"Missing functional node for method",
			u"Invalid node wildcard type",
			u"Invalid data value",
			u"Unresolved node",
			u"Signature mismatch",
			u"Class is unusable",
			u"Invalid wildcard-type for node",
			u"Invalid type of data for method",
			u"Invalid use of const",
			u"Unresolved custom trigger",
			u"Invalid method signature",
			u"Unusable object-type",
			u"Constexpr-evaluation error",
			u"Failed promotion",
			u"Unusable base method",
			u"Invalid placement of node",
			u"Missing delegate connection",
			u"Invalid output connection",
			u"Invalid repeat count",
			u"Redefined trigger",
			u"Invalid NullCheckedCall",
			u"Duplicate name",
			// The last kind has no settled title of its own.
			u"Compile error",
		};

		constexpr std::array<const char16_t*, 11> WARNING_TITLES{
			u"Unreachable output node",
			u"Superflous node",
			u"Implicitely overriden method",
			u"Unreachable node",
			u"Unused node",
			u"Use of reference is unnecessary",
			u"Wrong configuration",
			u"Redundant operation",
			u"Unsupported variable promotion",
			u"Superflous nullcheck",
			u"Const variable",
		};

		constexpr std::array<const char16_t*, 6> PIN_KIND_TEXTS{u"output", u"input", u"attribute", u"return", u"delegate-out", u"delegate-in"};
	}

	sys::WStringView getCompileErrorTitle(CompileError error) noexcept
	{
		const auto index = static_cast<std::size_t>(error);
		return ERROR_TITLES[index < ERROR_TITLES.size() ? index : ERROR_TITLES.size() - 1];
	}

	sys::WStringView getCompileWarningTitle(CompileWarning warning) noexcept
	{
		const auto index = static_cast<std::size_t>(warning);
		return WARNING_TITLES[index < WARNING_TITLES.size() ? index : WARNING_TITLES.size() - 1];
	}

	sys::WStringView getPinKindText(std::uint8_t kind) noexcept
	{
		return PIN_KIND_TEXTS[kind < PIN_KIND_TEXTS.size() ? kind : PIN_KIND_TEXTS.size() - 1];
	}

	CompilerMessage CompilerMessage::MakeError(CompileError error, sys::WStringView detail, const RuntimeCommand* node, Pin pin,
		std::uint64_t assetId, std::u16string ownerName, bool ownerIsMacro, std::uint8_t unitKind)
	{
		return Make(true, static_cast<std::uint8_t>(static_cast<std::uint8_t>(error) + 1), getCompileErrorTitle(error), detail, node, pin, assetId,
			std::move(ownerName), ownerIsMacro, unitKind);
	}

	CompilerMessage CompilerMessage::MakeWarning(CompileWarning warning, sys::WStringView detail, const RuntimeCommand* node, Pin pin,
		std::uint64_t assetId, std::u16string ownerName, bool ownerIsMacro, std::uint8_t unitKind)
	{
		return Make(false, static_cast<std::uint8_t>(static_cast<std::uint8_t>(warning) + 1), getCompileWarningTitle(warning), detail, node, pin,
			assetId, std::move(ownerName), ownerIsMacro, unitKind);
	}

	CompilerMessage CompilerMessage::Make(bool isError, std::uint8_t number, sys::WStringView title, sys::WStringView detail,
		const RuntimeCommand* node, Pin pin, std::uint64_t assetId, std::u16string ownerName, bool ownerIsMacro, std::uint8_t unitKind)
	{
		CompilerMessage message;
		message.m_isError = isError;
		message.m_number = number;
		std::u16string location;
		if (node)
		{
			// The suffix names the reported node and pin, before the move to the container.
			if (pin.kind == Pin::NO_PIN_KIND)
				location = sys::format(u" (at '{}' ({}))", node->GetName(), node->GetSourceUID());
			else
				location = sys::format(u" (at {}-slot '{}' for command '{}' ({}))", pin.index, getPinKindText(pin.kind), node->GetName(),
					node->GetSourceUID());
		}
		message.m_text = sys::format(u"{}: {}{}", title, detail, location);
		message.m_pin = pin;
		if (node)
		{
			if (node->GetOwningContainerId() == RuntimeCommand::NO_CONTAINER)
				message.m_commandId = node->GetSourceUID();
			else
			{
				message.m_commandId = static_cast<std::uint32_t>(node->GetOwningContainerId());
				message.m_pin = impl::moveToContainer(*node, pin);
			}
		}
		message.m_assetId = assetId;
		message.m_ownerName = std::move(ownerName);
		message.m_ownerIsMacro = ownerIsMacro;
		message.m_unitKind = unitKind;
		return message;
	}

	std::u16string formatMessageNumber(const CompilerMessage& message)
	{
		std::u16string text = sys::format(u"{}", static_cast<unsigned>(message.GetNumber()));
		while (text.size() < 4)
			text.insert(text.begin(), u'0');
		text.insert(text.begin(), message.IsError() ? u'E' : u'W');
		return text;
	}

	namespace impl
	{
		CompilerMessage::Pin moveToContainer(const RuntimeCommand& node, CompilerMessage::Pin pin) noexcept
		{
			const CompilerMessage::Pin none{};
			std::uint8_t containerSlot = 0xFF;
			switch (pin.kind)
			{
			case 2:
				containerSlot = node.GetReturnTarget(pin.index).secondSlot;
				break;
			case 1:
			case 4:
				if (pin.index < node.GetNumOutputTargets())
					containerSlot = node.GetOutputTarget(pin.index).slot;
				break;
			default:
				return none;
			}
			if (containerSlot == 0xFF)
				return none;
			return CompilerMessage::Pin{pin.kind, containerSlot};
		}
	}
}
