#include "engine/Event/Binding/AttributeAccess.h"

#include "engine/Core/AttributeFunctions.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <variant>

namespace vl::event
{
	AttributeDefinition::AttributeDefinition(sys::WStringView attributeContext, const core::BaseAttributeFunctions& attributeFunctions,
		sys::WStringView attributeName)
		: context(attributeContext), functions(&attributeFunctions), name(attributeName)
	{
		SymbolRegistry::RegisterAttribute(context, attributeFunctions, name);
	}

	namespace impl
	{
		AttributeWrapper AttributeWrapper::FromDefinition(const AttributeDefinition& definition)
		{
			const SymbolRegistry::AttributeEntry& entry = SymbolRegistry::GetAttribute(definition.context, definition.name);
			return AttributeWrapper{entry.name, entry.functions};
		}

		std::uint64_t AttributeWrapper::Hash() const noexcept { return fnv1a(name.Data(), name.Size()); }

		// One stack type alternative of the accessor functors.
		template <class T, bool ByAddress = false>
		struct AttributeStackType
		{
			using Type = T;
			static constexpr bool byAddress = ByAddress;
			friend constexpr bool operator==(AttributeStackType, AttributeStackType) noexcept { return true; }
		};

		using AttributeStackVariant = std::variant<AttributeStackType<bool>, AttributeStackType<unsigned char>, AttributeStackType<int>,
			AttributeStackType<float>, AttributeStackType<std::uint64_t>, AttributeStackType<uint128_t>, AttributeStackType<void*, true>,
			AttributeStackType<void*, false>>;

		namespace
		{
			constexpr std::uint8_t ATTRIBUTE_STACK_POINTER_TO_VALUE = 6;
			constexpr std::uint8_t ATTRIBUTE_STACK_POINTER_VALUE = 7;

			// A struct that stays off the stack travels by address; others by their size.
			std::uint8_t attributeStructStackAlternative(std::uint8_t index)
			{
				if (!StructBytecodeRegistry::CanStoreOnStack(index))
					return ATTRIBUTE_STACK_POINTER_TO_VALUE;
				switch (StructBytecodeRegistry::GetStructSize(index))
				{
				case 1:
					return 1;
				case 4:
					return 2;
				case 8:
					return 4;
				default:
					return 5;
				}
			}

			std::uint8_t attributeCommonStackAlternative(core::TypeId type, std::uint8_t stringAlternative, std::uint8_t objectAlternative)
			{
				if (type.IsArray())
					return ATTRIBUTE_STACK_POINTER_TO_VALUE;
				switch (type.GetType())
				{
				case core::VariableType::Bool:
					return 0;
				case core::VariableType::Float:
					return 3;
				case core::VariableType::Int:
					return 2;
				// A Byte is one byte, never a struct index.
				case core::VariableType::Byte:
					return 1;
				case core::VariableType::String:
					return stringAlternative;
				case core::VariableType::Object:
					return objectAlternative;
				case core::VariableType::Enum:
					return type.SizeOf() == 1 ? 1 : 2;
				default:
					return attributeStructStackAlternative(type.GetId());
				}
			}

			AttributeStackVariant attributeStackVariant(std::uint8_t alternative)
			{
				switch (alternative)
				{
				case 0:
					return AttributeStackType<bool>();
				case 1:
					return AttributeStackType<unsigned char>();
				case 2:
					return AttributeStackType<int>();
				case 3:
					return AttributeStackType<float>();
				case 4:
					return AttributeStackType<std::uint64_t>();
				case 5:
					return AttributeStackType<uint128_t>();
				case ATTRIBUTE_STACK_POINTER_TO_VALUE:
					return AttributeStackType<void*, true>();
				default:
					return AttributeStackType<void*, false>();
				}
			}
		}

