#include "engine/Event/Compile/TypeCasts.h"

#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Compile/CheckedBranch.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Jit/IntrinsicConstContext.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Event/Runtime/TypeCastException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <cstring>

namespace vl::event
{
	namespace impl
	{
		const std::uint8_t* TypeInfoReference::GetChain() const noexcept { return type->GetClassPath().Data(); }

		std::uint64_t TypeInfoReference::Hash() const noexcept
		{
			const sys::WStringView name = type->GetName();
			return fnv1a(name.Data(), name.Size() * sizeof(char16_t));
		}

		AddRefObjectWrapper AddRefObjectWrapper::Make(std::uint8_t objectType)
		{
			return AddRefObjectWrapper{objectType, ObjectBytecodeRegistry::GetEntry(objectType).m_retain};
		}

		std::uint64_t AddRefObjectWrapper::Hash() const noexcept { return hashByte(objectType); }

		bool isCompatibleTypeChain(const std::uint8_t* wanted, const std::uint8_t* own) noexcept
		{
			return RuntimeInstanceObject::IsChildOfImpl(wanted, own);
		}

		void throwTypeCastError(const void* value)
		{
			if (value)
				throw TypeCastException("Object has an incompatible type.");
			throw TypeCastException("Object was null.");
		}
	}

	void FunctorArgumentHelper<impl::TypeInfoReference>::Serialize(BytecodeSerializeStream& stream, impl::TypeInfoReference target)
	{
		stream.GetStream().WriteWideStringView(target.type->GetName());
	}

	impl::TypeInfoReference FunctorArgumentHelper<impl::TypeInfoReference>::Deserialize(BytecodeDeserializeStream& stream)
	{
		const std::u16string name = stream.ReadWideString();
		return impl::TypeInfoReference{&SymbolRegistry::GetTypeInfo(name)};
	}

	void FunctorArgumentHelper<impl::TypeInfoReference>::Format(BytecodeFormatStream& stream, impl::TypeInfoReference target)
	{
		stream.WriteAppendix(sys::format("[TypeInfo_{}]", FormatValue(target)));
	}

	std::string FunctorArgumentHelper<impl::TypeInfoReference>::FormatValue(impl::TypeInfoReference target) { return sys::toUtf8(target.type->GetName()); }

	void FunctorArgumentHelper<impl::AddRefObjectWrapper>::Serialize(BytecodeSerializeStream& stream, impl::AddRefObjectWrapper object)
	{
		FunctorArgumentHelper<ObjectTypeReference>::Serialize(stream, ObjectTypeReference{object.objectType});
	}

	impl::AddRefObjectWrapper FunctorArgumentHelper<impl::AddRefObjectWrapper>::Deserialize(BytecodeDeserializeStream& stream)
	{
		const ObjectTypeReference type = FunctorArgumentHelper<ObjectTypeReference>::Deserialize(stream);
		if (type.index == core::NO_SPECIFIC_TYPE)
			BytecodeDeserializeStream::Refuse("a cast stores an object type that is not registered");
		return impl::AddRefObjectWrapper::Make(type.index);
	}

	void FunctorArgumentHelper<impl::AddRefObjectWrapper>::Format(BytecodeFormatStream& stream, impl::AddRefObjectWrapper object)
	{
		FunctorArgumentHelper<ObjectTypeReference>::Format(stream, ObjectTypeReference{object.objectType});
	}

	std::string FunctorArgumentHelper<impl::AddRefObjectWrapper>::FormatValue(impl::AddRefObjectWrapper object)
	{
		return FunctorArgumentHelper<ObjectTypeReference>::FormatValue(ObjectTypeReference{object.objectType});
	}

	namespace impl
	{
		namespace
		{
			bool s_castsInitialized = false;
			sys::StringView s_castDummyName;
			sys::StringView s_castInfoName;

