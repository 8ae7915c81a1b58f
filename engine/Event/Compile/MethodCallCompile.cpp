// What the method node types compile to: calls of a script method on the
// current object, on another object, of the base implementation and of the
// overridden method, the method's entry (its arguments and locals) and exit
// (its results), and the specialisations a call of a method with used data
// asks for.

#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationUnitState.h"
#include "engine/Event/Compile/MethodSpecialisations.h"
#include "engine/Event/Compile/PrecompilationContext.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "engine/Event/Nodes/MethodNodes.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "engine/Event/Runtime/RuntimeVariable.h"

#include <optional>
#include <type_traits>
#include <vector>

namespace vl::event
{
	namespace
	{
		struct MethodCallTarget
		{
			const RuntimeMethod* method = nullptr;
			bool isVirtual = false;
		};

		// One return of the called method and, when it does not live on the script stack, where it is received.
		struct MethodReturnTarget
		{
			core::TypeId type;
			std::optional<TargetLocation> location;
		};
		using MethodReturnTargets = std::vector<MethodReturnTarget>;

		struct ReturnSlot
		{
			core::TypeId type;
			std::uint8_t index = 0;
			std::int32_t offset = 0;
		};

		bool isVirtualKind(const RuntimeMethod& method) noexcept
		{
			const std::uint8_t type = method.GetMethodType();
			return type == static_cast<std::uint8_t>(MethodType::Virtual) || type == static_cast<std::uint8_t>(MethodType::PureVirtual);
		}

		// The linked method keeps no final flag; the model method of its class tells it.
		bool isFinalImplementation(const RuntimeMethod& method) noexcept
		{
			const RuntimeInstance* owner = method.GetOwner();
			const Instance* model = owner ? owner->GetInstance() : nullptr;
			const Method* found = model ? model->GetMethodSafe(method.GetObjectName()) : nullptr;
			return found && found->IsFinal();
		}

		bool isFinalClass(const RuntimeInstance& instance) noexcept { return instance.GetInstance() && instance.IsFinal(); }

		// A virtual call only when the class the call acts on may still hold an override.
		MethodCallTarget chooseCallTarget(const RuntimeMethod& method, const RuntimeInstance* known, bool forceDirect)
		{
			if (!known || forceDirect || !isVirtualKind(method))
				return {&method, false};
			const RuntimeMethod* implementation = known->TryGetMethod(method.GetObjectName());
			if (!implementation)
				return {&method, true};
			if (isFinalImplementation(*implementation) || isFinalClass(*known))
				return {implementation, false};
			return {&method, true};
		}

		// The returns' frame offsets: S plus the stack sizes of returns 0 to i.
		std::vector<ReturnSlot> enumerateReturnSlots(const RuntimeMethod& method, std::int32_t start)
		{
			std::vector<ReturnSlot> slots;
			std::int32_t offset = start;
			const auto returns = method.GetReturns();
			for (std::uint8_t index = 0; index < returns.Size(); ++index)
			{
				offset += static_cast<std::int32_t>(impl::getSizeOnStack(returns[index]));
				slots.push_back({returns[index], index, offset});
			}
			return slots;
		}

		// Seen from a frame set just above the returns and the object.
		std::int32_t returnSlotsAfterObject(const RuntimeMethod& method) noexcept
		{
			return -static_cast<std::int32_t>(method.GetReturnSize() + (method.IsStatic() ? 0 : 8));
		}

		// Seen from inside the called method: below its frame words and arguments.
		std::int32_t returnSlotsInsideMethod(const RuntimeMethod& method) noexcept
		{
			return returnSlotsAfterObject(method) - 16 - static_cast<std::int32_t>(method.GetArgumentSize());
		}

		// Seen from a frame set on the stack a returning call leaves: above
		// the saved frame base, the object and the arguments.
		std::int32_t returnSlotsBehindCall(const RuntimeMethod& method) noexcept
		{
			return -static_cast<std::int32_t>(method.GetReturnSize() + 8 + (method.IsStatic() ? 0 : 8) + method.GetArgumentSize());
		}

