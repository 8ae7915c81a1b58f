#pragma once
// Attribute entries bound to a member of the declared class through an owned
// attribute-functions object: BaseReferenceAttributeEntry (untyped) and
// ReferenceAttributeEntry<T, M> (over the declared class T and a metadata type).
//
//     using Entry = ReferenceAttributeEntry<BaseGameExtention>;
//     Entry entry(u"TimeStep", Entry::AttributeTypeParam{TypeParam(TypeId(VariableType::Float)), std::move(functions)},
//                 BaseMetaData{.required = false});

#include "engine/Core/AttributeEntry.h"
#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/VariableView.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::core
{
	class BaseReferenceAttributeEntry : public BaseAttributeEntry
	{
	public:
		// The source keeps neither default nor functions: only destruction or
		// assignment may follow.
		BaseReferenceAttributeEntry(BaseReferenceAttributeEntry&& other) noexcept
			: BaseAttributeEntry(std::move(other)), m_pFunctions(std::move(other.m_pFunctions)), m_required(other.m_required)
		{
		}
		BaseReferenceAttributeEntry& operator=(BaseReferenceAttributeEntry&& other) noexcept
		{
			BaseAttributeEntry::operator=(std::move(other));
			if (this != &other)
				m_pFunctions = std::move(other.m_pFunctions);
			m_required = other.m_required;
			return *this;
		}

		const BaseAttributeFunctions& GetAttributeFunctions() const noexcept { return *m_pFunctions; }
		AttributeOffset GetOffset() const { return m_pFunctions->GetOffset(); }
		bool CanBeReference() const { return m_pFunctions->CanBeReference(); }
		bool CanReadAsReference() const { return m_pFunctions->CanReadAsReference(); }
		AttributeGetter MakeGetter(VariableGetterMode mode) const { return m_pFunctions->MakeGetter(mode); }
		AttributeCopy MakeCopy() const { return m_pFunctions->MakeCopy(); }

		bool IsRequired() const noexcept { return m_required; }
		// True for any value of an attribute that is not required; otherwise
		// objects must not be null, texts and arrays not empty.
		bool CheckRequiredConstraintFulfilled(ConstVariableView value) const
		{
			return !m_required || checkNotNullRequirementFulfilled(value);
		}

	protected:
		BaseReferenceAttributeEntry(std::u16string name, TypeParam type, sys::Pointer<BaseAttributeFunctions>&& functions,
			bool required) noexcept
			: BaseAttributeEntry(std::move(name), std::move(type)), m_pFunctions(std::move(functions)), m_required(required)
		{
		}
		BaseReferenceAttributeEntry(const BaseReferenceAttributeEntry& other)
			: BaseAttributeEntry(other), m_pFunctions(other.m_pFunctions->CloneBase()), m_required(other.m_required)
		{
		}
		~BaseReferenceAttributeEntry() = default;

		void operator=(const BaseReferenceAttributeEntry& other)
		{
			if (this == &other)
				return;
			sys::Pointer<BaseAttributeFunctions> functions = other.m_pFunctions->CloneBase();
			BaseAttributeEntry::operator=(other);
			m_pFunctions = std::move(functions);
			m_required = other.m_required;
		}

	private:
		sys::Pointer<BaseAttributeFunctions> m_pFunctions;
		bool m_required;
	};

	// The metadata of most entries: whether the attribute is required.
	struct BaseMetaData
	{
		bool required = false;
	};

	namespace impl
	{
		// Carries a metadata type's fields beyond the required flag; the base
		// metadata has none to keep.
		template <class M>
		class MetaDataBase
		{
		public:
			explicit MetaDataBase(const M& metaData) : m_metaData(metaData) {}
			const M& GetMetaData() const noexcept { return m_metaData; }

		private:
			M m_metaData;
		};

		template <>
		class MetaDataBase<BaseMetaData>
		{
		public:
			explicit MetaDataBase(const BaseMetaData&) noexcept {}
		};
	}

	template <class T, class M = BaseMetaData>
	class ReferenceAttributeEntry : public BaseReferenceAttributeEntry, public impl::MetaDataBase<M>
	{
	public:
		using Owner = T;
		using Functions = AttributeFunctions<T>;

		// The default together with the functions.
		struct AttributeTypeParam
		{
			TypeParam type;
			sys::Pointer<Functions> functions;
		};
		struct AttributeParam
		{
			sys::Pointer<Functions> functions;
		};

		ReferenceAttributeEntry(std::u16string name, AttributeTypeParam param, const M& metaData = M())
			: BaseReferenceAttributeEntry(std::move(name), std::move(param.type), std::move(param.functions), metaData.required),
			  impl::MetaDataBase<M>(metaData)
		{
		}
		ReferenceAttributeEntry(std::u16string name, TypeParam type, AttributeParam param, const M& metaData = M())
			: BaseReferenceAttributeEntry(std::move(name), std::move(type), std::move(param.functions), metaData.required),
			  impl::MetaDataBase<M>(metaData)
		{
		}
		ReferenceAttributeEntry(const ReferenceAttributeEntry&) = default;
		ReferenceAttributeEntry(ReferenceAttributeEntry&&) noexcept = default;
		ReferenceAttributeEntry& operator=(const ReferenceAttributeEntry& other)
		{
			BaseReferenceAttributeEntry::operator=(other);
			impl::MetaDataBase<M>::operator=(other);
			return *this;
		}
		ReferenceAttributeEntry& operator=(ReferenceAttributeEntry&&) noexcept = default;

		using BaseAttributeEntry::IsDefault;
		using BaseReferenceAttributeEntry::CheckRequiredConstraintFulfilled;

		[[nodiscard]] sys::Pointer<Functions> CloneFunction() const { return GetFunctions().CloneFunction(); }

		Variable GetValue(const T& object) const { return GetFunctions().GetValue(object); }
		ConstVariableView GetReference(const T& object) const { return GetFunctions().GetReference(object); }
		VariableView GetReference(T& object) const { return GetFunctions().GetReference(object); }

		void SetValue(T& object, Variable&& value) const { GetFunctions().SetValue(object, std::move(value)); }
		void SetValue(T& object, ConstVariableView value) const { GetFunctions().SetValue(object, value); }
		void SetValue(T& object, VariableView value) const { GetFunctions().SetValue(object, ConstVariableView(value)); }
		// Copies the member of `source`.
		void SetValue(T& object, const T& source) const { GetFunctions().SetValue(object, source); }

		bool AreEqual(const T& a, const T& b) const { return GetFunctions().AreEqual(a, b); }
		bool IsEqual(const T& object, ConstVariableView value) const { return GetFunctions().IsEqual(object, value); }
		bool IsDefault(const T& object) const { return IsEqual(object, GetDefault()); }
		void SetDefault(T& object) const { SetValue(object, GetDefault()); }
		// Against the member of `reference` when given, else against the default.
		bool IsNonDefaultTo(const T& object, const T* reference) const
		{
			return reference ? !AreEqual(object, *reference) : !IsDefault(object);
		}

		std::uint64_t ValueHash(const T& object) const { return GetValue(object).ValueHash(); }
		bool CheckRequiredConstraintFulfilled(const T& object) const
		{
			return !IsRequired() || checkNotNullRequirementFulfilled(GetValue(object).ToView());
		}

	private:
		const Functions& GetFunctions() const noexcept { return static_cast<const Functions&>(GetAttributeFunctions()); }
	};
}
