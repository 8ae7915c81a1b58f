#include "engine/Entity/Runtime/EntityScriptSupplier.h"

#include "engine/Core/Object.h"
#include "engine/Entity/Data/EntityScriptAccess.h"
#include "engine/Entity/Runtime/Entity.h"
#include "engine/Entity/Runtime/EntityReference.h"
#include "engine/Event/Compile/CompilationCallContext.h"
#include "engine/Event/Runtime/NullRefException.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Game/SceneContext.h"

namespace vl::event
{
	ecs::Entity* CustomObjectSupplier<ecs::Entity>::FromUnderlying(const ecs::EntityReference& reference) noexcept
	{
		return reference.GetOwnedObject();
	}

	ecs::EntityReference& CustomObjectSupplier<ecs::Entity>::ToUnderlying(const ecs::Entity& entity) noexcept
	{
		return entity.GetReference();
	}

	core::TypeId CustomObjectSupplier<ecs::Entity>::GenerateTypeId() noexcept
	{
		return core::TypeId(core::VariableType::Object, core::ObjectHelper<ecs::EntityReference>::GetStaticType());
	}

	void CustomObjectSupplier<ecs::Entity>::Throw(const ecs::EntityReference& reference)
	{
		ecs::impl::throwMissingEntity(&reference);
	}

	ecs::Entity& CustomObjectSupplier<ecs::Entity>::FromUnderlyingChecked(const ecs::EntityReference& reference)
	{
		ecs::Entity* entity = FromUnderlying(reference);
		if (!entity)
			Throw(reference);
		return *entity;
	}

	void CustomObjectSupplier<ecs::Entity>::ThrowNull() { throw NullRefException("The entity given to an entity function was null."); }

	void BytecodeAttributeSupplier<ecs::EntityHandle>::CompileAccessAttribute(BaseCompilationCallContext& context, std::uint8_t& index)
	{
		context.AccessAttribute(index++);
		context.WriteLoadContext();
	}

	ecs::EntityHandle BytecodeAttributeSupplier<ecs::EntityHandle>::PopAttribute(Stack& stack)
	{
		const game::SceneContext& context = impl::popSceneContext(stack);
		const auto* reference = stack.Pop<const ecs::EntityReference*>();
		if (!reference || !context.GetSceneRuntime())
			return {};
		return reference->GetHandle(*context.GetSceneRuntime());
	}
}