		LocalLocation frameSlot(std::int32_t offset) { return LocalLocation(offset, 0, LocalLocation::FIXED); }

		// Reserves the return area: small returns as a zero word, returns that
		// cannot live on the stack as a reference to their target.
		void reserveReturns(BytecodeGenerator& generator, const MethodReturnTargets& targets)
		{
			std::uint32_t pending = 0;
			const auto flush = [&]
			{
				if (pending != 0)
					generator.WriteAddSpace(pending);
				pending = 0;
			};
			for (const MethodReturnTarget& target : targets)
			{
				if (!impl::canStoreOnStack(target.type))
				{
					flush();
					generator.WriteLoadAsRef(*target.location);
				}
				else if (target.type.SizeOf() >= 4)
					pending += impl::getSizeOnStack(target.type);
				else
				{
					flush();
					generator.WritePushIntConst(0);
				}
			}
			flush();
		}

		MethodReturnTargets makeReturnTargets(CompilationCallContext& call, const RuntimeMethod& method)
		{
			MethodReturnTargets targets;
			if (method.GetReturnSize() == 0)
				return targets;
			const auto returns = method.GetReturns();
			for (std::uint8_t index = 0; index < returns.Size(); ++index)
			{
				MethodReturnTarget target{returns[index], std::nullopt};
				const std::optional<ReturnTarget> made = call.MakeReturnTarget(index, !impl::canStoreOnStack(returns[index]));
				if (made && !impl::canStoreOnStack(returns[index]))
					target.location = made->location;
				targets.push_back(target);
			}
			return targets;
		}

		// Returns that cannot travel on the stack always get a local, promoted or not.
		MethodReturnTargets makeReturnTargets(CompilationConstCallContext& call, const RuntimeMethod& method)
		{
			MethodReturnTargets targets;
			if (method.GetReturnSize() == 0)
				return targets;
			const bool promoted = call.IsPromoted();
			const auto returns = method.GetReturns();
			for (std::uint8_t index = 0; index < returns.Size(); ++index)
			{
				MethodReturnTarget target{returns[index], std::nullopt};
				const bool onStack = impl::canStoreOnStack(returns[index]);
				if (promoted && call.IsReturnUsed(index))
					target.location = TargetLocation(call.QueryReturnLocalLocation(index));
				else if (!onStack || promoted)
				{
					if (!onStack)
						target.location = TargetLocation(call.MakeLocalVariableReturnTarget(index, true));
				}
				targets.push_back(target);
			}
			return targets;
		}

		// The call's own data and the used data the called method is compiled for.
		struct MethodCallOptions
		{
			const MethodCallData* methodData = nullptr;
			const BaseCommandData* usedData = nullptr;
		};

		MethodCallOptions readCallOptions(const BaseCompilationContext& context, const RuntimeMethod& method)
		{
			MethodCallOptions options;
			const BaseCommandData* raw = context.GetRawCommandData();
			if (!raw)
				return options;
			if (method.HasUsedData() && raw->GetDynamicType() == FusedMethodCallData::FUSED_METHOD_TYPE)
			{
				const auto& fused = static_cast<const FusedMethodCallData&>(*raw);
				options.methodData = &fused.GetMethodData();
				options.usedData = &context.GetOverriddenCommandData(fused.GetUsedData());
			}
			else if (raw->GetDynamicType() == MethodCallData::GetStaticType())
				options.methodData = static_cast<const MethodCallData*>(raw);
			return options;
		}

