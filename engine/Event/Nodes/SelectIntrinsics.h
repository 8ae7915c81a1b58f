#pragma once
// The choosing nodes of the base library: Conditional (a value by a Bool),
// SelectInt (a value by an index, optionally with a default), SelectString
// (a value by the name its input carries in the node's data, else the
// default) and SwitchInt (an execution output by an index, else "Default").
// Only the input on the chosen path is computed; constant choices fold.

#include "engine/Core/String.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Nodes/SelectCases.h"
#include "sdk/System/Generator.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	// Conditional: "true" and "false" are computed only on their path and
	// both decide the result's type.
	struct ConditionalCallback
	{
		static constexpr PolymorphicWildcardType PolymorphicWildcard = PolymorphicWildcardType::Both;
		static bool QueryConditionalAttributeSlot(ConditionalSlotContext context) { return context.slot < 2; }
		static sys::Generator<std::uint8_t> QueryTiedAttributeForReturnSlot(std::uint8_t slot);
	};

	// The names of a SelectString node's value inputs, in input order.
	struct SelectStringData final : CommandData<SelectStringData>
	{
		using Values = sys::Vector<core::String, std::uint32_t>;

		static CommandDataDeclaration GenerateDeclaration();
		// The data of that kind, else none.
		static const SelectStringData* From(const BaseCommandData* data) noexcept;

		Values m_vValues;
	};

	// SelectString: its data adds one input per value string in front of "default".
	struct SelectStringCallback : BaseSelectCallback
	{
		static sys::Pointer<BaseCommandData> OnCreateData();
		static void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration);
	};

	class SwitchInt final : public IntrinsicCommand<SwitchInt, SwitchCallback>
	{
	public:
		SwitchInt();
		~SwitchInt() override;

	protected:
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	namespace impl
	{
		// The input a SelectString index chooses among `count` value inputs:
		// the first value string equal to it (exact, case-sensitive), else
		// `count` (the default). A string past the inputs chooses the default.
		std::uint8_t findSelectString(const SelectStringData* data, sys::WStringView index, std::uint8_t count) noexcept;

		// Conditional, SelectInt, SelectString and SwitchInt under "Builtin".
		void registerSelectIntrinsics();
	}
}
