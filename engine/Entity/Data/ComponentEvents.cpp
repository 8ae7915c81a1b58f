#include "engine/Entity/Data/ComponentEvents.h"

#include "engine/Core/DynamicEnum.h"
#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Data/BaseComponentPool.h"
#include "engine/Entity/Data/ComponentDeclaration.h"
#include "engine/Entity/Data/ComponentRegistry.h"
#include "engine/Entity/Data/EntityScriptAccess.h"
#include "engine/Entity/Prefab/EntityPrefabComponent.h"
#include "engine/Entity/Prefab/Prefab.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityWorld.h"
#include "engine/Event/Binding/AttributeAccess.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Nodes/ConstexprEvaluationContext.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Game/SceneContext.h"
#include "sdk/File/FileException.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vl::ecs::impl
{
	// A component type as a functor parameter. Compiled code keeps the
	// type's name; the id is read from the declaration whenever a call's code
	// is written, so ids of this process are never stored.
	struct ComponentFunctorParam
	{
		const ComponentDeclaration* declaration = nullptr;

		friend bool operator==(const ComponentFunctorParam&, const ComponentFunctorParam&) noexcept = default;
		std::uint64_t Hash() const noexcept { return reinterpret_cast<std::uintptr_t>(declaration); }
	};
}

namespace vl::event
{
	template <>
	struct FunctorArgumentHelper<ecs::impl::ComponentFunctorParam>
	{
		static constexpr const char* Name = "ComponentDeclaration";

		static void Serialize(BytecodeSerializeStream& stream, const ecs::impl::ComponentFunctorParam& param)
		{
			stream.GetStream().WriteWideStringView(param.declaration->GetName());
		}
		// Code of a type this process did not register (its plug-in is not
		// loaded) cannot run: it is refused with the type's name.
		static ecs::impl::ComponentFunctorParam Deserialize(BytecodeDeserializeStream& stream)
		{
			const std::u16string name = stream.ReadWideString();
			const ecs::ComponentDeclaration* declaration = ecs::ComponentRegistry::GetDeclaration(name);
			if (!declaration)
				throw file::FileException(sys::format("The script code uses the component type '{}', which is not registered.", name));
			return {declaration};
		}
		static void Format(BytecodeFormatStream& stream, const ecs::impl::ComponentFunctorParam& param)
		{
			impl::writeFormatData(stream, FormatValue(param));
		}
		static std::string FormatValue(const ecs::impl::ComponentFunctorParam& param) { return sys::toUtf8(param.declaration->GetName()); }
	};
}

namespace vl::ecs
{
	namespace
	{
		using ComponentParam = impl::ComponentFunctorParam;

		// The call data of the functors: the type id, and for the attach the
		// frame slot that receives the component (its segment and identity
		// matter only until the frame is laid out).
		struct AccessComponentCall
		{
			std::uint8_t type = BaseComponent::INVALID_TYPE;

			void operator()(const event::ExecutionState& state) const
			{
				Entity& entity = event::impl::popEntityFromStack(*state.pStack);
				BaseComponent* component = entity.GetComponent(type);
				if (!component)
					impl::notifyMissingComponent(entity, type);
				state.pStack->Push<void*>(component);
			}
		};

		struct AccessComponentCheckedCall
		{
			std::uint8_t type = BaseComponent::INVALID_TYPE;

			void operator()(const event::ExecutionState& state) const noexcept
			{
				const auto* reference = state.pStack->Pop<const EntityReference*>();
				Entity* entity = reference ? reference->GetOwnedObject() : nullptr;
				state.pStack->Push<void*>(entity ? entity->GetComponent(type) : nullptr);
			}
		};

		struct AttachComponentCall
		{
			std::uint8_t type = BaseComponent::INVALID_TYPE;
			std::uint8_t segment = 0;
			std::uint16_t identity = 0;
			std::int32_t offset = event::LocalLocation::NO_OFFSET;

