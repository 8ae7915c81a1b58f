#pragma once
// The members of a struct type: name and type of each member and its byte
// offset in the record, in declaration order.

#include "engine/Core/AttributeEntry.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::core
{
	// The argument a struct entry is built from.
	class StructMember
	{
	public:
		StructMember(BaseAttributeEntry::TypeParam type, std::uint64_t offset) noexcept : m_type(std::move(type)), m_offset(offset) {}

	private:
		friend class StructEntry;

		BaseAttributeEntry::TypeParam m_type;
		std::uint64_t m_offset;
	};

	class StructEntry : public BaseAttributeEntry
	{
	public:
		StructEntry(std::u16string name, StructMember member) noexcept
			: BaseAttributeEntry(std::move(name), std::move(member.m_type)), m_offset(member.m_offset)
		{
		}

		std::uint64_t GetOffset() const noexcept { return m_offset; }

	private:
		std::uint64_t m_offset;
	};

	class StructDeclaration
	{
	public:
		using Entries = sys::Vector<StructEntry, std::uint8_t>;

		StructDeclaration(std::u16string name, Entries entries) noexcept : m_name(std::move(name)), m_vEntries(std::move(entries)) {}

		sys::WStringView GetName() const noexcept { return m_name; }
		sys::ArrayView<const StructEntry, std::uint8_t> GetEntries() const noexcept { return {m_vEntries.Data(), m_vEntries.Size()}; }
		std::uint8_t GetNumEntries() const noexcept { return m_vEntries.Size(); }

	private:
		std::u16string m_name;
		Entries m_vEntries;
	};
}