		std::uint8_t setterStackAlternative(core::TypeId type) { return attributeCommonStackAlternative(type, ATTRIBUTE_STACK_POINTER_VALUE, ATTRIBUTE_STACK_POINTER_VALUE); }
		// A String is read into a pointer to the value, as objects are.
		std::uint8_t getterStackAlternative(core::TypeId type) { return attributeCommonStackAlternative(type, ATTRIBUTE_STACK_POINTER_TO_VALUE, ATTRIBUTE_STACK_POINTER_TO_VALUE); }

		struct StackGetterParam
		{
			core::TypeId type;
			std::uint8_t asReference = 0;
			friend bool operator==(const StackGetterParam&, const StackGetterParam&) noexcept = default;
		};

		struct StackSetterParam
		{
			core::TypeId type;
			std::uint8_t alternative = 0;
			friend bool operator==(const StackSetterParam&, const StackSetterParam&) noexcept = default;
		};

		// The copy function of a reference-counted object type: copy-construct into an initialised target, else assign.
		struct ObjectCopyFunctionWrapper
		{
			std::uint8_t objectType = core::NO_SPECIFIC_TYPE;
			std::uint8_t init = 0;
			ObjectBytecodeRegistry::StoreOperation copy = nullptr;

			static std::optional<ObjectCopyFunctionWrapper> Make(std::uint8_t objectType, bool init)
			{
				const ObjectBytecodeRegistry::Entry& entry = ObjectBytecodeRegistry::GetEntry(objectType);
				if (!entry.m_refCountable)
					return std::nullopt;
				return ObjectCopyFunctionWrapper{objectType, static_cast<std::uint8_t>(init), init ? entry.m_initCopy : entry.m_assign};
			}
			std::uint64_t Hash() const noexcept { return fnv1a(&objectType, 2); }
			friend bool operator==(const ObjectCopyFunctionWrapper&, const ObjectCopyFunctionWrapper&) noexcept = default;
		};
	}

	template <>
	struct FunctorArgumentHelper<impl::AttributeWrapper>
	{
		static constexpr const char* Name = "Attribute";
		static void Serialize(BytecodeSerializeStream& stream, const impl::AttributeWrapper& attribute) { stream.GetStream().WriteStringView(attribute.name); }
		static impl::AttributeWrapper Deserialize(BytecodeDeserializeStream& stream)
		{
			const SymbolRegistry::AttributeEntry& entry = SymbolRegistry::GetAttribute(sys::StringView(stream.ReadString()));
			return impl::AttributeWrapper{entry.name, entry.functions};
		}
		static void Format(BytecodeFormatStream& stream, const impl::AttributeWrapper& attribute) { stream.WriteData(attribute.name.ToString()); }
		static std::string FormatValue(const impl::AttributeWrapper& attribute) { return attribute.name.ToString(); }
	};

	template <>
	struct FunctorArgumentHelper<core::VariableGetterMode>
	{
		static constexpr const char* Name = "EnumClass";
		static void Serialize(BytecodeSerializeStream& stream, core::VariableGetterMode mode) { stream.GetStream().WriteByte(static_cast<std::uint8_t>(mode)); }
		static core::VariableGetterMode Deserialize(BytecodeDeserializeStream& stream)
		{
			return static_cast<core::VariableGetterMode>(stream.GetStream().ReadByte());
		}
		static void Format(BytecodeFormatStream& stream, core::VariableGetterMode mode) { stream.WriteData(FormatValue(mode)); }
		static std::string FormatValue(core::VariableGetterMode mode)
		{
			switch (mode)
			{
			case core::VariableGetterMode::Set:
				return "Set";
			case core::VariableGetterMode::Init:
				return "Init";
			case core::VariableGetterMode::Reference:
				return "Reference";
			}
			return "Set";
		}
	};