			static AttachComponentCall From(std::uint8_t type, const event::LocalLocation& local) noexcept
			{
				return AttachComponentCall{type, local.GetSegment(), local.GetIdentity(), local.GetOffsetRaw()};
			}
			void Fixup(event::LocationFixups fixups) noexcept
			{
				event::LocalLocation local(offset, identity, segment);
				local.Fixup(fixups);
				*this = From(type, local);
			}
			void operator()(const event::ExecutionState& state) const
			{
				const auto* context = state.pStack->Pop<const game::SceneContext*>();
				const auto* reference = state.pStack->Pop<const EntityReference*>();
				if (!reference)
					impl::throwMissingEntity(nullptr);
				Entity& entity = impl::getEntityForEvent(*reference);
				if (!context)
					throw event::NullRefException(sys::format("Component '{}' cannot be attached outside a running scene.",
						ComponentRegistry::GetComponentName(type)));
				BaseComponent* component = &World::GetChecked(*context).GetEntities().AttachComponent(entity, type);
				std::memcpy(state.pFrame - offset, &component, sizeof(component));
			}
		};
		static_assert(sizeof(AttachComponentCall) == 8);

		struct AccessPrefabComponentCall
		{
			std::uint8_t type = BaseComponent::INVALID_TYPE;

			void operator()(const event::ExecutionState& state) const
			{
				const auto* prefab = state.pStack->Pop<const Prefab*>();
				if (!prefab)
					throw event::NullRefException(
						sys::format("The prefab whose '{}' defaults are read was null.", ComponentRegistry::GetComponentName(type)));
				const Entity* entity = impl::getEntityFromPrefab(prefab);
				const BaseComponent* component = entity ? entity->GetComponent(type) : nullptr;
				if (!component)
					throw VLRuntimeError(
						sys::format("Prefab '{}' doesn't have component '{}'.", prefab->GetName(), ComponentRegistry::GetComponentName(type)));
				state.pStack->Push<const void*>(component);
			}
		};

		// One pointer in, one pointer out; the attach takes the context and the entity.
		constexpr std::uint32_t ComponentCallSlot = 8;

		struct ComponentCalls
		{
			event::FunctorCDataIdentity<ComponentParam> access;
			event::FunctorCDataIdentity<ComponentParam> accessChecked;
			event::FunctorCDataIdentity<ComponentParam, event::LocalLocation> attach;
			event::FunctorCDataIdentity<ComponentParam> accessPrefab;
		};

		ComponentCalls& componentCalls() noexcept
		{
			static ComponentCalls s_calls;
			return s_calls;
		}

		void writeComponentCall(event::BytecodeGenerator& generator, const event::FunctorCDataIdentity<ComponentParam>& functor,
			const ComponentDeclaration& declaration)
		{
			event::impl::writeCallFunctor(generator, functor.Create(ComponentParam{&declaration}), functor.GetName());
		}

		// Where native code keeps a component's address for the length of one call.
		constexpr event::LocalVariableType componentAddressLocal() noexcept
		{
			return event::LocalVariableType::MakeReference(core::TypeId(core::VariableType::Int));
		}

		core::Variable entitySelfDefault()
		{
			const core::SpecificType type(core::ObjectHelper<EntityReference>::GetStaticType(), EntityReference::NO_SUBTYPE);
			return core::Variable::FromObject(core::ObjectRegistry::CreateSelfObject(type));
		}

		event::AttributeDeclaration makeComponentEntityInput()
		{
			return event::AttributeDeclaration(u"entity", core::BaseAttributeEntry::TypeParam(entitySelfDefault()), false, false, false);
		}

		event::AttributeDeclaration makeComponentValueInput(const ComponentDeclaration::Entry& entry)
		{
			return event::AttributeDeclaration(entry.GetName().ToString(), core::BaseAttributeEntry::TypeParam(entry.GetDefault()), false, false, true);
		}

		event::AttributeDefinition componentAttributeDefinition(sys::WStringView context, const ComponentDeclaration::Entry& entry)
		{
			return event::AttributeDefinition(context, entry.GetAttributeFunctions(), entry.GetName());
		}

		class ComponentAttachEntry final : public event::IntrinsicCommand<ComponentAttachEntry>
		{
		public:
			ComponentAttachEntry(sys::WStringView context, const ComponentDeclaration& declaration)
				: IntrinsicCommand(MakeDeclaration(declaration)), m_context(context), m_pDeclaration(&declaration)
			{
			}

		private:
			static event::Declaration MakeDeclaration(const ComponentDeclaration& declaration)
			{
				event::Declaration::Attributes attributes;
				attributes.EmplaceBack(makeComponentEntityInput());
				for (const ComponentDeclaration::Entry& entry : declaration.GetEntries())
					attributes.EmplaceBack(makeComponentValueInput(entry));
				return CreateCommandDeclaration(sys::format(u"AttachEntity{}Component", declaration.GetName()), std::move(attributes), {});
			}

