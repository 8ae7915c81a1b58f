#include "engine/Core/VariableBinaryIO.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/Log.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/StructDeclaration.h"
#include "engine/Core/TypeRegistry.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableText.h"
#include "sdk/File/FileException.h"
#include "sdk/File/FileStream.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cstring>
#include <string>

namespace vl::core
{
	namespace
	{
		constexpr const char* INVALID_TYPE_ID = "Invalid type-id when trying to load variable.";

		const StructDeclaration* declarationOf(std::uint8_t index) noexcept { return StructMethodTable::GetMethods(index).m_pDeclaration; }

		bool hasNameTable(VariableType kind) noexcept
		{
			return kind == VariableType::Object || kind == VariableType::Enum || kind == VariableType::Struct;
		}

		// The registered name of the type's specific index; empty for an index
		// without one.
		std::u16string specificTypeName(TypeId type)
		{
			const VariableType kind = type.GetType();
			if (!hasNameTable(kind) || type.GetId() == NO_SPECIFIC_TYPE)
				return {};
			if (kind == VariableType::Struct)
			{
				const StructDeclaration* declaration = declarationOf(type.GetId());
				return declaration ? declaration->GetName().ToString() : std::u16string();
			}
			return Registry::QueryRegistry(kind).GetName(type.GetId()).ToString();
		}

		void writeSubTypeName(TypeId type, file::OutFileStream& stream)
		{
			if (!ObjectRegistry::SupportsSubType(type))
				return;
			if (type.HasSubtype())
				stream.WriteWideStringView(ObjectRegistry::GetSubTypeName(type.GetSpecificType()));
			else
				stream.WriteWideStringView(sys::WStringView());
		}

		// ---- writing ----

		[[noreturn]] void raiseBuildError(const std::string& message)
		{
			Log::Error(nullptr, "{}", message);
			throw VLBuildError(message);
		}

		void writeObject(ConstVariableView value, file::OutFileStream& stream)
		{
			const Object object = value.ToObject();
			if (object.IsNull())
			{
				stream.WriteByte(0);
				return;
			}
			if (object.IsSelf())
			{
				stream.WriteByte(1);
				return;
			}
			stream.WriteByte(2);
			const sys::WStringView typeName = TypeRegistry<Object>::GetName(value.GetObjectType());
			if (!object.IsValidType() || !object.Validate())
				raiseBuildError(sys::format("Error: Invalid object '{}' of type {} included in build.", objectToString(object), typeName));
			const ObjectAccessorBase* accessor = ObjectRegistry::GetObjectAccessor(value.GetObjectType());
			if (const auto* floatKeys = impl::getAccessorProxy<float>(accessor))
				stream.WriteFloat(floatKeys->GetKey(object));
			else if (const auto* intKeys = impl::getAccessorProxy<std::int32_t>(accessor))
				stream.WriteInt(intKeys->GetKey(object));
			else if (const auto* textKeys = impl::getAccessorProxy<std::u16string>(accessor))
				stream.WriteWideStringView(textKeys->GetKey(object));
			else
			{
				// A reader could not resolve such a reference: it would read a null one.
				raiseBuildError(sys::format("Error: Object '{}' of type {} has no accessor and cannot be included in build.",
											objectToDisplayString(object), typeName));
			}
		}

		void writeValue(ConstVariableView value, file::OutFileStream& stream, bool flag);

