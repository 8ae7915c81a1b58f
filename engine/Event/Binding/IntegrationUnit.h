#pragma once
// An integration unit that also keeps the values its object is configured
// with: while no object exists, a table of variable values stands in for the
// object's variables, and an initialised unit's object is registered with
// the scene's script system for save states.
//
// The table, the system and the two names live in a block of their own,
// made when first needed: a unit embedded in per-entity records is then no
// more than its class and object, which is all that the passes running the
// objects of many entities read.

#include "engine/Core/Variable.h"
#include "engine/Event/Binding/BaseIntegrationUnit.h"
#include "sdk/System/HashMap.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vl::event
{
	class EventSceneSystem;

	class IntegrationUnit : public BaseIntegrationUnit
	{
	public:
		IntegrationUnit() noexcept = default;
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

		sys::WStringView GetKey() const noexcept { return m_pDetails ? sys::WStringView(m_pDetails->key) : sys::WStringView(); }
		sys::WStringView GetName() const noexcept { return m_pDetails ? sys::WStringView(m_pDetails->name) : sys::WStringView(); }
		const EventSceneSystem* GetSystem() const noexcept { return m_pDetails ? m_pDetails->pSystem : nullptr; }
		std::uint64_t GetNumVariables() const noexcept { return m_pDetails ? m_pDetails->variables.size() : 0; }
		bool HasVariable(sys::WStringView name) const noexcept { return m_pDetails && m_pDetails->variables.contains(name); }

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

		struct Details
		{
			Details() { variables.max_load_factor(1.0f); }

			VariableTable variables;
			EventSceneSystem* pSystem = nullptr;
			std::u16string name;
			std::u16string key;
		};

		// The block, made on first use.
		Details& GetDetails();
		const core::Variable& TableValue(sys::WStringView name) const;

		sys::Pointer<Details> m_pDetails;
	};
}
