#pragma once
// The piece an engine object embeds to run one script class for itself (an
// entity's script composite, a cutscene node, a behaviour-tree instance ...):
// the class and at most one live script object of it, which the owner
// creates, runs, finalizes, re-creates and destroys through the unit.
// Run-time bindings of attributes resolve their names from the unit's class.

#include "engine/Core/VariableView.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::core
{
	class Object;
}

namespace vl::game
{
	class SceneContext;
}

namespace vl::event
{
	class Instance;
	class RuntimeCustomTrigger;
	class RuntimeInstance;
	class RuntimeInstanceVariable;
	class RuntimeMethod;
	class RuntimeVariable;
	class Variable;

	class BaseIntegrationUnit
	{
	public:
		BaseIntegrationUnit() noexcept = default;
		// The class only; the object stays with the source.
		BaseIntegrationUnit(const BaseIntegrationUnit& other) noexcept : m_pInstance(other.m_pInstance) {}
		BaseIntegrationUnit(BaseIntegrationUnit&& other) noexcept = default;
		// Deletes the own object (without finalizing) and takes the class.
		BaseIntegrationUnit& operator=(const BaseIntegrationUnit& other) noexcept;
		BaseIntegrationUnit& operator=(BaseIntegrationUnit&& other) noexcept = default;
		// Deletes the object without finalizing it.
		~BaseIntegrationUnit() = default;

		void SetInstance(const Instance& instance) noexcept { m_pInstance = &instance; }
		const Instance& GetInstance() const noexcept { return *m_pInstance; }
		const Instance* TryGetInstance() const noexcept { return m_pInstance; }
		// The class's linked form.
		const RuntimeInstance& GetRuntimeInstance() const noexcept;

		RuntimeInstanceObject& GetObject() noexcept { return *m_pObject; }
		const RuntimeInstanceObject& GetObject() const noexcept { return *m_pObject; }
		const RuntimeInstanceObject* TryGetObject() const noexcept { return m_pObject.Get(); }
		bool IsInitialized() const noexcept { return m_pObject != nullptr; }

		// The linked class's constructor entry of the level; null without code.
		const char* GetConstructor(std::uint8_t index) const noexcept;

		// A new object of the linked class, its constructor run when it is not
		// null; the previous object is deleted without finalizing.
		void CreateObject(const core::Object& owner, const game::SceneContext& context);
		void CreateObject(const core::Object& owner, const game::SceneContext& context, const char* constructor);
		// Interrupts the object's suspended frames and runs its clean-up code; the object stays.
		void Finalize();
		void UnInit() noexcept { m_pObject = nullptr; }
		// False without object; else continues the object's suspended frames.
		bool Run(float dt);
		// Destructor code, then the constructor when it is not null; needs an object.
		void Recreate(const char* constructor);

		// A trigger not marked [Invokable] throws; needs an object.
		void FireCustom(const RuntimeCustomTrigger& trigger) const;
		bool IsCustomTriggerActive(const RuntimeCustomTrigger& trigger) const;

		// Null when the class has no member of the name.
		const RuntimeCustomTrigger* GetCustomTriggerRuntime(sys::WStringView name) const noexcept;
		const RuntimeMethod* GetMethodRuntime(sys::WStringView name) const noexcept;
		// Instance variables only.
		const RuntimeInstanceVariable* GetVariableRuntime(sys::WStringView name) const noexcept;
		const RuntimeVariable* GetVariableRuntimeEx(sys::WStringView name) const noexcept;

		// The object's value of an instance variable; need an object.
		core::ConstVariableView GetVariable(const Variable& variable) const noexcept;
		core::VariableView GetVariableReference(const Variable& variable) noexcept;
		void SetVariable(const Variable& variable, core::ConstVariableView value);

	private:
		RuntimeInstanceObject::Pointer m_pObject;
		const Instance* m_pInstance = nullptr;
	};
}