		template <class CallContext>
		void writeCallSequence(CallContext& call, const MethodCallTarget& target, bool thisPushed, bool skipReturnHandling)
		{
			BytecodeGenerator& generator = call.Generator();
			const RuntimeMethod& method = *target.method;
			const MethodCallOptions options = readCallOptions(call.GetBaseContext(), method);

			sys::Pointer<Label> resume;
			std::optional<BaseCompilationCallContext::CustomExceptionHandlerBlock> guard;
			if (options.methodData && options.methodData->m_exceptionGuarded)
			{
				// A failed call continues after it with every return at its
				// default value. The handler code runs in a frame of its own
				// once the called method's frame is gone, with the call's
				// returns, arguments and object on the stack as a return
				// leaves them; it resumes the caller at the label behind the
				// call. Nothing of the caller is released: it goes on.
				guard.emplace(call.PushCustomExceptionHandler(
					[&call, &resume, &method](ExceptionHandlingEntry&)
					{
						BytecodeGenerator& handlerCode = call.Generator();
						if (!resume)
						{
							resume = handlerCode.AddFutureLabel(false);
							resume->keep = 1;
						}
						handlerCode.WriteSetFrame();
						for (const ReturnSlot& slot : enumerateReturnSlots(method, returnSlotsBehindCall(method)))
						{
							const TargetLocation location(frameSlot(slot.offset));
							const BytecodeTypeGenerator type = call.TypeGenerator(slot.type);
							if (type.CheckCanStoreOnStack())
							{
								type.WritePushDefaultValueConstant();
								type.WriteStoreValue(location, false);
							}
							else
							{
								handlerCode.WriteLoadDword(location);
								type.WritePushDefaultValueConstant();
								type.WriteCopyValue(true);
							}
						}
						handlerCode.WriteRestoreFrame();
						handlerCode.WriteStackUnwind(resume.Get(), false, false);
					},
					true));
			}

			if (target.isVirtual)
				generator.WriteCallVirtual(method.GetVirtualSlot(), method.CanYield());
			else
				generator.WriteCall(method.GetCallAddress(options.usedData).GetAddress(), CallType::Script);

			generator.PlaceLabelIf(std::move(resume));
			guard.reset();

			if (!method.IsStatic())
			{
				if (thisPushed)
					generator.WritePop(8);
				else
					generator.WriteStoreThis();
			}
			if (method.GetArgumentSize() != 0)
				generator.WritePop(static_cast<std::uint8_t>(method.GetArgumentSize()));

			if constexpr (std::is_same_v<CallContext, CompilationCallContext>)
			{
				if (!skipReturnHandling)
				{
					call.StoreReturn();
					call.ReleaseLocals();
					call.HandleReturnCheckedCall({}, {});
				}
			}
			else if (call.IsPromoted())
			{
				// Unused references to targets that the value does not need: the target now holds it.
				const auto returns = method.GetReturns();
				for (std::uint8_t index = returns.Size(); index-- > 0;)
				{
					if (call.IsReturnUsed(index) || impl::canStoreOnStack(returns[index]))
						break;
					call.MarkLocalInitialized(call.QueryReturnLocalLocation(index));
					generator.WritePop(8);
				}
			}
		}

		template <class CallContext>
		void writeSelfCall(CallContext& call, const RuntimeMethod& method, bool forceDirect)
		{
			const MethodReturnTargets targets = makeReturnTargets(call, method);
			reserveReturns(call.Generator(), targets);
			call.AccessAttributes();
			call.Generator().WriteLoadThis();
			const MethodCallTarget target = chooseCallTarget(method, &call.GetBaseContext().GetCurrentInstance(), forceDirect);
			writeCallSequence(call, target, true, false);
		}

		// A constant call of its own, so that the producers the node reads are evaluated inside it.
		template <class Write>
		void compileMethodCall(CompilationContext& context, bool constant, Write&& write)
		{
			if (constant)
			{
				CallRecord record = context.BeginCall();
				CompilationContext body(context, record);
				CompilationConstCallContext call(body);
				write(call);
				body.ReleaseLocalList(record.vReleaseList, true);
			}
			else
			{
				CompilationCallContext call(context, context.BeginCall());
				write(call);
			}
		}

		const RuntimeMethod* baseImplementation(const RuntimeInstance* owner, const RuntimeMethod* method) noexcept
		{
			const RuntimeInstance* base = owner ? owner->GetBase() : nullptr;
			return base && method ? base->TryGetMethod(method->GetObjectName()) : nullptr;
		}

