#pragma once
// The entity area's package: registers the area's data types (the hierarchy
// record first) and the entity reference's object type. Further data types,
// systems and the entity script bindings join it with the entity area.

#include "engine/Core/BasePackage.h"
#include "engine/Entity/Context.h"

namespace vl::ecs
{
	class Package : public core::BasePackage
	{
	public:
		Package() noexcept = default;

		Context& GetContext() noexcept { return m_context; }

		// The data registry is static: a second engine in the same process
		// finds the types registered and registers nothing again.
		void OnRegisterTypes(const core::BaseContext& context) override;
		void OnRegisterEvents() override {}
		void OnAddExtentions(const core::BaseContext&) override {}

	private:
		Context m_context;
	};
}
