#include "engine/Event/Nodes/ReturnIntrinsic.h"

#include "engine/Core/Variable.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Binding/ValidityContext.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Bytecode/GenericCall.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/PrecompilationContext.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/DynamicDeclaration.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/RuntimeMethod.h"
#include "sdk/System/Format.h"
#include "sdk/System/SharedPtr.h"

#include <algorithm>
#include <string>

namespace vl::event
{
	namespace
	{
		// The return address and the caller's frame base lie between the frame base and the arguments.
		constexpr std::int32_t RETURN_FRAME_LINK_SIZE = 16;
	}

	sys::Vector<MethodReturnSlot, std::uint8_t> getMethodReturnSlots(const RuntimeMethod& method)
	{
		const GenericCallLayout layout = makeGenericCallLayout(method.GetAttributes(), method.GetArgumentSize(), method.GetReturns(), false, true);
		const std::int32_t top = RETURN_FRAME_LINK_SIZE + static_cast<std::int32_t>(layout.argumentSize + layout.reservedSize);
		sys::Vector<MethodReturnSlot, std::uint8_t> slots;
		slots.Reserve(layout.vResults.Size());
		for (const GenericResultDescriptor& result : layout.vResults)
			slots.PushBack({result.type, LocalLocation(-(top - static_cast<std::int32_t>(result.offset)), 0, LocalLocation::FIXED), result.indirect});
		return slots;
	}

	CommandDataDeclaration ReturnIntrinsic::Data::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"ReturnDefaults", &Data::m_returnDefaults, false));
		// A change of the option adds or removes the inputs.
		return CommandDataDeclaration(u"ReturnData", std::move(entries), true, false);
	}

	bool ReturnIntrinsic::Data::ReturnsDefaults(const BaseCommandData* data) noexcept
	{
		return data && data->GetDynamicType() == GetStaticType() && static_cast<const Data*>(data)->m_returnDefaults;
	}

	ReturnIntrinsic::ReturnIntrinsic()
		: IntrinsicCommand(CreateCommandDeclaration(u"Return", createDefaultInput(false), {}, {}, {}))
	{
	}

	ReturnIntrinsic::~ReturnIntrinsic() = default;

	void ReturnIntrinsic::OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const
	{
		const Method* method = context.GetMethod();
		if (!method)
			return;
		if (const Command* command = context.TryGetCommand(); command && Data::ReturnsDefaults(command->TryGetData()))
			return;
		for (const ReturnDeclaration& value : method->GetReturns())
			declaration.AddAttributeValue(std::u16string(value.GetName()), core::Variable(value.GetTypeId()));
	}

	sys::Pointer<BaseCommandData> ReturnIntrinsic::OnCreateData() const { return sys::Pointer<BaseCommandData>(new Data()); }

	void ReturnIntrinsic::CheckIsValidAt(ValidityContext& context) const
	{
		IntrinsicCommand::CheckIsValidAt(context);
		const RuntimeMethod* method = context.GetMethod();
		if (!method || Data::ReturnsDefaults(context.GetCommand().GetData()))
			return;
		const sys::ArrayView<const RuntimeAttributeDeclaration, std::uint8_t> attributes = context.GetDeclaration().GetAttributes();
		const sys::ArrayView<const core::TypeId, std::uint8_t> returns = method->GetReturns();
		if (attributes.Size() != returns.Size())
		{
			context.ReportInvalidCommand(sys::format(u"Return has invalid number of arguments ({}) for method '{}' (requires {}).",
				static_cast<int>(attributes.Size()), method->GetObjectName(), static_cast<int>(returns.Size())));
			return;
		}
		for (std::uint8_t slot = 0; slot < returns.Size(); ++slot)
			if (!returns[slot].IsCompatibleWith(attributes[slot].type))
				context.ReportInvalidCommand(sys::format(u"Return has argument at slot {} whos type is incompatible with method (is '{}', expected '{}').",
					static_cast<int>(slot), attributes[slot].type.ToString(), returns[slot].ToString()));
	}

	void ReturnIntrinsic::OnPrecompile(PrecompilationContext& context) const
	{
		if (context.IsFinalizer() && context.GetDeclaration(false).GetNumAttributes() != 0)
			context.ReportError(CompileError::InvalidPlacement, u"Return-node cannot have argument when used in finalizer. Set 'return defaults'.");
	}

	void ReturnIntrinsic::OnCompileIntrinsic(CompilationCallContext& context) const
	{
		const RuntimeMethod* method = context.GetBaseContext().GetCurrentMethod();
		if (!context.IsFinalizer() && method)
		{
			BytecodeGenerator& generator = context.Generator();
			const sys::Vector<MethodReturnSlot, std::uint8_t> slots = getMethodReturnSlots(*method);
			if (Data::ReturnsDefaults(context.GetCommandData()))
				for (const MethodReturnSlot& slot : slots)
				{
					const BytecodeTypeGenerator type = context.TypeGenerator(slot.type);
					if (!slot.indirect)
						type.WriteInitData(slot.location);
					else
					{
						generator.WriteLoadDword(TargetLocation(slot.location));
						type.WritePushDefaultValueConstant();
						type.WriteCopyValue(true);
					}
				}
			else
			{
				// A node whose inputs do not match the method fails its validity check; nothing is stored past its inputs.
				const std::uint8_t count = std::min(slots.Size(), context.GetNumAttributes());
				for (std::uint8_t n = 0; n < count; ++n)
				{
					const MethodReturnSlot& slot = slots[n];
					const BytecodeTypeGenerator type = context.TypeGenerator(slot.type);
					context.AccessAttribute(n);
					if (!slot.indirect)
						type.WriteStoreValue(TargetLocation(slot.location), true);
					else
					{
						generator.WriteLoadDword(TargetLocation(slot.location));
						generator.WriteSwapDword();
						type.WriteCopyValue(true);
					}
				}
			}
		}
		context.ExitFrame();
	}

	namespace impl
	{
		void registerReturnIntrinsic()
		{
			impl::fileIntrinsic(sys::SharedPtr<RegistryEntry>(new ReturnIntrinsic()), u"Builtin");
		}
	}
}
