#include "samples/Builder/BuildContext.h"
#include "samples/Builder/ScriptBlockBuilder.h"

#include "engine/Core/BaseTypeRegistry.h"
#include "engine/Core/GameExtention.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/GameTimeExtention.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Event/Model/FullScope.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Game/SaveGameExtention.h"
#include "engine/Game/SceneGameExtention.h"
#include "engine/Game/ScriptTypes.h"

#include <utility>

namespace vl::sample
{
	BuildContext::BuildContext()
	{
		m_core.moduleManager = &m_moduleManager;
		m_context.core = &m_core;
		m_context.game = &m_game;
		m_context.engineIO = &m_engineIO;
		m_context.asset2 = &m_assetPackage.GetContext();
		m_context.event = &m_eventPackage.GetContext();

		// Script class documents name the plain types as the core package registers them.
		for (const auto& [name, kind] : {std::pair{u"Bool", core::VariableType::Bool}, std::pair{u"Float", core::VariableType::Float},
				 std::pair{u"Int", core::VariableType::Int}, std::pair{u"String", core::VariableType::String},
				 std::pair{u"Byte", core::VariableType::Byte}})
			core::BaseTypeRegistry::RegisterType(name, core::TypeId(kind));
		m_eventPackage.OnRegisterTypes(m_context);
		m_eventPackage.OnRegisterAssets2(*m_assetPackage.GetContext().registry);

		// Scene references (the start scene) are written by their keys.
		game::registerGameScriptTypes(m_sceneStorage);
		// The entity area's types and its asset type "Prefab", whose
		// attributes use the core enumeration of class usages.
		if (core::TypeRegistry<core::Enum>::GetType(u"ClassUsage") == core::NO_SPECIFIC_TYPE)
			core::EnumRegistry::RegisterEnum<core::ClassUsage>(u"ClassUsage",
				{{u"Default", core::ClassUsage::Default}, {u"Abstract", core::ClassUsage::Abstract}, {u"Final", core::ClassUsage::Final}});
		m_ecsPackage.OnRegisterTypes(m_context);
		m_ecsPackage.OnRegisterAssets2(*m_assetPackage.GetContext().registry);
		// The script nodes and triggers that the game's compiled handlers use
		// (an engine of the same process may have registered them).
		if (!event::Registry::GetEntry(event::GLOBAL_SCOPE, u"Throw"))
			m_eventPackage.OnRegisterEvents();
		registerScriptBuildNodes();
		// The script package's extensions, the asset package's, the entity
		// package's, then the core package's, then the game package's.
		m_eventPackage.OnAddExtentions(m_context);
		m_assetPackage.OnAddExtentions(m_context);
		m_ecsPackage.OnAddExtentions(m_context);
		core::GameExtention::Register(m_context, true);
		core::GameTimeExtention::Register(m_context, false);
		game::SceneGameExtention::Register(m_context, false);
		game::SaveGameExtention::Register(m_context, false);
	}
}
