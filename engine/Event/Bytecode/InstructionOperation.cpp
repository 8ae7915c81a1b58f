#include "engine/Event/Bytecode/InstructionOperation.h"

#include <cstring>
#include <type_traits>

namespace vl::event
{
	// Parts of the model

	std::uint32_t LoadConstantKnownValueOutputOperation::GetSize() const
	{
		return std::visit(
			[](const auto& constant) -> std::uint32_t
			{
				using T = std::decay_t<decltype(constant)>;
				if constexpr (std::is_same_v<T, uint128_t>)
					return 16;
				else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_pointer_v<T>)
					return 8;
				else
					return 4;
			},
			value);
	}

	bool LoadConstantKnownValueOutputOperation::IsDefaultValue() const
	{
		return std::visit(
			[](const auto& constant) -> bool
			{
				using T = std::decay_t<decltype(constant)>;
				if constexpr (std::is_same_v<T, uint128_t>)
					return constant.low == 0 && constant.high == 0;
				else if constexpr (std::is_pointer_v<T>)
					return constant->empty();
				else
					// -0.0f compares equal to 0.
					return constant == 0;
			},
			value);
	}

	sys::Generator<const Label*> SingleJumpActionOperation::EnumTargets() const
	{
		co_yield label;
	}

	sys::Generator<const Label*> impl::JumpTableActionOperation::EnumTargets() const
	{
		for (std::uint8_t i = 0; i < labels.count; ++i)
			co_yield labels.labels[i];
	}

	sys::Generator<const Label*> BeginMultiplexActionOperation::EnumTargets() const
	{
		co_yield label;
		for (std::uint8_t i = 0; i < branches.count; ++i)
			co_yield branches.labels[i];
	}

	std::int64_t InstructionOperationDescription::GetReservedSpace() const
	{
		const auto* produced = dynamic_cast<const IProduceStackSpaceOutputOperation*>(output.Get());
		if (produced && !produced->IsValue())
			return produced->GetSize();
		return -1;
	}

	const Label* InstructionOperationDescription::GetLabel() const noexcept
	{
		const auto* place = dynamic_cast<const PlaceLabelActionOperation*>(action.Get());
		return place ? place->label : nullptr;
	}

	bool OperationCursor::IsKind(std::uint8_t kind) const
	{
		return (*m_pInstructions)[m_position]->GetSerialKind() == kind;
	}

	// Descriptions by serial kind

	namespace operation_parts
	{
		// An object constant: the default is null.
		class LoadConstantObjectAddressValueOutputOperation final : public ILoadConstantValueOutputOperation
		{
		public:
			explicit LoadConstantObjectAddressValueOutputOperation(const void* constant) noexcept : object(constant) {}
			std::uint32_t GetSize() const override { return 8; }
			bool IsDefaultValue() const override { return object == nullptr; }

			const void* object;
		};

		using Description = InstructionOperationDescription;
		constexpr std::uint8_t NoSub = OperationValueType::NoSubType;

		template <class T, class... Args>
		sys::Pointer<T> part(Args&&... args)
		{
			return sys::Pointer<T>(new T(std::forward<Args>(args)...));
		}

		sys::Pointer<IInputOperation> pop(std::uint32_t bytes) { return part<PopStackSpaceInputOperation>(bytes); }

		Description outputOnly(sys::Pointer<IOutputOperation> output) { return Description(nullptr, nullptr, std::move(output)); }
		Description actionOnly(sys::Pointer<IActionOperation> action) { return Description(nullptr, std::move(action), nullptr); }
		Description known(LoadConstantKnownValueOutputOperation::Value value)
		{
			return outputOnly(part<LoadConstantKnownValueOutputOperation>(value));
		}

		TargetLocation toTargetLocation(const TargetVariableLocation& location)
		{
			if (const auto* local = std::get_if<LocalLocation>(&location.GetStorage()))
				return TargetLocation(*local);
			return TargetLocation(std::get<ThisLocation>(location.GetStorage()));
		}

		// The popped pointer of an indirect location comes on top of the value.
		std::uint32_t indirectExtra(const TargetLocation& location) { return location.IsIndirect() ? 8 : 0; }

		template <class T>
		Description loadDescription(const BaseInstruction& instruction, std::uint8_t valueKind)
		{
			const TargetLocation& location = static_cast<const T&>(instruction).GetLocation();
			return Description(location.IsIndirect() ? pop(8) : nullptr, nullptr,
							   part<LoadVariableLocationValueOutputOperation>(valueKind, location));
		}

		template <class T>
		Description storeDescription(const BaseInstruction& instruction, std::uint32_t width, OperationValueType type, bool flag)
		{
			const TargetLocation& location = static_cast<const T&>(instruction).GetLocation();
			return Description(pop(width + indirectExtra(location)), part<StoreVariableLocationValueActionOperation>(type, location, flag), nullptr);
		}

		template <class T>
		Description initDescription(const BaseInstruction& instruction, OperationValueType type)
		{
			return actionOnly(part<InitValueActionOperation>(type, static_cast<const T&>(instruction).GetLocation()));
		}

		template <class T>
		Description destroyDescription(const BaseInstruction& instruction, OperationValueType type)
		{
			return actionOnly(part<DestroyVariableLocationActionOperation>(toTargetLocation(static_cast<const T&>(instruction).GetLocation()), type));
		}

		template <class T>
		Description localModifyDescription(const BaseInstruction& instruction)
		{
			return actionOnly(part<ModifyVariableLocationValueActionOperation>(OperationValueType{1, NoSub}, TargetLocation(static_cast<const T&>(instruction).GetLocation())));
		}

		template <class T>
		const Label& labelOf(const BaseInstruction& instruction)
		{
			return static_cast<const T&>(instruction).GetLabel();
		}

		Description math(bool isInt, std::uint8_t op)
		{
			return Description(pop(8), part<MathOperation>(isInt, op), part<PushActionResultOutputOperation>(4));
		}

		Description read(std::uint32_t width)
		{
			return Description(pop(8), part<ReadReferenceActionOperation>(), part<LoadUnknownValueOutputOperation>(width));
		}

		Description copy(std::uint32_t bytes, OperationValueType type, bool flag)
		{
			return Description(pop(bytes), part<CopyValueActionOperation>(type, flag), nullptr);
		}

		// JumpIf and JumpIfNot pop the 4-byte condition slot they test.
		Description resolvable(const Label& label, bool negate, bool inspect, bool yield)
		{
			return Description(inspect || yield ? nullptr : pop(4), part<ResolvableJumpActionOperation>(label, negate, inspect, yield), nullptr);
		}

		template <class Labels>
		OperationLabelTable tableOf(const Labels& labels)
		{
			return {labels.Data(), labels.Size()};
		}

		Description describeStructConstant(const PushStructValueInstruction& instruction)
		{
			if (!instruction.IsHeldByValue())
				return outputOnly(part<LoadConstantAddressValueOutputOperation>());
			const std::uint32_t size = instruction.GetValueSize();
			const void* bytes = instruction.GetValue().GetDataPointer();
			auto readAs = [&](auto value)
			{
				std::memcpy(&value, bytes, size < sizeof(value) ? size : sizeof(value));
				return value;
			};
			switch (size)
			{
			case 1:
				return known(readAs(std::uint8_t{}));
			case 4:
				return known(readAs(std::int32_t{}));
			case 8:
				return known(readAs(std::uint64_t{}));
			default:
				// Bytes past the struct's size read as 0.
				return known(readAs(uint128_t{}));
			}
		}

		Description describe(const BaseInstruction& instruction)
		{
			const OperationValueType byteType{0, NoSub}, wordType{1, NoSub}, dwordType{2, NoSub}, qwordType{3, NoSub}, stringType{4, NoSub};
			switch (instruction.GetSerialKind())
			{
			case 0:
				return actionOnly(part<PlaceLabelActionOperation>(labelOf<PlaceLabelInstruction>(instruction)));
			case 1:
				return known(static_cast<const PushByteConstInstruction&>(instruction).GetValue());
			case 2:
				return known(static_cast<const PushIntConstInstruction&>(instruction).GetValue());
			case 3:
				return known(static_cast<const PushFloatConstInstruction&>(instruction).GetValue());
			case 4:
				return known(static_cast<const PushDwordConstInstruction&>(instruction).GetValue());
			case 5:
				return known(static_cast<const PushQwordConstInstruction&>(instruction).GetValue());
			case 6:
				return known(&static_cast<const PushStringValueInstruction&>(instruction).GetValue());
			case 7:
				return describeStructConstant(static_cast<const PushStructValueInstruction&>(instruction));
			case 8:
				return outputOnly(part<LoadConstantObjectAddressValueOutputOperation>(static_cast<const PushObjectValueInstruction&>(instruction).GetValue()));
			case 9:
			case 12:
			case 13:
			case 14:
			case 15:
			case 16:
			case 17:
				return outputOnly(part<LoadConstantAddressValueOutputOperation>());
			case 11:
				return Description(pop(static_cast<const PopInstruction&>(instruction).GetSize()), nullptr, nullptr);
			case 18:
				return initDescription<InitByteInstruction>(instruction, byteType);
			case 19:
				return initDescription<InitWordInstruction>(instruction, wordType);
			case 20:
				return initDescription<InitDwordInstruction>(instruction, dwordType);
			case 21:
				return initDescription<InitQwordInstruction>(instruction, qwordType);
			case 22:
				return initDescription<InitStringInstruction>(instruction, stringType);
			case 23:
				return initDescription<InitStructInstruction>(instruction, {5, static_cast<const InitStructInstruction&>(instruction).GetStructType()});
			case 25:
				return actionOnly(part<InitValueActionOperation>(OperationValueType{7, NoSub},
																 TargetVariableLocation(static_cast<const InitMultiplexInstruction&>(instruction).GetLocation())));
			case 26:
				return storeDescription<StoreByteInstruction>(instruction, 1, byteType, true);
			case 27:
				return storeDescription<StoreWordInstruction>(instruction, 4, wordType, true);
			case 28:
				return storeDescription<StoreDwordInstruction>(instruction, 8, dwordType, true);
			case 29:
				return storeDescription<StoreQwordInstruction>(instruction, 16, qwordType, true);
			case 30:
				return storeDescription<StoreStringInstruction>(instruction, 8, stringType, static_cast<const StoreStringInstruction&>(instruction).IsInit());
			case 31:
			{
				const auto& store = static_cast<const StoreObjectInstruction&>(instruction);
				return storeDescription<StoreObjectInstruction>(instruction, 8, {6, store.GetObjectType()}, store.IsInit());
			}
			case 32:
			{
				const auto& store = static_cast<const StoreStructInstruction&>(instruction);
				return storeDescription<StoreStructInstruction>(instruction, 8, {5, store.GetStructType()}, store.IsInit());
			}
			case 41:
				return loadDescription<LoadByteInstruction>(instruction, 0);
			case 42:
				return loadDescription<LoadWordInstruction>(instruction, 1);
			case 43:
				return loadDescription<LoadDwordInstruction>(instruction, 2);
			case 44:
				return loadDescription<LoadQwordInstruction>(instruction, 3);
			case 45:
				return loadDescription<LoadAsRefInstruction>(instruction, 4);
			case 46:
				return outputOnly(part<LoadUnknownValueOutputOperation>(8));
			case 47:
				return outputOnly(part<LoadUnknownValueOutputOperation>(4));
			case 50:
			case 51:
			case 52:
			case 53:
			case 54:
				return Description(pop(12), nullptr, part<LoadVariableArrayValueOutputOperation>(static_cast<std::uint8_t>(instruction.GetSerialKind() - 50)));
			case 64:
				return read(1);
			case 65:
				return read(4);
			case 66:
				return read(8);
			case 67:
				return read(16);
			case 68:
				return copy(9, byteType, false);
			case 69:
				return copy(12, wordType, false);
			case 70:
				return copy(16, dwordType, false);
			case 71:
				return copy(16, qwordType, false);
			case 72:
				return copy(16, stringType, static_cast<const CopyStringInstruction&>(instruction).IsInit());
			case 73:
			{
				const auto& copyStruct = static_cast<const CopyStructInstruction&>(instruction);
				return copy(16, {5, copyStruct.GetStructType()}, copyStruct.IsInit());
			}
			case 74:
			{
				const auto& copyObject = static_cast<const CopyObjectInstruction&>(instruction);
				return copy(16, {6, copyObject.GetObjectType()}, copyObject.IsInit());
			}
			case 75:
				return destroyDescription<DestroyStringInstruction>(instruction, stringType);
			case 76:
				return destroyDescription<DestroyStructInstruction>(instruction, {5, static_cast<const DestroyStructInstruction&>(instruction).GetStructType()});
			case 77:
				return destroyDescription<DestroyObjectInstruction>(instruction, {6, static_cast<const DestroyObjectInstruction&>(instruction).GetObjectType()});
			case 79:
				return actionOnly(part<DestroyVariableLocationActionOperation>(TargetLocation(static_cast<const DestroyMultiplexInstruction&>(instruction).GetLocation()),
																			   OperationValueType{7, NoSub}));
			case 81:
			case 83:
			case 85:
			case 87:
			case 89:
			case 91:
				return math(true, static_cast<std::uint8_t>((instruction.GetSerialKind() - 81) / 2));
			case 82:
			case 84:
			case 86:
			case 88:
			case 90:
				return math(false, static_cast<std::uint8_t>((instruction.GetSerialKind() - 82) / 2));
			case 92:
				return Description(pop(1), part<InvertBoolOperation>(), part<PushActionResultOutputOperation>(1));
			case 93:
				return Description(pop(8), part<IncrementDecrementIntReferenceOperation>(true), nullptr);
			case 95:
				return Description(pop(8), part<IncrementDecrementIntReferenceOperation>(false), nullptr);
			case 94:
				return localModifyDescription<IncrementLocalIntInstruction>(instruction);
			case 96:
				return localModifyDescription<DecrementLocalIntInstruction>(instruction);
			case 148:
				return localModifyDescription<RunTimerInstruction>(instruction);
			case 117:
				return actionOnly(part<SingleJumpActionOperation>(labelOf<JumpInstruction>(instruction), false));
			case 145:
				return actionOnly(part<SingleJumpActionOperation>(labelOf<YieldInstruction>(instruction), false));
			case 151:
				return actionOnly(part<SingleJumpActionOperation>(static_cast<const BeginMultiplexDynamicInstruction&>(instruction).GetExitLabel(), true));
			case 159:
				return actionOnly(part<SingleJumpActionOperation>(labelOf<CheckNullRefGuardedInstruction>(instruction), true));
			case 118:
				return resolvable(labelOf<JumpIfNotInstruction>(instruction), true, false, false);
			case 119:
				return resolvable(labelOf<JumpIfInstruction>(instruction), false, false, false);
			case 120:
				return resolvable(labelOf<JumpIfInspectNullInstruction>(instruction), true, true, false);
			case 121:
				return resolvable(labelOf<JumpIfInspectNotNullInstruction>(instruction), false, true, false);
			case 146:
				return resolvable(labelOf<YieldIfInstruction>(instruction), false, false, true);
			case 147:
				return resolvable(labelOf<YieldIfNotInstruction>(instruction), true, false, true);
			case 122:
				return Description(pop(4), part<impl::JumpTableActionOperation>(tableOf(static_cast<const JumpTableInstruction&>(instruction).GetLabels())), nullptr);
			case 127:
				return outputOnly(part<AddStackSpaceInputOperation>(static_cast<const AddSpaceInstruction&>(instruction).GetValue()));
			case 131:
				return Description(pop(8), part<SwapThisActionOperation>(), part<LoadUnknownValueOutputOperation>(8));
			case 132:
				return Description(pop(4), part<SwapActionOperation>(132), part<LoadUnknownValueOutputOperation>(4));
			case 133:
				return Description(pop(8), part<SwapActionOperation>(133), part<LoadUnknownValueOutputOperation>(8));
			case 150:
			{
				const auto& multiplex = static_cast<const BeginMultiplexInstruction&>(instruction);
				return actionOnly(part<BeginMultiplexActionOperation>(multiplex.GetExitLabel(), tableOf(multiplex.GetLabels())));
			}
			case 152:
				return actionOnly(part<EndMultiplexActionOperation>());
			case 156:
				return Description(nullptr, part<SetFrameActionOperation>(), part<LoadUnknownValueOutputOperation>(8));
			case 157:
				return Description(pop(8), part<RestoreFrameActionOperation>(), nullptr);
			default:
				return Description();
			}
		}
	}

	sys::Pointer<InstructionOperationDescription> makeOperationDescription(const BaseInstruction& instruction)
	{
		return sys::Pointer<InstructionOperationDescription>(new InstructionOperationDescription(operation_parts::describe(instruction)));
	}
}
