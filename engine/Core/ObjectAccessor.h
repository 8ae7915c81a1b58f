#pragma once
// Accessors turn the objects of one kind into keys and display texts and keys
// back into objects; files and value texts name objects by these keys. The
// object registry owns one accessor per kind that has one.

#include "engine/Core/Object.h"
#include "engine/Core/VariableParseContext.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::game
{
	class Game;
}

namespace vl::core
{
	class ObjectAccessorBase
	{
	public:
		explicit ObjectAccessorBase(VariableType keyType) noexcept : m_keyType(keyType) {}
		virtual ~ObjectAccessorBase() = default;

		ObjectAccessorBase(const ObjectAccessorBase&) = delete;
		ObjectAccessorBase& operator=(const ObjectAccessorBase&) = delete;

		// Float, Int or String.
		VariableType GetKeyType() const noexcept { return m_keyType; }

		virtual void OnChangeGame(const game::Game&) {}
		virtual std::u16string DisplayStringFromObject(const Object& object) const = 0;
		virtual std::u16string DisplayStringFromPtr(const void* object) const = 0;
		virtual bool CheckIsNamedObject(const Object& object) const = 0;

		// A named object of the kind: neither null nor self, and known by name.
		bool IsPredefinedObject(const Object& object) const { return !isPredefinedObject(object) && CheckIsNamedObject(object); }

	private:
		VariableType m_keyType;
	};

	// What a key type looks like to an accessor: its view, its variable type
	// and, where it has one, the key that stands for the null object.
	template <class Key>
	struct AccessorKey;

	template <>
	struct AccessorKey<std::u16string>
	{
		using View = sys::WStringView;
		static constexpr VariableType Type = VariableType::String;
		static constexpr bool HasNullKey = true;
		static std::u16string NullKey() { return u"NULL"; }
		static bool IsNullKey(View key) noexcept { return key == sys::WStringView(u"NULL"); }
	};

	template <>
	struct AccessorKey<std::int32_t>
	{
		using View = std::int32_t;
		static constexpr VariableType Type = VariableType::Int;
		static constexpr bool HasNullKey = true;
		static std::int32_t NullKey() noexcept { return -1; }
		static bool IsNullKey(View key) noexcept { return key == -1; }
	};

	template <>
	struct AccessorKey<float>
	{
		using View = float;
		static constexpr VariableType Type = VariableType::Float;
		static constexpr bool HasNullKey = false;
		static float NullKey() noexcept { return 0.0f; }
		static bool IsNullKey(View) noexcept { return false; }
	};

	template <class Key>
	class ObjectAccessorProxy : public ObjectAccessorBase
	{
	public:
		using KeyType = Key;
		using KeyView = typename AccessorKey<Key>::View;

		ObjectAccessorProxy() noexcept : ObjectAccessorBase(AccessorKey<Key>::Type) {}

		virtual Object GetObject(KeyView key, std::uint16_t subType, const VariableParseContext& context) const = 0;
		virtual Key GetKey(const Object& object) const = 0;
		virtual Key GetKeyPtr(const void* object) const = 0;
	};

	// The accessor of the engine class T; `Derived` supplies the three steps
	// that know T: its key, its lookup and its display text.
	template <class Key, class T, class Derived>
	class ObjectAccessor : public ObjectAccessorProxy<Key>
	{
	public:
		using KeyView = typename ObjectAccessorProxy<Key>::KeyView;

		std::u16string DisplayStringFromObject(const Object& object) const override { return DisplayStringFromPtr(object.GetObjectPtr()); }
		std::u16string DisplayStringFromPtr(const void* object) const override
		{
			if (!object)
				return u"NULL";
			return OnDisplayStringFromObject(*static_cast<const T*>(object));
		}
		bool CheckIsNamedObject(const Object&) const override { return false; }

		// The null key gives the null object without a lookup; a key that
		// finds nothing is reported through the context and gives null too.
		Object GetObject(KeyView key, std::uint16_t subType, const VariableParseContext& context) const override
		{
			const SpecificType type(ObjectHelper<T>::GetStaticType(), subType);
			if (AccessorKey<Key>::IsNullKey(key))
				return Object(type);
			T* found = OnGetObject(key, context);
			if (!found)
			{
				context.LogError(sys::format("Failed to access object with key '{}', no such object exists.", key));
				return Object(type);
			}
			return Object(static_cast<void*>(found), type);
		}
		Key GetKey(const Object& object) const override { return GetKeyPtr(object.GetObjectPtr()); }
		Key GetKeyPtr(const void* object) const override
		{
			if (!object)
				return AccessorKey<Key>::NullKey();
			return OnGetKey(*static_cast<const T*>(object));
		}

	protected:
		virtual Key OnGetKey(const T& object) const = 0;
		virtual T* OnGetObject(KeyView key, const VariableParseContext& context) const = 0;
		virtual std::u16string OnDisplayStringFromObject(const T& object) const = 0;
	};

	// An accessor of the object's kind that knows the object by name.
	bool isUserPredefinedObject(const Object& object);
	// Null, self or a named object.
	bool isAnyPredefinedObject(const Object& object);
}
