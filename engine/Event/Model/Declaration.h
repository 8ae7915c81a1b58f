#pragma once
// The pins of a script node: execution inputs and outputs, attributes (typed
// data inputs with default values), returns (typed data outputs) and in- and
// out-delegates (callable pins). Every registry entry owns one Declaration;
// methods, macros, triggers and delegates keep the same pin records for the
// signatures users edit. At most 255 pins of each kind.
//
// A pin whose VariableType is Empty (8) is a wildcard: the node's wildcard
// type stands in for it, keeping the pin's own array flag.

#include "engine/Core/AttributeEntry.h"
#include "engine/Core/Declaration.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/Compile/BrokenDeclarationBase.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::core
{
	class ConstVariableView;
}

namespace vl::event
{
	class Command;

	// The pin kinds; node I/O and the compilers switch on these values.
	enum class PinType : std::uint8_t
	{
		Output = 0,
		Input = 1,
		Attribute = 2,
		Return = 3,
		OutDelegate = 4,
		InDelegate = 5,
		None = 6,
	};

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
	class AttributeDeclaration : public core::BaseAttributeEntry, public impl::BrokenDeclarationBase
	{
	public:
		AttributeDeclaration(std::u16string name, TypeParam type, bool repeat, bool reference, bool canBeNull) noexcept
			: BaseAttributeEntry(std::move(name), std::move(type)), m_repeat(repeat), m_reference(reference), m_canBeNull(canBeNull)
		{
		}
		// The other pin's name and flags with a new type and default; not broken.
		AttributeDeclaration(AttributeDeclaration&& other, TypeParam type) noexcept
			: BaseAttributeEntry(std::move(other), std::move(type)), m_repeat(other.m_repeat), m_reference(other.m_reference),
			  m_canBeNull(other.m_canBeNull)
		{
		}
		AttributeDeclaration(const AttributeDeclaration&) = default;
		AttributeDeclaration(AttributeDeclaration&&) noexcept = default;
		AttributeDeclaration& operator=(const AttributeDeclaration&) = default;
		AttributeDeclaration& operator=(AttributeDeclaration&&) noexcept = default;

		core::VariableType GetType() const noexcept { return GetTypeId().GetType(); }
		bool IsArray() const noexcept { return GetTypeId().IsArray(); }
		bool IsWildcard() const noexcept { return GetType() == core::VariableType::Empty; }
		std::uint8_t GetObjectId() const noexcept { return GetTypeId().GetId(); }

		bool Repeat() const noexcept { return m_repeat; }
		// Takes its value by reference and must be connected to a reference return.
		bool IsReference() const noexcept { return m_reference; }
		// A String or Object value may be null or empty.
		bool CanBeNull() const noexcept { return m_canBeNull; }
		bool CanBreak() const noexcept { return !m_reference; }
		void ReplaceReference(bool reference) noexcept { m_reference = reference; }
		void ReplaceCanBeNull(bool canBeNull) noexcept { m_canBeNull = canBeNull; }

		// Whether the command shows its attribute `slot` broken.
		bool IsBroken(const Command& command, std::uint8_t slot) const;
		using BrokenDeclarationBase::IsBroken;
		// The member count of the (wildcard-resolved) struct type; the pin must be struct-typed.
		std::uint8_t GetNumBrokenPins(core::TypeId wildcard) const;
		// 0 for a reference, a pin that is no struct, or a pin that was itself broken out.
		std::uint8_t TryGetNumBrokenPins(core::TypeId wildcard) const;

		// Equal types, repeat and reference flags; name, default and canBeNull do not count.
		bool IsCompatible(const AttributeDeclaration& other) const noexcept
		{
			return GetTypeId() == other.GetTypeId() && m_repeat == other.m_repeat && m_reference == other.m_reference;
		}

	private:
		bool m_repeat;
		bool m_reference;
		bool m_canBeNull;
	};

