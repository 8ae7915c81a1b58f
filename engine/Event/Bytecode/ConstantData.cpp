#include "engine/Event/Bytecode/ConstantData.h"

#include "platform/memory/VirtualMemory.h"

#include <stdexcept>

namespace vl::event
{
	namespace impl
	{
		std::uint64_t fnv1a(const void* data, std::size_t size) noexcept
		{
			std::uint64_t hash = 0xcbf29ce484222325ull;
			const auto* bytes = static_cast<const unsigned char*>(data);
			for (std::size_t i = 0; i < size; ++i)
			{
				hash ^= bytes[i];
				hash *= 0x100000001b3ull;
			}
			return hash;
		}

		std::uint64_t combineHash(std::uint64_t seed, std::uint64_t value) noexcept
		{
			return seed ^ (value + 0x9E3779B9ull + (seed << 6) + (seed >> 2));
		}

		std::uint64_t combineElementHash(std::uint64_t seed, std::uint64_t itemHash) noexcept
		{
			const std::uint64_t b = fnv1a(&seed, sizeof(seed));
			const std::uint64_t d = b + 0x9E3779B9ull;
			return d ^ (itemHash + (b << 6) + (d >> 2) + 0x282C15E7F9ull);
		}
	}

	std::uint64_t BaseCDataEntry::Hash() const noexcept
	{
		const std::uint64_t kindHash = impl::fnv1a(&m_kind, 1);
		return impl::combineHash(kindHash, GetContentHash());
	}

	bool BaseCDataEntry::operator==(const BaseCDataEntry& other) const
	{
		if (this == &other)
			return true;
		if (m_kind != other.m_kind || m_kind == NoKind)
			return false;
		return Equals(other);
	}

	void BaseCDataEntry::SerializeData(BytecodeSerializeStream&) const
	{
		throw std::logic_error("this constant has no block-data form");
	}

	core::Action<char*> BaseCDataEntry::GetDestroyAction() const noexcept
	{
		if (!HasDestroyAction())
			return {};
		return core::Action<char*>::Bind<&BaseCDataEntry::Destroy>(this);
	}

	sys::Generator<CDataFormatEntry> BaseCDataEntry::EnumFormatEntries(BytecodeFormatStream&) const
	{
		co_return;
	}

	std::uint64_t BaseCDataEntry::GetContentHash() const noexcept
	{
		const BaseCDataEntry* self = this;
		return impl::fnv1a(&self, sizeof(self));
	}

	bool BaseCDataEntry::Equals(const BaseCDataEntry&) const
	{
		return false;
	}

	void CDataDestroyActionList::RunActions() noexcept
	{
		if (m_vRecords.IsEmpty())
			return;
		// The block is read-only by now.
		if (m_pData && m_size)
			platform::protectPages(m_pData, m_size, platform::PageProtection::ReadWrite);
		for (const Record& record : m_vRecords)
			record.destroy(m_pData + record.offset);
		m_vRecords = {};
	}

	std::uint32_t CDataCreationStream::Add(const BaseCDataEntry& entry)
	{
		const auto [found, added] = m_mOffsets.emplace(&entry, m_size);
		if (added)
		{
			m_vEntries.PushBack(&entry);
			// Every entry starts 8-byte aligned, so that pointers in it can be read directly.
			m_size += (entry.GetSize() + 7u) & ~7u;
		}
		return found->second;
	}

	std::uint32_t CDataCreationStream::AddEntry(const BaseCDataEntry& entry)
	{
		const auto found = m_mOffsets.find(&entry);
		if (found != m_mOffsets.end())
			return found->second;
		const std::uint32_t size = entry.GetSize();
		// Not a power of two in general: a 3-byte struct lies at a multiple of 3.
		const std::uint32_t alignment = size == 0 ? 1 : (size < 8 ? size : 8);
		const std::uint32_t offset = (m_size + alignment - 1) / alignment * alignment;
		m_mOffsets.emplace(&entry, offset);
		m_vEntries.PushBack(&entry);
		m_size = offset + size;
		return offset;
	}

	std::uint32_t CDataCreationStream::GetOffset(const BaseCDataEntry& entry) const
	{
		const auto found = m_mOffsets.find(&entry);
		if (found == m_mOffsets.end())
			throw std::out_of_range("invalid unordered_map<K, T> key");
		return found->second;
	}

	std::unique_ptr<CDataDestroyActionList> CDataCreationStream::WriteEntries(const CDataEvaluationContext& context) const
	{
		std::unique_ptr<CDataDestroyActionList> actions;
		for (const BaseCDataEntry* entry : m_vEntries)
		{
			char* address = context.GetCDataBase() + m_mOffsets.at(entry);
			entry->Write(context, address);
			const core::Action<char*> destroy = entry->GetDestroyAction();
			if (destroy)
			{
				if (!actions)
					actions = std::make_unique<CDataDestroyActionList>(context.GetCDataBase(), m_size);
				actions->Add(address, destroy);
			}
		}
		return actions;
	}
}
