#include "engine/Event/BindDeclaration.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableText.h"
#include "engine/Event/Log.h"
#include "sdk/System/StringConversion.h"

#include <utility>

namespace vl::event
{
	namespace
	{
		sys::WStringView trimBlanks(sys::WStringView text) noexcept
		{
			std::size_t first = 0;
			std::size_t last = text.Size();
			while (first < last && text[first] == u' ')
				++first;
			while (last > first && text[last - 1] == u' ')
				--last;
			return text.SubView(first, last - first);
		}

		// Cuts the list at every ","; keeps empty items except one after a final separator.
		template <class F>
		void forEachItemKeepingEmpty(sys::WStringView list, F&& visit)
		{
			std::size_t start = 0;
			while (start < list.Size())
			{
				const std::size_t comma = list.Find(u',', start);
				if (comma == sys::WStringView::npos)
				{
					visit(list.SubView(start));
					return;
				}
				visit(list.SubView(start, comma - start));
				start = comma + 1;
			}
		}

		// Searches from `from` (exclusive of the opening bracket itself) in the
		// given direction for the bracket that closes at nesting level zero.
		std::size_t findMatching(sys::WStringView text, std::size_t open, char16_t opening, char16_t closing, bool forward) noexcept
		{
			int depth = 0;
			if (forward)
			{
				for (std::size_t i = open + 1; i < text.Size(); ++i)
				{
					if (text[i] == opening)
						++depth;
					else if (text[i] == closing)
					{
						if (depth == 0)
							return i;
						--depth;
					}
				}
			}
			else
			{
				for (std::size_t i = open; i-- > 0;)
				{
					if (text[i] == opening)
						++depth;
					else if (text[i] == closing)
					{
						if (depth == 0)
							return i;
						--depth;
					}
				}
			}
			return sys::WStringView::npos;
		}

		// Takes the last "(...)"-like part off the end of the rest.
		void takeTrailingPart(sys::WStringView& rest, sys::WStringView& part, char16_t opening, char16_t closing) noexcept
		{
			const std::size_t close = rest.FindLast(closing);
			if (close == sys::WStringView::npos)
				return;
			const std::size_t open = findMatching(rest, close, closing, opening, false);
			if (open == sys::WStringView::npos || close - open < 2)
				return;
			part = rest.SubView(open + 1, close - open - 1);
			rest = rest.SubView(0, open);
		}
	}

	DeclarationParts splitDeclaration(sys::WStringView text) noexcept
	{
		DeclarationParts parts;
		sys::WStringView rest = text;

		const std::size_t open = rest.Find(u'[');
		if (open != sys::WStringView::npos)
		{
			const std::size_t close = findMatching(rest, open, u'[', u']', true);
			if (close != sys::WStringView::npos && close - open >= 2)
			{
				parts[DeclarationPos::Outputs] = rest.SubView(open + 1, close - open - 1);
				rest = rest.SubView(close + 1);
			}
		}
		// Attributes before inputs: "<...>" stands before "(...)".
		takeTrailingPart(rest, parts[DeclarationPos::Attributes], u'(', u')');
		takeTrailingPart(rest, parts[DeclarationPos::Inputs], u'<', u'>');

		rest = trimBlanks(rest);
		const std::size_t blank = rest.FindLast(u' ');
		if (blank == sys::WStringView::npos)
			parts[DeclarationPos::Name] = rest;
		else
		{
			parts[DeclarationPos::Returns] = rest.SubView(0, blank);
			parts[DeclarationPos::Name] = rest.SubView(blank + 1);
		}
		return parts;
	}

	sys::Vector<sys::WStringView, std::uint64_t> splitAttributes(sys::WStringView list)
	{
		sys::Vector<sys::WStringView, std::uint64_t> items;
		forEachItemKeepingEmpty(list,
			[&](sys::WStringView item)
			{
				if (!item.IsEmpty())
					items.EmplaceBack(item);
			});
		return items;
	}

