#pragma once
// The nodes every exposed enum type gets: "{}ToInt" and "IntTo{}" (the
// registry's conversions between the enum and Int), "Switch{}" (one output
// per value) and "Select{}" (one wildcard input per value, the selector
// last). Areas and plug-ins register them once per enum type.

#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Nodes/SelectCases.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::event
{
	class ConstexprEvaluationContext;

	class EnumToInt final : public IntrinsicFunction<EnumToInt, void>
	{
	public:
		explicit EnumToInt(std::uint8_t type);

	protected:
		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override;
		void OnCompileIntrinsic(IntrinsicConstContext& context) const override;
	};

	class IntToEnum final : public IntrinsicFunction<IntToEnum, void>
	{
	public:
		explicit IntToEnum(std::uint8_t type);

	protected:
		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override;
		void OnCompileIntrinsic(IntrinsicConstContext& context) const override;

	private:
		std::uint8_t m_type;
	};

	class SelectEnum final : public IntrinsicFunction<SelectEnum, BaseSelectCallback>
	{
	public:
		// An enum with 255 values leaves no room for the selector: building it throws.
		explicit SelectEnum(std::uint8_t type);

	protected:
		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override;
		void OnCompileIntrinsic(IntrinsicConstContext& context) const override;
	};

	class SwitchOnEnum final : public IntrinsicCommand<SwitchOnEnum, SwitchCallback>
	{
	public:
		explicit SwitchOnEnum(std::uint8_t type);

	protected:
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	namespace impl
	{
		// The four nodes of the enum type, filed under the caller's source path
		// (a plug-in passes "Plugin\\" and its name), with both conversions.
		// An enum with too many values for a Select node gets the other three and a warning.
		void registerEnum(std::uint8_t type, sys::WStringView sourcePath);
	}
}
