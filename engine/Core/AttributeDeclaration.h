#pragma once
// Declarations with attributes: a name and the list of its attribute entries
// (BaseAttributeDeclaration), with whole-object operations over all
// attributes (BaseReferenceDeclaration), or with an attribute list that depends
// on a context object (BaseReferenceDynamicDeclaration).

#include "engine/Core/Declaration.h"
#include "engine/Core/Hash.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::core
{
	template <class E>
	class BaseAttributeDeclaration : public BaseDeclaration
	{
	public:
		static constexpr bool HasAttributes = true;
		using EntryType = E;
		// At most 255 attributes.
		using Entries = sys::Vector<E, std::uint8_t>;
		using EntryView = sys::ArrayView<const E, std::uint8_t>;

		BaseAttributeDeclaration() noexcept = default;
		BaseAttributeDeclaration(std::u16string name, Entries entries) noexcept
			: BaseDeclaration(std::move(name)), m_vEntries(std::move(entries))
		{
		}

		EntryView GetEntries() const noexcept { return EntryView(m_vEntries.Data(), m_vEntries.Size()); }

	protected:
		void UpdateEntries(Entries entries) noexcept { m_vEntries = std::move(entries); }

	private:
		Entries m_vEntries;
	};

	namespace impl
	{
		// The whole-object operations over a list of entries of one declared class.
		template <class E>
		struct ReferenceEntries
		{
			using Owner = typename E::Owner;
			using View = sys::ArrayView<const E, std::uint8_t>;

			// In entry order, stopping at the first difference.
			static bool AreEqual(View entries, const Owner& a, const Owner& b)
			{
				for (const E& entry : entries)
					if (!entry.AreEqual(a, b))
						return false;
				return true;
			}
			static bool IsDefault(View entries, const Owner& object)
			{
				for (const E& entry : entries)
					if (!entry.IsDefault(object))
						return false;
				return true;
			}
			static void SetDefault(View entries, Owner& object)
			{
				for (const E& entry : entries)
					entry.SetDefault(object);
			}
		};
	}

	template <class E>
	class BaseReferenceDeclaration : public BaseAttributeDeclaration<E>
	{
	public:
		static constexpr bool HasReferences = true;
		using Owner = typename E::Owner;
		using BaseAttributeDeclaration<E>::BaseAttributeDeclaration;

		bool AreEqual(const Owner& a, const Owner& b) const { return Operations::AreEqual(this->GetEntries(), a, b); }
		bool IsDefault(const Owner& object) const { return Operations::IsDefault(this->GetEntries(), object); }
		void SetDefault(Owner& object) const { Operations::SetDefault(this->GetEntries(), object); }

		void CopyValues(Owner& destination, const Owner& source) const
		{
			for (const E& entry : this->GetEntries())
				entry.SetValue(destination, source);
		}

		// Objects whose attribute values are equal hash equally.
		std::uint64_t HashValues(const Owner& object) const
		{
			std::uint64_t seed = 0;
			for (const E& entry : this->GetEntries())
				sys::hashCombine(seed, entry.ValueHash(object));
			return seed;
		}

	private:
		using Operations = impl::ReferenceEntries<E>;
	};

	// A declaration whose attributes depend on a context (the entity whose
	// data is declared, for example): ResolveEntries picks them from the
	// stored default entries.
	template <class E, class C>
	class BaseReferenceDynamicDeclaration : public BaseReferenceDeclaration<E>
	{
	public:
		using Owner = typename E::Owner;
		using EntryView = sys::ArrayView<const E, std::uint8_t>;
		using BaseReferenceDeclaration<E>::BaseReferenceDeclaration;

		BaseReferenceDynamicDeclaration(const BaseReferenceDynamicDeclaration&) = default;
		BaseReferenceDynamicDeclaration(BaseReferenceDynamicDeclaration&&) noexcept = default;
		BaseReferenceDynamicDeclaration& operator=(BaseReferenceDynamicDeclaration&&) noexcept = default;
		virtual ~BaseReferenceDynamicDeclaration() = 0;

		virtual EntryView ResolveEntries(EntryView defaults, C context) const = 0;

		EntryView GetDefaultEntries() const noexcept { return BaseReferenceDeclaration<E>::GetEntries(); }
		EntryView GetEntries(C context) const { return ResolveEntries(GetDefaultEntries(), context); }

		// Differently resolved lists (length, names or defaults) make the
		// objects unequal without comparing values.
		bool AreEqual(const Owner& a, const Owner& b, C contextA, C contextB) const
		{
			const EntryView left = GetEntries(contextA);
			const EntryView right = GetEntries(contextB);
			if (left.Size() != right.Size())
				return false;
			for (std::uint8_t i = 0; i < left.Size(); ++i)
			{
				if (!(left[i] == right[i]))
					return false;
				if (!left[i].AreEqual(a, b))
					return false;
			}
			return true;
		}
		bool IsDefault(const Owner& object, C context) const { return Operations::IsDefault(GetEntries(context), object); }
		void SetDefault(Owner& object, C context) const { Operations::SetDefault(GetEntries(context), object); }

	private:
		using Operations = impl::ReferenceEntries<E>;
	};

	template <class E, class C>
	BaseReferenceDynamicDeclaration<E, C>::~BaseReferenceDynamicDeclaration() = default;
}