	class ReturnDeclaration : public impl::BrokenDeclarationBase
	{
	public:
		ReturnDeclaration(std::u16string name, core::TypeId type, bool reference) noexcept
			: m_name(std::move(name)), m_type(type), m_reference(reference)
		{
		}
		ReturnDeclaration(const ReturnDeclaration&) = default;
		ReturnDeclaration& operator=(const ReturnDeclaration&) = default;
		// The moved-from return keeps the empty type.
		ReturnDeclaration(ReturnDeclaration&& other) noexcept
			: BrokenDeclarationBase(std::move(other)), m_name(std::move(other.m_name)), m_type(std::exchange(other.m_type, core::TypeId())),
			  m_reference(other.m_reference)
		{
		}
		ReturnDeclaration& operator=(ReturnDeclaration&& other) noexcept
		{
			BrokenDeclarationBase::operator=(std::move(other));
			m_name = std::move(other.m_name);
			m_type = std::exchange(other.m_type, core::TypeId());
			m_reference = other.m_reference;
			return *this;
		}
		// The other pin's name, reference flag and broken source with a new type.
		ReturnDeclaration(ReturnDeclaration&& other, core::TypeId type) noexcept
			: BrokenDeclarationBase(std::move(other)), m_name(std::move(other.m_name)), m_type(type), m_reference(other.m_reference)
		{
		}

		sys::WStringView GetName() const noexcept { return m_name; }
		core::TypeId GetTypeId() const noexcept { return m_type; }
		core::VariableType GetType() const noexcept { return m_type.GetType(); }
		bool IsArray() const noexcept { return m_type.IsArray(); }
		bool IsWildcard() const noexcept { return GetType() == core::VariableType::Empty; }
		std::uint8_t GetObjectId() const noexcept { return m_type.GetId(); }
		bool IsReference() const noexcept { return m_reference; }
		void ReplaceReference(bool reference) noexcept { m_reference = reference; }

		bool IsBroken(const Command& command, std::uint8_t slot) const;
		using BrokenDeclarationBase::IsBroken;
		std::uint8_t GetNumBrokenPins(core::TypeId wildcard) const;

		bool IsCompatible(const ReturnDeclaration& other) const noexcept
		{
			return m_type == other.m_type && m_reference == other.m_reference;
		}

	private:
		std::u16string m_name;
		core::TypeId m_type;
		bool m_reference;
	};

	struct DelegateArgument
	{
		std::u16string name;
		core::TypeId type;
		bool reference = false;
	};

	class DelegateDeclaration
	{
	public:
		using Arguments = sys::Vector<DelegateArgument, std::uint8_t>;

		DelegateDeclaration() noexcept = default;
		DelegateDeclaration(std::u16string name, Arguments arguments) noexcept : m_name(std::move(name)), m_vArguments(std::move(arguments)) {}

		sys::WStringView GetName() const noexcept { return m_name; }
		void SetName(std::u16string name) noexcept { m_name = std::move(name); }
		sys::ArrayView<const DelegateArgument, std::uint8_t> GetArguments() const noexcept { return m_vArguments; }
		void SetArguments(Arguments arguments) noexcept { m_vArguments = std::move(arguments); }
		void AddArgument(std::u16string name, core::TypeId type, bool reference);
		void SetSubTypeAt(std::uint8_t index, std::uint16_t subType) noexcept;

		bool IsCompatible(const DelegateDeclaration& other) const { return IsCompatible(other.GetArguments()); }
		// Same count; each own type accepts the other's and the reference flags match. Names do not count.
		bool IsCompatible(sys::ArrayView<const DelegateArgument, std::uint8_t> arguments) const;

	private:
		std::u16string m_name;
		Arguments m_vArguments;
	};

	class Declaration : public core::BaseDeclaration
	{
	public:
		using Inputs = sys::Vector<InputDeclaration, std::uint8_t>;
		using Outputs = sys::Vector<OutputDeclaration, std::uint8_t>;
		using Attributes = sys::Vector<AttributeDeclaration, std::uint8_t>;
		using Returns = sys::Vector<ReturnDeclaration, std::uint8_t>;
		using Delegates = sys::Vector<DelegateDeclaration, std::uint8_t>;

		Declaration() noexcept = default;
		Declaration(std::u16string name, Inputs inputs, Outputs outputs, Attributes attributes, Returns returns, Delegates inDelegates = {},
			Delegates outDelegates = {}) noexcept;

		static Declaration Create(bool isConst, std::u16string name, Attributes attributes, Returns returns, Delegates inDelegates = {},
			Delegates outDelegates = {});
		// A pure node: no execution pins.
		static Declaration CreateConst(std::u16string name, Attributes attributes, Returns returns, Delegates inDelegates = {},
			Delegates outDelegates = {});
		// One unnamed input and one unnamed, non-repeating output.
		static Declaration CreateNonConst(std::u16string name, Attributes attributes, Returns returns, Delegates inDelegates = {},
			Delegates outDelegates = {});

