#include "engine/Event/Nodes/SelectCases.h"

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Format.h"

#include <cstring>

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

		void writeRangeCheckDuplicate(BytecodeGenerator& generator, std::uint8_t count)
		{
			const FunctorCDataIdentity<unsigned char> functor(impl::RANGE_CHECK_DUPLICATE_FUNCTOR);
			generator.WriteCallFunctor(functor.Create(count), functor.GetName());
		}
	}

	CommandDataDeclaration SelectData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"HasDefault", &SelectData::m_hasDefault, false));
		return CommandDataDeclaration(u"Select", std::move(entries), true, true);
	}

	namespace impl
	{
		void registerSelectSupport()
		{
			CommandData<SelectData>::Register();
			registerFunctor<unsigned char>(RANGE_CHECK_FUNCTOR, [](unsigned char count) { return makeRangeCheck(count); }, FunctorStackEffect{4, 4});
			registerFunctor<unsigned char>(RANGE_CHECK_DUPLICATE_FUNCTOR, [](unsigned char count) { return makeRangeCheckDuplicate(count); },
				FunctorStackEffect{4, 8});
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
			for (const std::uint8_t slot : connected)
			{
				if (slot >= count)
					continue;
				// Outputs meeting at the scope's end command share their code;
				// without one each output ends at the writer's own end.
				if (scope.GetEndLabel() == &end)
				{
					table[slot] = scope.CompileOutputSlotAsLabel(slot).label;
					continue;
				}
				table[slot] = &generator.AddLabel(false);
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
