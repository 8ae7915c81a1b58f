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
#include <vector>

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

	namespace impl
	{
		// The named objects of an accessor's kind ("PARENT", "OWNER", ...):
		// stand-ins that scripts use by name and that no key resolves to. The
		// storage owns them; a counted object lives on while others share it.
		template <class T>
		class ObjectAccessorNamedStorage
		{
		public:
			ObjectAccessorNamedStorage() = default;
			ObjectAccessorNamedStorage(const ObjectAccessorNamedStorage&) = delete;
			ObjectAccessorNamedStorage& operator=(const ObjectAccessorNamedStorage&) = delete;
			~ObjectAccessorNamedStorage()
			{
				for (const Entry& entry : m_vEntries)
					entry.release(entry.object);
			}

			// The object of the name; a new name gets the object `create` makes.
			template <class Create>
			T& Get(sys::WStringView name, Create&& create)
			{
				for (const Entry& entry : m_vEntries)
					if (sys::WStringView(entry.name) == name)
						return *static_cast<T*>(entry.object);
				std::u16string stored = name.ToString();
				m_vEntries.reserve(m_vEntries.size() + 1);
				T* made = create();
				void (*release)(void*) noexcept = nullptr;
				if constexpr (isRefCountedObject<T>)
				{
					sys::RefCounter<T>::AddRef(made);
					release = [](void* object) noexcept { sys::RefCounter<T>::Release(static_cast<T*>(object)); };
				}
				else
					release = [](void* object) noexcept { delete static_cast<T*>(object); };
				m_vEntries.push_back(Entry{std::move(stored), made, release});
				return *made;
			}

			bool Contains(const void* object) const noexcept
			{
				if (!object)
					return false;
				for (const Entry& entry : m_vEntries)
					if (entry.object == object)
						return true;
				return false;
			}

		private:
			// Type-erased, so that accessors can be declared where T is incomplete.
			struct Entry
			{
				std::u16string name;
				void* object;
				void (*release)(void*) noexcept;
			};

			std::vector<Entry> m_vEntries;
		};
	}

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
		bool CheckIsNamedObject(const Object& object) const override { return m_namedStorage.Contains(object.GetObjectPtr()); }

		// The object kept under the name for the accessor's life, made on
		// first use; the same name gives the same object.
		T& GetNamedObject(sys::WStringView name)
		{
			return m_namedStorage.Get(name, [] { return new T(); });
		}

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

	private:
		impl::ObjectAccessorNamedStorage<T> m_namedStorage;
	};

	// An accessor of the object's kind that knows the object by name.
	bool isUserPredefinedObject(const Object& object);
	// Null, self or a named object.
	bool isAnyPredefinedObject(const Object& object);
}
