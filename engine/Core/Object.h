#pragma once
// References to engine objects as reflected values.
//
// A stored object value (in a variable, an array element, a struct member) is
// one pointer slot; its kind and sub-type come from the TypeId around it.
// `Object` is the three-word form handed around by value: the pointer, the
// method record of its kind and the sub-type. Copying an Object never touches
// the referenced object's count; only storing it into a slot does.

#include "engine/Core/MethodHelper.h"
#include "engine/Core/TypeId.h"
#include "engine/Core/TypeSupplier.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vl::core
{
	class VariableView;
	class ConstVariableView;

	// How the values of one object kind are counted, tested and compared. An
	// unregistered kind's record keeps these defaults: a plain pointer.
	struct ObjectMethods
	{
		void (*m_addRef)(void* object) = [](void*) {};
		void (*m_release)(void* object) = [](void*) {};
		bool (*m_isValid)(const void* object) = [](const void* object) { return object != nullptr; };
		// Null: references of the kind compare by identity.
		bool (*m_comparison)(const void* a, const void* b) = nullptr;
		std::uint16_t (*m_getDynamicSubType)(const void* object) = [](const void*) { return NO_SUB_TYPE; };
		bool (*m_validate)(const void* object) = [](const void*) { return true; };
		void* m_pSelfObject = nullptr;
		std::uint8_t m_type = NO_SPECIFIC_TYPE;
		bool m_isRefCounted = false;
	};

	template <class T>
	class ObjectHelper;

	using ObjectMethodTable = MethodHelper<ObjectMethods, ObjectHelper>;

	class Object
	{
	public:
		constexpr Object() noexcept = default;
		constexpr Object(std::nullptr_t) noexcept {}
		// A typed null reference.
		constexpr Object(const ObjectMethods* methods, std::uint16_t subType) noexcept : m_pMethods(methods), m_subType(subType) {}
		// The kind's record is found by the type's specific index; an index
		// that no kind registered gives a reference without type.
		Object(void* data, TypeId type) noexcept : Object(data, ObjectMethodTable::TryGetMethods(type.GetId()), type.GetSubType()) {}
		Object(void* data, SpecificType type) noexcept : Object(data, ObjectMethodTable::TryGetMethods(type.GetId()), type.GetSubType()) {}
		explicit Object(SpecificType type) noexcept : Object(nullptr, type) {}

		// Same kind and the same object (or both null); sub-types are not compared.
		friend bool operator==(const Object& a, const Object& b) noexcept
		{
			return a.m_pMethods == b.m_pMethods && a.m_pData == b.m_pData;
		}

		explicit operator bool() const noexcept { return m_pData != nullptr; }
		bool HasObject() const noexcept { return m_pData != nullptr; }
		bool IsNull() const noexcept { return m_pData == nullptr; }
		bool IsDefault() const noexcept { return m_pData == nullptr; }
		bool IsValidType() const noexcept { return m_pMethods != nullptr; }
		bool IsValid() const { return m_pMethods && m_pMethods->m_isValid(m_pData); }
		bool Validate() const { return m_pMethods->m_validate(m_pData); }

		// The kind's index; the reference must have a type.
		std::uint8_t GetType() const noexcept { return m_pMethods->m_type; }
		bool IsOfType(std::uint8_t index) const noexcept { return m_pMethods && m_pMethods->m_type == index; }
		SpecificType GetSpecificType() const noexcept { return SpecificType(m_pMethods ? m_pMethods->m_type : NO_SPECIFIC_TYPE, m_subType); }
		std::uint16_t GetSubType() const noexcept { return m_subType; }
		void SetSubType(std::uint16_t subType) noexcept { m_subType = subType; }
		Object AsSubType(std::uint16_t subType) const noexcept { return Object(m_pData, m_pMethods, subType); }
		// The sub-type the object reports itself; 0xFFFF for null and for kinds without sub-types.
		std::uint16_t GetDynamicSubType() const { return m_pData && m_pMethods ? m_pMethods->m_getDynamicSubType(m_pData) : NO_SUB_TYPE; }
		const ObjectMethods* GetMethods() const noexcept { return m_pMethods; }

		bool IsSelf() const noexcept { return m_pData && m_pMethods && m_pData == m_pMethods->m_pSelfObject; }

		// The byte arguments exist for the generic value interface and are not read.
		void* GetObject(std::uint8_t = 0) const noexcept { return m_pData; }
		void* GetObjectPtr() const noexcept { return m_pData; }
		void SetObject(void* data, std::uint8_t = 0) noexcept { m_pData = data; }
		void SetObject(const Object& other) noexcept { m_pData = other.m_pData; }
		void OnSetObject(void* data) noexcept { m_pData = data; }
		void SetNull() noexcept { m_pData = nullptr; }

		void AddRef() const
		{
			if (m_pData)
				m_pMethods->m_addRef(m_pData);
		}
		void Release() const
		{
			if (m_pData)
				m_pMethods->m_release(m_pData);
		}

		// Stores the reference into an initialised slot (takes a share, gives the old one back).
		void CopyToPointer(void* slot, std::uint8_t = 0) const;
		// Stores the reference into an uninitialised slot (takes a share).
		void InitToPointer(void* slot, std::uint8_t = 0) const;
		void ApplyToVariable(const VariableView& view) const;

		static constexpr std::uint8_t SizeOf() noexcept { return 8; }

		// A view of this reference's pointer slot typed (Object, kind, sub-type);
		// valid while this Object lives.
		ConstVariableView ToView() const noexcept;

	private:
		void AddRefIfTyped() const
		{
			if (m_pData && m_pMethods)
				m_pMethods->m_addRef(m_pData);
		}

		constexpr Object(void* data, const ObjectMethods* methods, std::uint16_t subType) noexcept
			: m_pData(data), m_pMethods(methods), m_subType(subType)
		{
		}

		void* m_pData = nullptr;
		const ObjectMethods* m_pMethods = nullptr;
		std::uint16_t m_subType = NO_SUB_TYPE;
	};

	static_assert(sizeof(Object) == 24, "a reference is three words, passed by value");

	// A typed null reference of the kind.
	inline Object createObject(SpecificType type) noexcept { return Object(type); }

	// Null and the kind's self object are the predefined references.
	inline bool isPredefinedObject(const Object& object) noexcept { return object.IsNull() || object.IsSelf(); }

	namespace impl
	{
		// Stores `object` into a slot that holds a pointer of the same kind.
		// The new share is taken first, so storing an object over itself is safe.
		inline void copyImplementation(void* slot, void* object, const ObjectMethods& methods)
		{
			void*& stored = *static_cast<void**>(slot);
			if (object)
				methods.m_addRef(object);
			void* old = stored;
			stored = object;
			if (old)
				methods.m_release(old);
		}
	}

	// An engine class opts into shared references with
	//     using IsRefCountedObject = std::true_type;
	// and then keeps the intrusive count of vl::sys::RefCounter. Classes with
	// sub-types of their own define `std::uint16_t GetDynamicSubType() const`;
	// classes whose references are only valid in a build once loaded (assets)
	// define `bool IsLoaded() const`.
	template <class T>
	inline constexpr bool isRefCountedObject = requires { typename T::IsRefCountedObject; };

	// The static side of one object kind T.
	template <class T>
	class ObjectHelper
	{
	public:
		using SelfPointer = std::conditional_t<isRefCountedObject<T>, sys::SharedPtr<T>, sys::Pointer<T>>;

		// T's kind index, taken on first use and fixed for the process.
		static std::uint8_t GetStaticType() noexcept
		{
			static const std::uint8_t type = TypeSupplier<Object, std::uint8_t>::GenerateNextTypeId();
			return type;
		}

		static void SetSelfObject(SelfPointer self) noexcept
		{
			if (self.Get() == m_pSelfObject.Get())
			{
				// Already owned: a second owner would delete it twice.
				if constexpr (!isRefCountedObject<T>)
					(void)self.Extract();
				return;
			}
			m_pSelfObject = std::move(self);
			// A registered kind's record carries the self pointer too.
			if (m_isRegistered)
				ObjectMethodTable::AddMethods(GetStaticType()).m_pSelfObject = m_pSelfObject.Get();
		}
		static T* GetSelfObject() noexcept { return m_pSelfObject.Get(); }
		static T* GetSelf() noexcept { return m_pSelfObject.Get(); }
		static T* GetDefault(SpecificType) noexcept { return m_pSelfObject.Get(); }

		static void AddRef(T* object) noexcept
		{
			if constexpr (isRefCountedObject<T>)
				sys::RefCounter<T>::AddRef(object);
		}
		static void Release(T* object) noexcept
		{
			if constexpr (isRefCountedObject<T>)
				sys::RefCounter<T>::Release(object);
		}
		static bool IsValid(const T* object) noexcept { return object != nullptr; }
		static bool Validate(const T* object)
		{
			if constexpr (requires(const T& value) { static_cast<bool>(value.IsLoaded()); })
				return !object || object->IsLoaded();
			else
				return true;
		}
		static std::uint16_t GetDynamicSubType(const T* object)
		{
			if constexpr (requires(const T& value) { static_cast<std::uint16_t>(value.GetDynamicSubType()); })
				return object ? static_cast<std::uint16_t>(object->GetDynamicSubType()) : NO_SUB_TYPE;
			else
				return NO_SUB_TYPE;
		}

		// Operations on a slot that holds one T pointer.
		static void Init(T* object, void* slot) noexcept
		{
			AddRef(object);
			*static_cast<T**>(slot) = object;
		}
		static void InitMove(T* object, void* slot) noexcept { *static_cast<T**>(slot) = object; }
		static void Store(T* object, void* slot) noexcept
		{
			AddRef(object);
			T* old = *static_cast<T**>(slot);
			*static_cast<T**>(slot) = object;
			Release(old);
		}
		static void StoreMove(T* object, void* slot) noexcept
		{
			T* old = *static_cast<T**>(slot);
			*static_cast<T**>(slot) = object;
			Release(old);
		}
		static T* Load(const void* slot, SpecificType = SpecificType(NO_SPECIFIC_TYPE)) noexcept { return *static_cast<T* const*>(slot); }
		static T** LoadReference(void* slot) noexcept { return static_cast<T**>(slot); }
		static void Clear(void* slot) noexcept { Release(*static_cast<T**>(slot)); }
		static constexpr std::uint8_t SizeOf() noexcept { return 8; }

		static void FillMethods(ObjectMethods& methods) noexcept
		{
			methods.m_addRef = [](void* object) { AddRef(static_cast<T*>(object)); };
			methods.m_release = [](void* object) { Release(static_cast<T*>(object)); };
			methods.m_isValid = [](const void* object) { return IsValid(static_cast<const T*>(object)); };
			methods.m_comparison = nullptr;
			methods.m_getDynamicSubType = [](const void* object) { return GetDynamicSubType(static_cast<const T*>(object)); };
			methods.m_validate = [](const void* object) { return Validate(static_cast<const T*>(object)); };
			methods.m_pSelfObject = m_pSelfObject.Get();
			methods.m_type = GetStaticType();
			methods.m_isRefCounted = isRefCountedObject<T>;
		}

		static void Register() noexcept
		{
			m_isRegistered = true;
			FillMethods(ObjectMethodTable::AddMethods(GetStaticType()));
		}
		static bool IsRegistered() noexcept { return m_isRegistered; }

		// A typed reference to `object` (no share taken).
		static Object MakeObject(T* object, std::uint16_t subType = NO_SUB_TYPE) noexcept
		{
			return Object(static_cast<void*>(object), SpecificType(GetStaticType(), subType));
		}

	private:
		static inline SelfPointer m_pSelfObject{};
		static inline bool m_isRegistered = false;
	};
}
