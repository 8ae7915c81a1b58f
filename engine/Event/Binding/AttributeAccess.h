#pragma once
// Script access to reflected members of engine objects. A member at a fixed
// offset is read and written with typed loads and stores; any other member
// goes through its attribute functions, compiled as a call of one of five
// functors ("GetAttributeStack", "GetAttributeTarget",
// "GetAttributeTargetRefCounted", "SetAttribute", "CopyAttribute"). The object
// whose member is accessed is on the script stack (for a setter the value
// above it, for a copy both objects).

#include "engine/Core/TypeId.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::core
{
	class BaseAttributeFunctions;
}

namespace vl::event
{
	// A member as script code names it: its attribute context, functions and name.
	struct AttributeDefinition
	{
		// Functions given here are registered under the context and name.
		AttributeDefinition(sys::WStringView context, const core::BaseAttributeFunctions& functions, sys::WStringView name);

		sys::WStringView context;
		const core::BaseAttributeFunctions* functions;
		sys::WStringView name;
	};

	namespace impl
	{
		// The member's registered symbol name and its functions.
		struct AttributeWrapper
		{
			sys::StringView name;
			const core::BaseAttributeFunctions* functions = nullptr;

			// Looked up by the definition's context and name.
			static AttributeWrapper FromDefinition(const AttributeDefinition& definition);
			std::uint64_t Hash() const noexcept;
			friend bool operator==(const AttributeWrapper& a, const AttributeWrapper& b) noexcept { return a.functions == b.functions; }
		};

		// How a value of the type travels on the script stack: 0 bool, 1 byte,
		// 2 int, 3 float, 4 64-bit, 5 128-bit, 6 pointer to the value, 7 pointer value.
		std::uint8_t setterStackAlternative(core::TypeId type);
		std::uint8_t getterStackAlternative(core::TypeId type);

		void initAttributeSetters();
		void initAttributeCopy();
		void initAttributeGetters();
		// The five functors, registered once; later calls register nothing.
		void initAttributeAccess();
	}
}