			// Where a cast stores its result; an indirect target pops its base address.
			char* castTargetAddress(const LocalLocation& location, const ExecutionState& state) noexcept { return state.pFrame - location.GetOffset(); }
			char* castTargetAddress(const IndirectLocation& location, const ExecutionState& state) noexcept
			{
				return state.pStack->Pop<char*>() + location.offset;
			}
			char* castTargetAddress(const ThisLocation& location, const ExecutionState& state) noexcept
			{
				return static_cast<char*>(state.pThis) + location.offset;
			}
			char* castTargetAddress(const StaticLocation& location, const ExecutionState& state) noexcept
			{
				const StaticVariableOffset& variable = *location.variable;
				return state.ppStaticSections[variable.GetSection().GetIndex()]->GetMemory() + variable.GetOffset() + location.offset;
			}

			void storeCastResult(char* place, void* value) noexcept { std::memcpy(place, &value, sizeof(value)); }

			// The owner of a non-null instance of the class, else null.
			void* castInstanceOwner(const RuntimeInstanceObject* object, const std::uint8_t* chain) noexcept
			{
				return object && object->IsChildOf(chain) ? object->GetOwner() : nullptr;
			}

			void pushCastOwner(const ExecutionState& state, const RuntimeInstanceObject* object, void* owner, bool reverse) noexcept
			{
				if (reverse)
				{
					state.pStack->Push(object != nullptr);
					state.pStack->Push(owner);
				}
				else
				{
					state.pStack->Push(owner);
					state.pStack->Push(object != nullptr);
				}
			}

			void constCastDummy(const ExecutionState& state)
			{
				const auto* object = state.pStack->Pop<RuntimeInstanceObject*>();
				pushCastOwner(state, object, object ? object->GetOwner() : nullptr, false);
			}

			void constCastDummyReverse(const ExecutionState& state)
			{
				const auto* object = state.pStack->Pop<RuntimeInstanceObject*>();
				pushCastOwner(state, object, object ? object->GetOwner() : nullptr, true);
			}

			void constCastDummyCustomReverse(const ExecutionState& state)
			{
				void* value = state.pStack->Pop<void*>();
				state.pStack->Push(value != nullptr);
				state.pStack->Push(value);
			}

			// Inline callables: the target's class path (and the helper's type-chain function) are the call's data.
			template <bool Inverse>
			struct ConstCastInfoCall
			{
				const std::uint8_t* chain;

				void operator()(const ExecutionState& state) const noexcept
				{
					const auto* object = state.pStack->Pop<RuntimeInstanceObject*>();
					void* owner = castInstanceOwner(object, chain);
					if constexpr (Inverse)
					{
						state.pStack->Push(owner != nullptr);
						state.pStack->Push(owner);
					}
					else
					{
						state.pStack->Push(owner);
						state.pStack->Push(owner != nullptr);
					}
				}
			};

			// The value when it is a non-null instance of the class, else null.
			inline void* customCastValue(void* value, const std::uint8_t* chain, TypeChainFunction typeChain) noexcept
			{
				return value && isCompatibleTypeChain(chain, typeChain(value)) ? value : nullptr;
			}

			enum class CustomCastKind
			{
				InstanceOf,
				ConstCast,
				ConstCastInfo,
				ConstCastInfoInverse,
			};

			template <CustomCastKind Kind>
			struct CustomCastCall
			{
				const std::uint8_t* chain;
				TypeChainFunction typeChain;

				void operator()(const ExecutionState& state) const noexcept
				{
					void* value = customCastValue(state.pStack->Pop<void*>(), chain, typeChain);
					if constexpr (Kind == CustomCastKind::InstanceOf)
						state.pStack->Push(value != nullptr);
					else if constexpr (Kind == CustomCastKind::ConstCast)
						state.pStack->Push(value);
					else if constexpr (Kind == CustomCastKind::ConstCastInfo)
					{
						state.pStack->Push(value);
						state.pStack->Push(value != nullptr);
					}
					else
					{
						state.pStack->Push(value != nullptr);
						state.pStack->Push(value);
					}
				}
			};

			struct CustomCastForcedCall
			{
				const std::uint8_t* chain;
				TypeChainFunction typeChain;

