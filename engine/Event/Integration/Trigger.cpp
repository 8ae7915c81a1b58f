#include "engine/Event/Integration/Trigger.h"

#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/UnitContext.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/Vector.h"

#include <utility>

namespace vl::event
{
	namespace
	{
		// Owner type and the number of trigger types it has, in the order of
		// first use. Both counts are wider than a byte so that the 256th owner
		// type fits and a 257th trigger type of one owner is seen, not wrapped.
		using TriggerTypeCounters = sys::Vector<std::pair<std::uint8_t, std::uint16_t>, std::uint16_t>;
		constexpr std::uint16_t TRIGGER_TYPES_PER_OWNER = 256;

		TriggerTypeCounters& triggerTypeCounters()
		{
			static TriggerTypeCounters s_counters;
			return s_counters;
		}
	}

	std::uint8_t Trigger::AddTriggerType(std::uint8_t ownerType)
	{
		TriggerTypeCounters& counters = triggerTypeCounters();
		for (auto& [owner, count] : counters)
		{
			if (owner != ownerType)
				continue;
			if (count == TRIGGER_TYPES_PER_OWNER)
				throw VLRuntimeError(sys::format("Owner type {} already has {} trigger types; a trigger type number is one byte.",
					unsigned(ownerType), unsigned(TRIGGER_TYPES_PER_OWNER)));
			return static_cast<std::uint8_t>(count++);
		}
		counters.EmplaceBack(ownerType, std::uint16_t(1));
		return 0;
	}

	namespace impl
	{
		CommandDataDeclaration TriggerCommandData::GenerateDeclaration()
		{
			CommandDataDeclaration::Entries entries;
			entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"HasFinalizer", &TriggerCommandData::m_hasFinalizer, false));
			return CommandDataDeclaration(u"TriggerData", std::move(entries), false, false);
		}
	}

	template <>
	std::uint8_t TriggerBase<ecs::EntityReference>::GetOwnerType() noexcept
	{
		return getEntityReferenceObjectType();
	}

	namespace impl
	{
		namespace
		{
			bool triggerDataHasFinalizer(const BaseCommandData* data) noexcept
			{
				return data && data->GetDynamicType() == TriggerCommandData::GetStaticType() &&
					   static_cast<const TriggerCommandData*>(data)->m_hasFinalizer;
			}

			sys::WStringView triggerOutputName(sys::WStringView text) noexcept
			{
				std::size_t start = 0;
				std::size_t end = text.Size();
				while (start < end && text[start] == u' ')
					++start;
				while (end > start && text[end - 1] == u' ')
					--end;
				return text.SubView(start, end - start);
			}
		}

		Declaration makeTriggerDeclaration(sys::WStringView text, sys::ArrayView<const core::TypeId, std::uint8_t> outputTypes)
		{
			std::size_t open = 0;
			while (open < text.Size() && text[open] != u'(')
				++open;
			Declaration::Returns returns;
			if (open < text.Size())
			{
				sys::WStringView names = text.SubView(open + 1);
				if (!names.EndsWith(u")"))
					throw VLRuntimeError(sys::format("Trigger declaration '{}' lacks its closing parenthesis.", text));
				names = names.SubView(0, names.Size() - 1);
				std::size_t start = 0;
				for (std::size_t i = 0; i <= names.Size(); ++i)
				{
					if (i < names.Size() && names[i] != u',')
						continue;
					if (returns.Size() == outputTypes.Size())
						throw VLRuntimeError(sys::format("Trigger declaration '{}' names more outputs than its trigger has.", text));
					returns.EmplaceBack(triggerOutputName(names.SubView(start, i - start)).ToString(), outputTypes[returns.Size()], false);
					start = i + 1;
				}
			}
			if (returns.Size() != outputTypes.Size())
				throw VLRuntimeError(sys::format("Trigger declaration '{}' names {} outputs; its trigger has {}.", text, unsigned(returns.Size()),
					unsigned(outputTypes.Size())));
			Declaration::Outputs outputs;
			outputs.EmplaceBack(u"", false);
			return Declaration(text.SubView(0, open).ToString(), {}, std::move(outputs), {}, std::move(returns));
		}

		BaseTriggerInterruptEntry::BaseTriggerInterruptEntry(TriggerIdentifier identifier, sys::WStringView triggerName)
			: RegistryEntry(TargetType::Default, Declaration::CreateNonConst(sys::format(u"{}Interrupt", triggerName), {}, {}), NO_WATCHED_SLOT,
				  false),
			  m_identifier(identifier), m_strTriggerName(triggerName.ToString())
		{
		}

		bool BaseTriggerInterruptEntry::CanAdd(const UnitContext& unit) const
		{
			if (!unit.IsValid() || !unit.IsStateCompatible(false, false))
				return false;
			const Command* trigger = unit.GetInstance().TryGetTriggerCommandBase(m_identifier);
			return trigger && triggerDataHasFinalizer(trigger->TryGetData());
		}

		void BaseTriggerInterruptEntry::CheckIsValidAt(ValidityContext& context) const
		{
			if (!context.CheckStaticConst(false, false))
				return;
			const RuntimeInstance::TriggerCommand* trigger = context.GetInstance().TryGetTriggerCommand(m_identifier);
			if (trigger && !trigger->pFinalizer)
				context.ReportInvalidCommand(sys::format(
					u"Cannot explicitely call Interrupt for trigger '{}', at it is not marked to have a finalizer.", m_strTriggerName));
		}

		void BaseTriggerInterruptEntry::OnCompile(CompilationContext& context) const
		{
			if (!m_identifier.IsStatic())
			{
				context.Generator().WriteInterruptEntry(m_identifier.first, true);
				return;
			}
			const RuntimeInstance& instance = *context.GetUnitRecord().pInstance;
			context.Generator().WriteInterruptEntryStatic(StaticLocation{&instance.GetStaticTriggerOffset(m_identifier), 0});
		}

		void registerTriggerEntry(std::uint8_t ownerType, bool canYield, sys::SharedPtr<BaseTriggerEntry> entry, sys::WStringView path)
		{
			// Filed already: another engine of the process registered it (the registry is the process's).
			if (Registry::GetEntry(GLOBAL_SCOPE, entry->GetName()))
				return;
			Trigger::AddTriggerType(ownerType);
			const TriggerIdentifier identifier = entry->GetTriggerIdentifier();
			Registry::RegisterTriggerCanYield(ownerType, identifier.first, canYield);
			sys::SharedPtr<RegistryEntry> interrupt(new BaseTriggerInterruptEntry(identifier, entry->GetName()));
			Registry::Register(GLOBAL_SCOPE, sys::SharedPtr<RegistryEntry>(std::move(entry)), path);
			Registry::Register(GLOBAL_SCOPE, std::move(interrupt), path);
		}
	}
}
