#include "engine/Event/Nodes/StructIntrinsics.h"

#include "engine/Core/Struct.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructVariableProxy.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/RuntimeCommand.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/EvaluationContext.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationErrorContext.h"
#include "engine/Event/Compile/ConstantAttributeQuery.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Model/Command.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vl::event
{
	namespace
	{
		Declaration makeBreakDeclaration(const core::StructDeclaration& declaration, core::TypeId type)
		{
			Declaration::Attributes attributes;
			attributes.EmplaceBack(std::u16string(declaration.GetName()), type, false, false, true);
			Declaration::Returns returns;
			for (const core::StructEntry& member : declaration.GetEntries())
				returns.EmplaceBack(std::u16string(member.GetName()), member.GetTypeId(), false);
			return Declaration::CreateConst(u"Break" + std::u16string(declaration.GetName()), std::move(attributes), std::move(returns));
		}

		Declaration makeCreateDeclaration(const core::StructDeclaration& declaration, core::TypeId type)
		{
			Declaration::Attributes attributes;
			for (const core::StructEntry& member : declaration.GetEntries())
				attributes.EmplaceBack(std::u16string(member.GetName()), member.GetDefault(), false, false, true);
			Declaration::Returns returns;
			returns.EmplaceBack(std::u16string(declaration.GetName()), type, false);
			return Declaration::CreateConst(u"Create" + std::u16string(declaration.GetName()), std::move(attributes), std::move(returns));
		}

		// The member's type and offset, loaded from the struct address on the stack.
		void loadStructMember(BaseCompilationCallContext& context, const core::StructEntry& member, bool asReference)
		{
			context.TypeGenerator(member.GetTypeId())
				.WriteLoadValue(TargetLocation(IndirectLocation{static_cast<std::uint32_t>(member.GetOffset())}), asReference);
		}
	}

	// The break node's policy: a reference connection turns references on.
	struct BreakStructDataCallback
	{
		static sys::Pointer<BaseCommandData> OnCreateData() { return BreakStructData::GetStaticDeclaration().CreateData(); }
		static void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration)
		{
			if (!BreakStructData::IsReference(context.GetCommand().TryGetData()))
				return;
			declaration.ReplaceAttributeReference(0, true);
			for (std::uint8_t slot = 0; slot < declaration.GetReturns().Size(); ++slot)
				declaration.ReplaceReturnReference(slot, true);
		}
		static bool CheckReturnDeduction(std::uint8_t, core::TypeId, bool reference) { return reference; }
		static void OnReturnTypeDeduction(const core::BaseContext&, Command& command, std::uint8_t, core::TypeId, bool reference)
		{
			if (!reference)
				return;
			if (BaseCommandData* data = command.TryGetData(); data && data->GetDynamicType() == BreakStructData::GetStaticType())
			{
				static_cast<BreakStructData*>(data)->m_isReference = true;
				command.OnRefresh();
			}
		}
		static bool QueryValidWildcardType(core::TypeId) { return true; }
	};

	// What both nodes keep of their struct type.
	template <class Self, class Callback>
	class StructFunction : public IntrinsicFunction<Self, Callback>
	{
	public:
		const core::StructDeclaration& GetStructDeclaration() const noexcept { return *m_pDeclaration; }
		core::TypeId GetStructType() const noexcept { return m_type; }

	protected:
		StructFunction(const core::StructDeclaration& declaration, core::TypeId type, Declaration&& nodeDeclaration)
			: IntrinsicFunction<Self, Callback>(TargetType::Const, std::move(nodeDeclaration)), m_pDeclaration(&declaration), m_type(type)
		{
			this->MarkAsConstexpr();
		}

		const core::StructDeclaration* m_pDeclaration;
		core::TypeId m_type;
	};

	class BreakStruct final : public StructFunction<BreakStruct, BreakStructDataCallback>
	{
	public:
		BreakStruct(const core::StructDeclaration& declaration, core::TypeId type)
			: StructFunction(declaration, type, makeBreakDeclaration(declaration, type))
		{
		}

	protected:
		AttributeStorageType QueryAttributeAccessType(AttributeUsageContext) const override { return AttributeStorageType::Reference; }
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext context) const override
		{
			if (context.command && BreakStructData::IsReference(context.command->GetData()))
				return AttributeStorageType::Reference;
			const auto members = m_pDeclaration->GetEntries();
			return context.slot < members.Size() ? impl::getAttributeStorageType(members[context.slot].GetTypeId()) : AttributeStorageType::Default;
		}

		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override
		{
			const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(0);
			if (!value || !value->GetDataPointer())
				return;
			const core::Struct constant(const_cast<void*>(value->GetDataPointer()), m_type.GetId());
			ConstexprEvaluationContext::Results members;
			for (const core::StructVariableProxy& proxy : constant.GetProxies())
				members.EmplaceBack(core::ConstVariableView(proxy.ReadVariable()));
			context.ReturnValues(std::move(members));
		}

		void OnCompileIntrinsic(IntrinsicConstContext& intrinsic) const override
		{
			BaseCompilationCallContext& context = intrinsic.callBase;
			const auto members = m_pDeclaration->GetEntries();
			const bool isReference = BreakStructData::IsReference(intrinsic.base.GetCommandData());
			std::vector<std::uint8_t> used;
			for (const std::uint8_t slot : intrinsic.EnumUsedReturnSlots())
				used.push_back(slot);
			const auto load = [&](std::uint8_t slot) { loadStructMember(context, members[slot], isReference && context.IsReturnUsedAsRef(slot)); };
			if (used.size() == 1)
			{
				context.AccessAttribute(0);
				load(used[0]);
				return;
			}
			// One local holds the struct (or its address) for every member read.
			const AttributeAsLocalState held = context.AccessAttributeAsLocal(0, false);
			for (const std::uint8_t slot : used)
			{
				if (held.isReference)
					context.Generator().WriteLoadDword(TargetLocation(held.location));
				else
					context.Generator().WriteLoadAsRef(TargetLocation(held.location));
				load(slot);
			}
		}

		void OnCheckCustomCompileErrorsIntrinsic(CompilationErrorContext& context) const override
		{
			if (BreakStructData::IsReference(context.GetCommandData()) && !context.IsAnyReturnUsedAsRef())
				context.ReportCompileWarning(CompileWarning::UnnecessaryReference,
					u"Node is set to return references, but return is used only used by-value. Consider turning off references for this node.");
		}
	};

	class CreateStruct final : public StructFunction<CreateStruct, void>
	{
	public:
		CreateStruct(const core::StructDeclaration& declaration, core::TypeId type)
			: StructFunction(declaration, type, makeCreateDeclaration(declaration, type))
		{
			MarkAsAlwaysPromote();
			MarkAsExplicitPromotion();
		}

	protected:
		AttributeStorageType QueryReturnStorageType(AttributeStorageContext) const override { return AttributeStorageType::Value; }

		void OnEvaluateConstexpr(ConstexprEvaluationContext& context) const override
		{
			const auto values = context.QueryAllAttributeValues();
			if (!values)
				return;
			core::Variable result(m_type);
			const core::Struct built(const_cast<void*>(result.GetDataPointer()), m_type.GetId());
			std::uint8_t slot = 0;
			for (const core::StructVariableProxy& proxy : built.GetProxies())
				proxy.WriteVariable((*values)[slot++]);
			context.ReturnVariable(result);
		}

		// Each member is initialised in place inside the result's frame slot.
		void OnCompileIntrinsic(IntrinsicConstContext& intrinsic) const override
		{
			BaseCompilationCallContext& context = intrinsic.callBase;
			LocalLocation result = intrinsic.QueryReturnLocalLocation(0);
			const bool onStack = !result;
			if (onStack)
				result = intrinsic.MakeLocalVariableReturnTarget(0, true);
			const auto members = m_pDeclaration->GetEntries();
			for (std::uint8_t slot = 0; slot < members.Size(); ++slot)
			{
				context.AccessAttribute(slot);
				const LocalLocation member(result.GetOffsetRaw() - static_cast<std::int32_t>(members[slot].GetOffset()), result.GetIdentity(),
					result.GetSegment());
				context.TypeGenerator(members[slot].GetTypeId()).WriteStoreValue(TargetLocation(member), true);
			}
			context.MarkLocalInitialized(result);
			if (onStack)
				context.Generator().WriteLoadAsRef(TargetLocation(result));
		}
	};

	CommandDataDeclaration BreakStructData::GenerateDeclaration()
	{
		CommandDataDeclaration::Entries entries;
		entries.EmplaceBack(CommandDataDeclaration::MakeEntry(u"IsReference", &BreakStructData::m_isReference, false));
		return CommandDataDeclaration(u"BreakStructData", std::move(entries), true, false);
	}

	bool BreakStructData::IsReference(const BaseCommandData* data) noexcept
	{
		return data && data->GetDynamicType() == GetStaticType() && static_cast<const BreakStructData*>(data)->m_isReference;
	}

	void impl::registerStructCommands(const core::StructDeclaration& declaration, core::TypeId type, sys::WStringView category)
	{
		Registry::Register(GLOBAL_SCOPE, sys::SharedPtr<RegistryEntry>(new CreateStruct(declaration, type)), category);
		Registry::Register(GLOBAL_SCOPE, sys::SharedPtr<RegistryEntry>(new BreakStruct(declaration, type)), category);
	}
}