				void operator()(const ExecutionState& state) const
				{
					void* value = state.pStack->Peek<void*>();
					if (!customCastValue(value, chain, typeChain))
						throwTypeCastError(value);
				}
			};

			template <class Call>
			auto makeCustomCastCall(TypeChainFunction typeChain)
			{
				return [typeChain](const TypeInfoReference& target) { return Call{target.GetChain(), typeChain}; };
			}
		}

		bool areCastsInitialized() noexcept { return s_castsInitialized; }
		sys::StringView getCastDummyName() noexcept { return s_castDummyName; }
		sys::StringView getCastInfoName() noexcept { return s_castInfoName; }

		void initCasts()
		{
			if (s_castsInitialized)
				return;
			const sys::StringView natives[] = {SymbolRegistry::RegisterNativeCall("ConstCastDummy", &constCastDummy),
				SymbolRegistry::RegisterNativeCall("ConstCastDummy_Reverse", &constCastDummyReverse),
				SymbolRegistry::RegisterNativeCall("ConstCastDummyCustom_Reverse", &constCastDummyCustomReverse)};
			for (const sys::StringView name : natives)
				SymbolRegistry::SetNativeCallStackEffect(name, 8, 12);

			registerFunctor<TypeInfoReference>(
				"ConstCastInfo", [](const TypeInfoReference& target) { return ConstCastInfoCall<false>{target.GetChain()}; }, FunctorStackEffect{8, 12});
			registerFunctor<TypeInfoReference>(
				"ConstCastInfoInverse", [](const TypeInfoReference& target) { return ConstCastInfoCall<true>{target.GetChain()}; }, FunctorStackEffect{8, 12});

			s_castDummyName = registerFunctor<TargetLocation, AddRefObjectWrapper>(
				"CastDummy",
				[](const ExecutionState& state, const auto& location, const AddRefObjectWrapper& object) noexcept
				{
					char* place = castTargetAddress(location, state);
					const auto* instance = state.pStack->Pop<RuntimeInstanceObject*>();
					void* owner = instance ? instance->GetOwner() : nullptr;
					storeCastResult(place, owner);
					if (owner && object.addRef)
						object.addRef(owner);
					state.pStack->Push(instance != nullptr);
				},
				FunctorStackEffect{8, 4})
								  .GetName();

			s_castInfoName = registerFunctor<TargetLocation, TypeInfoReference, AddRefObjectWrapper>(
				"CastInfo",
				[](const ExecutionState& state, const auto& location, const TypeInfoReference& target, const AddRefObjectWrapper& object) noexcept
				{
					char* place = castTargetAddress(location, state);
					const auto* instance = state.pStack->Pop<RuntimeInstanceObject*>();
					const bool compatible = instance && instance->IsChildOf(target.GetChain());
					void* owner = compatible ? instance->GetOwner() : nullptr;
					storeCastResult(place, owner);
					if (owner && object.addRef)
						object.addRef(owner);
					state.pStack->Push(compatible);
				},
				FunctorStackEffect{8, 4})
								 .GetName();

			s_castsInitialized = true;
		}

