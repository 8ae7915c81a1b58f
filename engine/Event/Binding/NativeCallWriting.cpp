#include "engine/Event/Binding/NativeCallWriting.h"

#include "engine/Event/Binding/FunctorArguments.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/RegistryEntry.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

namespace vl::event::impl
{
	namespace
	{
		// The engine's object references are the object pointers themselves.
		void passObjectPointer(const ExecutionState&) noexcept {}

		void markLocationsInitialized(BaseCompilationCallContext& context, sys::ArrayView<const LocalLocation, std::uint8_t> locations)
		{
			for (const LocalLocation& location : locations)
				context.MarkLocalInitialized(location);
		}

		sys::ArrayView<const LocalLocation, std::uint8_t> viewOf(const std::vector<LocalLocation>& locations) noexcept
		{
			return {locations.data(), static_cast<std::uint8_t>(locations.size())};
		}
	}

	void BytecodeBindEntryBase::RegisterCall(bool nullChecked, bool promoted, FunctorCDataIdentity<> identity) noexcept
	{
		m_calls[nullChecked][promoted] = identity;
	}

	void BytecodeBindEntryBase::RegisterReturnDefaults(sys::WStringView nodeName, bool stack, NativeCallFunction function)
	{
		std::string name = sys::format(stack ? "{}_return_defaults_stack" : "{}_return_defaults", sys::toUtf8(nodeName));
		(stack ? m_returnDefaultsStack : m_returnDefaults) = SymbolRegistry::RegisterNativeCall(std::move(name), function);
	}

	void BytecodeBindEntryBase::ExecuteCompile(CompilationContext& context, bool isConst, const CompileParams& params) const
	{
		if (isConst && !context.IsPinnedCall())
			CompileConst(context, params);
		else
			CompileCall(context, params);
	}

	void BytecodeBindEntryBase::CompileConst(CompilationContext& context, const CompileParams& params) const
	{
		CompilationConstCallContext call(context);
		const bool contextPromoted = call.IsPromoted();
		// Values that cannot travel on the stack are written into targets even here.
		const bool promoted = params.hasReturns && (contextPromoted || !params.returnsOnStack);
		std::vector<LocalLocation> locations;
		if (promoted)
			preparePromotedReturnsConst(call, locations);

		WriteArgumentsAndCall(call, params, promoted, viewOf(locations));

		// Then the stack form of each return, first return deepest: the value
		// itself where it travels on the stack (a group may mix both; a
		// counted object is read from its target, which keeps the count),
		// else the target's address.
		if (promoted && !contextPromoted)
			for (std::uint8_t slot = 0; slot < locations.size(); ++slot)
			{
				const TargetLocation target(locations[locations.size() - 1 - slot]);
				const core::TypeId type = call.GetReturnDeclaration(slot).type;
				if (canStoreOnStack(type, true))
					call.TypeGenerator(type).WriteLoadValue(target);
				else
					call.Generator().WriteLoadAsRef(target);
			}
	}

	void BytecodeBindEntryBase::CompileCall(CompilationContext& context, const CompileParams& params) const
	{
		CompilationCallContext call(context, context.BeginCall());
		const bool promoted = params.hasReturns;
		std::vector<LocalLocation> locations;
		if (promoted)
			preparePromotedReturns(call, locations);

		WriteArgumentsAndCall(call, params, promoted, viewOf(locations));
		call.HandleReturnCheckedCall({}, {});
	}

	void BytecodeBindEntryBase::WriteArgumentsAndCall(BaseCompilationCallContext& call, const CompileParams& params, bool promoted,
		sys::ArrayView<const LocalLocation, std::uint8_t> locations) const
	{
		if (params.writeNullCheck && call.IsNullCheckedCall())
		{
			const bool checked = params.writeNullCheck(call);
			call.GenerateNullCheckedCall(
				[&]
				{
					params.writeArgumentsAfterCheck(call, checked);
					WriteBaseCall(call, true, promoted, locations);
				},
				params.hasReturns ? sys::FunctionRef<void()>([&] { WriteDefaultReturns(call, promoted); }) : sys::FunctionRef<void()>());
		}
		else
		{
			params.writeArguments(call);
			WriteBaseCall(call, false, promoted, locations);
		}
	}

	void BytecodeBindEntryBase::WriteBaseCall(BaseCompilationCallContext& context, bool nullChecked, bool promoted,
		sys::ArrayView<const LocalLocation, std::uint8_t> locations) const
	{
		const FunctorCDataIdentity<>& identity = m_calls[nullChecked][promoted];
		writeCallFunctor(context.Generator(), identity.Create(), identity.GetName());
		markLocationsInitialized(context, locations);
	}

	void BytecodeBindEntryBase::WriteDefaultReturns(BaseCompilationCallContext& context, bool promoted) const
	{
		context.Generator().WriteCallNative(promoted ? m_returnDefaults : m_returnDefaultsStack);
	}

