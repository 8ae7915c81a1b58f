#include "engine/Event/Integration/Package.h"
#include "engine/Event/Binding/CustomTriggerEntries.h"
#include "engine/Event/Binding/DelegateEntries.h"
#include "engine/Asset2/Asset.h"
#include "engine/Asset2/Context.h"
#include "engine/Asset2/IO.h"
#include "engine/Asset2/Registry.h"
#include "engine/Core/BaseContext.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Event/Binding/AttributeAccess.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Compile/TypeCasts.h"
#include "engine/Entity/Data/DataRegistry.h"
#include "engine/Entity/Runtime/PrefabRegistry.h"
#include "engine/Event/Integration/BuiltinTriggers.h"
#include "engine/Event/Integration/EventData.h"
#include "engine/Event/Integration/EventPrefabComponent.h"
#include "engine/Event/Integration/EventGameSystem.h"
#include "engine/Event/Integration/EventSceneSystem.h"
#include "engine/Event/Integration/GameExtension.h"
#include "engine/Event/Integration/PlayerSystem.h"
#include "engine/Event/Integration/SceneExtension.h"
#include "engine/Event/Integration/Trigger.h"
#include "engine/Event/Model/EventAsset.h"
#include "engine/Event/Model/IO.h"
#include "engine/Event/Model/Instance.h"
#include "engine/Event/Model/InstanceObject.h"
#include "engine/Event/Model/Method.h"
#include "engine/Event/Model/Registry.h"
#include "engine/Event/Model/Variable.h"
#include "engine/Event/Model/VariableUnapplyMode.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibrary.h"
#include "engine/Event/Nodes/BaseIntrinsics.h"
#include "engine/Event/Nodes/MethodCallData.h"
#include "engine/Event/Nodes/PrimitiveIntrinsics.h"
#include "engine/Event/Nodes/StructIntrinsics.h"
#include "engine/Event/Nodes/VariableNodes.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeStorage.h"

namespace vl::event
{
	Package::Package() : m_pIO(new IO()), m_pRuntimeStorage(new RuntimeStorage())
	{
		m_context.io = m_pIO.Get();
		m_context.runtimeStorage = m_pRuntimeStorage.Get();
		Registry::RegisterScope(GLOBAL_SCOPE);
		// The root block is its own parent: the empty name.
		Registry::RegisterBlock(u"", u"");
		g_interpreter.SetInformation(m_pRuntimeStorage->GetStackTraceInformation(), m_pRuntimeStorage->GetExceptionHandlerInformation(),
			m_pRuntimeStorage->GetInterruptHandlerInformation());
	}

	Package::~Package()
	{
		// The interpreter outlives the storage whose tables it reads.
		static const StackTraceInformation noLines;
		static const CleanupHandlerInformation noHandlers;
		g_interpreter.SetInformation(noLines, noHandlers, noHandlers);
		if (m_pAssetIO)
			m_pAssetIO->onBlockPostLoaded.Unbind(core::Action<sys::WStringView>::Bind<&Package::HandleBlockLoaded>(this));
		if (m_pAssetStorage)
			Registry::onRuntimeDataCreated.Unbind(core::Action<>::Bind<&storePrefabRuntimes>(m_pAssetStorage));
	}

	void Package::ClearRegistry() noexcept { Registry::Clear(); }

	void Package::OnRegisterTypes(const core::BaseContext& context)
	{
		m_pIO->SetContext(context);
		// Bodies are read once every class of a block is declared.
		if (!m_pAssetIO && context.asset2 && context.asset2->io)
		{
			m_pAssetIO = context.asset2->io;
			m_pAssetIO->onBlockPostLoaded.Bind(core::Action<sys::WStringView>::Bind<&Package::HandleBlockLoaded>(this));
		}
		if (!m_pAssetStorage && context.asset2 && context.asset2->storage)
		{
			m_pAssetStorage = context.asset2->storage;
			Registry::onRuntimeDataCreated.Bind(core::Action<>::Bind<&storePrefabRuntimes>(m_pAssetStorage));
		}
		registerScriptClassEnums();
		BytecodeTypeGenerator::Init();
		impl::initAttributeAccess();
		// The built-in cast symbols exist before any block's code naming them is read.
		impl::initCasts();
		MethodCallData::Register();
		BlockingCommandData::Register();
		OverwriteCommandData::Register();
		BlockingOverwriteCommandData::Register();
		registerVariableNodeTypes();
		DelegateCleanupCommandData::Register();
		CustomTriggerActivateCommandData::Register();
		BreakStructData::Register();
		impl::TriggerCommandData::Register();
	}

	// After every package's types: the array library takes the value types' names from the type registry.
	void Package::OnRegisterEvents()
	{
		registerBaseIntrinsics();
		registerPrimitiveIntrinsics();
		registerArrayIntrinsics();
		registerEventTriggers();
	}

	namespace
	{
		constexpr sys::WStringView EVENT_SOURCE_PATH = u"Engine\\Event";
	}

	void Package::OnAddExtentions(const core::BaseContext& context)
	{
		m_pIO->SetInstanceChangedHook({this, &Package::ReportInstanceChanged});
		GameExtension::Register(context, false);
		SceneExtension::Register(context);
		EventGameSystem::Register(context, EVENT_SOURCE_PATH);
		EventSceneSystem::Register(context, EVENT_SOURCE_PATH);
		// Data and prefab component types stay registered for the process; a later engine's package takes over the reader.
		if (!ecs::DataRegistry::GetDeclaration(u"Event"))
			EventData::RegisterWithSystem<EventDataSystem>(EVENT_SOURCE_PATH);
		const auto& prefabNames = ecs::PrefabRegistry::GetIONames();
		if (prefabNames.find(sys::WStringView(u"Event")) == prefabNames.end())
			ecs::PrefabRegistry::RegisterComponentIO<EventPrefabComponent, EventPrefabComponentIO>(u"Event", *m_pIO, *m_pRuntimeStorage, m_pAssetIO);
		else
			static_cast<EventPrefabComponentIO&>(ecs::PrefabRegistry::GetIO(u"Event")).SetSources(*m_pIO, *m_pRuntimeStorage, m_pAssetIO);
		// Tools that build games (the sample builder) run the packages without a player.
		if (context.player)
			PlayerSystem::Register(context, EVENT_SOURCE_PATH);
	}

	namespace
	{
		constexpr sys::WStringLiteral EVENT_ASSET_EXTENSIONS[] = {u"event"};
	}

	void Package::OnRegisterAssets2(asset2::Registry& registry)
	{
		registry.RegisterAsset<EventAsset, EventAssetIO>(u"Engine\\Event", EVENT_ASSET_EXTENSIONS, *m_pIO);
		registerEventAssetScriptType();
	}

	void Package::HandleBlockLoaded(sys::WStringView) { m_pIO->HandleFinishLoading(); }

	void Package::ReportInstanceChanged(void* package, Instance& instance)
	{
		if (asset2::IO* io = static_cast<Package*>(package)->m_pAssetIO)
			io->NotifyDirtyAsset(instance.GetAsset(), asset2::AssetDirtyState::Data);
	}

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
			core::EnumRegistry::RegisterEnum<VariableUnapplyMode>(u"VariableUnapplyMode", {
				{u"None", VariableUnapplyMode::None},
				{u"Restore", VariableUnapplyMode::Restore},
				{u"Set", VariableUnapplyMode::Set},
			});
			return true;
		}();
		(void)registered;
	}
}
