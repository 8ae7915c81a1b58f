#pragma once
// Constant data of compiled code: entries that the code refers to by address
// (functor arguments, tables, constants), laid out by a creation stream while
// code is generated and written into their final place once that place is
// known.
//
// This form lays entries out one after another in the order they are first
// used (an entry used twice keeps its first offset).

#include "sdk/System/HashMap.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <memory>

namespace vl::event
{
	class CDataEvaluationContext;
	struct Label;

	class BaseCDataEntry
	{
	public:
		virtual ~BaseCDataEntry() = default;

		virtual std::uint32_t GetSize() const noexcept = 0;
		// Writes the entry's bytes at its final address.
		virtual void Write(const CDataEvaluationContext& context, char* target) const = 0;
		// Entries that hold resources release them when their code is dropped.
		virtual bool HasDestroyAction() const noexcept { return false; }
		virtual void Destroy(char*) const noexcept {}
	};

	// The destroy actions of one module's written entries; they run when the
	// list is destroyed, with the data writable.
	class CDataDestroyActionList
	{
	public:
		~CDataDestroyActionList();
		void Add(const BaseCDataEntry& entry, char* address) { m_vActions.PushBack({&entry, address}); }
		bool IsEmpty() const noexcept { return m_vActions.IsEmpty(); }

	private:
		struct Action
		{
			const BaseCDataEntry* entry;
			char* address;
		};
		sys::Vector<Action, std::uint32_t> m_vActions;
	};

	class CDataCreationStream
	{
	public:
		// The entry's offset in the constant area (8-byte aligned).
		std::uint32_t Add(const BaseCDataEntry& entry);
		// Throws std::out_of_range for an entry that was never added.
		std::uint32_t GetOffset(const BaseCDataEntry& entry) const;
		std::uint32_t GetSize() const noexcept { return m_size; }

		// Writes every entry at the context's entry area; null when no entry
		// has a destroy action.
		std::unique_ptr<CDataDestroyActionList> WriteEntries(const CDataEvaluationContext& context) const;

	private:
		sys::Vector<const BaseCDataEntry*, std::uint32_t> m_vEntries;
		sys::HashMap<const BaseCDataEntry*, std::uint32_t> m_mOffsets;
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

		char* GetEntryArea() const noexcept { return m_pEntryArea; }
		char* GetBlockBase() const noexcept { return m_pBlockBase; }
		char* GetEntryAddress(const BaseCDataEntry& entry) const { return m_pEntryArea + m_pStream->GetOffset(entry); }
		const void* ResolveLabel(const Label& label) const { return m_resolver(m_pResolverContext, label); }

	private:
		const CDataCreationStream* m_pStream;
		char* m_pEntryArea;
		char* m_pBlockBase;
		LabelResolver m_resolver;
		const void* m_pResolverContext;
	};
}
