#pragma once
// Binding an attribute of an engine object (a cutscene node, a HUD widget) to
// a member of a script class instead of a fixed value: a method returning the
// value (kind 0) or a variable (kind 1). A plain member name binds a member of
// the object's own class; "block.class::member" binds a member of another
// class, which must then be static and public.
//
// The editor-time check returns an error record whose message is made on
// demand; run-time resolution logs its failures and leaves the attribute
// unbound.

#include "engine/Event/Model/FullScope.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vl::core
{
	class BaseAttributeEntry;
}

namespace vl::event
{
	class BaseIntegrationUnit;
	class Instance;
	class InstanceObject;
	class RuntimeBaseObject;
	class RuntimeMethod;

	struct BindingEntryView
	{
		sys::WStringView binding;
		// 0: a method, 1: a variable.
		std::uint8_t kind = 0;
	};

	struct BindingEntry
	{
		std::u16string binding;
		std::uint8_t kind = 0;

		BindingEntryView View() const noexcept { return BindingEntryView{binding, kind}; }
	};

	struct AttributeBindingCheckError
	{
		const core::BaseAttributeEntry* attribute = nullptr;
		sys::WStringView binding;
		// Null when no member was found.
		const InstanceObject* object = nullptr;
		bool isMethod = false;
		bool isCompatible = false;
		bool isInvokable = false;
		bool isStaticOk = false;

		std::u16string Format() const;
	};

	namespace impl
	{
		struct BindingInstanceResult
		{
			const Instance* instance = nullptr;
			sys::WStringView name;
			// The binding named another class.
			bool isGlobal = false;
		};

		struct RuntimeVariableBinding
		{
			const RuntimeBaseObject* runtime = nullptr;
			// 0: none, 1: a member variable of the runtime object, 2: a static variable.
			std::uint8_t kind = 0;
		};

		// "Block.Class" into block and class name; without a "." the whole text is the block.
		FullScope parseBindingScope(sys::WStringView text) noexcept;
		// Empty when the binding names a class that is not registered.
		std::optional<BindingInstanceResult> tryGetBindingInstance(const Instance& instance, sys::WStringView binding);

		const RuntimeMethod* createRuntimeMethodBinding(const BaseIntegrationUnit& unit, sys::WStringView binding);
		RuntimeVariableBinding createRuntimeVariableBinding(const BaseIntegrationUnit& unit, sys::WStringView binding);
	}

	// Empty when the binding fits the attribute.
	std::optional<AttributeBindingCheckError> checkAttributeBindingError(const Instance& instance, const core::BaseAttributeEntry& attribute,
		BindingEntryView binding);
}
