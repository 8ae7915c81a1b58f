#pragma once
// Triggers as script nodes: the numbering of trigger types per owner type,
// the data every trigger node carries, the owner kinds, the registry entry
// of a trigger class (TriggerEntry) and the interrupt node registered beside
// each trigger. Trigger classes number themselves per owner type while the
// packages register their types (main thread, so the counters are not locked).
//
// A trigger class T provides:
//     using Base = TriggerBase<Owner>       its owner kind
//     static constexpr char16_t Text[]     "Name(output, ...)"
//     static constexpr bool CanYield
//     static ... OutputTypes()             the outputs' types, in order
//     static std::uint8_t GetTriggerType() its index within its owner kind

#include "engine/Core/TypeId.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Event/Integration/TriggerIdentifier.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/InstanceEntries.h"
#include "engine/Event/Model/Registry.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::ecs
{
	class EntityReference;
}

namespace vl::event
{
	class Trigger
	{
	public:
		// The next number of a trigger type of this owner type: 0 for its first
		// trigger, then 1, 2, ... in the order of the calls. A 257th trigger type
		// of one owner type throws vl::VLRuntimeError.
		static std::uint8_t AddTriggerType(std::uint8_t ownerType);
	};

	namespace impl
	{
		// The per-node data of a trigger: whether its handler has a finalizer.
		struct TriggerCommandData final : CommandData<TriggerCommandData>
		{
			static CommandDataDeclaration GenerateDeclaration();
			bool m_hasFinalizer = false;
		};
	}

	// The owner kind of static triggers: they run on a static section, without a script object.
	struct StaticTriggerType;

	// The owner kind of a trigger: the object type of the script classes
	// that may hold it (255 for static triggers), and the counter its
	// trigger classes take their type indices from.
	template <class Owner>
	class TriggerBase
	{
	public:
		static std::uint8_t GetOwnerType() noexcept;
		static constexpr bool IsStatic() noexcept { return false; }
		static std::uint8_t GenerateTriggerType() noexcept { return core::TypeSupplier<TriggerBase, std::uint8_t>::GenerateNextTypeId(); }
		static std::uint8_t GetNumTriggerTypes() noexcept { return core::TypeSupplier<TriggerBase, std::uint8_t>::GetNumTypes(); }
	};

	template <>
	inline std::uint8_t TriggerBase<StaticTriggerType>::GetOwnerType() noexcept
	{
		return 255;
	}
	template <>
	constexpr bool TriggerBase<StaticTriggerType>::IsStatic() noexcept
	{
		return true;
	}
	// The object type of entity references, as the entity package set it.
	template <>
	std::uint8_t TriggerBase<ecs::EntityReference>::GetOwnerType() noexcept;

	namespace impl
	{
		// "Name(a, b)" with the outputs' types: the node "Name" with one
		// execution output and the returns a and b.
		Declaration makeTriggerDeclaration(sys::WStringView text, sys::ArrayView<const core::TypeId, std::uint8_t> outputTypes);

		// The node "{trigger}Interrupt": stops the running entry of a trigger
		// that has a finalizer (target type 1).
		class BaseTriggerInterruptEntry : public RegistryEntry
		{
		public:
			BaseTriggerInterruptEntry(TriggerIdentifier identifier, sys::WStringView triggerName);

			TriggerIdentifier GetTriggerIdentifier() const noexcept { return m_identifier; }
			sys::WStringView GetTriggerName() const noexcept { return m_strTriggerName; }

			// Only beside a node of the trigger whose data asks for a finalizer.
			bool CanAdd(const UnitContext& unit) const override;
			void CheckIsValidAt(ValidityContext& context) const override;

		private:
			Declaration GenerateDeclaration() const override { return {}; }
			void OnCompile(CompilationContext& context) const override;

			TriggerIdentifier m_identifier;
			std::u16string m_strTriggerName;
		};

		// Counts the trigger, records whether it may yield and files the
		// trigger entry and its interrupt entry under the path.
		void registerTriggerEntry(std::uint8_t ownerType, bool canYield, sys::SharedPtr<BaseTriggerEntry> entry, sys::WStringView path);
	}

	// The registry entry of the trigger class T.
	template <class T>
	class TriggerEntry final : public BaseTriggerEntry
	{
	public:
		using Owner = typename T::Base;

		static TriggerIdentifier GetIdentifier() noexcept
		{
			return TriggerIdentifier{T::GetTriggerType(), static_cast<std::uint8_t>(Owner::IsStatic() ? 1 : 0)};
		}

		TriggerEntry(bool excludedFromBuild)
			: BaseTriggerEntry(impl::makeTriggerDeclaration(T::Text, T::OutputTypes()), GetIdentifier(), excludedFromBuild)
		{
		}

		// Files the trigger and its interrupt node under the path.
		static void Register(sys::WStringView path, bool excludedFromBuild)
		{
			impl::registerTriggerEntry(Owner::GetOwnerType(), T::CanYield, sys::SharedPtr<BaseTriggerEntry>(new TriggerEntry(excludedFromBuild)),
				path);
		}

		// Static triggers only in the static main unit; others only in the
		// non-static main unit of a class of their owner type. One node per class.
		bool CanAdd(const UnitContext& unit) const override
		{
			const Instance* instance = CanAddImpl(unit, Owner::IsStatic());
			if (!instance)
				return false;
			if constexpr (!Owner::IsStatic())
				if (!IsTypeCompatible(*instance, Owner::GetOwnerType()))
					return false;
			return !HasTrigger(*instance, GetIdentifier());
		}

		void CheckIsValidAt(ValidityContext& context) const override
		{
			const RuntimeInstance* instance = IsValidAtImpl(context, Owner::IsStatic());
			if constexpr (!Owner::IsStatic())
				if (instance && !IsTypeCompatible(*instance, Owner::GetOwnerType()))
					ReportValidityError(context, u"Trigger cannot be used with that type.");
		}
	};
}