	template <>
	struct FunctorArgumentHelper<impl::StackGetterParam>
	{
		static constexpr const char* Name = "Getter";
		static void Serialize(BytecodeSerializeStream& stream, const impl::StackGetterParam& getter)
		{
			FunctorArgumentHelper<core::TypeId>::Serialize(stream, getter.type);
			stream.GetStream().WriteByte(getter.asReference);
		}
		static impl::StackGetterParam Deserialize(BytecodeDeserializeStream& stream)
		{
			const core::TypeId type = FunctorArgumentHelper<core::TypeId>::Deserialize(stream);
			return impl::StackGetterParam{type, stream.GetStream().ReadByte()};
		}
		static void Format(BytecodeFormatStream& stream, const impl::StackGetterParam& getter) { stream.WriteData(FormatValue(getter)); }
		static std::string FormatValue(const impl::StackGetterParam& getter)
		{
			const std::string type = FunctorArgumentHelper<core::TypeId>::FormatValue(getter.type);
			return getter.asReference ? sys::format("{}[REF]", type) : type;
		}
		static impl::AttributeStackVariant Resolve(const impl::StackGetterParam& getter)
		{
			return impl::attributeStackVariant(getter.asReference ? impl::ATTRIBUTE_STACK_POINTER_TO_VALUE : impl::getterStackAlternative(getter.type));
		}
	};

	template <>
	struct FunctorArgumentHelper<impl::StackSetterParam>
	{
		static constexpr const char* Name = "Setter";
		static void Serialize(BytecodeSerializeStream& stream, const impl::StackSetterParam& setter)
		{
			FunctorArgumentHelper<core::TypeId>::Serialize(stream, setter.type);
		}
		static impl::StackSetterParam Deserialize(BytecodeDeserializeStream& stream)
		{
			const core::TypeId type = FunctorArgumentHelper<core::TypeId>::Deserialize(stream);
			return impl::StackSetterParam{type, impl::setterStackAlternative(type)};
		}
		static void Format(BytecodeFormatStream& stream, const impl::StackSetterParam& setter) { stream.WriteData(FormatValue(setter)); }
		static std::string FormatValue(const impl::StackSetterParam& setter) { return FunctorArgumentHelper<core::TypeId>::FormatValue(setter.type); }
		static impl::AttributeStackVariant Resolve(const impl::StackSetterParam& setter) { return impl::attributeStackVariant(setter.alternative); }
	};

	template <>
	struct FunctorArgumentHelper<impl::ObjectCopyFunctionWrapper>
	{
		static constexpr const char* Name = "ObjectType";
		static void Serialize(BytecodeSerializeStream& stream, const impl::ObjectCopyFunctionWrapper& copy)
		{
			FunctorArgumentHelper<ObjectTypeReference>::Serialize(stream, ObjectTypeReference{copy.objectType});
			stream.GetStream().WriteByte(copy.init);
		}
		static impl::ObjectCopyFunctionWrapper Deserialize(BytecodeDeserializeStream& stream)
		{
			const ObjectTypeReference type = FunctorArgumentHelper<ObjectTypeReference>::Deserialize(stream);
			const bool init = stream.GetStream().ReadByte() != 0;
			const std::optional<impl::ObjectCopyFunctionWrapper> copy = impl::ObjectCopyFunctionWrapper::Make(type.index, init);
			if (!copy)
				BytecodeDeserializeStream::Refuse(sys::format("object type {} is not reference-counted", type.index));
			return *copy;
		}
		static void Format(BytecodeFormatStream& stream, const impl::ObjectCopyFunctionWrapper& copy) { stream.WriteData(FormatValue(copy)); }
		static std::string FormatValue(const impl::ObjectCopyFunctionWrapper& copy)
		{
			return sys::toUtf8(ObjectBytecodeRegistry::GetObjectName(copy.objectType));
		}
	};

	namespace impl
	{
		namespace
		{
			// Where a target location lies in the running frame, object or section.
			char* attributeTargetAddress(const LocalLocation& location, const ExecutionState& state) { return state.pFrame - location.GetOffset(); }
			char* attributeTargetAddress(const IndirectLocation& location, const ExecutionState& state)
			{
				return state.pStack->Pop<char*>() + location.offset;
			}
			char* attributeTargetAddress(const ThisLocation& location, const ExecutionState& state)
			{
				return static_cast<char*>(state.pThis) + location.offset;
			}
			char* attributeTargetAddress(const StaticLocation& location, const ExecutionState& state)
			{
				const StaticVariableOffset& variable = *location.variable;
				return state.ppStaticSections[variable.GetSection().GetIndex()]->GetMemory() + variable.GetOffset() + location.offset;
			}

