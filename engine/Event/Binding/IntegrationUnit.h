#pragma once
// An integration unit that also keeps the values its object is configured
// with: while no object exists, a table of variable values stands in for the
// object's variables, and an initialised unit's object is registered with
// the scene's script system for save states.

#include "engine/Core/Variable.h"
#include "engine/Event/Binding/BaseIntegrationUnit.h"
#include "sdk/System/HashMap.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vl::event
{
	class EventSceneSystem;

	class IntegrationUnit : public BaseIntegrationUnit
	{
	public:
		IntegrationUnit() { m_mVariables.max_load_factor(1.0f); }
		// The class, the table and the system; no object, no name or key.
		IntegrationUnit(const IntegrationUnit& other);
		IntegrationUnit(IntegrationUnit&& other) noexcept;
		// An initialised target first unregisters and deletes its object, as
		// UnInit does; then the class, key, name, system and table are taken.
		IntegrationUnit& operator=(const IntegrationUnit& other);
		IntegrationUnit& operator=(IntegrationUnit&& other) noexcept;
		~IntegrationUnit() { UnInit(); }

		// Unregisters and deletes an existing object, creates a new one in the
		// system's scene context and registers it under name and key (an empty
		// key registers nothing).
		void Init(std::u16string&& name, std::u16string&& key, const core::Object& owner, EventSceneSystem& system, bool flag);
		void Init(std::u16string&& name, std::u16string&& key, const core::Object& owner, EventSceneSystem& system, bool flag,
			const char* constructor);
		// Unregisters and deletes the object, if any; name and key stay.
		void UnInit() noexcept;

		sys::WStringView GetKey() const noexcept { return m_key; }
		sys::WStringView GetName() const noexcept { return m_name; }
		const EventSceneSystem* GetSystem() const noexcept { return m_pSystem; }
		std::uint64_t GetNumVariables() const noexcept { return m_mVariables.size(); }
		bool HasVariable(sys::WStringView name) const noexcept { return m_mVariables.contains(name); }

		// The variable's own value under its name; an existing entry stays.
		void AddVariable(const Variable& variable);
		void AddVariable(sys::WStringView name, core::ConstVariableView value);

		// With an object its value, else the table's (a name the table lacks
		// throws std::out_of_range "invalid unordered_map<K, T> key").
		core::ConstVariableView GetVariable(const Variable& variable) const;
		core::VariableView GetVariableReference(const Variable& variable);
		// With an object its value, else the table's entry (inserted or overwritten).
		void SetVariable(const Variable& variable, core::ConstVariableView value);
		// Exposed variables: the table's value; others: the variable's own.
		core::ConstVariableView GetVariableDefault(const RuntimeInstanceVariable& variable) const;
		core::ConstVariableView GetVariableReflect(const RuntimeInstanceVariable& variable) const;

		// A different class converts the table to it (see RefreshVariables).
		void SetInstance(const Instance& instance);
		// Entries the class has a variable of are converted to its type, the
		// others dropped; the class's default variables missing are added.
		void RefreshVariables();

	private:
		using VariableTable = std::unordered_map<std::u16string, core::Variable, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

		const core::Variable& TableValue(sys::WStringView name) const;

		VariableTable m_mVariables;
		EventSceneSystem* m_pSystem = nullptr;
		std::u16string m_name;
		std::u16string m_key;
	};
}
