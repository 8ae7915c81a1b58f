#include "engine/Entity/Runtime/EntityString.h"

#include "engine/Entity/Runtime/Entity.h"
#include "sdk/System/Format.h"

namespace vl::ecs
{
	std::u16string entityToString(const Entity& entity)
	{
		if (entity.GetUID() == Entity::INVALID_UID)
			return u"<INVALID_ENTITY>";
		return sys::format(u"{} ({})", entity.GetName(), entity.GetUID());
	}

	std::u16string entityToUidString(const Entity& entity)
	{
		if (entity.GetUID() == Entity::INVALID_UID)
			return u"(INVALID)";
		return sys::format(u"({})", entity.GetUID());
	}

	std::u16string entityToLocalKey(const Entity& entity)
	{
		return sys::format(u"{}", entity.GetUID());
	}

	sys::WStringView nameFromEntityString(sys::WStringView text) noexcept
	{
		for (std::size_t i = 0; i < text.Size(); ++i)
			if (text[i] == u'(')
				return sys::WStringView(text.Data(), i);
		return text;
	}

	int uidFromEntityString(sys::WStringView text) noexcept
	{
		std::size_t position = 0;
		while (position < text.Size() && text[position] != u'(')
			++position;
		if (position == text.Size())
			return 0;
		++position;
		bool negative = false;
		if (position < text.Size() && text[position] == u'-')
		{
			negative = true;
			++position;
		}
		// Wraps like a 32-bit value rather than overflowing on long digit runs.
		std::uint32_t value = 0;
		for (; position < text.Size() && text[position] >= u'0' && text[position] <= u'9'; ++position)
			value = value * 10u + std::uint32_t(text[position] - u'0');
		return static_cast<int>(negative ? 0u - value : value);
	}
}