			FunctorCDataIdentity<StackSetterParam, AttributeWrapper> s_setAttribute;
			FunctorCDataIdentity<AttributeWrapper> s_copyAttribute;
			FunctorCDataIdentity<AttributeWrapper, core::VariableGetterMode, StackGetterParam> s_getAttributeStack;
			FunctorCDataIdentity<TargetLocationInitParam, AttributeWrapper, core::VariableGetterMode> s_getAttributeTarget;
			FunctorCDataIdentity<TargetLocationInitParam, AttributeWrapper, core::VariableGetterMode, ObjectCopyFunctionWrapper>
				s_getAttributeTargetRefCounted;

			void writeAttributeFunctor(BytecodeGenerator& generator, sys::Pointer<IFunctorEntry>&& entry, sys::StringView name)
			{
				writeCallFunctor(generator, std::move(entry), name);
			}
		}

		void initAttributeSetters()
		{
			s_setAttribute = registerFunctor<StackSetterParam, AttributeWrapper>(
				"SetAttribute",
				[](const ExecutionState& state, auto stackType, const AttributeWrapper& attribute)
				{
					using StackType = decltype(stackType);
					using T = typename StackType::Type;
					const T value = state.pStack->Pop<T>();
					void* object = state.pStack->Pop<void*>();
					const core::AttributeSetter setter = attribute.functions->MakeSetter();
					// A pointer value is handed on as the pointer itself.
					if constexpr (std::is_same_v<T, void*> && !StackType::byAddress)
						setter(object, value);
					else
						setter(object, &value);
				},
				// The 4-byte value slot; wider values pop more than the symbol states.
				FunctorStackEffect{12, 0});
		}

		void initAttributeCopy()
		{
			s_copyAttribute = registerFunctor<AttributeWrapper>(
				"CopyAttribute",
				[](const ExecutionState& state, const AttributeWrapper& attribute)
				{
					const void* first = state.pStack->Pop<void*>();
					void* second = state.pStack->Pop<void*>();
					attribute.functions->MakeCopy()(second, first);
				},
				FunctorStackEffect{16, 0});
		}

		void initAttributeGetters()
		{
			s_getAttributeStack = registerFunctor<AttributeWrapper, core::VariableGetterMode, StackGetterParam>(
				"GetAttributeStack",
				[](const ExecutionState& state, const AttributeWrapper& attribute, core::VariableGetterMode mode, auto stackType)
				{
					using T = typename decltype(stackType)::Type;
					const void* object = state.pStack->Pop<void*>();
					T value{};
					attribute.functions->MakeGetter(mode)(object, &value);
					state.pStack->Push(value);
				},
				FunctorStackEffect{8, 4});
			s_getAttributeTarget = registerFunctor<TargetLocationInitParam, AttributeWrapper, core::VariableGetterMode>(
				"GetAttributeTarget",
				[](const ExecutionState& state, const auto& target, const AttributeWrapper& attribute, core::VariableGetterMode mode)
				{
					const void* object = state.pStack->Pop<void*>();
					attribute.functions->MakeGetter(mode)(object, attributeTargetAddress(target.location, state));
				},
				FunctorStackEffect{8, 0});
			s_getAttributeTargetRefCounted =
				registerFunctor<TargetLocationInitParam, AttributeWrapper, core::VariableGetterMode, ObjectCopyFunctionWrapper>(
					"GetAttributeTargetRefCounted",
					[](const ExecutionState& state, const auto& target, const AttributeWrapper& attribute, core::VariableGetterMode mode,
						const ObjectCopyFunctionWrapper& copy)
					{
						const void* object = state.pStack->Pop<void*>();
						void* value = nullptr;
						attribute.functions->MakeGetter(mode)(object, &value);
						copy.copy(reinterpret_cast<void**>(attributeTargetAddress(target.location, state)), value);
					},
					FunctorStackEffect{8, 0});
		}

