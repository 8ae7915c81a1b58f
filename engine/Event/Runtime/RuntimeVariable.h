#pragma once
// The linked records of a script class's variables, delegates and custom
// triggers as live objects and sections read them: where a member's slot
// lies, its type and default value. Linking fills them from the block data;
// until that reader exists they are built from their fields directly.

#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Runtime/RuntimeBaseObject.h"

#include "sdk/System/HashMap.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vl::event
{
	// A linked variable: the member header, the default value and its flags.
	class RuntimeVariable : public RuntimeBaseObject
	{
	public:
		explicit RuntimeVariable(core::Variable defaultValue) noexcept : m_default(std::move(defaultValue)) {}

		core::ConstVariableView GetVariable() const noexcept { return m_default.ToView(); }
		core::TypeId GetTypeId() const noexcept { return m_default.GetTypeId(); }
		bool IsConst() const noexcept { return m_bConst; }
		bool IsSerializable() const noexcept { return m_bSerializable; }
		bool IsVolatile() const noexcept { return m_bVolatile; }

		// Copy-assigns the value onto the live value in the slot, releasing
		// the old one as the type requires. A value of another type is
		// refused with a VLRuntimeError (it would be misread as this type).
		void CopyToSlot(void* slot, core::ConstVariableView value) const;
		void ResetSlot(void* slot) const { CopyToSlot(slot, GetVariable()); }

		bool m_bConst = false;
		bool m_bSerializable = false;
		bool m_bVolatile = false;

	private:
		core::Variable m_default;
	};

	// Its slot lies at an offset from the start of the object's variable data.
	class RuntimeInstanceVariable : public RuntimeVariable
	{
	public:
		RuntimeInstanceVariable(core::Variable defaultValue, std::uint32_t offset) noexcept :
			RuntimeVariable(std::move(defaultValue)), m_offset(offset)
		{
		}

		std::uint32_t GetOffset() const noexcept { return m_offset; }

	private:
		std::uint32_t m_offset;
	};

	// Its slot lies in the section of a section index, at an offset from the
	// section object's address (the 64-byte fixed part included). The symbol
	// name is the one it is registered and stored under.
	class RuntimeStaticVariable : public RuntimeVariable
	{
	public:
		RuntimeStaticVariable(core::Variable defaultValue, std::uint32_t sectionIndex, std::uint32_t offset, std::u16string symbolName = {}) noexcept :
			RuntimeVariable(std::move(defaultValue)), m_sectionIndex(sectionIndex), m_offset(offset), m_strSymbolName(std::move(symbolName))
		{
		}

		std::uint32_t GetSectionIndex() const noexcept { return m_sectionIndex; }
		std::uint32_t GetOffset() const noexcept { return m_offset; }
		sys::WStringView GetSymbolName() const noexcept { return m_strSymbolName; }

	private:
		std::uint32_t m_sectionIndex;
		std::uint32_t m_offset;
		std::u16string m_strSymbolName;
	};

	// The serialisable variables of a class or a section by the name their values are stored under.
	template <class Variable>
	using RuntimeSerializableData = std::unordered_map<sys::WStringView, const Variable*, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

	// A delegate slot at an offset from the object's address.
	struct RuntimeInstanceDelegate
	{
		std::uint32_t offset = 0;
	};

	// A delegate slot at an offset from the address of the section of a section index.
	struct RuntimeStaticDelegate
	{
		std::uint32_t sectionIndex = 0;
		std::uint32_t offset = 0;
	};

	// Where a custom trigger's entry suspends: a static trigger in a slot of
	// a section's frame storage (each -1 when absent), an object trigger in
	// a slot of its object's storage.
	struct RuntimeCustomTrigger
	{
		std::int32_t sectionIndex = -1;
		std::int32_t staticSlot = -1;
		std::uint8_t slot = 0;
	};
}
