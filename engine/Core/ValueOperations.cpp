#include "engine/Core/ValueOperations.h"

#include "engine/Core/Enum.h"
#include "engine/Core/Object.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/Struct.h"

#include <cstring>
#include <memory>
#include <new>

namespace vl::core
{
	namespace
	{
		// Dispatch keys: the array flag plus twice the kind.
		enum DispatchKey : std::uint8_t
		{
			KEY_BOOL = 0,
			KEY_FLOAT = 2,
			KEY_INT = 4,
			KEY_BYTE = 6,
			KEY_STRING = 8,
			KEY_OBJECT = 10,
			KEY_ENUM = 12,
			KEY_STRUCT = 14,
			KEY_EMPTY = 16,
		};

		const ObjectMethods& objectMethods(TypeId type) noexcept { return ObjectMethodTable::GetMethods(type.GetId()); }
		const StructMethods& structMethods(TypeId type) noexcept { return StructMethodTable::GetMethods(type.GetId()); }
		std::uint8_t enumSize(TypeId type) noexcept { return EnumMethodTable::GetMethods(type.GetId()).m_size; }

		void*& pointerAt(void* slot) noexcept { return *static_cast<void**>(slot); }
		void* pointerAt(const void* slot) noexcept { return *static_cast<void* const*>(slot); }
		String& stringAt(void* slot) noexcept { return *static_cast<String*>(slot); }
		const String& stringAt(const void* slot) noexcept { return *static_cast<const String*>(slot); }
		ArrayRecord& arrayAt(void* slot) noexcept { return *static_cast<ArrayRecord*>(slot); }
		const ArrayRecord& arrayAt(const void* slot) noexcept { return *static_cast<const ArrayRecord*>(slot); }

		float floatAt(const void* slot) noexcept
		{
			float value;
			std::memcpy(&value, slot, sizeof(float));
			return value;
		}

		unsigned char* elementAt(const ArrayRecord& array, std::uint32_t index, std::uint32_t width) noexcept
		{
			return static_cast<unsigned char*>(array.m_pElements) + std::size_t(index) * width;
		}

		// Whether elements of the kind need their own copy and destruction.
		bool hasNonTrivialElements(TypeId element) noexcept
		{
			const std::uint8_t key = element.GetDispatchKey();
			return key == KEY_STRING || key == KEY_OBJECT || key == KEY_STRUCT;
		}

		void destroyElements(TypeId element, ArrayRecord& array) noexcept
		{
			if (hasNonTrivialElements(element))
			{
				const std::uint32_t width = element.SizeOf();
				for (std::uint32_t i = array.m_count; i > 0; --i)
					impl::destroyValue(element, elementAt(array, i - 1, width));
			}
			array.m_count = 0;
		}

		void freeArray(TypeId element, ArrayRecord& array) noexcept
		{
			destroyElements(element, array);
			impl::freeArrayElements(element, array.m_pElements);
			array.m_pElements = nullptr;
			array.m_capacity = 0;
		}

		// Replaces the target's elements by copies of the source's.
		void copyArray(TypeId element, ArrayRecord& target, const ArrayRecord& source)
		{
			if (&target == &source)
				return;
			destroyElements(element, target);
			if (target.m_capacity < source.m_count)
			{
				impl::freeArrayElements(element, target.m_pElements);
				target.m_pElements = nullptr;
				target.m_capacity = 0;
				target.m_pElements = impl::allocateArrayElements(element, source.m_count);
				target.m_capacity = source.m_count;
			}
			const std::uint32_t width = element.SizeOf();
			if (!hasNonTrivialElements(element))
			{
				if (source.m_count)
					std::memcpy(target.m_pElements, source.m_pElements, std::size_t(source.m_count) * width);
				target.m_count = source.m_count;
				return;
			}
			// The count follows the copies, so a copy that throws leaves only
			// finished elements behind.
			for (std::uint32_t i = 0; i < source.m_count; ++i)
			{
				impl::initCopyValue(element, elementAt(target, i, width), elementAt(source, i, width));
				target.m_count = i + 1;
			}
		}

		bool arraysEqual(TypeId element, const ArrayRecord& a, const ArrayRecord& b)
		{
			if (a.m_count != b.m_count)
				return false;
			const std::uint32_t width = element.SizeOf();
			for (std::uint32_t i = 0; i < a.m_count; ++i)
				if (!impl::valuesEqual(element, elementAt(a, i, width), elementAt(b, i, width)))
					return false;
			return true;
		}

		std::uint64_t hashArray(TypeId element, const ArrayRecord& array)
		{
			if (array.m_count == 0)
				return 0;
			std::uint64_t seed = array.m_count;
			const std::uint32_t width = element.SizeOf();
			for (std::uint32_t i = 0; i < array.m_count; ++i)
				sys::hashCombine(seed, impl::hashValue(element, elementAt(array, i, width)));
			return seed;
		}