		void writeSingle(ConstVariableView value, file::OutFileStream& stream, bool flag)
		{
			const void* data = value.GetDataPointer();
			switch (value.GetType())
			{
			case VariableType::Bool:
				stream.WriteBool(*static_cast<const std::uint8_t*>(data) != 0);
				return;
			case VariableType::Byte:
				stream.WriteByte(*static_cast<const std::uint8_t*>(data));
				return;
			case VariableType::Int:
			{
				std::int32_t number;
				std::memcpy(&number, data, sizeof(number));
				stream.WriteInt(number);
				return;
			}
			case VariableType::Float:
			{
				float number;
				std::memcpy(&number, data, sizeof(number));
				stream.WriteFloat(number);
				return;
			}
			case VariableType::String:
				stream.WriteWideStringView(static_cast<const String*>(data)->ToView());
				return;
			case VariableType::Object:
				writeObject(value, stream);
				return;
			case VariableType::Enum:
			{
				const Enum number = value.ToEnum();
				if (!EnumRegistry::IsValidEnumValue(number))
					throw VLBuildError(sys::format("Invalid value for enum ({})", number.ToInt()));
				stream.WriteInt(number.ToInt());
				return;
			}
			case VariableType::Struct:
				if (const StructDeclaration* declaration = declarationOf(value.GetObjectType()))
					for (const StructEntry& entry : declaration->GetEntries())
						writeValue(ConstVariableView(static_cast<const unsigned char*>(data) + entry.GetOffset(), entry.GetTypeId()), stream, flag);
				return;
			default:
				// The empty type has no value.
				return;
			}
		}

		void writeValue(ConstVariableView value, file::OutFileStream& stream, bool flag)
		{
			if (!value.IsArray())
			{
				writeSingle(value, stream, flag);
				return;
			}
			const ConstArrayView array(value);
			stream.WriteUInt(array.Size());
			for (const ConstVariableView element : array)
				writeSingle(element, stream, flag);
		}

		// ---- reading ----

		// The fewest bytes one value of the type takes in the stream, so that a
		// stored count can be checked against the data that is left.
		std::uint64_t minimumBytes(TypeId type, bool debug) noexcept
		{
			const std::uint64_t sizeWord = debug ? 4 : 0;
			if (type.IsArray())
				return 4 + sizeWord;
			switch (type.GetType())
			{
			case VariableType::Bool:
			case VariableType::Byte:
			case VariableType::Object:
				return 1 + sizeWord;
			case VariableType::Int:
			case VariableType::Float:
			case VariableType::Enum:
				return 4 + sizeWord;
			case VariableType::String:
				return debug ? 12 : 4;
			case VariableType::Struct:
			{
				std::uint64_t total = 0;
				if (const StructDeclaration* declaration = declarationOf(type.GetId()))
					for (const StructEntry& entry : declaration->GetEntries())
						total += minimumBytes(entry.GetTypeId(), debug);
				return total;
			}
			default:
				return 0;
			}
		}

		// Enum and struct values need their type's registration to be built.
		void checkReadable(TypeId type)
		{
			if (type.GetType() == VariableType::Enum && !EnumMethodTable::IsRegistered(type.GetId()))
				throw file::FileException("Unknown enum type when trying to load variable.");
			if (type.GetType() == VariableType::Struct && !declarationOf(type.GetId()))
				throw file::FileException("Unknown struct type when trying to load variable.");
		}

		// Reads through the stream's own checks, after making sure that the
		// value's bytes are there: a stream that ends inside a value fails
		// here instead of reading zeros.
		class ValueReader
		{
		public:
			explicit ValueReader(file::InFileStream& stream) noexcept : m_stream(stream), m_sizeWord(stream.IsDebug() ? 4 : 0) {}

			void ReadInto(VariableView target)
			{
				if (!target.IsArray())
				{
					ReadSingleInto(target);
					return;
				}
				const TypeId element = impl::BaseArrayView::elementTypeOf(target.GetTypeId());
				checkReadable(element);
				const std::uint32_t count = ReadUInt();
				const std::uint64_t minimum = minimumBytes(element, m_stream.IsDebug());
				if (minimum != 0 && count > Remaining() / minimum)
					throw file::FileException(
						sys::format("Array of {} elements is longer than the data that remains when trying to load variable.", count));
				const ArrayView array(target);
				array.Reserve(count);
				for (std::uint32_t i = 0; i < count; ++i)
				{
					array.PushBackDefault();
					ReadSingleInto(array.GetMutableElement(i));
				}
			}