		void writeNullObjectReturns(CompilationCallContext& call, const RuntimeMethod& method)
		{
			BytecodeGenerator& generator = call.Generator();
			generator.WriteSetFrame();
			for (const ReturnSlot& slot : enumerateReturnSlots(method, returnSlotsAfterObject(method)))
			{
				const BytecodeTypeGenerator type = call.TypeGenerator(slot.type);
				const LocalLocation location = frameSlot(slot.offset);
				if (type.CheckCanStoreOnStack())
					type.WriteInitData(TargetVariableLocation(location));
				else
				{
					generator.WriteLoadDword(TargetLocation(location));
					type.WritePushDefaultValueConstant();
					type.WriteCopyValue(true);
				}
			}
			generator.WriteRestoreFrame();
		}

		template <class CallContext>
		void writeObjectCall(CallContext& call, const RuntimeMethod& method, const RuntimeInstance& owner)
		{
			const RuntimeInstance* known = &owner;
			if (!method.IsStatic())
				if (const RuntimeInstance* held = call._GetContext().GetAttributeObjectInstance(0))
					known = held;
			const MethodCallTarget target = chooseCallTarget(method, known, false);
			const MethodReturnTargets targets = makeReturnTargets(call, method);
			reserveReturns(call.Generator(), targets);

			if (method.IsStatic())
			{
				call.AccessAttributes();
				writeCallSequence(call, target, false, false);
				return;
			}
			if constexpr (std::is_same_v<CallContext, CompilationCallContext>)
			{
				if (call.IsNullCheckedCall())
				{
					if (call.IsAttributeSelf(0))
						call.MarkNullCheckedCallHandled();
					else
					{
						call.AccessInstanceObjectAttribute(0);
						call.GenerateNullCheckedCall(
							[&]
							{
								call.PreparePtrCallAttributes(method.GetArgumentSize());
								writeCallSequence(call, target, false, true);
							},
							[&] { writeNullObjectReturns(call, method); });
						call.StoreReturn();
						call.ReleaseLocals();
						call.HandleReturnCheckedCall({}, {});
						return;
					}
				}
			}
			const bool thisPushed = call.AccessAttributesForCall(method.GetReturnSize() != 0, method.GetArgumentSize());
			writeCallSequence(call, target, thisPushed, false);
		}

		bool callCanYield(const RuntimeMethod* runtime, const Method& method, YieldStateContext context) noexcept
		{
			return context.flag != 0 && runtime ? runtime->CanYield() : method.CanYield();
		}
	}

	// Call nodes.

	void MethodCallEntry::OnCompile(CompilationContext& context) const
	{
		const RuntimeMethod& method = *GetRuntime();
		const bool constant = !context.IsPinnedCall() && IsCallConst();
		if (!IsIntercom())
			compileMethodCall(context, constant, [&](auto& call) { writeSelfCall(call, method, false); });
		else
			compileMethodCall(context, constant, [&](auto& call) { writeObjectCall(call, method, *GetRuntimeInstance()); });
	}

	void MethodBaseEntry::OnCompile(CompilationContext& context) const
	{
		const RuntimeMethod& method = *baseImplementation(GetRuntimeInstance(), GetRuntime());
		const Method* model = GetObject().QueryBaseMethod();
		const bool constant = !context.IsPinnedCall() && model && model->CanCallConst();
		compileMethodCall(context, constant, [&](auto& call) { writeSelfCall(call, method, true); });
	}

	void MethodSuperEntry::OnCompile(CompilationContext& context) const
	{
		const RuntimeMethod& method = *baseImplementation(GetRuntimeInstance(), GetRuntime());
		const bool constant = !context.IsPinnedCall() && method.IsConst();
		compileMethodCall(context, constant, [&](auto& call) { writeSelfCall(call, method, true); });
	}

	// A call of a method with used data needs the method compiled for that data value.
	void MethodCallEntry::OnPrecompile(PrecompilationContext& context) const
	{
		const RuntimeMethod* method = GetRuntime();
		MethodSpecialisationSet* specialisations = context.GetSpecialisations();
		if (!method || !method->HasUsedData() || !specialisations)
			return;
		const MethodCallOptions options = readCallOptions(context, *method);
		if (options.usedData && !method->HasCallAddress(options.usedData->Hash()))
			specialisations->Request(*GetRuntimeInstance(), *method, *options.usedData);
	}

