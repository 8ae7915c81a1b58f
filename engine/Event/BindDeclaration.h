#pragma once
// Declaration texts of native bindings: one line that names a node's pins,
//
//     [Finished, Interrupted] count,new Name<,Break>(time, speed=1.0f, file*)
//
// execution outputs in square brackets, return names, the node name,
// execution inputs in angle brackets and attribute names (with optional
// defaults) in parentheses; every part but the name is optional. The native
// side of the signature (types, reference and null flags) comes from the
// bound function as lists of type entries.

#include "engine/Core/TypeId.h"
#include "engine/Event/Model/Declaration.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/EnumArray.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	// One native parameter of a bound function.
	struct BindTypeEntry
	{
		core::TypeId type;
		bool repeat;
		bool reference;
		bool canBeNull;
	};

	// One return value of a bound function.
	struct ReturnBindTypeEntry
	{
		core::TypeId type;
		bool reference;
	};

	enum class DeclarationPos : std::uint8_t
	{
		Outputs = 0,
		Returns = 1,
		Name = 2,
		Inputs = 3,
		Attributes = 4,
		Count
	};

	// The five parts as views into the text; an absent part is empty.
	using DeclarationParts = sys::EnumArray<sys::WStringView, DeclarationPos>;

	DeclarationParts splitDeclaration(sys::WStringView text) noexcept;
	// The ","-separated items in text order, empty items skipped, not trimmed.
	sys::Vector<sys::WStringView, std::uint64_t> splitAttributes(sys::WStringView list);
	// One attribute per type entry, named by the item at its position ("name",
	// "name*" for not null, "name=default").
	sys::Vector<AttributeDeclaration, std::uint8_t> mergeAttributes(
		sys::ArrayView<const BindTypeEntry, std::uint8_t> types, sys::ArrayView<const sys::WStringView, std::uint8_t> items);
	// One return per type entry, named by the item at its position.
	sys::Vector<ReturnDeclaration, std::uint8_t> mergeReturns(
		sys::ArrayView<const ReturnBindTypeEntry, std::uint8_t> types, sys::ArrayView<const sys::WStringView, std::uint8_t> items);

	namespace impl
	{
		// The node's declaration from the text and the signature. A member
		// binding's instance name (its class) is the first attribute's name;
		// free functions pass an empty one. More names than type entries are
		// logged as a warning and the extra names ignored.
		Declaration makeBindDeclaration(sys::WStringView text, sys::WStringView instanceName,
			sys::ArrayView<const BindTypeEntry, std::uint8_t> types, sys::ArrayView<const ReturnBindTypeEntry, std::uint8_t> returns,
			bool isConst);
	}
}
