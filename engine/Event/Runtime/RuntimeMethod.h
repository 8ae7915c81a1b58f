#pragma once
// The linked form of a script method: its kind and flags, its argument and
// return types and block sizes, its locals, its linked body, the compiled
// variants of its body by command-data hash, and the door through which
// native code calls an [Invokable] method (CallDirect, ExecuteDirect,
// ResumeDirect).

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/RuntimeBaseObject.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vl::event
{
	class BaseCommandData;
	class CallableAddress;
	struct GenericCallable;
	class InstanceDeserializationContext;
	class JitGenerator;
	class RuntimeCommand;
	class RuntimeExecutionUnit;
	class RuntimeInstance;
	class RuntimeInstanceObject;
	class RuntimeLocalVariable;
	struct ExecutionState;
	struct YieldState;

	// One compiled variant of a method body: its callable address, an
	// optional finalizer, and whether ExecuteDirect starts it as a yielding call.
	class MethodCallAddress
	{
	public:
		struct FinalizerEntry
		{
			std::uint32_t value = 0;
			std::uint16_t shortValue = 0;
			LocalLocation local;
		};

		// The callable (registered), the yielding flag, a name, the variant's
		// command data and, with the method's finalizer flag, the finalizer.
		MethodCallAddress(InstanceDeserializationContext& context, bool hasFinalizer);
		MethodCallAddress(MethodCallAddress&&) noexcept;
		~MethodCallAddress();

		const CallableAddress& GetAddress() const noexcept { return *m_pAddress; }
		const CallableAddress* GetFinalizerAddress() const noexcept { return m_pFinalizer.get(); }
		// The linked class writes the addresses at link time.
		CallableAddress& GetAddress() noexcept { return *m_pAddress; }
		CallableAddress* GetFinalizerAddress() noexcept { return m_pFinalizer.get(); }
		bool IsYielding() const noexcept { return m_yielding; }
		const std::u16string& GetName() const noexcept { return m_name; }
		const BaseCommandData* GetData() const noexcept { return m_pData.Get(); }
		const std::vector<FinalizerEntry>& GetFinalizerEntries() const noexcept { return m_vFinalizerEntries; }

	private:
		std::unique_ptr<CallableAddress> m_pAddress;
		std::unique_ptr<CallableAddress> m_pFinalizer;
		bool m_yielding = false;
		std::u16string m_name;
		sys::Pointer<BaseCommandData> m_pData;
		std::vector<FinalizerEntry> m_vFinalizerEntries;
	};

	class RuntimeMethod : public RuntimeBaseObject
	{
	public:
		using GenericEntry = bool (*)(ExecutionState* state, const void* const* arguments);
		// Called once per return value with the value and its return index.
		using OnReturn = sys::FunctionRef<void(core::ConstVariableView, std::uint8_t)>;
		using CallAddresses = std::unordered_map<std::uint64_t, MethodCallAddress>;

		static constexpr std::uint8_t NO_VIRTUAL_SLOT = 255;

		// Reads the record after the member header; indices are checked
		// against the class's pools and the body's commands (FileException).
		explicit RuntimeMethod(InstanceDeserializationContext& context);
		RuntimeMethod(RuntimeMethod&&) noexcept;
		RuntimeMethod& operator=(RuntimeMethod&&) = delete;
		~RuntimeMethod();

		// Runs the method to completion on the object (null for a static
		// method) with one data pointer per argument. A method not marked
		// [Invokable] throws VLRuntimeError "Cannot dynamically invoke method
		// '{}' as it is not marked [Invokable]." and runs nothing, as does a
		// method without generic entry. A script error is logged and passed on.
		void CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<void* const, std::uint8_t> arguments, OnReturn onReturn) const;
		void CallDirect(RuntimeInstanceObject* object, float dt, sys::ArrayView<const core::ConstVariableView, std::uint8_t> arguments,
			OnReturn onReturn) const;
		// Starts a method that may suspend: a yielding default variant runs
		// into the state, any other completes at once.
		void ExecuteDirect(YieldState& state, RuntimeInstanceObject* object, float dt, sys::ArrayView<void* const, std::uint8_t> arguments,
			OnReturn onReturn) const;
		void ExecuteDirect(YieldState& state, RuntimeInstanceObject* object, float dt,
			sys::ArrayView<const core::ConstVariableView, std::uint8_t> arguments, OnReturn onReturn) const;
		// Continues a call that ExecuteDirect left suspended, in the form that
		// started it; the results are delivered when it ends.
		static void ResumeDirect(YieldState& state, float dt, OnReturn onReturn);

		// A key the method was not compiled for throws std::out_of_range.
		MethodCallAddress& GetCallAddress(std::uint64_t key) { return m_mCallAddresses.at(key); }
		const MethodCallAddress& GetCallAddress(std::uint64_t key) const { return m_mCallAddresses.at(key); }
		// The data's hash; 0 for null.
		const MethodCallAddress& GetCallAddress(const BaseCommandData* data) const;
		bool HasCallAddress(std::uint64_t key) const noexcept { return m_mCallAddresses.contains(key); }
		const CallAddresses& GetAllAddresses() const noexcept { return m_mCallAddresses; }

		sys::ArrayView<const core::TypeId, std::uint8_t> GetAttributes() const noexcept { return {m_pArgumentTypes, m_argumentCount}; }
		sys::ArrayView<const core::TypeId, std::uint8_t> GetReturns() const noexcept { return {m_pReturnTypes, m_returnCount}; }
		sys::ArrayView<RuntimeLocalVariable, std::uint8_t> GetLocals() const noexcept { return {m_pLocals, m_localCount}; }
		std::uint8_t GetMethodType() const noexcept { return m_methodType; }
		bool IsConst() const noexcept { return m_isConst; }
		bool HasUsedData() const noexcept { return m_hasUsedData; }
		bool IsLinkTime() const noexcept { return m_linkTime; }
		bool GetCompileFlag() const noexcept { return m_compileFlag; }
		bool GetSecondNodeFlag() const noexcept { return m_secondNodeFlag; }
		bool CanYield() const noexcept { return m_canYield; }
		bool HasFinalizer() const noexcept { return m_finalizer; }
		bool IsInvokable() const noexcept { return m_invokable; }
		std::uint32_t GetArgumentSize() const noexcept { return m_argumentSize; }
		std::uint32_t GetReturnSize() const noexcept { return m_returnSize; }
		std::uint8_t GetVirtualSlot() const noexcept { return m_virtualSlot; }
		const RuntimeExecutionUnit* GetBody() const noexcept { return m_pBody.get(); }
		const RuntimeCommand* GetEntryNode() const noexcept { return m_pEntryNode; }
		const RuntimeMethod* GetOverriddenMethod() const noexcept { return m_pOverridden; }
		const RuntimeInstance* GetOwner() const noexcept { return m_pOwner; }
		GenericEntry GetGenericEntry() const noexcept { return m_genericEntry; }

		// Set by the linked class after loading.
		void SetOverriddenMethod(const RuntimeMethod* method) noexcept { m_pOverridden = method; }
		void SetOwner(const RuntimeInstance* owner) noexcept { m_pOwner = owner; }
		// An [Invokable] method with a default variant gets a generic entry,
		// linked under this record's address; other methods emit nothing.
		void CompileJIT(JitGenerator& generator) const;
		// Stores the generic entry's final address. Without one, an
		// [Invokable] method whose default variant is linked is called the
		// interpreted way: the script stack is prepared from its call layout
		// and its code started through the interpreter.
		void Link(GenericEntry genericEntry);
		const GenericCallable* GetGenericCallable() const noexcept { return m_pGenericCallable.get(); }

	private:
		std::unique_ptr<GenericCallable> m_pGenericCallable;
		RuntimeLocalVariable* m_pLocals = nullptr;
		const core::TypeId* m_pArgumentTypes = nullptr;
		const core::TypeId* m_pReturnTypes = nullptr;
		std::uint8_t m_methodType = 0;
		bool m_isConst = false;
		bool m_compileFlag = false;
		bool m_hasUsedData = false;
		bool m_linkTime = false;
		bool m_unreadFlag = false;
		bool m_secondNodeFlag = false;
		bool m_canYield = false;
		bool m_finalizer = false;
		bool m_invokable = false;
		std::uint8_t m_trailingFlags[2] = {0, 0};
		std::uint8_t m_argumentCount = 0;
		std::uint8_t m_returnCount = 0;
		std::uint8_t m_localCount = 0;
		std::uint32_t m_argumentSize = 0;
		std::uint32_t m_returnSize = 0;
		std::uint8_t m_virtualSlot = NO_VIRTUAL_SLOT;
		GenericEntry m_genericEntry = nullptr;
		std::unique_ptr<RuntimeExecutionUnit> m_pBody;
		CallAddresses m_mCallAddresses;
		const RuntimeCommand* m_pEntryNode = nullptr;
		const RuntimeMethod* m_pOverridden = nullptr;
		const RuntimeInstance* m_pOwner = nullptr;
	};
}