			void OnCompileIntrinsic(event::CompilationCallContext& call) const override
			{
				event::BytecodeGenerator& generator = call.Generator();
				call.AccessAttribute(0);
				call.WriteLoadContext();
				const event::LocalVariableType addressType = componentAddressLocal();
				const event::LocalLocation local = call.MakeLocalVariable(addressType, false, false);
				const auto& attach = componentCalls().attach;
				event::impl::writeCallFunctor(generator, attach.Create(ComponentParam{m_pDeclaration}, local), attach.GetName());
				call.MarkLocalInitialized(local);
				std::uint8_t input = 1;
				for (const ComponentDeclaration::Entry& entry : m_pDeclaration->GetEntries())
				{
					addressType.WriteLoad(generator, local);
					call.AccessAttribute(input++);
					call.WriteAttributeSetter(componentAttributeDefinition(m_context, entry));
				}
				call.ReleaseLocals();
				call.CallOutputSlot(0);
			}

			sys::WStringView m_context;
			const ComponentDeclaration* m_pDeclaration;
		};

		class GetPrefabComponentDefaults final : public event::IntrinsicFunction<GetPrefabComponentDefaults>
		{
		public:
			GetPrefabComponentDefaults(sys::WStringView context, const ComponentDeclaration& declaration)
				: IntrinsicFunction(event::TargetType::Const, MakeDeclaration(declaration)), m_context(context), m_pDeclaration(&declaration)
			{
				MarkAsConstexpr();
			}

		private:
			static event::Declaration MakeDeclaration(const ComponentDeclaration& declaration)
			{
				const core::TypeId prefabType(core::VariableType::Object, core::ObjectHelper<Prefab>::GetStaticType());
				event::Declaration::Attributes attributes;
				attributes.EmplaceBack(u"Prefab", core::BaseAttributeEntry::TypeParam(prefabType), false, false, false);
				event::Declaration::Returns returns;
				for (const ComponentDeclaration::Entry& entry : declaration.GetEntries())
					returns.EmplaceBack(entry.GetName().ToString(), entry.GetTypeId(), false);
				return event::Declaration::CreateConst(sys::format(u"GetPrefab{}Defaults", declaration.GetName()), std::move(attributes),
					std::move(returns));
			}

			void ReturnAttribute(event::IntrinsicConstContext& context, std::uint8_t slot) const
			{
				// Compiled as a call, the values pushed in slot order go to their
				// targets after the node's code; evaluated for a reader, each goes
				// into the slot's local or stays where the reader takes it.
				context.callBase.WriteAttributeGetter(std::nullopt, false, componentAttributeDefinition(m_context, m_pDeclaration->GetEntries()[slot]));
				if (context.constCall)
					context.ReturnExplicitPromotedSlot(slot);
			}

			void OnCompileIntrinsic(event::IntrinsicConstContext& context) const override
			{
				std::vector<std::uint8_t> used;
				for (const std::uint8_t slot : context.EnumUsedReturnSlots())
					used.push_back(slot);
				// Evaluated for a reader that takes the returns from the script
				// stack (no slot locals), the reader finds every return there.
				if (context.constCall && std::any_of(used.begin(), used.end(), [&](std::uint8_t slot) { return !context.QueryReturnLocalLocation(slot); }))
				{
					used.clear();
					for (std::uint8_t slot = 0; slot < m_pDeclaration->GetEntries().Size(); ++slot)
						used.push_back(slot);
				}
				context.callBase.AccessAttribute(0);
				event::BytecodeGenerator& generator = context.callBase.Generator();
				writeComponentCall(generator, componentCalls().accessPrefab, *m_pDeclaration);
				if (used.size() == 1)
				{
					ReturnAttribute(context, used.front());
					return;
				}
				// Every used return reads the component again; unused ones are not read.
				const event::LocalVariableType addressType = componentAddressLocal();
				const event::LocalLocation local = context.MakeLocalVariable(addressType, false);
				addressType.WriteStore(generator, local, false);
				context.callBase.MarkLocalInitialized(local);
				for (const std::uint8_t slot : used)
				{
					addressType.WriteLoad(generator, local);
					ReturnAttribute(context, slot);
				}
			}

