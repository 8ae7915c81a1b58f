#pragma once
// The node types that call on a member object of a script class (a delegate,
// a custom trigger): typed access to the member, and the placement, display
// and attribute rules of a call on it, either on the script's own instance
// or through the class ("intercom": from another script, with the target
// instance as the first attribute, or addressing a static member directly).

#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/InstanceObject.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/StringView.h"

#include <string>

namespace vl::event
{
	class CompilationCallContext;

	template <class T>
	class InstanceObjectRegistryEntry : public BaseInstanceObjectRegistryEntry
	{
	public:
		const T& GetObject() const noexcept { return static_cast<const T&>(BaseInstanceObjectRegistryEntry::GetObject()); }
		bool BelongsToObject(const T& object) const noexcept { return &GetObject() == &object; }

	protected:
		InstanceObjectRegistryEntry(TargetType targetType, T& object, bool intrinsic) : BaseInstanceObjectRegistryEntry(targetType, object, intrinsic) {}
	};

	// What a call node on a member object is.
	struct InstanceObjectCallDescription
	{
		// Through the class rather than on the script's own instance.
		bool intercom = false;
		bool isConst = false;
		bool isPrivate = false;
		// The node kind's display word ("Call", "BindTo", ...).
		sys::WStringView prefix;
	};

	namespace impl
	{
		// The rules of InstanceObjectBaseCallEntry, shared by every member kind.
		bool instanceCallCanAdd(const InstanceObjectCallDescription& call, const InstanceObject& object, Visibility visibility,
			const UnitContext& unit);
		void instanceCallCheckIsValidAt(const InstanceObjectCallDescription& call, const InstanceObject& object, const RuntimeInstance* runtimeInstance,
			const RuntimeBaseObject* runtime, Visibility visibility, sys::WStringView kindName, ValidityContext& context);
		std::u16string instanceCallDisplayName(const InstanceObjectCallDescription& call, const InstanceObject& object);
		Declaration::Attributes makeInstanceCallAttributes(const InstanceObjectCallDescription& call, const InstanceObject& object,
			sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes);
	}

	template <class T>
	class InstanceObjectBaseCallEntry : public InstanceObjectRegistryEntry<T>
	{
	public:
		bool IsIntercom() const noexcept { return m_call.intercom; }
		bool IsCallConst() const noexcept { return m_call.isConst; }
		void SetIsConst(bool isConst) noexcept { m_call.isConst = isConst; }
		void MarkPrivate() noexcept { m_call.isPrivate = true; }
		sys::WStringView GetPrefix() const noexcept { return m_call.prefix; }

		// The instance attribute first for a call through the class on a non-static member, then the given ones.
		Declaration::Attributes MakeCallAttributes(sys::ArrayView<const AttributeDeclaration, std::uint8_t> attributes) const
		{
			return impl::makeInstanceCallAttributes(m_call, this->GetObject(), attributes);
		}

		// "{prefix}: {name}", with " (Static)" or " (Class)" for a call through the class.
		std::u16string QueryDisplayName() const override { return impl::instanceCallDisplayName(m_call, this->GetObject()); }
		bool QueryCanShow() const override { return (m_call.intercom || !this->GetObject().IsStatic()) && QueryCanShowEntry(); }

		bool CanAdd(const UnitContext& unit) const override { return impl::instanceCallCanAdd(m_call, this->GetObject(), QueryVisibility(), unit); }
		void CheckIsValidAt(ValidityContext& context) const override
		{
			impl::instanceCallCheckIsValidAt(m_call, this->GetObject(), this->GetRuntimeInstance(), this->GetRuntime(), QueryVisibility(),
				this->GetObject().GetTypeName(), context);
		}

	protected:
		InstanceObjectBaseCallEntry(TargetType targetType, T& object, sys::WStringView prefix, bool intercom, bool isConst, bool intrinsic)
			: InstanceObjectRegistryEntry<T>(targetType, object, intrinsic), m_call{intercom, isConst, false, prefix}
		{
		}

		bool CheckHasInstanceAttribute() const override { return m_call.intercom && !this->GetObject().IsStatic(); }
		InstanceOperationType QueryInstanceOperationType() const override
		{
			if (!m_call.intercom)
				return static_cast<InstanceOperationType>(1);
			return static_cast<InstanceOperationType>(this->GetObject().IsStatic() ? 0 : 2);
		}
		virtual bool QueryCanShowEntry() const { return true; }
		virtual Visibility QueryVisibility() const { return this->GetObject().GetVisibility(); }

		const InstanceObjectCallDescription& GetCallDescription() const noexcept { return m_call; }

	private:
		InstanceObjectCallDescription m_call;
	};

	// A member entry whose compile is one hook on a call context.
	template <class Base>
	class InstanceObjectIntrinsicEntry : public Base
	{
	protected:
		using Base::Base;

		void OnCompile(CompilationContext& context) const override;
		virtual void OnCompileIntrinsic(CompilationCallContext& context) const = 0;
	};
}

#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"

namespace vl::event
{
	template <class Base>
	void InstanceObjectIntrinsicEntry<Base>::OnCompile(CompilationContext& context) const
	{
		CompilationCallContext call(context, context.BeginCall());
		OnCompileIntrinsic(call);
	}
}
