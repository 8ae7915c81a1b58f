#pragma once
// The process-wide registry of object kinds: their names, sub-type trees,
// self objects, accessors, owner relations, the objects an owner (or the game)
// reaches by name, and display texts. Filled while packages and plug-ins
// register, read by scripts and the value file forms; main thread only.

#include "engine/Core/Delegate.h"
#include "engine/Core/Object.h"
#include "engine/Core/ObjectAccessor.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/Generator.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vl::game
{
	class Game;
}

namespace vl::core
{
	class AccessibleObjectContainer;

	enum class ClassUsage : std::uint8_t
	{
		Default = 0,
		Abstract = 1,
		Final = 2,
	};

	class ObjectRegistry
	{
	public:
		struct SubtypeEntry
		{
			std::uint16_t m_id;
			ClassUsage m_usage;
			// The parent sub-type of the same kind, or null at the top.
			const SubtypeEntry* m_pParent;
			// The registrant keeps the text alive.
			sys::WStringView m_displayName;
		};

		struct SubtypeRequestResult
		{
			const SubtypeEntry* m_pEntry = nullptr;
			sys::Vector<SubtypeRequestResult, std::uint32_t> m_vChildren;
		};

		// From an owner (its data pointer, or the game for global entries) to
		// the reachable object's current sub-type.
		using SubTypeFunction = Delegate<std::uint16_t, const void*>;
		using AccessibleObject = std::pair<Object, sys::WStringView>;

		// Registers the kind T under `name`: its index, its sub-type tables
		// when it has sub-types, its self object and its accessor (owned here;
		// a kind keeps the first accessor it was given).
		template <class T>
		static void RegisterType(sys::WStringView name, bool supportsSubTypes = false, typename ObjectHelper<T>::SelfPointer selfObject = {},
								 sys::Pointer<ObjectAccessorBase> accessor = {})
		{
			const std::uint8_t index = ObjectHelper<T>::GetStaticType();
			T* self = selfObject.Get();
			if (self)
				ObjectHelper<T>::SetSelfObject(std::move(selfObject));
			RegisterTypeImplementation(index, name, supportsSubTypes, self, std::move(accessor));
			if (!ObjectHelper<T>::IsRegistered())
				ObjectHelper<T>::Register();
		}

		// Adds a sub-type of kind `index` below `parentName` (empty: top level)
		// and returns its id. An unknown kind or parent raises the out-of-range error.
		static std::uint16_t RegisterSubType(std::uint8_t index, sys::WStringView name, sys::WStringView parentName, ClassUsage usage,
											 sys::WStringView displayName);
		template <class T>
		static std::uint16_t RegisterSubType(sys::WStringView name, sys::WStringView parentName, ClassUsage usage, sys::WStringView displayName)
		{
			return RegisterSubType(ObjectHelper<T>::GetStaticType(), name, parentName, usage, displayName);
		}
		// Removes a sub-type; its children move up to its parent. Unknown names do nothing.
		static void UnregisterSubType(std::uint8_t index, sys::WStringView name);
		// Rewrites a registered sub-type's usage (known only once its class
		// has been read). Unknown names do nothing.
		static void SetSubTypeUsage(std::uint8_t index, sys::WStringView name, ClassUsage usage);

		static void RegisterOwnerRelation(std::uint8_t ownerType, std::uint8_t childType);
		// Makes `object` reachable by `name` from owners of kind `ownerType`.
		static void RegisterAccessibleObject(std::uint8_t ownerType, const Object& object, sys::WStringView name, SubTypeFunction subTypeFunction,
											 bool isInverted);
		// Makes `object` reachable by `name` from the game.
		static void RegisterGlobalAccessibleObject(const Object& object, sys::WStringView name, SubTypeFunction subTypeFunction, bool isInverted);
		static void RegisterDisplayStringFormatter(std::uint8_t index, Delegate<std::u16string, Object> formatter);

		static void* GetSelfObject(std::uint8_t index) noexcept;
		static Object CreateSelfObject(SpecificType type) noexcept;
		static ObjectAccessorBase* GetObjectAccessor(std::uint8_t index) noexcept;

		// 255 when the kind has no owner, or owns nothing.
		static std::uint8_t GetOwnerType(std::uint8_t child) noexcept;
		static std::uint8_t GetChildType(std::uint8_t owner) noexcept;
		static bool IsOwnerOf(std::uint8_t owner, std::uint8_t child) noexcept { return GetChildType(owner) == child; }

		static bool SupportsSubType(VariableType type, std::uint8_t index) noexcept;
		static bool SupportsSubType(TypeId type) noexcept { return SupportsSubType(type.GetType(), type.GetId()); }

		// 0xFFFF for an unknown kind or name.
		static std::uint16_t GetSubTypeId(std::uint8_t index, sys::WStringView name) noexcept;
		static sys::WStringView GetSubTypeName(SpecificType type);
		static sys::WStringView GetSubTypeDisplayName(SpecificType type);
		static bool IsSubTypeFinal(SpecificType type);

		// Whether sub-type `sub` is `base` or derives from it.
		static bool IsSubBaseOf(std::uint8_t index, std::uint16_t base, std::uint16_t sub);

		static std::optional<std::uint16_t> GetCommonAncestor(std::uint8_t index, sys::ArrayView<const std::uint16_t, std::uint32_t> subTypes);
		static std::optional<std::uint16_t> GetCommonDenominator(std::uint8_t index, sys::ArrayView<const std::uint16_t, std::uint32_t> subTypes);
		static sys::Vector<SubtypeRequestResult, std::uint32_t> QueryFullSubTypeState(std::uint8_t index, bool includeFinal);

		static void SetGame(const game::Game& game);
		static const game::Game* GetGame() noexcept;

		static std::optional<std::u16string> TryGetDisplayString(const Object& object);

		// The objects reachable from `owner` of `target`'s kind, each with the
		// target's sub-type, and their names; inverted entries on request.
		static sys::Generator<AccessibleObject> EnumAccessibleObjects(Object owner, SpecificType target, bool includeInverted);
		static sys::Generator<AccessibleObject> EnumGlobalAccessibleObjects(SpecificType target);
		static std::optional<AccessibleObject> TryGetFirstAccessibleObject(const Object& owner, SpecificType target);
		static bool CanHaveAccessibleObject(const Object& owner, const Object& object, std::uint16_t subType);
		static bool IsGlobalAccessibleObject(const Object& object);

		// The FNV-1a hash of the object's key when its kind has an accessor.
		static std::optional<std::uint64_t> TryHashKey(std::uint8_t index, const void* object);

	private:
		static void RegisterTypeImplementation(std::uint8_t index, sys::WStringView name, bool supportsSubTypes, void* selfObject,
											   sys::Pointer<ObjectAccessorBase> accessor);
		static const SubtypeEntry& FindSubTypeEntry(SpecificType type);
		static const AccessibleObjectContainer* LookupAccessibleObjects(std::uint8_t owner, std::uint8_t target) noexcept;
		static const AccessibleObjectContainer* LookupAccessibleGlobalObjects(std::uint8_t target) noexcept;
	};
}
