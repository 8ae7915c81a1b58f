#pragma once
// The base of every component record. A component carries no state here: its
// declaration (name and attributes) and its one-byte type id come from the
// concrete type (Component<T>).

#include <cstdint>

namespace vl::ecs
{
	class ComponentDeclaration;

	struct BaseComponent
	{
		static constexpr std::uint8_t INVALID_TYPE = 255;

		BaseComponent() noexcept = default;
		BaseComponent(const BaseComponent&) noexcept {}
		BaseComponent& operator=(const BaseComponent&) noexcept { return *this; }
		// Virtual so that heap copies (CloneComponent) are freed as their own
		// type through an owning pointer to the base.
		virtual ~BaseComponent() = default;

		virtual const ComponentDeclaration& GetDeclaration() const = 0;
		virtual std::uint8_t GetDynamicType() const = 0;

		// Attribute by attribute through the left operand's declaration; both
		// must be of one type.
		bool operator==(const BaseComponent& other) const;
		bool operator!=(const BaseComponent& other) const { return !(*this == other); }

		template <class T>
		T& Cast() noexcept
		{
			return static_cast<T&>(*this);
		}
		template <class T>
		const T& Cast() const noexcept
		{
			return static_cast<const T&>(*this);
		}
	};
}