		sys::Pointer<CustomCastFunctions> initCustomCasts(sys::WStringView helperName, TypeChainFunction typeChain)
		{
			const std::string helper = sys::toUtf8(helperName);
			sys::Pointer<CustomCastFunctions> functions(new CustomCastFunctions());
			functions->instanceOf = registerFunctor<TypeInfoReference>(sys::format("InstanceInstanceOf_{}", helper),
				makeCustomCastCall<CustomCastCall<CustomCastKind::InstanceOf>>(typeChain), FunctorStackEffect{8, 4})
										.GetName();
			functions->constCast = registerFunctor<TypeInfoReference>(sys::format("ConstCast_{}", helper),
				makeCustomCastCall<CustomCastCall<CustomCastKind::ConstCast>>(typeChain), FunctorStackEffect{8, 8})
									   .GetName();
			functions->constCastInfo = registerFunctor<TypeInfoReference>(sys::format("ConstCastInfo_{}", helper),
				makeCustomCastCall<CustomCastCall<CustomCastKind::ConstCastInfo>>(typeChain), FunctorStackEffect{8, 12})
										   .GetName();
			functions->constCastInfoInverse = registerFunctor<TypeInfoReference>(sys::format("ConstCastInfoInverse_{}", helper),
				makeCustomCastCall<CustomCastCall<CustomCastKind::ConstCastInfoInverse>>(typeChain), FunctorStackEffect{8, 12})
												  .GetName();
			functions->typeCastForced = registerFunctor<TypeInfoReference>(sys::format("TypeCastForced_{}", helper),
				makeCustomCastCall<CustomCastForcedCall>(typeChain), FunctorStackEffect{8, 8})
											.GetName();
			functions->castInfo = registerFunctor<TargetLocation, TypeInfoReference, AddRefObjectWrapper>(sys::format("CastInfo_{}", helper),
				[typeChain](const ExecutionState& state, const auto& location, const TypeInfoReference& target, const AddRefObjectWrapper& object) noexcept
				{
					char* place = castTargetAddress(location, state);
					void* value = state.pStack->Pop<void*>();
					storeCastResult(place, value);
					if (value)
					{
						if (!isCompatibleTypeChain(target.GetChain(), typeChain(value)))
						{
							value = nullptr;
							storeCastResult(place, nullptr);
						}
						else if (object.addRef)
							object.addRef(value);
					}
					state.pStack->Push(value != nullptr);
				},
				FunctorStackEffect{8, 4})
									  .GetName();
			return functions;
		}
	}

	namespace
	{
		template <class... Params>
		void writeRegisteredCastFunctor(BytecodeGenerator& generator, sys::StringView name, Params... params)
		{
			const SymbolRegistry::FunctorEntry& functor = SymbolRegistry::GetFunctor(name);
			const auto* symbol = dynamic_cast<const typename FunctorCDataType<Params...>::FunctorSymbolEntry*>(functor.entry.Get());
			if (!symbol)
				throw VLRuntimeError(sys::format("The functor \"{}\" takes no call parameters of this kind.", name));
			impl::writeCallFunctor(generator, symbol->Create(std::move(params)...), functor.name);
		}
	}

	void BytecodeGenerator::WriteCallRegisteredFunctor(sys::StringView name, const TypeInfoData& type)
	{
		writeRegisteredCastFunctor(*this, name, impl::TypeInfoReference{&type});
	}

	void BytecodeGenerator::WriteCallRegisteredFunctor(sys::StringView name, const TargetLocation& target, const TypeInfoData& type, std::uint8_t objectType)
	{
		writeRegisteredCastFunctor(*this, name, target, impl::TypeInfoReference{&type}, impl::AddRefObjectWrapper::Make(objectType));
	}

	void BytecodeGenerator::WriteCallRegisteredFunctor(sys::StringView name, const TargetLocation& target, std::uint8_t objectType)
	{
		writeRegisteredCastFunctor(*this, name, target, impl::AddRefObjectWrapper::Make(objectType));
	}
}

namespace vl::event::impl
{
	ConstexprCastCheck checkConstexprCast(const std::optional<core::Object>& object, const BaseCompilationContext& context,
		core::SpecificType target)
	{
		if (!object)
			return {};
		if (object->IsNull())
			return {false, true};
		if (ObjectBytecodeRegistry::IsIndirectObject(*object))
			return {};
		return {target.IsCompatibleWith(context.QueryConnectedAttributeSubType(0)), true};
	}

	namespace
	{
		std::optional<core::Object> castConstantInput(const BaseCompilationCallContext& context)
		{
			if (const auto state = context.QueryAttributeValue(0))
				return state->value.ToObject();
			return std::nullopt;
		}