			sys::WStringView ReadWideString()
			{
				const std::uint64_t header = m_stream.IsDebug() ? 12 : 4;
				Need(header);
				const char* start = m_stream.GetRemaining().Data();
				std::uint32_t identifier = file::WideStringIdentifier;
				if (m_stream.IsDebug())
					std::memcpy(&identifier, start, sizeof(identifier));
				// A wrong identifier is the stream's own error to report.
				if (identifier == file::WideStringIdentifier)
				{
					std::uint32_t length;
					std::memcpy(&length, start + header - 4, sizeof(length));
					Need(header + std::uint64_t(length) * sizeof(char16_t));
				}
				return m_stream.ReadWideStringView();
			}

			bool ReadBool()
			{
				Need(1 + m_sizeWord);
				return m_stream.ReadBool();
			}
			std::uint8_t ReadByte()
			{
				Need(1 + m_sizeWord);
				return m_stream.ReadByte();
			}
			std::int32_t ReadInt()
			{
				Need(4 + m_sizeWord);
				return m_stream.ReadInt();
			}
			std::uint32_t ReadUInt()
			{
				Need(4 + m_sizeWord);
				return m_stream.ReadUInt();
			}
			float ReadFloat()
			{
				Need(4 + m_sizeWord);
				return m_stream.ReadFloat();
			}

		private:
			std::uint64_t Remaining() const noexcept { return m_stream.GetRemaining().Size(); }

			void Need(std::uint64_t bytes) const
			{
				if (Remaining() < bytes)
					throw file::FileException("Unexpected end of data when trying to load variable.");
			}

			Object ReadObject(SpecificType type)
			{
				const std::uint8_t tag = ReadByte();
				if (tag == 0)
					return Object(type);
				if (tag == 1)
					return ObjectRegistry::CreateSelfObject(type);
				// A key resolves with every SELF allowed and no game.
				const VariableParseContext context(makeAllSelfContext());
				const ObjectAccessorBase* accessor = ObjectRegistry::GetObjectAccessor(type.GetId());
				if (const auto* floatKeys = impl::getAccessorProxy<float>(accessor))
					return floatKeys->GetObject(ReadFloat(), type.GetSubType(), context);
				if (const auto* intKeys = impl::getAccessorProxy<std::int32_t>(accessor))
					return intKeys->GetObject(ReadInt(), type.GetSubType(), context);
				if (const auto* textKeys = impl::getAccessorProxy<std::u16string>(accessor))
					return textKeys->GetObject(ReadWideString(), type.GetSubType(), context);
				return Object(type);
			}

			void ReadSingleInto(VariableView target)
			{
				void* data = target.GetDataPointer();
				switch (target.GetType())
				{
				case VariableType::Bool:
					*static_cast<std::uint8_t*>(data) = ReadBool() ? 1 : 0;
					return;
				case VariableType::Byte:
					*static_cast<std::uint8_t*>(data) = ReadByte();
					return;
				case VariableType::Int:
				{
					const std::int32_t number = ReadInt();
					std::memcpy(data, &number, sizeof(number));
					return;
				}
				case VariableType::Float:
				{
					const float number = ReadFloat();
					std::memcpy(data, &number, sizeof(number));
					return;
				}
				case VariableType::String:
					*static_cast<String*>(data) = ReadWideString();
					return;
				case VariableType::Object:
					ReadObject(target.GetSpecificType()).CopyToPointer(data);
					return;
				case VariableType::Enum:
					impl::writeEnumValue(data, ReadInt(), EnumMethodTable::GetMethods(target.GetObjectType()).m_size);
					return;
				case VariableType::Struct:
					// Members are read by their declared types, without type check.
					for (const StructEntry& entry : declarationOf(target.GetObjectType())->GetEntries())
					{
						const VariableView member(static_cast<unsigned char*>(data) + entry.GetOffset(), entry.GetTypeId());
						checkReadable(member.GetTypeId());
						ReadInto(member);
					}
					return;
				default:
					return;
				}
			}

			file::InFileStream& m_stream;
			const std::uint64_t m_sizeWord;
		};

		Variable readValue(TypeId type, file::InFileStream& stream)
		{
			if (!type.IsValid())
				return Variable();
			checkReadable(type.AsSingle());
			Variable result(type);
			ValueReader(stream).ReadInto(result.ToView());
			return result;
		}

