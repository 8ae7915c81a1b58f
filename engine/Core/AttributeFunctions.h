#pragma once
// How a reflected attribute reaches its member inside an object of the owning
// class. One functions object exists per declared attribute and its entry owns
// it. The variants differ in how the member is reached:
//
//     impl::AttributePointerFunctions<O, V>         a plain member at a fixed offset
//     impl::AttributePointerDirtyFunctions<O, V>    the same, with a change callback after writes
//     impl::AttributeAccessorFunctions<O, V>        a getter and a setter of the owner
//     impl::AttributeContainerElementFunctions<...> one element of a container member
//
// AttributeValueFunctions<Policy> implements every operation for one of them;
// AttributePolymorphicFunctions applies such an object, made for a derived
// class, to objects handed in as their base class.
//
//     auto speed = makePointer<AttributeValueFunctions<impl::AttributePointerFunctions<Body, float>>>(&Body::m_speed);

#include "engine/Core/NativeType.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/System/Function.h"
#include "sdk/System/Optional.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/SharedPtr.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace vl::core
{
	// What a getter made by MakeGetter does with its destination.
	enum class VariableGetterMode : std::uint8_t
	{
		// The destination holds a value that is overwritten.
		Set = 0,
		// The destination is uninitialised storage the value is constructed in.
		Init = 1,
		// A reference to the member is stored instead of a copy.
		Reference = 2,
	};

	using AttributeOffset = sys::SmallOpt<std::uint64_t, ~std::uint64_t(0)>;
	// (object, pointer to the new value)
	using AttributeSetter = sys::Function<void(void*, const void*)>;
	// (object, destination)
	using AttributeGetter = sys::Function<void(const void*, void*)>;
	// (destination object, source object)
	using AttributeCopy = sys::Function<void(void*, const void*)>;

	class BaseAttributeFunctions
	{
	public:
		virtual ~BaseAttributeFunctions() = default;

		virtual sys::Pointer<BaseAttributeFunctions> CloneBase() const = 0;
		virtual TypeId GetTypeId() const = 0;
		// The member's byte offset in the owner, when it has a fixed one.
		virtual AttributeOffset GetOffset() const = 0;
		// Whether a writable view of the member may be handed out.
		virtual bool CanBeReference() const = 0;
		// Whether a read-only view may be handed out.
		virtual bool CanReadAsReference() const = 0;
		// Each is empty when the member can be reached directly at its offset.
		virtual AttributeSetter MakeSetter() const = 0;
		virtual AttributeGetter MakeGetter(VariableGetterMode mode) const = 0;
		virtual AttributeCopy MakeCopy() const = 0;
	};

	template <class Owner>
	class AttributeFunctions : public BaseAttributeFunctions
	{
	public:
		using OwnerType = Owner;

		sys::Pointer<BaseAttributeFunctions> CloneBase() const final { return CloneFunction(); }
		virtual sys::Pointer<AttributeFunctions> CloneFunction() const = 0;

		// Copies the member from `source`.
		virtual void SetValue(Owner& object, const Owner& source) const = 0;
		// The value must be of the attribute's type; a value of another type throws.
		virtual void SetValue(Owner& object, Variable&& value) const = 0;
		virtual void SetValue(Owner& object, ConstVariableView value) const = 0;
		// A writable view converts to a variable and to a read-only view alike;
		// it is read, not taken.
		void SetValue(Owner& object, VariableView value) const { SetValue(object, ConstVariableView(value)); }
		virtual Variable GetValue(const Owner& object) const = 0;
		// Empty views where the member cannot be handed out (see CanReadAsReference, CanBeReference).
		virtual ConstVariableView GetReference(const Owner& object) const = 0;
		virtual VariableView GetReference(Owner& object) const = 0;
		virtual bool AreEqual(const Owner& a, const Owner& b) const = 0;
		// False for a value of another type.
		virtual bool IsEqual(const Owner& object, ConstVariableView value) const = 0;
	};

	// The reflected type of a member's native type. Counted references
	// (SharedPtr) are stored like plain object pointers: one pointer slot.
	template <class V>
	struct AttributeType
	{
		static TypeId Get() { return typeIdOf<V>(); }
	};
	template <class T>
	struct AttributeType<sys::SharedPtr<T>>
	{
		static_assert(sizeof(sys::SharedPtr<T>) == sizeof(T*), "a counted reference is one pointer slot");
		static TypeId Get() { return typeIdOf<std::remove_const_t<T>*>(); }
	};
	template <class E>
	struct AttributeType<sys::Vector<E, std::uint32_t>>
	{
		static TypeId Get() { return AttributeType<E>::Get().AsArray(); }
	};

	namespace impl
	{
		[[noreturn]] void throwAttributeTypeMismatch(TypeId attribute, TypeId value);

		// The byte offset a data member pointer stands for (the Itanium ABI
		// represents it as exactly that offset).
		template <class O, class V>
		std::int32_t memberOffset(V O::* member) noexcept
		{
			return static_cast<std::int32_t>(std::bit_cast<std::ptrdiff_t>(member));
		}

		template <class V>
		V& memberAt(void* object, std::int32_t offset) noexcept
		{
			return *reinterpret_cast<V*>(static_cast<unsigned char*>(object) + offset);
		}
		template <class V>
		const V& memberAt(const void* object, std::int32_t offset) noexcept
		{
			return *reinterpret_cast<const V*>(static_cast<const unsigned char*>(object) + offset);
		}

		// A member read and written in place: no callables are needed.
		template <class O, class V>
		class AttributeInPlaceFunctions
		{
		public:
			using Owner = O;
			using Value = V;
			static constexpr bool HAS_ADDRESS = true;
			static constexpr bool NOTIFIES = false;

			void Notify(O&) const noexcept {}
			AttributeSetter MakeSetter() const { return {}; }
			AttributeGetter MakeGetter(VariableGetterMode) const { return {}; }
			AttributeCopy MakeCopy() const { return {}; }
		};

		// A plain member at a fixed offset.
		template <class O, class V>
		class AttributePointerFunctions : public AttributeInPlaceFunctions<O, V>
		{
		public:

			explicit AttributePointerFunctions(V O::* member) noexcept : m_offset(memberOffset(member)) {}

			AttributeOffset GetOffset() const noexcept { return AttributeOffset(static_cast<std::uint64_t>(m_offset)); }
			V* Address(O& object) const noexcept { return &memberAt<V>(static_cast<void*>(&object), m_offset); }
			const V* Address(const O& object) const noexcept
			{
				return &memberAt<V>(static_cast<const void*>(&object), m_offset);
			}

		protected:
			std::int32_t m_offset;
		};

		// A member whose writes must be reported: every write through the
		// functions is followed by the change callback on the owner.
		template <class O, class V>
		class AttributePointerDirtyFunctions : public AttributePointerFunctions<O, V>
		{
		public:
			using OnChange = void (O::*)();
			static constexpr bool NOTIFIES = true;

			AttributePointerDirtyFunctions(V O::* member, OnChange onChange) noexcept
				: AttributePointerFunctions<O, V>(member), m_onChange(onChange)
			{
			}

			void Notify(O& object) const { (object.*m_onChange)(); }

			AttributeSetter MakeSetter() const
			{
				return [offset = this->m_offset, onChange = m_onChange](void* object, const void* value)
				{
					memberAt<V>(object, offset) = *static_cast<const V*>(value);
					(static_cast<O*>(object)->*onChange)();
				};
			}
			AttributeGetter MakeGetter(VariableGetterMode) const { return {}; }
			AttributeCopy MakeCopy() const
			{
				return [offset = this->m_offset, onChange = m_onChange](void* destination, const void* source)
				{
					if (destination == source)
						return;
					memberAt<V>(destination, offset) = memberAt<V>(source, offset);
					(static_cast<O*>(destination)->*onChange)();
				};
			}

		private:
			OnChange m_onChange;
		};

		// An attribute reached through a getter and a setter of the owner.
		template <class O, class V, class Getter = V (O::*)() const, class Setter = void (O::*)(V)>
		class AttributeAccessorFunctions
		{
		public:
			using Owner = O;
			using Value = V;
			static constexpr bool HAS_ADDRESS = false;
			static constexpr bool NOTIFIES = false;

			AttributeAccessorFunctions(Getter getter, Setter setter) noexcept : m_getter(getter), m_setter(setter) {}

			AttributeOffset GetOffset() const noexcept { return {}; }
			V Get(const O& object) const { return (object.*m_getter)(); }
			void Set(O& object, const V& value) const { (object.*m_setter)(value); }
			void Set(O& object, V&& value) const { (object.*m_setter)(std::move(value)); }

			AttributeSetter MakeSetter() const
			{
				return [setter = m_setter](void* object, const void* value)
				{ (static_cast<O*>(object)->*setter)(*static_cast<const V*>(value)); };
			}
			AttributeGetter MakeGetter(VariableGetterMode mode) const
			{
				const Getter getter = m_getter;
				switch (mode)
				{
				case VariableGetterMode::Set:
					return [getter](const void* object, void* destination)
					{ *static_cast<V*>(destination) = (static_cast<const O*>(object)->*getter)(); };
				case VariableGetterMode::Init:
					return [getter](const void* object, void* destination)
					{ std::construct_at(static_cast<V*>(destination), (static_cast<const O*>(object)->*getter)()); };
				default:
					return {};
				}
			}
			AttributeCopy MakeCopy() const
			{
				return [getter = m_getter, setter = m_setter](void* destination, const void* source)
				{ (static_cast<O*>(destination)->*setter)((static_cast<const O*>(source)->*getter)()); };
			}

		private:
			Getter m_getter;
			Setter m_setter;
		};

		// One element of a container member (an array indexed by an
		// enumeration, for example), addressed by its index. The element lives
		// where the container keeps it, so it has no offset of its own.
		template <class O, class E, class Container, class Index>
		class AttributeContainerElementFunctions : public AttributeInPlaceFunctions<O, E>
		{
		public:
			AttributeContainerElementFunctions(Container O::* container, Index index) noexcept
				: m_offset(memberOffset(container)), m_index(index)
			{
			}

			AttributeOffset GetOffset() const noexcept { return {}; }
			E* Address(O& object) const { return &memberAt<Container>(static_cast<void*>(&object), m_offset)[m_index]; }
			const E* Address(const O& object) const
			{
				return &memberAt<Container>(static_cast<const void*>(&object), m_offset)[m_index];
			}

		private:
			std::int32_t m_offset;
			Index m_index;
		};
	}

	template <class Policy>
	class AttributeValueFunctions final : public AttributeFunctions<typename Policy::Owner>
	{
	public:
		using Owner = typename Policy::Owner;
		using Value = typename Policy::Value;

		template <class... Args>
			requires std::is_constructible_v<Policy, Args&&...>
		explicit AttributeValueFunctions(Args&&... args) : m_policy(std::forward<Args>(args)...)
		{
		}

		TypeId GetTypeId() const override { return AttributeType<Value>::Get(); }
		AttributeOffset GetOffset() const override { return m_policy.GetOffset(); }
		bool CanBeReference() const override { return Policy::HAS_ADDRESS && !Policy::NOTIFIES; }
		bool CanReadAsReference() const override { return Policy::HAS_ADDRESS; }
		AttributeSetter MakeSetter() const override { return m_policy.MakeSetter(); }
		AttributeGetter MakeGetter(VariableGetterMode mode) const override { return m_policy.MakeGetter(mode); }
		AttributeCopy MakeCopy() const override { return m_policy.MakeCopy(); }

		sys::Pointer<AttributeFunctions<Owner>> CloneFunction() const override
		{
			return sys::makePointer<AttributeValueFunctions>(*this);
		}

		void SetValue(Owner& object, const Owner& source) const override
		{
			if constexpr (Policy::HAS_ADDRESS)
			{
				*m_policy.Address(object) = *m_policy.Address(source);
				m_policy.Notify(object);
			}
			else
				m_policy.Set(object, m_policy.Get(source));
		}

		void SetValue(Owner& object, Variable&& value) const override
		{
			Store(object, std::move(*static_cast<Value*>(CheckedData(value.GetTypeId(), value.GetDataPointer()))));
		}

		void SetValue(Owner& object, ConstVariableView value) const override
		{
			Store(object, *static_cast<const Value*>(CheckedData(value.GetTypeId(), value.GetDataPointer())));
		}

		Variable GetValue(const Owner& object) const override
		{
			if constexpr (Policy::HAS_ADDRESS)
				return Variable(ConstVariableView(m_policy.Address(object), GetTypeId()));
			else
			{
				// A counted value stays counted while the copy is made.
				const Value value = m_policy.Get(object);
				return Variable(ConstVariableView(&value, GetTypeId()));
			}
		}

		ConstVariableView GetReference(const Owner& object) const override
		{
			if constexpr (Policy::HAS_ADDRESS)
				return ConstVariableView(m_policy.Address(object), GetTypeId());
			else
				return ConstVariableView();
		}

		VariableView GetReference(Owner& object) const override
		{
			if constexpr (Policy::HAS_ADDRESS && !Policy::NOTIFIES)
				return VariableView(m_policy.Address(object), GetTypeId());
			else
				return VariableView();
		}

		bool AreEqual(const Owner& a, const Owner& b) const override
		{
			if constexpr (Policy::HAS_ADDRESS)
				return impl::valuesEqual(GetTypeId(), m_policy.Address(a), m_policy.Address(b));
			else
			{
				const Value left = m_policy.Get(a);
				const Value right = m_policy.Get(b);
				return impl::valuesEqual(GetTypeId(), &left, &right);
			}
		}

		bool IsEqual(const Owner& object, ConstVariableView value) const override
		{
			const TypeId type = GetTypeId();
			if (!value.GetDataPointer() || !type.IsCompatibleWithIgnoreSubtype(value.GetTypeId()))
				return false;
			if constexpr (Policy::HAS_ADDRESS)
				return impl::valuesEqual(type, m_policy.Address(object), value.GetDataPointer());
			else
			{
				const Value own = m_policy.Get(object);
				return impl::valuesEqual(type, &own, value.GetDataPointer());
			}
		}

		using AttributeFunctions<Owner>::SetValue;

		const Policy& GetPolicy() const noexcept { return m_policy; }

	private:
		// The stored value in its native form; a value of another type would be
		// read as the wrong layout, so it is refused.
		const void* CheckedData(TypeId valueType, const void* data) const
		{
			const TypeId type = GetTypeId();
			if (!data || !type.IsCompatibleWithIgnoreSubtype(valueType))
				impl::throwAttributeTypeMismatch(type, valueType);
			return data;
		}
		void* CheckedData(TypeId valueType, void* data) const
		{
			return const_cast<void*>(CheckedData(valueType, static_cast<const void*>(data)));
		}

		template <class V>
		void Store(Owner& object, V&& value) const
		{
			if constexpr (Policy::HAS_ADDRESS)
			{
				*m_policy.Address(object) = std::forward<V>(value);
				m_policy.Notify(object);
			}
			else
				m_policy.Set(object, std::forward<V>(value));
		}

		Policy m_policy;
	};

	// Functions made for a class derived from Base, applied to objects handed
	// in as Base: declarations over a base class describe the derived class's
	// members this way.
	template <class Base, class Inner>
	class AttributePolymorphicFunctions final : public AttributeFunctions<Base>
	{
	public:
		using Derived = typename Inner::Owner;
		static_assert(std::is_base_of_v<Base, Derived>);

		explicit AttributePolymorphicFunctions(Inner inner) noexcept(std::is_nothrow_move_constructible_v<Inner>)
			: m_inner(std::move(inner))
		{
		}

		TypeId GetTypeId() const override { return m_inner.GetTypeId(); }
		AttributeOffset GetOffset() const override { return m_inner.GetOffset(); }
		bool CanBeReference() const override { return m_inner.CanBeReference(); }
		bool CanReadAsReference() const override { return m_inner.CanReadAsReference(); }
		AttributeSetter MakeSetter() const override { return m_inner.MakeSetter(); }
		AttributeGetter MakeGetter(VariableGetterMode mode) const override { return m_inner.MakeGetter(mode); }
		AttributeCopy MakeCopy() const override { return m_inner.MakeCopy(); }

		sys::Pointer<AttributeFunctions<Base>> CloneFunction() const override
		{
			return sys::makePointer<AttributePolymorphicFunctions>(m_inner);
		}

		void SetValue(Base& object, const Base& source) const override { m_inner.SetValue(derived(object), derived(source)); }
		void SetValue(Base& object, Variable&& value) const override { m_inner.SetValue(derived(object), std::move(value)); }
		void SetValue(Base& object, ConstVariableView value) const override { m_inner.SetValue(derived(object), value); }
		Variable GetValue(const Base& object) const override { return m_inner.GetValue(derived(object)); }
		ConstVariableView GetReference(const Base& object) const override { return m_inner.GetReference(derived(object)); }
		VariableView GetReference(Base& object) const override { return m_inner.GetReference(derived(object)); }
		bool AreEqual(const Base& a, const Base& b) const override { return m_inner.AreEqual(derived(a), derived(b)); }
		bool IsEqual(const Base& object, ConstVariableView value) const override
		{
			return m_inner.IsEqual(derived(object), value);
		}
		using AttributeFunctions<Base>::SetValue;

	private:
		static Derived& derived(Base& object) noexcept { return static_cast<Derived&>(object); }
		static const Derived& derived(const Base& object) noexcept { return static_cast<const Derived&>(object); }

		Inner m_inner;
	};
}