		// A cast settled while compiling still hands its value on: the input
		// on success, null on failure (the branch skips the run-time store).
		std::optional<bool> settleCastAtCompileTime(CompilationCallContext& context, core::SpecificType target,
			const std::optional<ReturnTarget>& result, bool builtIn)
		{
			const ConstexprCastCheck check = checkConstexprCast(castConstantInput(context), context.GetBaseContext(), target);
			if (!check.decided)
				return std::nullopt;
			if (result)
			{
				BytecodeGenerator& generator = context.Generator();
				if (check.outcome)
				{
					context.AccessAttribute(0);
					if (builtIn)
						writeLoadIndirectOwner(generator);
				}
				else
					generator.WritePushNullObject();
				context.ReturnToTarget(0, *result, false);
			}
			return check.outcome;
		}

		void writeValidityTest(BytecodeGenerator& generator) { generator.WriteIsObjectValid(0xFF); }

		// The checked branch emits nothing when neither outcome is connected;
		// a used cast value must still be stored, so the check runs and its
		// flag is dropped. False when an outcome is connected.
		bool compileUnbranchedCast(CompilationCallContext& context, bool sequence, const std::optional<ReturnTarget>& result,
			sys::FunctionRef<std::optional<bool>()> settle, sys::FunctionRef<void()> writeCheck)
		{
			const auto connected = [&](std::uint8_t slot) { return slot < context.GetNumOutputs() && context.GetOutputTarget(slot).command; };
			if (!result || connected(0) || connected(1))
				return false;
			if (!settle())
			{
				writeCheck();
				context.Generator().WritePop(4);
				context.ReleaseLocals();
			}
			if (sequence && connected(2))
				context.CallOutputSlot(2);
			return true;
		}

		// Return slots used by the pure node: how many, and which one was reported first.
		std::pair<std::uint8_t, std::uint8_t> castUsedReturns(const IntrinsicConstContext& context)
		{
			std::uint8_t count = 0, first = 0;
			for (const std::uint8_t slot : context.EnumUsedReturnSlots())
			{
				if (count++ == 0)
					first = slot;
			}
			if (count == 0)
				throw std::logic_error("A pure cast compiled without a used return.");
			return {count, first};
		}
	}

	void compileCast(CompilationCallContext& context, bool forced, bool sequence, core::SpecificType target, const TypeInfoData& type,
		sys::WStringView, const CustomCastFunctions* custom)
	{
		const std::optional<ReturnTarget> result = context.MakeReturnTarget(0, false);
		BytecodeGenerator& generator = context.Generator();
		if (forced)
		{
			if (!context.SkipCallDueToConstexpr())
			{
				context.AccessAttribute(0);
				if (custom)
					generator.WriteCallRegisteredFunctor(custom->typeCastForced, type);
				else
					generator.WriteTypeCastOwner(type, true);
				if (result)
					context.ReturnToTarget(0, *result, false);
				else
					generator.WritePop8();
			}
			context.CallOutputSlot(0);
			return;
		}
		const auto settle = [&] { return settleCastAtCompileTime(context, target, result, custom == nullptr); };
		const auto writeCheck = [&]
		{
			context.AccessAttribute(0);
			if (result)
			{
				generator.WriteCallRegisteredFunctor(custom ? custom->castInfo : getCastInfoName(), result->location, type, target.GetId());
				context.MarkTargetInitialized(*result);
			}
			else if (custom)
				generator.WriteCallRegisteredFunctor(custom->instanceOf, type);
			else
				generator.WriteTypeCheck(type);
		};
		if (!compileUnbranchedCast(context, sequence, result, settle, writeCheck))
			compileCheckedBranch(context, sequence, writeCheck, settle);
	}