		std::uint64_t hashObject(TypeId type, const void* slot)
		{
			const void* object = pointerAt(slot);
			if (const auto keyHash = ObjectRegistry::TryHashKey(type.GetId(), object))
				return *keyHash;
			return hashBytes(slot, sizeof(void*));
		}

		bool objectsEqual(TypeId type, const void* a, const void* b)
		{
			const void* left = pointerAt(a);
			const void* right = pointerAt(b);
			const ObjectMethods& methods = objectMethods(type);
			if (methods.m_comparison && left && right)
				return methods.m_comparison(left, right);
			return left == right;
		}
	}

	std::uint8_t TypeId::registeredSize() const noexcept
	{
		return GetType() == VariableType::Enum ? enumSize(*this) : structMethods(*this).m_size;
	}

	bool checkCompatibility(sys::ArrayView<const TypeId, std::uint8_t> required, sys::ArrayView<const TypeId, std::uint8_t> actual)
	{
		if (required.Size() != actual.Size())
			return false;
		for (std::uint8_t i = 0; i < required.Size(); ++i)
			if (!required[i].IsCompatibleWith(actual[i]))
				return false;
		return true;
	}

	namespace impl
	{
		std::uint8_t valueAlignment(TypeId type) noexcept
		{
			if (type.IsArray())
				return alignof(ArrayRecord);
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				return 1;
			case KEY_FLOAT:
			case KEY_INT:
				return 4;
			case KEY_STRING:
				return alignof(String);
			case KEY_OBJECT:
				return alignof(void*);
			case KEY_ENUM:
			{
				// The largest power of two that divides the width, at most 8.
				const std::uint8_t size = enumSize(type);
				std::uint8_t alignment = 1;
				while (alignment < 8 && size % (alignment * 2) == 0)
					alignment = static_cast<std::uint8_t>(alignment * 2);
				return alignment;
			}
			case KEY_STRUCT:
				return structMethods(type).m_alignment;
			default:
				return 1;
			}
		}

		void* allocateArrayElements(TypeId elementType, std::uint32_t count)
		{
			if (count == 0)
				return nullptr;
			return ::operator new(std::size_t(count) * elementType.SizeOf(), std::align_val_t(valueAlignment(elementType)));
		}

		void freeArrayElements(TypeId elementType, void* elements) noexcept
		{
			if (elements)
				::operator delete(elements, std::align_val_t(valueAlignment(elementType)));
		}

