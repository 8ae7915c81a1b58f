#pragma once
// The typed base of a component type:
//
//     struct Health final : Component<Health> { float value = 100.0f; static ComponentDeclaration GenerateDeclaration(); };
//     ComponentRegistry::RegisterComponent<Health>(u"Engine\\Entity", false);
//
// Component<T> gives T its one-byte type id, drawn from the component type
// counter on the first call and fixed for the process, and its declaration,
// built once by T::GenerateDeclaration.

#include "engine/Core/TypeSupplier.h"
#include "engine/Entity/Data/BaseComponent.h"
#include "engine/Entity/Data/ComponentDeclaration.h"

#include <cstdint>

namespace vl::ecs
{
	template <class T>
	struct Component : BaseComponent
	{
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = core::TypeSupplier<BaseComponent>::GenerateNextTypeId();
			return type;
		}

		static const ComponentDeclaration& GetStaticDeclaration()
		{
			static const ComponentDeclaration declaration = T::GenerateDeclaration();
			return declaration;
		}

		const ComponentDeclaration& GetDeclaration() const override { return GetStaticDeclaration(); }
		std::uint8_t GetDynamicType() const override { return GetStaticType(); }
	};
}
