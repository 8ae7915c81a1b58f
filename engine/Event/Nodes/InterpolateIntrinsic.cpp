#include "engine/Core/TypeId.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/SharedPtr.h"

#include <cstring>
#include <optional>

namespace vl::event
{
	namespace
	{
		constexpr std::uint8_t INTERPOLATE_FROM = 0;
		constexpr std::uint8_t INTERPOLATE_TO = 1;
		constexpr std::uint8_t INTERPOLATE_DURATION = 2;
		constexpr std::uint8_t INTERPOLATE_TICK = 0;
		constexpr std::uint8_t INTERPOLATE_DONE = 1;

		float readInterpolateInput(const ExecutionState& state, const LocalLocation& location) noexcept
		{
			float value;
			std::memcpy(&value, state.pFrame - location.GetOffset(), sizeof(value));
			return value;
		}

		// Never waits when the duration is a constant that is not above zero.
		struct InterpolateCheck
		{
			StaticYieldResult operator()(const CompilationCallContext& context) const
			{
				if (const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(INTERPOLATE_DURATION))
					if (const float* duration = constant->GetValue().TryGetValue<float>(); duration && !(*duration > 0.0f))
						return StaticYieldResult::Never;
				return StaticYieldResult::Dynamic;
			}
		};

		// The inputs are read once, before the first wait; the timer counts down from the duration.
		struct InterpolatePrepare
		{
			sys::Pointer<CompilationScopeContext> operator()(CompilationCallContext& context, YieldCompileState& state) const
			{
				for (std::uint8_t input = INTERPOLATE_FROM; input <= INTERPOLATE_DURATION; ++input)
					state.inputs[input] = context.AccessAttributeAsLocal(input, true).location;
				state.timer = context.MakeLocalVariable(LocalVariableType(core::TypeId(core::VariableType::Float)), false, false);
				const TemplateBytecodeGenerator<float> floats(context.Generator());
				floats.WriteLoad(TargetLocation(state.inputs[INTERPOLATE_DURATION]));
				floats.WriteStore(TargetLocation(state.timer));
				context.MarkLocalInitialized(state.timer);
				return sys::Pointer<CompilationScopeContext>(new CompilationScopeContext(context));
			}
		};

		// Every resume counts the timer down, computes the value when it is
		// read and runs "tick"; the script waits until the timer has run out.
		struct InterpolateCondition
		{
			bool operator()(CompilationCallContext& context, CompilationScopeContext* scope, YieldCompileState& state) const
			{
				BytecodeGenerator& generator = context.Generator();
				generator.WriteRunTimer(state.timer);
				if (const std::optional<ReturnTarget> value = scope->MakeReturnTarget(0, false))
				{
					const FunctorCDataIdentity<LocalLocation, LocalLocation, LocalLocation, LocalLocation> functor(state.functor);
					impl::writeCallFunctor(generator,
						functor.Create(state.inputs[INTERPOLATE_FROM], state.inputs[INTERPOLATE_TO], state.inputs[INTERPOLATE_DURATION], state.timer), state.functor);
					scope->ReturnToTarget(0, *value, false);
				}
				scope->CompileOutputSlot(INTERPOLATE_TICK);
				return false;
			}
		};

		struct InterpolateFinish
		{
			void operator()(CompilationCallContext& context, YieldCompileState&) const
			{
				context.ReleaseLocals(PathState());
				context.CallOutputSlot(INTERPOLATE_DONE);
			}
		};

		using InterpolateEntry = YieldIntrinsicRegistryEntry<InterpolatePrepare, InterpolateCondition, InterpolateFinish, InterpolateCheck,
			ConditionalLoopCallback, 1, float(float, float, float)>;
	}

	float calculateInterpolate(float from, float to, float duration, float timer) noexcept
	{
		float progress = timer / duration;
		// Not a number counts as no time left.
		if (!(progress > 0.0f))
			progress = 0.0f;
		const float rest = 1.0f - progress;
		// The timer holds the time left, so "to" is weighted by the part still to run.
		return static_cast<float>(double{to} * (1.0 - double{rest}) + double{from} * double{rest});
	}

	namespace impl
	{
		void registerInterpolateIntrinsic()
		{
			const auto functor = registerFunctor<LocalLocation, LocalLocation, LocalLocation, LocalLocation>(
				"CalculateInterpolate",
				[](const ExecutionState& state, const LocalLocation& from, const LocalLocation& to, const LocalLocation& duration,
					const LocalLocation& timer)
				{
					state.pStack->Push(calculateInterpolate(readInterpolateInput(state, from), readInterpolateInput(state, to), readInterpolateInput(state, duration),
						readInterpolateInput(state, timer)));
				},
				FunctorStackEffect{0, sizeof(float)});
			fileIntrinsic(
				sys::SharedPtr<RegistryEntry>(new InterpolateEntry(u"[tick, done] value InterpolateValue(from, to, duration)", functor.GetName())),
				u"Builtin");
		}
	}
}
