#include "engine/Core/Object.h"
#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "sdk/System/SharedPtr.h"

#include <optional>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* BLOCKING_BUILTIN = u"Builtin";

		std::optional<bool> constantBlockingCondition(const CompilationCallContext& context)
		{
			const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0);
			if (!constant)
				return std::nullopt;
			const bool* value = constant->GetValue().TryGetValue<bool>();
			return value ? std::optional<bool>(*value) : std::nullopt;
		}

		// `waitsWhile` is the condition value that keeps the script waiting.
		template <bool WaitsWhile>
		struct BlockingConditionCheck
		{
			StaticYieldResult operator()(const CompilationCallContext& context) const
			{
				const std::optional<bool> constant = constantBlockingCondition(context);
				if (!constant)
					return StaticYieldResult::Dynamic;
				return *constant == WaitsWhile ? StaticYieldResult::Always : StaticYieldResult::Never;
			}
		};

		// The condition is evaluated again on every resume; true answers a yield-if.
		template <bool WaitsWhile>
		struct BlockingConditionWrite
		{
			bool operator()(CompilationCallContext& context, YieldCompileState&) const
			{
				context.AccessAttribute(0);
				context.ReleaseLocals(PathState());
				return WaitsWhile;
			}
		};

		// Only a constant null object is known to be gone already.
		struct DestructionCheck
		{
			StaticYieldResult operator()(const CompilationCallContext& context) const
			{
				const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0);
				if (!constant)
					return StaticYieldResult::Dynamic;
				const core::ConstVariableView value = constant->GetValue();
				if (value.GetTypeId().IsOfSingleType(core::VariableType::Object) && value.ToObject().IsNull())
					return StaticYieldResult::Never;
				return StaticYieldResult::Dynamic;
			}
		};

		// Waits while the object is still valid.
		struct DestructionWrite
		{
			bool operator()(CompilationCallContext& context, YieldCompileState&) const
			{
				context.AccessAttribute(0);
				const BaseCompilationContext& base = context.GetBaseContext();
				context.TypeGenerator(base.GetWildcardType()).WriteIsObjectValid(base.GetSectionIfStatic());
				context.ReleaseLocals(PathState());
				return true;
			}
		};

		using BlockUntilEntry = YieldIntrinsicRegistryEntry<NoYieldFunctorT, BlockingConditionWrite<false>, NoYieldFunctorT, BlockingConditionCheck<false>,
			void, 0, void(bool)>;
		using BlockWhileEntry = YieldIntrinsicRegistryEntry<NoYieldFunctorT, BlockingConditionWrite<true>, NoYieldFunctorT, BlockingConditionCheck<true>,
			void, 0, void(bool)>;
		using WaitForDestructionEntry = YieldIntrinsicRegistryEntry<NoYieldFunctorT, DestructionWrite, NoYieldFunctorT, DestructionCheck,
			OnlyObjectCallback, 0, void(core::ConstVariableView)>;

		template <class Entry>
		void registerBlocking(sys::WStringView text)
		{
			impl::fileIntrinsic(sys::SharedPtr<RegistryEntry>(new Entry(text)), BLOCKING_BUILTIN);
		}
	}

	namespace impl
	{
		void registerBlockingIntrinsics()
		{
			registerBlocking<BlockUntilEntry>(u"BlockUntil(condition)");
			registerBlocking<BlockWhileEntry>(u"BlockWhile(condition)");
			registerBlocking<WaitForDestructionEntry>(u"WaitForDestruction(object)");
		}
	}
}
