#include "engine/Core/VariableText.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "sdk/System/Format.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringConversion.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vl::core
{
	ValueTextError::ValueTextError(std::string kind, std::string text, std::string reason, std::string field)
		: VLRuntimeError(field.empty() ? sys::format("Invalid {} '{}': {}.", kind, text, reason)
									   : sys::format("Invalid {} '{}' in field '{}': {}.", kind, text, field, reason)),
		  m_kind(std::move(kind)), m_text(std::move(text)), m_reason(std::move(reason)), m_field(std::move(field))
	{
	}

	ValueTextError ValueTextError::WithField(sys::WStringView name) const
	{
		std::string field = sys::toUtf8(name);
		if (!m_field.empty())
			field += (m_field.front() == '[' ? "" : ".") + m_field;
		return ValueTextError(m_kind, m_text, m_reason, std::move(field));
	}

	namespace
	{
		bool isDigit(char16_t ch) noexcept
		{
			return ch >= u'0' && ch <= u'9';
		}

		[[noreturn]] void throwNoNumber(sys::WStringView text, const char* kind)
		{
			throw ValueTextError(kind, sys::toUtf8(text), sys::format("it is no {}", kind));
		}

		[[noreturn]] void throwNotFitting(sys::WStringView text, const char* kind)
		{
			throw ValueTextError(kind, sys::toUtf8(text), sys::format("it does not fit {} {}", kind[0] == 'I' ? "an" : "a", kind));
		}

		// The strict form of an Int's or Byte's text (see checkNumberText).
		void checkWholeText(sys::WStringView text, const char* kind, std::int64_t lowest, std::int64_t highest)
		{
			if (text.IsEmpty())
				return;
			std::size_t pos = text.Front() == u'-' ? 1 : 0;
			const bool negative = pos == 1;
			const std::size_t first = pos;
			// Counted in 64 bits, and stopped once past any range allowed here.
			std::int64_t magnitude = 0;
			bool tooLarge = false;
			for (; pos < text.Size() && isDigit(text[pos]); ++pos)
			{
				magnitude = magnitude * 10 + (text[pos] - u'0');
				if (magnitude > (std::int64_t(1) << 40))
				{
					tooLarge = true;
					magnitude = std::int64_t(1) << 40;
				}
			}
			const bool hasDigits = pos > first;
			if (pos < text.Size() && text[pos] == u'.')
				for (++pos; pos < text.Size() && isDigit(text[pos]);)
					++pos;
			if (!hasDigits || pos != text.Size())
				throwNoNumber(text, kind);
			const std::int64_t value = negative ? -magnitude : magnitude;
			if (tooLarge || value < lowest || value > highest)
				throwNotFitting(text, kind);
		}

		// The strict form of a Float's text (see checkNumberText).
		void checkFloatText(sys::WStringView text)
		{
			// Digits beyond these change nothing a float can hold, and would
			// drive the divisor to infinity.
			constexpr std::uint32_t MAX_FRACTION_DIGITS = 24;

			if (text.IsEmpty())
				return;
			std::size_t pos = 0;
			double sign = 1.0;
			if (text.Front() == u'-')
			{
				sign = -1.0;
				pos = 1;
			}
			// The writer's "f" suffix ends the number.
			std::size_t end = text.Size();
			if (end > pos && text[end - 1] == u'f')
				--end;
			double integer = 0.0;
			std::size_t digits = 0;
			for (; pos < end && isDigit(text[pos]); ++pos, ++digits)
				integer = integer * 10.0 + (text[pos] - u'0');
			double fraction = 0.0;
			double divisor = 1.0;
			if (pos < end && text[pos] == u'.')
			{
				std::uint32_t fractionDigits = 0;
				for (++pos; pos < end && isDigit(text[pos]); ++pos, ++digits)
					if (fractionDigits++ < MAX_FRACTION_DIGITS)
					{
						fraction = fraction * 10.0 + (text[pos] - u'0');
						divisor *= 10.0;
					}
			}
			if (pos != end || digits == 0)
				throwNoNumber(text, "Float");
			// Summed as parseFloat sums it, which makes an infinity of what lies beyond.
			const double value = sign * (integer + fraction / divisor);
			if (value > FLT_MAX || value < -FLT_MAX)
				throwNotFitting(text, "Float");
		}

		constexpr sys::WStringView NULL_TEXT = u"NULL";
		constexpr sys::WStringView SELF_TEXT = u"SELF";
		constexpr sys::StringView SELF_NOT_ALLOWED =
			"Failed to convert object of type 'SELF' from string. 'SELF' is not allowed in current context. Returning 'NULL' instead.";

		// Arrays show this many elements in their display text.
		constexpr std::uint32_t DISPLAYED_ELEMENTS = 6;

		void appendUnsigned(std::u16string& output, std::uint64_t value)
		{
			char16_t digits[20];
			std::size_t count = 0;
			do
			{
				digits[count++] = static_cast<char16_t>(u'0' + value % 10);
				value /= 10;
			} while (value != 0);
			while (count > 0)
				output.push_back(digits[--count]);
		}

		void appendSigned(std::u16string& output, std::int64_t value)
		{
			if (value < 0)
			{
				output.push_back(u'-');
				appendUnsigned(output, std::uint64_t(0) - static_cast<std::uint64_t>(value));
			}
			else
				appendUnsigned(output, static_cast<std::uint64_t>(value));
		}

		void appendFloat(std::u16string& output, float value) { output += sys::floatToString<char16_t>(value, 6); }

		template <class T>
		T readAt(const void* data) noexcept
		{
			T value;
			std::memcpy(&value, data, sizeof(T));
			return value;
		}

		void appendObjectText(std::u16string& output, const Object& object)
		{
			if (object.IsNull())
			{
				output += NULL_TEXT.Std();
				return;
			}
			if (object.IsSelf())
			{
				output += SELF_TEXT.Std();
				return;
			}
			const ObjectAccessorBase* accessor = ObjectRegistry::GetObjectAccessor(object.GetSpecificType().GetId());
			if (const auto* floatKeys = impl::getAccessorProxy<float>(accessor))
				appendFloat(output, floatKeys->GetKey(object));
			else if (const auto* intKeys = impl::getAccessorProxy<std::int32_t>(accessor))
				appendSigned(output, intKeys->GetKey(object));
			else if (const auto* textKeys = impl::getAccessorProxy<std::u16string>(accessor))
				output += textKeys->GetKey(object);
			else
				output += NULL_TEXT.Std();
		}

		void appendObjectDisplayText(std::u16string& output, const Object& object)
		{
			if (object.IsNull())
				output += NULL_TEXT.Std();
			else if (object.IsSelf())
				output += SELF_TEXT.Std();
			else if (std::optional<std::u16string> display = ObjectRegistry::TryGetDisplayString(object))
				output += *display;
			else
			{
				output += u"Object <";
				if (object.IsValidType())
					output += TypeRegistry<Object>::GetName(object.GetType()).Std();
				output += u">";
			}
		}

		void appendStringText(std::u16string& output, sys::WStringView text, bool quoted)
		{
			if (quoted)
				output.push_back(QUOTE_BEGIN);
			output += text.Std();
			if (quoted)
				output.push_back(QUOTE_END);
		}

		// "{Name=value,...}" with each member in its storage or display text.
		void appendStructText(std::u16string& output, const void* data, std::uint8_t index, bool quoted, bool display)
		{
			output.push_back(u'{');
			if (const StructDeclaration* declaration = StructMethodTable::GetMethods(index).m_pDeclaration)
			{
				bool isFirst = true;
				for (const StructEntry& entry : declaration->GetEntries())
				{
					if (!isFirst)
						output.push_back(u',');
					isFirst = false;
					output += entry.GetName().Std();
					output.push_back(u'=');
					const ConstVariableView member(static_cast<const unsigned char*>(data) + entry.GetOffset(), entry.GetTypeId());
					if (display)
						impl::appendDisplayText(output, member);
					else
						impl::appendStorageText(output, member, quoted);
				}
			}
			output.push_back(u'}');
		}

		void appendSingleStorageText(std::u16string& output, ConstVariableView value, bool quoted)
		{
			const void* data = value.GetDataPointer();
			switch (value.GetType())
			{
			case VariableType::Bool:
				output.push_back(*static_cast<const std::uint8_t*>(data) ? u'1' : u'0');
				return;
			case VariableType::Int:
				appendSigned(output, readAt<std::int32_t>(data));
				return;
			case VariableType::Byte:
				appendUnsigned(output, *static_cast<const std::uint8_t*>(data));
				return;
			case VariableType::Float:
				appendFloat(output, readAt<float>(data));
				return;
			case VariableType::String:
				appendStringText(output, static_cast<const String*>(data)->ToView(), quoted);
				return;
			case VariableType::Object:
				appendObjectText(output, value.ToObject());
				return;
			case VariableType::Enum:
				output += EnumRegistry::GetEnumValueName(value.ToEnum()).Std();
				return;
			case VariableType::Struct:
				appendStructText(output, data, value.GetObjectType(), quoted, false);
				return;
			default:
				return;
			}
		}

		void appendSingleDisplayText(std::u16string& output, ConstVariableView value)
		{
			const void* data = value.GetDataPointer();
			switch (value.GetType())
			{
			case VariableType::Bool:
				output += *static_cast<const std::uint8_t*>(data) ? u"True" : u"False";
				return;
			case VariableType::String:
				output.push_back(u'\'');
				output += static_cast<const String*>(data)->ToView().Std();
				output.push_back(u'\'');
				return;
			case VariableType::Object:
				appendObjectDisplayText(output, value.ToObject());
				return;
			case VariableType::Struct:
				appendStructText(output, data, value.GetObjectType(), false, true);
				return;
			default:
				appendSingleStorageText(output, value, false);
				return;
			}
		}

		// ---- parsing ----

		// Quoted strings (U+EA60 ... U+EA61) hide commas and braces from the cuts below.
		struct QuoteState
		{
			bool inQuote = false;

			// Whether the character is structure (outside a quoted string).
			bool Step(char16_t ch) noexcept
			{
				if (ch == QUOTE_BEGIN)
					inQuote = true;
				else if (ch == QUOTE_END)
					inQuote = false;
				else
					return !inQuote;
				return false;
			}
		};

		struct BraceGroup
		{
			std::size_t open = sys::WStringView::npos;
			std::size_t close = sys::WStringView::npos;

			bool IsFound() const noexcept { return close != sys::WStringView::npos; }
		};

		// The first "{" from `from` on and its matching "}", nested braces
		// counted; braces inside quoted strings do not count.
		BraceGroup findBraceGroup(sys::WStringView text, std::size_t from) noexcept
		{
			BraceGroup group;
			QuoteState quotes;
			std::uint32_t depth = 0;
			for (std::size_t i = from; i < text.Size(); ++i)
			{
				const char16_t ch = text[i];
				if (!quotes.Step(ch))
					continue;
				if (ch == u'{')
				{
					if (depth++ == 0)
						group.open = i;
				}
				else if (ch == u'}' && depth > 0 && --depth == 0)
				{
					group.close = i;
					return group;
				}
			}
			return BraceGroup{};
		}

		// The pieces between the separators that `isSeparator` (called for
		// every character in order) marks; empty pieces are skipped.
		template <class IsSeparator>
		sys::Generator<sys::WStringView> cutText(sys::WStringView text, IsSeparator isSeparator)
		{
			std::size_t start = 0;
			for (std::size_t i = 0; i <= text.Size(); ++i)
			{
				if (i < text.Size() && !isSeparator(text[i]))
					continue;
				if (i > start)
					co_yield text.SubView(start, i - start);
				start = i + 1;
			}
		}

		sys::Generator<sys::WStringView> cutAtCommas(sys::WStringView text)
		{
			return cutText(text, [](char16_t ch) { return ch == u','; });
		}

		sys::Generator<sys::WStringView> cutAtCommasOutsideQuotes(sys::WStringView text)
		{
			return cutText(text, [quotes = QuoteState{}](char16_t ch) mutable { return quotes.Step(ch) && ch == u','; });
		}

		// Commas at brace depth 0 outside quoted strings: the members of a struct text.
		sys::Generator<sys::WStringView> cutStructMembers(sys::WStringView text)
		{
			return cutText(text,
						   [quotes = QuoteState{}, depth = std::uint32_t(0)](char16_t ch) mutable
						   {
							   if (!quotes.Step(ch))
								   return false;
							   if (ch == u'{')
								   ++depth;
							   else if (ch == u'}' && depth > 0)
								   --depth;
							   return ch == u',' && depth == 0;
						   });
		}

		sys::Generator<sys::WStringView> cutAtSlashes(sys::WStringView text)
		{
			return cutText(text, [](char16_t ch) { return ch == u'/'; });
		}

		// The successive brace groups of an array of structs.
		sys::Generator<sys::WStringView> cutBraceGroups(sys::WStringView text)
		{
			for (BraceGroup group = findBraceGroup(text, 0); group.IsFound(); group = findBraceGroup(text, group.close + 1))
				co_yield text.SubView(group.open, group.close - group.open + 1);
		}

		std::size_t countPieces(sys::Generator<sys::WStringView> pieces)
		{
			std::size_t count = 0;
			for ([[maybe_unused]] const sys::WStringView piece : pieces)
				++count;
			return count;
		}

		void parseSingleInto(VariableView target, sys::WStringView text, const VariableParseContext& context);

		// One "Name=value" (or bare value) piece written into its member.
		void parseMemberPiece(const void* structData, const StructEntry& entry, sys::WStringView piece, const VariableParseContext& context)
		{
			const std::size_t equals = piece.Find(u'=');
			sys::WStringView value = piece.SubView(0, equals);
			if (equals != sys::WStringView::npos && equals + 1 < piece.Size())
			{
				const sys::WStringView name = piece.SubView(0, equals);
				value = (name.IsEmpty() || name == entry.GetName()) ? piece.SubView(equals + 1) : sys::WStringView();
			}
			const VariableView member(static_cast<unsigned char*>(const_cast<void*>(structData)) + entry.GetOffset(), entry.GetTypeId());
			impl::parseInto(member, value, context);
		}

		// Resets the struct to its type's default, then applies the text.
		void parseStructInto(void* data, std::uint8_t index, sys::WStringView text, const VariableParseContext& context)
		{
			const StructMethods& methods = StructMethodTable::GetMethods(index);
			if (!methods.m_pDeclaration)
				return;
			methods.m_copy(data, methods.m_getDefault());
			const auto entries = methods.m_pDeclaration->GetEntries();
			const BraceGroup group = findBraceGroup(text, 0);
			if (group.IsFound() && group.close > group.open + 1)
			{
				const sys::WStringView inside = text.SubView(group.open + 1, group.close - group.open - 1);
				// Pieces apply only when each member has exactly one.
				if (countPieces(cutStructMembers(inside)) != entries.Size())
					return;
				const VariableParseContext none = context.ChangeAllowSelf(AllowedSelfState::None);
				std::uint8_t member = 0;
				for (const sys::WStringView piece : cutStructMembers(inside))
					parseMemberPiece(data, entries[member++], piece, none);
				return;
			}
			if (text.Find(u'/') == sys::WStringView::npos)
				return;
			// The short form "1/2": the first members in order.
			if (countPieces(cutAtSlashes(text)) > entries.Size())
				return;
			std::uint8_t member = 0;
			for (const sys::WStringView piece : cutAtSlashes(text))
			{
				const StructEntry& entry = entries[member++];
				impl::parseInto(VariableView(static_cast<unsigned char*>(data) + entry.GetOffset(), entry.GetTypeId()), piece, context);
			}
		}

		void parseSingleInto(VariableView target, sys::WStringView text, const VariableParseContext& context)
		{
			void* data = target.GetDataPointer();
			switch (target.GetType())
			{
			case VariableType::Bool:
				*static_cast<std::uint8_t*>(data) = impl::parseBool(text) ? 1 : 0;
				return;
			case VariableType::Int:
			{
				const std::int32_t value = impl::parseInt(text);
				std::memcpy(data, &value, sizeof(value));
				return;
			}
			case VariableType::Byte:
				*static_cast<std::uint8_t*>(data) = impl::parseByte(text);
				return;
			case VariableType::Float:
			{
				const float value = impl::parseFloat(text);
				std::memcpy(data, &value, sizeof(value));
				return;
			}
			case VariableType::String:
				if (!text.IsEmpty() && text.Front() == QUOTE_BEGIN)
					text = text.Size() >= 2 ? text.SubView(1, text.Size() - 2) : sys::WStringView();
				*static_cast<String*>(data) = text;
				return;
			case VariableType::Object:
				objectFromString(text, target.GetSpecificType(), context).CopyToPointer(data);
				return;
			case VariableType::Enum:
				impl::writeEnumValue(data, enumFromString(text, target.GetObjectType()).ToInt(),
									 EnumMethodTable::GetMethods(target.GetObjectType()).m_size);
				return;
			case VariableType::Struct:
				parseStructInto(data, target.GetObjectType(), text, context);
				return;
			default:
				return;
			}
		}

		void parseArrayInto(VariableView target, sys::WStringView text, const VariableParseContext& context)
		{
			const ArrayView array(target);
			array.Clear();
			// The brackets go unchecked (isValidStringForType is the check).
			const sys::WStringView inside = text.Size() >= 2 ? text.SubView(1, text.Size() - 2) : sys::WStringView();
			const VariableParseContext none = context.ChangeAllowSelf(AllowedSelfState::None);
			const VariableType kind = target.GetType();
			sys::Generator<sys::WStringView> pieces = kind == VariableType::Struct   ? cutBraceGroups(inside)
													  : kind == VariableType::String ? cutAtCommasOutsideQuotes(inside)
																					 : cutAtCommas(inside);
			for (const sys::WStringView piece : pieces)
			{
				array.PushBackDefault();
				parseSingleInto(array.GetMutableElement(array.Size() - 1), piece, none);
			}
		}
	}

	namespace impl
	{
		std::u16string BaseVariableView::ToString(bool quoted) const
		{
			std::u16string text;
			if (IsValid())
				appendStorageText(text, *this, quoted);
			return text;
		}

		std::u16string BaseVariableView::ToDisplayString() const
		{
			std::u16string text;
			if (IsValid())
				appendDisplayText(text, *this);
			return text;
		}

		void appendStorageText(std::u16string& output, ConstVariableView value, bool quoted)
		{
			if (!value.IsArray())
			{
				appendSingleStorageText(output, value, quoted);
				return;
			}
			output.push_back(u'[');
			bool isFirst = true;
			for (const ConstVariableView element : ConstArrayView(value))
			{
				if (!isFirst)
					output.push_back(u',');
				isFirst = false;
				appendSingleStorageText(output, element, quoted);
			}
			output.push_back(u']');
		}

		void appendDisplayText(std::u16string& output, ConstVariableView value)
		{
			if (!value.IsArray())
			{
				appendSingleDisplayText(output, value);
				return;
			}
			const ConstArrayView array(value);
			const sys::WStringView separator = value.GetType() == VariableType::Struct ? u",\n" : u",";
			output.push_back(u'[');
			const std::uint32_t shown = array.Size() < DISPLAYED_ELEMENTS ? array.Size() : DISPLAYED_ELEMENTS;
			for (std::uint32_t i = 0; i < shown; ++i)
			{
				appendSingleDisplayText(output, array.GetElement(i));
				output += separator.Std();
			}
			if (array.Size() > DISPLAYED_ELEMENTS)
				output += u"...";
			else if (shown > 0)
				output.resize(output.size() - separator.Size());
			output.push_back(u']');
		}

		bool parseBool(sys::WStringView text) noexcept { return !text.IsEmpty() && text.Front() != u'0'; }

		std::int32_t parseInt(sys::WStringView text) noexcept { return text.ToInteger<std::int32_t>(); }

		std::uint8_t parseByte(sys::WStringView text) noexcept { return text.ToInteger<std::uint8_t>(); }

		// Every character before the "." counts as a digit, checked or not; the
		// fraction runs to the end or to an "f". There is no exponent form.
		float parseFloat(sys::WStringView text) noexcept
		{
			// Digits beyond these change nothing a float can hold, and would
			// drive the divisor to infinity.
			constexpr std::uint32_t MAX_FRACTION_DIGITS = 24;

			std::size_t pos = 0;
			double sign = 1.0;
			if (!text.IsEmpty() && text.Front() == u'-')
			{
				sign = -1.0;
				pos = 1;
			}
			double integer = 0.0;
			for (; pos < text.Size() && text[pos] != u'.'; ++pos)
				integer = integer * 10.0 + (static_cast<double>(text[pos]) - u'0');
			double fraction = 0.0;
			double divisor = 1.0;
			std::uint32_t fractionDigits = 0;
			for (++pos; pos < text.Size() && text[pos] != u'f' && fractionDigits < MAX_FRACTION_DIGITS; ++pos, ++fractionDigits)
			{
				fraction = fraction * 10.0 + (static_cast<double>(text[pos]) - u'0');
				divisor *= 10.0;
			}
			const double value = sign * (integer + fraction / divisor);
			// Outside the float range the result is an infinity (a plain
			// narrowing would be undefined there).
			if (value > FLT_MAX)
				return INFINITY;
			if (value < -FLT_MAX)
				return -INFINITY;
			return static_cast<float>(value);
		}

		void checkNumberText(VariableType kind, sys::WStringView text)
		{
			switch (kind)
			{
			case VariableType::Int:
				checkWholeText(text, "Int", INT32_MIN, UINT32_MAX);
				return;
			case VariableType::Byte:
				checkWholeText(text, "Byte", INT8_MIN, UINT8_MAX);
				return;
			case VariableType::Float:
				checkFloatText(text);
				return;
			default:
				return;
			}
		}

		void parseInto(VariableView target, sys::WStringView text, const VariableParseContext& context)
		{
			if (target.IsArray())
				parseArrayInto(target, text, context);
			else
				parseSingleInto(target, text, context);
		}
	}

	Variable stringToVariable(TypeId type, sys::WStringView text, const VariableParseContext& context)
	{
		if (!type.IsValid())
			return Variable();
		Variable result(type);
		impl::parseInto(result.ToView(), text, context);
		return result;
	}

	bool setValueFromString(VariableView target, sys::WStringView text, const VariableParseContext& context)
	{
		Variable parsed = stringToVariable(target.GetTypeId(), text, context);
		if (target.AreValuesEqual(parsed))
			return false;
		target.SetValue(std::move(parsed));
		return true;
	}

	bool isValidStringForType(sys::WStringView text, TypeId type)
	{
		if (type.IsArray())
			return !text.IsEmpty() && text.Front() == u'[' && text.Back() == u']';
		if (type.GetType() == VariableType::Struct)
			return !text.IsEmpty() && text.Front() == u'{' && text.Back() == u'}';
		return true;
	}

	std::u16string objectToString(const Object& object)
	{
		std::u16string text;
		appendObjectText(text, object);
		return text;
	}

	std::u16string objectToDisplayString(const Object& object)
	{
		std::u16string text;
		appendObjectDisplayText(text, object);
		return text;
	}

	Object objectFromString(sys::WStringView text, SpecificType type, const VariableParseContext& context)
	{
		if (text == NULL_TEXT)
			return Object(type);
		if (text == SELF_TEXT)
		{
			if (context.GetOwnerContext().CanBeSelf(type))
				return ObjectRegistry::CreateSelfObject(type);
			context.LogError(SELF_NOT_ALLOWED);
			return Object(type);
		}
		const ObjectAccessorBase* accessor = ObjectRegistry::GetObjectAccessor(type.GetId());
		if (const auto* floatKeys = impl::getAccessorProxy<float>(accessor))
			return floatKeys->GetObject(impl::parseFloat(text), type.GetSubType(), context);
		if (const auto* intKeys = impl::getAccessorProxy<std::int32_t>(accessor))
			return intKeys->GetObject(impl::parseInt(text), type.GetSubType(), context);
		if (const auto* textKeys = impl::getAccessorProxy<std::u16string>(accessor))
			return textKeys->GetObject(text, type.GetSubType(), context);
		return Object(type);
	}

	std::u16string enumToString(const Enum& value) { return EnumRegistry::GetEnumValueName(value).ToString(); }

	Enum enumFromString(sys::WStringView text, std::uint8_t index)
	{
		// An enumeration that was never declared has no names to look up.
		if (!EnumMethodTable::IsRegistered(index))
			return Enum(0, index);
		return EnumRegistry::GetEnumValue(index, text);
	}

	std::u16string structToString(const Struct& value, bool quoted)
	{
		std::u16string text;
		appendStructText(text, value.GetStruct(), value.GetType(), quoted, false);
		return text;
	}

	std::u16string structToDisplayString(const Struct& value)
	{
		std::u16string text;
		appendStructText(text, value.GetStruct(), value.GetType(), false, true);
		return text;
	}

	VariableContainer<Struct> structFromString(sys::WStringView text, std::uint8_t index, const VariableParseContext& context)
	{
		VariableContainer<Struct> result = createStructVariable(index);
		parseStructInto(result.GetVariable().GetDataPointer(), index, text, context);
		return result;
	}

	std::u16string valueToString(const String& value, bool quoted)
	{
		std::u16string text;
		appendStringText(text, value.ToView(), quoted);
		return text;
	}
}