		void initDefaultValue(TypeId type, void* slot)
		{
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				*static_cast<std::uint8_t*>(slot) = 0;
				return;
			case KEY_FLOAT:
			{
				const float zero = 0.0f;
				std::memcpy(slot, &zero, sizeof(float));
				return;
			}
			case KEY_INT:
				std::memset(slot, 0, sizeof(std::int32_t));
				return;
			case KEY_STRING:
				std::construct_at(static_cast<String*>(slot));
				return;
			case KEY_OBJECT:
				pointerAt(slot) = nullptr;
				return;
			case KEY_ENUM:
				writeEnumValue(slot, 0, enumSize(type));
				return;
			case KEY_STRUCT:
			{
				const StructMethods& methods = structMethods(type);
				methods.m_initCopy(slot, methods.m_getDefault());
				return;
			}
			default:
				// Every array starts empty.
				arrayAt(slot) = ArrayRecord{nullptr, 0, 0};
				return;
			}
		}

		void initCopyValue(TypeId type, void* slot, const void* source)
		{
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				*static_cast<std::uint8_t*>(slot) = *static_cast<const std::uint8_t*>(source);
				return;
			case KEY_FLOAT:
			case KEY_INT:
				std::memcpy(slot, source, 4);
				return;
			case KEY_STRING:
				std::construct_at(static_cast<String*>(slot), stringAt(source));
				return;
			case KEY_OBJECT:
			{
				void* object = pointerAt(source);
				if (object)
					objectMethods(type).m_addRef(object);
				pointerAt(slot) = object;
				return;
			}
			case KEY_ENUM:
				std::memcpy(slot, source, enumSize(type));
				return;
			case KEY_STRUCT:
				structMethods(type).m_initCopy(slot, source);
				return;
			default:
				arrayAt(slot) = ArrayRecord{nullptr, 0, 0};
				try
				{
					copyArray(type.AsSingle(), arrayAt(slot), arrayAt(source));
				}
				catch (...)
				{
					freeArray(type.AsSingle(), arrayAt(slot));
					throw;
				}
				return;
			}
		}

		void copyValue(TypeId type, void* target, const void* source)
		{
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				*static_cast<std::uint8_t*>(target) = *static_cast<const std::uint8_t*>(source);
				return;
			case KEY_FLOAT:
			case KEY_INT:
				std::memmove(target, source, 4);
				return;
			case KEY_STRING:
				stringAt(target) = stringAt(source);
				return;
			case KEY_OBJECT:
				copyImplementation(target, pointerAt(source), objectMethods(type));
				return;
			case KEY_ENUM:
				std::memmove(target, source, enumSize(type));
				return;
			case KEY_STRUCT:
				structMethods(type).m_copy(target, source);
				return;
			default:
				copyArray(type.AsSingle(), arrayAt(target), arrayAt(source));
				return;
			}
		}

		void moveValue(TypeId type, void* target, void* source)
		{
			if (target == source)
				return;
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				*static_cast<std::uint8_t*>(target) = *static_cast<const std::uint8_t*>(source);
				return;
			case KEY_FLOAT:
			case KEY_INT:
				std::memcpy(target, source, 4);
				return;
			case KEY_STRING:
				stringAt(target) = std::move(stringAt(source));
				return;
			case KEY_OBJECT:
			{
				void* old = pointerAt(target);
				pointerAt(target) = pointerAt(source);
				pointerAt(source) = nullptr;
				if (old)
					objectMethods(type).m_release(old);
				return;
			}
			case KEY_ENUM:
				std::memcpy(target, source, enumSize(type));
				return;
			case KEY_STRUCT:
				structMethods(type).m_move(target, source);
				return;
			default:
			{
				ArrayRecord& destination = arrayAt(target);
				ArrayRecord& from = arrayAt(source);
				freeArray(type.AsSingle(), destination);
				destination = from;
				from = ArrayRecord{nullptr, 0, 0};
				return;
			}
			}
		}

		void destroyValue(TypeId type, void* slot) noexcept
		{
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
			case KEY_FLOAT:
			case KEY_INT:
			case KEY_ENUM:
				return;
			case KEY_STRING:
				std::destroy_at(static_cast<String*>(slot));
				return;
			case KEY_OBJECT:
				if (void* object = pointerAt(slot))
					objectMethods(type).m_release(object);
				return;
			case KEY_STRUCT:
				structMethods(type).m_clear(slot);
				return;
			case KEY_EMPTY:
				// The empty type has no value.
				return;
			default:
				freeArray(type.AsSingle(), arrayAt(slot));
				return;
			}
		}

		bool valuesEqual(TypeId type, const void* a, const void* b)
		{
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				return *static_cast<const std::uint8_t*>(a) == *static_cast<const std::uint8_t*>(b);
			case KEY_FLOAT:
				// Ordered equality: NaN equals nothing, +0 equals -0.
				return floatAt(a) == floatAt(b);
			case KEY_INT:
				return std::memcmp(a, b, 4) == 0;
			case KEY_STRING:
				return stringAt(a) == stringAt(b);
			case KEY_OBJECT:
				return objectsEqual(type, a, b);
			case KEY_ENUM:
				return std::memcmp(a, b, enumSize(type)) == 0;
			case KEY_STRUCT:
				return structMethods(type).m_equals(a, b);
			case KEY_EMPTY:
				// Two empty values are equal.
				return true;
			default:
				return arraysEqual(type.AsSingle(), arrayAt(a), arrayAt(b));
			}
		}

		std::uint64_t hashValue(TypeId type, const void* value)
		{
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				return hashBytes(value, 1);
			case KEY_FLOAT:
			{
				float number = floatAt(value);
				if (number == 0.0f)
					number = 0.0f;
				return hashBytes(&number, sizeof(float));
			}
			case KEY_INT:
				return hashBytes(value, 4);
			case KEY_STRING:
			{
				const String& text = stringAt(value);
				return hashBytes(text.Data(), std::size_t(text.Size()) * sizeof(char16_t));
			}
			case KEY_OBJECT:
				return hashObject(type, value);
			case KEY_ENUM:
			{
				const std::uint32_t number = static_cast<std::uint32_t>(readEnumValue(value, enumSize(type)));
				const unsigned char bytes[4] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
												static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
				return hashBytes(bytes, 4);
			}
			case KEY_STRUCT:
				return structMethods(type).m_hash(value);
			case KEY_EMPTY:
				return 0;
			default:
				return hashArray(type.AsSingle(), arrayAt(value));
			}
		}

		bool isDefaultValue(TypeId type, const void* value)
		{
			switch (type.GetDispatchKey())
			{
			case KEY_BOOL:
			case KEY_BYTE:
				return *static_cast<const std::uint8_t*>(value) == 0;
			case KEY_FLOAT:
				return floatAt(value) == 0.0f;
			case KEY_INT:
			{
				std::int32_t number;
				std::memcpy(&number, value, 4);
				return number == 0;
			}
			case KEY_STRING:
				return stringAt(value).IsEmpty();
			case KEY_OBJECT:
				return pointerAt(value) == nullptr;
			case KEY_ENUM:
			{
				const auto* bytes = static_cast<const unsigned char*>(value);
				const std::uint8_t size = enumSize(type);
				for (std::uint8_t i = 0; i < size; ++i)
					if (bytes[i] != 0)
						return false;
				return true;
			}
			case KEY_STRUCT:
				return structMethods(type).m_isDefault(value);
			case KEY_EMPTY:
				return true;
			default:
				return arrayAt(value).m_count == 0;
			}
		}
	}
}
