#pragma once
// The registry entries of the array nodes ("Builtin\Array" in the global
// scope). Each entry is fixed at start-up by its declaration text, its
// bound pin types (arrays and elements of the node's wildcard type), its
// const-ness, its callback kind (return storage and tied attributes) and its
// code writer.
//
// A non-const node (it changes its array, or builds a new one) may not stand
// in a const unit and is compiled as a pinned call; a const node is compiled
// through an IntrinsicConstContext, pinned or as a call without pins.
//
// Every writer looks up the array routines of the node's element type; an
// element type without them gives the node a compile error and writes nothing.

#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/SharedPtr.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	class CompilationCallContext;
	class ConstexprEvaluationContext;
	struct IntrinsicConstContext;

	// The registry answers an array node gives beyond the defaults.
	enum class ArrayNodeCallback : std::uint8_t
	{
		None,
		// Return storage 2 (by value) for every return.
		MakeArray,
		GetSubArray,
		// Return 0 tied to attribute 0 (GetArrayElement, GetArrayBack), or to
		// attributes 0 and 2 (GetArrayElementOrDefault); its storage is the
		// wildcard's.
		Tied0,
		Tied02,
	};

	class ArrayNodeEntry final : public RegistryEntry
	{
	public:
		using CommandWriter = void (*)(const ArrayNodeEntry& entry, CompilationCallContext& context);
		using ValueWriter = void (*)(const ArrayNodeEntry& entry, IntrinsicConstContext& context);
		// Runs in the compiler's custom compile-error pass.
		using ErrorCheckHandler = void (*)(const CompilationErrorContext& context);
		// Folds the node on constant inputs (ArrayConstexpr.h).
		using Evaluator = void (*)(ConstexprEvaluationContext& context);

		struct Setup
		{
			ArrayNodeCallback callback = ArrayNodeCallback::None;
			// Marks the entry constexpr.
			Evaluator evaluator = nullptr;
			bool alwaysPromote = false;
			// Storage answers of the returns of an entry without a callback kind.
			AttributeStorageType storage[2] = {};
		};

		ArrayNodeEntry(Declaration declaration, CommandWriter writer, const Setup& setup);
		ArrayNodeEntry(Declaration declaration, ValueWriter writer, const Setup& setup);

		bool IsConst() const noexcept { return m_valueWriter != nullptr; }
		ArrayNodeCallback GetCallback() const noexcept { return m_callback; }

		void RegisterErrorCheckHandler(ErrorCheckHandler handler) noexcept { m_errorCheck = handler; }
		// The range-check functor GetArrayElement calls on a constant array.
		void SetRangeCheckFunctor(sys::StringView name) noexcept { m_rangeCheck = name; }
		sys::StringView GetRangeCheckFunctor() const noexcept { return m_rangeCheck; }

		bool CanAdd(const UnitContext& unit) const override;
		void CheckIsValidAt(ValidityContext& context) const override;

	private:
		void Init(const Setup& setup);

		Declaration GenerateDeclaration() const override { return Declaration(); }
		void OnCompile(CompilationContext& context) const override;
		void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override;
		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override;
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override;
		bool CheckReturnDeduction(std::uint8_t, core::TypeId, bool) const override { return false; }
		bool CheckHasInstanceAttribute() const override { return false; }
		sys::Generator<std::uint8_t> QueryTiedAttributeForReturnSlot(std::uint8_t slot) const override;

		CommandWriter m_commandWriter = nullptr;
		ValueWriter m_valueWriter = nullptr;
		ErrorCheckHandler m_errorCheck = nullptr;
		Evaluator m_evaluator = nullptr;
		ArrayNodeCallback m_callback = ArrayNodeCallback::None;
		AttributeStorageType m_storage[2] = {};
		sys::StringView m_rangeCheck;
	};

	// The filter every array node is registered under.
	inline constexpr char16_t ARRAY_NODE_FILTER[] = u"Builtin\\Array";
	inline constexpr char CHECK_ARRAY_RANGE_NAME[] = "CheckArrayRange";

	namespace impl
	{
		// The array nodes in catalogue order (the loops after ArrayContains),
		// with the natives "RandomArrayIndex", the two bounds natives and the
		// functor "CheckArrayRange" before the nodes that call them.
		// `filed` (may be empty) sees each node right after it is filed.
		void registerArrayNodes(sys::FunctionRef<void(const RegistryEntry&)> filed = {});
		// Files the node under ARRAY_NODE_FILTER in the global scope.
		void fileArrayNode(sys::SharedPtr<RegistryEntry>&& entry);

		// The checks the registry runs on MakeArray and GetArrayElement.
		void checkMakeArrayUsed(const CompilationErrorContext& context);
		void checkArrayElementSource(const CompilationErrorContext& context);
	}
}