	// Blocking data of the called method decides whether the call waits for it.
	bool MethodCallEntry::QueryCanYieldDynamic(YieldStateContext context) const
	{
		if (!callCanYield(GetRuntime(), GetObject(), context))
			return false;
		const auto* data = static_cast<const BaseCommandData*>(context.data);
		if (!data || data->GetDynamicType() != FusedMethodCallData::FUSED_METHOD_TYPE)
			return true;
		const BaseCommandData& used = static_cast<const FusedMethodCallData&>(*data).GetUsedData();
		if (used.GetDynamicType() == BlockingCommandData::GetStaticType())
			return static_cast<const BlockingCommandData&>(used).m_isBlocking;
		if (used.GetDynamicType() == BlockingOverwriteCommandData::GetStaticType())
			return static_cast<const BlockingOverwriteCommandData&>(used).m_isBlocking;
		return true;
	}

	bool MethodSuperEntry::QueryCanYieldDynamic(YieldStateContext context) const
	{
		const RuntimeMethod* base = baseImplementation(GetRuntimeInstance(), GetRuntime());
		const Method* model = GetObject().QueryBaseMethod();
		return model && callCanYield(base, *model, context);
	}

	// Entry and exit.

	// The prologue: every local of the method gets its slot, holding its declared value.
	void MethodInEntry::OnCompileEntry(CompilationContext& context) const
	{
		const RuntimeMethod& method = *GetRuntime();
		if (method.IsConst() || context.IsFinalizer())
			return;
		CompilationUnitState& state = context.GetUnitState();
		const auto locals = method.GetLocals();
		for (std::uint8_t index = 0; index < locals.Size(); ++index)
		{
			const core::ConstVariableView value = locals[index].GetVariable();
			const LocalVariableType type(value.GetTypeId());
			LocalLocation location;
			if (value.IsDefault())
				location = context.AllocateLocal(type, CompilationContext::LIFETIME_NONE, true);
			else
			{
				location = context.AllocateLocal(type, CompilationContext::LIFETIME_NONE, false);
				context.TypeGenerator(value.GetTypeId()).WriteInitDataValue(TargetVariableLocation(location), value);
				context.MarkInitialized(location);
			}
			state.SetMethodLocalLocation(index, location);
		}
	}

	void MethodInEntry::OnCompile(CompilationContext& context) const
	{
		const RuntimeMethod& method = *GetRuntime();
		context.DeclareEntryArguments(method.GetArgumentSize(), method.IsStatic() ? 16 : 24, true);
		if (!method.IsConst())
			context.CallEntryOutput();
	}

	void MethodOutEntry::OnPrecompile(PrecompilationContext& context) const
	{
		if (context.IsFinalizer())
			context.ReportError(CompileError::InvalidPlacement, u"MethodOut cannot be used from finalizer. Use 'Return' instead.");
	}

	namespace
	{
		template <class CallContext>
		void writeMethodResults(CallContext& call, const RuntimeMethod& method)
		{
			BytecodeGenerator& generator = call.Generator();
			for (const ReturnSlot& slot : enumerateReturnSlots(method, returnSlotsInsideMethod(method)))
			{
				call.AccessAttribute(slot.index);
				const BytecodeTypeGenerator type = call.TypeGenerator(slot.type);
				const TargetLocation location(frameSlot(slot.offset));
				if (type.CheckCanStoreOnStack())
					type.WriteStoreValue(location, true);
				else
				{
					generator.WriteLoadDword(location);
					generator.WriteSwapDword();
					type.WriteCopyValue(true);
				}
			}
		}
	}

	// Writes the results into the caller's return area and leaves the method.
	void MethodOutEntry::OnCompile(CompilationContext& context) const
	{
		const RuntimeMethod& method = *GetRuntime();
		if (method.IsConst())
		{
			CallRecord record = context.BeginCall();
			CompilationContext body(context, record);
			CompilationConstCallContext call(body);
			writeMethodResults(call, method);
			body.ReleaseLocalList(record.vReleaseList, true);
		}
		else
		{
			CompilationCallContext call(context, context.BeginCall());
			writeMethodResults(call, method);
			call.ReleaseLocals();
		}
		context.ExitFrame();
	}
}
