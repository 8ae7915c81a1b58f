#include "engine/Event/Nodes/SelectIntrinsics.h"

#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* SELECT_BUILTIN = u"Builtin";
		// Value inputs a SelectString can have beside "default" and "index".
		constexpr std::uint8_t MAX_SELECT_STRING_INPUTS = 253;

		std::optional<bool> queryConditionalChoice(const BaseCompilationCallContext& call)
		{
			const std::optional<ConstantAttributeState> constant = call.QueryAttributeValue(2);
			if (!constant)
				return std::nullopt;
			const bool* value = constant->GetValue().TryGetValue<bool>();
			return value && *value;
		}

		void compileConditional(IntrinsicConstContext& context)
		{
			BaseCompilationCallContext& call = context.callBase;
			if (const std::optional<bool> choice = queryConditionalChoice(call))
			{
				call.AccessAttribute(*choice ? 0 : 1);
				context.StoreConditionalSlotResult(0);
				return;
			}
			BytecodeGenerator& generator = call.Generator();
			call.AccessAttribute(2);
			sys::Pointer<Label> onFalse = generator.BeginWriteJumpIfNot();
			call.AccessAttribute(0);
			context.StoreConditionalSlotResult(0);
			sys::Pointer<Label> end = generator.BeginWriteJump();
			generator.PlaceLabel(std::move(onFalse));
			call.AccessAttribute(1);
			context.StoreConditionalSlotResult(0);
			generator.PlaceLabel(std::move(end));
		}

		// All three inputs constant: the chosen value.
		struct ConditionalFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				const auto values = context.QueryAttributeValues3();
				if (!values)
					return;
				const bool* condition = (*values)[2].TryGetValue<bool>();
				if (!condition)
					return;
				context.ReturnVariableView((*values)[*condition ? 0 : 1]);
			}
		};

		void compileSelectInt(IntrinsicConstContext& context) { impl::compileSelect(context, SelectData::HasDefault(context.base.GetCommandData())); }

		struct SelectIntFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				impl::evaluateSelectConstexpr(context, SelectData::HasDefault(context.GetCommandData()));
			}
		};

		sys::WStringView constantString(core::ConstVariableView value) noexcept
		{
			const core::String* text = value.TryGetValue<core::String>();
			return text ? text->ToView() : sys::WStringView();
		}

		// Inputs: the value inputs, "default", "index".
		void compileSelectString(IntrinsicConstContext& context)
		{
			BaseCompilationCallContext& call = context.callBase;
			const std::uint8_t attributes = context.base.GetNumAttributes();
			const std::uint8_t indexSlot = static_cast<std::uint8_t>(attributes - 1);
			const std::uint8_t count = static_cast<std::uint8_t>(attributes - 2);
			const SelectStringData* data = SelectStringData::From(context.base.GetCommandData());
			if (const std::optional<ConstantAttributeState> constant = call.QueryAttributeValue(indexSlot))
			{
				call.AccessAttribute(impl::findSelectString(data, constantString(constant->GetValue()), count));
				context.StoreConditionalSlotResult(0);
				return;
			}

			// The search gives the position of the first equal string, or the
			// table's size when none is equal, which must be the default's slot.
			const std::uint32_t named = data ? std::min<std::uint32_t>(data->m_vValues.Size(), count) : 0;
			BytecodeGenerator& generator = call.Generator();
			if (named == 0)
			{
				call.AccessAttribute(count);
				context.StoreConditionalSlotResult(0);
				return;
			}
			sys::Vector<std::u16string, std::uint8_t> table;
			table.Reserve(count);
			for (std::uint32_t position = 0; position < named; ++position)
				table.PushBack(data->m_vValues[position].ToView().ToString());
			// Inputs the data names no longer: a repeat of the first string is never the first match.
			while (table.Size() < count)
				table.PushBack(table[0]);
			call.AccessAttribute(indexSlot);
			generator.WriteSearchTableString(std::move(table));
			const std::uint8_t cases = static_cast<std::uint8_t>(count + 1);
			sys::Pointer<Label> end = impl::makeSelectEndLabel(context, cases);
			impl::writeSelectCaseTable(context, end.Get(), cases);
			generator.PlaceLabelIf(std::move(end));
		}

		struct SelectStringFold
		{
			void operator()(ConstexprEvaluationContext& context) const
			{
				const std::uint8_t attributes = context.GetNumAttributes();
				const std::optional<core::ConstVariableView> index = context.QueryAttributeValue(static_cast<std::uint8_t>(attributes - 1));
				if (!index)
					return;
				const std::uint8_t count = static_cast<std::uint8_t>(attributes - 2);
				context.ReturnAttributeValue(impl::findSelectString(SelectStringData::From(context.GetCommandData()), constantString(*index), count));
			}
		};

		Declaration makeSwitchIntDeclaration()
		{
			Declaration::Outputs outputs;
			outputs.EmplaceBack(u"Output{}", true);
			outputs.EmplaceBack(u"Default", false);
			Declaration::Attributes attributes;
			attributes.EmplaceBack(u"index", core::BaseAttributeEntry::TypeParam(core::TypeId(core::VariableType::Int)), false, false, true);
			return Declaration(u"SwitchInt", createDefaultInput(false), std::move(outputs), std::move(attributes), {});
		}
	}

	sys::Generator<std::uint8_t> ConditionalCallback::QueryTiedAttributeForReturnSlot(std::uint8_t slot)
	{
		if (slot != 0)
			co_return;
		co_yield 0;
		co_yield 1;
	}

	CommandDataDeclaration SelectStringData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Values", &SelectStringData::m_vValues, Values()));
		return CommandDataDeclaration(u"SelectString", std::move(entries), false, false);
	}

	const SelectStringData* SelectStringData::From(const BaseCommandData* data) noexcept
	{
		if (!data || data->GetDynamicType() != GetStaticType())
			return nullptr;
		return static_cast<const SelectStringData*>(data);
	}

	sys::Pointer<BaseCommandData> SelectStringCallback::OnCreateData() { return SelectStringData::GetStaticDeclaration().CreateData(); }

	void SelectStringCallback::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration)
	{
		const Command* command = context.TryGetCommand();
		const SelectStringData* data = command ? SelectStringData::From(command->TryGetData()) : nullptr;
		if (!data)
			return;
		// Pins have a one-byte count: strings past the inputs that fit select the default.
		const std::uint8_t inputs = static_cast<std::uint8_t>(std::min<std::uint32_t>(data->m_vValues.Size(), MAX_SELECT_STRING_INPUTS));
		declaration.ReserveAddAttributes(inputs);
		for (std::uint8_t position = 0; position < inputs; ++position)
			declaration.AddAttributeValueAt(position, data->m_vValues[position].ToView().ToString(), core::Variable());
	}

	SwitchInt::SwitchInt() : IntrinsicCommand(TargetType::Default, makeSwitchIntDeclaration()) {}

	SwitchInt::~SwitchInt() = default;

	void SwitchInt::OnCompileIntrinsic(CompilationCallContext& context) const { impl::compileSwitch(context, true); }

	namespace impl
	{
		std::uint8_t findSelectString(const SelectStringData* data, sys::WStringView index, std::uint8_t count) noexcept
		{
			if (!data)
				return count;
			const std::uint32_t named = std::min<std::uint32_t>(data->m_vValues.Size(), count);
			for (std::uint32_t position = 0; position < named; ++position)
				if (data->m_vValues[position].ToView() == index)
					return static_cast<std::uint8_t>(position);
			return count;
		}

		void registerSelectIntrinsics()
		{
			registerIntrinsicBind<core::ConstVariableView(core::ConstVariableView, core::ConstVariableView, bool), ConditionalCallback>(
				&compileConditional, ConditionalFold{}, SELECT_BUILTIN, u"value Conditional(true, false, condition)")
				->MarkAsExplicitPromotion();
			registerIntrinsicBind<core::ConstVariableView(RepeatAttributePlusOne<core::ConstVariableView>, std::int32_t), SelectCallback>(
				&compileSelectInt, SelectIntFold{}, SELECT_BUILTIN, u"value SelectInt({},index)")
				->MarkAsExplicitPromotion();
			registerIntrinsicBind<core::ConstVariableView(core::ConstVariableView, sys::WStringView), SelectStringCallback>(
				&compileSelectString, SelectStringFold{}, SELECT_BUILTIN, u"value SelectString(default,index)")
				->MarkAsExplicitPromotion();
			fileIntrinsic(sys::SharedPtr<RegistryEntry>(new SwitchInt()), SELECT_BUILTIN);
		}
	}
}
