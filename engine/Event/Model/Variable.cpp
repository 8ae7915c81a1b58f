#include "engine/Event/Model/Variable.h"

#include "engine/Core/VariableView.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/Instance.h"

namespace vl::event
{
	namespace
	{
		std::uint8_t& entityReferenceTypeSlot() noexcept
		{
			static std::uint8_t s_type = core::NO_SPECIFIC_TYPE;
			return s_type;
		}
	}

	void setEntityReferenceObjectType(std::uint8_t type) noexcept { entityReferenceTypeSlot() = type; }
	std::uint8_t getEntityReferenceObjectType() noexcept { return entityReferenceTypeSlot(); }

	Variable::Variable(std::u16string&& name, core::Variable&& value, Visibility visibility, Instance& instance)
		: InstanceObject(std::move(name), instance, ObjectType::Variable), m_value(std::move(value))
	{
		SetVisibility(visibility);
	}

	Variable::Variable(std::u16string&& name, core::TypeId type, Visibility visibility, Instance& instance)
		: InstanceObject(std::move(name), instance, ObjectType::Variable), m_value(type)
	{
		SetVisibility(visibility);
	}

	Variable::Variable(std::u16string&& name, core::ConstVariableView value, Visibility visibility, Instance& instance)
		: InstanceObject(std::move(name), instance, ObjectType::Variable), m_value(value)
	{
		SetVisibility(visibility);
	}

	Variable::Variable(const Variable& other) : InstanceObject(other), m_value(other.m_value), m_settings(other.m_settings) {}

	Variable& Variable::operator=(const Variable& other)
	{
		if (this == &other)
			return *this;
		InstanceObject::operator=(other);
		m_value = other.m_value;
		m_settings = other.m_settings;
		return *this;
	}

	core::ConstVariableView Variable::GetVariable() const noexcept { return m_value.ToView(); }
	core::VariableView Variable::GetVariable() noexcept { return m_value.ToView(); }

	bool Variable::CanHaveRequiredAttribute() const noexcept
	{
		return (m_settings.useOnSpawn || m_settings.exposed) && core::canBeNotNull(m_value.GetTypeId());
	}

	bool Variable::IsForcedVolatile() const noexcept
	{
		const std::uint8_t referenceType = getEntityReferenceObjectType();
		if (referenceType == core::NO_SPECIFIC_TYPE)
			return false;
		return core::TypeId(core::VariableType::Object, referenceType, false, core::NO_SUB_TYPE).IsCompatibleWithIgnoreSubtype(m_value.GetTypeId());
	}

	Visibility Variable::EvaluateGetterVisibility() const noexcept
	{
		switch (m_settings.getterVisibility)
		{
		case GetterVisibility::Auto:
			return GetVisibility();
		case GetterVisibility::Public:
			return Visibility::Public;
		case GetterVisibility::Protected:
			return Visibility::Protected;
		case GetterVisibility::Private:
			break;
		}
		return Visibility::Private;
	}

	void Variable::SetConst(bool isConst)
	{
		if (m_settings.isConst == isConst)
			return;
		m_settings.isConst = isConst;
		NotifyDirty();
	}

	void Variable::SetUseOnSpawn(bool useOnSpawn)
	{
		if (m_settings.useOnSpawn == useOnSpawn)
			return;
		m_settings.useOnSpawn = useOnSpawn;
		NotifyDirty();
	}

	void Variable::SetIsExposed(bool exposed)
	{
		if (m_settings.exposed == exposed)
			return;
		m_settings.exposed = exposed;
		NotifyDirty();
	}

	void Variable::SetGetterVisibility(GetterVisibility visibility)
	{
		if (m_settings.getterVisibility == visibility)
			return;
		m_settings.getterVisibility = visibility;
		NotifyDirty();
	}

	void Variable::SetType(core::TypeId type)
	{
		if (m_value.GetTypeId() == type)
			return;
		m_value.ConvertToType(type);
		NotifyDirty();
	}

	void Variable::SetValue(core::ConstVariableView value) { m_value.SetValue(value); }

	void addNewVariable(Instance& instance, sys::Pointer<Variable>&& variable, bool isConst, bool isStatic, bool serializable)
	{
		variable->SetConst(isConst);
		variable->SetStatic(isStatic);
		variable->SetSerializable(serializable);
		instance.AddVariable(std::move(variable));
	}

	void addVariableAttributes(DynamicDeclaration& declaration, sys::Generator<const Variable*> variables)
	{
		for (const Variable* variable : variables)
			declaration.AddAttributeValueFull(variable->GetName().ToString(), core::Variable(variable->GetVariable()), false, false,
				!variable->IsRequired());
	}
}
