#pragma once
// The operands of instructions: small objects inside the instruction that
// write their code bytes, serialise themselves and move their frame offsets
// in the fix-up pass. Native function addresses are written into code but
// never into block data; readers rebuild them from the type they name.

#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Bytecode/BaseInstruction.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/BytecodeTypeFunctions.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/Label.h"
#include "engine/Event/Bytecode/Location.h"
#include "sdk/System/Pointer.h"

#include <cstdint>
#include <type_traits>

namespace vl::event
{
	namespace impl
	{
		// Listing texts of operands (defined with the listing of instructions).
		void formatSignedOperand(BytecodeFormatStream& stream, std::int64_t value);
		void formatUnsignedOperand(BytecodeFormatStream& stream, std::uint64_t value);
		// "%f" with the trailing zeros dropped down to one decimal.
		void formatFloatOperand(BytecodeFormatStream& stream, double value);
		std::string formatFloatText(double value);
		void formatCDataOperand(BytecodeFormatStream& stream, const BaseCDataEntry& entry);
		// "({})" with the type's name, "(RAW)" for type 255.
		void formatObjectTypeAppendix(BytecodeFormatStream& stream, std::uint8_t type);
		void formatStructTypeAppendix(BytecodeFormatStream& stream, std::uint8_t type);
		void formatAppendixText(BytecodeFormatStream& stream, const char* text);
	}

	// A 16-byte script value.
	struct uint128_t
	{
		std::uint64_t low = 0;
		std::uint64_t high = 0;
		friend bool operator==(const uint128_t&, const uint128_t&) = default;
	};

	class LocationInstructionComposite final : public BaseInstructionComposite
	{
	public:
		explicit LocationInstructionComposite(const TargetLocation& location) : m_location(location) {}
		const TargetLocation& GetLocation() const noexcept { return m_location; }

		void Fixup(BytecodeFixupStream& stream) override { m_location.Fixup(stream); }
		// 4 bytes for the first three forms (the frame offset or the field
		// offset), 8 for a static slot.
		void Process(BytecodeProcessStream& stream) const override;
		void Serialize(BytecodeSerializeStream& stream) const override { m_location.Serialize(stream); }
		void Format(BytecodeFormatStream& stream) const override;

	private:
		TargetLocation m_location;
	};

	class VariableLocationInstructionComposite final : public BaseInstructionComposite
	{
	public:
		explicit VariableLocationInstructionComposite(const TargetVariableLocation& location) : m_location(location) {}
		const TargetVariableLocation& GetLocation() const noexcept { return m_location; }

		void Fixup(BytecodeFixupStream& stream) override { m_location.Fixup(stream); }
		void Process(BytecodeProcessStream& stream) const override;
		void Serialize(BytecodeSerializeStream& stream) const override { m_location.Serialize(stream); }
		void Format(BytecodeFormatStream& stream) const override;

	private:
		TargetVariableLocation m_location;
	};

	class LocalInstructionComposite final : public BaseInstructionComposite
	{
	public:
		explicit LocalInstructionComposite(const LocalLocation& location) : m_location(location) {}
		const LocalLocation& GetLocation() const noexcept { return m_location; }

