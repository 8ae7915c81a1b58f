#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ReturnIntrinsic.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "engine/Event/Nodes/SelectCases.h"

#include <cstdint>
#include <optional>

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
			registerIntrinsicBind<void(core::VariableView, core::ConstVariableView), AllowWildcardArrayCallback>(&compileSetReferenceValue,
				LOCAL_VALUE_BUILTIN, u"SetReferenceValue(ref, value)");
		}
	}

	void registerBaseIntrinsics()
	{
		initSelectIntrinsics();
		impl::registerFlowIntrinsics();
		impl::registerLoopIntrinsics();
		impl::registerLocalValueIntrinsics();
		impl::registerReturnIntrinsic();
		impl::registerBlockingIntrinsics();
		impl::registerInterpolateIntrinsic();
		impl::registerLogicIntrinsics();
		impl::registerLiteralIntrinsic();
		impl::registerValidityIntrinsics();
		impl::registerStringIntrinsics();
		impl::registerSelectIntrinsics();
	}
}
