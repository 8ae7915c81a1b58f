#pragma once
// What a node's compile callback writes its call through. The base call
// context puts attribute values on the script stack (or behind one label
// shared by every output that needs the same value), emits null-checked
// calls and installs custom exception handlers around them. The call
// context adds the execution outputs, scopes, return targets with their
// initialisation and stores, return-checked calls and instance cleanup code;
// the constant call context the return targets of constant evaluation.
//
// Call contexts live on the stack of one compile callback; most operations
// choose among the compilation context's operations and fix the order of
// the code they emit.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Compile/BaseCompilationContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Compile/SlotLocalTable.h"
#include "engine/System/Function.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace vl::event
{
	class BaseInstruction;
	class CompilationScopeContext;
	struct AttributeDefinition;
	class Label;

	// A label behind which shared code was (or will be) emitted.
	struct LabelResult
	{
		const Label* label = nullptr;
		// The label was placed by this request: the code after it is the
		// shared code, and the caller ends it as it needs.
		bool isNew = false;
		PathState state{};
	};

	class BaseCompilationCallContext : public BaseGeneratorCompilationContext
	{
	public:
		using ExceptionHandler = sys::Function<void(ExceptionHandlingEntry&)>;

		// Pops the handler its context pushed when it ends.
		class CustomExceptionHandlerBlock
		{
		public:
			explicit CustomExceptionHandlerBlock(BaseCompilationCallContext* context) noexcept : m_pContext(context) {}
			CustomExceptionHandlerBlock(CustomExceptionHandlerBlock&& other) noexcept : m_pContext(std::exchange(other.m_pContext, nullptr)) {}
			CustomExceptionHandlerBlock(const CustomExceptionHandlerBlock&) = delete;
			CustomExceptionHandlerBlock& operator=(const CustomExceptionHandlerBlock&) = delete;
			CustomExceptionHandlerBlock& operator=(CustomExceptionHandlerBlock&&) = delete;
			~CustomExceptionHandlerBlock()
			{
				if (m_pContext)
					m_pContext->PopCustomExceptionHandler();
			}

		private:
			BaseCompilationCallContext* m_pContext;
		};

		BaseCompilationCallContext(CompilationContext& source, CompilationContext& target);
		BaseCompilationCallContext(const BaseCompilationCallContext&) = delete;
		BaseCompilationCallContext& operator=(const BaseCompilationCallContext&) = delete;
		~BaseCompilationCallContext();

		// Accessors

		const BaseCompilationContext& GetBaseContext() const noexcept { return *m_pContext; }
		CompilationContext& _GetContext() const noexcept { return *m_pContext; }
		const RuntimeCommand& GetCommand() const noexcept { return m_pContext->GetCommand(); }
		const BaseCommandData* GetMethodData() const noexcept { return m_pContext->GetMethodData(); }
		bool IsNullCheckedCall() const noexcept { return m_nullCheck; }
		bool IsNullCheckedCallHandled() const noexcept { return m_nullCheckedCallHandled; }
		void MarkNullCheckedCallHandled() noexcept { m_nullCheckedCallHandled = true; }
		// For an object the node's entry finds itself (not an input the
		// compiler knows about): checked for null whatever the node says.
		void RequireNullCheck() noexcept { m_nullCheck = true; }

		// Attributes

		void AccessAttribute(std::uint8_t n) { m_pContext->AccessAttribute(n); }
		void AccessAttributes() { m_pContext->AccessAttributes(); }
		void AccessAttributesFrom(std::uint8_t first) { m_pContext->AccessAttributesFrom(first); }
		void AccessAttributesRange(std::uint8_t first, std::uint8_t end) { m_pContext->AccessAttributesRange(first, end); }
		bool AccessInstanceObjectAttribute(std::uint8_t n) { return m_pContext->AccessInstanceObjectAttribute(n); }
		bool AccessAttributesForCall(bool flag, std::uint32_t n);
		AttributeAsLocalState AccessAttributeAsLocal(std::uint8_t n, bool copy) { return m_pContext->AccessAttributeAsLocal(n, copy); }
		void AccessDelegate(std::uint8_t n) { m_pContext->AccessDelegate(n); }
		void PreparePtrCallAttributes(std::uint32_t n);
		std::optional<ConstantAttributeState> QueryAttributeValue(std::uint8_t n) const { return m_pContext->QueryAttributeState(n, true); }
		bool IsAttributeSelf(std::uint8_t n) const { return m_pContext->IsAttributeSelf(n); }
		bool IsAttributeValueSteady(std::uint8_t n) const { return m_pContext->IsAttributeValueSteady(n); }
		// The attribute's code is emitted once per distinct source; later requests get its label.
		LabelResult AccessAttributeAsLabel(std::uint8_t n);

		// Context, locals and returns

		void WriteLoadContext() { m_pContext->WriteLoadContext(); }
		void WriteAccessObject(std::uint8_t objectType, bool canBeNull, bool throwIfNull) { m_pContext->WriteAccessObject(objectType, canBeNull, throwIfNull); }
		CompilationContext::ConditionalCall BeginConditionalCall() { return m_pContext->BeginConditionalCall(); }
		void FreeConditionalSlot() { m_pContext->FreeConditionalSlot(); }
		void MarkLocalInitialized(const LocalLocation& location) { m_pContext->MarkInitialized(location); }
		LocalLocation GetSharedLocalLocation(const LocalLocation& location) const { return m_pContext->GetSharedLocalLocation(location); }
		LocalVariableType GetLocalReturnType(std::uint8_t n) const;
		bool IsReturnUsed(std::uint8_t n) const { return m_pContext->IsReturnUsed(n); }
		bool IsReturnUsedAsRef(std::uint8_t n) const { return m_pContext->IsReturnUsedAsRef(n); }
		bool IsReturnStoredAsRef(std::uint8_t n) const { return m_pContext->IsReturnStoredAsRef(n); }
		// Whether any return is used at all (not only by reference).
		bool IsAnyReturnUsedAsRef() const { return m_pContext->IsAnyReturnUsed(); }
		bool IsFinalizer() const noexcept { return m_pContext->IsFinalizer(); }

		// Null-checked calls: the instance object is on the script stack.

		void GenerateNullCheckedCall(sys::FunctionRef<void()> call, sys::FunctionRef<void()> onNull);
		// Without the null-check flag only the call is written (the handled flag stays as it is).
		void TryGenerateNullCheckedCall(sys::FunctionRef<void()> call, sys::FunctionRef<void()> onNull);
		void TryGenerateNullCheckedCallIfNotSelf(bool isSelf, sys::FunctionRef<void()> call, sys::FunctionRef<void()> onNull);

		// Custom exception handlers: while the block lives, the cleanup record
		// of every instruction that can raise a script error receives the
		// handler's code. Blocks nest; the last one pushed is used.

		[[nodiscard]] CustomExceptionHandlerBlock PushCustomExceptionHandler(ExceptionHandler&& handler, bool plain);
		void PopCustomExceptionHandler();
		// The record of an instruction made by this context's handler.
		ExceptionHandlingEntry& MakeHandlerCleanupRecord(const BaseInstruction& instruction, bool plain);

		void MarkTargetInitialized(const ReturnTarget& target);
		void MarkTargetInitialized(const std::optional<ReturnTarget>& target);

		// Reflected members of the object on the stack (a typed access at the member's offset or its accessor call).
		void WriteAttributeCopy(const AttributeDefinition& definition);
		void WriteAttributeGetter(const std::optional<ReturnTarget>& target, bool byReference, const AttributeDefinition& definition);
		void WriteAttributeSetter(const AttributeDefinition& definition);

	private:
		// The producing command and return slot (the second slot byte is not compared).
		struct SourceLabel
		{
			const RuntimeCommand* command = nullptr;
			std::uint8_t slot = 0;
			const Label* label = nullptr;
		};
		struct ConstantLabel
		{
			core::ConstVariableView value;
			const Label* label = nullptr;
		};

		ExceptionHandler m_customExceptionHandler;
		CompilationContext* m_pContext;
		bool m_nullCheck;
		bool m_nullCheckedCallHandled = false;
		sys::Vector<SourceLabel, std::uint8_t> m_vAttributeLabelsBySource;
		sys::Vector<ConstantLabel, std::uint8_t> m_vAttributeLabelsByConstant;
	};

	class CompilationCallContext : public BaseCompilationCallContext, public BaseOutputCompilationContext
	{
	public:
		CompilationCallContext(CompilationContext& parent, CallRecord&& call);
		CompilationCallContext(const CompilationCallContext&) = delete;
		CompilationCallContext& operator=(const CompilationCallContext&) = delete;
		~CompilationCallContext();

		// The names both bases offer are the call's.
		using BaseCompilationCallContext::GetCommand;
		using BaseCompilationCallContext::GetMethodData;
		using BaseCompilationCallContext::IsFinalizer;

		CallRecord& GetCallRecord() noexcept { return m_callRecord; }
		bool IsReturnCheckedCallHandled() const noexcept { return m_returnCheckedCallHandled; }

		// Outputs, scopes and locals

		void CallOutputSlot(std::uint8_t slot) { m_context.CallOutputSlot(slot); }
		// Nothing when the path has left the frame.
		void CallOutputSlot(PathState state, std::uint8_t slot);
		void ExitFrame() { m_context.ExitFrame(); }
		void BreakCurrentFrame() { m_context.BreakCurrentFrame(); }
		CompilationScopeContext BeginScope();
		// The call's locals, with destroy code unless the path has left the frame.
		void ReleaseLocals(PathState state = {});
		LocalLocation MakeLocalVariable(const LocalVariableType& type, bool pathLifetime = false, bool initialise = true);

		// Return targets

		std::optional<ReturnTarget> MakeReturnTarget(std::uint8_t n, bool force);
		std::optional<ReturnTarget> MakeDelegateReturnTarget(std::uint8_t n, bool force);
		void InitReturnTarget(std::uint8_t n, const ReturnTarget& target, bool force);
		// Stores the value on top of the script stack into the target.
		void ReturnToTarget(std::uint8_t n, const ReturnTarget& target, bool read);
		// After a call pushed its returns: stores or drops them, the last first.
		void StoreReturn();
		core::TypeId WriteLoadReturnTarget(std::uint8_t n);
		// Pushes whether the value on top of the stack is set.
		void WriteVariableValueCheck(core::TypeId type);

		// Call forms

		void HandleReturnCheckedCall(sys::FunctionRef<void()> call, sys::FunctionRef<std::optional<bool>()> check);
		// body (isSelf, nullChecked) writes the call itself.
		void GenerateNullCheckedCallAuto(sys::FunctionRef<void(bool, bool)> body, std::uint32_t extraBytes);
		// The handler's code goes to the instance's cleanup code instead of the unit.
		void AddInstanceCleanupHandler(sys::FunctionRef<void(CompilationCallContext&)> handler);
		void ResetCallRecord();

		// Constant expressions

		bool IsConstexpr() const;
		bool SkipCallDueToConstexpr() const { return IsConstexpr() && !IsAnyReturnUsedAsRef(); }
		std::optional<core::ConstVariableView> QueryReturnConstant(std::uint8_t n) const;

	private:
		void ReleaseCallLocals(bool emit) { m_context.ReleaseLocalList(m_callRecord.vReleaseList, emit); }

		CallRecord m_callRecord;
		CompilationContext m_context;
		bool m_checkReturn;
		bool m_returnCheckedCallHandled = false;

		friend class CompilationScopeContext;
	};

	class CompilationConstCallContext : public BaseCompilationCallContext, public BaseOutputCompilationContext
	{
	public:
		explicit CompilationConstCallContext(CompilationContext& parent);

		using BaseCompilationCallContext::GetCommand;
		using BaseCompilationCallContext::GetMethodData;
		using BaseCompilationCallContext::IsFinalizer;

		LocalLocation MakeLocalVariable(const LocalVariableType& type, bool initialise);
		LocalLocation MakeLocalVariableReturnTarget(std::uint8_t n, bool force);
		LocalLocation QueryReturnLocalLocation(std::uint8_t n) const { return _GetContext().QueryReturnLocalLocation(n); }
		// The command's evaluation record delivers its returns in slot locals.
		bool IsPromoted() const;
		sys::SizedGenerator<std::uint8_t, std::uint8_t> EnumUsedReturnSlots() const;

		// The target of return n, and whether it is stored as a reference.
		std::pair<std::optional<ReturnTarget>, bool> QueryReturnTarget(std::uint8_t n, core::TypeId type) const;
		void ReturnAttributeValue(std::uint8_t n, const AttributeDefinition& definition);
		void ReturnDefaultAttributeValue(std::uint8_t n);
		void StoreConditionalSlotResult(std::uint8_t n);

	private:
		// The slot local the call table pairs with return n, if any.
		std::optional<LocalLocation> FindReturnSlotLocal(std::uint8_t n) const;
		const CommandEvaluationState* FindEvaluationState() const;
	};

	namespace impl
	{
		// The unit's handler of instructions that need a cleanup record: the
		// innermost custom exception handler's, else the plain filled record
		// made through the given context.
		void makeInstructionCleanupRecord(CompilationContext& context, const BaseInstruction& instruction);
	}
}
