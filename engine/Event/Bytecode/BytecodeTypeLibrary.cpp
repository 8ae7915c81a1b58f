#include "engine/Event/Bytecode/BytecodeTypeLibrary.h"

#include "engine/Core/ArrayView.h"
#include "engine/Core/String.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Bytecode/BaseArrayEntries.h"
#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Binding/FunctorArguments.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StructBytecodeRegistry.h"
#include "sdk/System/Exception.h"
#include "sdk/System/Format.h"

#include <cstring>
#include <memory>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		// Sized operations of a value that travels on the stack in 1, 4, 8 or 16 bytes.
		void writeSizedLoad(BytecodeGenerator& generator, std::uint32_t size, const TargetLocation& location)
		{
			switch (size)
			{
			case 1: generator.WriteLoadByte(location); return;
			case 4: generator.WriteLoadWord(location); return;
			case 8: generator.WriteLoadDword(location); return;
			case 16: generator.WriteLoadQword(location); return;
			default: throw VLRuntimeError(sys::format("A value of {} bytes has no sized load.", size));
			}
		}

		void writeSizedStore(BytecodeGenerator& generator, std::uint32_t size, const TargetLocation& location)
		{
			switch (size)
			{
			case 1: generator.WriteStoreByte(location); return;
			case 4: generator.WriteStoreWord(location); return;
			case 8: generator.WriteStoreDword(location); return;
			case 16: generator.WriteStoreQword(location); return;
			default: throw VLRuntimeError(sys::format("A value of {} bytes has no sized store.", size));
			}
		}

		void writeSizedRead(BytecodeGenerator& generator, std::uint32_t size)
		{
			switch (size)
			{
			case 1: generator.WriteReadByte(); return;
			case 4: generator.WriteReadWord(); return;
			case 8: generator.WriteReadDword(); return;
			case 16: generator.WriteReadQword(); return;
			default: throw VLRuntimeError(sys::format("A value of {} bytes has no sized read.", size));
			}
		}

		void writeSizedCopy(BytecodeGenerator& generator, std::uint32_t size)
		{
			switch (size)
			{
			case 1: generator.WriteCopyByte(); return;
			case 4: generator.WriteCopyWord(); return;
			case 8: generator.WriteCopyDword(); return;
			case 16: generator.WriteCopyQword(); return;
			default: throw VLRuntimeError(sys::format("A value of {} bytes has no sized copy.", size));
			}
		}

		void writeSizedInit(BytecodeGenerator& generator, std::uint32_t size, const TargetVariableLocation& location)
		{
			switch (size)
			{
			case 1: generator.WriteInitByte(location); return;
			case 4: generator.WriteInitWord(location); return;
			case 8: generator.WriteInitDword(location); return;
			case 16: generator.WriteInitQword(location); return;
			default: throw VLRuntimeError(sys::format("A value of {} bytes has no sized initialisation.", size));
			}
		}

		void writeSizedLoadArrayElement(BytecodeGenerator& generator, std::uint32_t size)
		{
			switch (size)
			{
			case 1: generator.WriteLoadArrayByte(); return;
			case 4: generator.WriteLoadArrayWord(); return;
			case 8: generator.WriteLoadArrayDword(); return;
			case 16: generator.WriteLoadArrayQword(); return;
			default: throw VLRuntimeError(sys::format("An element of {} bytes has no sized array load.", size));
			}
		}

		// Pushes the value's bytes as a constant of its width.
		void writeSizedConstant(BytecodeGenerator& generator, std::uint32_t size, const void* data)
		{
			switch (size)
			{
			case 1: generator.WritePushByteConst(*static_cast<const std::uint8_t*>(data)); return;
			case 4:
			{
				std::int32_t value;
				std::memcpy(&value, data, 4);
				generator.WritePushIntConst(value);
				return;
			}
			case 8:
			{
				std::uint64_t value;
				std::memcpy(&value, data, 8);
				generator.WritePushDwordConst(value);
				return;
			}
			default: throw VLRuntimeError(sys::format("A value of {} bytes has no sized constant.", size));
			}
		}

		// The array operations named in a registry entry; the names must be registered.
		void requireArrayOperationNames(const ArrayBytecodeOperations* operations, TypeId element)
		{
			if (!operations || operations->store.IsEmpty())
				throw VLRuntimeError(sys::format("No array operations are registered for the type '{}'.", element.ToString()));
		}

		void writeNamedArrayCopy(BytecodeGenerator& generator, const ArrayBytecodeOperations* operations, TypeId element, bool init)
		{
			requireArrayOperationNames(operations, element);
			generator.WriteCallRegisteredFunctor(operations->copy, FunctorInitParam{std::uint8_t(init ? 1 : 0)});
		}

		void writeNamedArrayEquals(BytecodeGenerator& generator, const ArrayBytecodeOperations* operations, TypeId element, bool equal)
		{
			requireArrayOperationNames(operations, element);
			generator.WriteCallNative(equal ? operations->equals : operations->notEquals);
		}

		void writeNamedArrayDestroy(BytecodeGenerator& generator, const ArrayBytecodeOperations* operations, TypeId element,
									const TargetVariableLocation& location)
		{
			requireArrayOperationNames(operations, element);
			generator.WriteCallRegisteredFunctor(operations->destroy, location);
		}

		void writeNamedArrayStore(BytecodeGenerator& generator, const ArrayBytecodeOperations* operations, TypeId element,
								  const TargetLocation& location, bool init)
		{
			requireArrayOperationNames(operations, element);
			generator.WriteCallRegisteredFunctor(operations->store, TargetLocationInitParam{location, std::uint8_t(init ? 1 : 0)});
		}

		class StringBytecodeLibrary final : public BytecodeTypeLibrary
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

			// Arrays of strings are a base element type's: the type generator calls their entries itself.
			void WriteArrayCopy(const TypeWriteContext& context, bool init) const override
			{
				context.generator.WriteCallRegisteredFunctor(Entries().copy, FunctorInitParam{std::uint8_t(init ? 1 : 0)});
			}
			void WriteArrayEquals(const TypeWriteContext& context, bool equal) const override
			{
				context.generator.WriteCallNative(equal ? Entries().equals : Entries().notEquals);
			}
			void WriteArrayDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				context.generator.WriteCallRegisteredFunctor(Entries().destroy, location);
			}
			void WriteArrayStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				context.generator.WriteCallRegisteredFunctor(Entries().store, TargetLocationInitParam{location, std::uint8_t(init ? 1 : 0)});
			}
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				sys::Vector<std::u16string, std::uint32_t> texts;
				for (std::uint32_t i = 0; i < array.Size(); ++i)
					texts.EmplaceBack(static_cast<const core::String*>(array.GetElement(i).GetDataPointer())->ToString());
				context.generator.WritePushStringArrayConst(std::move(texts));
			}

		private:
			static const BaseArrayEntries& Entries() { return *getBaseArrayEntries(VariableType::String); }
		};

		class ObjectBytecodeLibrary final : public BytecodeTypeLibrary
		{
		public:
			void WriteCopy(const TypeWriteContext& context, bool init) const override { context.generator.WriteCopyObject(context.type, init); }
			void WriteEquals(const TypeWriteContext& context) const override { context.generator.WriteEqualsObject(context.type); }
			void WriteNotEquals(const TypeWriteContext& context) const override { context.generator.WriteNotEqualsObject(context.type); }
			// A null reference: 8 zero bytes.
			void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				context.generator.WriteInitDword(location);
			}
			void WriteDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				if (ObjectBytecodeRegistry::IsRefCountable(context.type))
					context.generator.WriteDestroyObject(location, context.type);
			}
			// A counted reference travels by the address of the variable that holds it.
			void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const override
			{
				if (ObjectBytecodeRegistry::IsRefCountable(context.type))
					context.generator.WriteLoadAsRef(location);
				else
					context.generator.WriteLoadDword(location);
			}
			void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				context.generator.WriteStoreObject(location, context.type, init);
			}
			void WriteRead(const TypeWriteContext& context) const override
			{
				if (!ObjectBytecodeRegistry::IsRefCountable(context.type))
					context.generator.WriteReadDword();
			}
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				context.generator.WritePushObjectConst(*static_cast<void* const*>(value.GetDataPointer()), context.type);
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override { context.generator.WritePushObjectConst(nullptr, context.type); }
			void WriteLoadArrayElement(const TypeWriteContext& context) const override
			{
				if (ObjectBytecodeRegistry::IsRefCountable(context.type))
					context.generator.WriteLoadArrayAsRef(8);
				else
					context.generator.WriteLoadArrayDword();
			}
			void WriteStoreArrayElement(const TypeWriteContext& context) const override { context.generator.WriteStoreArrayObject(context.type); }
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				sys::Vector<void*, std::uint8_t> objects;
				for (const core::Variable& value : values)
					objects.EmplaceBack(*static_cast<void* const*>(value.GetDataPointer()));
				context.generator.WriteLoadTableObject(std::move(objects), context.type);
			}

			void WriteArrayCopy(const TypeWriteContext& context, bool init) const override
			{
				writeNamedArrayCopy(context.generator, ObjectBytecodeRegistry::GetArrayOperations(context.type), Element(context), init);
			}
			void WriteArrayEquals(const TypeWriteContext& context, bool equal) const override
			{
				writeNamedArrayEquals(context.generator, ObjectBytecodeRegistry::GetArrayOperations(context.type), Element(context), equal);
			}
			void WriteArrayDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				writeNamedArrayDestroy(context.generator, ObjectBytecodeRegistry::GetArrayOperations(context.type), Element(context), location);
			}
			void WriteArrayStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				writeNamedArrayStore(context.generator, ObjectBytecodeRegistry::GetArrayOperations(context.type), Element(context), location, init);
			}
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				sys::Vector<void*, std::uint32_t> objects;
				for (std::uint32_t i = 0; i < array.Size(); ++i)
					objects.EmplaceBack(*static_cast<void* const*>(array.GetElement(i).GetDataPointer()));
				context.generator.WritePushObjectArrayConst(std::move(objects), context.type);
			}

		private:
			static TypeId Element(const TypeWriteContext& context) { return TypeId(VariableType::Object, context.type); }
		};

		// Enums are integers of their registered width; arrays of them share
		// the Byte or Int array entries of the same width.
		class EnumBytecodeLibrary final : public BytecodeTypeLibrary
		{
		public:
			void WriteCopy(const TypeWriteContext& context, bool) const override { writeSizedCopy(context.generator, Size(context)); }
			void WriteEquals(const TypeWriteContext& context) const override
			{
				Size(context) == 8 ? context.generator.WriteEqualsDword() : context.generator.WriteEqualsWord();
			}
			void WriteNotEquals(const TypeWriteContext& context) const override
			{
				Size(context) == 8 ? context.generator.WriteNotEqualsDword() : context.generator.WriteNotEqualsWord();
			}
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
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				writeSizedConstant(context.generator, Size(context), value.GetDataPointer());
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override
			{
				const core::Variable value{TypeId(VariableType::Enum, context.type)};
				writeSizedConstant(context.generator, Size(context), value.GetDataPointer());
			}
			void WriteLoadArrayElement(const TypeWriteContext& context) const override { writeSizedLoadArrayElement(context.generator, Size(context)); }
			void WriteStoreArrayElement(const TypeWriteContext& context) const override
			{
				switch (Size(context))
				{
				case 1: context.generator.WriteStoreArrayByte(); return;
				case 4: context.generator.WriteStoreArrayWord(); return;
				case 8: context.generator.WriteStoreArrayDword(); return;
				default: throw VLRuntimeError(sys::format("An enum of {} bytes has no array store.", Size(context)));
				}
			}
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				if (Size(context) == 1)
				{
					sys::Vector<std::uint8_t, std::uint8_t> bytes;
					for (const core::Variable& value : values)
						bytes.EmplaceBack(*static_cast<const std::uint8_t*>(value.GetDataPointer()));
					context.generator.WriteLoadTableByte(std::move(bytes));
					return;
				}
				if (Size(context) != 4)
					throw VLRuntimeError(sys::format("An enum of {} bytes has no value table.", Size(context)));
				sys::Vector<std::int32_t, std::uint8_t> words;
				for (const core::Variable& value : values)
				{
					std::int32_t word;
					std::memcpy(&word, value.GetDataPointer(), 4);
					words.EmplaceBack(word);
				}
				context.generator.WriteLoadTableInt(std::move(words));
			}

			void WriteArrayCopy(const TypeWriteContext& context, bool init) const override
			{
				context.generator.WriteCallRegisteredFunctor(Entries(context).copy, FunctorInitParam{std::uint8_t(init ? 1 : 0)});
			}
			void WriteArrayEquals(const TypeWriteContext& context, bool equal) const override
			{
				context.generator.WriteCallNative(equal ? Entries(context).equals : Entries(context).notEquals);
			}
			void WriteArrayDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				context.generator.WriteCallRegisteredFunctor(Entries(context).destroy, location);
			}
			void WriteArrayStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				context.generator.WriteCallRegisteredFunctor(Entries(context).store, TargetLocationInitParam{location, std::uint8_t(init ? 1 : 0)});
			}
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				const auto* record = array.GetArray();
				if (Size(context) == 1)
				{
					sys::Vector<std::uint8_t, std::uint32_t> bytes;
					bytes.Resize(record->m_count);
					if (record->m_count)
						std::memcpy(bytes.Data(), record->m_pElements, record->m_count);
					context.generator.WritePushByteArrayConst(std::move(bytes));
					return;
				}
				sys::Vector<std::int32_t, std::uint32_t> words;
				words.Resize(record->m_count);
				if (record->m_count)
					std::memcpy(words.Data(), record->m_pElements, std::size_t(record->m_count) * 4);
				context.generator.WritePushIntArrayConst(std::move(words));
			}

		private:
			static std::uint32_t Size(const TypeWriteContext& context) { return TypeId(VariableType::Enum, context.type).SizeOf(); }
			static const BaseArrayEntries& Entries(const TypeWriteContext& context)
			{
				switch (Size(context))
				{
				case 1: return *getBaseArrayEntries(VariableType::Byte);
				case 4: return *getBaseArrayEntries(VariableType::Int);
				default: throw VLRuntimeError(sys::format("Arrays of enums of {} bytes have no array operations.", Size(context)));
				}
			}
		};

		class StructBytecodeLibrary final : public BytecodeTypeLibrary
		{
		public:
			void WriteCopy(const TypeWriteContext& context, bool init) const override { context.generator.WriteCopyStruct(context.type, init); }
			void WriteEquals(const TypeWriteContext& context) const override { context.generator.WriteEqualsStruct(context.type); }
			void WriteNotEquals(const TypeWriteContext& context) const override { context.generator.WriteNotEqualsStruct(context.type); }
			void WriteInit(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				context.generator.WriteInitStruct(location, context.type);
			}
			void WriteDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				if (StructBytecodeRegistry::RequiresDestruction(context.type))
					context.generator.WriteDestroyStruct(location, context.type);
			}
			void WriteLoad(const TypeWriteContext& context, const TargetLocation& location) const override
			{
				if (StructBytecodeRegistry::CanStoreOnStack(context.type))
					writeSizedLoad(context.generator, Size(context), location);
				else
					context.generator.WriteLoadAsRef(location);
			}
			void WriteStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				context.generator.WriteStoreStruct(location, context.type, init);
			}
			void WriteRead(const TypeWriteContext& context) const override
			{
				if (StructBytecodeRegistry::CanStoreOnStack(context.type))
					writeSizedRead(context.generator, Size(context));
			}
			void WritePushConstant(const TypeWriteContext& context, const core::ConstVariableView& value) const override
			{
				sys::Pointer<char[]> bytes(new char[Size(context)]);
				std::memcpy(bytes.Get(), value.GetDataPointer(), Size(context));
				context.generator.WritePushStructConst(std::move(bytes), context.type);
			}
			void WritePushDefaultConstant(const TypeWriteContext& context) const override
			{
				const core::Variable value{TypeId(VariableType::Struct, context.type)};
				WritePushConstant(context, value.ToView());
			}
			void WriteLoadArrayElement(const TypeWriteContext& context) const override
			{
				if (StructBytecodeRegistry::CanStoreOnStack(context.type))
					writeSizedLoadArrayElement(context.generator, Size(context));
				else
					context.generator.WriteLoadArrayAsRef(static_cast<std::uint8_t>(Size(context)));
			}
			void WriteStoreArrayElement(const TypeWriteContext& context) const override { context.generator.WriteStoreArrayStruct(context.type); }
			void WriteLoadValueTable(const TypeWriteContext& context, const Values& values) const override
			{
				// The registry's copies need the values back to back.
				const TypeId type(VariableType::Struct, context.type);
				const std::size_t size = Size(context);
				std::unique_ptr<unsigned char[]> elements(new unsigned char[size * values.Size() + 1]);
				std::uint8_t built = 0;
				try
				{
					for (; built < values.Size(); ++built)
						core::impl::initCopyValue(type, elements.get() + built * size, values[built].GetDataPointer());
					context.generator.WriteLoadTableStruct(elements.get(), values.Size(), context.type);
				}
				catch (...)
				{
					destroyElements(type, elements.get(), size, built);
					throw;
				}
				destroyElements(type, elements.get(), size, built);
			}

			void WriteArrayCopy(const TypeWriteContext& context, bool init) const override
			{
				writeNamedArrayCopy(context.generator, &StructBytecodeRegistry::GetArrayOperations(context.type), Element(context), init);
			}
			void WriteArrayEquals(const TypeWriteContext& context, bool equal) const override
			{
				writeNamedArrayEquals(context.generator, &StructBytecodeRegistry::GetArrayOperations(context.type), Element(context), equal);
			}
			void WriteArrayDestroy(const TypeWriteContext& context, const TargetVariableLocation& location) const override
			{
				writeNamedArrayDestroy(context.generator, &StructBytecodeRegistry::GetArrayOperations(context.type), Element(context), location);
			}
			void WriteArrayStore(const TypeWriteContext& context, const TargetLocation& location, bool init) const override
			{
				writeNamedArrayStore(context.generator, &StructBytecodeRegistry::GetArrayOperations(context.type), Element(context), location, init);
			}
			void WritePushArrayConstant(const TypeWriteContext& context, const core::ConstArrayView& array) const override
			{
				context.generator.WritePushStructArrayConst(array.GetArray()->m_pElements, array.Size(), context.type);
			}

		private:
			static std::uint32_t Size(const TypeWriteContext& context) { return StructBytecodeRegistry::GetStructSize(context.type); }
			static TypeId Element(const TypeWriteContext& context) { return TypeId(VariableType::Struct, context.type); }
			static void destroyElements(TypeId type, unsigned char* elements, std::size_t size, std::uint8_t count) noexcept
			{
				for (std::uint8_t i = 0; i < count; ++i)
					core::impl::destroyValue(type, elements + i * size);
			}
		};
	}

	const BytecodeTypeLibrary& getBytecodeTypeLibrary(core::VariableType type) noexcept
	{
		static const StringBytecodeLibrary strings;
		static const ObjectBytecodeLibrary objects;
		static const EnumBytecodeLibrary enums;
		static const StructBytecodeLibrary structs;
		switch (type)
		{
		case VariableType::String: return strings;
		case VariableType::Object: return objects;
		case VariableType::Enum: return enums;
		default: return structs;
		}
	}
}
