#include "engine/Event/Nodes/ArrayNodeEntries.h"

#include "engine/Core/ArrayView.h"
#include "engine/Event/BindDeclaration.h"
#include "engine/Event/Binding/CompilerMessageSink.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/UnitRecord.h"
#include "engine/Event/Jit/IntrinsicChecks.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ArrayBytecodeGenerator.h"
#include "engine/Event/Nodes/ArrayConstexpr.h"
#include "engine/Event/Nodes/ArrayFunctors.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "engine/Event/Nodes/ArrayLoopNodes.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;
		using ArrayFunctions = BaseArrayInstrinsicLibrary::Functions;
		using ArrayFunctionSlot = sys::StringView ArrayFunctions::*;

		// The routines of the node's element type; without them the node
		// gets a compile error and its writer writes nothing.
		const ArrayFunctions* arrayNodeFunctions(CompilationContext& context, TypeId elementType)
		{
			if (const ArrayFunctions* functions = BaseArrayInstrinsicLibrary::GetFunctions(elementType.AsSingle()))
				return functions;
			impl::reportCommandMessage(context.GetUnitRecord().messages, CompileError::InvalidWildcardTypeForNode, &context.GetCommand(),
				sys::fromUtf8(sys::format("No array operations are registered for element type '{}'.", sys::toUtf8(elementType.AsSingle().ToString()))));
			return nullptr;
		}

		const ArrayFunctions* arrayNodeFunctions(CompilationCallContext& call) { return arrayNodeFunctions(call._GetContext(), call.GetWildcardType()); }
		const ArrayFunctions* arrayNodeFunctions(IntrinsicConstContext& context)
		{
			return arrayNodeFunctions(context.callBase._GetContext(), context.base.GetWildcardType());
		}

		template <class Params>
		void writeArrayFunctorCall(BytecodeGenerator& generator, sys::StringView name, Params params)
		{
			const auto* symbol = dynamic_cast<const ArrayFunctorSymbol<Params>*>(SymbolRegistry::GetFunctor(name).entry.Get());
			if (!symbol)
				throw std::logic_error("The functor '" + name.ToString() + "' is no array functor of its kind.");
			generator.WriteCallFunctor(symbol->Create(std::move(params)), name);
		}

		// Command nodes: the call unless it was evaluated, then output 0.
		template <class Body>
		void writeArrayCommand(CompilationCallContext& call, const Body& body)
		{
			if (!call.SkipCallDueToConstexpr())
			{
				body();
				call.ReleaseLocals();
			}
			call.CallOutputSlot(0);
		}

		template <ArrayFunctionSlot Slot, bool AllAttributes>
		void writeNativeCommand(const ArrayNodeEntry&, CompilationCallContext& call)
		{
			writeArrayCommand(call, [&] {
				if (const ArrayFunctions* functions = arrayNodeFunctions(call))
				{
					if constexpr (AllAttributes)
						call.AccessAttributes();
					else
						call.AccessAttribute(0);
					call.Generator().WriteCallNative(functions->*Slot);
				}
			});
		}

		// AppendArrayElementUnique, PopArrayElement, RemoveArrayIndex: the
		// target first (an indirect one puts its object below the inputs),
		// none when the result is not read.
		template <ArrayFunctionSlot Slot>
		void writeResultCommand(const ArrayNodeEntry&, CompilationCallContext& call)
		{
			writeArrayCommand(call, [&] {
				if (const ArrayFunctions* functions = arrayNodeFunctions(call))
				{
					const std::optional<ReturnTarget> target = call.MakeReturnTarget(0, false);
					call.AccessAttributes();
					writeArrayFunctorCall<ArrayResultParams>(call.Generator(), functions->*Slot, target);
					call.MarkTargetInitialized(target);
				}
			});
		}

		// A result known at compile time is stored as a constant array.
		void writeMakeArray(const ArrayNodeEntry&, CompilationCallContext& call)
		{
			writeArrayCommand(call, [&] {
				const ArrayFunctions* functions = arrayNodeFunctions(call);
				if (!functions)
					return;
				const std::optional<ReturnTarget> target = call.MakeReturnTarget(0, false);
				if (!target)
					return;
				if (const std::optional<core::ConstVariableView> constant = call.QueryReturnConstant(0))
				{
					const ArrayBytecodeGenerator array = call.ArrayGenerator(constant->GetTypeId());
					array.WritePushConstant(core::ConstArrayView(*constant));
					array.WriteStoreArray(target->location, target->init != 0);
				}
				else
				{
					call.AccessAttributes();
					writeArrayFunctorCall(call.Generator(), functions->makeArray, ArrayMakeParams{*target, call.GetNumAttributes()});
				}
				call.MarkTargetInitialized(target);
			});
		}

		void writeSetArrayElement(const ArrayNodeEntry&, CompilationCallContext& call)
		{
			writeArrayCommand(call, [&] {
				call.AccessAttributes();
				call.TypeGenerator(call.GetWildcardType().AsSingle()).WriteStoreArrayElement();
			});
		}

		// GetSubArray and ShuffleArray build their result in the return's frame slot.
		template <ArrayFunctionSlot Slot>
		void writeLocalResultValue(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			const ArrayFunctions* functions = arrayNodeFunctions(context);
			if (!functions)
				return;
			context.callBase.AccessAttributes();
			LocalLocation slot = context.QueryReturnLocalLocation(0);
			// Without a slot of its own the result is read where it is evaluated:
			// it is built in a slot local and its address left on the stack.
			const bool onStack = !slot;
			if (onStack)
				slot = context.MakeLocalVariableReturnTarget(0, true);
			writeArrayFunctorCall(context.callBase.Generator(), functions->*Slot, slot);
			context.callBase.MarkLocalInitialized(slot);
			if (onStack)
				context.callBase.Generator().WriteLoadAsRef(TargetLocation(slot));
		}

		// The routine pushing exactly the results in use, in the order they are read.
		void writeArrayContains(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			const ArrayFunctions* functions = arrayNodeFunctions(context);
			if (!functions)
				return;
			context.callBase.AccessAttributes();
			auto used = context.EnumUsedReturnSlots();
			const std::uint8_t count = used.Size();
			std::uint8_t first = 0;
			for (const std::uint8_t slot : used)
			{
				first = slot;
				break;
			}
			BytecodeGenerator& generator = context.callBase.Generator();
			// Without a record of the returns in use, both are left in declaration order.
			if (count >= 2 || count == 0)
				generator.WriteCallNative(first == 0 ? functions->containsFull : functions->containsFullReverse);
			else
				generator.WriteCallNative(first == 0 ? functions->containsValid : functions->containsIndex);
		}

		void writeArraySize(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			context.callBase.AccessAttribute(0);
			context.callBase.Generator().WriteLoadArraySize();
		}

		void writeArrayMaxIndex(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			context.callBase.AccessAttribute(0);
			context.callBase.Generator().WriteLoadArrayMaxIndex();
		}

		void writeIsArrayEmpty(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			BytecodeGenerator& generator = context.callBase.Generator();
			context.callBase.AccessAttribute(0);
			generator.WriteLoadArraySize();
			generator.WritePushIntConst(0);
			generator.WriteEqualsWord();
		}

		void writeRandomArrayIndex(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			BytecodeGenerator& generator = context.callBase.Generator();
			context.callBase.AccessAttribute(0);
			generator.WriteLoadArraySize();
			generator.WriteCallNative(RANDOM_ARRAY_INDEX_NAME);
		}

		template <const char* Name>
		void writeBoundsValue(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			context.callBase.AccessAttributes();
			context.callBase.Generator().WriteCallNative(Name);
		}

		sys::Generator<core::ConstVariableView> arrayElementsOf(core::ConstArrayView array)
		{
			for (std::uint32_t index = 0; index < array.Size(); ++index)
				co_yield array.GetElement(index);
		}

		// A constant array read at a constant index in range is the element's
		// constant; at any other index the index is range-checked at run time
		// and read from a table of the constant elements.
		void writeGetArrayElement(const ArrayNodeEntry& entry, IntrinsicConstContext& context)
		{
			const TypeId element = context.base.GetWildcardType().AsSingle();
			const BytecodeTypeGenerator typed = context.callBase.TypeGenerator(element);
			BytecodeGenerator& generator = context.callBase.Generator();
			if (const std::optional<ConstantAttributeState> array = context.callBase.QueryAttributeValue(0))
			{
				const core::ConstArrayView elements(array->GetValue());
				if (const std::optional<ConstantAttributeState> index = context.callBase.QueryAttributeValue(1))
				{
					const std::int32_t at = *static_cast<const std::int32_t*>(index->GetValue().GetDataPointer());
					if (at >= 0 && static_cast<std::uint32_t>(at) < elements.Size())
					{
						typed.WritePushValueConstant(elements.GetElement(static_cast<std::uint32_t>(at)));
						return;
					}
				}
				context.callBase.AccessAttribute(1);
				writeArrayFunctorCall(generator, entry.GetRangeCheckFunctor(), static_cast<std::int32_t>(elements.Size()));
				typed.WriteLoadValueTable(arrayElementsOf(elements));
				return;
			}
			context.callBase.AccessAttributes();
			typed.WriteLoadArrayElement(context.base.IsWildcardReference() && context.callBase.IsReturnStoredAsRef(0));
		}

		void writeGetArrayBack(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			const ArrayBytecodeGenerator array = context.callBase.ArrayGenerator(context.base.GetWildcardType().AsArray());
			const AttributeAsLocalState held = context.callBase.AccessAttributeAsLocal(0, false);
			array.WriteLoadLocalArray(held.location, held.isReference);
			array.WriteLoadLocalArraySize(held.location, held.isReference);
			array.generator->WritePushIntConst(1);
			array.generator->WriteSubInt();
			array.WriteLoadElement(context.base.IsWildcardReference());
		}

		// The default's code runs only when the index is outside the array: a
		// negative index too (the signed comparison alone would send it to
		// the element read, which fails).
		void writeGetArrayElementOrDefault(const ArrayNodeEntry&, IntrinsicConstContext& context)
		{
			const ArrayBytecodeGenerator array = context.callBase.ArrayGenerator(context.base.GetWildcardType().AsArray());
			BytecodeGenerator& generator = *array.generator;
			const AttributeAsLocalState held = context.callBase.AccessAttributeAsLocal(0, false);
			const AttributeAsLocalState index = context.callBase.AccessAttributeAsLocal(1, false);
			const TargetLocation indexSlot(index.location);
			generator.WriteLoadWord(indexSlot);
			array.WriteLoadLocalArraySize(held.location, held.isReference);
			generator.WriteGreaterEqualsWord();
			sys::Pointer<Label> useDefault = generator.BeginWriteJumpIf();
			generator.WriteLoadWord(indexSlot);
			generator.WritePushIntConst(0);
			generator.WriteLessWord();
			generator.WriteJumpIf(*useDefault);
			array.WriteLoadLocalArray(held.location, held.isReference);
			generator.WriteLoadWord(indexSlot);
			array.WriteLoadElement(context.base.IsWildcardReference());
			sys::Pointer<Label> end = generator.BeginWriteJump();
			generator.PlaceLabel(std::move(useDefault));
			context.callBase.AccessAttribute(2);
			generator.PlaceLabel(std::move(end));
		}

		// Raises when the index on top of the stack is outside [0, size); leaves it there.
		struct ArrayRangeCheck
		{
			std::int32_t size = 0;

			void operator()(const ExecutionState& state) const
			{
				const std::int32_t index = *reinterpret_cast<const std::int32_t*>(state.pStack->GetPosition());
				if (index < 0 || index >= size)
					throw std::out_of_range(sys::format("Index {} is out of bounds for GetArrayElement on array of size {}.", index, size));
			}
		};

		sys::Pointer<impl::IFunctorImpl> makeArrayRangeCheck(const std::int32_t& size)
		{
			return sys::Pointer<impl::IFunctorImpl>(new impl::FunctorInlineImpl<ArrayRangeCheck>(ArrayRangeCheck{size}));
		}

		// Bind types of the pins: arrays and elements of the node's wildcard type.
		const TypeId arrayWildcardType{VariableType::Empty};
		const TypeId arrayOfWildcardType = arrayWildcardType.AsArray();
		const BindTypeEntry changedArrayBind{arrayOfWildcardType, false, true, true};
		const BindTypeEntry readArrayBind{arrayOfWildcardType, false, false, true};
		const BindTypeEntry elementBind{arrayWildcardType, false, false, true};
		const BindTypeEntry repeatedElementBind{arrayWildcardType, true, false, true};
		const BindTypeEntry arrayIntBind{TypeId(VariableType::Int), false, false, true};
		const ReturnBindTypeEntry madeArrayResult{arrayOfWildcardType, true};
		const ReturnBindTypeEntry ownedArrayResult{arrayOfWildcardType, false};
		const ReturnBindTypeEntry arrayElementResult{arrayWildcardType, false};
		const ReturnBindTypeEntry arrayIntResult{TypeId(VariableType::Int), false};
		const ReturnBindTypeEntry arrayBoolResult{TypeId(VariableType::Bool), false};

		Declaration arrayDeclaration(sys::WStringView text, std::initializer_list<BindTypeEntry> types, std::initializer_list<ReturnBindTypeEntry> returns,
			bool isConst)
		{
			return impl::makeBindDeclaration(text, {}, {types.begin(), static_cast<std::uint8_t>(types.size())},
				{returns.begin(), static_cast<std::uint8_t>(returns.size())}, isConst);
		}

		// Who watches the nodes being filed while registerArrayNodes runs.
		sys::FunctionRef<void(const RegistryEntry&)> s_arrayNodeFiled;

		ArrayNodeEntry& fileArrayNode(ArrayNodeEntry* entry)
		{
			impl::fileArrayNode(sys::SharedPtr<RegistryEntry>(entry));
			return *entry;
		}

		ArrayNodeEntry& registerCommandNode(sys::WStringView text, std::initializer_list<BindTypeEntry> types,
			std::initializer_list<ReturnBindTypeEntry> returns, ArrayNodeEntry::CommandWriter writer, const ArrayNodeEntry::Setup& setup = {})
		{
			return fileArrayNode(new ArrayNodeEntry(arrayDeclaration(text, types, returns, false), writer, setup));
		}

		ArrayNodeEntry& registerValueNode(sys::WStringView text, std::initializer_list<BindTypeEntry> types,
			std::initializer_list<ReturnBindTypeEntry> returns, ArrayNodeEntry::ValueWriter writer, const ArrayNodeEntry::Setup& setup = {})
		{
			return fileArrayNode(new ArrayNodeEntry(arrayDeclaration(text, types, returns, true), writer, setup));
		}

		void registerBoundsNative(const char* name, NativeCallFunction function)
		{
			// A value and an array address in, the index out.
			SymbolRegistry::SetNativeCallStackEffect(SymbolRegistry::RegisterNativeCall(name, function), 12, 4);
		}

		template <const char* Name>
		void registerBaseArrayWrapFunction(NativeCallFunction function, ArrayNodeEntry::Evaluator evaluator)
		{
			registerBoundsNative(Name, function);
			const std::u16string text = sys::fromUtf8(sys::format("wrapped {}(value, array)", Name));
			ArrayNodeEntry::Setup setup;
			setup.evaluator = evaluator;
			registerValueNode(text, {arrayIntBind, readArrayBind}, {arrayIntResult}, &writeBoundsValue<Name>, setup);
		}

		constexpr AttributeStorageType arrayByValue = AttributeStorageType::Value;
	}

	ArrayNodeEntry::ArrayNodeEntry(Declaration declaration, CommandWriter writer, const Setup& setup)
		: RegistryEntry(TargetType::Default, std::move(declaration), NO_WATCHED_SLOT, false), m_commandWriter(writer)
	{
		Init(setup);
	}

	ArrayNodeEntry::ArrayNodeEntry(Declaration declaration, ValueWriter writer, const Setup& setup)
		: RegistryEntry(TargetType::Const, std::move(declaration), NO_WATCHED_SLOT, false), m_valueWriter(writer)
	{
		Init(setup);
	}

	void ArrayNodeEntry::Init(const Setup& setup)
	{
		m_callback = setup.callback;
		m_storage[0] = setup.storage[0];
		m_storage[1] = setup.storage[1];
		m_evaluator = setup.evaluator;
		if (m_callback == ArrayNodeCallback::Tied0 || m_callback == ArrayNodeCallback::Tied02)
			SetPolymorphicWildcardType(PolymorphicWildcardType::Reference);
		MarkAsIntrinsic();
		if (setup.evaluator)
			MarkAsConstexpr();
		if (setup.alwaysPromote)
			MarkAsAlwaysPromote();
	}

	bool ArrayNodeEntry::CanAdd(const UnitContext& unit) const { return impl::canAddIntrinsic(unit, IsConst()); }

	void ArrayNodeEntry::CheckIsValidAt(ValidityContext& context) const { impl::checkIsValidAtIntrinsic(context, IsConst()); }

	void ArrayNodeEntry::OnCompile(CompilationContext& context) const
	{
		if (m_commandWriter)
		{
			CompilationCallContext call(context, context.BeginCall());
			m_commandWriter(*this, call);
			return;
		}
		const auto write = [&](IntrinsicConstContext& intrinsic) { intrinsic.Execute([&] { m_valueWriter(*this, intrinsic); }); };
		if (context.IsPinnedCall())
		{
			CompilationCallContext call(context, context.BeginCall());
			IntrinsicConstContext intrinsic(call);
			write(intrinsic);
		}
		else
		{
			CompilationConstCallContext constCall(context);
			IntrinsicConstContext intrinsic(constCall);
			write(intrinsic);
		}
	}

	void ArrayNodeEntry::OnCheckCustomCompileErrors(CompilationErrorContext& context) const
	{
		if (m_errorCheck)
			m_errorCheck(context);
	}

	void ArrayNodeEntry::OnEvaluateConstexpr(ConstexprEvaluationContext& context) const
	{
		if (m_evaluator)
			m_evaluator(context);
	}

	AttributeStorageType ArrayNodeEntry::QueryReturnStorageType(AttributeStorageContext context) const
	{
		switch (m_callback)
		{
		case ArrayNodeCallback::MakeArray:
		case ArrayNodeCallback::GetSubArray:
			return AttributeStorageType::Value;
		case ArrayNodeCallback::Tied0:
		case ArrayNodeCallback::Tied02:
			if (context.slot != 0 || !context.command)
				return AttributeStorageType::Default;
			if (context.command->IsWildcardReference())
				return AttributeStorageType::Reference;
			return impl::getAttributeStorageType(context.command->GetWildcardType());
		case ArrayNodeCallback::None:
			break;
		}
		return context.slot < 2 ? m_storage[context.slot] : AttributeStorageType::Default;
	}

	sys::Generator<std::uint8_t> ArrayNodeEntry::QueryTiedAttributeForReturnSlot(std::uint8_t slot) const
	{
		if (slot != 0)
			co_return;
		if (m_callback == ArrayNodeCallback::Tied0 || m_callback == ArrayNodeCallback::Tied02)
			co_yield 0;
		if (m_callback == ArrayNodeCallback::Tied02)
			co_yield 2;
	}

	namespace impl
	{
		void fileArrayNode(sys::SharedPtr<RegistryEntry>&& entry)
		{
			const RegistryEntry& filed = *entry;
			Registry::Register(GLOBAL_SCOPE, std::move(entry), ARRAY_NODE_FILTER);
			if (s_arrayNodeFiled)
				s_arrayNodeFiled(filed);
		}

		void checkMakeArrayUsed(const CompilationErrorContext& context)
		{
			if (!context.IsReturnUsed(0))
				context.ReportCompileWarning(CompileWarning::UnusedNode, u"Array is unused.");
		}

		void checkArrayElementSource(const CompilationErrorContext& context)
		{
			if (const std::optional<core::ConstVariableView> array = context.QueryAttributeValue(0); array && core::ConstArrayView(*array).IsEmpty())
				context.ReportCompileError(CompileError::InvalidUseOfConst, u"Accessing element from empty array will always fail.");
		}

		void registerArrayNodes(sys::FunctionRef<void(const RegistryEntry&)> filed)
		{
			s_arrayNodeFiled = filed;
			struct FiledReset
			{
				~FiledReset() { s_arrayNodeFiled = {}; }
			} const reset;
			ArrayNodeEntry::Setup make;
			make.callback = ArrayNodeCallback::MakeArray;
			make.evaluator = &evaluateMakeArray;
			registerCommandNode(u"array MakeArray(element{})", {repeatedElementBind}, {madeArrayResult}, &writeMakeArray, make)
				.RegisterErrorCheckHandler(&checkMakeArrayUsed);
			registerCommandNode(u"ClearArray", {changedArrayBind}, {}, &writeNativeCommand<&ArrayFunctions::clearArray, false>);
			registerCommandNode(u"ResizeArray(array, size, elements)", {changedArrayBind, arrayIntBind, elementBind}, {},
				&writeNativeCommand<&ArrayFunctions::resizeArray, true>);
			registerCommandNode(u"ReserveArray(array, capacity)", {changedArrayBind, arrayIntBind}, {}, &writeNativeCommand<&ArrayFunctions::reserveArray, true>);
			registerCommandNode(u"AppendArrayElement(array, element)", {changedArrayBind, elementBind}, {},
				&writeNativeCommand<&ArrayFunctions::appendElement, true>);
			registerCommandNode(u"inserted AppendArrayElementUnique(array, element)", {changedArrayBind, elementBind}, {arrayBoolResult},
				&writeResultCommand<&ArrayFunctions::appendElementUnique>);
			registerCommandNode(u"RemoveFirstArrayElement(array, element)", {changedArrayBind, elementBind}, {},
				&writeNativeCommand<&ArrayFunctions::removeFirstElement, true>);
			ArrayNodeEntry::Setup element;
			element.storage[0] = arrayByValue;
			registerCommandNode(u"element PopArrayElement(array)", {changedArrayBind}, {arrayElementResult}, &writeResultCommand<&ArrayFunctions::popElement>, element);
			registerCommandNode(u"element RemoveArrayIndex(array, index)", {changedArrayBind, arrayIntBind}, {arrayElementResult},
				&writeResultCommand<&ArrayFunctions::removeIndex>, element);

			ArrayNodeEntry::Setup subArray;
			subArray.callback = ArrayNodeCallback::GetSubArray;
			subArray.evaluator = &evaluateGetSubArray;
			subArray.alwaysPromote = true;
			registerValueNode(u"subArray GetSubArray(array, first, last)", {readArrayBind, arrayIntBind, arrayIntBind}, {ownedArrayResult},
				&writeLocalResultValue<&ArrayFunctions::getSubArray>, subArray)
				.MarkAsExplicitPromotion();
			ArrayNodeEntry::Setup shuffled;
			shuffled.alwaysPromote = true;
			shuffled.storage[0] = arrayByValue;
			registerValueNode(u"shuffled ShuffleArray(array)", {readArrayBind}, {ownedArrayResult}, &writeLocalResultValue<&ArrayFunctions::shuffleArray>, shuffled)
				.MarkAsExplicitPromotion();
			registerCommandNode(u"ShuffleArrayInplace(array)", {changedArrayBind}, {}, &writeNativeCommand<&ArrayFunctions::shuffleArrayInplace, true>)
				.MarkAsExplicitPromotion();
			ArrayNodeEntry::Setup constant;
			constant.evaluator = &evaluateArrayContains;
			registerValueNode(u"contains,index ArrayContains(array, element)", {readArrayBind, elementBind}, {arrayBoolResult, arrayIntResult}, &writeArrayContains,
				constant);
			registerArrayLoopNodes();

			constant.evaluator = &evaluateArraySize;
			registerValueNode(u"size ArraySize(array)", {readArrayBind}, {arrayIntResult}, &writeArraySize, constant);
			// Size 0 draws over the whole 32-bit range: the empty array's index is not a valid one.
			SymbolRegistry::SetNativeCallStackEffect(SymbolRegistry::RegisterNativeCall(RANDOM_ARRAY_INDEX_NAME, &impl::randomArrayIndex), 4, 4);
			registerValueNode(u"index RandomArrayIndex(array)", {readArrayBind}, {arrayIntResult}, &writeRandomArrayIndex);
			constant.evaluator = &evaluateArrayMaxIndex;
			registerValueNode(u"index ArrayMaxIndex(array)", {readArrayBind}, {arrayIntResult}, &writeArrayMaxIndex, constant);
			constant.evaluator = &evaluateIsArrayEmpty;
			registerValueNode(u"empty IsArrayEmpty(array)", {readArrayBind}, {arrayBoolResult}, &writeIsArrayEmpty, constant);
			registerBaseArrayWrapFunction<WRAP_NAME>(&impl::wrapToArrayBounds, &evaluateWrapToArrayBounds);
			registerBaseArrayWrapFunction<CLAMP_NAME>(&impl::clampToArrayBounds, &evaluateClampToArrayBounds);

			const sys::StringView rangeCheck = SymbolRegistry::RegisterFunctorImpl(CHECK_ARRAY_RANGE_NAME,
				sys::Pointer<BaseFunctorSymbolEntry>(new ArrayFunctorSymbol<std::int32_t>(&makeArrayRangeCheck, FunctorStackEffect{4, 4})));
			ArrayNodeEntry::Setup tied;
			tied.callback = ArrayNodeCallback::Tied0;
			tied.evaluator = &evaluateGetArrayElement;
			tied.alwaysPromote = true;
			ArrayNodeEntry& elementReader = registerValueNode(u"Value GetArrayElement(array, index)", {readArrayBind, arrayIntBind}, {arrayElementResult},
				&writeGetArrayElement, tied);
			elementReader.SetRangeCheckFunctor(rangeCheck);
			elementReader.RegisterErrorCheckHandler(&checkArrayElementSource);
			tied.evaluator = &evaluateGetArrayBack;
			registerValueNode(u"Value GetArrayBack(array)", {readArrayBind}, {arrayElementResult}, &writeGetArrayBack, tied);
			tied.callback = ArrayNodeCallback::Tied02;
			tied.evaluator = &evaluateGetArrayElementOrDefault;
			registerValueNode(u"Value GetArrayElementOrDefault(array, index, default)", {readArrayBind, arrayIntBind, elementBind}, {arrayElementResult},
				&writeGetArrayElementOrDefault, tied);
			registerCommandNode(u"SetArrayElement(array, index, element)", {changedArrayBind, arrayIntBind, elementBind}, {}, &writeSetArrayElement);
		}

	}
}
