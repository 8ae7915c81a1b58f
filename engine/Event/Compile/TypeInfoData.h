#pragma once
// The type information of a compiled script class: its class path (the
// depth of its base chain, then the class indices from the root) and its
// name. A linked class registers it with the symbol registry; it must not
// move while registered. The cast rules over class paths come with the type
// casts.

#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vl::event
{
	class TypeInfoData
	{
	public:
		using ClassPath = sys::Vector<std::uint8_t, std::uint8_t>;

		TypeInfoData(ClassPath classPath, std::u16string name) noexcept : m_vClassPath(std::move(classPath)), m_name(std::move(name)) {}
		TypeInfoData(const TypeInfoData&) = delete;
		TypeInfoData& operator=(const TypeInfoData&) = delete;

		const ClassPath& GetClassPath() const noexcept { return m_vClassPath; }
		// Writes in place: generated code holds the address of the path's elements.
		void SetClassIndex(std::uint8_t position, std::uint8_t classIndex) noexcept { m_vClassPath[position] = classIndex; }
		sys::WStringView GetName() const noexcept { return m_name; }

	private:
		ClassPath m_vClassPath;
		std::u16string m_name;
	};
}
