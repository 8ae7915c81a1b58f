#include "engine/Core/GameTimeFunctions.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Core/AttributeReferenceEntry.h"
#include "engine/Core/GameTimeSystem.h"
#include "engine/Event/BindDeclaration.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/VariableBindEntry.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace vl::core
{
	namespace
	{
		using event::CompilationCallContext;
		using event::StaticYieldResult;
		using event::YieldCompileState;

		constexpr std::uint8_t TIME_INPUT = 0;
		// isPaused of the pausable wait, isValid of the interruptible one.
		constexpr std::uint8_t CONDITION_INPUT = 1;
		constexpr std::uint8_t FINISHED = 0;
		constexpr std::uint8_t INTERRUPTED = 1;

		template <class T>
		std::optional<T> constantInput(const CompilationCallContext& context, std::uint8_t input)
		{
			const std::optional<event::ConstantAttributeState> constant = context.QueryAttributeValue(input);
			if (!constant)
				return std::nullopt;
			const T* value = constant->GetValue().TryGetValue<T>();
			return value ? std::optional<T>(*value) : std::nullopt;
		}

		// A constant time of zero or less needs no wait (NaN is no such constant).
		bool isConstantNoWait(const CompilationCallContext& context)
		{
			const std::optional<float> time = constantInput<float>(context, TIME_INPUT);
			return time && *time <= 0.0f;
		}

		// The time is read once, when the node is reached; the count-down works on a copy of it.
		void beginTimer(CompilationCallContext& context, YieldCompileState& state)
		{
			state.timer = context.AccessAttributeAsLocal(TIME_INPUT, true).location;
		}

		// Suspends while the timer has not run out within the delta that is left.
		bool runTimer(CompilationCallContext& context, YieldCompileState& state)
		{
			context.Generator().WriteRunTimer(state.timer);
			return false;
		}

		StaticYieldResult waitTest(const CompilationCallContext& context)
		{
			return isConstantNoWait(context) ? StaticYieldResult::Never : StaticYieldResult::Dynamic;
		}

		StaticYieldResult waitPausableTest(const CompilationCallContext& context)
		{
			const std::optional<bool> paused = constantInput<bool>(context, CONDITION_INPUT);
			if (paused && *paused)
				return StaticYieldResult::Always;
			return waitTest(context);
		}

		// While paused the script suspends without counting and looks at
		// "isPaused" again when it is resumed.
		bool pausableCondition(CompilationCallContext& context, YieldCompileState& state)
		{
			const event::Label& paused = context.Generator().AddLabel(true);
			context.AccessAttribute(CONDITION_INPUT);
			context.ReleaseLocals();
			context.Generator().WriteYieldIf(paused);
			return runTimer(context, state);
		}

		StaticYieldResult waitInterruptibleTest(const CompilationCallContext& context)
		{
			const std::optional<bool> valid = constantInput<bool>(context, CONDITION_INPUT);
			if (valid && !*valid)
				return StaticYieldResult::Never;
			return waitTest(context);
		}

		void interruptibleBegin(CompilationCallContext& context, YieldCompileState& state)
		{
			beginTimer(context, state);
			state.isConstant = constantInput<bool>(context, CONDITION_INPUT).has_value();
		}

		// The check comes before the count on every run and resume: a false
		// "isValid" interrupts even in the run in which the time would run out.
		bool interruptibleCondition(CompilationCallContext& context, YieldCompileState& state)
		{
			if (!state.isConstant)
			{
				context.AccessAttribute(CONDITION_INPUT);
				context.ReleaseLocals();
				state.pInterrupted = context.Generator().BeginWriteJumpIfNot();
			}
			return runTimer(context, state);
		}

		void interruptibleEnd(CompilationCallContext& context, YieldCompileState& state)
		{
			if (!state.beganRun)
			{
				const std::optional<bool> valid = constantInput<bool>(context, CONDITION_INPUT);
				context.ReleaseLocals();
				context.CallOutputSlot(valid && !*valid ? INTERRUPTED : FINISHED);
				return;
			}
			context.ReleaseLocals();
			event::CompilationScopeContext scope(context);
			const event::PathState finished = scope.CompileOutputSlot(FINISHED);
			if (state.isConstant)
				return;
			event::BytecodeGenerator& generator = context.Generator();
			sys::Pointer<event::Label> skip = finished.HasLeftFrame() ? nullptr : generator.BeginWriteJump();
			generator.PlaceLabel(std::move(state.pInterrupted));
			scope.CompileOutputSlot(INTERRUPTED);
			generator.PlaceLabelIf(std::move(skip));
		}

		// A hidden local holds one configured time step, counted down like a wait.
		void skipFrameBegin(CompilationCallContext& context, YieldCompileState& state)
		{
			state.timer = context.MakeLocalVariable(event::LocalVariableType(core::TypeId(core::VariableType::Float)), false, false);
			context.WriteLoadContext();
			const event::FunctorCDataIdentity<event::LocalLocation> functor(state.functor);
			context.Generator().WriteCallFunctor(functor.Create(state.timer), state.functor);
			context.MarkLocalInitialized(state.timer);
		}

		// A compile step of the yielding nodes as the stateless functor their entries are built from.
		template <auto Step>
		struct GameTimeYieldStep
		{
			template <class... Args>
			decltype(auto) operator()(Args&&... args) const
			{
				return Step(std::forward<Args>(args)...);
			}
		};

		// Without a finish step the node releases its locals and goes on at its output.
		using event::NoYieldFunctorT;
		using WaitEntry =
			event::YieldIntrinsicRegistryEntry<GameTimeYieldStep<&beginTimer>, GameTimeYieldStep<&runTimer>, NoYieldFunctorT, GameTimeYieldStep<&waitTest>, void, 0, void(float)>;
		using WaitPausableEntry = event::YieldIntrinsicRegistryEntry<GameTimeYieldStep<&beginTimer>, GameTimeYieldStep<&pausableCondition>, NoYieldFunctorT,
			GameTimeYieldStep<&waitPausableTest>, void, 0, void(float, bool)>;
		using WaitInterruptibleEntry = event::YieldIntrinsicRegistryEntry<GameTimeYieldStep<&interruptibleBegin>, GameTimeYieldStep<&interruptibleCondition>,
			GameTimeYieldStep<&interruptibleEnd>, GameTimeYieldStep<&waitInterruptibleTest>, void, 0, void(float, bool)>;
		using SkipFrameEntry =
			event::YieldIntrinsicRegistryEntry<GameTimeYieldStep<&skipFrameBegin>, GameTimeYieldStep<&runTimer>, NoYieldFunctorT, NoYieldFunctorT, void, 0, void()>;

		template <class Entry>
		void registerYield(sys::WStringView path, sys::WStringView text, sys::StringView functor = {})
		{
			event::registerEntry(event::GLOBAL_SCOPE, sys::SharedPtr<event::RegistryEntry>(new Entry(text, functor)), path);
		}

		float getLeftTimeStep(event::DeltaTimeStep deltaTime) noexcept
		{
			return deltaTime;
		}

		void* accessGameTimeSystem(const game::GameContext& context)
		{
			return GameTimeSystem::GetSafe(context);
		}
	}

	void storeTimeStep(const game::GameContext& context, void* local)
	{
		*static_cast<float*>(local) = GameTimeSystem::Get(context).GetTimeStep();
	}

	void GameTimeSystem::OnRegister(sys::WStringView sourcePath)
	{
		registerYield<WaitEntry>(sourcePath, u"Wait(time)");
		registerYield<WaitPausableEntry>(sourcePath, u"WaitPausable(time, isPaused)");
		registerYield<WaitInterruptibleEntry>(sourcePath, u"[Finished, Interrupted] WaitInterruptible(time, isValid)");
		// The call finds the game context on the script stack (the node's code loads it first).
		const auto storeTimeStepFunctor = event::registerFunctor<event::LocalLocation>(
			"StoreTimeStep",
			[](const event::ExecutionState& state, const event::LocalLocation& local)
			{
				const auto* context = state.pStack->Pop<const game::GameContext*>();
				storeTimeStep(*context, state.pFrame - local.GetOffset());
			},
			event::FunctorStackEffect{sizeof(void*), 0});
		const sys::StringView storeTimeStepSymbol = storeTimeStepFunctor.GetName();
		registerYield<SkipFrameEntry>(sourcePath, u"SkipFrame", storeTimeStepSymbol);

		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<false>(&GameTimeSystem::ResetPlayedTime, u"ResetPlayedTime"), sourcePath);
		event::registerEntry(event::GLOBAL_SCOPE,
			event::makeBindEntry<false>(&GameTimeSystem::SetSpeedIncreaseFactor, u"SetSpeedIncreaseFactor(speed=1.0f)"), sourcePath);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&GameTimeSystem::GetTimeStep, u"dt GetTimeStep"), sourcePath);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&getLeftTimeStep, u"dt GetLeftTimeStep"), sourcePath);
		event::registerEntry(event::GLOBAL_SCOPE, event::makeBindEntry<true>(&GameTimeSystem::GetPlayedTime, u"time GetPlayedTime"), sourcePath);

		// The system's static attribute list: lives until the process ends.
		using Entry = ReferenceAttributeEntry<GameTimeSystem>;
		static const Entry s_updatePlayedTime(u"UpdatePlayedTime",
			Entry::AttributeTypeParam{BaseAttributeEntry::TypeParam(Variable::FromValue(true)),
				sys::makePointer<AttributeValueFunctions<impl::AttributePointerFunctions<GameTimeSystem, bool>>>(
					&GameTimeSystem::m_updatePlayedTime)});
		event::impl::registerVariableBindEntry<GameTimeSystem>(
			"GameTimeSystem", {u"Get{}", u"Set{}"}, sourcePath, {&accessGameTimeSystem}, s_updatePlayedTime, false);
	}
}