	void preparePromotedReturnsConst(CompilationConstCallContext& context, std::vector<LocalLocation>& locations)
	{
		const std::uint8_t count = context.GetNumReturns(true);
		locations.reserve(count);
		for (std::uint8_t slot = count; slot-- > 0;)
		{
			// A used return has its slot local in the consumer's call only when the consumer takes it in targets.
			LocalLocation target = context.IsReturnUsed(slot) ? context.QueryReturnLocalLocation(slot) : LocalLocation();
			if (!target)
				target = context.MakeLocalVariableReturnTarget(slot, true);
			locations.push_back(target);
			context.Generator().WriteLoadAsRef(TargetLocation(target));
		}
	}

	void preparePromotedReturns(CompilationCallContext& context, std::vector<LocalLocation>& locations)
	{
		const std::uint8_t count = context.GetNumReturns(true);
		locations.reserve(count);
		for (std::uint8_t slot = count; slot-- > 0;)
		{
			const std::optional<ReturnTarget> target = context.MakeReturnTarget(slot, true);
			// The wrapper constructs the value: a value the target still holds goes first.
			if (target->init == 0)
			{
				const BytecodeTypeGenerator type = context.TypeGenerator(context.GetLocalReturnType(slot).type);
				if (type.CheckRequiresDestruction())
				{
					if (const LocalLocation* local = target->location.TryGetLocal())
						type.WriteDestroyData(*local);
					else
						type.WriteDestroyData(target->location.GetThis());
				}
			}
			if (const LocalLocation* local = target->location.TryGetLocal())
				locations.push_back(*local);
			context.Generator().WriteLoadAsRef(target->location);
		}
	}

	void writeCallNative(BytecodeGenerator& generator, sys::StringView name) { generator.WriteCallNative(name); }

	void writeCallNativeMember(BaseCompilationCallContext& context, sys::StringView name) { context.Generator().WriteCallNative(name); }

	void writeLoadContext(BaseCompilationCallContext& context) { context.WriteLoadContext(); }

	void writeLoadDt(BaseCompilationCallContext& context) { context.Generator().WriteLoadDt(); }

	void writePushLastOutputSlot(BaseCompilationCallContext& context)
	{
		const std::uint8_t outputs = context.GetCommand().GetNumOutputTargets();
		context.Generator().WritePushByteConst(static_cast<std::uint8_t>(outputs - 1));
	}

	void compileAccessAttributeImpl(BaseCompilationCallContext& context, std::uint8_t index) { context.AccessAttribute(index); }

	AttributeStorageType WildcardReturnStorageComposite::QueryDynamicReturnStorageType(const AttributeStorageContext& context)
	{
		if (context.command && context.command->IsWildcardReference())
			return AttributeStorageType::Reference;
		core::TypeId type = context.command ? context.command->GetWildcardType() : core::TypeId();
		if (!type.IsValid() && context.returned)
			type = context.returned->GetTypeId();
		if (type.IsArray())
			return AttributeStorageType::Reference;
		switch (type.GetType())
		{
		case core::VariableType::Bool:
		case core::VariableType::Float:
		case core::VariableType::Int:
		case core::VariableType::Byte:
		case core::VariableType::Object:
		case core::VariableType::Enum:
			return AttributeStorageType::Value;
		case core::VariableType::Struct:
			return getReturnStorageType(type);
		default:
			return AttributeStorageType::Reference;
		}
	}

	void constructObjectResult(void* target, void* object, std::uint8_t objectType) noexcept
	{
		void** slot = static_cast<void**>(target);
		if (const ObjectBytecodeRegistry::StoreOperation initCopy = ObjectBytecodeRegistry::GetEntry(objectType).m_initCopy)
			initCopy(slot, object);
		else
			*slot = object;
	}

	sys::WStringView getInstanceName(core::TypeId type)
	{
		if (type.GetType() == core::VariableType::Struct)
			return getTypeReferenceName(StructTypeReference{type.GetId()});
		if (type.GetType() == core::VariableType::Object)
			return getTypeReferenceName(ObjectTypeReference{type.GetId()});
		return {};
	}

	std::string makeBindCallName(sys::WStringView nodeName, bool nullChecked, bool promoted)
	{
		return sys::format("{}_wrapper{}{}", sys::toUtf8(nodeName), promoted ? "_promoted" : "", nullChecked ? "_nullchecked" : "");
	}

	sys::StringView registerNullCheckNative(core::TypeId type)
	{
		const sys::StringView name =
			SymbolRegistry::RegisterOrAccessNativeCall(sys::format("AccessNullCheckedAttribute_{}", sys::toUtf8(type.ToString())), &passObjectPointer);
		SymbolRegistry::SetNativeCallStackEffect(name, 8, 8);
		return name;
	}

	std::optional<core::ConstVariableView> queryConstexprAttribute(const ConstexprEvaluationContext& context, std::uint8_t slot)
	{
		return context.QueryAttributeValue(slot, true);
	}

	void returnConstexprValue(ConstexprEvaluationContext& context, const core::Variable& value) { context.ReturnVariable(value); }

	void returnConstexprValues(ConstexprEvaluationContext& context, sys::Vector<core::Variable, std::uint8_t>&& values)
	{
		context.ReturnValues(std::move(values));
	}

	void throwNoGameSystem() { throw VLRuntimeError("A bound call found no running game for its game system."); }

	void throwNullBoundObject() { throw VLRuntimeError("A bound call was made on a null object."); }
}