	sys::Vector<AttributeDeclaration, std::uint8_t> mergeAttributes(
		sys::ArrayView<const BindTypeEntry, std::uint8_t> types, sys::ArrayView<const sys::WStringView, std::uint8_t> items)
	{
		sys::Vector<AttributeDeclaration, std::uint8_t> attributes;
		attributes.Reserve(types.Size());
		for (std::uint8_t i = 0; i < types.Size(); ++i)
		{
			const BindTypeEntry& entry = types[i];
			const sys::WStringView item = i < items.Size() ? items[i] : sys::WStringView();
			const auto [namePart, defaultPart] = item.SplitFirst(u'=');

			core::Variable defaultValue;
			if (!defaultPart.IsEmpty())
				defaultValue = core::stringToVariable(entry.type, trimBlanks(defaultPart), core::VariableParseContext());
			else if (!entry.type.IsArray() && entry.type.GetType() == core::VariableType::Object)
			{
				const core::Object self = core::ObjectRegistry::CreateSelfObject(entry.type.GetSpecificType());
				if (self.IsValid())
					defaultValue = core::Variable::FromObject(self);
			}
			core::BaseAttributeEntry::TypeParam type =
				defaultValue.IsValid() ? core::BaseAttributeEntry::TypeParam(std::move(defaultValue)) : core::BaseAttributeEntry::TypeParam(entry.type);

			sys::WStringView name = trimBlanks(namePart);
			bool canBeNull = entry.canBeNull;
			if (!name.IsEmpty() && name[name.Size() - 1] == u'*')
			{
				name = name.SubView(0, name.Size() - 1);
				canBeNull = false;
			}
			attributes.EmplaceBack(name.ToString(), std::move(type), entry.repeat, entry.reference, canBeNull);
		}
		return attributes;
	}

	sys::Vector<ReturnDeclaration, std::uint8_t> mergeReturns(
		sys::ArrayView<const ReturnBindTypeEntry, std::uint8_t> types, sys::ArrayView<const sys::WStringView, std::uint8_t> items)
	{
		sys::Vector<ReturnDeclaration, std::uint8_t> returns;
		returns.Reserve(types.Size());
		for (std::uint8_t i = 0; i < types.Size(); ++i)
		{
			const sys::WStringView name = i < items.Size() ? trimBlanks(items[i]) : sys::WStringView();
			returns.EmplaceBack(name.ToString(), types[i].type, types[i].reference);
		}
		return returns;
	}

	namespace impl
	{
		namespace
		{
			// Without items: no input for a const node, else the default unnamed one.
			Declaration::Inputs generateInputVector(sys::WStringView list, bool isConst)
			{
				Declaration::Inputs inputs;
				if (list.IsEmpty())
				{
					if (!isConst)
						inputs.EmplaceBack(std::u16string());
					return inputs;
				}
				forEachItemKeepingEmpty(list, [&](sys::WStringView item) { inputs.EmplaceBack(trimBlanks(item).ToString()); });
				return inputs;
			}

			// Without items: the default unnamed output when asked for, else none.
			// A final "*" marks a repeating output.
			Declaration::Outputs generateOutputVector(sys::WStringView list, bool withDefault)
			{
				Declaration::Outputs outputs;
				if (list.IsEmpty())
				{
					if (withDefault)
						outputs.EmplaceBack(std::u16string(), false);
					return outputs;
				}
				forEachItemKeepingEmpty(list,
					[&](sys::WStringView item)
					{
						sys::WStringView name = trimBlanks(item);
						const bool repeat = !name.IsEmpty() && name[name.Size() - 1] == u'*';
						if (repeat)
							name = name.SubView(0, name.Size() - 1);
						outputs.EmplaceBack(name.ToString(), repeat);
					});
				return outputs;
			}

			template <class T, class S>
			sys::Vector<T, std::uint8_t> toByteCounted(const sys::Vector<T, S>& items)
			{
				// Lists longer than 255 items are cut; no declaration comes near.
				sys::Vector<T, std::uint8_t> result;
				for (std::uint64_t i = 0; i < items.Size() && i < 255; ++i)
					result.EmplaceBack(items[i]);
				return result;
			}
		}

		Declaration makeBindDeclaration(sys::WStringView text, sys::WStringView instanceName,
			sys::ArrayView<const BindTypeEntry, std::uint8_t> types, sys::ArrayView<const ReturnBindTypeEntry, std::uint8_t> returns,
			bool isConst)
		{
			const DeclarationParts parts = splitDeclaration(text);

			const auto returnNames = toByteCounted(splitAttributes(parts[DeclarationPos::Returns]));
			auto names = toByteCounted(splitAttributes(parts[DeclarationPos::Attributes]));
			if (!instanceName.IsEmpty())
				names.Insert(0, instanceName);
			if (names.Size() > types.Size())
				Log::Warning(nullptr, "Too many arguments specified while parsing bind command declaration '{}'. Expected: {}, got {}.",
					sys::toUtf8(text), types.Size(), names.Size());

			return Declaration(parts[DeclarationPos::Name].ToString(), generateInputVector(parts[DeclarationPos::Inputs], isConst),
				generateOutputVector(parts[DeclarationPos::Outputs], !isConst), mergeAttributes(types, names),
				mergeReturns(returns, returnNames));
		}
	}
}
