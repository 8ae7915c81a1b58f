#include "engine/Core/Package.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/GameExtention.h"
#include "engine/Core/GameTimeExtention.h"
#include "engine/Core/GameTimeSystem.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/WindowPlayerSystem.h"
#include "sdk/File/Path.h"

namespace vl::core
{
	Package::Package(platform::InstanceHandle instance)
		: m_windowModule(instance, &m_messageHandler), m_context{&m_moduleManager, &m_messageHandler, &m_windowModule}
	{
	}

	// Members go in reverse order: module manager, window module, message handler.
	Package::~Package() = default;

	void Package::SetupDefaultModulesPath()
	{
		m_moduleManager.SetDefaultModulesPath(file::getAbsolutePath(u"../Game/Plugins/"));
	}

	void Package::OnRegisterTypes(const BaseContext&)
	{
		BaseTypeRegistry::RegisterType(u"Bool", TypeId(VariableType::Bool));
		BaseTypeRegistry::RegisterType(u"Float", TypeId(VariableType::Float));
		BaseTypeRegistry::RegisterType(u"Int", TypeId(VariableType::Int));
		BaseTypeRegistry::RegisterType(u"String", TypeId(VariableType::String));
		BaseTypeRegistry::RegisterType(u"Byte", TypeId(VariableType::Byte));
		EnumRegistry::RegisterEnum<ClassUsage>(
			u"ClassUsage", {{u"Default", ClassUsage::Default}, {u"Abstract", ClassUsage::Abstract}, {u"Final", ClassUsage::Final}});
	}

	void Package::OnRegisterEvents() {}

	void Package::OnAddExtentions(const BaseContext& context)
	{
		GameExtention::Register(context, true);
		GameTimeExtention::Register(context, false);
		GameTimeSystem::Register(context, u"Application\\Core");
		WindowPlayerSystem::Register(context, u"Application\\Core");
	}
}