	void compileCastDummy(CompilationCallContext& context, bool forced, bool sequence, core::SpecificType target, bool custom)
	{
		BytecodeGenerator& generator = context.Generator();
		if (forced)
		{
			if (!context.SkipCallDueToConstexpr())
			{
				const std::optional<core::Object> constant = castConstantInput(context);
				const bool nullTest = !constant || ObjectBytecodeRegistry::IsIndirectObject(*constant);
				const std::optional<ReturnTarget> result = context.MakeReturnTarget(0, false);
				if (result)
				{
					context.AccessAttribute(0);
					if (nullTest)
						generator.WriteCheckNullRef(0);
					if (!custom)
						writeLoadIndirectOwner(generator);
					context.ReturnToTarget(0, *result, false);
				}
				else if (nullTest)
				{
					context.AccessAttribute(0);
					generator.WriteCheckNullRef(0);
					generator.WritePop8();
				}
				context.ReleaseLocals();
			}
			context.CallOutputSlot(0);
			return;
		}
		const std::optional<ReturnTarget> result = context.MakeReturnTarget(0, false);
		const auto settle = [&] { return settleCastAtCompileTime(context, target, result, !custom); };
		const auto writeCheck = [&]
		{
			context.AccessAttribute(0);
			if (custom)
			{
				if (result)
				{
					generator.WriteDup8();
					context.ReturnToTarget(0, *result, false);
				}
				writeValidityTest(generator);
			}
			else if (result)
			{
				generator.WriteCallRegisteredFunctor(getCastDummyName(), result->location, target.GetId());
				context.MarkTargetInitialized(*result);
			}
			else
				writeValidityTest(generator);
		};
		if (!compileUnbranchedCast(context, sequence, result, settle, writeCheck))
			compileCheckedBranch(context, sequence, writeCheck, settle);
	}

	void compileConstCast(IntrinsicConstContext& context, bool forced, const TypeInfoData& type, const CustomCastFunctions* custom)
	{
		BytecodeGenerator& generator = context.callBase.Generator();
		context.callBase.AccessAttribute(0);
		if (forced)
		{
			if (custom)
				generator.WriteCallRegisteredFunctor(custom->typeCastForced, type);
			else
				generator.WriteTypeCastOwner(type, true);
			return;
		}
		const auto [count, first] = castUsedReturns(context);
		if (count == 1 && first == 1)
		{
			if (custom)
				generator.WriteCallRegisteredFunctor(custom->instanceOf, type);
			else
				generator.WriteTypeCheck(type);
		}
		else if (count == 1)
		{
			if (custom)
				generator.WriteCallRegisteredFunctor(custom->constCast, type);
			else
				generator.WriteTypeCastOwner(type, false);
		}
		else if (first == 0)
			generator.WriteCallRegisteredFunctor(custom ? custom->constCastInfo : sys::StringView("ConstCastInfo"), type);
		else
			generator.WriteCallRegisteredFunctor(custom ? custom->constCastInfoInverse : sys::StringView("ConstCastInfoInverse"), type);
	}

	void compileConstCastDummy(IntrinsicConstContext& context, bool forced, bool custom)
	{
		BytecodeGenerator& generator = context.callBase.Generator();
		context.callBase.AccessAttribute(0);
		if (forced)
		{
			generator.WriteCheckNullRef(0);
			if (!custom)
				writeLoadIndirectOwner(generator);
			return;
		}
		const auto [count, first] = castUsedReturns(context);
		if (count == 1)
		{
			// Only the value: the pushed input already is the result.
			if (first == 1)
				writeValidityTest(generator);
		}
		else if (first == 0)
		{
			if (custom)
			{
				generator.WriteDup8();
				writeValidityTest(generator);
			}
			else
				generator.WriteCallNative("ConstCastDummy");
		}
		else
			generator.WriteCallNative(custom ? "ConstCastDummyCustom_Reverse" : "ConstCastDummy_Reverse");
	}

	void compileIsInstanceOf(IntrinsicConstContext& context, const TypeInfoData& type, const CustomCastFunctions* custom)
	{
		BytecodeGenerator& generator = context.callBase.Generator();
		context.callBase.AccessAttribute(0);
		if (custom)
			generator.WriteCallRegisteredFunctor(custom->instanceOf, type);
		else
			generator.WriteTypeCheck(type);
	}

	void writeIsInstanceOfDummyResult(IntrinsicConstContext& context)
	{
		context.callBase.AccessAttribute(0);
		writeValidityTest(context.callBase.Generator());
	}

	sys::WStringView getObjectName(std::uint8_t objectType) { return core::TypeRegistry<core::Object>::GetName(objectType); }
}