		void initAttributeAccess()
		{
			initAttributeSetters();
			initAttributeCopy();
			initAttributeGetters();
		}
	}

	void BytecodeGenerator::WriteAttributeGetter(const std::optional<ReturnTarget>& target, bool asReference, const AttributeDefinition& definition)
	{
		const core::TypeId type = definition.functions->GetTypeId();
		const core::AttributeOffset offset = definition.functions->GetOffset();
		if (offset)
		{
			const BytecodeTypeGenerator typed(*this, type);
			typed.WriteLoadValue(TargetLocation(IndirectLocation{static_cast<std::uint32_t>(*offset)}), asReference);
			if (target)
				typed.WriteStoreReturnTarget(*target, asReference, sys::BoolSmallOpt());
			return;
		}
		const impl::AttributeWrapper attribute = impl::AttributeWrapper::FromDefinition(definition);
		if (!target)
		{
			const auto mode = asReference ? core::VariableGetterMode::Reference : core::VariableGetterMode::Init;
			impl::writeAttributeFunctor(*this, impl::s_getAttributeStack.Create(attribute, mode, impl::StackGetterParam{type, asReference}),
				impl::s_getAttributeStack.GetName());
			return;
		}
		const auto mode = asReference ? core::VariableGetterMode::Reference
						  : target->init ? core::VariableGetterMode::Init
										 : core::VariableGetterMode::Set;
		const TargetLocationInitParam location{target->location, target->init};
		if (type.GetType() == core::VariableType::Object && !type.IsArray())
			if (const std::optional<impl::ObjectCopyFunctionWrapper> copy = impl::ObjectCopyFunctionWrapper::Make(type.GetId(), target->init != 0))
			{
				impl::writeAttributeFunctor(*this, impl::s_getAttributeTargetRefCounted.Create(location, attribute, mode, *copy),
					impl::s_getAttributeTargetRefCounted.GetName());
				return;
			}
		impl::writeAttributeFunctor(*this, impl::s_getAttributeTarget.Create(location, attribute, mode), impl::s_getAttributeTarget.GetName());
	}

	void BytecodeGenerator::WriteAttributeSetter(const AttributeDefinition& definition)
	{
		const core::TypeId type = definition.functions->GetTypeId();
		const core::AttributeOffset offset = definition.functions->GetOffset();
		// A member with a change callback has a setter, even at a fixed offset.
		if (offset && !definition.functions->MakeSetter())
		{
			BytecodeTypeGenerator(*this, type).WriteStoreValue(TargetLocation(IndirectLocation{static_cast<std::uint32_t>(*offset)}), false);
			return;
		}
		impl::writeAttributeFunctor(*this,
			impl::s_setAttribute.Create(impl::StackSetterParam{type, impl::setterStackAlternative(type)}, impl::AttributeWrapper::FromDefinition(definition)),
			impl::s_setAttribute.GetName());
	}

	void BytecodeGenerator::WriteAttributeCopy(const AttributeDefinition& definition)
	{
		const core::TypeId type = definition.functions->GetTypeId();
		const core::AttributeOffset offset = definition.functions->GetOffset();
		if (offset && !definition.functions->MakeCopy())
		{
			const TargetLocation member(IndirectLocation{static_cast<std::uint32_t>(*offset)});
			const BytecodeTypeGenerator typed(*this, type);
			typed.WriteLoadValue(member, false);
			typed.WriteStoreValue(member, false);
			return;
		}
		impl::writeAttributeFunctor(*this, impl::s_copyAttribute.Create(impl::AttributeWrapper::FromDefinition(definition)), impl::s_copyAttribute.GetName());
	}
}
