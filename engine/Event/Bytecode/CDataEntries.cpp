#include "engine/Event/Bytecode/CDataEntries.h"

#include "engine/Core/String.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableText.h"
#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/InstructionComposites.h"
#include "sdk/System/StringConversion.h"
#include "engine/Core/TypeSupplier.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/VariableBinaryIO.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeTypeFunctions.h"
#include "sdk/System/Format.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace vl::event
{
	namespace
	{
		// The listing texts of constant elements.
		std::string listedText(std::uint8_t value) { return std::to_string(value); }
		std::string listedText(std::int32_t value) { return std::to_string(value); }
		std::string listedText(float value) { return impl::formatFloatText(value); }
		std::string listedText(const std::u16string& value) { return sys::format("\"{}\"", sys::toUtf8(value)); }

		const char* listedTypeWord(std::uint8_t) { return "Byte"; }
		const char* listedTypeWord(std::int32_t) { return "Int"; }
		const char* listedTypeWord(float) { return "Float"; }
		const char* listedTypeWord(const std::u16string&) { return "String"; }

		// A reference without object type as its address, else the object's display text.
		std::string listedObjectText(const void* const* reference, std::uint8_t type)
		{
			if (type == core::NO_SPECIFIC_TYPE)
			{
				char digits[17];
				std::snprintf(digits, sizeof(digits), "%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(*reference)));
				return sys::format("0x{}", sys::StringView(digits, 16));
			}
			std::u16string text;
			core::impl::appendDisplayText(text, core::ConstVariableView(reference, core::TypeId(core::VariableType::Object, type)));
			return sys::toUtf8(text);
		}

		std::string listedDisplayText(core::ConstVariableView value)
		{
			std::u16string text;
			core::impl::appendDisplayText(text, value);
			return sys::toUtf8(text);
		}
	}

	namespace impl
	{
		std::uint8_t nextCDataKind() noexcept
		{
			static std::mutex s_mutex;
			const std::lock_guard lock(s_mutex);
			return core::TypeSupplier<BaseCDataEntry, std::uint8_t>::GenerateNextTypeId();
		}
	}

	namespace
	{
		std::uint64_t hashText(const std::u16string& text) noexcept
		{
			return impl::fnv1a(text.data(), text.size() * sizeof(char16_t));
		}

		template <class T>
		std::uint64_t hashElement(const T& element) noexcept
		{
			if constexpr (std::is_same_v<T, std::u16string>)
				return hashText(element);
			else
				return impl::fnv1a(&element, sizeof(T));
		}

		template <class T>
		using Stored = std::conditional_t<std::is_same_v<T, std::u16string>, core::String, T>;

		core::TypeId arrayElementType(const core::Variable& values) noexcept { return values.GetTypeId().AsSingle(); }

		std::uint32_t valueSize(core::TypeId type)
		{
			if (type.GetType() == core::VariableType::Struct)
				return findStructFunctions(type.GetId())->size;
			return 8;
		}
	}

	// Strings

	StringCDataEntry StringCDataEntry::Read(BytecodeDeserializeStream& stream)
	{
		return StringCDataEntry(stream.ReadWideString());
	}

	void StringCDataEntry::Write(const CDataEvaluationContext&, char* target) const
	{
		new (target) core::String(sys::WStringView(m_value));
	}

	void StringCDataEntry::Destroy(char* target) const noexcept
	{
		std::launder(reinterpret_cast<core::String*>(target))->~String();
	}

	void StringCDataEntry::SerializeData(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteWideString(m_value);
	}

	std::uint64_t StringCDataEntry::GetContentHash() const noexcept
	{
		return hashText(m_value);
	}

	bool StringCDataEntry::Equals(const BaseCDataEntry& other) const
	{
		return m_value == static_cast<const StringCDataEntry&>(other).m_value;
	}

	// Arrays and tables of numbers and strings

	template <class T, bool Table>
	ElementsCDataEntry<T, Table> ElementsCDataEntry<T, Table>::Read(BytecodeDeserializeStream& stream)
	{
		file::InFileStream& in = stream.GetStream();
		stream.RequireData(in.IsDebug() ? 4 : 0, "an array");
		in.CheckArrayIdentifier();
		const SizeType count = stream.Read<SizeType>();
		Elements elements;
		if constexpr (std::is_same_v<T, std::u16string>)
		{
			stream.RequireData(in.IsDebug() ? 4 : 0, "an array");
			in.CheckDebugSize(32);
			// Every text takes at least its length word.
			stream.RequireData(static_cast<std::uint64_t>(count) * 4, "an array");
			elements.Reserve(count);
			for (SizeType i = 0; i < count; ++i)
				elements.PushBack(stream.ReadWideString());
		}
		else
		{
			stream.RequireData(in.IsDebug() ? 4 : 0, "an array");
			in.CheckDebugSize(sizeof(T));
			stream.RequireData(static_cast<std::uint64_t>(count) * sizeof(T), "an array");
			elements.Resize(count);
			std::memcpy(static_cast<void*>(elements.Data()), in.GetRemaining().Data(), static_cast<std::size_t>(count) * sizeof(T));
			in.SetPosition(in.GetPosition() + static_cast<std::uint64_t>(count) * sizeof(T));
		}
		return ElementsCDataEntry(std::move(elements));
	}

	template <class T, bool Table>
	std::uint32_t ElementsCDataEntry<T, Table>::GetSize() const noexcept
	{
		if constexpr (Table)
			return static_cast<std::uint32_t>(m_vElements.Size()) * sizeof(Stored<T>);
		else
			return sizeof(sys::Vector<Stored<T>, std::uint32_t>);
	}

	template <class T, bool Table>
	void ElementsCDataEntry<T, Table>::Write(const CDataEvaluationContext&, char* target) const
	{
		if constexpr (Table)
		{
			if constexpr (std::is_same_v<T, std::u16string>)
			{
				for (std::uint8_t i = 0; i < m_vElements.Size(); ++i)
					new (target + i * sizeof(core::String)) core::String(sys::WStringView(m_vElements[i]));
			}
			else if (!m_vElements.IsEmpty())
				std::memcpy(target, m_vElements.Data(), m_vElements.Size() * sizeof(T));
		}
		else
		{
			auto* array = new (target) sys::Vector<Stored<T>, std::uint32_t>();
			array->Reserve(m_vElements.Size());
			for (const T& element : m_vElements)
			{
				if constexpr (std::is_same_v<T, std::u16string>)
					array->EmplaceBack(sys::WStringView(element));
				else
					array->PushBack(element);
			}
		}
	}

	template <class T, bool Table>
	bool ElementsCDataEntry<T, Table>::HasDestroyAction() const noexcept
	{
		return !Table || std::is_same_v<T, std::u16string>;
	}

	template <class T, bool Table>
	void ElementsCDataEntry<T, Table>::Destroy(char* target) const noexcept
	{
		if constexpr (!Table)
			std::launder(reinterpret_cast<sys::Vector<Stored<T>, std::uint32_t>*>(target))->~Vector();
		else if constexpr (std::is_same_v<T, std::u16string>)
		{
			for (std::uint8_t i = 0; i < m_vElements.Size(); ++i)
				std::launder(reinterpret_cast<core::String*>(target + i * sizeof(core::String)))->~String();
		}
	}

	template <class T, bool Table>
	void ElementsCDataEntry<T, Table>::SerializeData(BytecodeSerializeStream& stream) const
	{
		file::OutFileStream& out = stream.GetStream();
		if constexpr (std::is_same_v<T, std::u16string>)
		{
			out.WriteArrayIdentifier();
			out.WriteValue(static_cast<SizeType>(m_vElements.Size()));
			out.WriteDebugSize(32);
			for (const std::u16string& element : m_vElements)
				out.WriteWideString(element);
		}
		else
			out.WriteArray(m_vElements);
	}

	template <class T, bool Table>
	std::uint64_t ElementsCDataEntry<T, Table>::GetContentHash() const noexcept
	{
		std::uint64_t seed = 0;
		for (const T& element : m_vElements)
			seed = impl::combineElementHash(seed, hashElement(element));
		return seed;
	}

	template <class T, bool Table>
	bool ElementsCDataEntry<T, Table>::Equals(const BaseCDataEntry& other) const
	{
		const Elements& others = static_cast<const ElementsCDataEntry&>(other).m_vElements;
		if (others.Size() != m_vElements.Size())
			return false;
		for (SizeType i = 0; i < m_vElements.Size(); ++i)
		{
			if constexpr (std::is_same_v<T, std::u16string>)
			{
				if (m_vElements[i] != others[i])
					return false;
			}
			// Bitwise, so that a NaN constant equals itself.
			else if (std::memcmp(&m_vElements[i], &others[i], sizeof(T)) != 0)
				return false;
		}
		return true;
	}

	template <class T, bool Table>
	sys::Generator<CDataFormatEntry> ElementsCDataEntry<T, Table>::EnumFormatEntries(BytecodeFormatStream&) const
	{
		for (const T& element : m_vElements)
			co_yield CDataFormatEntry(listedTypeWord(element), listedText(element));
	}

	template class ElementsCDataEntry<std::int32_t, false>;
	template class ElementsCDataEntry<float, false>;
	template class ElementsCDataEntry<std::uint8_t, false>;
	template class ElementsCDataEntry<std::u16string, false>;
	template class ElementsCDataEntry<std::int32_t, true>;
	template class ElementsCDataEntry<float, true>;
	template class ElementsCDataEntry<std::uint8_t, true>;
	template class ElementsCDataEntry<std::u16string, true>;

	// Struct and object values

	ValuesCDataEntry::ValuesCDataEntry(core::Variable values, bool table)
		: BaseCDataEntry(impl::cdataKind<ValuesCDataEntry>()), m_values(std::move(values)), m_table(table)
	{
	}

	sys::Pointer<ValuesCDataEntry> ValuesCDataEntry::Read(BytecodeDeserializeStream& stream, bool objects, bool table)
	{
		const std::uint8_t index = objects ? readRegisteredObjectType(stream) : readRegisteredStructType(stream);
		const core::TypeId type(objects ? core::VariableType::Object : core::VariableType::Struct, index, true);
		// The value reader refuses a count larger than the data left.
		file::InFileStream& in = stream.GetStream();
		stream.RequireMore();
		core::Variable values = core::VariableBinaryIO::FromFileBinary(type, in);
		stream.RequireMore();
		auto entry = sys::Pointer<ValuesCDataEntry>(new ValuesCDataEntry(std::move(values), table));
		if (table && entry->GetCount() > 255)
			BytecodeDeserializeStream::Refuse("a table holds more than 255 values");
		return entry;
	}

	std::uint32_t ValuesCDataEntry::GetCount() const noexcept
	{
		return static_cast<const core::ArrayRecord*>(m_values.GetDataPointer())->m_count;
	}

	std::uint32_t ValuesCDataEntry::GetSize() const noexcept
	{
		return m_table ? GetCount() * valueSize(arrayElementType(m_values)) : 16;
	}

	void ValuesCDataEntry::Write(const CDataEvaluationContext&, char* target) const
	{
		if (!m_table)
		{
			core::impl::initCopyValue(m_values.GetTypeId(), target, m_values.GetDataPointer());
			return;
		}
		const core::TypeId element = arrayElementType(m_values);
		const auto* record = static_cast<const core::ArrayRecord*>(m_values.GetDataPointer());
		const std::uint32_t size = valueSize(element);
		for (std::uint32_t i = 0; i < record->m_count; ++i)
			core::impl::initCopyValue(element, target + i * size, static_cast<const char*>(record->m_pElements) + i * size);
	}

	void ValuesCDataEntry::Destroy(char* target) const noexcept
	{
		if (!m_table)
		{
			core::impl::destroyValue(m_values.GetTypeId(), target);
			return;
		}
		const core::TypeId element = arrayElementType(m_values);
		const std::uint32_t size = valueSize(element);
		for (std::uint32_t i = 0; i < GetCount(); ++i)
			core::impl::destroyValue(element, target + i * size);
	}

	void ValuesCDataEntry::SerializeData(BytecodeSerializeStream& stream) const
	{
		const core::TypeId type = m_values.GetTypeId();
		if (type.GetType() == core::VariableType::Object)
			serializeObjectType(stream, type.GetId());
		else
			serializeStructType(stream, type.GetId());
		core::VariableBinaryIO::ToFileBinary(m_values, stream.GetStream(), true);
	}

	std::uint64_t ValuesCDataEntry::GetContentHash() const noexcept
	{
		return impl::combineHash(m_table ? 1 : 0, core::impl::hashValue(m_values.GetTypeId(), m_values.GetDataPointer()));
	}

	bool ValuesCDataEntry::Equals(const BaseCDataEntry& other) const
	{
		const auto& values = static_cast<const ValuesCDataEntry&>(other);
		return m_table == values.m_table && m_values.GetTypeId() == values.m_values.GetTypeId() &&
			   core::impl::valuesEqual(m_values.GetTypeId(), m_values.GetDataPointer(), values.m_values.GetDataPointer());
	}

	// One struct value

	StructCDataEntry::StructCDataEntry(core::Variable value) : BaseCDataEntry(impl::cdataKind<StructCDataEntry>()), m_value(std::move(value))
	{
	}

	std::uint32_t StructCDataEntry::GetSize() const noexcept
	{
		return findStructFunctions(GetStructType())->size;
	}

	void StructCDataEntry::Write(const CDataEvaluationContext&, char* target) const
	{
		core::impl::initCopyValue(m_value.GetTypeId(), target, m_value.GetDataPointer());
	}

	void StructCDataEntry::Destroy(char* target) const noexcept
	{
		core::impl::destroyValue(m_value.GetTypeId(), target);
	}

	void StructCDataEntry::SerializeData(BytecodeSerializeStream& stream) const
	{
		serializeStructValue(stream, m_value);
	}

	std::uint64_t StructCDataEntry::GetContentHash() const noexcept
	{
		const std::uint8_t type = GetStructType();
		return impl::combineHash(impl::fnv1a(&type, 1), core::impl::hashValue(m_value.GetTypeId(), m_value.GetDataPointer()));
	}

	bool StructCDataEntry::Equals(const BaseCDataEntry& other) const
	{
		const auto& value = static_cast<const StructCDataEntry&>(other).m_value;
		return value.GetTypeId() == m_value.GetTypeId() && core::impl::valuesEqual(m_value.GetTypeId(), m_value.GetDataPointer(), value.GetDataPointer());
	}

	core::Variable readStructValue(BytecodeDeserializeStream& stream)
	{
		file::InFileStream& in = stream.GetStream();
		stream.RequireMore();
		const core::TypeId type = core::VariableBinaryIO::TypeFromFileBinaryContainer(in, core::TypeId(core::VariableType::Struct));
		if (type.GetType() != core::VariableType::Struct || type.IsArray() || !findStructFunctions(type.GetId()))
			BytecodeDeserializeStream::Refuse("a struct constant names no registered struct type");
		core::Variable value = core::VariableBinaryIO::FromFileBinary(type, in);
		stream.RequireMore();
		return value;
	}

	void serializeStructValue(BytecodeSerializeStream& stream, const core::Variable& value)
	{
		core::VariableBinaryIO::TypeToFileBinaryContainer(value.GetTypeId(), stream.GetStream());
		core::VariableBinaryIO::ToFileBinary(value, stream.GetStream(), true);
	}

	// Jump tables

	JumpTableCDataEntry JumpTableCDataEntry::Read(BytecodeDeserializeStream& stream)
	{
		const std::uint8_t count = stream.Read<std::uint8_t>();
		Labels labels;
		labels.Reserve(count);
		for (std::uint8_t i = 0; i < count; ++i)
			labels.PushBack(&stream.ReferenceLabel(stream.Read<std::uint32_t>()));
		return JumpTableCDataEntry(std::move(labels));
	}

	void JumpTableCDataEntry::Write(const CDataEvaluationContext& context, char* target) const
	{
		for (std::uint8_t i = 0; i < m_vLabels.Size(); ++i)
		{
			const void* address = context.GetLabelAddress(*m_vLabels[i]);
			std::memcpy(target + 8 * i, &address, 8);
		}
	}

	void JumpTableCDataEntry::SerializeData(BytecodeSerializeStream& stream) const
	{
		stream.GetStream().WriteByte(m_vLabels.Size());
		for (const Label* label : m_vLabels)
			stream.WriteLabelReference(*label);
	}

	std::uint64_t JumpTableCDataEntry::GetContentHash() const noexcept
	{
		std::uint64_t seed = 0;
		for (const Label* label : m_vLabels)
			seed = impl::combineElementHash(seed, impl::fnv1a(&label, sizeof(label)));
		return seed;
	}

	bool JumpTableCDataEntry::Equals(const BaseCDataEntry& other) const
	{
		const Labels& others = static_cast<const JumpTableCDataEntry&>(other).m_vLabels;
		if (others.Size() != m_vLabels.Size())
			return false;
		for (std::uint8_t i = 0; i < m_vLabels.Size(); ++i)
			if (others[i] != m_vLabels[i])
				return false;
		return true;
	}

	// Listing entries

	sys::Generator<CDataFormatEntry> StringCDataEntry::EnumFormatEntries(BytecodeFormatStream&) const
	{
		co_yield CDataFormatEntry("String", listedText(m_value));
	}

	sys::Generator<CDataFormatEntry> ValuesCDataEntry::EnumFormatEntries(BytecodeFormatStream&) const
	{
		const core::TypeId element = arrayElementType(m_values);
		const auto* record = static_cast<const core::ArrayRecord*>(m_values.GetDataPointer());
		const std::uint32_t size = valueSize(element);
		const bool objects = element.GetType() == core::VariableType::Object;
		const std::string structName = objects ? std::string() : sys::toUtf8(core::TypeRegistry<core::Struct>::GetName(element.GetId()));
		for (std::uint32_t i = 0; i < record->m_count; ++i)
		{
			const char* value = static_cast<const char*>(record->m_pElements) + i * size;
			if (objects)
				co_yield CDataFormatEntry("Object", listedObjectText(reinterpret_cast<const void* const*>(value), element.GetId()));
			else
				co_yield CDataFormatEntry(structName, listedDisplayText(core::ConstVariableView(value, element)));
		}
	}

	sys::Generator<CDataFormatEntry> StructCDataEntry::EnumFormatEntries(BytecodeFormatStream&) const
	{
		const core::StructDeclaration* declaration = core::StructMethodTable::GetMethods(GetStructType()).m_pDeclaration;
		if (!declaration)
			co_return;
		const auto* data = static_cast<const unsigned char*>(m_value.GetDataPointer());
		for (const core::StructEntry& member : declaration->GetEntries())
			co_yield CDataFormatEntry(sys::toUtf8(member.GetTypeId().ToString()),
									  listedDisplayText(core::ConstVariableView(data + member.GetOffset(), member.GetTypeId())));
	}

	sys::Generator<CDataFormatEntry> JumpTableCDataEntry::EnumFormatEntries(BytecodeFormatStream& stream) const
	{
		for (const Label* label : m_vLabels)
			co_yield CDataFormatEntry("address", stream.GetLabelName(*label));
	}
}
