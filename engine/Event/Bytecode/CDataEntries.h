#pragma once
// The constants compiled code refers to by address: strings, arrays, tables,
// struct values and jump tables. Each kind compares by content, so equal
// constants of one block are laid out once; each writes a live value into the
// constant section and destroys it when the block is released.
//
// Strings in constant data are script strings (core::String, 32 bytes), and
// string tables are runs of them, so that the string instructions read
// constants and locals alike.

#include "engine/Core/Variable.h"
#include "engine/Event/Bytecode/ConstantData.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class BytecodeDeserializeStream;
	struct Label;

	class StringCDataEntry final : public BaseCDataEntry
	{
	public:
		explicit StringCDataEntry(std::u16string value) : BaseCDataEntry(impl::cdataKind<StringCDataEntry>()), m_value(std::move(value)) {}
		static StringCDataEntry Read(BytecodeDeserializeStream& stream);

		const std::u16string& GetValue() const noexcept { return m_value; }

		std::uint32_t GetSize() const noexcept override { return 32; }
		void Write(const CDataEvaluationContext& context, char* target) const override;
		bool HasDestroyAction() const noexcept override { return true; }
		void Destroy(char* target) const noexcept override;
		void SerializeData(BytecodeSerializeStream& stream) const override;
		const char* GetLabel() const noexcept override { return "CSTRING"; }
		// ("String", the text in double quotes).
		sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream& stream) const override;

	protected:
		std::uint64_t GetContentHash() const noexcept override;
		bool Equals(const BaseCDataEntry& other) const override;

	private:
		std::u16string m_value;
	};

	// Elements of 1 or 4 bytes, or wide strings. An array constant is a live
	// vector (16 bytes) with a 32-bit count; a table is the elements back to
	// back, at most 255 of them.
	template <class T, bool Table>
	class ElementsCDataEntry final : public BaseCDataEntry
	{
	public:
		using SizeType = std::conditional_t<Table, std::uint8_t, std::uint32_t>;
		using Elements = sys::Vector<T, SizeType>;

		explicit ElementsCDataEntry(Elements elements) : BaseCDataEntry(impl::cdataKind<ElementsCDataEntry>()), m_vElements(std::move(elements))
		{
		}
		// Refuses a count larger than the data left.
		static ElementsCDataEntry Read(BytecodeDeserializeStream& stream);

		const Elements& GetElements() const noexcept { return m_vElements; }
		Elements& GetElements() noexcept { return m_vElements; }

		std::uint32_t GetSize() const noexcept override;
		void Write(const CDataEvaluationContext& context, char* target) const override;
		bool HasDestroyAction() const noexcept override;
		void Destroy(char* target) const noexcept override;
		void SerializeData(BytecodeSerializeStream& stream) const override;
		const char* GetLabel() const noexcept override { return Table ? "CTABLE" : "CARRAY"; }
		// One ("Byte", "Int", "Float" or "String", text) per element.
		sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream& stream) const override;

	protected:
		std::uint64_t GetContentHash() const noexcept override;
		bool Equals(const BaseCDataEntry& other) const override;

	private:
		Elements m_vElements;
	};

	template <class T>
	using ArrayCDataEntry = ElementsCDataEntry<T, false>;
	template <class T>
	using TableCDataEntry = ElementsCDataEntry<T, true>;

	extern template class ElementsCDataEntry<std::int32_t, false>;
	extern template class ElementsCDataEntry<float, false>;
	extern template class ElementsCDataEntry<std::uint8_t, false>;
	extern template class ElementsCDataEntry<std::u16string, false>;
	extern template class ElementsCDataEntry<std::int32_t, true>;
	extern template class ElementsCDataEntry<float, true>;
	extern template class ElementsCDataEntry<std::uint8_t, true>;
	extern template class ElementsCDataEntry<std::u16string, true>;

	// Struct or object values of one type, as an array (a live vector) or a
	// table (the values back to back). Block data holds the type's name and
	// the values in the engine's binary value form.
	class ValuesCDataEntry final : public BaseCDataEntry
	{
	public:
		// `values` is an array value of a struct or object type.
		ValuesCDataEntry(core::Variable values, bool table);
		// Refuses unregistered types, and tables of more than 255 values.
		static sys::Pointer<ValuesCDataEntry> Read(BytecodeDeserializeStream& stream, bool objects, bool table);

		const core::Variable& GetValues() const noexcept { return m_values; }
		std::uint32_t GetCount() const noexcept;
		bool IsTable() const noexcept { return m_table; }

		std::uint32_t GetSize() const noexcept override;
		void Write(const CDataEvaluationContext& context, char* target) const override;
		bool HasDestroyAction() const noexcept override { return true; }
		void Destroy(char* target) const noexcept override;
		void SerializeData(BytecodeSerializeStream& stream) const override;
		const char* GetLabel() const noexcept override { return m_table ? "CTABLE" : "CARRAY"; }
		// One pair per value: ("Object", the reference's text) or (the struct's name, its display text).
		sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream& stream) const override;

	protected:
		std::uint64_t GetContentHash() const noexcept override;
		bool Equals(const BaseCDataEntry& other) const override;

	private:
		core::Variable m_values;
		bool m_table;
	};

	class StructCDataEntry final : public BaseCDataEntry
	{
	public:
		// A struct value of a registered type; the entry keeps a copy.
		explicit StructCDataEntry(core::Variable value);

		const core::Variable& GetValue() const noexcept { return m_value; }
		std::uint8_t GetStructType() const noexcept { return m_value.GetTypeId().GetId(); }

		std::uint32_t GetSize() const noexcept override;
		void Write(const CDataEvaluationContext& context, char* target) const override;
		bool HasDestroyAction() const noexcept override { return true; }
		void Destroy(char* target) const noexcept override;
		void SerializeData(BytecodeSerializeStream& stream) const override;
		const char* GetLabel() const noexcept override { return "CSTRUCT"; }
		// One (type name, display text) per member, in declaration order.
		sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream& stream) const override;

	protected:
		std::uint64_t GetContentHash() const noexcept override;
		bool Equals(const BaseCDataEntry& other) const override;

	private:
		core::Variable m_value;
	};

	class JumpTableCDataEntry final : public BaseCDataEntry
	{
	public:
		using Labels = sys::Vector<const Label*, std::uint8_t>;

		JumpTableCDataEntry() : BaseCDataEntry(impl::cdataKind<JumpTableCDataEntry>()) {}
		explicit JumpTableCDataEntry(Labels labels) : JumpTableCDataEntry() { m_vLabels = std::move(labels); }
		// Refuses label numbers the stream does not hold.
		static JumpTableCDataEntry Read(BytecodeDeserializeStream& stream);

		const Labels& GetLabels() const noexcept { return m_vLabels; }
		Labels& GetLabels() noexcept { return m_vLabels; }

		std::uint32_t GetSize() const noexcept override { return 8u * m_vLabels.Size(); }
		// The labels' absolute addresses.
		void Write(const CDataEvaluationContext& context, char* target) const override;
		void SerializeData(BytecodeSerializeStream& stream) const override;
		const char* GetLabel() const noexcept override { return "JTABLE"; }
		// One ("address", the label's listing name) per label.
		sys::Generator<CDataFormatEntry> EnumFormatEntries(BytecodeFormatStream& stream) const override;

	protected:
		std::uint64_t GetContentHash() const noexcept override;
		bool Equals(const BaseCDataEntry& other) const override;

	private:
		Labels m_vLabels;
	};

	// Reads a struct value in its block-data form (type, then value) and
	// refuses unregistered types.
	core::Variable readStructValue(BytecodeDeserializeStream& stream);
	void serializeStructValue(BytecodeSerializeStream& stream, const core::Variable& value);
}