		// The name fields of a type form, for the kind given: fields 3 and 4.
		TypeId readNames(ValueReader& reader, VariableType kind, bool isArray, bool nameAlways)
		{
			std::uint8_t index = NO_SPECIFIC_TYPE;
			if (hasNameTable(kind) || nameAlways)
			{
				const sys::WStringView name = reader.ReadWideString();
				if (hasNameTable(kind))
				{
					index = Registry::QueryRegistry(kind).GetType(name);
					// Whether a sub-type name follows depends on the type: past an
					// unknown object type the rest of the data cannot be read.
					if (index == NO_SPECIFIC_TYPE && kind == VariableType::Object)
						throw file::FileException(sys::format("Unknown object type '{}' when trying to load variable.", name));
				}
			}
			std::uint16_t subType = NO_SUB_TYPE;
			if (ObjectRegistry::SupportsSubType(kind, index))
			{
				const sys::WStringView name = reader.ReadWideString();
				if (!name.IsEmpty())
					subType = ObjectRegistry::GetSubTypeId(index, name);
			}
			return TypeId(kind, index, isArray, subType);
		}

		TypeId readTypeWithoutArray(ValueReader& reader, bool isArray)
		{
			const std::uint8_t kind = reader.ReadByte();
			if (kind > static_cast<std::uint8_t>(VariableType::Empty))
				throw file::FileException(sys::format("Invalid variable type {} when trying to load variable.", kind));
			if (static_cast<VariableType>(kind) == VariableType::Empty)
				return TypeId::Empty();
			return readNames(reader, static_cast<VariableType>(kind), isArray, false);
		}
	}

	void VariableBinaryIO::ToFileBinary(ConstVariableView value, file::OutFileStream& stream, bool flag)
	{
		if (stream.IsDebug())
			WriteTypeIdBinary(value.GetTypeId(), stream);
		writeValue(value, stream, flag);
	}

	void VariableBinaryIO::ToFileWithTypeBinary(ConstVariableView value, file::OutFileStream& stream, bool flag)
	{
		WriteTypeIdBinary(value.GetTypeId(), stream);
		writeValue(value, stream, flag);
	}

	Variable VariableBinaryIO::FromFileBinary(TypeId type, file::InFileStream& stream)
	{
		if (stream.IsDebug() && !type.IsCompatibleWith(TypeIdFromFileBinary(stream)))
			throw file::FileException(INVALID_TYPE_ID);
		return readValue(type, stream);
	}

	Variable VariableBinaryIO::FromFileWithTypeBinary(file::InFileStream& stream) { return readValue(TypeIdFromFileBinary(stream), stream); }

	void VariableBinaryIO::WriteTypeIdBinary(TypeId type, file::OutFileStream& stream)
	{
		stream.WriteBool(type.IsArray());
		WriteTypeIdBinaryWithoutArray(type, stream);
	}

	void VariableBinaryIO::WriteTypeIdBinaryWithoutArray(TypeId type, file::OutFileStream& stream)
	{
		stream.WriteByte(static_cast<std::uint8_t>(type.GetType()));
		if (hasNameTable(type.GetType()))
			stream.WriteWideString(specificTypeName(type));
		writeSubTypeName(type, stream);
	}

	TypeId VariableBinaryIO::TypeIdFromFileBinary(file::InFileStream& stream)
	{
		ValueReader reader(stream);
		const bool isArray = reader.ReadBool();
		return readTypeWithoutArray(reader, isArray);
	}

	TypeId VariableBinaryIO::TypeIdFromFileBinaryWithoutArray(file::InFileStream& stream, bool isArray)
	{
		ValueReader reader(stream);
		return readTypeWithoutArray(reader, isArray);
	}

	void VariableBinaryIO::TypeToFileBinaryContainer(TypeId type, file::OutFileStream& stream)
	{
		stream.WriteWideString(specificTypeName(type));
		writeSubTypeName(type, stream);
	}

	TypeId VariableBinaryIO::TypeFromFileBinaryContainer(file::InFileStream& stream, TypeId base)
	{
		ValueReader reader(stream);
		return readNames(reader, base.GetType(), false, true);
	}
}
