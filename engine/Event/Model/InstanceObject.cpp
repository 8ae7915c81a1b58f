#include "engine/Event/Model/InstanceObject.h"

#include "engine/Event/Model/CustomTrigger.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Variable.h"
#include "sdk/System/Format.h"

namespace vl::event
{
	InstanceObject::InstanceObject(std::u16string&& name, Instance& instance, ObjectType type) noexcept
		: m_strName(std::move(name)), m_pInstance(&instance), m_type(type)
	{
	}

	InstanceObject::InstanceObject(const InstanceObject& other)
		: m_strName(other.m_strName), m_pInstance(other.m_pInstance), m_visibility(other.m_visibility), m_type(other.m_type),
		  m_bStatic(other.m_bStatic)
	{
	}

	InstanceObject& InstanceObject::operator=(const InstanceObject& other)
	{
		if (this == &other)
			return *this;
		m_onDirty = other.m_onDirty;
		m_strName = other.m_strName;
		m_pInstance = other.m_pInstance;
		m_visibility = other.m_visibility;
		m_type = other.m_type;
		m_bStatic = other.m_bStatic;
		m_pRuntime = other.m_pRuntime;
		return *this;
	}

	InstanceObject::~InstanceObject() { releaseClassMemberEntries(*this); }

	sys::Pointer<InstanceObject> InstanceObject::Clone() const
	{
		switch (m_type)
		{
		case ObjectType::Variable:
			return sys::Pointer<InstanceObject>(new Variable(static_cast<const Variable&>(*this)));
		case ObjectType::Method:
			return sys::Pointer<InstanceObject>(new Method(static_cast<const Method&>(*this)));
		case ObjectType::Macro:
			return sys::Pointer<InstanceObject>(new Macro(static_cast<const Macro&>(*this)));
		case ObjectType::CustomTrigger:
			return sys::Pointer<InstanceObject>(new CustomTrigger(static_cast<const CustomTrigger&>(*this)));
		case ObjectType::Delegate:
			break;
		}
		return sys::Pointer<InstanceObject>(new Delegate(static_cast<const Delegate&>(*this)));
	}

	std::u16string InstanceObject::GetScope() const { return sys::format(u"{}::{}", m_pInstance->GetName(), m_strName); }

	FullScopeResult InstanceObject::GetFullScope() const { return FullScopeResult(m_pInstance->GetScopeBlock(), GetScope()); }

	FullScope InstanceObject::GetInstanceScope() const { return m_pInstance->GetFullScope(); }

	sys::WStringView InstanceObject::GetTypeName() const noexcept
	{
		switch (m_type)
		{
		case ObjectType::Variable:
			return u"Variable";
		case ObjectType::Method:
			return u"Method";
		case ObjectType::Macro:
			return u"Macro";
		case ObjectType::CustomTrigger:
			return u"CustomTrigger";
		case ObjectType::Delegate:
			break;
		}
		return u"Delegate";
	}

	void InstanceObject::NotifyDirty() const
	{
		markClassMemberEntriesDirty(*this);
		m_onDirty.EmitSafe();
	}

	void InstanceObject::SetVisibility(Visibility visibility)
	{
		if (m_visibility == visibility)
			return;
		m_visibility = visibility;
		NotifyDirty();
	}

	void InstanceObject::SetName(std::u16string name)
	{
		m_strName = std::move(name);
		NotifyDirty();
	}

	void InstanceObject::SetStatic(bool isStatic)
	{
		if (m_bStatic == isStatic)
			return;
		m_bStatic = isStatic;
		NotifyDirty();
	}
}
