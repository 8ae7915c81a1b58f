#include "engine/Event/Model/CustomTrigger.h"

#include "engine/Event/Binding/ExecutionUnit.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/InstanceEntries.h"

namespace vl::event
{
	CustomTrigger::CustomTrigger(std::u16string&& name, bool isStatic, bool isInterruptible, Instance& instance)
		: InstanceObject(std::move(name), instance, ObjectType::CustomTrigger), m_interruptible(isInterruptible),
		  m_arguments(core::Action<>::Bind<&CustomTrigger::NotifyDirty>(this))
	{
		SetStatic(isStatic);
	}

	CustomTrigger::CustomTrigger(const CustomTrigger& other)
		: InstanceObject(other), m_interruptible(other.m_interruptible),
		  m_arguments(other.m_arguments, core::Action<>::Bind<&CustomTrigger::NotifyDirty>(this))
	{
	}

	void CustomTrigger::SetInterruptible(bool interruptible)
	{
		m_interruptible = interruptible;
		NotifyDirty();
	}

	const Command* CustomTrigger::GetActivationNode(const ExecutionUnit& unit) const noexcept
	{
		const Command* found = nullptr;
		for (const auto& [uid, command] : unit.GetNodes())
		{
			const RegistryEntry& entry = command->GetEntry();
			if (entry.GetTargetType() != TargetType::CustomTrigger)
				continue;
			const auto* member = dynamic_cast<const BaseInstanceObjectRegistryEntry*>(&entry);
			if (member && &member->GetObject() == this && (!found || command->GetUID() < found->GetUID()))
				found = command.Get();
		}
		return found;
	}

	Delegate::Delegate(std::u16string&& name, bool isStatic, Instance& instance)
		: InstanceObject(std::move(name), instance, ObjectType::Delegate), m_arguments(core::Action<>::Bind<&Delegate::NotifyDirty>(this))
	{
		SetStatic(isStatic);
	}

	Delegate::Delegate(const Delegate& other)
		: InstanceObject(other), m_arguments(other.m_arguments, core::Action<>::Bind<&Delegate::NotifyDirty>(this))
	{
	}

	bool Delegate::IsCompatible(const DelegateDeclaration& declaration) const
	{
		const auto attributes = GetAttributes();
		const auto arguments = declaration.GetArguments();
		if (attributes.Size() != arguments.Size())
			return false;
		for (std::uint8_t i = 0; i < attributes.Size(); ++i)
			if (!attributes[i].GetTypeId().IsCompatibleWith(arguments[i].type) || attributes[i].IsReference() != arguments[i].reference)
				return false;
		return true;
	}
}