		sys::ArrayView<const InputDeclaration, std::uint8_t> GetInput() const noexcept { return m_vInputs; }
		sys::ArrayView<const OutputDeclaration, std::uint8_t> GetOutput() const noexcept { return m_vOutputs; }
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept { return m_vAttributes; }
		sys::ArrayView<const ReturnDeclaration, std::uint8_t> GetReturn() const noexcept { return m_vReturns; }
		sys::ArrayView<const DelegateDeclaration, std::uint8_t> GetInDelegates() const noexcept { return m_vInDelegates; }
		sys::ArrayView<const DelegateDeclaration, std::uint8_t> GetOutDelegates() const noexcept { return m_vOutDelegates; }

		bool HasInput() const noexcept { return !m_vInputs.IsEmpty(); }
		bool HasOutput() const noexcept { return !m_vOutputs.IsEmpty(); }
		bool IsConst() const noexcept { return !HasInput() && !HasOutput(); }
		// Bit 0: an output repeats; bit 1: an attribute repeats.
		std::uint8_t GetRepeatSlots() const noexcept { return m_repeatSlots; }
		bool HasRepeatSlots() const noexcept { return m_repeatSlots != 0; }

	private:
		Inputs m_vInputs;
		Outputs m_vOutputs;
		Attributes m_vAttributes;
		Returns m_vReturns;
		Delegates m_vInDelegates;
		Delegates m_vOutDelegates;
		std::uint8_t m_repeatSlots = 0;
	};

	Declaration generateConstDeclaration(std::u16string name, Declaration::Attributes attributes, Declaration::Returns returns,
		Declaration::Delegates inDelegates = {}, Declaration::Delegates outDelegates = {});
	// Empty for a const node, else one unnamed input.
	Declaration::Inputs createDefaultInput(bool isConst);

	DelegateDeclaration::Arguments makeDelegateArguments(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes);

	bool areAttributeReturnTypeCompatible(core::TypeId attribute, core::TypeId returned);
	// False only for a reference attribute reading a plain return.
	constexpr bool areReferenceCompatible(bool attributeIsReference, bool returnIsReference) noexcept
	{
		return !attributeIsReference || returnIsReference;
	}
	inline bool areReferenceCompatible(const AttributeDeclaration& attribute, const ReturnDeclaration& returned) noexcept
	{
		return areReferenceCompatible(attribute.IsReference(), returned.IsReference());
	}
	// Each side's wildcard replaced by its own wildcard type (keeping the pin's array flag).
	bool areAttributeReturnCompatible(const AttributeDeclaration& attribute, core::TypeId attributeWildcard, const ReturnDeclaration& returned,
		core::TypeId returnWildcard);

	bool canBeNotNull(const AttributeDeclaration& attribute) noexcept;
	bool checkNotNullRequirementFulfilled(const AttributeDeclaration& attribute, core::ConstVariableView value);
	bool checkNotNullRequirementFulfilled(bool canBeNull, core::ConstVariableView value);

	// The pin conversions of member nodes: one new pin per source pin, in order.
	// Attributes shown as returns (a method's arguments on its In node).
	Declaration::Returns attributesToReturns(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes);
	// Returns shown as attributes (a method's results on its Out node).
	Declaration::Attributes returnsToAttributes(sys::ArrayView<const ReturnDeclaration, std::uint8_t> returns);
	Declaration::Outputs inputsToOutputs(sys::ArrayView<const InputDeclaration, std::uint8_t> inputs);
	Declaration::Inputs outputsToInputs(sys::ArrayView<const OutputDeclaration, std::uint8_t> outputs);
	sys::Vector<core::TypeId, std::uint8_t> attributesToTypes(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes);

	namespace impl
	{
		// A wildcard type replaced by `wildcard` carrying the pin's array flag.
		constexpr core::TypeId resolveWildcard(core::TypeId pin, core::TypeId wildcard) noexcept
		{
			return pin.GetType() == core::VariableType::Empty ? wildcard.As(pin.IsArray()) : pin;
		}
	}
}
