#pragma once
// What the Select and Switch nodes compile their cases to. The index is on
// the script stack; a range test (the "RangeCheckDuplicate" functor with a
// conditional jump to the default, or InspectInRange, which throws) guards a
// jump table whose entries compute the chosen value or continue at the
// chosen output. A Select without default whose values are all constants
// reads its value from a table in the block's constant data instead.
// A constant index folds the node to one case (or is reported when it names
// no case); the node's data says whether a SelectInt has a default input.
// The compile, folding and check hooks here are shared by every Select and
// Switch node: SelectInt, SelectString, SwitchInt and the per-enum nodes.

#include "engine/Core/Enum.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vl::event
{
	class BaseCompilationCallContext;
	class BytecodeGenerator;
	class CompilationCallContext;
	class CompilationContext;
	class CompilationErrorContext;
	class CompilationScopeContext;
	class ConstexprEvaluationContext;
	class DynamicDeclaration;
	class EvaluationContext;
	class Label;
	class RuntimeCommand;
	struct IntrinsicConstContext;

	// Whether a SelectInt node has the "default" input (at attribute n, the index after it).
	struct SelectData final : CommandData<SelectData>
	{
		static CommandDataDeclaration GenerateDeclaration();

		// The data of the command (or the method's overriding data); false without one.
		static bool HasDefault(const BaseCommandData* data) noexcept;

		bool m_hasDefault = false;
	};

	// The select data's declaration, creator and emplacer and the two
	// range-test functors; a second call changes nothing.
	void initSelectIntrinsics();

	// Every Select node: the values (all attributes but the index, the last)
	// are computed only when chosen; the result is stored as the wildcard is.
	struct BaseSelectCallback
	{
		static constexpr PolymorphicWildcardType PolymorphicWildcard = PolymorphicWildcardType::Both;
		static bool QueryConditionalAttributeSlot(ConditionalSlotContext context);
		static AttributeStorageType QueryReturnStorageType(AttributeStorageContext context);
	};

	// SelectInt: its data adds the "default" input in front of the index.
	struct SelectCallback : BaseSelectCallback
	{
		static sys::Pointer<BaseCommandData> OnCreateData();
		static void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration);
	};

	// Every Switch node: each output is a conditional, scoped branch.
	struct SwitchCallback
	{
		static bool QueryConditionalOutputSlot(ConditionalSlotContext) { return true; }
		static bool QueryScopedOutputSlot(ConditionalSlotContext) { return true; }
		static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return ScopedCommandType::Scoped; }
		// Warning kind 4 when no output is connected.
		static void OnCheckCustomCompileErrors(CompilationErrorContext& context);
	};

	namespace impl
	{
		inline constexpr const char* RANGE_CHECK_FUNCTOR = "RangeCheck";
		inline constexpr const char* RANGE_CHECK_DUPLICATE_FUNCTOR = "RangeCheckDuplicate";

		// A Select node (values, [default,] index): a constant index computes
		// only the chosen value; else the index is pushed and guarded and a
		// jump table or value table follows.
		void compileSelect(IntrinsicConstContext& context, bool hasDefault);
		// The chosen value when the index and that value are constants; an
		// index naming no value of a Select without default is compile error 16.
		void evaluateSelectConstexpr(ConstexprEvaluationContext& context, bool hasDefault);
		// A Switch node (index at attribute 0; with a default the last output
		// is it): a constant index compiles one output only.
		void compileSwitch(CompilationCallContext& context, bool hasDefault);
		// The index is on the stack: the branches to the connected outputs.
		void compileSwitchBranches(CompilationCallContext& context, bool hasDefault);
		// The end label of the case table, none when the n values can be
		// read from a value table (all constant, neither reference nor array).
		sys::Pointer<Label> makeSelectEndLabel(IntrinsicConstContext& context, std::uint8_t count);

		// The case table of a Select: a jump table whose entry k computes value
		// attribute k as the node's result and continues at `end`; without an
		// end label a table of the constant values read by the index.
		using SelectCaseTableWriter = sys::FunctionRef<void(const Label* end)>;
		// Writes the Switch node's jump table, each entry continuing at `end`.
		using SwitchJumpTableFiller = sys::FunctionRef<void(const Label& end)>;

		// The index is on the stack. With a default, an index outside 0 to n-1
		// computes attribute n; without one it throws at run time. `end` is
		// none only when the values may be read from a table (see above).
		void writeSelectCases(BytecodeGenerator& generator, bool hasDefault, const Label* end, std::uint8_t count,
			SelectCaseTableWriter writeTable, IntrinsicConstContext& context);
		// The index is on the stack. With a default, an index outside 0 to n-1
		// runs output n; without one it throws at run time.
		void writeSwitchCases(BytecodeGenerator& generator, bool hasDefault, const Label& end, std::uint8_t count, SwitchJumpTableFiller fill,
			CompilationScopeContext& scope);
		// n entries; an entry whose output is not connected continues at `end`.
		void fillSwitchJumpTable(const Label& end, BytecodeGenerator& generator, std::uint8_t count,
			const sys::Vector<std::uint8_t, std::uint8_t>& connected, CompilationScopeContext& scope);
		// The Select case table of the intrinsic nodes: jump table or value table as above.
		void writeSelectCaseTable(IntrinsicConstContext& context, const Label* end, std::uint8_t count);

		// The constant values of value attributes 0 to n-1, in order, each
		// queried when the consumer advances.
		sys::Generator<core::ConstVariableView> makeSelectValueGenerator(BaseCompilationCallContext& context, std::uint8_t count);

		bool isEnumView(const core::ConstVariableView& value);
		std::optional<core::Enum> tryGetEnumValue(const core::ConstVariableView& value);
		// A constant index as an integer: an enum's value, else the Int.
		std::int32_t readSelectIndex(const core::ConstVariableView& value);
		// The case a constant index selects: with a default 0 to n (n, the
		// default, for any index outside); without one 0 to n-1, else none.
		std::optional<std::uint8_t> selectConstantCase(std::int32_t index, std::uint8_t count, bool hasDefault) noexcept;
		// The text of an index that names no case.
		std::u16string makeInvalidSelectSlotText(std::int32_t index);
		// A constant index that names no case, found while the node is
		// compiled: the compile error constant evaluation reports, on the
		// index attribute. The caller then writes no case at all.
		void reportInvalidSelectIndex(CompilationContext& context, std::uint8_t indexSlot, std::int32_t index);
	}
}
