#pragma once
// The objects that an owner object (or the game) reaches by name, in
// registration order.

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/Variable.h"

#include <cstdint>
#include <string>
#include "sdk/System/Vector.h"

namespace vl::core
{
	class AccessibleObjectContainer
	{
	public:
		struct Entry
		{
			// Holds the Object with sub-type none, so that lookups match any sub-type.
			Variable m_object;
			ObjectRegistry::SubTypeFunction m_subTypeFunction;
			std::u16string m_name;
			// Inverts the entry's sub-type test.
			bool m_isInverted;
		};

		void Add(const Object& object, sys::WStringView name, ObjectRegistry::SubTypeFunction subTypeFunction, bool isInverted);
		// The first entry that holds the object (whatever its sub-type), else null.
		const Entry* Find(const Object& object) const;
		const sys::Vector<Entry, std::uint32_t>& GetEntries() const noexcept { return m_vEntries; }

	private:
		sys::Vector<Entry, std::uint32_t> m_vEntries;
	};
}