			void OnEvaluateConstexpr(event::ConstexprEvaluationContext& context) const override
			{
				const std::optional<core::ConstVariableView> value = context.QueryAttributeValue(0);
				if (!value || !value->GetDataPointer())
					return;
				const auto* prefab = static_cast<const Prefab*>(value->ToObject().GetObjectPtr());
				if (!prefab)
					return;
				const Entity* entity = impl::getEntityFromPrefab(prefab);
				const BaseComponent* component = entity ? entity->GetComponent(m_pDeclaration->GetId()) : nullptr;
				if (!component)
				{
					context.ReportError(event::CompileError::InvalidAttributeValue,
						sys::format(u"Prefab '{}' is missing component '{}'.", prefab->GetName(), m_pDeclaration->GetName()));
					return;
				}
				event::ConstexprEvaluationContext::Results results;
				for (const ComponentDeclaration::Entry& entry : m_pDeclaration->GetEntries())
					results.EmplaceBack(entry.GetValue(*component));
				context.ReturnValues(std::move(results));
			}

			sys::WStringView m_context;
			const ComponentDeclaration* m_pDeclaration;
		};

		// The entity's component, checked for null in a null-checked call.
		void compileAccessComponent(event::BaseCompilationCallContext& call, const ComponentDeclaration& declaration)
		{
			call.AccessAttribute(0);
			const ComponentCalls& calls = componentCalls();
			writeComponentCall(call.Generator(), call.IsNullCheckedCall() ? calls.accessChecked : calls.access, declaration);
		}

		class ComponentAttributeGetterEntry final : public event::VariableGetterRegistryEntry
		{
		public:
			ComponentAttributeGetterEntry(const ComponentDeclaration& declaration, sys::WStringView context, const ComponentDeclaration::Entry& entry)
				: VariableGetterRegistryEntry(MakeDeclaration(declaration, entry)), m_context(context), m_pDeclaration(&declaration), m_pEntry(&entry)
			{
				SetClassCallMode(event::ClassCallMode::Always);
			}

		private:
			static event::Declaration MakeDeclaration(const ComponentDeclaration& declaration, const ComponentDeclaration::Entry& entry)
			{
				event::Declaration::Attributes attributes;
				attributes.EmplaceBack(makeComponentEntityInput());
				event::Declaration::Returns returns;
				// A member with an address is handed out by reference: readers
				// read and write the component's own attribute.
				returns.EmplaceBack(sys::format(u"{}::{}", declaration.GetName(), entry.GetName()), entry.GetTypeId(), entry.CanBeReference());
				return event::Declaration::CreateConst(sys::format(u"GetEntity{}{}", declaration.GetName(), entry.GetName()), std::move(attributes),
					std::move(returns));
			}

			// A skipped read (null entity or missing component in a
			// null-checked call) gives the attribute type's default; read by
			// reference, a default of the call's own, made before the check so
			// that both paths leave it set.
			void CompileLoadValue(event::BaseCompilationCallContext& call, bool asReference) const override
			{
				const core::TypeId type = m_pEntry->GetTypeId();
				std::optional<event::LocalLocation> fallback;
				if (asReference && call.IsNullCheckedCall())
					fallback = call._GetContext().AllocateLocal(event::LocalVariableType(type), event::CompilationContext::LIFETIME_CALL, true);
				compileAccessComponent(call, *m_pDeclaration);
				const event::AttributeDefinition definition = componentAttributeDefinition(m_context, *m_pEntry);
				call.TryGenerateNullCheckedCall([&] { call.WriteAttributeGetter(std::nullopt, asReference, definition); },
					[&]
					{
						if (fallback)
							call.Generator().WriteLoadAsRef(event::TargetLocation(*fallback));
						else if (!asReference)
							call.TypeGenerator(type).WritePushDefaultValueConstant();
					});
			}

			sys::WStringView m_context;
			const ComponentDeclaration* m_pDeclaration;
			const ComponentDeclaration::Entry* m_pEntry;
		};

		class ComponentAttributeSetterEntry final : public event::VariableSetterRegistryEntry
		{
		public:
			ComponentAttributeSetterEntry(const ComponentDeclaration& declaration, sys::WStringView context, const ComponentDeclaration::Entry& entry)
				: VariableSetterRegistryEntry(MakeDeclaration(declaration, entry)), m_context(context), m_pDeclaration(&declaration), m_pEntry(&entry)
			{
				SetClassCallMode(event::ClassCallMode::Always);
			}

