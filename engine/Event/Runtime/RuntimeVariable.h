#pragma once
// The linked records of a script class's variables and delegates as live
// objects and sections read them: where a member's slot lies, its type and
// its stored value (the default, or a constant's value).
//
// A record read with its class keeps a view of its value in the class's
// pool; records built directly (tools, tests) keep their own value.

#include "engine/Core/Variable.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Runtime/RuntimeBaseObject.h"
#include "sdk/System/HashMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace vl::event
{
	class InstanceDeserializationContext;
	class StaticSectionID;

	// The value a variable record stores.
	class BaseRuntimeVariable
	{
	public:
		// Reads one byte, the index of the value in the class's value table.
		explicit BaseRuntimeVariable(InstanceDeserializationContext& context);
		explicit BaseRuntimeVariable(core::Variable value);
		BaseRuntimeVariable(BaseRuntimeVariable&&) noexcept = default;
		BaseRuntimeVariable& operator=(BaseRuntimeVariable&&) noexcept = default;
		~BaseRuntimeVariable();

		core::ConstVariableView GetVariable() const noexcept { return m_value; }
		core::TypeId GetTypeId() const noexcept { return m_value.GetTypeId(); }

	private:
		core::ConstVariableView m_value;
		std::unique_ptr<core::Variable> m_pOwned;
	};

	// A local of a method: its value and its place in the method's frame.
	class RuntimeLocalVariable : public BaseRuntimeVariable
	{
	public:
		explicit RuntimeLocalVariable(InstanceDeserializationContext& context);

		LocalLocation GetLocation() const noexcept { return m_location; }

	private:
		LocalLocation m_location;
	};

	// A linked variable: the member header, the stored value and its flags.
	class RuntimeVariable : public RuntimeBaseObject, public BaseRuntimeVariable
	{
	public:
		using SetVariableFunction = void (*)(void* target, const void* source);

		// The member header, the value, four flags, a byte and the set function of the value's type.
		explicit RuntimeVariable(InstanceDeserializationContext& context);
		explicit RuntimeVariable(core::Variable defaultValue) noexcept;

		bool IsConst() const noexcept { return m_bConst; }
		bool IsSerializable() const noexcept { return m_bSerializable; }
		bool IsVolatile() const noexcept { return m_bVolatile; }
		std::uint8_t GetFourthFlag() const noexcept { return m_fourthFlag; }
		std::uint8_t GetFlagByte() const noexcept { return m_flagByte; }

		// Copy-assigns the value onto the live value in the slot, releasing
		// the old one as the type requires. A value of another type is
		// refused with a VLRuntimeError (it would be misread as this type).
		void CopyToSlot(void* slot, core::ConstVariableView value) const;
		void ResetSlot(void* slot) const { CopyToSlot(slot, GetVariable()); }

		bool m_bConst = false;
		bool m_bSerializable = false;
		bool m_bVolatile = false;

	private:
		std::uint8_t m_fourthFlag = 0;
		std::uint8_t m_flagByte = 0;
		SetVariableFunction m_setVariable = nullptr;
	};

	// Its slot lies at an offset from the start of the object's variable data.
	class RuntimeInstanceVariable : public RuntimeVariable
	{
	public:
		// The variable, its offset, the spawn flag and the exposed flag.
		explicit RuntimeInstanceVariable(InstanceDeserializationContext& context);
		RuntimeInstanceVariable(core::Variable defaultValue, std::uint32_t offset) noexcept :
			RuntimeVariable(std::move(defaultValue)), m_offset(offset)
		{
		}

		std::uint32_t GetOffset() const noexcept { return m_offset; }
		bool IsSpawnVariable() const noexcept { return m_spawn; }
		bool IsExposed() const noexcept { return m_exposed; }

	private:
		std::uint32_t m_offset;
		bool m_spawn = false;
		bool m_exposed = false;
	};

	// Its slot lies in the section of a section index, at an offset from the
	// section object's address (the 64-byte fixed part included). A record
	// read with its class registers its symbol ({section, offset, name})
	// while it lives.
	class RuntimeStaticVariable : public RuntimeVariable
	{
	public:
		// The variable, its symbol name, its offset and a flag; registers the symbol.
		RuntimeStaticVariable(InstanceDeserializationContext& context, const StaticSectionID& section);
		RuntimeStaticVariable(core::Variable defaultValue, std::uint32_t sectionIndex, std::uint32_t offset, std::u16string symbolName = {}) noexcept :
			RuntimeVariable(std::move(defaultValue)), m_sectionIndex(sectionIndex), m_offset(offset), m_strSymbolName(std::move(symbolName))
		{
		}
		// The registered symbol lives on the heap, so a move keeps it registered.
		RuntimeStaticVariable(RuntimeStaticVariable&&) noexcept = default;
		~RuntimeStaticVariable();

		std::uint32_t GetSectionIndex() const noexcept { return m_sectionIndex; }
		std::uint32_t GetOffset() const noexcept { return m_offset; }
		sys::WStringView GetSymbolName() const noexcept { return m_strSymbolName; }
		// Null for a record built directly.
		const StaticVariableOffset* GetStaticOffset() const noexcept { return m_pSymbol.get(); }
		bool GetFlag() const noexcept { return m_flag; }

	private:
		std::uint32_t m_sectionIndex;
		std::uint32_t m_offset;
		std::u16string m_strSymbolName;
		std::unique_ptr<StaticVariableOffset> m_pSymbol;
		bool m_flag = false;
	};

	// The serialisable variables of a class or a section by the name their values are stored under.
	template <class Variable>
	using RuntimeSerializableData = std::unordered_map<sys::WStringView, const Variable*, sys::TextHash<char16_t>, sys::TextEqual<char16_t>>;

	// A delegate's member header and the size of its argument block, which
	// the delegate call reserves around its null-checked call.
	class BaseRuntimeDelegate : public RuntimeBaseObject
	{
	public:
		explicit BaseRuntimeDelegate(std::uint32_t argumentSize = 0) noexcept : m_argumentSize(argumentSize) {}
		// The member header and the argument-block size.
		explicit BaseRuntimeDelegate(InstanceDeserializationContext& context);

		std::uint32_t GetArgumentSize() const noexcept { return m_argumentSize; }

	private:
		std::uint32_t m_argumentSize;
	};

	// A delegate slot at an offset from the object's address.
	class RuntimeInstanceDelegate : public BaseRuntimeDelegate
	{
	public:
		// The delegate, then its offset.
		explicit RuntimeInstanceDelegate(InstanceDeserializationContext& context);
		explicit RuntimeInstanceDelegate(ThisLocation location, std::uint32_t argumentSize = 0) noexcept
			: BaseRuntimeDelegate(argumentSize), m_location(location)
		{
		}

		ThisLocation GetLocation() const noexcept { return m_location; }
		std::uint32_t GetOffset() const noexcept { return m_location.offset; }

	private:
		ThisLocation m_location;
	};

	// A delegate slot in a section, at an offset from the section object's
	// address. The section comes from its identity, so the record follows the
	// index linking settles. A record read with its class registers its
	// symbol ({section, offset, name}) while it lives; one built directly
	// registers nothing.
	class RuntimeStaticDelegate : public BaseRuntimeDelegate
	{
	public:
		// The delegate, its symbol name and its offset; registers the symbol.
		RuntimeStaticDelegate(InstanceDeserializationContext& context, const StaticSectionID& section);
		RuntimeStaticDelegate(const StaticSectionID& section, std::uint32_t offset, std::u16string symbolName = {},
			std::uint32_t argumentSize = 0);
		// The symbol lives on the heap, so a move keeps it registered.
		RuntimeStaticDelegate(RuntimeStaticDelegate&&) noexcept = default;
		~RuntimeStaticDelegate();

		const StaticVariableOffset& GetStaticOffset() const noexcept { return *m_pOffset; }
		std::uint32_t GetSectionIndex() const noexcept { return m_pOffset->GetSection().GetIndex(); }
		std::uint32_t GetOffset() const noexcept { return m_pOffset->GetOffset(); }

	private:
		std::unique_ptr<StaticVariableOffset> m_pOffset;
		bool m_registered = false;
	};
}
