#pragma once
// The leading part of every linked member record (variables, methods,
// macros, custom triggers): static flag, visibility and the name, which lies
// in the runtime data's wide-character table.

#include "engine/Event/Model/InstanceObject.h"
#include "sdk/System/StringView.h"

#include <cstdint>

namespace vl::file
{
	class InFileStream;
}

namespace vl::event
{
	class RuntimeBaseObject
	{
	public:
		RuntimeBaseObject() noexcept = default;

		bool IsStatic() const noexcept { return m_bStatic; }
		Visibility GetVisibility() const noexcept { return m_visibility; }
		sys::WStringView GetObjectName() const noexcept { return sys::WStringView(m_pName, m_nameLength); }

	private:
		friend void readRuntimeBaseObjectFields(RuntimeBaseObject&, bool, Visibility, const char16_t*, std::uint8_t) noexcept;

		bool m_bStatic = false;
		Visibility m_visibility = Visibility::Public;
		std::uint8_t m_nameLength = 0;
		const char16_t* m_pName = nullptr;
	};

	namespace impl
	{
		// Reads a member header: static flag, visibility, name length and,
		// for a name, its position in the string table. A visibility or name
		// outside its range is refused with a VLRuntimeError.
		void readRuntimeBaseObject(RuntimeBaseObject& object, file::InFileStream& stream, sys::WStringView stringTable);
	}
}
