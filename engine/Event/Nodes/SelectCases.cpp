#include "engine/Event/Nodes/SelectCases.h"

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vl::event
{
	namespace
	{
		// The index is compared signed: a negative index is out of range.
		bool selectIndexInRange(std::int32_t index, unsigned char count) noexcept { return index >= 0 && index < count; }

		// Index -> Bool.
		auto makeRangeCheck(unsigned char count)
		{
			return [count](const ExecutionState& state) noexcept
			{
				const std::int32_t index = state.pStack->Pop<std::int32_t>();
				state.pStack->Push<std::uint32_t>(selectIndexInRange(index, count) ? 1u : 0u);
			};
		}

		// Index -> index, Bool 1 in range; index -> Bool 0 outside. The
		// extra slot of an index in range can overflow the script stack.
		auto makeRangeCheckDuplicate(unsigned char count)
		{
			return [count](const ExecutionState& state)
			{
				const std::int32_t index = state.pStack->Peek<std::int32_t>();
				if (selectIndexInRange(index, count))
					state.pStack->Push<std::uint32_t>(1u);
				else
				{
					state.pStack->Pop<std::int32_t>();
					state.pStack->Push<std::uint32_t>(0u);
				}
			};
		}

		void writeRangeFunctor(BytecodeGenerator& generator, const char* name, std::uint8_t count)
		{
			const FunctorCDataIdentity<unsigned char> functor(name);
			generator.WriteCallFunctor(functor.Create(count), functor.GetName());
		}

		void writeRangeCheckDuplicate(BytecodeGenerator& generator, std::uint8_t count)
		{
			writeRangeFunctor(generator, impl::RANGE_CHECK_DUPLICATE_FUNCTOR, count);
		}

		const SelectData* asSelectData(const BaseCommandData* data) noexcept
		{
			if (!data || data->GetDynamicType() != CommandData<SelectData>::GetStaticType())
				return nullptr;
			return static_cast<const SelectData*>(data);
		}
	}

	bool SelectData::HasDefault(const BaseCommandData* data) noexcept
	{
		const SelectData* select = asSelectData(data);
		return select && select->m_hasDefault;
	}

	void initSelectIntrinsics()
	{
		CommandData<SelectData>::Register();
		registerFunctor<unsigned char>(impl::RANGE_CHECK_FUNCTOR, [](unsigned char count) { return makeRangeCheck(count); }, FunctorStackEffect{4, 4});
		registerFunctor<unsigned char>(impl::RANGE_CHECK_DUPLICATE_FUNCTOR, [](unsigned char count) { return makeRangeCheckDuplicate(count); },
			FunctorStackEffect{4, 8});
	}

	bool BaseSelectCallback::QueryConditionalAttributeSlot(ConditionalSlotContext context)
	{
		return context.command && context.slot + 1 < context.command->GetNumAttributeValues();
	}

	AttributeStorageType BaseSelectCallback::QueryReturnStorageType(AttributeStorageContext context)
	{
		if (!context.command)
			return AttributeStorageType::Default;
		if (context.command->IsWildcardReference())
			return AttributeStorageType::Reference;
		const core::TypeId wildcard = context.command->GetWildcardType();
		return wildcard.IsValid() ? impl::getReturnStorageType(wildcard) : AttributeStorageType::Default;
	}

	sys::Pointer<BaseCommandData> SelectCallback::OnCreateData() { return SelectData::GetStaticDeclaration().CreateData(); }

	void SelectCallback::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration)
	{
		const Command* command = context.TryGetCommand();
		if (command && SelectData::HasDefault(command->TryGetData()))
			declaration.AddAttributeValueAt(1, u"default", core::Variable());
	}

	void SwitchCallback::OnCheckCustomCompileErrors(CompilationErrorContext& context)
	{
		if (!context.IsAnyOutputConnected())
			context.ReportCompileWarning(CompileWarning::UnusedNode, u"Switch-node has no used output-pins.");
	}

	CommandDataDeclaration SelectData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"HasDefault", &SelectData::m_hasDefault, false));
		return CommandDataDeclaration(u"Select", std::move(entries), true, true);
	}

	namespace impl
	{
		void compileSelect(IntrinsicConstContext& context, bool hasDefault)
		{
			BaseCompilationCallContext& call = context.callBase;
			const std::uint8_t attributes = context.base.GetNumAttributes();
			const std::uint8_t indexSlot = static_cast<std::uint8_t>(attributes - 1);
			const std::uint8_t count = static_cast<std::uint8_t>(attributes - (hasDefault ? 2 : 1));
			if (const std::optional<ConstantAttributeState> constant = call.QueryAttributeValue(indexSlot))
			{
				const std::int32_t index = readSelectIndex(constant->GetValue());
				const std::optional<std::uint8_t> selected = selectConstantCase(index, count, hasDefault);
				if (!selected)
				{
					reportInvalidSelectIndex(call._GetContext(), indexSlot, index);
					return;
				}
				call.AccessAttribute(*selected);
				context.StoreConditionalSlotResult(0);
				return;
			}
			call.AccessAttribute(indexSlot);
			sys::Pointer<Label> end = makeSelectEndLabel(context, count);
			writeSelectCases(call.Generator(), hasDefault, end.Get(), count, [&](const Label* caseEnd) { writeSelectCaseTable(context, caseEnd, count); },
				context);
			call.Generator().PlaceLabelIf(std::move(end));
		}

		sys::Pointer<Label> makeSelectEndLabel(IntrinsicConstContext& context, std::uint8_t count)
		{
			const RuntimeReturnDeclaration& returned = context.base.GetReturnDeclaration(0);
			bool table = !returned.isReference && !returned.type.IsArray() && !context.base.IsWildcardReference();
			for (std::uint8_t slot = 0; table && slot < count; ++slot)
				table = context.callBase.QueryAttributeValue(slot).has_value();
			if (table)
				return {};
			return context.callBase.Generator().AddFutureLabel(false);
		}

		void evaluateSelectConstexpr(ConstexprEvaluationContext& context, bool hasDefault)
		{
			const std::uint8_t attributes = context.GetNumAttributes();
			const std::uint8_t indexSlot = static_cast<std::uint8_t>(attributes - 1);
			const std::uint8_t count = static_cast<std::uint8_t>(attributes - (hasDefault ? 2 : 1));
			const std::optional<core::ConstVariableView> constant = context.QueryAttributeValue(indexSlot);
			if (!constant || !constant->GetDataPointer())
				return;
			const std::int32_t index = readSelectIndex(*constant);
			if (const std::optional<std::uint8_t> selected = selectConstantCase(index, count, hasDefault))
				context.ReturnAttributeValue(*selected);
			else
				context.ReportAttributeError(CompileError::ConstexprEvaluation, indexSlot, makeInvalidSelectSlotText(index));
		}

		void compileSwitch(CompilationCallContext& context, bool hasDefault)
		{
			const std::uint8_t outputs = context.GetNumOutputs();
			const std::uint8_t count = static_cast<std::uint8_t>(hasDefault ? outputs - 1 : outputs);
			if (const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0))
			{
				const std::int32_t index = readSelectIndex(constant->GetValue());
				// Without a default an index naming no output has nothing to run:
				// reported as the select nodes report it, no jump is written.
				const std::optional<std::uint8_t> selected = selectConstantCase(index, count, hasDefault);
				if (!selected)
				{
					reportInvalidSelectIndex(context._GetContext(), 0, index);
					return;
				}
				CompilationScopeContext scope = context.BeginScope();
				scope.CompileOutputSlot(*selected);
				return;
			}
			context.AccessAttribute(0);
			context.ReleaseLocals(PathState());
			compileSwitchBranches(context, hasDefault);
		}

		void compileSwitchBranches(CompilationCallContext& context, bool hasDefault)
		{
			const std::uint8_t outputs = context.GetNumOutputs();
			const std::uint8_t count = static_cast<std::uint8_t>(hasDefault ? outputs - 1 : outputs);
			BytecodeGenerator& generator = context.Generator();
			CompilationScopeContext scope = context.BeginScope();
			scope.ReleaseLocals(PathState());
			sys::Vector<std::uint8_t, std::uint8_t> connected;
			for (std::uint8_t slot = 0; slot < count; ++slot)
				if (context.IsOutputConnected(slot))
					connected.PushBack(slot);

			if (connected.IsEmpty())
			{
				if (!hasDefault)
				{
					generator.WritePop(4);
					return;
				}
				writeRangeFunctor(generator, RANGE_CHECK_FUNCTOR, count);
				sys::Pointer<Label> inRange = generator.BeginWriteJumpIf();
				scope.CompileOutputSlot(count);
				generator.PlaceLabel(std::move(inRange));
				return;
			}
			if (connected.Size() == 1)
			{
				const std::uint8_t only = connected[0];
				generator.WritePushByteConst(only);
				generator.WriteEqualsWord();
				sys::Pointer<Label> other = generator.BeginWriteJumpIfNot();
				const PathState state = scope.CompileOutputSlot(only);
				if (!hasDefault)
				{
					generator.PlaceLabel(std::move(other));
					return;
				}
				if (state.HasLeftFrame())
				{
					generator.PlaceLabel(std::move(other));
					scope.CompileOutputSlot(count);
					return;
				}
				sys::Pointer<Label> skip = generator.BeginWriteJump();
				generator.PlaceLabel(std::move(other));
				scope.CompileOutputSlot(count);
				generator.PlaceLabel(std::move(skip));
				return;
			}
			// Without an end command the scope has no end label: the branches meet at one of this writer's own.
			sys::Pointer<Label> ownEnd;
			const Label* end = scope.GetEndLabel();
			if (!end)
			{
				ownEnd = generator.AddFutureLabel(false);
				end = ownEnd.Get();
			}
			writeSwitchCases(generator, hasDefault, *end, count,
				[&](const Label& caseEnd) { fillSwitchJumpTable(caseEnd, generator, count, connected, scope); }, scope);
			generator.PlaceLabelIf(std::move(ownEnd));
		}

		void writeSelectCases(BytecodeGenerator& generator, bool hasDefault, const Label* end, std::uint8_t count,
			SelectCaseTableWriter writeTable, IntrinsicConstContext& context)
		{
			if (!hasDefault)
			{
				generator.WriteInspectInRange(count);
				writeTable(end);
				return;
			}
			writeRangeCheckDuplicate(generator, count);
			sys::Pointer<Label> outside = generator.BeginWriteJumpIfNot();
			sys::Pointer<Label> ownEnd;
			if (!end)
			{
				ownEnd = generator.AddFutureLabel(false);
				end = ownEnd.Get();
			}
			writeTable(end);
			generator.WriteJump(*end);
			generator.PlaceLabel(std::move(outside));
			context.callBase.AccessAttribute(count);
			context.StoreConditionalSlotResult(0);
			generator.PlaceLabelIf(std::move(ownEnd));
		}

		void writeSelectCaseTable(IntrinsicConstContext& context, const Label* end, std::uint8_t count)
		{
			BytecodeGenerator& generator = context.callBase.Generator();
			if (!end)
			{
				if (!context.callBase.IsReturnUsed(0))
				{
					generator.WritePop(4);
					return;
				}
				context.callBase.WildcardGenerator().WriteLoadValueTable(makeSelectValueGenerator(context.callBase, count));
				context.ReturnExplicitPromotedSlot(0);
				return;
			}
			BytecodeGenerator::LabelList& table = generator.BeginWriteJumpTable();
			table.Resize(count, end);
			for (std::uint8_t slot = 0; slot < count; ++slot)
			{
				const LabelResult value = context.AccessAttributeAsLabel(slot);
				table[slot] = value.label;
				if (!value.isNew)
					continue;
				context.StoreConditionalSlotResult(0);
				if (slot + 1 != count)
					generator.WriteJump(*end);
			}
		}

		void writeSwitchCases(BytecodeGenerator& generator, bool hasDefault, const Label& end, std::uint8_t count, SwitchJumpTableFiller fill,
			CompilationScopeContext& scope)
		{
			if (!hasDefault)
			{
				generator.WriteInspectInRange(count);
				fill(end);
				return;
			}
			writeRangeCheckDuplicate(generator, count);
			sys::Pointer<Label> outside = generator.BeginWriteJumpIfNot();
			fill(end);
			generator.WriteJump(end);
			generator.PlaceLabel(std::move(outside));
			scope.CompileOutputSlot(count);
		}

		void fillSwitchJumpTable(const Label& end, BytecodeGenerator& generator, std::uint8_t count,
			const sys::Vector<std::uint8_t, std::uint8_t>& connected, CompilationScopeContext& scope)
		{
			BytecodeGenerator::LabelList& table = generator.BeginWriteJumpTable();
			table.Resize(count, &end);
			// Outputs leading to the same command share one copy of its code.
			sys::Vector<std::pair<const RuntimeCommand*, const Label*>, std::uint8_t> compiled;
			for (const std::uint8_t slot : connected)
			{
				if (slot >= count)
					continue;
				// Outputs meeting at the scope's end command are the scope's to share;
				// without one each output ends at the writer's own end.
				if (scope.GetEndLabel() == &end)
				{
					table[slot] = scope.CompileOutputSlotAsLabel(slot).label;
					continue;
				}
				const RuntimeCommand* target = scope.GetCallContext().GetOutputTarget(slot).command;
				const auto shared = std::find_if(compiled.begin(), compiled.end(), [&](const auto& entry) { return entry.first == target; });
				if (shared != compiled.end())
				{
					table[slot] = shared->second;
					continue;
				}
				table[slot] = &generator.AddLabel(false);
				compiled.PushBack({target, table[slot]});
				if (!scope.CompileOutputSlot(slot).HasLeftFrame())
					generator.WriteJump(end);
			}
		}

		sys::Generator<core::ConstVariableView> makeSelectValueGenerator(BaseCompilationCallContext& context, std::uint8_t count)
		{
			for (std::uint8_t slot = 0; slot < count; ++slot)
			{
				const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(slot);
				co_yield constant ? constant->GetValue() : core::ConstVariableView();
			}
		}

		bool isEnumView(const core::ConstVariableView& value)
		{
			return value.IsOfType(core::TypeId(core::VariableType::Enum, core::NO_SPECIFIC_TYPE, false, core::NO_SUB_TYPE));
		}

		std::optional<core::Enum> tryGetEnumValue(const core::ConstVariableView& value)
		{
			if (!isEnumView(value) || !value.GetData())
				return std::nullopt;
			return value.ToEnum();
		}

		std::int32_t readSelectIndex(const core::ConstVariableView& value)
		{
			if (const std::optional<core::Enum> enumValue = tryGetEnumValue(value))
				return enumValue->ToInt();
			std::int32_t index = 0;
			std::memcpy(&index, value.GetData(), sizeof(index));
			return index;
		}

		std::optional<std::uint8_t> selectConstantCase(std::int32_t index, std::uint8_t count, bool hasDefault) noexcept
		{
			if (hasDefault)
				return index >= 0 && index <= count ? static_cast<std::uint8_t>(index) : count;
			if (index >= 0 && index < count)
				return static_cast<std::uint8_t>(index);
			return std::nullopt;
		}

		std::u16string makeInvalidSelectSlotText(std::int32_t index) { return sys::format(u"Trying to access invalid slot via index {}", index); }

		void reportInvalidSelectIndex(CompilationContext& context, std::uint8_t indexSlot, std::int32_t index)
		{
			const std::u16string text = makeInvalidSelectSlotText(index);
			reportPinMessage(context.GetUnitRecord().messages, CompileError::ConstexprEvaluation, {&context.GetCommand(), indexSlot, 0xFF, 2}, text);
		}
	}
}