		void Fixup(BytecodeFixupStream& stream) override { m_location.Fixup(stream); }
		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_location.GetOffset()); }
		void Serialize(BytecodeSerializeStream& stream) const override { m_location.Serialize(stream); }
		void Format(BytecodeFormatStream& stream) const override;

	private:
		LocalLocation m_location;
	};

	class ThisInstructionComposite final : public BaseInstructionComposite
	{
	public:
		explicit ThisInstructionComposite(std::uint32_t offset) : m_offset(offset) {}
		std::uint32_t GetOffset() const noexcept { return m_offset; }

		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_offset); }
		void Serialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteUInt(m_offset); }
		void Format(BytecodeFormatStream& stream) const override;

	private:
		std::uint32_t m_offset;
	};

	class StaticVariableComposite final : public BaseInstructionComposite
	{
	public:
		explicit StaticVariableComposite(const StaticLocation& location) : m_location(location) {}
		const StaticLocation& GetLocation() const noexcept { return m_location; }

		// 8 bytes: the section index, then the slot's offset in the section.
		void Process(BytecodeProcessStream& stream) const override { Process(stream, m_location); }
		void Serialize(BytecodeSerializeStream& stream) const override { m_location.Serialize(stream); }
		static void Process(BytecodeProcessStream& stream, const StaticLocation& location);
		void Format(BytecodeFormatStream& stream) const override;

	private:
		StaticLocation m_location;
	};

	class LabelInstructionComposite final : public BaseInstructionComposite
	{
	public:
		explicit LabelInstructionComposite(const Label& label) noexcept : m_pLabel(&label) { const_cast<Label&>(label).referenced = 1; }
		const Label& GetLabel() const noexcept { return *m_pLabel; }

		void Process(BytecodeProcessStream& stream) const override { stream.WriteLabelJumpData(*m_pLabel); }
		void Serialize(BytecodeSerializeStream& stream) const override { stream.WriteLabelReference(*m_pLabel); }
		void Format(BytecodeFormatStream& stream) const override;

	private:
		const Label* m_pLabel;
	};

	class AddressInstructionComposite final : public BaseInstructionComposite
	{
	public:
		explicit AddressInstructionComposite(const CallableAddress& address) noexcept : m_pAddress(&address) {}
		const CallableAddress& GetAddress() const noexcept { return *m_pAddress; }

		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_pAddress->GetBytecodeAddress()); }
		void Serialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteStringView(m_pAddress->GetAdressName()); }
		void Format(BytecodeFormatStream& stream) const override;

	private:
		const CallableAddress* m_pAddress;
	};

	template <class Entry>
	class CDataComposite final : public BaseInstructionComposite
	{
	public:
		explicit CDataComposite(Entry entry) : m_entry(std::move(entry)) {}
		const Entry& GetEntry() const noexcept { return m_entry; }
		Entry& GetEntry() noexcept { return m_entry; }

		void Process(BytecodeProcessStream& stream) const override { stream.WriteCData(m_entry); }
		void Serialize(BytecodeSerializeStream& stream) const override { m_entry.SerializeData(stream); }
		void Format(BytecodeFormatStream& stream) const override { impl::formatCDataOperand(stream, m_entry); }

	private:
		Entry m_entry;
	};

	class CDataPointerComposite final : public BaseInstructionComposite
	{
	public:
		explicit CDataPointerComposite(sys::Pointer<BaseCDataEntry> entry) noexcept : m_pEntry(std::move(entry)) {}
		const BaseCDataEntry& GetEntry() const noexcept { return *m_pEntry; }

		void Process(BytecodeProcessStream& stream) const override { stream.WriteCData(*m_pEntry); }
		void Serialize(BytecodeSerializeStream& stream) const override { m_pEntry->SerializeData(stream); }
		void Format(BytecodeFormatStream& stream) const override { impl::formatCDataOperand(stream, *m_pEntry); }

	private:
		sys::Pointer<BaseCDataEntry> m_pEntry;
	};

	template <class T>
	class PrimitiveValueComposite final : public BaseInstructionComposite
	{
	public:
		explicit PrimitiveValueComposite(T value) noexcept : m_value(value) {}
		T GetValue() const noexcept { return m_value; }
		T& GetValueRef() noexcept { return m_value; }

		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_value); }
		void Serialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteValue(m_value); }
		void Format(BytecodeFormatStream& stream) const override
		{
			if constexpr (std::is_same_v<T, bool>)
				impl::formatUnsignedOperand(stream, m_value ? 1u : 0u);
			else if constexpr (std::is_floating_point_v<T>)
				impl::formatFloatOperand(stream, static_cast<double>(m_value));
			else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
				impl::formatSignedOperand(stream, static_cast<std::int64_t>(m_value));
			else if constexpr (std::is_integral_v<T>)
				impl::formatUnsignedOperand(stream, static_cast<std::uint64_t>(m_value));
			// 16-byte values print nothing.
		}
		static T Read(BytecodeDeserializeStream& stream) { return stream.Read<T>(); }

	private:
		T m_value;
	};

	namespace impl
	{
		class InitComposite : public BaseInstructionComposite
		{
		public:
			explicit InitComposite(bool init) noexcept : m_init(init ? 1 : 0) {}
			bool IsInit() const noexcept { return m_init != 0; }

			void Process(BytecodeProcessStream&) const override {}
			void Serialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteByte(m_init); }
			void Format(BytecodeFormatStream& stream) const override;

		protected:
			~InitComposite() = default;

		private:
			std::uint8_t m_init;
		};
	}

	class InitComposite final : public impl::InitComposite
	{
	public:
		using impl::InitComposite::InitComposite;
	};

	// A native function the generated code calls; rebuilt by its instruction's reader.
	class FunctionComposite final : public BaseInstructionComposite
	{
	public:
		template <class F>
		explicit FunctionComposite(F* function) noexcept : m_pFunction(reinterpret_cast<const void*>(function))
		{
		}
		const void* GetFunction() const noexcept { return m_pFunction; }

		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_pFunction); }
		void Serialize(BytecodeSerializeStream&) const override {}

	private:
		const void* m_pFunction;
	};

	// Copy of an object reference or a struct value: the function, chosen by
	// the init flag, in code; the type's name and the flag in block data.
	class CopyValueComposite final : public BaseInstructionComposite
	{
	public:
		CopyValueComposite(bool objects, std::uint8_t type, bool init);
		std::uint8_t GetType() const noexcept { return m_type; }
		bool IsInit() const noexcept { return m_init != 0; }
		const void* GetFunction() const noexcept { return m_pFunction; }

		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_pFunction); }
		void Serialize(BytecodeSerializeStream& stream) const override;
		void Format(BytecodeFormatStream& stream) const override;
		// Refuses unregistered types.
		static CopyValueComposite Read(BytecodeDeserializeStream& stream, bool objects);

	private:
		const void* m_pFunction;
		std::uint8_t m_objects;
		std::uint8_t m_init;
		std::uint8_t m_type;
	};

	// Equality of object references or struct values.
	class EqualsValueComposite final : public BaseInstructionComposite
	{
	public:
		EqualsValueComposite(bool objects, std::uint8_t type);
		std::uint8_t GetType() const noexcept { return m_type; }
		const void* GetFunction() const noexcept { return m_pFunction; }

		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_pFunction); }
		void Serialize(BytecodeSerializeStream& stream) const override;
		void Format(BytecodeFormatStream& stream) const override;
		static EqualsValueComposite Read(BytecodeDeserializeStream& stream, bool objects);

	private:
		const void* m_pFunction;
		std::uint8_t m_objects;
		std::uint8_t m_type;
	};

	// Type 255 (a raw pointer) has no functions and tests only for null.
	class IsObjectValidComposite final : public BaseInstructionComposite
	{
	public:
		explicit IsObjectValidComposite(std::uint8_t type);
		std::uint8_t GetType() const noexcept { return m_type; }
		bool HasCustomFunction() const noexcept { return m_pFunction != nullptr; }
		const void* GetFunction() const noexcept { return m_pFunction; }

		void Process(BytecodeProcessStream& stream) const override
		{
			if (m_pFunction)
				stream.Write(m_pFunction);
		}
		void Serialize(BytecodeSerializeStream& stream) const override { serializeObjectType(stream, m_type); }
		void Format(BytecodeFormatStream& stream) const override;

	private:
		const void* m_pFunction = nullptr;
		std::uint8_t m_type;
	};

	class TypeInfoComposite final : public BaseInstructionComposite
	{
	public:
		explicit TypeInfoComposite(const TypeInfoData& type) noexcept : m_pType(&type) {}
		const TypeInfoData& GetTypeInfo() const noexcept { return *m_pType; }

		// The address of the class path's elements, which generated code compares first.
		void Process(BytecodeProcessStream& stream) const override { stream.Write(m_pType->GetClassPath().Data()); }
		void Serialize(BytecodeSerializeStream& stream) const override { stream.GetStream().WriteWideStringView(m_pType->GetName()); }
		void Format(BytecodeFormatStream& stream) const override;
		// Refuses type information that is not registered.
		static const TypeInfoData& Read(BytecodeDeserializeStream& stream);

	private:
		const TypeInfoData* m_pType;
	};
}
