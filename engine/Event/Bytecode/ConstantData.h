#pragma once
// Constant data of compiled code: entries that the code refers to by address
// (functor arguments, tables, constants), laid out by a creation stream while
// code is generated and written into their final place once that place is
// known.
//
// Entries of a kind (string, array, table, struct, jump table) compare by
// content: equal entries of one block share one copy. Entries without a kind
// (the code generator's own) are only equal to themselves.

#include "engine/Core/Delegate.h"
#include "sdk/System/Generator.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace vl::event
{
	class BytecodeFormatStream;
	class BytecodeSerializeStream;
	class CDataEvaluationContext;
	struct Label;

	// One line under a constant's label in a listing: a name and its value text.
	using CDataFormatEntry = std::pair<std::string, std::string>;

	class BaseCDataEntry
	{
	public:
		// The kind of entries that compare only by identity.
		static constexpr std::uint8_t NoKind = 0xFF;

		BaseCDataEntry() noexcept = default;
		virtual ~BaseCDataEntry() = default;

		std::uint8_t GetKind() const noexcept { return m_kind; }
		// FNV-1a of the kind byte, combined with the content hash.
		std::uint64_t Hash() const noexcept;
		bool operator==(const BaseCDataEntry& other) const;

		// The constant's block-data form (entries without a kind have none
		// and throw std::logic_error).
		virtual void SerializeData(BytecodeSerializeStream& stream) const;
		// The listing label of the kind ("CSTRING", ...).
		virtual const char* GetLabel() const noexcept { return "CDATA"; }
		// The name/value lines listed under the constant's label.
		virtual sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream& stream) const;

		virtual std::uint32_t GetSize() const noexcept = 0;
		// Writes the entry's bytes at its final address.
		virtual void Write(const CDataEvaluationContext& context, char* target) const = 0;
		// Entries that hold resources release them when their code is dropped.
		virtual bool HasDestroyAction() const noexcept { return false; }
		virtual void Destroy(char*) const noexcept {}
		// What releases the written constant; empty when nothing is to be
		// released. By default it calls Destroy on this entry, which must then
		// outlive the written block; an entry whose written bytes know how to
		// release themselves answers an action without a target.
		virtual core::Action<char*> GetDestroyAction() const noexcept;

	protected:
		explicit BaseCDataEntry(std::uint8_t kind) noexcept : m_kind(kind) {}
		virtual std::uint64_t GetContentHash() const noexcept;
		// Called for another entry of the same kind only.
		virtual bool Equals(const BaseCDataEntry& other) const;

	private:
		std::uint8_t m_kind = NoKind;
	};

	namespace impl
	{
		// The kind of a constant-data class, taken once at first use.
		std::uint8_t nextCDataKind() noexcept;
		template <class Entry>
		std::uint8_t cdataKind() noexcept
		{
			static const std::uint8_t kind = nextCDataKind();
			return kind;
		}

		struct CDataEntryHash
		{
			std::size_t operator()(const BaseCDataEntry* entry) const noexcept { return static_cast<std::size_t>(entry->Hash()); }
		};
		struct CDataEntryEqual
		{
			bool operator()(const BaseCDataEntry* a, const BaseCDataEntry* b) const { return *a == *b; }
		};

		std::uint64_t fnv1a(const void* data, std::size_t size) noexcept;
		// seed ^ (value + 0x9E3779B9 + (seed << 6) + (seed >> 2))
		std::uint64_t combineHash(std::uint64_t seed, std::uint64_t value) noexcept;
		// The hash of a sequence of item hashes.
		std::uint64_t combineElementHash(std::uint64_t seed, std::uint64_t itemHash) noexcept;
	}

	// An entry class whose kind is its own type: equality is asked of T
	// (EqualsTyped) only for another entry of the same class.
	template <class T>
	class CDataEntry : public BaseCDataEntry
	{
	protected:
		CDataEntry() noexcept : BaseCDataEntry(impl::cdataKind<T>()) {}
		bool Equals(const BaseCDataEntry& other) const final { return EqualsTyped(static_cast<const T&>(other)); }
		virtual bool EqualsTyped(const T& other) const = 0;
	};

	// The destroy actions of the constants written into one block: offsets
	// from the block's constant data, each with its action. Destroying the
	// list (or RunActions) makes the data writable again and runs every
	// action once, in the order added, with the constant's address.
	class CDataDestroyActionList
	{
	public:
		struct Record
		{
			// From the data address.
			std::uint32_t offset = 0;
			core::Action<char*> destroy;
		};

		CDataDestroyActionList(char* data, std::uint32_t size) noexcept : m_pData(data), m_size(size) {}
		CDataDestroyActionList(const CDataDestroyActionList&) = delete;
		CDataDestroyActionList& operator=(const CDataDestroyActionList&) = delete;
		~CDataDestroyActionList() { RunActions(); }

		// `address` lies inside the data.
		void Add(char* address, core::Action<char*> action)
		{
			m_vRecords.PushBack(Record{static_cast<std::uint32_t>(address - m_pData), action});
		}
		char* GetData() const noexcept { return m_pData; }
		std::uint32_t GetSize() const noexcept { return m_size; }
		const sys::Vector<Record, std::uint32_t>& GetRecords() const noexcept { return m_vRecords; }
		bool IsEmpty() const noexcept { return m_vRecords.IsEmpty(); }
		// Runs every action once and frees the records.
		void RunActions() noexcept;

	private:
		char* m_pData;
		std::uint32_t m_size;
		sys::Vector<Record, std::uint32_t> m_vRecords;
	};

	class CDataCreationStream
	{
	public:
		// The entry's offset in the constant area, 8-byte aligned, for the
		// code generator's own entries.
		std::uint32_t Add(const BaseCDataEntry& entry);
		// The offset of the entry, or of an equal entry laid out before; a
		// new entry goes to the next multiple of min(size, 8) (alignment 1
		// for an empty entry).
		std::uint32_t AddEntry(const BaseCDataEntry& entry);
		// Throws std::out_of_range for an entry that was never added.
		std::uint32_t GetOffset(const BaseCDataEntry& entry) const;
		std::uint32_t GetSize() const noexcept { return m_size; }

		// Writes every entry at the context's entry area; null when no entry
		// has a destroy action.
		std::unique_ptr<CDataDestroyActionList> WriteEntries(const CDataEvaluationContext& context) const;

	private:
		sys::Vector<const BaseCDataEntry*, std::uint32_t> m_vEntries;
		std::unordered_map<const BaseCDataEntry*, std::uint32_t, impl::CDataEntryHash, impl::CDataEntryEqual> m_mOffsets;
		std::uint32_t m_size = 0;
	};

	// Where constant data and code ended up, for writers of constant data.
	class CDataEvaluationContext
	{
	public:
		// Gives the final address of a label of the module (null when unknown).
		using LabelResolver = const void* (*)(const void* context, const Label& label);

		CDataEvaluationContext(const CDataCreationStream& stream, char* entryArea, char* blockBase, LabelResolver resolver,
							   const void* resolverContext) noexcept
			: m_pStream(&stream), m_pEntryArea(entryArea), m_pBlockBase(blockBase), m_resolver(resolver), m_pResolverContext(resolverContext)
		{
		}

		const CDataCreationStream& GetLayout() const noexcept { return *m_pStream; }
		// The first byte of the constant data and of the code in their final place.
		char* GetCDataBase() const noexcept { return m_pEntryArea; }
		char* GetCodeBase() const noexcept { return m_pBlockBase; }
		// Throws std::out_of_range for an entry the layout does not hold.
		char* GetCDataAddress(const BaseCDataEntry& entry) const { return m_pEntryArea + m_pStream->GetOffset(entry); }
		const void* GetLabelAddress(const Label& label) const { return m_resolver(m_pResolverContext, label); }

	private:
		const CDataCreationStream* m_pStream;
		char* m_pEntryArea;
		char* m_pBlockBase;
		LabelResolver m_resolver;
		const void* m_pResolverContext;
	};
}
