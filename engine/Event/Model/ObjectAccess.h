#pragma once
// What the script registry keeps for the engine objects that scripts reach:
// per owner type an accessor that turns the engine object into its script
// object, per engine object the suppliers through which generated code
// loads it, and the method decorators by name.

#include "engine/Core/TypeId.h"

#include <cstdint>

namespace vl::event
{
	class ObjectAccessContext;

	class BaseInstanceObjectAccessor
	{
	public:
		explicit BaseInstanceObjectAccessor(bool isInheritable) noexcept : m_isInheritable(isInheritable) {}
		virtual ~BaseInstanceObjectAccessor() = default;

		// Whether script classes of this owner type may derive from one another.
		bool IsInheritable() const noexcept { return m_isInheritable; }

		// Emits the code that turns the engine object on the stack into its script object.
		virtual void GenerateAccess(const ObjectAccessContext& context, bool canBeNull, bool throwIfNull) const = 0;

	private:
		bool m_isInheritable;
	};

	class BaseAccessibleObjectSupplier
	{
	public:
		BaseAccessibleObjectSupplier(bool isCast, bool canReturnNull) noexcept : m_isCast(isCast), m_canReturnNull(canReturnNull) {}
		virtual ~BaseAccessibleObjectSupplier() = default;

		bool IsCast() const noexcept { return m_isCast; }
		bool CanReturnNull() const noexcept { return m_canReturnNull; }
		// Whether code of a script class of that object type (255: static code) may use this supplier.
		bool IsAccessible(std::uint8_t context) const { return CheckAccessibility(context); }
		void GenerateAccess(const ObjectAccessContext& context, core::SpecificType type, bool throwIfNull) const
		{
			OnGenerateAccess(context, type, throwIfNull);
		}

	private:
		virtual bool CheckAccessibility(std::uint8_t context) const = 0;
		virtual void OnGenerateAccess(const ObjectAccessContext& context, core::SpecificType type, bool throwIfNull) const = 0;

		bool m_isCast;
		bool m_canReturnNull;
	};

	// Reaches the script object behind the engine object another supplier
	// loads, cast to the requested script class. Always a cast, and it may
	// give null.
	class CastableAccessibleObjectSupplierWrapper final : public BaseAccessibleObjectSupplier
	{
	public:
		// Neither is owned.
		CastableAccessibleObjectSupplierWrapper(const BaseAccessibleObjectSupplier& supplier, const BaseInstanceObjectAccessor& accessor) noexcept
			: BaseAccessibleObjectSupplier(true, true), m_supplier(supplier), m_accessor(accessor)
		{
		}

	private:
		bool CheckAccessibility(std::uint8_t context) const override { return m_supplier.IsAccessible(context); }
		// Loads the engine object, reaches its script object and casts it to
		// the class registered for the type, leaving the engine object or
		// null (throwing: an object of another class raises the cast error).
		// A type without a linked class that has type information throws
		// VLRuntimeError and writes nothing.
		void OnGenerateAccess(const ObjectAccessContext& context, core::SpecificType type, bool throwIfNull) const override;

		const BaseAccessibleObjectSupplier& m_supplier;
		const BaseInstanceObjectAccessor& m_accessor;
	};

	// A decoration of script methods, filed by name; the registry only holds it.
	class IMethodDecorator
	{
	public:
		virtual ~IMethodDecorator() = default;
	};
}
