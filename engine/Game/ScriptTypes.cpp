#include "engine/Game/ScriptTypes.h"

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/StructHelper.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Game/GlobalLayer.h"
#include "engine/Game/ObjectAccessors.h"
#include "engine/Game/SaveVersion.h"
#include "engine/Game/Scene.h"
#include "engine/Game/SceneLayer.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringConversion.h"

#include <utility>

namespace vl::game
{
	namespace
	{
		bool isValidGlobalLayer(const void* layer)
		{
			return static_cast<const GlobalLayer*>(layer)->IsValid();
		}

		bool isValidGlobalLayerPointer(const void* layer)
		{
			return layer && isValidGlobalLayer(layer);
		}

		// The object type with its name, its accessor and its script entry.
		template <class T>
		void registerObjectType(sys::WStringView name, sys::Pointer<core::ObjectAccessorBase> accessor,
			event::ObjectBytecodeRegistry::ValidCheck isValidReference = nullptr,
			event::ObjectBytecodeRegistry::ValidCheck isValidPointer = nullptr)
		{
			const std::uint8_t index = core::ObjectHelper<T>::GetStaticType();
			core::ObjectRegistry::RegisterType<T>(name, false, {}, std::move(accessor));
			event::ObjectBytecodeRegistry::Entry entry;
			entry.m_name = name;
			entry.m_isValidReference = isValidReference;
			entry.m_isValidPointer = isValidPointer;
			event::ObjectBytecodeRegistry::Register(index, entry);
			ScriptTypeStatics<T>::s_index = index;
			ScriptTypeStatics<T>::s_name = sys::narrowString(name);
		}
	}

	void registerGameScriptTypes(SceneStorage& storage)
	{
		registerObjectType<Scene>(u"Scene", sys::makePointer<SceneAccessor>(storage));
		registerObjectType<GlobalLayer>(u"GlobalLayer", sys::makePointer<GlobalLayerAccessor>(), &isValidGlobalLayer, &isValidGlobalLayerPointer);
		registerObjectType<SceneLayer>(u"SceneLayer", sys::makePointer<SceneLayerAccessor>(storage));
		// Kept accessors of an earlier registration resolve in this storage now.
		impl::bindSceneStorage(storage);

		registerSaveVersionTypes();
		const core::StructDeclaration& declaration = core::StructHelper<SaveVersion>::GetStaticDeclaration();
		ScriptTypeStatics<SaveVersion>::s_index = core::StructHelper<SaveVersion>::GetStaticType();
		ScriptTypeStatics<SaveVersion>::s_name = sys::narrowString(declaration.GetName());
	}
}
