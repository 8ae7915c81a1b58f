#pragma once
// The pins of a script node: execution inputs and outputs, attributes (typed
// data inputs with default values) and returns (typed data outputs). Every
// registry entry owns one Declaration. At most 255 pins of each kind.

#include "engine/Core/AttributeEntry.h"
#include "engine/Core/Declaration.h"
#include "engine/Core/TypeId.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::event
{
	class InputDeclaration
	{
	public:
		explicit InputDeclaration(std::u16string name) noexcept : m_name(std::move(name)) {}
		sys::WStringView GetName() const noexcept { return m_name; }

	private:
		std::u16string m_name;
	};

	class OutputDeclaration
	{
	public:
		OutputDeclaration(std::u16string name, bool repeat) noexcept : m_name(std::move(name)), m_repeat(repeat) {}
		sys::WStringView GetName() const noexcept { return m_name; }
		void SetName(std::u16string name) noexcept { m_name = std::move(name); }
		bool Repeat() const noexcept { return m_repeat; }

	private:
		std::u16string m_name;
		bool m_repeat;
	};

	// Name and default value (whose type is the pin's type) come from the base.
	class AttributeDeclaration : public core::BaseAttributeEntry
	{
	public:
		AttributeDeclaration(std::u16string name, TypeParam type, bool repeat, bool reference, bool canBeNull) noexcept
			: BaseAttributeEntry(std::move(name), std::move(type)), m_repeat(repeat), m_reference(reference), m_canBeNull(canBeNull)
		{
		}

		bool Repeat() const noexcept { return m_repeat; }
		// Takes its value by reference and must be connected to a reference return.
		bool IsReference() const noexcept { return m_reference; }
		// A String or Object value may be null or empty.
		bool CanBeNull() const noexcept { return m_canBeNull; }

	private:
		bool m_repeat;
		bool m_reference;
		bool m_canBeNull;
	};

	class ReturnDeclaration
	{
	public:
		ReturnDeclaration(std::u16string name, core::TypeId type, bool reference) noexcept
			: m_name(std::move(name)), m_type(type), m_reference(reference)
		{
		}

		sys::WStringView GetName() const noexcept { return m_name; }
		core::TypeId GetTypeId() const noexcept { return m_type; }
		bool IsReference() const noexcept { return m_reference; }

	private:
		std::u16string m_name;
		core::TypeId m_type;
		bool m_reference;
	};

	class Declaration : public core::BaseDeclaration
	{
	public:
		using Inputs = sys::Vector<InputDeclaration, std::uint8_t>;
		using Outputs = sys::Vector<OutputDeclaration, std::uint8_t>;
		using Attributes = sys::Vector<AttributeDeclaration, std::uint8_t>;
		using Returns = sys::Vector<ReturnDeclaration, std::uint8_t>;

		Declaration() noexcept = default;
		Declaration(std::u16string name, Inputs inputs, Outputs outputs, Attributes attributes, Returns returns) noexcept;

		sys::ArrayView<const InputDeclaration, std::uint8_t> GetInput() const noexcept { return m_vInputs; }
		sys::ArrayView<const OutputDeclaration, std::uint8_t> GetOutput() const noexcept { return m_vOutputs; }
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept { return m_vAttributes; }
		sys::ArrayView<const ReturnDeclaration, std::uint8_t> GetReturn() const noexcept { return m_vReturns; }

		bool HasInput() const noexcept { return !m_vInputs.IsEmpty(); }
		bool HasOutput() const noexcept { return !m_vOutputs.IsEmpty(); }
		// A pure node: no execution pins.
		bool IsConst() const noexcept { return !HasInput() && !HasOutput(); }
		// Bit 0: an output repeats; bit 1: an attribute repeats.
		std::uint8_t GetRepeatSlots() const noexcept { return m_repeatSlots; }
		bool HasRepeatSlots() const noexcept { return m_repeatSlots != 0; }

	private:
		Inputs m_vInputs;
		Outputs m_vOutputs;
		Attributes m_vAttributes;
		Returns m_vReturns;
		std::uint8_t m_repeatSlots = 0;
	};
}
