#pragma once
// The signal-like members of a script class: custom triggers (events that
// script code activates with arguments and that graphs react to through an
// activation node) and delegates (members holding callables of a given
// argument list). Replacing their arguments does not notify.

#include "engine/Core/TypeId.h"
#include "engine/Event/Model/AttributeContainer.h"
#include "engine/Event/Model/CustomTriggerIdentifier.h"
#include "engine/Event/Model/InstanceObject.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class Command;
	class DelegateDeclaration;
	class ExecutionUnit;

	class CustomTrigger final : public InstanceObject
	{
	public:
		CustomTrigger(std::u16string&& name, bool isStatic, bool isInterruptible, Instance& instance);
		// Not invokable.
		CustomTrigger(const CustomTrigger& other);
		CustomTrigger& operator=(const CustomTrigger&) = delete;

		// The linked class points the trigger at its record.
		using InstanceObject::SetRuntime;

		AttributeContainer& GetAttributeContainer() noexcept { return m_arguments; }
		const AttributeContainer& GetAttributeContainer() const noexcept { return m_arguments; }
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept { return m_arguments.GetAttributes(); }
		sys::Vector<core::TypeId, std::uint8_t> GetAttributeTypes() const { return m_arguments.GetAttributeTypes(); }
		void SetAttributes(AttributeContainer::Attributes&& attributes) noexcept { m_arguments.SetAttributes(std::move(attributes)); }
		CustomTriggerIdentifier GetIdentifier() const noexcept { return CustomTriggerIdentifier{GetName(), IsStatic()}; }

		bool IsInterruptible() const noexcept { return m_interruptible; }
		// Notifies every time.
		void SetInterruptible(bool interruptible);
		bool IsInvokable() const noexcept { return m_invokable; }
		void SetInvokable(bool invokable) noexcept { m_invokable = invokable; }
		// The first node of the body that activates this trigger.
		const Command* GetActivationNode(const ExecutionUnit& unit) const noexcept;

	private:
		bool m_interruptible;
		bool m_invokable = false;
		AttributeContainer m_arguments;
	};

	class Delegate final : public InstanceObject
	{
	public:
		Delegate(std::u16string&& name, bool isStatic, Instance& instance);
		Delegate(const Delegate& other);
		Delegate& operator=(const Delegate&) = delete;

		// The linked class points the delegate at its record.
		using InstanceObject::SetRuntime;

		AttributeContainer& GetAttributeContainer() noexcept { return m_arguments; }
		const AttributeContainer& GetAttributeContainer() const noexcept { return m_arguments; }
		sys::ArrayView<const AttributeDeclaration, std::uint8_t> GetAttributes() const noexcept { return m_arguments.GetAttributes(); }
		sys::Vector<core::TypeId, std::uint8_t> GetAttributeTypes() const { return m_arguments.GetAttributeTypes(); }
		void SetAttributes(AttributeContainer::Attributes&& attributes) noexcept { m_arguments.SetAttributes(std::move(attributes)); }
		void SetStatic(bool isStatic) { InstanceObject::SetStatic(isStatic); }

		// Same count, each type accepted and the reference flags equal; names do not count.
		bool IsCompatible(const DelegateDeclaration& declaration) const;

	private:
		AttributeContainer m_arguments;
	};
}
