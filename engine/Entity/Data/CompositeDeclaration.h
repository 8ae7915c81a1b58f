#pragma once
// The description of one composite type: its name, its attributes and how a
// composite of it is made. Composite classes own their declarations.

#include "engine/Core/AttributeDeclaration.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Entity/Data/BaseComposite.h"
#include "sdk/System/SharedPtr.h"

#include <string>

namespace vl::ecs
{
	class CompositeDeclaration : public core::BaseReferenceDeclaration<core::ReferenceAttributeEntry<BaseComposite>>
	{
	public:
		using Entry = core::ReferenceAttributeEntry<BaseComposite>;

		CompositeDeclaration(std::u16string name, Entries entries) noexcept
			: BaseReferenceDeclaration(std::move(name), std::move(entries))
		{
		}
		virtual ~CompositeDeclaration() = default;

		sys::SharedPtr<BaseComposite> CreateComposite() const { return OnCreateComposite(); }
		bool IsAbstract() const { return QueryAbstract(); }
		bool IsDirty() const noexcept { return m_dirty; }
		void MarkDirty() noexcept { m_dirty = true; }
		// Reads and clears the flag.
		bool QueryDirty() noexcept
		{
			const bool dirty = m_dirty;
			m_dirty = false;
			return dirty;
		}

	private:
		virtual sys::SharedPtr<BaseComposite> OnCreateComposite() const = 0;
		virtual bool QueryAbstract() const = 0;

		bool m_dirty = true;
	};
}
