#pragma once
// The two text forms of every value and the parser of the storage form.
//
// Storage text: what files and type conversion use, parsed back by
// stringToVariable ("1"/"0", decimal numbers, "%f" floats with trailing zeros
// cut down to one decimal, strings as they are or between U+EA60 and U+EA61
// when quoted, object keys, enum names, "{Name=value,...}" structs and
// "[a,b]" arrays). Display text: what the user sees ("True", 'text', at most
// six array elements).
//
// Parsing never throws for bad text: numbers are read as far as they go,
// unknown names give the enum's or accessor's answer, malformed structs keep
// their default. The one message, for a "SELF" that the context does not
// allow, goes to the context's error path. That is what conversions between
// types rely on; the readers of files first check every number's text with
// impl::checkNumberText, so that a damaged or edited file is refused instead
// of read as another value.

#include "engine/Core/Enum.h"
#include "engine/Core/Object.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/Struct.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableContainer.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/Exception.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	// A text that is no value of its kind: "Invalid {kind} '{text}'[ in field
	// '{field}']: {reason}." The readers of files name the field with
	// WithField, from the innermost name out ("Position.X").
	class ValueTextError : public VLRuntimeError
	{
	public:
		ValueTextError(std::string kind, std::string text, std::string reason, std::string field = {});

		ValueTextError WithField(sys::WStringView name) const;
		const std::string& GetField() const noexcept { return m_field; }

	private:
		std::string m_kind, m_text, m_reason, m_field;
	};

	class String;

	// The marks around a quoted string in storage texts (private-use characters,
	// so that commas and braces inside a string do not cut arrays and structs).
	inline constexpr char16_t QUOTE_BEGIN = u'\uEA60';
	inline constexpr char16_t QUOTE_END = u'\uEA61';

	// A new variable of the type holding the parsed text.
	Variable stringToVariable(TypeId type, sys::WStringView text, const VariableParseContext& context);
	// Parses the text as the view's type and writes it only when it differs
	// from the current value; true when it wrote.
	bool setValueFromString(VariableView target, sys::WStringView text, const VariableParseContext& context);
	// Single values of every kind but Struct pass; an array text must be
	// "[...]" and a struct text "{...}". Nothing else is checked.
	bool isValidStringForType(sys::WStringView text, TypeId type);

	// "NULL", "SELF", or the object's key by its kind's accessor ("NULL" without one).
	std::u16string objectToString(const Object& object);
	// "NULL", "SELF", the registry's display text, else "Object <kind name>".
	std::u16string objectToDisplayString(const Object& object);
	Object objectFromString(sys::WStringView text, SpecificType type, const VariableParseContext& context);

	// The value's name; empty for a value without one.
	std::u16string enumToString(const Enum& value);
	// The value of that name, a declared number, else 0.
	Enum enumFromString(sys::WStringView text, std::uint8_t index);

	std::u16string structToString(const Struct& value, bool quoted);
	std::u16string structToDisplayString(const Struct& value);
	VariableContainer<Struct> structFromString(sys::WStringView text, std::uint8_t index, const VariableParseContext& context);

	std::u16string valueToString(const String& value, bool quoted);

	namespace impl
	{
		// The storage or display text of the value, appended.
		void appendStorageText(std::u16string& output, ConstVariableView value, bool quoted);
		void appendDisplayText(std::u16string& output, ConstVariableView value);

		// The single-value parsers of the plain kinds.
		bool parseBool(sys::WStringView text) noexcept;
		std::int32_t parseInt(sys::WStringView text) noexcept;
		std::uint8_t parseByte(sys::WStringView text) noexcept;
		float parseFloat(sys::WStringView text) noexcept;

		// Refuses, with ValueTextError naming the text, a number of a file
		// that is none of its kind or does not fit it; other kinds and an
		// empty text (0) pass. An Int is an optional "-" and digits, with an
		// optional fraction that is cut off ("1.9"), between -2^31 and 2^32-1
		// (the upper half stands for its 32-bit word); a Byte the same between
		// -128 and 255; a Float an optional "-", digits with an optional "."
		// and fraction digits and an optional "f", within the float range.
		void checkNumberText(VariableType kind, sys::WStringView text);

		// Parses the text into a value that the view holds (of the view's type),
		// array or single, as stringToVariable reads it.
		void parseInto(VariableView target, sys::WStringView text, const VariableParseContext& context);

		// The kind's accessor when it is keyed by `Key`, else null.
		template <class Key>
		const ObjectAccessorProxy<Key>* getAccessorProxy(const ObjectAccessorBase* accessor) noexcept
		{
			return accessor ? dynamic_cast<const ObjectAccessorProxy<Key>*>(accessor) : nullptr;
		}
	}
}
