#pragma once
// A variable of a script class: its type and initial value and the settings
// that decide how it is stored, shown and reached. Settings that change what
// other parts show or generate notify the member's listeners (const, static,
// use on spawn, exposed, getter visibility, type); the others change silently.

#include "engine/Core/TypeId.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Model/InstanceObject.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <string>

namespace vl::core
{
	class ConstVariableView;
	class VariableView;
}

namespace vl::event
{
	class DynamicDeclaration;

	enum class GetterVisibility : std::uint8_t
	{
		Auto = 0,
		Public = 1,
		Protected = 2,
		Private = 3,
	};

	class Variable final : public InstanceObject
	{
	public:
		Variable(std::u16string&& name, core::Variable&& value, Visibility visibility, Instance& instance);
		Variable(std::u16string&& name, core::TypeId type, Visibility visibility, Instance& instance);
		Variable(std::u16string&& name, core::ConstVariableView value, Visibility visibility, Instance& instance);
		Variable(const Variable& other);
		Variable& operator=(const Variable& other);

		core::TypeId GetTypeId() const noexcept { return m_value.GetTypeId(); }
		core::VariableType GetType() const noexcept { return m_value.GetType(); }
		std::uint8_t GetObjectType() const noexcept { return m_value.GetObjectType(); }
		bool IsArray() const noexcept { return m_value.IsArray(); }
		core::ConstVariableView GetVariable() const noexcept;
		core::VariableView GetVariable() noexcept;

		bool IsConst() const noexcept { return m_settings.isConst; }
		bool IsSerializable() const noexcept { return m_settings.serializable; }
		bool UseOnSpawn() const noexcept { return m_settings.useOnSpawn; }
		bool IsConfigurable() const noexcept { return m_settings.configurable; }
		bool IsRequired() const noexcept { return m_settings.required; }
		bool IsExposed() const noexcept { return m_settings.exposed; }
		bool IsMarkedVolatile() const noexcept { return m_settings.markedVolatile; }
		GetterVisibility GetGetterVisibility() const noexcept { return m_settings.getterVisibility; }

		bool CanBeExposed() const noexcept { return !IsStatic(); }
		// Only a serializable variable can carry the volatile mark.
		bool CanBeVolatile() const noexcept { return m_settings.serializable; }
		bool CanHaveRequiredAttribute() const noexcept;
		// Entity references never survive a save.
		bool IsForcedVolatile() const noexcept;
		bool IsVolatile() const noexcept { return IsForcedVolatile() || m_settings.markedVolatile; }
		Visibility EvaluateGetterVisibility() const noexcept;

		void SetConst(bool isConst);
		void SetSerializable(bool serializable) noexcept { m_settings.serializable = serializable; }
		void SetStatic(bool isStatic) { InstanceObject::SetStatic(isStatic); }
		void SetUseOnSpawn(bool useOnSpawn);
		void SetConfigurable(bool configurable) noexcept { m_settings.configurable = configurable; }
		// Unchecked: the readers test CanHaveRequiredAttribute first.
		void SetRequired(bool required) noexcept { m_settings.required = required; }
		void SetIsExposed(bool exposed);
		// Unchecked: the readers test CanBeVolatile first.
		void SetVolatile(bool markedVolatile) noexcept { m_settings.markedVolatile = markedVolatile; }
		void SetGetterVisibility(GetterVisibility visibility);
		// Converts the value; an equal type does nothing.
		void SetType(core::TypeId type);
		void SetValue(core::ConstVariableView value);

		using InstanceObject::SetRuntime;

	private:
		struct Settings
		{
			bool isConst = false;
			bool serializable = false;
			bool useOnSpawn = false;
			bool configurable = false;
			bool required = false;
			bool exposed = false;
			bool markedVolatile = false;
			GetterVisibility getterVisibility = GetterVisibility::Auto;
		};

		core::Variable m_value;
		Settings m_settings;
	};

	// The entity area tells the script model which object type its entity
	// references have (255 until it registers); variables of that type are
	// always volatile.
	void setEntityReferenceObjectType(std::uint8_t type) noexcept;
	std::uint8_t getEntityReferenceObjectType() noexcept;

	// Sets const (notifying on a change), static, then serializable, and hands the variable to the class.
	void addNewVariable(Instance& instance, sys::Pointer<Variable>&& variable, bool isConst, bool isStatic, bool serializable);
	// One attribute per variable: its name, a copy of its value, nullable unless required.
	void addVariableAttributes(DynamicDeclaration& declaration, sys::Generator<const Variable*> variables);
}
