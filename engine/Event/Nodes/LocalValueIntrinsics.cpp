#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ReturnIntrinsic.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "engine/Event/Nodes/SelectCases.h"
#include "engine/Event/Nodes/SelectIntrinsics.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/SharedPtr.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* LOCAL_VALUE_BUILTIN = u"Builtin";

		// The local's return always lives in a local of its own, so it can be written through.
		struct LocalVariableCallback
		{
			static constexpr PolymorphicWildcardType PolymorphicWildcard = PolymorphicWildcardType::Array;
			static AttributeStorageType QueryReturnStorageType(AttributeStorageContext) { return AttributeStorageType::Value; }
		};

		// The temporary's return is its input: a reference when the wildcard is one.
		struct TemporaryVariableCallback
		{
			static constexpr PolymorphicWildcardType PolymorphicWildcard = PolymorphicWildcardType::Both;
			static AttributeStorageType QueryReturnStorageType(AttributeStorageContext context)
			{
				return context.command && context.command->IsWildcardReference() ? AttributeStorageType::Reference : AttributeStorageType::Value;
			}
			static sys::Generator<std::uint8_t> QueryTiedAttributeForReturnSlot(std::uint8_t slot)
			{
				if (slot == 0)
					co_yield 0;
			}
		};

		// Attribute 0 stored into the return's target, when anything reads it.
		void compileLocalValue(CompilationCallContext& context)
		{
			const std::optional<ReturnTarget> target = context.MakeReturnTarget(0, false);
			if (!target)
				return;
			context.AccessAttribute(0);
			context.ReturnToTarget(0, *target, context.IsAttributeAccessedAsRef(0));
		}

		void compileSetReferenceValue(CompilationCallContext& context)
		{
			context.AccessAttributes();
			context.WildcardGenerator().WriteCopyValue(false);
		}

		// A constant input is the value.
		struct LocalValueFold
		{
			void operator()(ConstexprEvaluationContext& context) const { context.ReturnAttributeValue(0); }
		};

		void checkLocalVariable(CompilationErrorContext& context)
		{
			if (!context.IsReturnUsed(0))
				context.ReportCompileWarning(CompileWarning::UnusedNode, u"Local variable is unused.");
			else if (!context.IsReturnUsedAsRef(0))
				context.ReportCompileWarning(CompileWarning::UnusedNode,
					u"Local variable is never used via reference. Consider using TemporaryVariable-node instead.");
		}

		void checkTemporaryVariable(CompilationErrorContext& context)
		{
			if (!context.IsReturnUsed(0))
				context.ReportCompileWarning(CompileWarning::UnusedNode, u"Temporary variable is unused.");
		}
	}

	namespace impl
	{
		void registerLocalValueIntrinsics()
		{
			registerIntrinsicBind<ForceNonConst<core::VariableView>(core::ConstVariableView), LocalVariableCallback>(&compileLocalValue,
				LocalValueFold{}, LOCAL_VALUE_BUILTIN, u"local LocalVariable(value)")
				->RegisterErrorCheckHandler(&checkLocalVariable);
			registerIntrinsicBind<ForceNonConst<core::ConstVariableView>(core::ConstVariableView), TemporaryVariableCallback>(&compileLocalValue,
				LocalValueFold{}, LOCAL_VALUE_BUILTIN, u"temporary TemporaryVariable(value)")
				->RegisterErrorCheckHandler(&checkTemporaryVariable);
		}

		void registerSetReferenceValueIntrinsic()
		{
			registerIntrinsicBind<void(core::VariableView, core::ConstVariableView), AllowWildcardArrayCallback>(&compileSetReferenceValue,
				LOCAL_VALUE_BUILTIN, u"SetReferenceValue(ref, value)");
		}
	}

	namespace
	{
		// Who watches the base set being filed while registerBaseIntrinsics runs.
		sys::FunctionRef<void(const RegistryEntry&, impl::BaseNodeEvent)> s_baseNodeWatcher;
	}

	namespace impl
	{
		void fileIntrinsic(sys::SharedPtr<RegistryEntry>&& entry, sys::WStringView category)
		{
			const RegistryEntry& filed = *entry;
			Registry::Register(GLOBAL_SCOPE, std::move(entry), category);
			if (s_baseNodeWatcher)
				s_baseNodeWatcher(filed, BaseNodeEvent::Filed);
		}

		void noteErrorCheckHandler(const RegistryEntry& entry) noexcept
		{
			if (s_baseNodeWatcher)
				s_baseNodeWatcher(entry, BaseNodeEvent::ErrorCheckHandler);
		}

		void registerBaseIntrinsics(sys::FunctionRef<void(const RegistryEntry&, BaseNodeEvent)> watcher)
		{
			s_baseNodeWatcher = watcher;
			struct BaseNodeWatcherReset
			{
				~BaseNodeWatcherReset() { s_baseNodeWatcher = {}; }
			} const reset;

			initSelectIntrinsics();
			// The data kinds outlive a cleared node registry.
			static const bool s_sequenceAndSelectData = (SequenceCommandData::Register(), CommandData<SelectStringData>::Register(), true);
			(void)s_sequenceAndSelectData;
			// "ThrowImpl", Throw, the bool and comparison nodes, then the casts and their conversions.
			registerLogicIntrinsics();
			registerLocalValueIntrinsics();
			registerLiteralIntrinsic();
			registerSetReferenceValueIntrinsic();
			registerBreakIntrinsic();
			registerReturnIntrinsic();
			registerFlowIntrinsics();
			registerConditionalLoopIntrinsics();
			static const bool s_forLoopData = (ForLoopData::Register(), true);
			(void)s_forLoopData;
			registerCountedLoopIntrinsics();
			registerSelectIntrinsics();
			registerValidityIntrinsics();
			// ToString (the conversion from any type), ToDisplayString, the concatenation functors, ConcatStrings.
			registerStringIntrinsics();
			registerBlockingIntrinsics();
			registerParallelIntrinsic();
			// "CalculateInterpolate", then InterpolateValue.
			registerInterpolateIntrinsic();
		}
	}

	void registerBaseIntrinsics() { impl::registerBaseIntrinsics({}); }
}
