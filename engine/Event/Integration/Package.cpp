#include "engine/Event/Integration/Package.h"

#include "engine/Core/EnumRegistry.h"
#include "engine/Event/Model/InstanceObject.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"

namespace vl::event
{
	Package::Package()
	{
		Registry::RegisterScope(GLOBAL_SCOPE);
		// The root block is its own parent: the empty name.
		Registry::RegisterBlock(u"", u"");
	}

	void Package::OnRegisterTypes(const core::BaseContext&) { registerScriptClassEnums(); }

	void registerScriptClassEnums()
	{
		static const bool registered = []
		{
			core::EnumRegistry::RegisterEnum<Visibility>(u"EventVisibility", {
				{u"Public", Visibility::Public},
				{u"Protected", Visibility::Protected},
				{u"Private", Visibility::Private},
			});
			core::EnumRegistry::RegisterEnum<GetterVisibility>(u"GetterVisibility", {
				{u"Auto", GetterVisibility::Auto},
				{u"Public", GetterVisibility::Public},
				{u"Protected", GetterVisibility::Protected},
				{u"Private", GetterVisibility::Private},
			});
			core::EnumRegistry::RegisterEnum<MethodType>(u"MethodType", {
				{u"Default", MethodType::Default},
				{u"Virtual", MethodType::Virtual},
				{u"PureVirtual", MethodType::PureVirtual},
				{u"Static", MethodType::Static},
			});
			return true;
		}();
		(void)registered;
	}
}
