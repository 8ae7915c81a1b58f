#include "engine/Event/Bytecode/BaseArrayEntries.h"

#include "engine/Core/String.h"
#include "engine/Core/ValueOperations.h"
#include "engine/Event/Binding/TypedFunctorSymbolEntry.h"
#include "engine/Event/Bytecode/ArrayBytecodeOperations.h"
#include "engine/Event/Bytecode/BytecodeStream.h"
#include "engine/Event/Bytecode/BytecodeStreams.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "sdk/File/FileStream.h"

#include <array>
#include <cstring>
#include <memory>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;

		// The run-time form of a location: 0 local, 1 indirect, 2 this, 3 static.
		struct ArrayLocationData
		{
			std::uint8_t form = 0;
			std::uint8_t flag = 0;
			std::uint16_t unused = 0;
			TypeId arrayType;
			std::int32_t offset = 0;
			std::uint32_t section = 0;
		};
		static_assert(sizeof(ArrayLocationData) == 16);

		struct ArrayFlagData
		{
			TypeId arrayType;
			std::int32_t flag = 0;
		};
		static_assert(sizeof(ArrayFlagData) == 8);

		struct LocalOffsetData
		{
			std::int32_t offset = 0;
			std::uint32_t unused = 0;
		};
		static_assert(sizeof(LocalOffsetData) == 8);

		using FunctorCall = void (*)(const void* data, const ExecutionState& state);

		ArrayLocationData encodeLocation(const TargetLocation& location, TypeId arrayType, std::uint8_t flag)
		{
			ArrayLocationData data;
			data.form = static_cast<std::uint8_t>(location.GetType());
			data.flag = flag;
			data.arrayType = arrayType;
			if (const LocalLocation* local = location.TryGetLocal())
				data.offset = local->GetOffset();
			else if (const IndirectLocation* indirect = location.TryGetIndirect())
				data.offset = static_cast<std::int32_t>(indirect->offset);
			else if (const ThisLocation* self = location.TryGetThis())
				data.offset = static_cast<std::int32_t>(self->offset);
			else if (const StaticLocation* global = location.TryGetStatic())
			{
				data.offset = static_cast<std::int32_t>(global->variable->GetOffset() + global->offset);
				data.section = global->variable->GetSection().GetIndex();
			}
			return data;
		}

		TargetLocation toTarget(const TargetVariableLocation& variable)
		{
			return std::visit([](const auto& held) { return TargetLocation(held); }, variable.GetStorage());
		}

		char* resolve(const ArrayLocationData& data, const ExecutionState& state)
		{
			switch (data.form)
			{
			case 0:
				return state.pFrame - data.offset;
			case 1:
				return state.pStack->Pop<char*>() + data.offset;
			case 2:
				return static_cast<char*>(state.pThis) + data.offset;
			default:
				return state.ppStaticSections[data.section]->GetMemory() + data.offset;
			}
		}

		void storeArray(const void* raw, const ExecutionState& state)
		{
			const auto& data = *static_cast<const ArrayLocationData*>(raw);
			char* target = resolve(data, state);
			char* source = state.pStack->Pop<char*>();
			if (data.flag != 0)
				core::impl::moveValue(data.arrayType, target, source);
			else
				core::impl::copyValue(data.arrayType, target, source);
		}

		void copyArray(const void* raw, const ExecutionState& state)
		{
			const auto& data = *static_cast<const ArrayFlagData*>(raw);
			const char* source = state.pStack->Pop<char*>();
			char* target = state.pStack->Pop<char*>();
			if (data.flag != 0)
				core::impl::initCopyValue(data.arrayType, target, source);
			else
				core::impl::copyValue(data.arrayType, target, source);
		}

		void destroyArrayVariable(const void* raw, const ExecutionState& state)
		{
			const auto& data = *static_cast<const ArrayLocationData*>(raw);
			core::impl::destroyValue(data.arrayType, resolve(data, state));
		}

		void boolToDisplayString(const void* raw, const ExecutionState& state)
		{
			const auto& data = *static_cast<const LocalOffsetData*>(raw);
			const bool value = state.pStack->Pop<bool>();
			std::construct_at(reinterpret_cast<core::String*>(state.pFrame - data.offset), value ? u"True" : u"False");
		}

		// A functor call whose parameter travels inline with the call: the
		// data words, then the call function's address.
		template <class Param, class Data>
		class InlineFunctorEntry final : public IFunctorEntry
		{
		public:
			using Encode = Data (*)(const Param& parameter, TypeId arrayType);

			InlineFunctorEntry(const Param& parameter, TypeId arrayType, Encode encode, FunctorCall call)
				: m_parameter(parameter), m_arrayType(arrayType), m_encode(encode), m_call(call)
			{
			}

			std::uint8_t GetCallMode() const noexcept override { return sizeof(Data) == 8 ? 1 : 2; }
			bool CanThrow() const noexcept override { return true; }
			void Fixup(BytecodeFixupStream& stream) override
			{
				if constexpr (!std::is_same_v<Param, std::int32_t>)
					m_parameter.Fixup(stream.GetFixups());
			}
			void Process(BytecodeProcessStream& stream) const override
			{
				stream.Write(m_encode(m_parameter, m_arrayType));
				stream.Write(m_call);
			}
			void Serialize(BytecodeSerializeStream& stream) const override
			{
				if constexpr (std::is_same_v<Param, std::int32_t>)
					stream.GetStream().WriteInt(m_parameter);
				else if constexpr (std::is_same_v<Param, LocalLocation>)
					m_parameter.Serialize(stream.GetStream());
				else
					m_parameter.Serialize(stream);
			}
			const Param& GetParameter() const noexcept { return m_parameter; }

		private:
			Param m_parameter;
			TypeId m_arrayType;
			Encode m_encode;
			FunctorCall m_call;
		};

		template <class Param, class Data>
		class InlineFunctorSymbol final : public TypedFunctorSymbolEntry<Param>
		{
		public:
			using Entry = InlineFunctorEntry<Param, Data>;

			InlineFunctorSymbol(TypeId arrayType, typename Entry::Encode encode, FunctorCall call) noexcept
				: m_arrayType(arrayType), m_encode(encode), m_call(call)
			{
			}

			sys::Pointer<IFunctorEntry> Create(const Param& parameter) const override
			{
				return sys::Pointer<IFunctorEntry>(new Entry(parameter, m_arrayType, m_encode, m_call));
			}
			sys::Pointer<IFunctorEntry> ReadFunctorEntry(BytecodeDeserializeStream& stream) const override
			{
				if constexpr (std::is_same_v<Param, std::int32_t>)
					return Create(stream.Read<std::int32_t>());
				else
					return Create(Param::Deserialize(stream));
			}

		private:
			TypeId m_arrayType;
			typename Entry::Encode m_encode;
			FunctorCall m_call;
		};

		ArrayLocationData encodeStore(const TargetLocationInitParam& parameter, TypeId arrayType)
		{
			return encodeLocation(parameter.location, arrayType, parameter.init);
		}

		ArrayFlagData encodeCopy(const std::int32_t& flag, TypeId arrayType) { return ArrayFlagData{arrayType, flag}; }

		ArrayLocationData encodeDestroy(const TargetVariableLocation& variable, TypeId arrayType)
		{
			return encodeLocation(toTarget(variable), arrayType, 0);
		}

		LocalOffsetData encodeLocal(const LocalLocation& local, TypeId) { return LocalOffsetData{local.GetOffset(), 0}; }

		template <VariableType V>
		void equalsArray(const ExecutionState& state)
		{
			const char* second = state.pStack->Pop<char*>();
			const char* first = state.pStack->Pop<char*>();
			state.pStack->Push<std::uint32_t>(core::impl::valuesEqual(TypeId(V, core::NO_SPECIFIC_TYPE, true), first, second) ? 1u : 0u);
		}

		template <VariableType V>
		void notEqualsArray(const ExecutionState& state)
		{
			const char* second = state.pStack->Pop<char*>();
			const char* first = state.pStack->Pop<char*>();
			state.pStack->Push<std::uint32_t>(core::impl::valuesEqual(TypeId(V, core::NO_SPECIFIC_TYPE, true), first, second) ? 0u : 1u);
		}

		template <VariableType V>
		void destroyArrayValue(void* value) noexcept
		{
			core::impl::destroyValue(TypeId(V, core::NO_SPECIFIC_TYPE, true), value);
		}

		template <VariableType V>
		void setArrayValue(void* target, const void* source)
		{
			core::impl::copyValue(TypeId(V, core::NO_SPECIFIC_TYPE, true), target, source);
		}

		template <VariableType V>
		BaseArrayEntries makeEntries(const char* typeName)
		{
			BaseArrayEntries entries;
			entries.elementType = TypeId(V);
			entries.store = formatTemplateCall("StoreArray", typeName);
			entries.copy = formatTemplateCall("CopyArray", typeName);
			entries.destroy = formatTemplateCall("~Array", typeName);
			entries.equals = formatTemplateCall("EqualsArray", typeName);
			entries.notEquals = formatTemplateCall("NotEqualsArray", typeName);
			entries.destroyArray = &destroyArrayValue<V>;
			entries.setArray = &setArrayValue<V>;
			return entries;
		}

		// Indexed by VariableType: Bool, Float, Int, Byte, String.
		const std::array<BaseArrayEntries, 5>& entryTable()
		{
			static const std::array<BaseArrayEntries, 5> table{makeEntries<VariableType::Bool>("Bool"), makeEntries<VariableType::Float>("Float"),
															   makeEntries<VariableType::Int>("Int"), makeEntries<VariableType::Byte>("Byte"),
															   makeEntries<VariableType::String>("String")};
			return table;
		}

		template <VariableType V>
		void registerEntriesOf()
		{
			const BaseArrayEntries& entries = entryTable()[static_cast<std::size_t>(V)];
			const TypeId arrayType = entries.elementType.AsArray();
			SymbolRegistry::RegisterFunctorImpl(std::string(entries.store),
				sys::makePointer<InlineFunctorSymbol<TargetLocationInitParam, ArrayLocationData>>(arrayType, &encodeStore, &storeArray));
			SymbolRegistry::RegisterFunctorImpl(std::string(entries.copy),
				sys::makePointer<InlineFunctorSymbol<std::int32_t, ArrayFlagData>>(arrayType, &encodeCopy, &copyArray));
			SymbolRegistry::RegisterFunctorImpl(std::string(entries.destroy),
				sys::makePointer<InlineFunctorSymbol<TargetVariableLocation, ArrayLocationData>>(arrayType, &encodeDestroy, &destroyArrayVariable));
			SymbolRegistry::RegisterNativeCall(std::string(entries.equals), &equalsArray<V>);
			SymbolRegistry::RegisterNativeCall(std::string(entries.notEquals), &notEqualsArray<V>);
		}
	}

	const BaseArrayEntries* getBaseArrayEntries(core::VariableType elementType) noexcept
	{
		const auto index = static_cast<std::size_t>(elementType);
		return index < entryTable().size() ? &entryTable()[index] : nullptr;
	}

	void registerBaseArrayEntries()
	{
		static const bool registered = []
		{
			registerEntriesOf<VariableType::Int>();
			registerEntriesOf<VariableType::Float>();
			registerEntriesOf<VariableType::Byte>();
			registerEntriesOf<VariableType::Bool>();
			SymbolRegistry::RegisterFunctorImpl(BoolToDisplayStringName,
				sys::makePointer<InlineFunctorSymbol<LocalLocation, LocalOffsetData>>(TypeId(VariableType::Bool), &encodeLocal, &boolToDisplayString));
			registerEntriesOf<VariableType::String>();
			return true;
		}();
		(void)registered;
	}
}
