#include "engine/Event/Nodes/ArrayLoopNodes.h"

#include "engine/Core/ArrayView.h"
#include "engine/Event/BindDeclaration.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Compile/CompilationRecords.h"
#include "engine/Event/Nodes/ArrayBytecodeGenerator.h"
#include "engine/Event/Nodes/ArrayNodeEntries.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/ForEachLoopData.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "sdk/System/Format.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		const TypeId forEachIntType(VariableType::Int);

		bool isForEachReverse(const BaseCommandData* data) noexcept
		{
			return data && data->GetDynamicType() == ForEachLoopData::GetStaticType() && static_cast<const ForEachLoopData*>(data)->m_reverse;
		}

		// The entry of a loop node, compiled by its code writer in a call context.
		template <class Callback>
		class ArrayLoopEntry final : public IntrinsicRegistryEntry<0, Callback>
		{
		public:
			using Writer = void (*)(CompilationCallContext&);

			ArrayLoopEntry(Declaration&& declaration, Writer writer)
				: IntrinsicRegistryEntry<0, Callback>(TargetType::Default, std::move(declaration)), m_writer(writer)
			{
			}

		protected:
			void OnCompileIntrinsic(CompilationCallContext& context) const override { m_writer(context); }

		private:
			Writer m_writer;
		};

		// What both loops know of their items before writing code.
		struct ForEachItems
		{
			ForEachItems(CompilationCallContext& context)
				: call(context),
				  generator(context.Generator()),
				  array(context.ArrayGenerator(context.GetWildcardType().AsArray())),
				  ints(context.Generator()),
				  reverse(isForEachReverse(context.GetCommandData())),
				  itemByReference(context.IsReturnStoredAsRef(0))
			{
				if (const std::optional<ConstantAttributeState> value = context.QueryAttributeValue(0))
				{
					constant.emplace(value->GetValue());
					size = constant->Size();
				}
			}

			bool IsConstantEmpty() const noexcept { return constant && size == 0; }

			// Unless the items are constant, the array is evaluated once into a local.
			void Hold()
			{
				if (!constant)
					held = call.AccessAttributeAsLocal(0, false);
			}

			// A constant count is attributed to the loop node in the code's source mapping.
			void PushConstantInt(std::int32_t value) const
			{
				const BytecodeGenerator::SourceScope source = generator.PushSourceNode(call.GetCommand(), false);
				ints.WritePushConst(value);
			}

			void PushArray() const
			{
				if (constant)
				{
					const BytecodeGenerator::SourceScope source = generator.PushSourceNode(call.GetCommand(), false);
					array.WritePushConstant(*constant);
				}
				else
					array.WriteLoadLocalArray(held.location, held.isReference);
			}

			void PushSize() const
			{
				if (constant)
					PushConstantInt(static_cast<std::int32_t>(size));
				else
					array.WriteLoadLocalArraySize(held.location, held.isReference);
			}

			// size - 1, the first index of a reverse walk.
			void PushLastIndex() const
			{
				if (constant)
					PushConstantInt(static_cast<std::int32_t>(size) - 1);
				else
				{
					PushSize();
					ints.WritePushConst(1);
					generator.WriteSubInt();
				}
			}

			// The element at the index on top of the stack (the array below it), stored into Item.
			void StoreItem(const ReturnTarget& item) const
			{
				array.WriteLoadElement(itemByReference);
				call.TypeGenerator(call.GetWildcardType().AsSingle()).WriteStoreReturnTarget(item, itemByReference, false);
			}

			CompilationCallContext& call;
			BytecodeGenerator& generator;
			ArrayBytecodeGenerator array;
			TemplateBytecodeGenerator<std::int32_t> ints;
			bool reverse;
			bool itemByReference;
			std::optional<core::ConstArrayView> constant;
			std::uint32_t size = 0;
			AttributeAsLocalState held{};
		};

		const TypeId forEachWildcardType{VariableType::Empty};
		const BindTypeEntry forEachItemsBind{forEachWildcardType.AsArray(), false, false, true};
		const ReturnBindTypeEntry forEachReturns[] = {{forEachWildcardType, false}, {forEachIntType, false}};

		template <class Callback>
		void registerArrayLoop(sys::WStringView text, void (*writer)(CompilationCallContext&))
		{
			Declaration declaration = impl::makeBindDeclaration(text, {}, {&forEachItemsBind, 1}, {forEachReturns, 2}, false);
			impl::fileArrayNode(sys::SharedPtr<RegistryEntry>(new ArrayLoopEntry<Callback>(std::move(declaration), writer)));
		}
	}

	sys::Pointer<BaseCommandData> ForEachCallback::OnCreateData() { return ForEachLoopData::GetStaticDeclaration().CreateData(); }

	bool ForEachCallback::QueryConditionalReturnSlot(SlotStateContext context)
	{
		return context.slot == 0 && context.command && context.command->IsWildcardReference();
	}

	sys::Generator<std::uint8_t> ForEachCallback::QueryTiedAttributeForReturnSlot(std::uint8_t slot)
	{
		if (slot == 0)
			co_yield 0;
	}

	AttributeStorageType ForEachCallback::QueryReturnStorageType(AttributeStorageContext context)
	{
		if (context.slot != 0 || !context.command)
			return AttributeStorageType::Default;
		if (context.command->IsWildcardReference())
			return AttributeStorageType::Reference;
		return impl::getAttributeStorageType(context.command->GetWildcardType());
	}

	void ForEachCallback::OnCheckCustomCompileErrors(CompilationErrorContext& context)
	{
		if (!context.IsOutputConnected(0))
		{
			context.ReportCompileWarning(CompileWarning::SuperflousNode, sys::format(u"{} has no body.", context.GetCommandName()));
			return;
		}
		const std::optional<core::ConstVariableView> items = context.QueryAttributeValue(0);
		if (!items)
			return;
		if (core::ConstArrayView(*items).IsEmpty())
			context.ReportCompileWarning(CompileWarning::SuperflousNode, sys::format(u"{}s body is never executed.", context.GetCommandName()));
		else
			impl::checkMainBlock(context, 0, 1);
	}

	PathState writeForEachLoop(CompilationCallContext& context)
	{
		ForEachItems items(context);
		BytecodeGenerator& generator = items.generator;
		CompilationScopeContext scope = context.BeginScope();
		std::optional<ReturnTarget> item = scope.MakeReturnTarget(0, false);
		if (items.IsConstantEmpty())
		{
			if (item)
				scope.InitReturnTarget(0, *item, true);
			if (const std::optional<ReturnTarget> index = scope.MakeReturnTarget(1, false))
				scope.InitReturnTarget(1, *index, true);
			return PathState();
		}

		const std::optional<TargetLocation> flag = scope.InitConditionFlag();
		// The Index return is the counter, kept even when nothing reads it.
		const ReturnTarget index = *scope.MakeReturnTarget(1, true);
		items.Hold();
		LocalLocation bound{};
		if (items.reverse)
		{
			items.PushLastIndex();
			scope.ReturnToTarget(1, index, false);
		}
		else
		{
			scope.InitReturnTarget(1, index, true);
			// The size is read once: elements the body appends are not visited.
			if (!items.constant)
			{
				items.PushSize();
				bound = context.MakeLocalVariable(LocalVariableType(forEachIntType), false, false);
				generator.WriteStoreWord(TargetLocation(bound));
				context.MarkLocalInitialized(bound);
			}
		}
		if (item)
		{
			scope.InitReturnTarget(0, *item, false);
			// Initialised now: every pass assigns.
			item->init = 0;
		}

		sys::Pointer<Label> test = generator.BeginWriteJump();
		const Label& top = generator.AddLabel(false);
		const BytecodeTypeGenerator counter = context.TypeGenerator(forEachIntType);
		if (item)
		{
			items.PushArray();
			counter.WriteLoadValue(index.location);
			items.StoreItem(*item);
		}
		const PathState body = scope.CompileOutputSlot(0);
		sys::Pointer<Label> leave = scope.ConditionalJump(flag);
		if (body.GetKind() == PathState::GOES_ON)
		{
			if (items.reverse)
				items.ints.WriteDecrementTarget(index.location);
			else
				items.ints.WriteIncrementTarget(index.location);
		}
		generator.PlaceLabel(std::move(test));
		counter.WriteLoadValue(index.location);
		if (items.reverse)
		{
			items.ints.WritePushConst(0);
			items.ints.WriteGreaterEquals();
		}
		else
		{
			if (items.constant)
				items.PushSize();
			else
				generator.WriteLoadWord(TargetLocation(bound));
			items.ints.WriteLess();
		}
		generator.WriteJumpIf(top);
		generator.PlaceLabelIf(std::move(leave));

		// The exit is reached after the last pass unless a constant array's body always leaves.
		const PathState result = items.constant ? body : PathState();
		scope.ReleaseLocals(result);
		context.ReleaseLocals(result);
		return result;
	}

	PathState writeParallelForEachLoop(CompilationCallContext& context)
	{
		ForEachItems items(context);
		BytecodeGenerator& generator = items.generator;
		CompilationScopeContext scope = context.BeginScope();
		if (items.IsConstantEmpty())
			return PathState();

		const std::optional<TargetLocation> flag = scope.InitConditionFlag();
		items.Hold();
		// The counter every branch takes its index from and moves on at its start.
		const LocalLocation counter = context.MakeLocalVariable(LocalVariableType(forEachIntType), false, false);
		const TargetLocation counterAt(counter);
		if (items.reverse)
			items.PushLastIndex();
		else
			items.ints.WritePushConst(0);
		generator.WriteStoreWord(counterAt);
		context.MarkLocalInitialized(counter);
		std::optional<ReturnTarget> item = scope.MakeReturnTarget(0, false);
		const std::optional<ReturnTarget> index = scope.MakeReturnTarget(1, false);
		// Initialised once before the group: each branch assigns, none constructs over a live value.
		if (item)
		{
			scope.InitReturnTarget(0, *item, false);
			item->init = 0;
		}

		const LocalLocation group = context.MakeLocalVariable(LocalVariableType::MakeMultiplex());
		// The group's count is one byte: a larger array starts as many branches as one group holds.
		if (items.constant)
			items.PushConstantInt(static_cast<std::int32_t>(std::min(items.size, MAX_PARALLEL_FOR_EACH_BRANCHES)));
		else
		{
			items.PushSize();
			generator.WriteDup(4);
			items.ints.WritePushConst(static_cast<std::int32_t>(MAX_PARALLEL_FOR_EACH_BRANCHES));
			generator.WriteGreaterWord();
			sys::Pointer<Label> fits = generator.BeginWriteJumpIfNot();
			generator.WritePop(4);
			items.ints.WritePushConst(static_cast<std::int32_t>(MAX_PARALLEL_FOR_EACH_BRANCHES));
			generator.PlaceLabel(std::move(fits));
		}
		sys::Pointer<Label> continuation = generator.AddFutureLabel(true);
		generator.WriteBeginMultiplexDynamic(group, *continuation);

		// A branch that finds the flag raised skips its body but still ends as a branch.
		sys::Pointer<Label> skip = scope.ConditionalJump(flag);
		const BytecodeTypeGenerator counterType = context.TypeGenerator(forEachIntType);
		const auto enterBranch = [&]
		{
			if (item)
			{
				items.PushArray();
				counterType.WriteLoadValue(counterAt);
				items.StoreItem(*item);
			}
			if (index)
			{
				counterType.WriteLoadValue(counterAt);
				scope.ReturnToTarget(1, *index, false);
			}
			if (items.reverse)
				items.ints.WriteDecrementTarget(counterAt);
			else
				items.ints.WriteIncrementTarget(counterAt);
		};
		// A multiplexed body runs the step when its frame starts; any other body right before it.
		const CommandCompilationRecord& record = context._GetContext().GetDriver().GetCommandRecord(context.GetCommand());
		if (record.pScopeData && record.pScopeData->multiplex)
			scope.SetPathStartHook(enterBranch);
		else
			enterBranch();
		const PathState body = scope.CompileOutputSlot(0);
		if (!body.HasLeftFrame() || skip)
		{
			generator.PlaceLabelIf(std::move(skip));
			generator.WriteEndMultiplex();
		}
		generator.PlaceLabel(std::move(continuation));

		const PathState result = items.constant ? body : PathState();
		scope.ReleaseLocals(result);
		context.ReleaseLocals(result);
		return result;
	}

	void compileForEachLoop(CompilationCallContext& context) { context.CallOutputSlot(writeForEachLoop(context), 1); }
	void compileParallelForEachLoop(CompilationCallContext& context) { context.CallOutputSlot(writeParallelForEachLoop(context), 1); }

	namespace impl
	{
		void registerArrayLoopNodes()
		{
			registerArrayLoop<ForEachCallback>(u"[Body, Finished] Item,Index ForEachLoop<,Break>(items)", &compileForEachLoop);
			registerArrayLoop<ParallelForEachCallback>(u"[Body, Finished] Item,Index ParallelForEachLoop<,Break>(items)", &compileParallelForEachLoop);
		}
	}
}
