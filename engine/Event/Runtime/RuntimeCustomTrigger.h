#pragma once
// The linked form of a custom trigger: the entry of its body, where its
// running activation is tracked (an entry slot of the object, or a place in
// the static section's frame storage for a static trigger), its parameter
// types, its finalizer and, for an [Invokable] trigger, the generic entry
// through which native code starts it.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Runtime/RuntimeBaseObject.h"
#include "sdk/System/ArrayView.h"

#include <cstdint>
#include <memory>
#include <variant>

namespace vl::event
{
	class CallableAddress;
	struct GenericCallable;
	class InstanceDeserializationContext;
	class JitGenerator;
	class RuntimeCommand;
	class RuntimeInstance;
	class RuntimeInstanceObject;
	class StaticSectionID;
	class StaticVariableOffset;
	struct ExecutionState;

	class RuntimeCustomTrigger : public RuntimeBaseObject
	{
	public:
		using GenericEntry = bool (*)(ExecutionState* state, const void* const* arguments);

		// Reads the record; a static trigger's location is registered as a
		// static variable of the section while the record lives.
		RuntimeCustomTrigger(InstanceDeserializationContext& context, const StaticSectionID& section);
		RuntimeCustomTrigger(RuntimeCustomTrigger&&) noexcept;
		RuntimeCustomTrigger& operator=(RuntimeCustomTrigger&&) = delete;
		~RuntimeCustomTrigger();

		// Starts the trigger from native code with one data pointer per
		// parameter; object is null for a static trigger. A trigger not
		// marked [Invokable], or one without generic entry, throws a
		// VLRuntimeError and runs nothing. Returns the interpreter's result.
		bool CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<void* const, std::uint8_t> arguments) const;
		bool CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<const core::ConstVariableView, std::uint8_t> arguments) const;

		// Instance triggers: the object's entry slot. Static triggers: the bit
		// at the location's offset in the section's frame storage. The other
		// kind raises std::bad_variant_access.
		bool IsActive(const RuntimeInstanceObject& object) const;
		bool IsActive(const RuntimeInstance& instance) const;

		sys::ArrayView<const core::TypeId, std::uint8_t> GetAttributes() const noexcept { return {m_pParameterTypes, m_parameterCount}; }
		const CallableAddress& GetEntry() const noexcept { return *m_pEntry; }
		const CallableAddress* GetFinalizerAddress() const noexcept { return m_pFinalizer.get(); }
		// The linked class writes the addresses at link time.
		CallableAddress& GetEntry() noexcept { return *m_pEntry; }
		CallableAddress* GetFinalizerAddress() noexcept { return m_pFinalizer.get(); }
		bool HasFinalizer() const noexcept { return m_pFinalizer != nullptr; }
		bool IsTracked() const noexcept { return m_tracked; }
		bool IsInvokable() const noexcept { return m_invokable; }
		bool GetThirdFlag() const noexcept { return m_thirdFlag; }
		std::uint8_t GetEntrySlot() const { return std::get<std::uint8_t>(m_location); }
		const StaticVariableOffset& GetStaticLocation() const { return *std::get<std::unique_ptr<StaticVariableOffset>>(m_location); }
		const RuntimeCommand* GetTriggerNode() const noexcept { return m_pTriggerNode; }
		void SetTriggerNode(const RuntimeCommand* node) noexcept { m_pTriggerNode = node; }
		GenericEntry GetGenericEntry() const noexcept { return m_genericEntry; }

		// An [Invokable] trigger gets a generic entry, linked under this
		// record's address; other triggers emit nothing.
		void CompileJIT(JitGenerator& generator) const;
		// Stores the generic entry's final address. Without one, an
		// [Invokable] trigger whose entry is linked is started the
		// interpreted way, on a script stack prepared from its parameters.
		void Link(GenericEntry genericEntry);
		const GenericCallable* GetGenericCallable() const noexcept { return m_pGenericCallable.get(); }

	private:
		std::unique_ptr<GenericCallable> m_pGenericCallable;
		std::unique_ptr<CallableAddress> m_pEntry;
		std::uint8_t m_parameterCount = 0;
		bool m_tracked = false;
		bool m_invokable = false;
		bool m_thirdFlag = false;
		std::unique_ptr<CallableAddress> m_pFinalizer;
		const RuntimeCommand* m_pTriggerNode = nullptr;
		const core::TypeId* m_pParameterTypes = nullptr;
		GenericEntry m_genericEntry = nullptr;
		std::variant<std::uint8_t, std::unique_ptr<StaticVariableOffset>> m_location;
	};
}
