#pragma once
// Problems found while a script class is compiled: errors and warnings of
// fixed kinds with their titles, the place they point at (asset, method or
// macro, node and pin) and a printable number such as E0012 or W0003.

#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	enum class CompileError : std::uint8_t
	{
		MissingAttributeConnection = 0,
		InvalidAttributeValue = 1,
		InvalidAttributeType = 2,
		AttributeConnectionTypeMismatch = 3,
		MissingFunctionalNode = 4,
		InvalidNodeWildcardType = 5,
		InvalidDataValue = 6,
		UnresolvedNode = 7,
		SignatureMismatch = 8,
		ClassUnusable = 9,
		InvalidWildcardTypeForNode = 10,
		InvalidMethodDataType = 11,
		InvalidUseOfConst = 12,
		UnresolvedCustomTrigger = 13,
		InvalidMethodSignature = 14,
		UnusableObjectType = 15,
		ConstexprEvaluation = 16,
		FailedPromotion = 17,
		UnusableBaseMethod = 18,
		InvalidPlacement = 19,
		MissingDelegateConnection = 20,
		InvalidOutputConnection = 21,
		InvalidRepeatCount = 22,
		RedefinedTrigger = 23,
		InvalidNullCheckedCall = 24,
		DuplicateName = 25,
		Unspecified = 26,
	};

	enum class CompileWarning : std::uint8_t
	{
		UnreachableOutputNode = 0,
		SuperflousNode = 1,
		ImplicitOverride = 2,
		UnreachableNode = 3,
		UnusedNode = 4,
		UnnecessaryReference = 5,
		WrongConfiguration = 6,
		RedundantOperation = 7,
		UnsupportedPromotion = 8,
		SuperflousNullCheck = 9,
		ConstVariable = 10,
	};

	sys::WStringView getCompileErrorTitle(CompileError error) noexcept;
	// Values above the last warning give the last warning's title.
	sys::WStringView getCompileWarningTitle(CompileWarning warning) noexcept;

	class RuntimeCommand;

	class CompilerMessage
	{
	public:
		// Kind and index of a pin; kind 6 (index 255) is the whole node.
		struct Pin
		{
			static constexpr std::uint8_t NO_PIN_KIND = 6;

			std::uint8_t kind = NO_PIN_KIND;
			std::uint8_t index = 255;
			friend bool operator==(Pin, Pin) = default;
		};

		// The command id of a message about no node.
		static constexpr std::uint32_t NO_COMMAND = 0xFFFFFFFF;

		// The message's text and place from the node (none for a message about no node) and pin.
		static CompilerMessage MakeError(CompileError error, sys::WStringView detail, const RuntimeCommand* node, Pin pin,
			std::uint64_t assetId, std::u16string ownerName, bool ownerIsMacro, std::uint8_t unitKind);
		static CompilerMessage MakeWarning(CompileWarning warning, sys::WStringView detail, const RuntimeCommand* node, Pin pin,
			std::uint64_t assetId, std::u16string ownerName, bool ownerIsMacro, std::uint8_t unitKind);

		bool IsError() const noexcept { return m_isError; }
		std::uint8_t GetNumber() const noexcept { return m_number; }
		sys::WStringView GetText() const noexcept { return m_text; }
		std::uint32_t GetCommandId() const noexcept { return m_commandId; }
		Pin GetPin() const noexcept { return m_pin; }
		std::uint64_t GetAssetId() const noexcept { return m_assetId; }
		sys::WStringView GetOwnerName() const noexcept { return m_ownerName; }
		bool IsOwnerMacro() const noexcept { return m_ownerIsMacro; }
		// 0 none, 1 the main unit, 2 the static unit of the class.
		std::uint8_t GetUnitKind() const noexcept { return m_unitKind; }

	private:
		static CompilerMessage Make(bool isError, std::uint8_t number, sys::WStringView title, sys::WStringView detail,
			const RuntimeCommand* node, Pin pin, std::uint64_t assetId, std::u16string ownerName, bool ownerIsMacro, std::uint8_t unitKind);

		bool m_isError = false;
		std::uint8_t m_number = 0;
		std::u16string m_text;
		std::uint32_t m_commandId = NO_COMMAND;
		Pin m_pin;
		std::uint64_t m_assetId = 0;
		std::u16string m_ownerName;
		bool m_ownerIsMacro = false;
		std::uint8_t m_unitKind = 0;
	};

	// "output", "input", "attribute", "return", "delegate-out", "delegate-in" (any other kind).
	sys::WStringView getPinKindText(std::uint8_t kind) noexcept;
	// "E0005", "W0011": the number padded to four digits behind the letter.
	std::u16string formatMessageNumber(const CompilerMessage& message);

	namespace impl
	{
		// The pin moved onto the node's owning container: attributes keep their
		// kind with the container's slot of the connection they read from,
		// inputs and delegate-outs with the slot of the target they lead to;
		// every other pin, and one whose connection names no slot, becomes no pin.
		CompilerMessage::Pin moveToContainer(const RuntimeCommand& node, CompilerMessage::Pin pin) noexcept;
	}
}
