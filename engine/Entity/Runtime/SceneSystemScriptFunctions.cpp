// What the entity scene system offers scripts: an entity's or a
// component's active state switched for a scope, and a forced re-read of an
// entity's children by the data systems.

#include "engine/Entity/Runtime/SceneSystem.h"

#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityManager.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Entity/Runtime/EntityScriptSupplier.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/BytecodeBindEntry.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Compile/CompilationContext.h"
#include "engine/Event/Compile/CompilationScopeContext.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace vl::ecs
{
	namespace
	{
		// The entity scene system of the calling script's scene.
		SceneSystem& scriptSceneSystem(const game::SceneContext& context)
		{
			(void)World::GetChecked(context);
			SceneSystem* system = impl::findSceneSystem(context);
			if (!system)
				event::impl::throwNoGameSystem();
			return *system;
		}

		Entity& scopedEntityArgument(const EntityReference* reference)
		{
			if (!reference)
				event::CustomObjectSupplier<Entity>::ThrowNull();
			return event::CustomObjectSupplier<Entity>::FromUnderlyingChecked(*reference);
		}

		// The entity of a scope that ends; its absence is the script's error.
		Entity& scopeEntity(const sys::SharedPtr<EntityReference>& reference)
		{
			Entity* entity = reference ? reference->GetOwnedObject() : nullptr;
			if (!entity)
				throw event::NullRefException(sys::format("Entity '{}' does not exist anymore.", reference ? reference->GetUID() : 0x7FFFFFFF));
			return *entity;
		}

		// A command whose function sets a state when the node is entered and
		// whose finalizer restores it where output 0's path ends; output 1
		// ("then") follows. The function's result lives on the heap until the
		// finalizer has run, its address in a local of the node's path.
		template <class Scope, class... Args>
		class ScopedStateEntry final : public event::BaseBytecodeBindRegistryEntry
		{
		public:
			using Function = Scope (SceneSystem::*)(Entity&, Args...);
			using Finalizer = void (SceneSystem::*)(const Scope&);

			ScopedStateEntry(sys::WStringView text, Function function, Finalizer finalizer)
				: BaseBytecodeBindRegistryEntry(event::TargetType::Default, NO_WATCHED_SLOT, false, event::recordSourceDefinition(),
					  MakeDeclaration(text))
			{
				MarkAsBind();
				const std::string name = sys::toUtf8(GetName());
				auto call = [function](const event::ExecutionState& state) { Call(function, *state.pStack); };
				m_call = event::registerFunctor<>(name + "_wrapper_scoped", call, event::FunctorStackEffect{ArgumentBytes + 16u, 0});
				auto finalize = [finalizer](const event::ExecutionState& state) { Finalize(finalizer, *state.pStack); };
				m_finalizer = event::registerFunctor<>(name + "_finalizer", finalize, event::FunctorStackEffect{16, 0});
			}

		private:
			static constexpr std::uint32_t ArgumentBytes = (8u + ... + event::impl::SupplierOf<Args>::StackSize);

			static event::Declaration MakeDeclaration(sys::WStringView text)
			{
				const event::BindTypeEntry entity{event::CustomObjectSupplier<Entity>::GenerateTypeId(), false, false, true};
				const event::impl::BindInputTypes<Args...> inputs(&entity);
				event::Declaration parsed = event::impl::makeBindDeclaration(text, {}, inputs.View(), {}, false);
				event::Declaration::Inputs in;
				in.EmplaceBack(std::u16string());
				event::Declaration::Outputs out;
				out.EmplaceBack(std::u16string(), false);
				out.EmplaceBack(std::u16string(u"then"), false);
				event::Declaration::Attributes attributes;
				for (const event::AttributeDeclaration& attribute : parsed.GetAttributes())
					attributes.PushBack(attribute);
				return event::Declaration(parsed.GetName().ToString(), std::move(in), std::move(out), std::move(attributes), {});
			}

			// Pops the context, the arguments (last first), the entity and the
			// address of the local that keeps the scope.
			static void Call(Function function, event::Stack& stack)
			{
				const game::SceneContext& context = event::impl::popSceneContext(stack);
				CallIndexed(function, context, stack, std::index_sequence_for<Args...>());
			}

			template <std::size_t... K>
			static void CallIndexed(Function function, const game::SceneContext& context, event::Stack& stack, std::index_sequence<K...>)
			{
				constexpr std::size_t count = sizeof...(Args);
				std::tuple<typename event::impl::SupplierOf<Args>::Held...> held;
				((std::get<count - 1 - K>(held) =
						 event::impl::SupplierOf<std::tuple_element_t<count - 1 - K, std::tuple<Args...>>>::PopAttribute(stack)),
					...);
				Entity& entity = scopedEntityArgument(stack.Pop<const EntityReference*>());
				auto** kept = stack.Pop<Scope**>();
				SceneSystem& system = scriptSceneSystem(context);
				auto scope = std::make_unique<Scope>((system.*function)(entity, event::impl::SupplierOf<Args>::Pass(std::get<K>(held))...));
				*kept = scope.release();
			}

			// Pops the context and the kept scope, which goes whatever the finalizer does.
			static void Finalize(Finalizer finalizer, event::Stack& stack)
			{
				const game::SceneContext& context = event::impl::popSceneContext(stack);
				const std::unique_ptr<Scope> scope(stack.Pop<Scope*>());
				if (scope)
					(scriptSceneSystem(context).*finalizer)(*scope);
			}

			event::ScopedCommandType QueryScopedCommand(const event::RuntimeCommand&) const override { return event::ScopedCommandType::Scoped; }
			bool QueryScopedOutputSlot(event::ConditionalSlotContext context) const override { return context.slot == 0; }

			void OnCompile(event::CompilationContext& context) const override
			{
				event::CompilationCallContext call(context, context.BeginCall());
				event::BytecodeGenerator& generator = call.Generator();
				const event::LocalLocation kept = call.MakeLocalVariable(event::LocalVariableType::MakeQword(), true, true);
				event::impl::compileFinalizerCall(call,
					[&]
					{
						generator.WriteLoadAsRef(event::TargetLocation(kept));
						for (std::uint8_t n = 0; n <= sizeof...(Args); ++n)
							call.AccessAttribute(n);
						call.WriteLoadContext();
						event::impl::writeCallFunctor(generator, m_call.Create(), m_call.GetName());
					},
					[&]
					{
						generator.WriteLoadDword(kept);
						call.WriteLoadContext();
						event::impl::writeCallFunctor(generator, m_finalizer.Create(), m_finalizer.GetName());
					});
			}

			event::FunctorCDataIdentity<> m_call;
			event::FunctorCDataIdentity<> m_finalizer;
		};

		template <class Scope, class... Args>
		sys::SharedPtr<event::RegistryEntry> makeScopedStateEntry(sys::WStringView text, Scope (SceneSystem::*function)(Entity&, Args...),
			void (SceneSystem::*finalizer)(const Scope&))
		{
			return sys::SharedPtr<event::RegistryEntry>(new ScopedStateEntry<Scope, Args...>(text, function, finalizer));
		}
	}

	SceneSystem::EntityStateScope SceneSystem::DoEntityState(Entity& entity, bool isActive)
	{
		const bool wasActive = entity.IsActive();
		m_world.GetEntities().ActivateEntity(entity, isActive);
		return {wasActive, sys::SharedPtr<EntityReference>(&entity.GetReference())};
	}

	void SceneSystem::DoEntityStateFinalizer(const EntityStateScope& scope)
	{
		Entity& entity = scopeEntity(std::get<1>(scope));
		m_world.GetEntities().ActivateEntity(entity, std::get<0>(scope));
	}

	SceneSystem::ComponentStateScope SceneSystem::DoComponentState(Entity& entity, core::DynamicEnum<BaseComponent> component, bool isActive)
	{
		const bool wasActive = entity.IsComponentActive(component.GetValue());
		m_world.GetEntities().ActivateComponent(entity, component.GetValue(), isActive);
		return {wasActive, component, sys::SharedPtr<EntityReference>(&entity.GetReference())};
	}

	void SceneSystem::DoComponentStateFinalizer(const ComponentStateScope& scope)
	{
		Entity& entity = scopeEntity(std::get<2>(scope));
		m_world.GetEntities().ActivateComponent(entity, std::get<1>(scope).GetValue(), std::get<0>(scope));
	}

	void SceneSystem::OnRegister(sys::WStringView sourcePath)
	{
		const auto bind = [sourcePath](sys::SharedPtr<event::RegistryEntry>&& entry)
		{ event::registerEntry(event::GLOBAL_SCOPE, std::move(entry), sourcePath); };
		bind(makeScopedStateEntry(u"DoComponentState(entity, component, isActive)", &SceneSystem::DoComponentState,
			&SceneSystem::DoComponentStateFinalizer));
		bind(makeScopedStateEntry(u"DoEntityState(entity, isActive)", &SceneSystem::DoEntityState, &SceneSystem::DoEntityStateFinalizer));
		bind(event::makeBindEntry<false>([](const game::SceneContext& context, const EntityReference* entity)
			{ scriptSceneSystem(context).ForceUpdateChildren(scopedEntityArgument(entity)); }, u"ForceUpdateEntityChildren(entity)"));
	}
}
