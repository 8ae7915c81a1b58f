#pragma once
// An ordered list of creators of one base type: registrations append a
// creator, and users make one object per creator, in list order.

#include "sdk/System/Pointer.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::core
{
	template <class T, class Id = std::uint8_t, class... Args>
	class MultiFactory
	{
	public:
		using Creator = sys::Pointer<T> (*)(Args...);
		using Objects = sys::Vector<sys::Pointer<T>, Id>;

		void Add(Creator creator) { m_vCreators.PushBack(creator); }
		Id GetSize() const noexcept { return m_vCreators.Size(); }

		Objects CreateAll(Args... args) const
		{
			Objects objects;
			objects.Reserve(m_vCreators.Size());
			for (Creator creator : m_vCreators)
				objects.EmplaceBack(creator(args...));
			return objects;
		}

	private:
		sys::Vector<Creator, Id> m_vCreators;
	};
}
