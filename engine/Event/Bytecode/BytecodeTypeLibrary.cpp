#include "engine/Event/Bytecode/BytecodeTypeLibrary.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/Enum.h"
#include "engine/Core/EnumRegistry.h"
#include "engine/Core/ObjectAccessor.h"
#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/String.h"
#include "engine/Core/Struct.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/VariableText.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BaseArrayEntries.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/BytecodeTypeTexts.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"
#include "sdk/System/StringConversion.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		// What each helper's Init keeps for its writers.
		struct PrimitiveHelperState
		{
			ArrayBytecodeOperations array;
			sys::StringView toString;
			sys::StringView toDisplayString;
		};

		template <class T>
		PrimitiveHelperState& primitiveState() noexcept
		{
			static PrimitiveHelperState s_state;
			return s_state;
		}

		struct StringHelperState
		{
			ArrayBytecodeOperations array;
			sys::StringView toDisplayString;
		} s_stringState;

		struct ObjectHelperState
		{
			ArrayBytecodeOperations array;
			sys::StringView equalsCustom;
			sys::StringView notEqualsCustom;
			sys::StringView toString;
			sys::StringView toDisplayString;
			sys::StringView undefinedToString;
			sys::StringView undefinedToDisplayString;
		} s_objectState;

		// Indexed by the size class: reference, byte, word, dword, qword.
		struct StructHelperState
		{
			sys::StringView toString[5];
		} s_structState;

		struct EnumHelperState
		{
			sys::StringView toDisplayString;
		} s_enumState;

		// The text functors of arrays, per element kind: storage text, then display text.
		sys::StringView s_arrayTexts[8][2];

		// An array's text is the core's text of the array, element by element.
		template <VariableType Kind, bool Display>
		std::u16string typedArrayText(const core::ArrayRecord* array, std::uint8_t type)
		{
			const core::ConstVariableView view(array, TypeId(Kind, type).AsArray());
			return Display ? view.ToDisplayString() : view.ToString();
		}

		template <VariableType Kind, bool Display>
		std::u16string plainArrayText(const core::ArrayRecord* array)
		{
			return typedArrayText<Kind, Display>(array, core::NO_SPECIFIC_TYPE);
		}

		// "{Kind}ArrayToString" and "{Kind}ArrayToDisplayString".
		template <VariableType Kind>
		void registerPlainArrayTexts(const char* name)
		{
			s_arrayTexts[static_cast<std::size_t>(Kind)][0] =
				impl::registerCallToString<const core::ArrayRecord*, &plainArrayText<Kind, false>>(name, false);
			s_arrayTexts[static_cast<std::size_t>(Kind)][1] =
				impl::registerCallToString<const core::ArrayRecord*, &plainArrayText<Kind, true>>(name, true);
		}

		// As above, the element's enum, object or struct type travelling with the call.
		template <VariableType Kind, class Reference>
		void registerTypedArrayTexts(const char* name)
		{
			s_arrayTexts[static_cast<std::size_t>(Kind)][0] = impl::registerCallToString<Reference>(
				name, false,
				[](const LocalLocation& local, const Reference& type)
				{ return impl::TypedTextCall<const core::ArrayRecord*, &typedArrayText<Kind, false>>{impl::TextResultLocal::From(local, type.index)}; },
				8);
			s_arrayTexts[static_cast<std::size_t>(Kind)][1] = impl::registerCallToString<Reference>(
				name, true,
				[](const LocalLocation& local, const Reference& type)
				{ return impl::TypedTextCall<const core::ArrayRecord*, &typedArrayText<Kind, true>>{impl::TextResultLocal::From(local, type.index)}; },
				8);
		}

		std::uint8_t functorInitFlag(bool init) noexcept { return init ? 1 : 0; }

		// Writes the call of a registered functor with a result local and one more parameter.
		template <class Param>
		void writeTextCall(BytecodeGenerator& generator, sys::StringView name, const LocalLocation& result, Param param)
		{
			generator.WriteCallFunctor(FunctorCDataIdentity<LocalLocation, Param>(name).Create(result, param), name);
		}

		// The size classes of values that travel on the stack by value: 1, 4,
		// 8 bytes, and 16 for every other size.
		std::uint32_t valueSizeClass(std::uint32_t size) noexcept { return size == 1 || size == 4 || size == 8 ? size : 16; }

		void writeSizedLoad(BytecodeGenerator& generator, std::uint32_t size, const TargetLocation& location)
		{
			switch (valueSizeClass(size))
			{
			case 1: generator.WriteLoadByte(location); return;
			case 4: generator.WriteLoadWord(location); return;
			case 8: generator.WriteLoadDword(location); return;
			default: generator.WriteLoadQword(location); return;
			}
		}

		void writeSizedStore(BytecodeGenerator& generator, std::uint32_t size, const TargetLocation& location)
		{
			switch (valueSizeClass(size))
			{
			case 1: generator.WriteStoreByte(location); return;
			case 4: generator.WriteStoreWord(location); return;
			case 8: generator.WriteStoreDword(location); return;
			default: generator.WriteStoreQword(location); return;
			}
		}

		void writeSizedRead(BytecodeGenerator& generator, std::uint32_t size)
		{
			switch (valueSizeClass(size))
			{
			case 1: generator.WriteReadByte(); return;
			case 4: generator.WriteReadWord(); return;
			case 8: generator.WriteReadDword(); return;
			default: generator.WriteReadQword(); return;
			}
		}

		void writeSizedCopy(BytecodeGenerator& generator, std::uint32_t size)
		{
			switch (valueSizeClass(size))
			{
			case 1: generator.WriteCopyByte(); return;
			case 4: generator.WriteCopyWord(); return;
			case 8: generator.WriteCopyDword(); return;
			default: generator.WriteCopyQword(); return;
			}
		}

		void writeSizedInit(BytecodeGenerator& generator, std::uint32_t size, const TargetVariableLocation& location)
		{
			switch (valueSizeClass(size))
			{
			case 1: generator.WriteInitByte(location); return;
			case 4: generator.WriteInitWord(location); return;
			case 8: generator.WriteInitDword(location); return;
			default: generator.WriteInitQword(location); return;
			}
		}

		void writeSizedLoadArrayElement(BytecodeGenerator& generator, std::uint32_t size)
		{
			switch (valueSizeClass(size))
			{
			case 1: generator.WriteLoadArrayByte(); return;
			case 4: generator.WriteLoadArrayWord(); return;
			case 8: generator.WriteLoadArrayDword(); return;
			default: generator.WriteLoadArrayQword(); return;
			}
		}

		void writeSizedStoreArrayElement(BytecodeGenerator& generator, std::uint32_t size)
		{
			switch (valueSizeClass(size))
			{
			case 1: generator.WriteStoreArrayByte(); return;
			case 4: generator.WriteStoreArrayWord(); return;
			case 8: generator.WriteStoreArrayDword(); return;
			default: generator.WriteStoreArrayQword(); return;
			}
		}

		// A value of 1 byte is compared as the 4-byte slot it travels in.
		void writeSizedEquals(BytecodeGenerator& generator, std::uint32_t size, bool equal)
		{
			switch (valueSizeClass(size))
			{
			case 1:
			case 4: equal ? generator.WriteEqualsWord() : generator.WriteNotEqualsWord(); return;
			case 8: equal ? generator.WriteEqualsDword() : generator.WriteNotEqualsDword(); return;
			default: equal ? generator.WriteEqualsQword() : generator.WriteNotEqualsQword(); return;
			}
		}

		template <class T>
		sys::Vector<T, std::uint32_t> arrayConstantElements(const core::ConstArrayView& array)
		{
			const core::ArrayRecord* record = array.GetArray();
			sys::Vector<T, std::uint32_t> elements;
			elements.Resize(record->m_count);
			if (record->m_count)
				std::memcpy(elements.Data(), record->m_pElements, std::size_t(record->m_count) * sizeof(T));
			return elements;
		}

		// The primitives: Bool and Byte are 1-byte values, Int and Float 4-byte ones.
		template <class T>
		class PrimitiveTypeWriters final : public BytecodeTypeLibrary
		{
			static constexpr bool IsNarrow = sizeof(T) == 1;
			static constexpr bool IsBool = std::is_same_v<T, bool>;

		public:
			void WriteCopy(const TypeWriteContext& context, bool) const override
			{
				IsNarrow ? context.generator.WriteCopyByte() : context.generator.WriteCopyWord();
			}
			void WriteEquals(const TypeWriteContext& context) const override { context.generator.WriteEqualsWord(); }
			void WriteNotEquals(const TypeWriteContext& context) const override { context.generator.WriteNotEqualsWord(); }
			void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				IsNarrow ? context.generator.WriteInitByte(location) : context.generator.WriteInitWord(location);
			}
			void WriteDestroy(const TypeWriteContext&, const TargetVariableLocation&) const override {}
			void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const override
			{
				IsNarrow ? context.generator.WriteLoadByte(location) : context.generator.WriteLoadWord(location);
			}
			void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool) const override
			{
				IsNarrow ? context.generator.WriteStoreByte(location) : context.generator.WriteStoreWord(location);
			}
			void WriteRead(const TypeWriteContext& context) const override
			{
				IsNarrow ? context.generator.WriteReadByte() : context.generator.WriteReadWord();
			}
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				T held;
				std::memcpy(&held, value.GetDataPointer(), sizeof(T));
				Push(context.generator, held);
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override { Push(context.generator, T()); }
			void WriteLoadArrayElement(const TypeWriteContext& context) const override
			{
				IsNarrow ? context.generator.WriteLoadArrayByte() : context.generator.WriteLoadArrayWord();
			}
			void WriteStoreArrayElement(const TypeWriteContext& context) const override
			{
				IsNarrow ? context.generator.WriteStoreArrayByte() : context.generator.WriteStoreArrayWord();
			}
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				if constexpr (IsNarrow)
				{
					// Bools as the bytes 0 and 1.
					sys::Vector<std::uint8_t, std::uint8_t> bytes;
					for (const core::Variable& value : values)
					{
						const std::uint8_t byte = *static_cast<const std::uint8_t*>(value.GetDataPointer());
						bytes.EmplaceBack(IsBool ? static_cast<std::uint8_t>(byte != 0 ? 1 : 0) : byte);
					}
					context.generator.WriteLoadTableByte(std::move(bytes));
				}
				else
				{
					sys::Vector<T, std::uint8_t> words;
					for (const core::Variable& value : values)
						words.EmplaceBack(*static_cast<const T*>(value.GetDataPointer()));
					if constexpr (std::is_same_v<T, float>)
						context.generator.WriteLoadTableFloat(std::move(words));
					else
						context.generator.WriteLoadTableInt(std::move(words));
				}
			}
			void WriteIsDefault(const TypeWriteContext& context, bool isDefault) const override
			{
				if constexpr (IsBool)
				{
					// The value is its own answer to "not default".
					if (isDefault)
						context.generator.WriteInvertBool();
				}
				else
					BytecodeTypeLibrary::WriteIsDefault(context, isDefault);
			}
			void WriteToString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				context.generator.WriteCallRegisteredFunctor(primitiveState<T>().toString, result);
			}
			void WriteToDisplayString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				context.generator.WriteCallRegisteredFunctor(primitiveState<T>().toDisplayString, result);
			}

			const ArrayBytecodeOperations& GetArrayOperations(const TypeWriteContext&) const override { return primitiveState<T>().array; }
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				if constexpr (IsBool)
				{
					sys::Vector<std::uint8_t, std::uint32_t> bytes = arrayConstantElements<std::uint8_t>(array);
					for (std::uint8_t& byte : bytes)
						byte = byte != 0 ? 1 : 0;
					context.generator.WritePushByteArrayConst(std::move(bytes));
				}
				else if constexpr (IsNarrow)
					context.generator.WritePushByteArrayConst(arrayConstantElements<std::uint8_t>(array));
				else if constexpr (std::is_same_v<T, float>)
					context.generator.WritePushFloatArrayConst(arrayConstantElements<float>(array));
				else
					context.generator.WritePushIntArrayConst(arrayConstantElements<std::int32_t>(array));
			}

		private:
			static void Push(BytecodeGenerator& generator, T value)
			{
				if constexpr (IsBool)
					generator.WritePushByteConst(value ? 1 : 0);
				else if constexpr (IsNarrow)
					generator.WritePushByteConst(value);
				else if constexpr (std::is_same_v<T, float>)
					generator.WritePushFloatConst(value);
				else
					generator.WritePushIntConst(value);
			}
		};

		class StringTypeWriters final : public BytecodeTypeLibrary
		{
		public:
			void WriteCopy(const TypeWriteContext& context, bool init) const override { context.generator.WriteCopyString(init); }
			void WriteEquals(const TypeWriteContext& context) const override { context.generator.WriteEqualsString(); }
			void WriteNotEquals(const TypeWriteContext& context) const override { context.generator.WriteNotEqualsString(); }
			void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				context.generator.WriteInitString(location);
			}
			void WriteDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				context.generator.WriteDestroyString(location);
			}
			// Strings travel by address.
			void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const override { context.generator.WriteLoadAsRef(location); }
			void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				context.generator.WriteStoreString(location, init);
			}
			void WriteRead(const TypeWriteContext&) const override {}
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				context.generator.WritePushStringConst(static_cast<const core::String*>(value.GetDataPointer())->ToString());
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override { context.generator.WritePushStringConst(std::u16string()); }
			void WriteLoadArrayElement(const TypeWriteContext& context) const override { context.generator.WriteLoadArrayAsRef(32); }
			void WriteStoreArrayElement(const TypeWriteContext& context) const override { context.generator.WriteStoreArrayString(); }
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				sys::Vector<std::u16string, std::uint8_t> texts;
				for (const core::Variable& value : values)
					texts.EmplaceBack(static_cast<const core::String*>(value.GetDataPointer())->ToString());
				context.generator.WriteLoadTableString(std::move(texts));
			}
			// The text is the string itself, copied into the result.
			void WriteToString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				context.generator.WriteStoreString(TargetLocation(result), true);
			}
			void WriteToDisplayString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				context.generator.WriteCallRegisteredFunctor(s_stringState.toDisplayString, result);
			}

			const ArrayBytecodeOperations& GetArrayOperations(const TypeWriteContext&) const override { return s_stringState.array; }
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				sys::Vector<std::u16string, std::uint32_t> texts;
				for (std::uint32_t i = 0; i < array.Size(); ++i)
					texts.EmplaceBack(static_cast<const core::String*>(array.GetElement(i).GetDataPointer())->ToString());
				context.generator.WritePushStringArrayConst(std::move(texts));
			}
		};

		// Counted object types go through the object instructions, which keep
		// the counts; every other object value is a plain 8-byte address.
		class ObjectTypeWriters final : public BytecodeTypeLibrary
		{
		public:
			void WriteCopy(const TypeWriteContext& context, bool init) const override
			{
				if (IsCounted(context))
					context.generator.WriteCopyObject(context.type, init);
				else
					context.generator.WriteCopyDword();
			}
			void WriteEquals(const TypeWriteContext& context) const override
			{
				if (HasEquality(context))
					context.generator.WriteEqualsObject(context.type);
				else
					context.generator.WriteEqualsDword();
			}
			void WriteNotEquals(const TypeWriteContext& context) const override
			{
				if (HasEquality(context))
					context.generator.WriteNotEqualsObject(context.type);
				else
					context.generator.WriteNotEqualsDword();
			}
			// The object starts null.
			void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				context.generator.WriteInitDword(location);
			}
			void WriteDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				if (IsCounted(context))
					context.generator.WriteDestroyObject(location, context.type);
			}
			void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const override
			{
				writeLoadPointer(context.generator, location);
			}
			void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				if (IsCounted(context))
					context.generator.WriteStoreObject(location, context.type, init);
				else
					context.generator.WriteStoreDword(location);
			}
			void WriteRead(const TypeWriteContext& context) const override { context.generator.WriteReadDword(); }
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				context.generator.WritePushObjectConst(*static_cast<void* const*>(value.GetDataPointer()), value.GetTypeId().GetId());
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override { context.generator.WritePushObjectConst(nullptr, context.type); }
			void WriteLoadArrayElement(const TypeWriteContext& context) const override { context.generator.WriteLoadArrayDword(); }
			void WriteStoreArrayElement(const TypeWriteContext& context) const override
			{
				if (IsCounted(context))
					context.generator.WriteStoreArrayObject(context.type);
				else
					context.generator.WriteStoreArrayDword();
			}
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				sys::Vector<void*, std::uint8_t> objects;
				for (const core::Variable& value : values)
					objects.EmplaceBack(*static_cast<void* const*>(value.GetDataPointer()));
				context.generator.WriteLoadTableObject(std::move(objects), context.type);
			}
			void WriteToString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				if (core::ObjectRegistry::GetObjectAccessor(context.type))
					writeTextCall(context.generator, s_objectState.toString, result, ObjectTypeReference{context.type});
				else
					context.generator.WriteCallRegisteredFunctor(s_objectState.undefinedToString, result);
			}
			void WriteToDisplayString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				if (core::ObjectRegistry::GetObjectAccessor(context.type))
					writeTextCall(context.generator, s_objectState.toDisplayString, result, ObjectTypeReference{context.type});
				else
					context.generator.WriteCallRegisteredFunctor(s_objectState.undefinedToDisplayString, result);
			}

			// A counted type's own operations, else those of plain address arrays.
			const ArrayBytecodeOperations& GetArrayOperations(const TypeWriteContext& context) const override
			{
				const ArrayBytecodeOperations* own = ObjectBytecodeRegistry::GetArrayOperations(context.type);
				return own && !own->store.IsEmpty() ? *own : s_objectState.array;
			}
			void WriteArrayEquals(const TypeWriteContext& context, bool equal) const override
			{
				if (!ObjectBytecodeRegistry::GetEntry(context.type).m_arrayEquals)
				{
					BytecodeTypeLibrary::WriteArrayEquals(context, equal);
					return;
				}
				const sys::StringView name = equal ? s_objectState.equalsCustom : s_objectState.notEqualsCustom;
				context.generator.WriteCallFunctor(FunctorCDataIdentity<ObjectTypeReference>(name).Create(ObjectTypeReference{context.type}), name);
			}
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				sys::Vector<void*, std::uint32_t> objects;
				for (std::uint32_t i = 0; i < array.Size(); ++i)
					objects.EmplaceBack(*static_cast<void* const*>(array.GetElement(i).GetDataPointer()));
				context.generator.WritePushObjectArrayConst(std::move(objects), context.type);
			}

		private:
			static bool IsCounted(const TypeWriteContext& context) { return ObjectBytecodeRegistry::IsRefCountable(context.type); }
			static bool HasEquality(const TypeWriteContext& context) { return ObjectBytecodeRegistry::GetEntry(context.type).m_equals != nullptr; }
		};

		// Enums are integers stored in one byte or in four (Int): every
		// operation is the Byte or the Int one; both compare as 4-byte slots.
		class EnumTypeWriters final : public BytecodeTypeLibrary
		{
		public:
			void WriteCopy(const TypeWriteContext& context, bool) const override { writeSizedCopy(context.generator, Size(context)); }
			void WriteEquals(const TypeWriteContext& context) const override { context.generator.WriteEqualsWord(); }
			void WriteNotEquals(const TypeWriteContext& context) const override { context.generator.WriteNotEqualsWord(); }
			void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				writeSizedInit(context.generator, Size(context), location);
			}
			void WriteDestroy(const TypeWriteContext&, const TargetVariableLocation&) const override {}
			void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const override
			{
				writeSizedLoad(context.generator, Size(context), location);
			}
			void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool) const override
			{
				writeSizedStore(context.generator, Size(context), location);
			}
			void WriteRead(const TypeWriteContext& context) const override { writeSizedRead(context.generator, Size(context)); }
			// The constant's own size decides.
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				const core::Enum constant = enumOf(value.GetDataPointer(), value.GetTypeId().GetId());
				if (constant.SizeOf() == 1)
					context.generator.WritePushByteConst(static_cast<std::uint8_t>(constant.ToInt()));
				else
					context.generator.WritePushIntConst(constant.ToInt());
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override
			{
				if (Size(context) == 1)
					context.generator.WritePushByteConst(0);
				else
					context.generator.WritePushIntConst(0);
			}
			void WriteLoadArrayElement(const TypeWriteContext& context) const override { writeSizedLoadArrayElement(context.generator, Size(context)); }
			void WriteStoreArrayElement(const TypeWriteContext& context) const override { writeSizedStoreArrayElement(context.generator, Size(context)); }
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				if (Size(context) == 1)
				{
					sys::Vector<std::uint8_t, std::uint8_t> bytes;
					for (const core::Variable& value : values)
						bytes.EmplaceBack(static_cast<std::uint8_t>(enumOf(value.GetDataPointer(), context.type).ToInt()));
					context.generator.WriteLoadTableByte(std::move(bytes));
					return;
				}
				sys::Vector<std::int32_t, std::uint8_t> words;
				for (const core::Variable& value : values)
					words.EmplaceBack(enumOf(value.GetDataPointer(), context.type).ToInt());
				context.generator.WriteLoadTableInt(std::move(words));
			}
			// The number: the Byte or Int text.
			void WriteToString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				const sys::StringView name = Size(context) == 1 ? primitiveState<unsigned char>().toString : primitiveState<int>().toString;
				context.generator.WriteCallRegisteredFunctor(name, result);
			}
			// The value's name.
			void WriteToDisplayString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				writeTextCall(context.generator, s_enumState.toDisplayString, result, EnumParamTypeWrapper{context.type});
			}

			const ArrayBytecodeOperations& GetArrayOperations(const TypeWriteContext& context) const override
			{
				return Size(context) == 1 ? primitiveState<unsigned char>().array : primitiveState<int>().array;
			}
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				const std::uint32_t size = Size(context);
				const auto* elements = static_cast<const char*>(array.GetArray()->m_pElements);
				if (size == 1)
				{
					sys::Vector<std::uint8_t, std::uint32_t> bytes;
					for (std::uint32_t i = 0; i < array.Size(); ++i)
						bytes.EmplaceBack(static_cast<std::uint8_t>(enumOf(elements + i * size, context.type).ToInt()));
					context.generator.WritePushByteArrayConst(std::move(bytes));
					return;
				}
				sys::Vector<std::int32_t, std::uint32_t> words;
				for (std::uint32_t i = 0; i < array.Size(); ++i)
					words.EmplaceBack(enumOf(elements + i * size, context.type).ToInt());
				context.generator.WritePushIntArrayConst(std::move(words));
			}

		private:
			static std::uint32_t Size(const TypeWriteContext& context) { return TypeId(VariableType::Enum, context.type).SizeOf() == 1 ? 1 : 4; }
			// An enum value as a variable holds it: one byte, or four.
			static core::Enum enumOf(const void* data, std::uint8_t type)
			{
				if (TypeId(VariableType::Enum, type).SizeOf() == 1)
					return core::Enum(*static_cast<const std::uint8_t*>(data), type);
				std::int32_t value;
				std::memcpy(&value, data, 4);
				return core::Enum(value, type);
			}
		};

		// A struct that may live on the script stack moves like a plain value
		// of its size class; any other struct through the struct instructions
		// on its reference.
		class StructTypeWriters final : public BytecodeTypeLibrary
		{
		public:
			void WriteCopy(const TypeWriteContext& context, bool init) const override
			{
				if (OnStack(context))
					writeSizedCopy(context.generator, Size(context));
				else
					context.generator.WriteCopyStruct(context.type, init);
			}
			void WriteEquals(const TypeWriteContext& context) const override
			{
				if (OnStack(context))
					writeSizedEquals(context.generator, Size(context), true);
				else
					context.generator.WriteEqualsStruct(context.type);
			}
			void WriteNotEquals(const TypeWriteContext& context) const override
			{
				if (OnStack(context))
					writeSizedEquals(context.generator, Size(context), false);
				else
					context.generator.WriteNotEqualsStruct(context.type);
			}
			void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				if (OnStack(context))
					writeSizedInit(context.generator, Size(context), location);
				else
					context.generator.WriteInitStruct(location, context.type);
			}
			void WriteDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				if (StructBytecodeRegistry::RequiresDestruction(context.type))
					context.generator.WriteDestroyStruct(location, context.type);
			}
			void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const override
			{
				if (OnStack(context))
					writeSizedLoad(context.generator, Size(context), location);
				else
					context.generator.WriteLoadAsRef(location);
			}
			void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				if (OnStack(context))
					writeSizedStore(context.generator, Size(context), location);
				else
					context.generator.WriteStoreStruct(location, context.type, init);
			}
			// A struct held by reference already is its address on the stack.
			void WriteRead(const TypeWriteContext& context) const override
			{
				if (OnStack(context))
					writeSizedRead(context.generator, Size(context));
			}
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				PushCopy(context.generator, value.GetTypeId().GetId(), value.GetDataPointer());
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override
			{
				const core::Variable value{TypeId(VariableType::Struct, context.type)};
				PushCopy(context.generator, context.type, value.GetDataPointer());
			}
			void WriteLoadArrayElement(const TypeWriteContext& context) const override
			{
				if (OnStack(context))
					writeSizedLoadArrayElement(context.generator, Size(context));
				else
					context.generator.WriteLoadArrayAsRef(static_cast<std::uint8_t>(Size(context)));
			}
			void WriteStoreArrayElement(const TypeWriteContext& context) const override
			{
				if (OnStack(context))
					writeSizedStoreArrayElement(context.generator, Size(context));
				else
					context.generator.WriteStoreArrayStruct(context.type);
			}
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				// Packed back to back in a buffer of whole 16-byte blocks.
				const TypeId type(VariableType::Struct, context.type);
				const std::size_t size = Size(context);
				const std::size_t bytes = (size * values.Size() + 15) / 16 * 16;
				std::unique_ptr<unsigned char[]> elements(new unsigned char[bytes == 0 ? 16 : bytes]);
				std::uint8_t built = 0;
				try
				{
					for (; built < values.Size(); ++built)
						core::impl::initCopyValue(type, elements.get() + built * size, values[built].GetDataPointer());
					context.generator.WriteLoadTableStruct(elements.get(), values.Size(), context.type);
				}
				catch (...)
				{
					destroyElements(context.type, elements.get(), size, built);
					throw;
				}
				destroyElements(context.type, elements.get(), size, built);
			}
			// No display form of its own: both texts are the struct's text.
			void WriteToString(const TypeWriteContext& context, const LocalLocation& result) const override
			{
				writeTextCall(context.generator, s_structState.toString[SizeClassIndex(context)], result, StructParamTypeWrapper{context.type});
			}
			void WriteToDisplayString(const TypeWriteContext& context, const LocalLocation& result) const override { WriteToString(context, result); }

			const ArrayBytecodeOperations& GetArrayOperations(const TypeWriteContext& context) const override
			{
				const ArrayBytecodeOperations& operations = StructBytecodeRegistry::GetArrayOperations(context.type);
				if (operations.store.IsEmpty())
					throw VLRuntimeError(sys::format("No array operations are registered for the struct type '{}'.",
													 TypeId(VariableType::Struct, context.type).ToString()));
				return operations;
			}
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				context.generator.WritePushStructArrayConst(array.GetArray()->m_pElements, array.Size(), context.type);
			}

		private:
			static std::uint32_t Size(const TypeWriteContext& context) { return StructBytecodeRegistry::GetStructSize(context.type); }
			static bool OnStack(const TypeWriteContext& context) { return StructBytecodeRegistry::CanStoreOnStack(context.type); }
			// 0 by reference, then byte, word, dword and qword.
			static std::size_t SizeClassIndex(const TypeWriteContext& context)
			{
				if (!OnStack(context))
					return 0;
				switch (valueSizeClass(Size(context)))
				{
				case 1: return 1;
				case 4: return 2;
				case 8: return 3;
				default: return 4;
				}
			}
			// The generator keeps its own copy of the value's bytes.
			static void PushCopy(BytecodeGenerator& generator, std::uint8_t type, const void* value)
			{
				const TypeId id(VariableType::Struct, type);
				const std::uint32_t size = StructBytecodeRegistry::GetStructSize(type);
				sys::Pointer<char[]> bytes(new char[size == 0 ? 1 : size]);
				core::impl::initCopyValue(id, bytes.Get(), value);
				generator.WritePushStructConst(std::move(bytes), type);
			}
			static void destroyElements(std::uint8_t type, unsigned char* elements, std::size_t size, std::uint8_t count) noexcept
			{
				if (!StructBytecodeRegistry::RequiresDestruction(type))
					return;
				for (std::uint8_t i = 0; i < count; ++i)
					core::impl::destroyValue(TypeId(VariableType::Struct, type), elements + i * size);
			}
		};


		template <class T>
		void initPrimitive(const char* name)
		{
			PrimitiveHelperState& state = primitiveState<T>();
			state.array = ArrayBytecodeImpl<T, DefaultFormatter<T>>::GenerateOperations(name);
			state.toString = impl::registerCallToStringDefault<T>();
			state.toDisplayString = state.toString;
		}

		// Texts of objects: "NULL" for null; else the accessor's key (a float
		// key trimmed like a float's text) or its display text.
		std::u16string objectKeyText(const void* object, const core::ObjectAccessorBase* accessor)
		{
			if (!object)
				return u"NULL";
			if (const auto* floatKeys = core::impl::getAccessorProxy<float>(accessor))
				return sys::floatToString<char16_t>(floatKeys->GetKeyPtr(object), 6);
			if (const auto* intKeys = core::impl::getAccessorProxy<std::int32_t>(accessor))
				return impl::intText(intKeys->GetKeyPtr(object));
			if (const auto* textKeys = core::impl::getAccessorProxy<std::u16string>(accessor))
				return textKeys->GetKeyPtr(object);
			return u"NULL";
		}

		template <bool Display>
		struct ObjectTextCall
		{
			impl::TextResultLocal local;
			const core::ObjectAccessorBase* accessor = nullptr;

			void operator()(const ExecutionState& state) const
			{
				const void* object = state.pStack->Pop<const void*>();
				if constexpr (Display)
					local.Construct(state, !object || !accessor ? std::u16string(u"NULL") : accessor->DisplayStringFromPtr(object));
				else
					local.Construct(state, objectKeyText(object, accessor));
			}
			void Fixup(LocationFixups fixups) noexcept { local.Fixup(fixups); }
		};

		template <bool Display>
		ObjectTextCall<Display> makeObjectTextCall(const LocalLocation& local, const ObjectTypeReference& type)
		{
			return ObjectTextCall<Display>{impl::TextResultLocal::From(local, type.index), core::ObjectRegistry::GetObjectAccessor(type.index)};
		}

		// Between double quotes; quotes inside stay as they are.
		std::u16string stringDisplayText(const core::String* text)
		{
			// Appended into one buffer (g++ 12 misreads the inlined prefix insert as an overflow).
			const sys::WStringView inner = text->ToView();
			std::u16string quoted;
			quoted.reserve(inner.size() + 2);
			quoted += u'"';
			quoted.append(inner.data(), inner.size());
			quoted += u'"';
			return quoted;
		}

		std::u16string undefinedObjectText(const void*) { return u"NULL"; }
		std::u16string undefinedObjectDisplayText(const void* object) { return object ? u"<UNKNOWN>" : u"NULL"; }

		// Compares two object arrays with the type's own function, which sees
		// only arrays of equal, non-zero length.
		template <bool Equal>
		struct CustomArrayCompareCall
		{
			ObjectBytecodeRegistry::ArrayCompareOperation compare = nullptr;

			void operator()(const ExecutionState& state) const
			{
				const auto* first = state.pStack->Pop<const core::ArrayRecord*>();
				const auto* second = state.pStack->Pop<const core::ArrayRecord*>();
				bool equal;
				if (first->m_count != second->m_count)
					equal = false;
				else if (first->m_count == 0)
					equal = true;
				else
					equal = compare(ObjectBytecodeRegistry::ArrayView(static_cast<void* const*>(first->m_pElements), first->m_count),
									ObjectBytecodeRegistry::ArrayView(static_cast<void* const*>(second->m_pElements), second->m_count));
				state.pStack->Push<std::uint32_t>(equal == Equal ? 1u : 0u);
			}
		};

		template <bool Equal>
		sys::StringView registerCustomArrayCompare(const char* name)
		{
			return registerFunctor<ObjectTypeReference>(
					   name,
					   [](const ObjectTypeReference& type)
					   {
						   // A type that no longer brings its function compares addresses.
						   ObjectBytecodeRegistry::ArrayCompareOperation compare = ObjectBytecodeRegistry::GetEntry(type.index).m_arrayEquals;
						   if (!compare)
							   compare = [](ObjectBytecodeRegistry::ArrayView a, ObjectBytecodeRegistry::ArrayView b)
							   { return std::memcmp(a.Data(), b.Data(), std::size_t(a.Size()) * sizeof(void*)) == 0; };
						   return CustomArrayCompareCall<Equal>{compare};
					   },
					   FunctorStackEffect{16, 4})
				.GetName();
		}

		std::u16string enumDisplayText(std::int32_t value, std::uint8_t type)
		{
			return core::EnumRegistry::GetEnumValueName(core::Enum(value, type)).ToString();
		}

		std::u16string structText(const void* value, std::uint8_t type)
		{
			return core::structToString(core::Struct(const_cast<void*>(value), type), false);
		}

		// The carriers of the struct size classes: formatted in place (by
		// reference) or from a copy of the popped bytes.
		struct QwordCarrier
		{
			alignas(8) unsigned char bytes[16];
		};

		std::u16string structRefText(char* value, std::uint8_t type) { return structText(value, type); }
		template <class Carrier>
		std::u16string structCarrierText(Carrier carrier, std::uint8_t type)
		{
			alignas(16) unsigned char value[16] = {};
			std::memcpy(value, &carrier, sizeof(Carrier));
			return structText(value, type);
		}

		template <class Carrier, std::u16string (*Routine)(Carrier, std::uint8_t)>
		sys::StringView registerCallStructToString(const char* className)
		{
			return impl::registerCallToString<StructParamTypeWrapper>(
				className, false,
				[](const LocalLocation& local, const StructParamTypeWrapper& type)
				{ return impl::TypedTextCall<Carrier, Routine>{impl::TextResultLocal::From(local, type.index)}; },
				impl::textValueSlot<Carrier>());
		}
	}

	// BytecodeTypeLibrary

	void BytecodeTypeLibrary::WriteIsDefault(const TypeWriteContext& context, bool isDefault) const
	{
		WritePushDefaultConstant(context);
		if (isDefault)
			WriteEquals(context);
		else
			WriteNotEquals(context);
	}

	void BytecodeTypeLibrary::WriteArrayCopy(const TypeWriteContext& context, bool init) const
	{
		context.generator.WriteCallRegisteredFunctor(GetArrayOperations(context).copy, FunctorInitParam{functorInitFlag(init)});
	}

	void BytecodeTypeLibrary::WriteArrayEquals(const TypeWriteContext& context, bool equal) const
	{
		const ArrayBytecodeOperations& operations = GetArrayOperations(context);
		context.generator.WriteCallNative(equal ? operations.equals : operations.notEquals);
	}

	void BytecodeTypeLibrary::WriteArrayDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const
	{
		context.generator.WriteCallRegisteredFunctor(GetArrayOperations(context).destroy, location);
	}

	void BytecodeTypeLibrary::WriteArrayStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const
	{
		context.generator.WriteCallRegisteredFunctor(GetArrayOperations(context).store, TargetLocationInitParam{location, functorInitFlag(init)});
	}

	void writeArrayText(const TypeWriteContext& context, core::VariableType elementKind, const LocalLocation& result, bool display)
	{
		const std::size_t kind = std::min<std::size_t>(static_cast<std::size_t>(elementKind), static_cast<std::size_t>(VariableType::Struct));
		const sys::StringView name = s_arrayTexts[kind][display ? 1 : 0];
		switch (static_cast<VariableType>(kind))
		{
		case VariableType::Object: writeTextCall(context.generator, name, result, ObjectTypeReference{context.type}); return;
		case VariableType::Enum: writeTextCall(context.generator, name, result, EnumParamTypeWrapper{context.type}); return;
		case VariableType::Struct: writeTextCall(context.generator, name, result, StructParamTypeWrapper{context.type}); return;
		default: context.generator.WriteCallRegisteredFunctor(name, result); return;
		}
	}

	const BytecodeTypeLibrary& getBytecodeTypeLibrary(core::VariableType type) noexcept
	{
		static const PrimitiveTypeWriters<bool> s_boolWriters;
		static const PrimitiveTypeWriters<float> s_floatWriters;
		static const PrimitiveTypeWriters<int> s_intWriters;
		static const PrimitiveTypeWriters<unsigned char> s_byteWriters;
		static const StringTypeWriters s_stringWriters;
		static const ObjectTypeWriters s_objectWriters;
		static const EnumTypeWriters s_enumWriters;
		static const StructTypeWriters s_structWriters;
		switch (type)
		{
		case VariableType::Bool: return s_boolWriters;
		case VariableType::Float: return s_floatWriters;
		case VariableType::Int: return s_intWriters;
		case VariableType::Byte: return s_byteWriters;
		case VariableType::String: return s_stringWriters;
		case VariableType::Object: return s_objectWriters;
		case VariableType::Enum: return s_enumWriters;
		default: return s_structWriters;
		}
	}

	const ArrayBytecodeOperations* getBaseArrayEntries(core::VariableType elementType) noexcept
	{
		const ArrayBytecodeOperations* operations = nullptr;
		switch (elementType)
		{
		case VariableType::Bool: operations = &primitiveState<bool>().array; break;
		case VariableType::Float: operations = &primitiveState<float>().array; break;
		case VariableType::Int: operations = &primitiveState<int>().array; break;
		case VariableType::Byte: operations = &primitiveState<unsigned char>().array; break;
		case VariableType::String: operations = &s_stringState.array; break;
		default: return nullptr;
		}
		return operations->store.IsEmpty() ? nullptr : operations;
	}

	// The members

	template <>
	void BytecodeTypeHelper<core::Primitive<int>>::Init()
	{
		initPrimitive<int>("Int");
		registerPlainArrayTexts<VariableType::Int>("IntArray");
	}

	template <>
	void BytecodeTypeHelper<core::Primitive<float>>::Init()
	{
		initPrimitive<float>("Float");
		registerPlainArrayTexts<VariableType::Float>("FloatArray");
	}

	template <>
	void BytecodeTypeHelper<core::Primitive<unsigned char>>::Init()
	{
		initPrimitive<unsigned char>("Byte");
		registerPlainArrayTexts<VariableType::Byte>("ByteArray");
	}

	template <>
	void BytecodeTypeHelper<core::Primitive<bool>>::Init()
	{
		initPrimitive<bool>("Bool");
		registerPlainArrayTexts<VariableType::Bool>("BoolArray");
		primitiveState<bool>().toDisplayString = impl::registerCallToString<bool, &impl::boolDisplayText>("Bool", true);
	}

	template <>
	void BytecodeTypeHelper<core::String>::Init()
	{
		s_stringState.array = ArrayBytecodeImpl<core::String, DefaultFormatter<core::String>>::GenerateOperations("String");
		s_stringState.toDisplayString = impl::registerCallToString<const core::String*, &stringDisplayText>("String", true);
		registerPlainArrayTexts<VariableType::String>("StringArray");
	}

	template <>
	void BytecodeTypeHelper<core::Object>::Init()
	{
		s_objectState.array = ArrayBytecodeImpl<void*, DefaultFormatter<void*>>::GenerateOperations("Object");
		s_objectState.equalsCustom = registerCustomArrayCompare<true>("EqualsArray_Custom");
		s_objectState.notEqualsCustom = registerCustomArrayCompare<false>("NotEqualsArray_Custom");
		// The accessor is looked up again whenever a call is made, also from saved code.
		s_objectState.toString = impl::registerCallToString<ObjectTypeReference>("Object", false, &makeObjectTextCall<false>, 8);
		s_objectState.toDisplayString = impl::registerCallToString<ObjectTypeReference>("Object", true, &makeObjectTextCall<true>, 8);
		s_objectState.undefinedToString = impl::registerCallToString<const void*, &undefinedObjectText>("ObjectUndefined", false);
		s_objectState.undefinedToDisplayString = impl::registerCallToString<const void*, &undefinedObjectDisplayText>("ObjectUndefined", true);
		registerTypedArrayTexts<VariableType::Object, ObjectTypeReference>("ObjectArray");
	}

	template <>
	void BytecodeTypeHelper<core::Struct>::Init()
	{
		s_structState.toString[0] = registerCallStructToString<char*, &structRefText>("Struct_Ref");
		s_structState.toString[1] = registerCallStructToString<std::uint8_t, &structCarrierText<std::uint8_t>>("Struct_Byte");
		s_structState.toString[2] = registerCallStructToString<std::uint32_t, &structCarrierText<std::uint32_t>>("Struct_Word");
		s_structState.toString[3] = registerCallStructToString<std::uint64_t, &structCarrierText<std::uint64_t>>("Struct_Dword");
		s_structState.toString[4] = registerCallStructToString<QwordCarrier, &structCarrierText<QwordCarrier>>("Struct_Qword");
		registerTypedArrayTexts<VariableType::Struct, StructParamTypeWrapper>("StructArray");
		// Every struct registered, now and later, gets its array operations.
		StructBytecodeRegistry::SetRegisterHook(
			[](std::uint8_t index)
			{
				if (StructBytecodeRegistry::GetArrayOperations(index).store.IsEmpty())
					StructBytecodeRegistry::SetArrayOperations(index,
															   registerStructArrayOperations(index, sys::narrowString(StructBytecodeRegistry::GetStructName(index))));
			});
	}

	template <>
	void BytecodeTypeHelper<core::Enum>::Init()
	{
		s_enumState.toDisplayString = impl::registerCallToString<EnumParamTypeWrapper>(
			"Enum", true,
			[](const LocalLocation& local, const EnumParamTypeWrapper& type)
			{ return impl::TypedTextCall<std::int32_t, &enumDisplayText>{impl::TextResultLocal::From(local, type.index)}; },
			4);
		registerTypedArrayTexts<VariableType::Enum, EnumParamTypeWrapper>("EnumArray");
	}
}