		private:
			static event::Declaration MakeDeclaration(const ComponentDeclaration& declaration, const ComponentDeclaration::Entry& entry)
			{
				event::Declaration::Attributes attributes;
				attributes.EmplaceBack(makeComponentEntityInput());
				attributes.EmplaceBack(makeComponentValueInput(entry));
				return event::Declaration::CreateNonConst(sys::format(u"SetEntity{}{}", declaration.GetName(), entry.GetName()), std::move(attributes),
					{});
			}

			sys::WStringView QueryTypeName() const override { return m_pDeclaration->GetName(); }
			core::ConstVariableView QueryDefaultValue() const override { return m_pEntry->GetDefault(); }

			event::VariableSetterTarget QueryTargetKind(event::CompilationCallContext&) const override { return event::VariableSetterTarget::Object; }
			void CompileAccessTarget(event::CompilationCallContext& call) const override { compileAccessComponent(call, *m_pDeclaration); }
			void CompileSaveValue(event::CompilationCallContext& call, const event::LocalLocation& local) const override
			{
				call.WriteAttributeGetter(std::nullopt, false, componentAttributeDefinition(m_context, *m_pEntry));
				call.TypeGenerator(m_pEntry->GetTypeId()).WriteStoreValue(local, true);
			}
			void CompileStoreValue(event::CompilationCallContext& call) const override
			{
				call.WriteAttributeSetter(componentAttributeDefinition(m_context, *m_pEntry));
			}

			sys::WStringView m_context;
			const ComponentDeclaration* m_pDeclaration;
			const ComponentDeclaration::Entry* m_pEntry;
		};

		void registerComponentNode(event::RegistryEntry* entry, sys::WStringView folder)
		{
			event::Registry::Register(event::GLOBAL_SCOPE, sys::SharedPtr<event::RegistryEntry>(entry), folder);
		}
	}

	namespace impl
	{
		void initComponentCalls()
		{
			ComponentCalls& calls = componentCalls();
			calls.access = event::registerFunctor<ComponentParam>(
				"AccessComponent", [](const ComponentParam& param) { return AccessComponentCall{param.declaration->GetId()}; },
				event::FunctorStackEffect{ComponentCallSlot, ComponentCallSlot});
			calls.accessChecked = event::registerFunctor<ComponentParam>(
				"AccessComponent_Checked", [](const ComponentParam& param) { return AccessComponentCheckedCall{param.declaration->GetId()}; },
				event::FunctorStackEffect{ComponentCallSlot, ComponentCallSlot});
			calls.attach = event::registerFunctor<ComponentParam, event::LocalLocation>(
				"AttachComponent",
				[](const ComponentParam& param, const event::LocalLocation& local) { return AttachComponentCall::From(param.declaration->GetId(), local); },
				event::FunctorStackEffect{2 * ComponentCallSlot, 0});
			calls.accessPrefab = event::registerFunctor<ComponentParam>(
				"AccessPrefabComponent", [](const ComponentParam& param) { return AccessPrefabComponentCall{param.declaration->GetId()}; },
				event::FunctorStackEffect{ComponentCallSlot, ComponentCallSlot});
		}
	}

	void registerComponentEvents(const ComponentDeclaration& declaration, sys::WStringView category)
	{
		static bool callsRegistered = false;
		if (!callsRegistered)
		{
			callsRegistered = true;
			impl::initComponentCalls();
		}

		const sys::WStringView name = declaration.GetName();
		const sys::WStringView context = event::SymbolRegistry::RegisterAttributeContext(sys::format(u"Component_{}", name));
		core::DynamicEnum<BaseComponent>::RegisterValue(declaration.GetId(), name);
		registerComponentNode(new ComponentAttachEntry(context, declaration), category);
		registerComponentNode(new GetPrefabComponentDefaults(context, declaration), category);
		if (declaration.GetEntries().Size() == 0)
			return;
		const std::u16string folder = sys::format(u"{}\\{}", category, name);
		for (const ComponentDeclaration::Entry& entry : declaration.GetEntries())
		{
			event::SymbolRegistry::RegisterAttribute(context, entry);
			registerComponentNode(new ComponentAttributeGetterEntry(declaration, context, entry), folder);
			registerComponentNode(new ComponentAttributeSetterEntry(declaration, context, entry), folder);
		}
	}
}
