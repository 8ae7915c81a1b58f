#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Bytecode/TemplateBytecodeGenerator.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/IntrinsicBindRegistryEntry.h"
#include "sdk/System/Format.h"
#include "sdk/System/FunctionRef.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		constexpr const char16_t* LOOP_BUILTIN = u"Builtin";
		// The scoped command type a Break leaves.
		constexpr ScopedCommandType LOOP_SCOPED_TYPE = ConditionalLoopCallback::LOOP;

		// The body runs at least once.
		struct LoopCallback
		{
			static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return LOOP_SCOPED_TYPE; }
		};

		std::optional<bool> constantCondition(const CompilationCallContext& context)
		{
			if (const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(0))
			{
				const bool* value = constant->GetValue().TryGetValue<bool>();
				return value && *value;
			}
			return std::nullopt;
		}

		void compileWhileLoop(CompilationCallContext& context)
		{
			BytecodeGenerator& generator = context.Generator();
			const std::optional<bool> constant = constantCondition(context);
			if (!constant)
			{
				sys::Pointer<Label> exit;
				const Label* loop = nullptr;
				if (context.IsAttributeValueSteady(0))
				{
					// Evaluated once: the value cannot change while the loop runs.
					context.AccessAttribute(0);
					exit = generator.BeginWriteJumpIfNot();
					loop = &generator.AddLabel(false);
				}
				else
				{
					loop = &generator.AddLabel(false);
					context.AccessAttribute(0);
					context.ReleaseLocals(PathState());
					exit = generator.BeginWriteJumpIfNot();
				}
				CompilationScopeContext scope = context.BeginScope();
				scope.SetBreakLabel(exit.Get());
				if (scope.CompileOutputSlot(0).GetKind() == PathState::GOES_ON)
					generator.WriteJump(*loop);
				generator.PlaceLabel(std::move(exit));
			}
			else if (*constant)
			{
				const Label& loop = generator.AddLabel(false);
				CompilationScopeContext scope = context.BeginScope();
				if (scope.CompileOutputSlot(0).GetKind() == PathState::GOES_ON)
					generator.WriteJump(loop);
			}
			context.CallOutputSlot(1);
		}

		void compileDoWhileLoop(CompilationCallContext& context)
		{
			BytecodeGenerator& generator = context.Generator();
			const std::optional<bool> constant = constantCondition(context);
			PathState body;
			{
				CompilationScopeContext scope = context.BeginScope();
				if (constant)
				{
					if (*constant)
					{
						const Label& loop = generator.AddLabel(false);
						body = scope.CompileOutputSlot(0);
						if (body.GetKind() == PathState::GOES_ON)
							generator.WriteJump(loop);
					}
					else
						body = scope.CompileOutputSlot(0);
				}
				else
				{
					const Label& loop = generator.AddLabel(false);
					body = scope.CompileOutputSlot(0);
					if (body.HasLeftFrame())
						return;
					context.AccessAttribute(0);
					context.ReleaseLocals(PathState());
					generator.WriteJumpIf(loop);
				}
			}
			if (!body.HasLeftFrame())
				context.CallOutputSlot(1);
		}

		void compileBreak(CompilationCallContext& context) { context.BreakCurrentFrame(); }

		// A Break has to find a loop to leave when it is compiled, so one that
		// some path reaches outside every loop body is refused beforehand.
		struct BreakCallback
		{
			static void OnCheckIsValidAt(ValidityContext& context)
			{
				if (!impl::isInsideLoop(context.GetCommand(), context.GetUnitCommands()))
					context.ReportInvalidCommand(u"Break is not inside a loop.");
			}
		};

		// Body (output 0) once per index; "Index" is only valid inside it.
		struct ForLoopCallback
		{
			static sys::Pointer<BaseCommandData> OnCreateData() { return ForLoopData::GetStaticDeclaration().CreateData(); }
			static bool QueryConditionalOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static bool QueryConditionalReturnSlot(SlotStateContext context) { return context.slot == 0; }
			static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return LOOP_SCOPED_TYPE; }

			// Without a break flag a connection into the "Break" input leaves the
			// nearest loop as a Break node does, so it needs one around it too.
			static void OnCheckIsValidAt(ValidityContext& context)
			{
				for (const RuntimeCommand& source : context.GetUnitCommands())
					for (const RuntimeInputTarget& output : source.GetOutputTargets())
						if (output.command == &context.GetCommand() && output.slot == 1 && !impl::isInsideLoop(source, context.GetUnitCommands()))
						{
							context.ReportInvalidCommand(u"Break is not inside a loop.");
							return;
						}
			}
		};

		std::optional<std::int32_t> constantInt(const CompilationCallContext& context, std::uint8_t slot)
		{
			if (const std::optional<ConstantAttributeState> constant = context.QueryAttributeValue(slot))
				if (const std::int32_t* value = constant->GetValue().TryGetValue<std::int32_t>())
					return *value;
			return std::nullopt;
		}

		// The path state handed to "Finished": the body's when the loop is known to run, else one that goes on.
		PathState compileForLoop(CompilationCallContext& context)
		{
			const bool reverse = ForLoopData::IsReverse(context.GetCommandData());
			BytecodeGenerator& generator = context.Generator();
			const TemplateBytecodeGenerator<std::int32_t> ints(generator);
			const core::TypeId intType(core::VariableType::Int);
			const std::optional<std::int32_t> last = constantInt(context, 1);
			bool runs = false;
			PathState body;
			CompilationScopeContext scope = context.BeginScope();
			if (last)
				if (const std::optional<std::int32_t> first = constantInt(context, 0))
				{
					if (reverse ? *first < *last : *last < *first)
					{
						if (const std::optional<ReturnTarget> index = scope.MakeReturnTarget(0, false))
						{
							ints.WritePushConst(reverse ? *last : *first);
							scope.ReturnToTarget(0, *index, false);
						}
						return PathState();
					}
					runs = true;
				}
			if (last)
				context.AccessAttribute(0);
			else
				context.AccessAttributes();
			context.ReleaseLocals(PathState());
			const std::optional<TargetLocation> flag = scope.InitConditionFlag();
			if (flag)
			{
				generator.WritePushByteConst(0);
				generator.WriteStoreByte(*flag);
			}
			LocalLocation lastLocal{};
			if (!last)
			{
				lastLocal = context.MakeLocalVariable(LocalVariableType(intType), false, false);
				generator.WriteStoreWord(TargetLocation(lastLocal));
				context.MarkLocalInitialized(lastLocal);
			}
			const std::optional<ReturnTarget> index = scope.MakeReturnTarget(0, true);
			scope.ReturnToTarget(0, *index, false);
			sys::Pointer<Label> test = generator.BeginWriteJump();
			const Label& bodyLabel = generator.AddLabel(false);
			body = scope.CompileOutputSlot(0);
			sys::Pointer<Label> leave = scope.ConditionalJump(flag);
			if (body.GetKind() == PathState::GOES_ON)
			{
				if (reverse)
					ints.WriteDecrementTarget(index->location);
				else
					ints.WriteIncrementTarget(index->location);
			}
			generator.PlaceLabel(std::move(test));
			context.TypeGenerator(intType).WriteLoadValue(index->location);
			if (last)
				ints.WritePushConst(*last);
			else
				generator.WriteLoadWord(TargetLocation(lastLocal));
			if (reverse)
				ints.WriteGreaterEquals();
			else
				ints.WriteLessEquals();
			generator.WriteJumpIf(bodyLabel);
			generator.PlaceLabelIf(std::move(leave));
			return runs ? body : PathState();
		}
	}

	namespace
	{
		// Branch bodies (output 0) run side by side, one per index; "Index" is only valid inside one.
		struct ParallelForLoopCallback
		{
			static sys::Pointer<BaseCommandData> OnCreateData() { return ForLoopData::GetStaticDeclaration().CreateData(); }
			static bool QueryConditionalOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static bool QueryConditionalReturnSlot(SlotStateContext context) { return context.slot == 0; }
			static bool QueryScopedOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static bool QueryParallelOutputSlot(ConditionalSlotContext context) { return context.slot == 0; }
			static ScopedCommandType QueryScopedCommand(const RuntimeCommand&) { return SequenceCallback::MULTIPLEX; }
			static void OnCheckIsValidAt(ValidityContext& context) { ForLoopCallback::OnCheckIsValidAt(context); }
		};

		// The multiplex instruction takes the branch count as one byte.
		constexpr std::int32_t MAX_PARALLEL_BRANCHES = 255;

		// The number of indices from first to last, both included, as the branch count: 0 for an empty range, at most 255.
		std::int32_t parallelBranchCount(std::int32_t first, std::int32_t last, bool reverse) noexcept
		{
			const std::int64_t count = reverse ? std::int64_t{first} - last + 1 : std::int64_t{last} - first + 1;
			return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, MAX_PARALLEL_BRANCHES));
		}

		// The same at run time, from the counter (first) and `last` into `count`. The
		// difference is taken as it wraps: for a range that is not empty it is only
		// negative when it holds 2^31 indices or more.
		void writeParallelBranchCount(BytecodeGenerator& generator, const LocalLocation& first, sys::FunctionRef<void()> pushLast, bool reverse,
			const LocalLocation& count)
		{
			const TemplateBytecodeGenerator<std::int32_t> ints(generator);
			const TargetLocation firstTarget(first), countTarget(count);
			const auto pushLow = [&] { reverse ? pushLast() : generator.WriteLoadWord(firstTarget); };
			const auto pushHigh = [&] { reverse ? generator.WriteLoadWord(firstTarget) : pushLast(); };
			sys::Pointer<Label> done;
			// Empty: nothing starts.
			pushHigh();
			pushLow();
			ints.WriteLess();
			sys::Pointer<Label> notEmpty = generator.BeginWriteJumpIfNot();
			ints.WritePushConst(0);
			generator.WriteStoreWord(countTarget);
			done = generator.BeginWriteJump();
			generator.PlaceLabel(std::move(notEmpty));
			pushHigh();
			pushLow();
			ints.WriteSub();
			generator.WriteStoreWord(countTarget);
			generator.WriteLoadWord(countTarget);
			ints.WritePushConst(MAX_PARALLEL_BRANCHES - 1);
			ints.WriteGreater();
			sys::Pointer<Label> tooMany = generator.BeginWriteJumpIf();
			generator.WriteLoadWord(countTarget);
			ints.WritePushConst(0);
			ints.WriteLess();
			sys::Pointer<Label> wrapped = generator.BeginWriteJumpIf();
			generator.WriteLoadWord(countTarget);
			ints.WritePushConst(1);
			ints.WriteAdd();
			generator.WriteStoreWord(countTarget);
			sys::Pointer<Label> counted = generator.BeginWriteJump();
			generator.PlaceLabel(std::move(tooMany));
			generator.PlaceLabel(std::move(wrapped));
			ints.WritePushConst(MAX_PARALLEL_BRANCHES);
			generator.WriteStoreWord(countTarget);
			generator.PlaceLabel(std::move(counted));
			generator.PlaceLabel(std::move(done));
			generator.WriteLoadWord(countTarget);
		}

		PathState compileParallelForLoop(CompilationCallContext& context)
		{
			const bool reverse = ForLoopData::IsReverse(context.GetCommandData());
			BytecodeGenerator& generator = context.Generator();
			const TemplateBytecodeGenerator<std::int32_t> ints(generator);
			const LocalVariableType intType{core::TypeId(core::VariableType::Int)};
			const std::optional<std::int32_t> first = constantInt(context, 0), last = constantInt(context, 1);
			const bool known = first && last;
			const bool runs = known && parallelBranchCount(*first, *last, reverse) > 0;
			CompilationScopeContext scope = context.BeginScope();
			const std::optional<TargetLocation> flag = scope.InitConditionFlag();
			if (flag)
			{
				generator.WritePushByteConst(0);
				generator.WriteStoreByte(*flag);
			}
			// Shared by the branches: each takes the next index from it when it starts.
			const LocalLocation counter = context.MakeLocalVariable(intType, false, false);
			const LocalLocation state = context.MakeLocalVariable(LocalVariableType::MakeMultiplex());
			if (first)
				ints.WritePushConst(*first);
			else
				context.AccessAttribute(0);
			generator.WriteStoreWord(TargetLocation(counter));
			context.MarkLocalInitialized(counter);
			if (known)
				ints.WritePushConst(parallelBranchCount(*first, *last, reverse));
			else
			{
				LocalLocation lastLocal = counter;
				if (!last)
				{
					lastLocal = context.MakeLocalVariable(intType, false, false);
					context.AccessAttribute(1);
					generator.WriteStoreWord(TargetLocation(lastLocal));
					context.MarkLocalInitialized(lastLocal);
				}
				const LocalLocation count = context.MakeLocalVariable(intType, false, false);
				context.MarkLocalInitialized(count);
				const auto pushLast = [&]
				{
					if (last)
						ints.WritePushConst(*last);
					else
						generator.WriteLoadWord(TargetLocation(lastLocal));
				};
				writeParallelBranchCount(generator, counter, pushLast, reverse, count);
			}
			sys::Pointer<Label> end = generator.AddFutureLabel(true);
			generator.WriteBeginMultiplexDynamic(state, *end);
			// Every branch starts here. A raised break flag lets the branches that
			// start after it end at once, so the group still ends as a whole.
			sys::Pointer<Label> skip = scope.ConditionalJump(flag);
			const auto takeIndex = [&]
			{
				if (const std::optional<ReturnTarget> index = scope.MakeReturnTarget(0, false))
				{
					generator.WriteLoadWord(TargetLocation(counter));
					scope.ReturnToTarget(0, *index, false);
				}
				if (reverse)
					ints.WriteDecrementLocal(counter);
				else
					ints.WriteIncrementLocal(counter);
			};
			scope.SetPathStartHook(takeIndex);
			const PathState body = scope.CompileOutputSlot(0);
			if (!body.HasLeftFrame())
				generator.WriteEndMultiplex();
			if (skip)
			{
				generator.PlaceLabel(std::move(skip));
				generator.WriteEndMultiplex();
			}
			generator.PlaceLabel(std::move(end));
			generator.WriteNoOp();
			const PathState after = runs ? body : PathState();
			context.ReleaseLocals(after);
			return after;
		}
	}

	CommandDataDeclaration ForLoopData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"Reverse", &ForLoopData::m_reverse, false));
		return CommandDataDeclaration(u"ForLoopData", std::move(entries), false, false);
	}

	bool ForLoopData::IsReverse(const BaseCommandData* data) noexcept
	{
		return data && data->GetDynamicType() == GetStaticType() && static_cast<const ForLoopData*>(data)->m_reverse;
	}

	namespace
	{
		// The warnings of ForLoop and ParallelForLoop.
		void checkCountedLoop(CompilationErrorContext& context)
		{
			const std::optional<core::ConstVariableView> first = context.QueryAttributeValue(0), last = context.QueryAttributeValue(1);
			const std::int32_t* firstValue = first ? first->TryGetValue<std::int32_t>() : nullptr;
			const std::int32_t* lastValue = last ? last->TryGetValue<std::int32_t>() : nullptr;
			const bool reverse = ForLoopData::IsReverse(context.GetCommandData());
			const bool known = firstValue && lastValue;
			const bool empty = known && (reverse ? *firstValue < *lastValue : *lastValue < *firstValue);
			if (!context.IsOutputConnected(0))
				context.ReportCompileWarning(CompileWarning::SuperflousNode, sys::format(u"{} has no body.", context.GetCommandName()));
			else if (known && !empty)
				impl::checkMainBlock(context, 0, 1);
			else if (empty)
				context.ReportCompileWarning(CompileWarning::SuperflousNode, sys::format(u"{}s body is never executed.", context.GetCommandName()));
		}

		// The loop's handler has nothing to report: a body that always leaves
		// the frame still lets "Finished" run when the first test fails.
		void checkWhileLoop(CompilationErrorContext&) {}

		void checkDoWhileLoop(CompilationErrorContext& context)
		{
			if (!context.QueryAttributeValue(0) && context.IsOutputExited(0))
				context.ReportCompileWarning(CompileWarning::UnreachableNode,
					u"DoWhile-loop will always exit frame during first iteration, and while never evaluate its condition. Did you mean to use WhileLoop instead?");
			impl::checkMainBlock(context, 0, 1);
		}
	}

	namespace impl
	{
		void checkMainBlock(CompilationErrorContext& context, std::uint8_t mainSlot, std::uint8_t nextSlot)
		{
			if (context.IsOutputExited(mainSlot) && context.IsOutputConnected(nextSlot))
				context.ReportCompileWarning(CompileWarning::UnreachableNode,
					sys::format(u"Unreachable code after '{}'-block at slot '{}': The nodes main-block always exits the current frame before ending.",
						context.GetCommandName(), static_cast<int>(nextSlot)));
		}

		bool isInsideLoop(const RuntimeCommand& node, sys::ArrayView<const RuntimeCommand, std::uint32_t> commands)
		{
			const std::uint32_t count = commands.Size();
			const RuntimeCommand* const first = commands.Data();
			const auto indexOf = [&](const RuntimeCommand* command) -> std::uint32_t
				{
					const std::less<const RuntimeCommand*> before;
					if (!command || before(command, first) || !before(command, first + count))
						return count;
					return static_cast<std::uint32_t>(command - first);
				};
			const std::uint32_t target = indexOf(&node);
			// Without the graph around it nothing can be said against the node.
			if (target == count)
				return true;

			// Paths start at the commands no execution output leads to.
			std::vector<bool> reached(count, false);
			for (const RuntimeCommand& command : commands)
				for (const RuntimeInputTarget& output : command.GetOutputTargets())
					if (const std::uint32_t index = indexOf(output.command); index < count)
						reached[index] = true;

			// Bit 0: visited outside every loop body, bit 1: visited inside one.
			std::vector<std::uint8_t> visited(count, 0);
			std::vector<std::pair<std::uint32_t, bool>> pending;
			for (std::uint32_t index = 0; index < count; ++index)
				if (!reached[index])
					pending.emplace_back(index, false);
			while (!pending.empty())
			{
				const auto [index, inLoop] = pending.back();
				pending.pop_back();
				const std::uint8_t bit = inLoop ? 2 : 1;
				if (visited[index] & bit)
					continue;
				visited[index] |= bit;
				if (index == target && !inLoop)
					return false;
				const RuntimeCommand& command = commands[index];
				const bool loop = command.GetEntry() && command.GetScopedType() == LOOP_SCOPED_TYPE;
				const sys::ArrayView<const RuntimeInputTarget, std::uint8_t> outputs = command.GetOutputTargets();
				for (std::uint8_t slot = 0; slot < outputs.Size(); ++slot)
					if (const std::uint32_t next = indexOf(outputs[slot].command); next < count)
						pending.emplace_back(next, inLoop || (loop && command.IsScopedOutputSlot(slot)));
			}
			return true;
		}

		void registerBreakIntrinsic()
		{
			registerIntrinsicBind<NoOutputSlot(), BreakCallback>(&compileBreak, LOOP_BUILTIN, u"Break");
		}

		void registerConditionalLoopIntrinsics()
		{
			registerIntrinsicBind<OutputSlot(bool), ConditionalLoopCallback>(&compileWhileLoop, LOOP_BUILTIN, u"[Body, Finished] WhileLoop(condition)")
				->RegisterErrorCheckHandler(&checkWhileLoop);
			registerIntrinsicBind<OutputSlot(bool), LoopCallback>(&compileDoWhileLoop, LOOP_BUILTIN, u"[Body, Finished] DoWhileLoop(condition)")
				->RegisterErrorCheckHandler(&checkDoWhileLoop);
		}

		void registerCountedLoopIntrinsics()
		{
			registerIntrinsicBind<OutputWithReturn<std::int32_t>(std::int32_t, std::int32_t), ForLoopCallback>(&compileForLoop, LOOP_BUILTIN,
				u"[Body, Finished] Index ForLoop<,Break>(First index, Last index)")
				->RegisterErrorCheckHandler(&checkCountedLoop);
			registerIntrinsicBind<OutputWithReturn<std::int32_t>(std::int32_t, std::int32_t), ParallelForLoopCallback>(&compileParallelForLoop, LOOP_BUILTIN,
				u"[Body, Finished] Index ParallelForLoop<,Break>(First index, Last index)")
				->RegisterErrorCheckHandler(&checkCountedLoop);
		}
	}
}
